#include "vacations/carry_over.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/group_run.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/earlier_file.hpp"
#include "suite/scoped.hpp"
#include "suite/services.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "vars/memfile.hpp"

namespace vacations {

using core::Value;

namespace {

// MAIN_2 on the employee where MAIN stands; false when he has no record.
bool onEmployee(dbf::Area& main, dbf::Area& main2) {
  main2.setOrder(1);
  const std::string nr = main.text("nr_prac");
  return main2.seek(Value(nr)) && main2.text("nr_prac") == nr;
}

void showName(context::App& app, dbf::Area& main) {
  const Value y = app.get("tr_y"), x = app.get("tr_x");
  if (!y.isNumber() || !x.isNumber()) return;
  app.ui.say(static_cast<int>(y.num()), static_cast<int>(x.num()),
             core::padRightDisplay(core::TRIM(main.text("imie")) + " " + core::TRIM(main.text("nazwisko")), 37),
             app.ui.color(ui::kSetDialog, 2));
}

// Writes an employee's posting: through the menu run's group (MAIN_2 held
// exclusive; a write that fails is thrown), or alone.
PostResult post(dbf::Area& main2, const Mapping& m, const Posting& p, dbf::GroupSteps* group) {
  if (!group) return applyPosting(main2, m, p).result;
  if (p.writes.empty() || main2.eof()) return PostResult::Nothing;
  if (misfit(main2, m, p)) return PostResult::DoesNotFit;
  putPosting(main2, m, p);
  group->save(main2);
  return PostResult::Posted;
}

// Walks MAIN (all, or the current employee) and applies `rule` to each
// employee that has a MAIN_2 record: of a status other than 0, or of any
// status with `everyStatus`.
template <class Rule>
void walk(context::App& app, const Mapping& m, RunCount& count, bool one, bool everyStatus, Rule rule,
          dbf::GroupSteps* group = nullptr) {
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* main2 = app.ws.find("MAIN_2");
  if (!main || !main2) return;
  dbf::KeepPlace keep(app.ws);
  if (one) {
    if (main->eof()) return;
    showName(app, *main);
  } else {
    main->goTop();
  }
  for (; !main->eof(); main->skip()) {
    if ((everyStatus || main->number("status") != 0) && onEmployee(*main, *main2)) {
      const Posting p = rule(readCounters(*main2, m));
      const PostResult o = post(*main2, m, p, group);
      if (o == PostResult::Posted || o == PostResult::Nothing)
        ++count.done;
      else
        ++count.skipped;
    }
    if (one) break;
  }
}

}  // namespace

namespace {

// The carry-over of one type for the employees walk() takes.
void carryOver(context::App& app, const Mapping& m, RunCount& count, bool one, bool everyStatus, bool nadpisuj,
               dbf::GroupSteps* group = nullptr) {
  walk(
      app, m, count, one, everyStatus,
      [&](Counters c) {
    Posting p;
    auto linked = [&](Kind k) { return m.kinds[k].linked(); };
    auto set = [&](Kind k, double v, bool checked = true) {
      if (!linked(k)) return;
      c[k] = v;
      p.writes.push_back({k, v, checked});
    };
    const double s = (linked(BDP) ? c[BDP] : 0) + (linked(ZDP) ? c[ZDP] : 0);
    const auto nominal = [&] { return linked(NOM) ? c[NOM] : m.stala; };
    if (s >= 0) {
      if (!one) set(ZDP, s);
      if (linked(NOM) && nadpisuj) set(NOM, m.stala, false);
      set(BDP, nominal());
      set(BP, 0, false);
      set(ZP, 0, false);
    } else {
      set(BP, -s);
      set(BDP, nominal() - (linked(BP) ? c[BP] : 0));
      set(ZP, 0, false);
      set(ZDP, 0, false);
    }
    return p;
      },
      group);
}

}  // namespace

void WYP_MAIN_2(context::App& app, const Mapping& m, RunCount& count, bool one, bool nadpisuj) {
  carryOver(app, m, count, one, false, nadpisuj);
}

void UR0_MAIN_2(context::App& app, const Mapping& m, RunCount& count, bool one, int nCoZero) {
  walk(app, m, count, one, false, [&](Counters) {
    Posting p;
    auto zero = [&](Kind k) {
      if (m.kinds[k].linked()) p.writes.push_back({k, 0, false});
    };
    if (nCoZero == 0) {
      zero(NOM);
      zero(BDP);
      zero(BP);
    } else if (nCoZero == 1) {
      zero(ZDP);
      zero(ZP);
    } else {
      app.message(kBadZeroParameter, 3);
    }
    return p;
  });
}

namespace {

int workingYear(context::App& app) {
  const Value d = app.get("QOX_data");
  return core::YEAR(d.isDate() && !d.date().empty() ? d.date() : app.today());
}

// The working year of the last carry-over as an earlier version recorded
// it in the parameter file.
int memFileYear(context::App& app) {
  try {
    for (const auto& v : vars::readMemFile(app.memFile("ZUNTA_wz")))
      if (core::UPPER(v.name) == core::UPPER(kYearVariable) && v.value.isNumber()) return static_cast<int>(v.value.num());
  } catch (const core::Error&) {
  }
  return 0;
}

// The table of the working year of the last carry-over, beside MAIN_2 (one
// record, ROK), open exclusive while a menu run holds MAIN_2 so. The run
// writes it in one group with the balances.
constexpr const char* kYearAlias = "PRZEN_URL";
std::string yearTablePath(context::App& app) { return core::resolvePath(app.pathKadr(), "przen_url.dbf").string(); }

class YearTable {
public:
  explicit YearTable(context::App& app) : app_(app) {}
  ~YearTable() { close(); }
  void close() noexcept {
    if (!area_) return;
    area_ = nullptr;
    try {
      app_.ws.close(kYearAlias);
    } catch (...) {
      // its file goes whatever the close says; nothing was left unwritten
    }
  }
  YearTable(const YearTable&) = delete;
  YearTable& operator=(const YearTable&) = delete;

  // Opens the table (made when `make` and it is not there); null when it
  // is not there. Throws core::Error when it cannot be made or opened.
  dbf::Area* open(bool make) {
    if (area_) return area_;
    const std::string path = yearTablePath(app_);
    if (core::fio::exists(path.c_str()) != 1) {
      if (!make) return nullptr;
      dbf::Table::create(path, {{"ROK", 'N', 4, 0}});
    }
    area_ = &app_.ws.open(path, kYearAlias, dbf::Share::Exclusive, app_.ws.lowestFree());
    return area_;
  }
  // Its first live record (0: none yet).
  std::uint32_t record() {
    for (area_->goTop(); !area_->eof(); area_->skip()) return area_->recno();
    return 0;
  }
  int year() {
    const std::uint32_t r = record();
    if (r == 0) return 0;
    area_->goTo(r);
    return static_cast<int>(area_->number("ROK"));
  }

private:
  context::App& app_;
  dbf::Area* area_ = nullptr;
};

bool refuseRepeat(context::App& app, YearTable& years) {
  const int year = workingYear(app);
  try {
    dbf::Area* y = years.open(false);
    if (memFileYear(app) != year && !(y && years.year() == year)) return false;
  } catch (const core::Error& e) {
    app.message({"Nie mox`na odczytac` roku ostatniego przeniesienia urlopo`w !", core::errorText(e)}, 5);
    return true;
  }
  app.message(std::string(kRepeatRefused) + std::to_string(year) + " !", 5);
  return true;
}

// The file an earlier version kept of the counters a run wrote, as MAIN_2
// held them before it, until it recorded its year in the parameter file:
// {year, {field names}, {{recno, nr_prac, values...}...}}.
std::string copyPath(context::App& app) { return core::resolvePath(app.pathKadr(), "przen_url.ary").string(); }

// Settles once, by that version's rule, a copy an earlier version left
// (taken aside first, suite::EarlierFile: never applied twice): a run killed
// before it recorded its year is undone, as one group, the copy of one that
// recorded it dropped; false after the message when the copy cannot be used
// now (nothing undone, the copy kept for the next run).
bool undoKilledRun(context::App& app, dbf::Area& main2) {
  const std::string path = copyPath(app);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  try {
    suite::EarlierFile file(path);
    if (!file) return true;  // another station's
    const Value copy = file.array();
    struct Row {
      std::uint32_t rec;
      std::string nr;
      std::vector<Value> values;
    };
    int year = 0;
    std::vector<std::string> names;
    std::vector<Row> rows;
    file.parse([&] {
      const core::Array& a = *copy.arr();
      year = static_cast<int>(a.at(0).num());
      for (const Value& n : *a.at(1).arr()) names.push_back(n.str());
      for (const Value& rv : *a.at(2).arr()) {
        const core::Array& row = *rv.arr();
        Row r{static_cast<std::uint32_t>(row.at(0).num()), row.at(1).str(), {}};
        for (std::size_t i = 0; i < names.size(); ++i) r.values.push_back(row.at(i + 2));
        rows.push_back(std::move(r));
      }
    });
    dbf::GroupOutcome done;
    if (memFileYear(app) != year) {
      dbf::KeepPlace keep(main2);
      done = dbf::runGroup([&](dbf::GroupSteps& g) {
        for (const Row& r : rows) {
          main2.goTo(r.rec);
          if (main2.eof() || main2.text("nr_prac") != r.nr) continue;
          for (std::size_t i = 0; i < names.size(); ++i)
            if (main2.fieldPos(names[i]) > 0) main2.put(names[i], r.values[i]);
          g.save(main2);
        }
      });
      done.throwUnlessDone();
    }
    file.applied();
    if (done.failure())
      app.message({"Przywro`cono stan urlopo`w sprzed przerwanego przeniesienia.", done.failureText()}, 5);
  } catch (const std::exception& e) {
    app.message({"Nie mox`na przywro`cic` stanu urlopo`w sprzed przerwanego przeniesienia !", core::errorText(e)}, 5);
    return false;
  }
  return true;
}

// The menu run's changes of the balances, made by `carry` through the
// group, and its year, written as one group: true when done (the run's
// tables then go and what failed after the group was done is kept in
// `after`); false after the message when not (none of it was written, and
// MAIN_2 and the year's table hold their records as the files do).
bool carryAll(context::App& app, YearTable& years, const std::function<void(dbf::GroupSteps&)>& carry,
              std::string& after) {
  dbf::Area& main2 = *app.ws.find("MAIN_2");
  const dbf::GroupOutcome done = dbf::runGroup([&](dbf::GroupSteps& g) {
    dbf::Area& y = *years.open(true);
    g.touch(y);
    // every record taken at once: one flush before the first change
    std::vector<dbf::Group::Record> all;
    {
      dbf::KeepPlace keep(main2);
      const std::uint32_t n = main2.recCount();
      for (std::uint32_t r = 1; r <= n; ++r) {
        main2.goTo(r);
        if (!main2.deleted()) all.push_back({&main2, r});
      }
    }
    const std::uint32_t at = years.record();
    if (at) all.push_back({&y, at});
    g.add(all);
    carry(g);
    const Value year(workingYear(app));
    if (at) {
      y.goTo(at);
      y.put("ROK", year);
      g.save(y);
    } else {
      g.append(y, [&] { y.put("ROK", year); });
    }
  });
  if (!done.done()) {
    app.message({"Urlopy nie zostal`y przeniesione - stan urlopo`w bez zmian !", done.failureText()}, 5);
    return false;
  }
  after = done.failureText();
  if (Value* v = app.vars.find(kYearVariable)) *v = Value(workingYear(app));
  return true;
}

std::string notCarried(const RunCount& c) {
  return c.skipped ? "Nie przeniesiono (wartos`c` nie mies`ci sie` w polu): " + std::to_string(c.skipped) : std::string();
}

void summary(context::App& app, const std::string& first, const RunCount& c, const std::string& after) {
  std::vector<std::string> lines{first};
  if (c.skipped) lines.push_back(notCarried(c));
  if (!after.empty()) lines.push_back(after);
  app.message(lines, 5);
}

// A run's tables: `names` shared, MAIN_2 exclusive, and the year's table
// (closed first).
struct RunTables {
  explicit RunTables(context::App& app) : years(app) {}
  std::optional<suite::TableSet> set, excl;
  YearTable years;
};

// Closes a run's tables once its group is done. Nothing of the run is left
// to write (the group flushed its tables before its mark), so a close that
// fails does not hide that the balances were carried over: the first
// failure is kept in `after` (when nothing failed before), to be told.
void closeAfter(RunTables& t, std::string& after) {
  auto keep = [&](const std::exception& e) {
    if (after.empty()) after = core::errorText(e);
  };
  try {
    t.years.close();
  } catch (const std::exception& e) {
    keep(e);
  }
  for (auto* set : {&t.excl, &t.set}) {
    try {
      (*set)->close();
    } catch (const std::exception& e) {
      // what could not be let go goes with the process
      keep(e);
    }
  }
}

// Opens the run's tables, refuses a second carry-over of the year and asks
// whether to go on, the warning `lines` shown.
bool startRun(context::App& app, std::string_view names, std::string_view modes, const ui::Lines& lines,
              RunTables& t) {
  if (app.rt.BLOKADA(2)) return false;
  if (!t.set.emplace(app.rt, names, modes)) return false;
  if (!t.excl.emplace(app.rt, "MAIN_2", "E")) return false;
  if (!undoKilledRun(app, *app.ws.find("MAIN_2"))) return false;
  if (refuseRepeat(app, t.years)) return false;
  return ui::DECYZJA(app.ui, false, "Czy kontynuowac` dzial`anie opcji ?", 0, 0, lines);
}

}  // namespace

void URLOPY(context::App& app) {
  if (core::fileExists(std::filesystem::path(app.pathKadr()), "urlopy.dbf")) {
    URLOPY_NEW(app);
    return;
  }
  RunTables t(app);
  if (!startRun(app, "MAIN | SLOWNIK", "SS",
                {"Operacja wykonywana jest dla kax`dego pracownika i jest", "nieodwracalna !",
                 "Powoduje ona przeniesienie urlopu, kto`ry nie zostal`", "pobrany w roku biex`a`cym na rok naste`pny."},
                t))
    return;
  // every employee, whatever his status
  RunCount count;
  std::string after;
  if (!carryAll(
          app, t.years, [&](dbf::GroupSteps& g) { carryOver(app, fixedMapping(), count, false, true, false, &g); },
          after))
    return;
  closeAfter(t, after);
  summary(app,
          "Koniec operacji. Przeniesiono urlopy dla " + std::to_string(count.done) + " " + "pracownik" +
              (count.done == 1 ? "a" : "o`w."),
          count, after);
}

void URLOPY_NEW(context::App& app) {
  RunTables t(app);
  if (!startRun(app, "MAIN | SLOWNIK | DANE_KD | URLOPY", "SSSS",
                {"Operacja wykonywana jest dla kax`dego pracownika i jest", "nieodwracalna !",
                 "Jex`eli dokonano odpowiedniego pol`a`czenia w opcji Urlopy/Typy urlopo`w,",
                 "spowoduje ona przeniesienie danej typu URLOP, kto`ra nie zostal`a",
                 "pobrana w roku biex`a`cym na rok naste`pny."},
                t))
    return;
  RunCount count;
  std::string after;
  {
    ui::WaitBox box(app.ui, "wykonywanie opcji ustalaja`cej wartos`ci danych na nowy rok");
    const Value over = app.get("_nadpisuj");
    const bool nadpisuj = over.isLogical() && over.logical();
    const auto codes = typeCodes(app);
    std::vector<Mapping> maps;
    for (std::size_t i = 0; i < codes.size(); ++i) maps.push_back(LADUJ_ZM(app, static_cast<int>(i) + 1));
    if (!carryAll(
            app, t.years,
            [&](dbf::GroupSteps& g) {
              for (const Mapping& m : maps) carryOver(app, m, count, false, false, nadpisuj, &g);
            },
            after))
      return;
  }
  closeAfter(t, after);
  summary(app, "Koniec operacji. Przeniesiono urlopy dla " + std::to_string(count.done) + " pozycji", count, after);
}

}  // namespace vacations
