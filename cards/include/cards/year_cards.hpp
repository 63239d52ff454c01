// The monthly-yearly and the yearly working-time card, and the month rows,
// value texts and item formulas they share.
//
// Both cards only read: the daily register (CZAS_P, or CZAS_PA when
// wz_czy_pa is on), the monthly records (EW_MIES) and their item
// definitions and print layout (EW_DEF, EW_DEF_P). Every column is measured
// in displayed characters (a Polish letter pair counts one), and a value
// wider than its column widens the column, so the frames always close.
#pragma once

#include <functional>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace context {
class App;
}

namespace cards {

// _RZYMSKIE: "I" to "XII"; "" outside 1 to 12.
std::string RZYMSKIE(int month);

// WG_FORMY: minutes as text by a card format: "99:99" hours and minutes,
// "99.99" hours and hundredths, else the number by the format as a display
// picture; padded on the left to the format's length and to minWidth.
std::string WG_FORMY(double value, std::string_view format, int minWidth = 0);

// ---- month rows of the monthly-yearly card

// One day-cell column: an item's layout row.
struct DayColumn {
  std::string key;        // item code + "T" (days row) or "N" (hours row)
  std::string shortName;  // n_rokmie trimmed; empty: never shown
  std::string kodSl;      // the register kind the item counts
  std::string formula;    // the item's formula; empty: none
};

struct RowModel {
  std::vector<DayColumn> cols;
  std::string pict = "99";    // wz_rm_pict, trimmed
  int lenKomor = 2;           // day-cell width
  int kol1 = 4;               // month-label width
  bool graphic = true;        // p_graf
  std::string registerAlias = "CZAS_P";
  // Items whose formula failure was shown: one message per item and run.
  std::set<std::string> reported;
  bool minutes() const;       // the rows work in minutes (":" or "." in pict)
};

// grm_mies: the two printed lines of one month of the employee on MAIN.
// Entries of one kind on one day are summed.
std::array<std::string, 2> monthRow(context::App& app, RowModel& m, int year, int month);

// sa_godz_pr: the employee on MAIN has a register entry in a month from
// first to last of the year.
bool hasEntries(context::App& app, const std::string& registerAlias, int year, int first, int last);

// ---- the cards

// The card of a run in progress for the employee on MAIN, while DR_G_RM or
// DR_G_ROK prints; false when the header document asked to stop the run.
struct YearCardSlot {
  std::function<bool()> open;
};

// DR_G_RM and DR_G_ROK: the menu options; the run's card is shown in `slot`
// while the employees are printed.
void DR_G_RM(context::App& app, YearCardSlot* slot = nullptr);
void DR_G_ROK(context::App& app, YearCardSlot* slot = nullptr);

// GN_RM and GN_ROK by name: the card of the run in progress in `slot` (none:
// nothing); a header document that stops the run ends it (BREAK).
void GN_RM(const YearCardSlot& slot);
void GN_ROK(const YearCardSlot& slot);

// The monthly-yearly card's run: what DR_G_RM prepares once.
struct MonthYearRun {
  RowModel rows;
  struct ItemColumn {
    std::string key;     // "D" or "G" + item code
    std::string name;    // heading, trimmed
    std::string format;  // trimmed
  };
  std::vector<ItemColumn> items;
  int year = 0, first = 1, last = 12;
  bool twoPages = false;  // wz_rm_2str
  std::string headerDocument;
};

// Reads the layout (EW_DEF, EW_DEF_P open) into the run's column lists.
void loadMonthYearColumns(context::App& app, MonthYearRun& run);
// The card's printed width: its widest page, item columns as wide as their
// format and heading.
int monthYearWidth(const MonthYearRun& run);
// GN_RM: prints the card of the employee on MAIN (device open). False when
// the header document asked to stop the run.
bool printMonthYearCard(context::App& app, MonthYearRun& run);

// A column of the yearly card: a layout record numbered for it (kol_rok)
// whose item exists.
struct YearColumn {
  std::string key;     // "D" or "G" + item code
  std::string format;  // f_mies, trimmed
  std::string name;    // n_mies, trimmed
  int width = 0;       // the format and one digit more, or the name
};
// The columns in the order of kol_rok (EW_DEF, EW_DEF_P open).
std::vector<YearColumn> yearColumns(context::App& app);
// UZUP_RLIN: the columns' part of a frame line.
std::string yearFrame(const std::vector<YearColumn>& cols, const std::string& fill, const std::string& joint,
                      const std::string& end);
// UZUP_RNAGL: the columns' part of the heading, starting with a bar.
std::string yearHeading(const std::vector<YearColumn>& cols, const std::string& bar);

struct YearRun {
  int year = 0, first = 1, last = 12;
  std::string headerDocument;
};
// GN_ROK: prints the yearly card of the employee on MAIN (device open).
// False when the header document asked to stop the run.
bool printYearCard(context::App& app, const YearRun& run);

// ---- the attendance listing

struct AttendanceSlot;
// GEN_OBEC: the listing of the daily register through the report engine; its
// run is shown in `slot` while it lives.
void GEN_OBEC(context::App& app, AttendanceSlot* slot = nullptr);

}  // namespace cards
