/*
 * Runs work over employees of MAIN: a range is chosen, turned into a vector of record numbers, and
 * runEmployees visits those records and calls back for each. Because the numbers are collected
 * first, a callback may move MAIN or change its order without upsetting the loop. ZAKRES and
 * rangeRecords exchange the range as a kind with two values; GEN builds its own list from menus,
 * and GEN_MERVO wraps the loop in opening and closing the print device. RunSummary carries the
 * outcome to the closing message. The registration at the end offers these runs, and the progress
 * displays, to expressions.
 */
#include "suite/employee_runs.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "expr/error.hpp"
#include "print/layer.hpp"
#include "report/selection_editor.hpp"
#include "suite/employees.hpp"
#include "suite/reports.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/bars.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/progress.hpp"
#include "ui/screen.hpp"
#include "vars/store.hpp"
#include "fields.hpp"

namespace suite {

namespace {

using core::Value;

// A MENU choice whose keys the status row names; the list reads them.
int menuChoice(ui::Ui& ui, const std::vector<std::string>& items, const ui::MenuOptions& o) {
  ui::Screen screen(ui);
  ui::choiceKeys(screen.keys());
  screen.showStatus();
  return ui::MENU(ui, items, o);
}

// One employee from the pick list, or several marked in it; their numbers
// (none on Esc).
std::vector<std::string> pickEmployees(Runtime& rt, dbf::Area& main, bool one) {
  if (!one) return chooseEmployees(rt, 5);
  // Only the order is put back after the list; the record is not, so MAIN may stay on the employee
  // chosen.
  const int order = main.order();
  const std::string nr = WYB_PRAC(rt, "", 5);
  main.setOrder(order);
  if (core::TRIM(nr).empty()) return {};
  return {nr};
}

// The menu's number is returned unchanged as the range kind, so the sequence of the items must
// agree with the kRange constants. Without a user interface nobody can be asked and the range is
// everyone.
int rangeMenu(Runtime& rt, std::string_view title, bool offer4) {
  if (!rt.ui()) return kRangeAll;
  std::vector<std::string> items{"Wszyscy pracownicy", "Lista pracowniko`w", "Jeden pracownik"};
  if (offer4) items.emplace_back("Wybo`r w module pracowniko`w");
  ui::MenuOptions o;
  o.title = std::string(title.empty() ? "Zakres pracowniko`w" : title);
  return menuChoice(*rt.ui(), items, o);
}

// tab and indeks are results, written only for a list or a single employee; for the other kinds
// and on cancel they keep what the caller passed. Leaving the pick list without a choice cancels
// the whole range.
int zakres(Runtime& rt, Value& tab, Value& indeks, bool offer4, std::string_view title) {
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return kRangeCancel;
  const int kind = rangeMenu(rt, title, offer4);
  if (kind == kRangeList || kind == kRangeOne) {
    const std::vector<std::string> picked = pickEmployees(rt, *main, kind == kRangeOne);
    if (picked.empty()) return kRangeCancel;
    if (kind == kRangeOne) {
      tab = Value(picked.front());
    } else {
      core::Array keys;
      for (const auto& nr : picked) keys.emplace_back(nr);
      // A list travels by name: the array sits in the variable zakr_tab and tab holds just that
      // name, which rangeRecords looks up later. A single employee travels as the number itself.
      rt.vars().assign("zakr_tab", Value::array(std::move(keys)));
      tab = Value("zakr_tab");
      indeks = Value("nr_prac");
    }
  }
  return kind;
}

// Only text stops a run: " t " does, while a logical true, a number or an empty value lets it go
// on.
bool isStop(const Value& v) { return v.isString() && core::UPPER(core::ALLTRIM(v.str())) == "T"; }

}  // namespace

int ZAKRES(Runtime& rt, Value& tab, Value& indeks, bool offer4) { return zakres(rt, tab, indeks, offer4, {}); }

// Finds an order of MAIN by its name or else by its key expression, ignoring case and outer
// blanks; 0 when neither fits. " nr_prac " is looked for as NR_PRAC, so it finds an order keyed on
// that field whatever the order is called.
int mainOrderFor(dbf::Area& main, std::string_view indeks) {
  const std::string want = core::UPPER(core::ALLTRIM(std::string(indeks)));
  if (want.empty()) return 0;
  if (int n = main.orderOf(want); n > 0) return n;
  for (int n = 1; n <= main.orderCount(); ++n)
    if (core::UPPER(core::ALLTRIM(main.orderKey(n))) == want) return n;
  return 0;
}

// Gives the records of a range: everyone in list order, a list by ascending key, a single employee
// as one record at most. An unknown kind, a missing MAIN or an unusable key gives an empty vector,
// not an error.
std::vector<std::uint32_t> rangeRecords(Runtime& rt, int kind, const Value& tab, const Value& indeks) {
  std::vector<std::uint32_t> recs;
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return recs;
  dbf::KeepPlace keep(rt.workspace(), *main);  // MAIN's order and record
  rt.workspace().select(main->number());
  if (kind == kRangeAll) {
    // When this returns true, MAIN is already in the group's order, limited to the group and at
    // its first record, so the walk below needs no goTop of its own.
    bool scoped = WSKAZ_GRUPY(rt);
    if (!scoped) {
      // If MAIN has no such order, the one in force is kept.
      if (int n = main->orderOf("MAINNAZW"); n > 0) main->setOrder(n);
      // the whole order without a filter: listed from the index alone
      if (main->order() > 0 && !main->filtered()) {
        main->recordsBetween(Value(), Value(), recs);
        return recs;
      }
      main->goTop();
    }
    for (; !main->eof(); main->skip()) recs.push_back(main->recno());
    // The group's limits are emptied while its order is still the active one; KeepPlace brings
    // back the caller's order only on return.
    if (scoped) {
      rt.workspace().select(main->number());
      rt.CMXSETSCOPE(0, Value());
      rt.CMXSETSCOPE(1, Value());
    }
  } else if (kind == kRangeList) {
    // tab may be the array itself or the name of a variable holding it.
    const Value* arr = tab.isString() ? rt.vars().find(core::ALLTRIM(tab.str())) : &tab;
    const std::string key = core::ALLTRIM(core::textOr(indeks));
    const int order = mainOrderFor(*main, key);
    // indeks has to lead to an order and also be a field of MAIN, because the loop below compares
    // the field with each key. An order's name that is not a field therefore gives no records.
    if (!arr || !arr->isArray() || order <= 0 || main->fieldPos(key) <= 0) return recs;
    std::vector<std::string> keys;
    for (const Value& k : *arr->arr())
      if (k.isString()) keys.push_back(k.str());
    // Sorted as text, so the result follows the keys and not the sequence in which they were
    // marked.
    std::sort(keys.begin(), keys.end());
    main->setOrder(order);
    for (const auto& k : keys) {
      // The seek lands on the first record with the key and the walk takes its neighbours until
      // the field differs. A key listed twice reaches the same records again; the search in recs
      // keeps each record once.
      if (!main->seek(Value(k))) continue;
      for (; !main->eof() && core::TRIM(fieldText(*main, key)) == core::TRIM(k); main->skip())
        if (std::find(recs.begin(), recs.end(), main->recno()) == recs.end()) recs.push_back(main->recno());
    }
  } else if (kind == kRangeOne) {
    if (int n = main->orderOf("MAINPRAC"); n > 0) main->setOrder(n);
    // The number is padded on the left to five places before the seek: "12" is sought as three
    // blanks and 12.
    if (tab.isString() && main->seek(Value(core::PADL(core::ALLTRIM(tab.str()), 5)))) recs.push_back(main->recno());
  }
  return recs;
}

// Visits the records in the given sequence with MAIN selected and placed on each. The callback
// returns false to stop; the employee it stopped on still counts as visited. A progress window
// appears only when there is a user interface and a label.
RunSummary runEmployees(Runtime& rt, const std::vector<std::uint32_t>& records, const std::function<bool()>& each,
                        std::string_view traceLabel) {
  RunSummary s;
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return s;
  dbf::KeepPlace keep(rt.workspace(), *main);  // MAIN's order and record
  ui::Ui* ui = rt.ui();
  std::unique_ptr<ui::Progress> progress;
  if (ui && !traceLabel.empty()) {
    progress = std::make_unique<ui::Progress>(*ui);
    ui::TRACE_OPEN(*progress, rt.vars(), traceLabel, std::string(37, ' '), 12);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    main->goTo(records[i]);
    // A record number that leads past the end of the table is passed over and not counted.
    if (main->eof()) continue;
    // Repeated for each employee, since the callback may leave another area selected.
    rt.workspace().select(main->number());
    if (progress) {
      const std::string who = core::ALLTRIM(fieldText(*main, "nr_prac")) + " " + core::TRIM(fieldText(*main, "nazwisko")) +
                              " " + core::TRIM(fieldText(*main, "imie"));
      // Padding to 37 places, the width of the blank text given at opening, wipes what is left of
      // a longer previous name.
      ui->say(progress->traceRow(), progress->traceCol(), core::padRightDisplay(who, 37), ui->color(ui::kSetDialog, 2));
      ui->console().refresh();
    }
    const bool goOn = each();
    ++s.visited;
    if (!goOn) {
      s.stopped = true;
      break;
    }
    // The question is asked between employees only. With three records it is asked after the first
    // and second but not after the third, so a finished run is not reported as interrupted.
    if (ui && i + 1 < records.size() && ui::PRZERWANIE(*ui)) {
      s.interrupted = true;
      break;
    }
  }
  if (progress) ui::TRACE_CLOS(*progress);
  return s;
}

// A device failure outranks the other outcomes. It gives a count only for a file that received the
// pages of at least one employee; for a printer, or a count of 0, it says nothing was printed.
std::vector<std::string> runSummaryLines(const RunSummary& s) {
  if (s.deviceFailed) {
    if (!s.toFile || s.printed == 0) return {"Operacja zostal`a przerwana.", "Nic nie zostal`o wydrukowane."};
    return {"Operacja zostal`a przerwana.", "Plik wydruku jest niepel`ny.",
            "Liczba pracowniko`w zapisanych przed bl`e`dem: " + std::to_string(s.printed)};
  }
  std::vector<std::string> lines{s.interrupted ? "Operacja zostal`a przerwana." : "Operacja zostal`a zakon`czona.",
                                 "Liczba przetworzonych pracowniko`w: " + std::to_string(s.visited)};
  if (s.nothingPrinted) {
    lines.push_back("X`aden z nich nie ma danych do wydruku:");
    lines.push_back("nic nie zostal`o wydrukowane.");
  }
  return lines;
}

// A failure to close one set is shown and counted, and the remaining sets are still closed. Null
// entries are skipped; the result is the number of failures.
int closeRunTables(Runtime& rt, std::initializer_list<TableSet*> sets) {
  int failed = 0;
  for (TableSet* s : sets) {
    if (!s) continue;
    try {
      s->close();
    } catch (const std::exception& e) {
      rt.message({ioFailureText(e)});
      ++failed;
    }
  }
  return failed;
}

std::string unsavedTablesLine(long n) { return "Niezapisane tabele (bl`a`d zapisu danych): " + std::to_string(n); }

namespace {

// A value that is not an array, or an index past its end, gives an empty value; GEN then keeps
// MAIN's current order.
Value element(const Value& arr, std::size_t i) {
  if (!arr.isArray() || i >= arr.arr()->size()) return {};
  return (*arr.arr())[i];
}

// Lets an argument be a plain value or a block. A block is run at each call, which is how the step
// argument of GEN does its work once per employee.
Value evalArg(const Value& v) { return v.isBlock() ? expr::evalBlock(v) : v; }

std::string keyText(dbf::Area& main) {
  const Value k = main.keyValue();
  return core::textOr(k, fieldText(main, "nr_prac"));
}

}  // namespace

// Asks for an order and a range, then evaluates argument 15 as a condition, argument 13 for each
// employee and argument 16 at the end. Leaving a menu or list, or ending with no employees,
// returns before any of these three is evaluated.
void GEN(Runtime& rt, std::span<const Value> args) {
  // Arguments are counted from 1 here, and a missing one reads as empty.
  auto arg = [&](std::size_t n) -> Value { return n >= 1 && n <= args.size() ? args[n - 1] : Value(); };
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return;
  // The three variables below live as long as this frame, so the blocks evaluated during the run
  // can read the chosen order and the ends of the range.
  vars::Store::Frame frame(rt.vars());
  rt.vars().declarePrivate("r_ktora_ko") = Value(1);
  rt.vars().declarePrivate("r_zakr_od") = Value("");
  rt.vars().declarePrivate("r_zakr_do") = Value("");
  ui::Ui* ui = rt.ui();
  // This one covers the run itself; the inner KeepPlace ends together with the window, before the
  // first block is evaluated.
  dbf::KeepPlace keepAll(rt.workspace(), *main);
  std::vector<std::uint32_t> recs;
  int runOrder = main->order();
  {
    dbf::KeepPlace keep(rt.workspace(), *main);  // MAIN's order and record
    std::optional<ui::ScopedWindow> win;
    if (ui) win.emplace(*ui, ui::kStyleTitled, 2, 1, 21, 78, core::textOr(arg(1)), ui::kSetFull);

    // the order
    int choice = 1;
    std::vector<std::string> names;
    if (arg(7).isArray())
      for (const Value& n : *arg(7).arr()) names.push_back(core::textOr(n));
    // With a single name, or no user interface, the first order is taken without asking.
    if (ui && names.size() > 1) {
      ui::MenuOptions o;
      o.title = "Kolejnos`c`";
      choice = menuChoice(*ui, names, o);
      if (choice == 0) return;
    }
    // The menu counts from 1 and the array from 0: choice 2 reads element 1. An order that is not
    // a number leaves MAIN's own order in use.
    const Value order = evalArg(element(arg(6), static_cast<std::size_t>(choice - 1)));
    const int orderNo = order.isNumber() ? static_cast<int>(order.num()) : main->order();
    runOrder = orderNo;
    rt.vars().assign("r_ktora_ko", Value(choice));

    // the employees
    int range = 1;
    if (ui) {
      ui::MenuOptions o;
      o.title = "Pracownicy";
      std::vector<std::string> ranges = {"Wszyscy pracownicy", "Od pracownika do pracownika", "Wybrani pracownicy"};
      // Range 4 is offered only when argument 3 lists columns, so its branch can count on having
      // some.
      if (arg(3).isArray() && !arg(3).arr()->empty()) ranges.push_back("Pracownicy wg warunko`w");
      range = menuChoice(*ui, ranges, o);
      if (range == 0) return;
    }
    main->setOrder(orderNo);
    std::vector<std::uint32_t> all;
    // Everyone in the chosen order; the other ranges are picked out of this vector.
    for (main->goTop(); !main->eof(); main->skip()) all.push_back(main->recno());
    if (range == 1) {
      recs = all;
    } else if (range == 4) {
      // conditions over the data columns of arguments 3 to 5
      const core::Value* ext = rt.vars().find("extension");
      report::Request req;
      try {
        req = report::columnsRequest(arg(3), arg(4), arg(5), ext ? core::ALLTRIM(core::textOr(*ext)) : "");
      } catch (const report::CatalogueError& e) {
        rt.message({"Wybo`r wg warunko`w jest niemox`liwy:", core::errorText(e)});
        return;
      }
      report::Host host = reportHost(rt);
      report::SelectionEditor editor(host, req);
      if (!editor.run()) return;
      // The editor may have selected another area, so MAIN is made current before the conditions
      // are tested.
      rt.workspace().setSelected(main->number());
      try {
        recs = report::selectRecords(rt.context(), rt.workspace(), req, editor.conditions(), all);
      } catch (const core::Error& e) {
        rt.message({"Warunki wyboru nie daja` sie` sprawdzic`:", core::errorText(e)});
        return;
      }
      if (recs.empty()) rt.message({"X`aden pracownik nie spel`nia warunko`w."});
    } else {
      // the range asks for its first and its last employee, each in a list
      // titled so
      std::vector<std::string> picked;
      if (range == 2) {
        for (const char* end : {"Pierwszy pracownik zakresu", "Ostatni pracownik zakresu"}) {
          PickExtras ask;
          ask.title = end;
          const std::string nr = WYB_PRAC(rt, "", 5, ask);
          // Leaving either of the two lists gives up the whole run.
          if (core::TRIM(nr).empty()) return;
          picked.push_back(nr);
        }
      } else {
        picked = pickEmployees(rt, *main, false);
      }
      if (picked.empty()) return;
      main->setOrder(orderNo);
      std::vector<std::uint32_t> pickedRecs;
      // Going through all, not through picked, puts the employees in the chosen order and drops a
      // picked one that is not in all.
      for (std::uint32_t r : all) {
        main->goTo(r);
        if (std::find(picked.begin(), picked.end(), fieldText(*main, "nr_prac")) != picked.end()) pickedRecs.push_back(r);
      }
      if (range == 3 || pickedRecs.empty()) {
        recs = pickedRecs;
      } else {
        // from one end to the other in the chosen order, whichever comes first
        auto a = std::find(all.begin(), all.end(), pickedRecs.front());
        auto b = std::find(all.begin(), all.end(), pickedRecs.back());
        recs.assign(a, b + 1);
      }
    }
    if (recs.empty()) return;
    main->goTo(recs.front());
    // The two variables hold the keys of the first and last employee. For hand-picked employees,
    // others not in the run may lie between them.
    rt.vars().assign("r_zakr_od", Value(keyText(*main)));
    main->goTo(recs.back());
    rt.vars().assign("r_zakr_do", Value(keyText(*main)));
  }

  // The inner KeepPlace has just put MAIN's old order back, so the chosen one is set again for the
  // blocks.
  main->setOrder(runOrder);
  const Value ready = evalArg(arg(15));
  // Only a logical false skips the employees; a missing or other value counts as ready. Argument
  // 16 is evaluated either way.
  if (!(ready.isLogical() && !ready.logical())) {
    const Value step = arg(13);
    runEmployees(rt, recs, [&] { return !isStop(evalArg(step)); }, {});
  }
  evalArg(arg(16));
}

// Asks for a range and evaluates the block for each employee, with the print device open around
// the loop when the kind calls for it. Giving up the range or the device returns a summary with
// nothing visited and no closing message.
RunSummary GEN_MERVO(Runtime& rt, std::string_view kind, const Value& block, std::string_view title, bool summary) {
  RunSummary s;
  if (!rt.workspace().find("MAIN")) return s;
  vars::Store::Frame frame(rt.vars());
  Value tab, indeks;
  const int range = zakres(rt, tab, indeks, false, title);
  if (range == kRangeCancel) return s;
  const std::vector<std::uint32_t> recs = rangeRecords(rt, range, tab, indeks);
  const std::string k = core::LOWER(core::ALLTRIM(std::string(kind)));
  // A kind ending in "_kart", in any case, is a printout; "zus_write" is not, and no device is
  // touched for it.
  const bool printout = k.size() >= 5 && k.compare(k.size() - 5, 5, "_kart") == 0;
  print::DeviceLayer& dev = rt.device();
  if (printout) {
    if (!dev.WYB_URZ()) return s;
    try {
      dev.DEV_OPEN();
    } catch (const expr::Break&) {
      return s;
    }
  }
  long done = 0;  // employees whose pages went to the device whole
  try {
    s = runEmployees(rt, recs, [&] {
      const bool goOn = !isStop(evalArg(block));
      // Counted after the block returns, so an employee cut short by a Break is left out.
      ++done;
      return goOn;
    });
  } catch (const expr::Break&) {
    s.interrupted = true;
  }
  // A Break in the loop has been caught above and one in the eject is caught here, so both still
  // reach DEV_CLOSE.
  if (printout) {
    // The last page is ended like every other one.
    try {
      dev.DEV_EJECT();
    } catch (const expr::Break&) {
      s.interrupted = true;
    }
    s.nothingPrinted = !dev.printedAny();
    if (!dev.DEV_CLOSE()) {
      // a printout that did not go out
      s.interrupted = true;
      s.deviceFailed = true;
      s.toFile = dev.lastTarget() == print::Target::File;
      // a file is flushed at each page end: the pages of the employees done
      // before the failure are on disk; a printer job never went out
      s.printed = s.toFile ? done : 0;
    }
  }
  if (summary && rt.ui()) {
    // Keys pressed during the run are dropped so that they cannot answer the closing message.
    rt.ui()->console().clearKeyboard();
    ui::SKONCZYLEM(*rt.ui(), runSummaryLines(s), "Komunikat");
  }
  return s;
}

// For the engine kind GEN_MERVO asks for the range itself, so tab and indeks are ignored; title
// and engineSummary matter only there.
RunSummary runRange(Runtime& rt, int kind, const Value& tab, const Value& indeks, const std::function<bool()>& each,
                    std::string_view title, bool engineSummary) {
  if (kind != kRangeEngine) return runEmployees(rt, rangeRecords(rt, kind, tab, indeks), each);
  bool stop = false;
  // Turns the callback into a block that answers "T" to stop. Once the callback has returned false
  // it is not called again. The block refers to local variables, which is sound because GEN_MERVO
  // finishes before this function returns.
  const Value block(core::makeBlock([&](std::span<Value>) {
    if (!stop && !each()) stop = true;
    return Value(stop ? "T" : "");
  }));
  RunSummary s = GEN_MERVO(rt, "zus_write", block, title, engineSummary);
  s.stopped = s.stopped || stop;
  return s;
}

// The functions keep a reference to rt, which must outlive its use through the registry.
void registerRunFunctions(Runtime& rt) {
  using C = expr::CallContext;
  auto& r = rt.registry();
  const auto P = expr::Access::ProgramOnly;
  auto num = [](const C& c, std::size_t i, long def) { return c.arg(i).isNumber() ? static_cast<long>(c.arg(i).num()) : def; };
  struct State {
    std::unique_ptr<ui::Progress> progress;
    ui::Bars bars;
  };
  // Opening and closing a display are separate calls, so what they share is held here; the
  // registered functions own it together after this function returns.
  auto state = std::make_shared<State>();

  r.add("ZAKRES", [&rt](C& c) {
    Value tab = c.arg(1), indeks = c.arg(3);
    const int kind = ZAKRES(rt, tab, indeks, c.arg(4).isLogical() && c.arg(4).logical());
    // Results go back only into arguments passed by reference: the kind, the table and the index
    // name. The kind is also the return value.
    if (c.byRef(0)) c.ref(0) = Value(kind);
    if (c.byRef(1)) c.ref(1) = tab;
    if (c.byRef(3)) c.ref(3) = indeks;
    return Value(kind);
  }, P);
  r.add("GEN", [&rt](C& c) {
    GEN(rt, c.args());
    return Value();
  }, P);
  r.add("GEN_MERVO", [&rt](C& c) {
    const RunSummary s = GEN_MERVO(rt, c.text(0), c.arg(3), c.text(6));
    return Value(static_cast<double>(s.visited));
  }, P);
  r.add("TRACE_OPEN", [&rt, state, num](C& c) {
    if (!rt.ui()) return Value();
    // Created at the first opening and used again by later ones.
    if (!state->progress) state->progress = std::make_unique<ui::Progress>(*rt.ui());
    ui::TRACE_OPEN(*state->progress, rt.vars(), c.text(0), c.text(1), static_cast<int>(num(c, 2, 12)));
    return Value();
  }, P);
  r.add("TRACE_CLOS", [state](C&) {
    if (state->progress) ui::TRACE_CLOS(*state->progress);
    return Value();
  }, P);
  // Without a user interface the answer is false, so a program's loop runs to its end.
  r.add("PRZERWANIE", [&rt](C& c) {
    return Value(rt.ui() ? ui::PRZERWANIE(*rt.ui(), c.text(0), c.arg(3).isLogical() && c.arg(3).logical())
                         : false);
  }, P);
  r.add("SKONCZYLEM", [&rt](C& c) {
    if (!rt.ui()) return Value();
    std::vector<std::string> lines;
    if (c.arg(0).isArray()) {
      for (const Value& l : *c.arg(0).arr()) lines.push_back(core::textOr(l));
    } else {
      lines.push_back(c.text(0));
    }
    ui::SKONCZYLEM(*rt.ui(), lines, c.text(2, "Komunikat"));
    return Value();
  }, P);
  r.add("INITPROGRES", [&rt, state](C&) { return Value(rt.ui() ? ui::INITPROGRES(*rt.ui(), state->bars) : 0); }, P);
  r.add("GOPROGRES", [&rt, state, num](C& c) {
    if (rt.ui()) ui::GOPROGRES(*rt.ui(), state->bars, num(c, 0, 0), num(c, 1, 1));
    return Value();
  }, P);
  r.add("INITDBASE", [&rt, state](C&) { return Value(rt.ui() ? ui::INITDBASE(*rt.ui(), state->bars) : 0); }, P);
  r.add("GODBASE", [&rt, state, num](C& c) {
    if (rt.ui()) ui::GODBASE(*rt.ui(), state->bars, num(c, 0, 0), num(c, 1, 1));
    return Value();
  }, P);
}

}  // namespace suite
