#include "vacations/carry_over.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/dates.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/scoped.hpp"
#include "ui/dialogs.hpp"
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

void showName(shell::App& app, dbf::Area& main) {
  const Value y = app.get("tr_y"), x = app.get("tr_x");
  if (!y.isNumber() || !x.isNumber()) return;
  app.ui.say(static_cast<int>(y.num()), static_cast<int>(x.num()),
             core::padRightDisplay(core::TRIM(main.text("imie")) + " " + core::TRIM(main.text("nazwisko")), 37),
             app.ui.color(ui::kSetDialog, 2));
}

// Walks MAIN (all, or the current employee) and applies `rule` to each
// employee of a status above 0 that has a MAIN_2 record.
template <class Rule>
void walk(shell::App& app, const Mapping& m, RunCount& count, bool one, Rule rule) {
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
    if (main->number("status") > 0 && onEmployee(*main, *main2)) {
      const Posting p = rule(readCounters(*main2, m));
      const PostOutcome o = applyPosting(*main2, m, p);
      if (o.result == PostResult::Posted || o.result == PostResult::Nothing)
        ++count.done;
      else
        ++count.skipped;
    }
    if (one) break;
  }
}

}  // namespace

void WYP_MAIN_2(shell::App& app, const Mapping& m, RunCount& count, bool one, bool nadpisuj) {
  walk(app, m, count, one, [&](Counters c) {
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
  });
}

void UR0_MAIN_2(shell::App& app, const Mapping& m, RunCount& count, bool one, int nCoZero) {
  walk(app, m, count, one, [&](Counters) {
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

int workingYear(shell::App& app) {
  const Value d = app.get("QOX_data");
  return core::YEAR(d.isDate() && !d.date().empty() ? d.date() : app.today());
}

// The working year of the last carry-over as the parameter file holds it now.
int carriedYear(shell::App& app) {
  try {
    for (const auto& v : vars::readMemFile(app.memFile("ZUNTA_wz")))
      if (core::UPPER(v.name) == core::UPPER(kYearVariable) && v.value.isNumber()) return static_cast<int>(v.value.num());
  } catch (const core::Error&) {
  }
  return 0;
}

bool refuseRepeat(shell::App& app) {
  const int year = workingYear(app);
  if (carriedYear(app) != year) return false;
  app.message(std::string(kRepeatRefused) + std::to_string(year) + " !", 5);
  return true;
}

void recordYear(shell::App& app) {
  const Value year(workingYear(app));
  try {
    vars::updateMemFile(app.memFile("ZUNTA_wz"), {{core::UPPER(kYearVariable), year}});
  } catch (const core::Error&) {
    app.message("Nie zapisano roku przeniesienia urlopo`w !", 3);
  }
  if (Value* v = app.vars.find(kYearVariable)) *v = year;
}

std::string notCarried(const RunCount& c) {
  return c.skipped ? "Nie przeniesiono (wartos`c` nie mies`ci sie` w polu): " + std::to_string(c.skipped) : std::string();
}

void summary(shell::App& app, const std::string& first, const RunCount& c) {
  std::vector<std::string> lines{first};
  if (c.skipped) lines.push_back(notCarried(c));
  app.message(lines, 5);
}

// A run's tables: `names` shared, MAIN_2 exclusive.
struct RunTables {
  std::optional<suite::TableSet> set, excl;
};

// Opens the run's tables, refuses a second carry-over of the year and asks
// whether to go on, the warning `lines` shown.
bool startRun(shell::App& app, std::string_view names, std::string_view modes, const ui::Lines& lines,
              RunTables& t) {
  if (app.rt.BLOKADA(2)) return false;
  if (!t.set.emplace(app.rt, names, modes)) return false;
  if (!t.excl.emplace(app.rt, "MAIN_2", "E")) return false;
  if (refuseRepeat(app)) return false;
  return ui::DECYZJA(app.ui, false, "Czy kontynuowac` dzial`anie opcji ?", 0, 0, lines);
}

}  // namespace

void URLOPY(shell::App& app) {
  if (core::fileExists(std::filesystem::path(app.pathKadr()), "urlopy.dbf")) {
    URLOPY_NEW(app);
    return;
  }
  RunTables t;
  if (!startRun(app, "MAIN | SLOWNIK", "SS",
                {"Operacja wykonywana jest dla kax`dego pracownika i jest", "nieodwracalna !",
                 "Powoduje ona przeniesienie urlopu, kto`ry nie zostal`", "pobrany w roku biex`a`cym na rok naste`pny."},
                t))
    return;
  RunCount count;
  WYP_MAIN_2(app, fixedMapping(), count, false, false);
  recordYear(app);
  t.excl->close();
  t.set->close();
  summary(app,
          "Koniec operacji. Przeniesiono urlopy dla " + std::to_string(count.done) + " " + "pracownik" +
              (count.done == 1 ? "a" : "o`w."),
          count);
}

void URLOPY_NEW(shell::App& app) {
  RunTables t;
  if (!startRun(app, "MAIN | SLOWNIK | DANE_KD | URLOPY", "SSSS",
                {"Operacja wykonywana jest dla kax`dego pracownika i jest", "nieodwracalna !",
                 "Jex`eli dokonano odpowiedniego pol`a`czenia w opcji Instalacja/Urlopy",
                 "spowoduje ona przeniesienie danej typu URLOP, kto`ra nie zostal`a",
                 "pobrana w roku biex`a`cym na rok naste`pny."},
                t))
    return;
  RunCount count;
  {
    const int box = ui::KOM4(app.ui, "wykonywanie opcji ustalaja`cej wartos`ci danych na nowy rok");
    const Value over = app.get("_nadpisuj");
    const bool nadpisuj = over.isLogical() && over.logical();
    const auto codes = typeCodes(app);
    for (std::size_t i = 0; i < codes.size(); ++i)
      WYP_MAIN_2(app, LADUJ_ZM(app, static_cast<int>(i) + 1), count, false, nadpisuj);
    recordYear(app);
    ui::ZWIN(app.ui, box);
  }
  t.excl->close();
  t.set->close();
  summary(app, "Koniec operacji. Przeniesiono urlopy dla " + std::to_string(count.done) + " pozycji", count);
}

}  // namespace vacations
