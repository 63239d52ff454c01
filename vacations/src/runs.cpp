// Runs over chosen employees started from the link editor: the fill and
// zeroing of one type's counters and the conversion of the first type's
// counters from days to minutes.
#include <functional>
#include <optional>

#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "shell/hours.hpp"
#include "suite/catalogue.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "suite/employee_runs.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "vacations/carry_over.hpp"
#include "vacations/types.hpp"
#include "vars/store.hpp"

namespace vacations {

using core::Value;

namespace {

namespace key = term::key;

// Runs `step` for the employees of a range the operator chooses; the count
// of employees handled, or nullopt when the engine chose them (no count).
// A cancelled range gives 0; `chosen` runs once the range is chosen.
std::optional<int> overRange(context::App& app, const std::string& engineTitle, const std::function<bool()>& step,
                             const std::function<void()>& chosen = {}) {
  vars::Store::Frame frame(app.vars);
  Value tab, indeks;
  const int kind = suite::ZAKRES(app.rt, tab, indeks, true);
  if (kind == suite::kRangeCancel) return 0;
  // Called after the cancel test and before the first employee, so a question asked here is not
  // put for a run already given up.
  if (chosen) chosen();
  dbf::Area* main = app.ws.find("MAIN");
  if (!main) return 0;
  int count = 0;
  if (kind == suite::kRangeEngine) {
    // The engine makes its own pass and the answer of the step is dropped, which is why there is
    // no count to return.
    suite::GEN_MERVO(app.rt, "zus_write", Value(core::makeBlock([&](std::span<Value>) {
                       step();
                       return Value();
                     })),
                     engineTitle);
    return std::nullopt;
  }
  const auto records = suite::rangeRecords(app.rt, kind, tab, indeks);
  suite::runEmployees(app.rt, records, [&] {
    if (step()) ++count;
    // The answer of the step feeds only the count. Whether the run goes on depends on this flag,
    // which Zakres_przel sets when the operator declines.
    return !app.flag("___przerwanie");
  });
  return count;
}

std::string count4(int n) { return core::STR(n, 4); }

}  // namespace

// An nZeruj of 0 zeroes the current leave and 1 the outstanding leave; other values are folded to
// 2, the fill. The nadpisuj switch reaches only the fill.
void WYP_LUDZI(context::App& app, const Mapping& m, bool nadpisuj, int nZeruj) {
  if (nZeruj != 0 && nZeruj != 1) nZeruj = 2;
  const std::string title = nZeruj == 2 ? "Wypel`nianie danych o urlopie"
                                        : std::string("Zerowanie danych o urlopie ") + (nZeruj == 0 ? "biex`acym" : "zalegl`ym");
  int skipped = 0;
  const auto count = overRange(app, title, [&] {
    // The counter is new for each employee, so someone with three counters written still counts as
    // one, while the skipped values add up over the whole run.
    RunCount c;
    if (nZeruj == 2)
      WYP_MAIN_2(app, m, c, true, nadpisuj);
    else
      UR0_MAIN_2(app, m, c, true, nZeruj);
    skipped += c.skipped;
    return c.done > 0;
  });
  if (!count) return;
  std::vector<std::string> lines{std::string("Liczba pracowniko`w, dla kto`rych ") +
                                 (nZeruj == 2 ? "wypel`niono dane: " : "wyzerowano dane: ") + count4(*count)};
  if (skipped) lines.push_back("Nie zapisano (wartos`c` nie mies`ci sie` w polu): " + std::to_string(skipped));
  app.message(lines);
}

// Turns one counter from days into minutes, with factor as the minutes of a day. A negative value
// becomes 0, and one above 200 is taken as it stands: 26 at 480 gives 12480, which would not be
// multiplied again.
double popr(double value, double factor) {
  if (value < 0) return 0;
  if (value > 200) return value;
  return value * factor;
}

// Both ends are allowed: 0 passes, and so does 480, a day of eight hours.
bool czy_poprawnie(context::App& app, double minutes) {
  if (minutes >= 0 && minutes <= 480) return true;
  app.message("Wprowadzona wartos`c` jest nieprawidl`owa !", 3);
  return false;
}

// Asks for the length of a full-time day and returns it in minutes. The variable wz_roz_ur is 2
// while the form is open, so that code reading it agrees with the 2 passed to the conversions
// here; the destructor puts the old value back.
double wprow_mnoznik(context::App& app, double minutes) {
  const Value old = app.get("wz_roz_ur");
  app.var("wz_roz_ur") = Value(2);
  struct Back {
    context::App& app;
    Value old;
    ~Back() { app.var("wz_roz_ur") = old; }
  } back{app, old};
  const std::string picture = "99:99";
  Value text = shell::NA_GODZINY(Value(minutes), Value(picture), Value(), 2);
  ui::Screen form(app.ui);
  ui::readerKeys(form.keys(), app.reader);
  form.openWindow(ui::kStyleDialog, 10, 15, 13, 65, "Wprowadz`", ui::kSetDialog);
  form.useColours(ui::kSetDialog);
  form.showStatus();
  const std::string prompt = "Podaj czas dla pel`nego etatu: ";
  app.ui.say(12, 16, prompt, app.ui.color(ui::kSetDialog, 1));
  ui::GetList list;
  ui::Get g = ui::Get::accessor(
      "mnoznik", [&text] { return text; }, [&text](const Value& v) { text = v; }, 12,
      16 + ui::shownWidth(prompt) + 1, picture);
  g.valid = ui::Check(std::function<bool()>([&] {
    // The text has to pass as a time before its minutes are compared with the limits, since
    // NA_MINUTY works on the same text.
    if (!shell::POPR_CZAS(text, Value(picture), Value(true), 2, [&](std::string_view m) { app.message(m, 3); })) return false;
    return czy_poprawnie(app, shell::NA_MINUTY(text, 2));
  }));
  list.push_back(std::move(g));
  // Esc leaves the text as it was shown, and the run goes on with it
  app.reader.readModal(list);
  return shell::NA_MINUTY(text, 2);
}

// Lets the operator choose a dictionary and accepts it only if a row of the function table refers
// to it. On success dict gets the short name; otherwise it is untouched and bound gives the
// reason: true when nothing was chosen or the code was not found, false when a table is not open
// or no function row matches.
bool SPRAWDZ_ETAT(context::App& app, std::string& dict, bool& bound) {
  bound = true;
  dbf::Area* sl = dictionaryArea(app);
  dbf::Area* fn = nullptr;
  if (const suite::CatalogueEntry* e = app.rt.catalogue().find("FUNCTION")) fn = app.ws.find(e->alias);
  dbf::KeepPlace keep(app.ws);
  suite::Dictionaries d(app.rt);
  const std::string code = d.POBSLOWNIK(10, 30, {}, "Enter-Wybo`r, Esc-Rezygnacja");
  if (core::TRIM(code).empty()) return false;
  if (!sl || !fn) {
    bound = false;
    return false;
  }
  dbf::KeepPlace keepSl(*sl);
  dbf::KeepPlace keepFn(*fn);
  sl->setOrder("SLKOD");
  if (!sl->seek(Value(code))) return false;
  // An empty short name would match the beginning of every fun_dict, so the loop rules it out. A
  // short name ET, for example, matches a fun_dict of ETAT.
  const std::string skrot = core::TRIM(sl->text("skrot"));
  // fun_dict that begins with the short name matches (the runtime's equality)
  for (fn->goTop(); !fn->eof(); fn->skip())
    if (fn->fieldPos("fun_dict") > 0 && !skrot.empty() && core::TRIM(fn->text("fun_dict")).starts_with(skrot)) {
      dict = skrot;
      return true;
    }
  bound = false;
  return false;
}

// Works on the employee MAIN stands on and the MAIN_2 record with the same nr_prac. Someone
// employed, with a status above 0, gets the counters converted; for others they are set to 0. The
// lookups that can fail come before the first write, so an early return leaves the record as it
// was.
Converted PrzelDniNaMin(context::App& app, Conversion& c) {
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* main2 = app.ws.find("MAIN_2");
  if (!main || main->eof() || !main2) return Converted::NoRecord;
  dbf::KeepPlace keep(app.ws, *main2);
  main2->setOrder(1);
  const std::string nr = main->text("nr_prac");
  // The number is compared again after the seek, so that a partial match cannot convert the record
  // of another employee.
  if (!main2->seek(Value(nr)) || main2->text("nr_prac") != nr) return Converted::NoRecord;
  const Value marked = main2->get("czy_prz_ur");
  const bool wasMarked = marked.isLogical() && marked.logical();
  // The question comes up at the first marked record only: yes is kept in c.all for the rest of
  // the run, and no sets c.stop, which the caller turns into an interruption.
  if (wasMarked && !c.all) {
    if (!ui::DECYZJA(app.ui, false, "Czy kontynuowac` przeliczanie urlopo`w ?", 0, 0,
                     {"Przeliczanie urlopo`w na godziny byl`o jux` wczesniej wykonane."})) {
      c.stop = true;
      return Converted::Refused;
    }
    c.all = true;
  }
  const Mapping m = fixedMapping();
  const bool employed = main->number("status") > 0;
  // Even after a yes, a marked record of someone employed is not converted twice. The limit of 200
  // in popr would not be enough for that: 0.25 of a day at 480 gives 120, which a second pass
  // would multiply again.
  if (employed && wasMarked) return Converted::AlreadyDone;
  // employed and not converted yet: taken up (counted) before the conversion
  double day = 0;
  if (employed) {
    double factor = 1;
    // A mode above 0 skips the dictionary and leaves the factor at 1, so everyone is converted as
    // full-time.
    if (c.mode <= 0) {
      dbf::Area* sl = dictionaryArea(app);
      // The employee's code is read from a MAIN field named after the dictionary: ET leads to
      // SL_ET. A field that is not there leaves the code empty and ends in NoEntry.
      const std::string link = "SL_" + core::ALLTRIM(c.dict);
      std::string code;
      if (sl && main->fieldPos(link) > 0) code = main->text(link);
      if (!sl || core::TRIM(code).empty()) return Converted::NoEntry;
      dbf::KeepPlace k(*sl);
      sl->setOrder("SLKOD");
      if (!sl->seek(Value(code)) || sl->text("kod") != code) return Converted::NoEntry;
      const std::string kedu = sl->fieldPos("kod_kedu") > 0 ? sl->text("kod_kedu") : std::string();
      const std::string key = kedu.size() >= 6 ? std::string{kedu[2], kedu[5]} : std::string();
      // Thirds are set directly because thousandths cannot hold them: 0.667 of 480 would give
      // 320.16 instead of 320. Otherwise a wart of 500 gives 0.5, and so a day of 240 minutes.
      factor = key == "23" ? 0.6666666666666666 : key == "13" ? 0.3333333333333333 : suite::wartValue(sl->text("wart")) / 1000.0;
    }
    day = factor * c.fullDay;
  }
  // Locked only now, after the question and the lookups, so the record is not held while the
  // operator makes up their mind.
  suite::RecordLock lock(*main2, main2->recno());
  if (!lock.held()) return employed ? Converted::InUse : Converted::NoRecord;
  // each counter on its own: one above 200 is kept as it is
  for (const Link& l : m.kinds) main2->put(l.field, Value(employed ? popr(main2->number(l.field), day) : 0.0));
  // The mark is committed together with the counters; without it the next run would take the
  // record as still in days.
  main2->put("czy_prz_ur", Value(true));
  main2->commit();
  return employed ? Converted::Converted : Converted::Zeroed;
}

void Zakres_przel(context::App& app) {
  dbf::KeepPlace keep(app.ws);
  if (!ui::DECYZJA(app.ui, false, "Czy chcesz przeliczyc` dni na godziny ?")) return;
  Conversion c;
  // A dictionary remembered from an earlier run is used without asking; the choice below is only
  // for an empty one.
  c.dict = core::TRIM(app.text("symbol_eta"));
  if (c.dict.empty()) {
    ui::ScopedWindow box(app.ui, ui::KOM5(app.ui, {"Wskax` sl`ownik etatu w celu przeliczenia dni urlopu na godziny"}, 5));
    bool bound = true;
    const bool chosen = SPRAWDZ_ETAT(app, c.dict, bound);
    box.close();
    if (chosen) {
      // Set before the save, so a failed save costs only a message and this run goes on with the
      // chosen dictionary.
      app.var("symbol_eta") = Value(c.dict);
      try {
        app.saveMem("ZUNTA_pp", "symbol_eta");
      } catch (const core::Error& e) {
        app.message({"Nie zapisano sl`ownika etatu !", core::errorText(e)}, 3);
      }
    } else {
      const std::vector<std::string> lines =
          !bound ? std::vector<std::string>{"Wskazany sl`ownik musi byc` powia`zany z funkcja` sl`ownikowa`,",
                                            "aby poprawnie przeliczyc` dni urlopu na godziny",
                                            "dla pracowniko`w z niepel`nym wymiarem etatu !",
                                            "Mox`na zdefiniowac` funkcje` slownikowa` w module Selvira,",
                                            "lub przeliczyc` wszystkim pracownikom wg pel`nego etatu."}
                 : std::vector<std::string>{"Nie zostal` wskazany sl`ownik etatu ", "mox`na przeliczyc` dni urlopu na godziny",
                                            "wszystkim pracownikom wg pel`nego etatu."};
      if (!ui::DECYZJA(app.ui, true, "Czy kontynuowac` przeliczanie ?", 0, 0, lines)) return;
      // PrzelDniNaMin only tests whether the mode is above 0, which selects the full-time factor
      // for everyone.
      c.mode = 8;
    }
  }
  if (!app.ws.find("MAIN") || !app.ws.find("MAIN_2")) return;
  vars::Store::Frame frame(app.vars);
  // Has to exist before the run starts, because overRange reads it after each employee.
  app.vars.declarePublic("___przerwanie") = Value(false);
  const auto count = overRange(app, "Przeliczanie urlopo`w", [&] {
    const Converted r = PrzelDniNaMin(app, c);
    if (c.stop) app.var("___przerwanie") = Value(true);
    return takenUp(r);
  }, [&] {
    // the full-time day: Esc keeps the value shown
    c.fullDay = wprow_mnoznik(app, c.fullDay);
  });
  if (!count) return;
  // A cancelled range also ends here, with a count of 0.
  app.message("Liczba przeliczonych pracowniko`w: " + count4(*count));
}

}  // namespace vacations
