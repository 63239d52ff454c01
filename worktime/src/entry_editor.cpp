// The single entry editor in the day detail panel, and its kind chooser.
#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "shell/absence_list.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "calendars/hours.hpp"
#include "worktime/entry_edit.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"
#include "worktime/screens.hpp"

namespace worktime {

using core::Value;
namespace key = term::key;

namespace {

using Kind = shell::AbsenceKind;

// The short name fills 7 columns and the full name follows. EDYCJA_CP_ builds the same layout from
// the dictionaries for a kind missing from the list.
std::string kindText(const Kind& k) { return core::PADR(k.skrot, 7) + k.nazwa; }

// A key the pick list or the read takes itself: the table names it.
ui::Next takenThere(int) { return ui::Next::Go; }

// Both cases of each letter, 52 codes, since the key table matches codes and not letters.
std::vector<int> letterKeys() {
  std::vector<int> out;
  for (int c = 'A'; c <= 'Z'; ++c) out.insert(out.end(), {c, c + ('a' - 'A')});
  return out;
}

}  // namespace

// 1-based position of the code among the vacation types (symb_ua); 0 when
// it is none of them.
int vacationType(context::App& app, const std::string& kod) {
  // Only this test for blank trims. The comparison below is exact, so kod must carry the same
  // padding as the elements of symb_ua.
  if (core::TRIM(kod).empty()) return 0;
  const Value types = app.get("symb_ua");
  if (!types.isArray()) return 0;
  int i = 0;
  for (const Value& t : *types.arr()) {
    // Counted before the type test: an element that is not text still takes up a number, so the
    // result is the true position in the array. Of duplicates the first wins.
    ++i;
    if (t.isString() && t.str() == kod) return i;
  }
  return 0;
}

// Serves as the check of the code field and returns true on each path, so the user is never held
// in it. Leaving by Up or Down, or with zatwierdzenie set, skips the list; the flag is cleared by
// that and so spares one list only. A choice changes text and row together; Esc changes neither.
bool WYBOR_KODU(context::App& app, std::string& text, int& row, bool onEntry) {
  Value* confirmed = app.vars.find("zatwierdzenie");
  const int last = app.ui.console().lastKey();
  if (last == key::Up || last == key::Down || (confirmed && confirmed->isLogical() && confirmed->logical())) {
    if (confirmed) *confirmed = Value(false);
    return true;
  }
  const std::vector<Kind> kinds = shell::absenceKinds(app);
  if (kinds.empty()) return true;
  ui::Screen screen(app.ui);
  screen.keys()
      .add({key::Up, key::Down}, "\x18\x19", "Poruszanie", takenThere)
      .add({key::Enter}, "Enter", "Wybo`r", takenThere)
      .quiet({key::PgUp, key::PgDn, key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn, key::CtrlHome}, takenThere)
      .quiet(letterKeys(), takenThere)
      .exit({key::Esc}, "Esc", "Rezygnacja");
  screen.openWindow(ui::kStyleFrame, 7, 27, 17, 52, "", ui::kSetChoice);
  screen.useColours(ui::kSetChoice);
  screen.showStatus();
  std::vector<std::string> items;
  for (const Kind& k : kinds) items.push_back(core::PADR(k.skrot, 5) + " \xb3 " + k.nazwa);
  // Row 0, a kind the list does not hold, starts at the first line. The result is 1-based, hence
  // the -1 when kinds is indexed.
  const int chosen = ui::ACHOICE(app.ui, 8, 28, 16, 51, items, {}, {}, std::max(row, 1));
  if (chosen > 0) {
    row = chosen;
    text = kindText(kinds[static_cast<std::size_t>(chosen - 1)]);
    // Called on entering the field, the choice also answers the field itself: the pushed Enter
    // leaves it, and zatwierdzenie, set next, keeps the check on leaving from opening the list
    // again.
    if (onEntry) app.ui.console().pushKey(key::Enter);
    if (confirmed) *confirmed = Value(true);
  }
  return true;
}

namespace {

// The editor's keys: the read takes them, the table names them.
void editorKeys(ui::KeyTable& keys) {
  keys.add({key::CtrlW}, "Ctrl_W", "Zapis", takenThere)
      .add({key::Ins}, "Ins", "Tryb wstawiania", takenThere)
      .quiet({key::Enter, key::Up, key::Down, key::Left, key::Right, key::Home, key::End, key::Del, key::Backspace},
             takenThere)
      .exit({key::Esc}, "Esc", "Rezygnacja");
}

// A day's vacation type changed: the old one given back, the new one taken.
void postTypeChange(context::App& app, core::Date day, int oldType, int newType) {
  // DOW counts from Sunday = 1. A Sunday moves only the sums, not the liczbaU and liczbaD counts.
  // From type 2 to type 3 on a Wednesday, post(false) sends sumaUb 1 and liczbaU 1 for type 2,
  // then post(true) sends sumaDb 1 and liczbaD 1 for type 3; on a Sunday both counts are 0.
  const bool sunday = core::DOW(day) == 1;
  auto post = [&](bool taken) {
    VacationPosting p;
    p.sumaUb = taken ? 0 : 1;
    p.liczbaU = !taken && !sunday ? 1 : 0;
    p.sumaDb = taken ? 1 : 0;
    p.liczbaD = taken && !sunday ? 1 : 0;
    p.type = taken ? newType : oldType;
    app.vars.assign("nr_biez", Value(p.type));
    app.hooks<Hooks>().postVacation(p);
  };
  // Type 0 means no vacation and posts nothing, so a first vacation is only taken and a removed
  // one only given back.
  if (oldType) post(false);
  if (newType) post(true);
}

}  // namespace

void EDYCJA_CP_(context::App& app, DayPanel& panel, int wiersz, int kolumna) {
  dbf::Area* czas = app.ws.find("CZAS_P");
  dbf::Area* main = app.ws.find("MAIN");
  if (!czas || !main || main->eof()) return;
  const core::Date day = core::STOD(app.text("data_p"));
  const std::string nr = main->text("nr_prac");
  // Decides between editing and adding by the record CZAS_P stands on: the caller must have sought
  // the employee and the day in data_p, or an existing entry is taken for a missing one.
  const bool entry = atDay(*czas, nr, day);
  ui::Screen screen(app.ui);
  editorKeys(screen.keys());
  screen.useColours(ui::kSetDialog);
  if (app.rt.BLOKADA(1, "Operator nie posiada uprawnien` do edycji czasu pracy !")) return;
  std::optional<suite::RecordLock> lock;
  Entry e;
  if (entry) {
    e = readEntry(*czas);
    // Entries from these two origins are turned away before a lock is tried.
    const Origin o = originOf(e.kodWew);
    if (o == Origin::Recorder) {
      app.message("Operacja niemox`liwa dla nieobecnos`ci przesl`anych z RCP.", 4);
      return;
    }
    if (o == Origin::Benefits) {
      app.message("Operacja niemox`liwa dla nieobecnos`ci przesl`anych z modul`u LUMEKA .", 4);
      return;
    }
    lock.emplace(*czas, e.recno, app.ui);
    if (!lock->held()) return;
    czas->goTo(e.recno);
    // as stored now, under the lock
    if (czas->deleted()) {
      app.message(kEntryGone, 3);
      czas->setOrder(1);
      czas->seek(Value(dayKey(nr, day)));
      panel.values(app, wiersz, kolumna, true);
      return;
    }
    const Entry now = readEntry(*czas);
    if (!sameRecord(now, e)) {
      app.message(kEntryChanged, 3);
      // A changed entry is edited with its new values, unless its origin has meanwhile become one
      // that may not be edited here.
      if (originOf(now.kodWew) != Origin::Own && originOf(now.kodWew) != Origin::Template) return;
    }
    e = now;
  }
  // The frame must outlive the store: WYBOR_KODU looks up zatwierdzenie by name during the read,
  // and postTypeChange assigns nr_biez at the end.
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("zatwierdzenie") = Value(false);
  app.vars.declarePrivate("nr_ascan") = Value(0);
  app.vars.declarePrivate("nr_biez") = Value(0);
  screen.showStatus();

  const std::vector<Kind> kinds = shell::absenceKinds(app);
  std::string start = timeText(e.godzRoz, e.minRoz), end = timeText(e.godzZak, e.minZak);
  std::string uwagi = core::PADR(e.uwagi, czas->field(czas->fieldPos("uwagi")).len);
  // row 0: the entry keeps its own kind (one the absence list does not hold)
  int row = 0;
  // The first match ends the search. A new entry looks for the kind with a code of three blanks.
  // Row 1 has a meaning of its own below: the day has no entry.
  for (std::size_t i = 0; i < kinds.size() && !row; ++i)
    if (kinds[i].kod == (entry ? e.kod : std::string("   "))) row = static_cast<int>(i) + 1;
  suite::Dictionaries dict(app.rt);
  std::string text = row ? kindText(kinds[static_cast<std::size_t>(row - 1)])
                         : suite::ROWNAJ_L(dict.SKROT(e.kod), 7) + dict.NAZWA(e.kod);
  const int width = static_cast<int>(text.size());
  for (;;) {
    ui::GetList list;
    auto timeGet = [&](std::string& v, const char* name, int col) {
      ui::Get g = ui::Get::accessor(
          name, [&v] { return Value(v); }, [&v](const Value& x) { v = core::textOr(x, v); }, wiersz + 1,
          kolumna + col, "99:99");
      g.valid = ui::Check(std::function<bool()>([&v] { return validTime(v); }));
      g.valid.refusal = kTimeRefusal;
      return g;
    };
    list.push_back(timeGet(start, "ROZ", 63));
    list.push_back(timeGet(end, "ZAK", 73));
    ui::Get k = ui::Get::accessor(
        "KOD", [&text] { return Value(text); }, [&text](const Value& x) { text = core::textOr(x, text); },
        wiersz + 2, kolumna + 28, std::string(static_cast<std::size_t>(width), 'X'));
    k.valid = ui::Check(std::function<bool()>([&] { return WYBOR_KODU(app, text, row, false); }));
    list.push_back(std::move(k));
    ui::Get u = ui::Get::accessor(
        "UWAGI", [&uwagi] { return Value(uwagi); }, [&uwagi](const Value& x) { uwagi = core::textOr(x, uwagi); },
        wiersz + 2, kolumna + 58, std::string(20, 'X'));
    // Asked on entering the field, after the code check may have changed row; the first kind
    // stores no entry and so takes no remark.
    u.when = ui::Check(std::function<bool()>([&row] { return row != 1; }));
    list.push_back(std::move(u));
    app.reader.readModal(list);
    if (app.ui.console().lastKey() != key::Esc) break;
    // A yes keeps what was typed, since the fields write to variables declared before the loop. A
    // no redraws the panel and leaves the record untouched.
    if (!ui::MY_DECYZJA(app.ui, true, "Czy kontynuowac` modyfikacje` pola ?", 0, 0)) {
      panel.values(app, wiersz, kolumna, true);
      return;
    }
    screen.showStatus();
  }

  // Both types are worked out before the store, which may rewrite or delete the record. Row 0
  // keeps the old code, so the two come out equal and nothing is posted.
  const int oldType = entry ? vacationType(app, e.kod) : 0;
  const std::string kod = row == 0 ? e.kod : kinds[static_cast<std::size_t>(row - 1)].kod;
  const int newType = row == 1 ? 0 : vacationType(app, kod);
  bool saved = false;
  auto write = [&] {
    const int gr = static_cast<int>(calendars::ZAM_MIN(start)) / 60, mr = static_cast<int>(calendars::IL_MIN(calendars::ZAM_MIN(start)));
    const int gz = static_cast<int>(calendars::ZAM_MIN(end)) / 60, mz = static_cast<int>(calendars::IL_MIN(calendars::ZAM_MIN(end)));
    czas->put("godz_roz", Value(gr));
    czas->put("min_roz", Value(mr));
    czas->put("godz_zak", Value(gz));
    czas->put("min_zak", Value(mz));
    czas->put("uwagi", Value(uwagi));
    czas->put("kod", Value(kod));
    // With both times at 0:00 the stored l_godz is left alone, so hours entered without times are
    // not lost.
    if (gr || mr || gz || mz) czas->put("l_godz", Value(durationMinutes(gr, mr, gz, mz)));
  };
  // Three outcomes: a missing entry is appended, an existing one is rewritten, or deleted when row
  // is 1. A missing entry with row 1 needs no store at all.
  if (!entry && row != 1) {
    try {
      czas->appendRecord([&] {
        czas->put("nr_prac", Value(nr));
        czas->put("data", Value(day));
        write();
      });
      saved = true;
    } catch (const core::Error& e) {
      app.message(suite::recordFailureText(e), 3);
    }
  } else if (entry) {
    // read again at the store: nothing is stored over an entry that is gone
    // or no longer the one edited
    czas->goTo(e.recno);
    if (czas->deleted() || !sameRecord(readEntry(*czas), e)) {
      app.message(czas->deleted() ? kEntryGone : kEntryChanged, 3);
    } else {
      try {
        if (row != 1)
          write();
        else
          czas->deleteRecord();
        czas->save();
        saved = true;
      } catch (const core::Error& err) {
        app.message(suite::recordFailureText(err), 3);
      }
    }
  }
  lock.reset();
  // Posted only after a store that succeeded, so a refused or failed one does not shift the
  // vacation counts.
  if (saved && oldType != newType) postTypeChange(app, day, oldType, newType);
  czas->setOrder(1);
  czas->seek(Value(dayKey(nr, day)));
  panel.values(app, wiersz, kolumna, true);
}

void registerEditorFunctions(context::App& app, std::shared_ptr<DayPanel> panel) {
  using C = expr::CallContext;
  auto num = [](const Value& v) { return v.isNumber() ? static_cast<int>(v.num()) : 0; };
  app.registry.add("EDYCJA_CP", [](C&) { return Value(); });
  // The lambda holds its own share of the panel, which thus lives as long as the registration.
  // Arguments that are not numbers count as 0.
  app.registry.add("_EDYCJA_CP", [&app, panel, num](C& c) {
    EDYCJA_CP_(app, *panel, num(c.arg(0)), num(c.arg(1)));
    return Value();
  });
  app.registry.add("WYBOR_KODU", [&app, num](C& c) {
    std::string text = c.text(0);
    int row = num(c.arg(1));
    const bool entering = c.arg(2).isLogical() && c.arg(2).logical();
    WYBOR_KODU(app, text, row, entering);
    // The choice is made on local copies and handed back only through arguments passed by
    // reference.
    if (c.byRef(0)) c.ref(0) = Value(text);
    if (c.byRef(1)) c.ref(1) = Value(row);
    return Value(true);
  });
}

}  // namespace worktime
