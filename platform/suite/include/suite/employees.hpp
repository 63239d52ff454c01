// The employee pick list over MAIN.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

class Runtime;

// Employee pick list over MAIN: by name (the _PL key of surname and first
// name) when QOX_alfa is true, else by number; only employed people (status
// above 0) when p_status is true. Opened at the first employee whose number
// or name begins with `start`, in a framed window from screen row `row`.
// Typed letters search incrementally (Backspace takes the last one back).
// Enter returns the employee's number and leaves MAIN on him (LASTKEY 13);
// Esc returns "" and leaves MAIN as it was (LASTKEY 27). The list holds the
// group of kod_sw (see WSKAZ_GRUPY) when that is a word code; F2 chooses the
// group (a dictionary and its word; Esc in the dictionary list: everybody)
// and puts it into kod_sw ("wszyscy" for everybody).
std::string WYB_PRAC(Runtime& rt, std::string_view start = {}, int row = 5);
// What a caller adds to the pick list: up to four further MAIN columns after
// the name (the list pans over them, number and name staying), a block run
// after each move of the cursor with MAIN on the employee under it, and a
// title in the list's frame saying what to choose.
struct PickExtras {
  std::vector<std::string> columns;
  std::function<void()> moved;
  std::string title;
};
std::string WYB_PRAC(Runtime& rt, std::string_view start, int row, const PickExtras& extras);
// Several employees chosen in the pick list: Ins marks the employee under
// the cursor (a mark beside his name), or unmarks him, and moves down;
// Enter takes the marked ones, or the one under the cursor when none is
// marked; Esc and the console's close key give up. Typed letters and F2 as
// in WYB_PRAC; marks stay across a change of group. The numbers as stored,
// in the order marked; none when given up. MAIN is left as it was.
std::vector<std::string> chooseEmployees(Runtime& rt, int row = 5);
// The names of MAIN's fields after the first main_const ones, at most four.
std::vector<std::string> mainExtraColumns(Runtime& rt);

// Width of MAIN's optional additional number nr_pseudo (a character field),
// 0 when MAIN is not open or has no such field: TYPE("main->nr_pseudo") is
// "C" exactly when this is above 0.
int nrPseudoWidth(Runtime& rt);

// Opens shared (mode "S") or exclusive ("E") the tables of the multi-valued
// HR data categories (BAZY_KD rows with kod_b above 9, table `baza`) that are
// not open yet; BAZY_KD is opened for the call when it is not open. False
// when one of them cannot be opened (those opened by the call are closed
// again). The selected area is kept.
bool OTWARCIE_BW(Runtime& rt, std::string_view mode = "S");

// Relates MAIN by nr_prac to MAIN_2 and to every open table of a
// multi-valued category, each in its order by employee number (order 1):
// each child stands on the current employee's (first) record, or at its end
// when he has none. Tables that are not open are left out.
void ZAKLADANIE_REL(Runtime& rt);

// The group of employees chosen in the pick list: kod_sw holds "wszyscy"
// (all) or the code of a dictionary word. WSKAZ_GRUPY limits MAIN to the
// employees whose link column of that dictionary ("SL_" + its short name)
// holds the word: MAIN goes to the column's order with a scope on the code,
// at its first employee. With `ask` the operator first chooses the word (the
// dictionary list and the word list at row, col, height rows), which is put
// into kod_sw; Esc there leaves kod_sw and MAIN as they were. True when a
// scope was set.
bool WSKAZ_GRUPY(Runtime& rt, int row = 10, int col = 10, int height = 3, bool ask = false);

// Division rights of an operator, kept in UPR_OPER's column `dzialy`: codes
// of dictionary words (three characters each, run together); the operator
// sees only the employees whose link column of each dictionary named holds
// one of its codes. No column, an empty list or an unknown operator: no limit.
struct DivisionRights {
  struct Dictionary {
    std::string column;              // MAIN's link column, "SL_DZIAL"
    std::vector<std::string> codes;  // codes of the words allowed
  };
  std::string op;                    // the operator they were read for
  std::vector<Dictionary> limits;    // empty: every employee
};
DivisionRights divisionRights(Runtime& rt, std::string_view op);

// True when the logged-in operator may see the employee MAIN stands on. The
// rights are read once into `cache` (read again when it holds another
// operator's). No MAIN record: false.
bool SPRMAINUPR(Runtime& rt, DivisionRights& cache);

// WYB_PRAC, WSKAZ_GRUPY, OTWARCIE_BW, ZAKLADANIE_REL, SPRMAINUPR as functions.
void registerEmployeeFunctions(Runtime& rt);

}  // namespace suite
