// Entry of one value of an item (typed or picked from its dictionary), the
// vacation balance entry, the status dialog and the vacation days message.
#include <cmath>
#include <optional>

#include "calendars/hours.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "hrdata/editor.hpp"
#include "hrdata/vacation.hpp"
#include "hrdata/work_area.hpp"
#include "screens.hpp"
#include "shell/hours.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "suite/services.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"

namespace hrdata {

using core::Value;
namespace key = term::key;

namespace {

constexpr int kCtrlY = 25;  // the field clears from the cursor on

// A key the field or the pick list takes itself: the table names it.
ui::Next takenThere(int) { return ui::Next::Go; }

// The keys of one typed value: Up and Down do nothing, Ins switches the
// insert mode.
void entryKeys(ui::KeyTable& keys) {
  keys.add({key::Enter}, "Enter", "Potwierdzenie", takenThere)
      .add({kCtrlY}, "Ctrl_Y", "Kasowanie zawartos`ci pola", takenThere)
      .quiet({key::Up, key::Down, key::Ins, key::Left, key::Right, key::Home, key::End, key::Del, key::Backspace},
             takenThere)
      .exit({key::Esc}, "Esc", "Rezygnacja");
}

// The form's key line again (a question box may have shown its own).
void formKeysAgain(ui::Ui& ui) {
  if (const ui::KeyTable* t = ui.activeKeys()) ui::STATLINE(ui, t->statusLine());
}

// Up and Down do nothing while one value is entered; the insert mode and
// the cursor shape come back afterwards.
class OneValueEntry {
public:
  // setKey hands back the previous handler, which is kept for the destructor. The empty block
  // swallows Up and Down, and the cursor is a block in insert mode and an underline otherwise.
  explicit OneValueEntry(context::App& app)
      : app_(app), con_(app.ui.console()), insert_(app.reader.insertMode()),
        shape_(con_.screen().cursorShape()) {
    const Value none(core::makeBlock([](std::span<Value>) { return Value(); }));
    up_ = con_.setKey(key::Up, none);
    down_ = con_.setKey(key::Down, none);
    con_.screen().setCursorShape(insert_ ? term::CursorShape::Block : term::CursorShape::Underline);
  }
  ~OneValueEntry() {
    con_.setKey(key::Up, up_);
    con_.setKey(key::Down, down_);
    app_.reader.setInsertMode(insert_);
    con_.screen().setCursorShape(shape_);
  }
  // A copy would put the keys, insert mode and cursor back a second time, perhaps in the middle of
  // another entry.
  OneValueEntry(const OneValueEntry&) = delete;
  OneValueEntry& operator=(const OneValueEntry&) = delete;

private:
  context::App& app_;
  term::Console& con_;
  bool insert_;
  term::CursorShape shape_;
  Value up_, down_;
};

bool editedAsSingle(const Item& it, bool memory) { return memory || it.payInput() || it.payroll() || !it.wiele; }

// With memory set, the picked code is returned and nothing is written. Otherwise it is written
// here and the caller gets its own result back, as it also does when the pick is given up or the
// dictionary is empty.
Value pickFromDictionary(Editor& e, const Item& item, const Value& working, bool memory, Value result) {
  context::App& app = e.app;
  KeepArea keep(app.ws);
  dbf::Area* sl = app.ws.find("SL");
  // The first character of kodSlow selects one dictionary within SL, whose codes begin with it. An
  // item without one uses a blank.
  const std::string letter = item.kodSlow.empty() ? std::string(" ") : item.kodSlow.substr(0, 1);
  if (!sl) return result;
  std::string current;
  {
    KeepPlace place(*sl);
    sl->setOrder("SLKOD");
    const std::string code = core::textOr(working);
    // The present entry's short name is looked up so that the list can open on it. A code from
    // another dictionary, or one ending in a blank, leaves current empty.
    if (!code.empty() && code[0] == letter[0] && sl->seek(Value(code)) && code.back() != ' ')
      current = core::TRIM(sl->text("skrot"));
    sl->seek(Value(letter), dbf::SeekMode::Soft);
    // A code of the letter and two blanks is the dictionary's own heading row, not an element. For
    // letter A the soft seek may land on "A  ", and the first real element is the row after it.
    if (!sl->eof() && sl->text("kod").substr(0, 1) == letter && sl->text("kod").substr(1) == "  ") sl->skip();
    // Reaching another letter or the end here means that there is nothing to pick.
    if (sl->eof() || sl->text("kod").substr(0, 1) != letter) {
      app.message("Brak elemento`w sl`ownika !", 3);
      return result;
    }
  }
  const std::string picked = suite::Dictionaries(app.rt).POBSLOWO(10, 40, 10, letter, current);
  if (core::ALLTRIM(picked).empty() || picked == app.text("PustyKod")) return result;
  if (memory) return Value(picked);
  // Filled when the value was stored but its logging failed. That case is told as saved with a
  // remark, whereas an exception from writeValue is told as not saved.
  std::exception_ptr logFailure;
  try {
    const WriteResult w = writeValue(app, item, Value(picked), &logFailure);
    if (w == WriteResult::Locked) app.message(suite::kRecordInUse, 3);
    if (w == WriteResult::Written || w == WriteResult::Unchanged || w == WriteResult::WrittenNotLogged)
      toldSaved(e, item, logFailure);
  } catch (const core::Error& err) {
    toldNotSaved(app, err);
  }
  return result;
}

// "PESEL" or "NIP" when the item is that number of MAIN_2 typed through its picture.
const char* numberKind(const Item& item, const std::string& pic, bool single) {
  // The check digit test applies to a MAIN_2 item with a picture, edited singly and at most 40
  // long. Others go through the range check.
  if (pic.empty() || !single || item.dlugosc > 40 || item.kod_b != kCatMain2) return nullptr;
  const std::string f = core::UPPER(core::ALLTRIM(item.atrybut));
  if (f == "NR_PESEL") return "PESEL";
  if (f == "NR_NIP") return "NIP";
  return nullptr;
}

}  // namespace

// Validates a typed value against its range. Up and Down are refused outright, so they cannot
// leave the field. A refusal marked overridable is put to the user as a question whose default is
// no, and the answer becomes the result.
bool POPRAWNY_Z(context::App& app, const Value& v, double low, double high) {
  const int k = app.ui.console().lastKey();
  if (k == key::Up || k == key::Down) return false;
  const auto refusal = rangeRefusal(v, low, high);
  if (!refusal) return true;
  if (!refusal->overridable) {
    app.message(refusal->lines, 3);
    return false;
  }
  const bool over = ui::MY_DECYZJA(app.ui, false, "Czy chcesz s`wiadomie przekroczyc` zakres ?", 0, 0, refusal->lines);
  formKeysAgain(app.ui);
  return over;
}

// Edits one value at the given place. A non-nil pending value, or a payroll item, is edited in
// memory and returned to the caller. Any other value is read from its table, held under a lock,
// written here, and answered with nil. The steps run in this order: take the lock, branch off to
// the dictionary, then loop over the typed entry until it is stored or given up.
Value E_DANEJ_J(Editor& e, const Item& item, int row, int col, const Value* pending, bool blank) {
  context::App& app = e.app;
  dbf::Area* main = app.ws.find("MAIN");
  // Kept to see after the write whether the names changed and have to be painted again.
  const std::string oldSurname = main && !main->eof() ? main->text("nazwisko") : std::string();
  const std::string oldFirst = main && !main->eof() ? main->text("imie") : std::string();
  const bool memory = pending != nullptr && !pending->isNil();
  Value working;
  if (item.payroll()) working = Value(item.value);
  else if (memory) working = *pending;
  else working = storedValue(app, item);
  // Logical values are typed as T or N. They are turned back into a logical value on return from
  // memory; anything but a logical true starts as N.
  if (item.logical()) working = Value(working.isLogical() && working.logical() ? "T" : "N");
  Value result = memory ? *pending : Value();

  // a stored value is held from the first key to its write (the birth date
  // with the employee's MAIN record it is copied to)
  std::optional<suite::RecordLock> held, heldMain;
  // The locks live in optionals of the whole function, so they outlast the dictionary pick and
  // every reopening of the field. Memory and payroll values have no record to hold.
  if (!memory && !item.payroll()) {
    dbf::Area* t = app.ws.find(item.baza);
    if (t && !t->eof() && t->fieldPos(item.atrybut) > 0) {
      held.emplace(*t, t->recno());
      // The MAIN lock is tried after the item's own lock is held; failing either ends the entry
      // before anything is shown for typing.
      if (held->held() && copiedToMain(item) && main && !main->eof()) heldMain.emplace(*main, main->recno());
      if (!held->held() || (heldMain && !heldMain->held())) {
        // Keys typed ahead for the field are dropped, so that they do not answer the message
        // instead.
        app.ui.console().clearKeyboard();
        app.message(suite::kRecordInUse, 3);
        return result;
      }
      if (t->deleted()) return result;  // deleted on another station meanwhile
    }
  }

  if (item.dictionary()) return pickFromDictionary(e, item, working, memory, result);

  // typed entry
  const std::string pic = pictureOf(item.szablon);
  const bool single = editedAsSingle(item, memory);
  // K clears the old content at the first typed character and S40 scrolls a longer value inside 40
  // columns. A single value of length 60 with picture "X" gives "@KS40 X".
  std::string picture;
  if (!pic.empty()) picture = (single && item.dlugosc > 40 ? "@KS40 " : "@K ") + pic;
  else if (item.logical()) picture = "@A !";
  else if (item.dlugosc > 40 && single) picture = "@KS40";
  else picture = "@K";
  // Overrides the item's own picture, since the entry accepts just the letters T and N.
  if (item.logical() && !pic.empty()) picture = "@A !";
  // A value whose write fails is told, and its field opens again with it
  // (Esc gives it up); the record stays held meanwhile.
  Value entered = working;
  // Declared outside the loop because the field's accessors capture it by reference, and so the
  // typed text is still there when a failed write opens the field again.
  const std::string field = core::UPPER(item.atrybut);
  // Another round follows a core::Error from the write. Escape and every WriteResult leave the
  // loop, a locked record included.
  for (;;) {
    {
      ui::Screen screen(app.ui);
      entryKeys(screen.keys());
      screen.showStatus();
      OneValueEntry entry(app);
      if (!memory && blank) app.ui.say(row, col, std::string(40, ' '), app.ui.drawColor());
      ui::Get g = ui::Get::accessor(
          core::UPPER(item.atrybut.empty() ? item.kodPl : item.atrybut), [&entered] { return entered; },
          [&entered](const Value& v) { entered = v; }, row, col, picture);
      // One of three checks is chosen: T or N for a logical item, the check digit for PESEL and
      // NIP, the range for everything else.
      if (item.logical()) {
        g.valid = ui::Check(std::function<bool()>([&entered] {
          const std::string t = core::ALLTRIM(core::textOr(entered));
          return t == "T" || t == "N";
        }));
      } else if (const char* what = numberKind(item, pic, single)) {
        // identity numbers carry their own check digit
        g.valid = ui::Check(std::function<bool()>([&app, &entered, what] {
          const std::string t = entered.isString() ? entered.str() : std::string();
          if (std::string_view(what) == "PESEL" ? suite::VPESEL(t) : suite::VNIP(t)) return true;
          app.message(std::string("Niepoprawny numer ") + what + " !", 3);
          return false;
        }));
      } else {
        g.valid = ui::Check(std::function<bool()>(
            [&app, &entered, &item] { return POPRAWNY_Z(app, entered, item.zakresD, item.zakresG); }));
      }
      app.reader.editField(g);
      // Escape leaves working at its earlier value, so a memory edit that is given up returns what
      // it started with.
      if (app.reader.lastExit() != ui::ReadExit::Escape) working = entered;
    }
    const bool escaped = app.reader.lastExit() == ui::ReadExit::Escape;
    // These values go back to the caller before the write below, also after Escape.
    if (item.payroll() || memory) {
      if (item.logical()) return Value(working.isString() && core::ALLTRIM(working.str()) == "T");
      return working;
    }
    if (escaped) break;
    std::exception_ptr logFailure;
    try {
      switch (writeValue(app, item, working, &logFailure)) {
        case WriteResult::EmptyName: app.message(kNameRequired, 3); break;
        case WriteResult::Locked: app.message(suite::kRecordInUse, 3); break;
        case WriteResult::NoTable: break;
        default: toldSaved(e, item, logFailure); break;
      }
      // The breaks inside the switch leave just the switch; this one ends the loop once writeValue
      // has returned without an exception.
      break;
    } catch (const core::Error& err) {
      toldNotSaved(app, err);
    }
  }
  // Looks at the stored date, not the typed one, so it also runs after Escape. The note appears
  // for a date in the year of QOX_data other than its last day: with 2024 there, 20240630 brings
  // it and 20241231 does not.
  if (item.kod_b == kCatMain && field == "DATA_ZWOL") {
    const Value stored = storedValue(app, item);
    const Value qox = app.get("QOX_data");
    if (stored.isDate() && !stored.date().empty() && qox.isDate() &&
        core::YEAR(stored.date()) == core::YEAR(qox.date()) && core::DTOS(stored.date()).substr(4) != "1231")
      app.message(std::vector<std::string>(std::begin(kDismissalNote), std::end(kDismissalNote)), 8);
  }
  if (main && !main->eof() && (main->text("nazwisko") != oldSurname || main->text("imie") != oldFirst)) paintNames(e);
  return Value();
}

// Edits one vacation balance. The stored minutes are turned into the form the user types, checked
// in that form and as minutes, and turned back for writeVacation, which also moves the linked
// balance. The record lock is taken before the first key and kept through each retry.
void EDYCJA_URL(Editor& e, const Item& item, int row, int col) {
  context::App& app = e.app;
  KeepArea keep(app.ws);
  // the balance is held from the first key to its write
  std::optional<suite::RecordLock> held;
  if (dbf::Area* t = app.ws.find(item.baza); t && !t->eof() && t->fieldPos(item.atrybut) > 0) {
    held.emplace(*t, t->recno());
    if (!held->held()) {
      app.ui.console().clearKeyboard();
      app.message(suite::kRecordInUse, 3);
      return;
    }
  }
  ui::Screen screen(app.ui);
  screen.keys()
      .add({key::Enter}, "Enter", "Zatwierdzenie", takenThere)
      .add({key::Ins}, "Ins", "Tryb wstawiania", takenThere)
      .quiet({key::Up, key::Down, key::Left, key::Right, key::Home, key::End, key::Del, key::Backspace}, takenThere)
      .exit({key::Esc}, "Esc", "Rezygnacja");
  screen.showStatus();
  std::string pic = pictureOf(item.szablon);
  // Decides the unit for the whole entry: hours need conversion both ways, while other balances
  // are shown and stored as they are.
  const bool hours = suite::CZY_U_WYPOCZ(app.rt, item.baza, item.atrybut);
  if (pic.empty()) pic = hours ? "999:99" : "999";
  // Form 1 is typed without minutes, so "999:99" becomes "999".
  if (app.wzRozUr() == 1 && pic.find(':') != std::string::npos) pic = pic.substr(0, pic.find(':'));
  const Value stored = storedValue(app, item);
  Value shown = stored;
  if (hours) shown = shell::NA_GODZINY(stored, Value(pic), Value(), app.wzRozUr());
  // Follows from what the conversion returned. A text value needs the time check and is compared
  // as text; a number is compared as a number.
  const bool textEntry = shown.isString();
  // Gives the typed value in the stored unit, and serves both the check and the write so that the
  // two judge the same amount. A balance not kept in hours passes through unconverted.
  auto minutesOf = [&](const Value& v) {
    if (!hours) return v.isNumber() ? v.num() : std::atof(core::textOr(v).c_str());
    return shell::NA_MINUTY(v, app.wzRozUr());
  };
  // A balance whose write fails is told, and its field opens again with it
  // (Esc gives it up); the record stays held meanwhile.
  Value entered = shown;
  for (;;) {
    app.ui.say(row, col, std::string(40, ' '), app.ui.drawColor());
    {
      OneValueEntry entry(app);
      ui::Get g = ui::Get::accessor(
          core::UPPER(item.atrybut), [&entered] { return entered; }, [&entered](const Value& v) { entered = v; },
          row, col, "@K " + pic);
      // The form of the time is tested before its size, because minutesOf needs a well-formed
      // time. POPR_CZAS shows its own message through the callback; the text from POPRAWNA_DU is
      // shown here.
      g.valid = ui::Check(std::function<bool()>([&] {
        if (textEntry && !shell::POPR_CZAS(entered, Value(pic), Value(), app.wzRozUr(),
                                           [&app](std::string_view m) { app.message(m, 3); }))
          return false;
        if (auto msg = POPRAWNA_DU(app, core::UPPER(item.atrybut), minutesOf(entered))) {
          app.message(*msg, 3);
          return false;
        }
        return true;
      }));
      app.reader.editField(g);
    }
    if (app.reader.lastExit() == ui::ReadExit::Escape) return;
    // an unchanged entry keeps the stored minutes
    if (textEntry && entered.isString() && shown.isString() &&
        core::ALLTRIM(entered.str()) == core::ALLTRIM(shown.str()))
      return;
    if (!textEntry && entered.isNumber() && stored.isNumber() && entered.num() == stored.num()) return;
    try {
      // Rounded to whole minutes: 209:00 is written as 12540.
      switch (writeVacation(app, item, std::round(minutesOf(entered)))) {
        case VacationResult::Locked: app.message(suite::kRecordInUse, 3); break;
        case VacationResult::LinkedTooLarge: app.message(kLinkedTooLarge, 3); break;
        case VacationResult::TooLarge: app.message(kTooLarge, 3); break;
        case VacationResult::Written: toldSaved(e, item); break;
        default: break;
      }
      // Each returned result closes the entry, including a locked record or a value too large for
      // its field. An exception opens the field again instead.
      return;
    } catch (const core::Error& err) {
      toldNotSaved(app, err);
    }
  }
}

void toldNotSaved(context::App& app, const std::exception& failure) {
  app.message(std::vector<std::string>{kNotSaved, suite::recordFailureText(failure)}, 3);
}

// Marks the value as saved in e.stored, then gathers what went wrong after the write. With no
// remark to make, no box is shown and e.stored is the sole sign of success.
void toldSaved(Editor& e, const Item& item, const std::exception_ptr& logFailure) {
  context::App& app = e.app;
  e.stored = std::string(kSaved) + ".";
  std::vector<std::string> lines;
  // The second alias is empty unless the item is copied to MAIN, and an empty one is skipped. The
  // first table with an index remark supplies the lines, so the same remark is not repeated for
  // MAIN.
  for (const char* alias : {item.baza.c_str(), copiedToMain(item) ? "MAIN" : ""})
    if (dbf::Area* a = *alias ? app.ws.find(alias) : nullptr; a && lines.empty())
      lines = suite::indexBehindText(*a, kSaved);
  if (logFailure) {
    try {
      // Rethrowing is the way to reach the text of a stored exception_ptr. The handler takes
      // std::exception, so anything else would pass on to the caller.
      std::rethrow_exception(logFailure);
    } catch (const std::exception& err) {
      lines.insert(lines.end(), {kSavedNotLogged, suite::recordFailureText(err)});
    }
  }
  if (!lines.empty()) app.message(lines, 5);
}

// Lets the user pick a status and hands it to changeStatus. True means that a reminder to check or
// remove the dismissal date was shown; false covers Escape, a refusal, a busy record and statuses
// other than 0 and 1.
bool ZMIANA_STAT(Editor& e) {
  context::App& app = e.app;
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return false;
  // the employee is held from the choice to its write
  suite::RecordLock held(*main, main->recno());
  if (!held.held()) {
    app.ui.console().clearKeyboard();
    app.message(suite::kRecordInUse, 3);
    return false;
  }
  KeepArea keep(app.ws);
  const std::vector<StatusName>& list = e.statuses;
  const int current = static_cast<int>(main->number("status"));
  // ACHOICE counts from 1. A stored code absent from the list leaves the choice on the first
  // entry.
  int first = 1;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.size(); ++i) {
    names.push_back(list[i].name);
    if (list[i].code == current) first = static_cast<int>(i) + 1;
  }
  // Five statuses give 7, twelve give 10 rather than 14; the window then ends at row 13 and the
  // list scrolls.
  const int h = std::min(static_cast<int>(list.size()) + 2, 10);
  int chosen = 0;
  int last = key::Esc;
  {
    // Kept in an optional so that the window can be closed early, before a refusal is shown.
    std::optional<ui::Screen> screen(std::in_place, app.ui);
    std::vector<int> moves = {key::Up, key::Down, key::PgUp, key::PgDn, key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn};
    // Letters are registered in both cases, 'A' along with 'a'.
    for (int c = 'A'; c <= 'Z'; ++c) moves.insert(moves.end(), {c, c + ('a' - 'A')});
    screen->keys()
        .add({key::Enter}, "Enter", "Wybo`r", takenThere)
        .quiet(moves, takenThere)
        .exit({key::Esc}, "Esc", "rezygnacja");
    // wide enough for the longest name ("Urlop wychowawczy")
    screen->openWindow(ui::kStyleDialog, 2, 52, 3 + h, 73, "Wybierz status", ui::kSetChoice);
    screen->useColours(ui::kSetChoice);
    screen->showStatus();
    if (!names.empty()) chosen = ui::ACHOICE(app.ui, 4, 54, 2 + h, 71, names, {}, {}, first);
    last = app.ui.console().lastKey();
    // Leaving with Left or Right changes nothing, and neither does picking the status already
    // stored. The index is safe to use once chosen is above 0.
    if (chosen > 0 && last != key::Esc && last != key::Left && last != key::Right &&
        list[static_cast<std::size_t>(chosen - 1)].code != current) {
      const StatusName& s = list[static_cast<std::size_t>(chosen - 1)];
      // Becomes the dismissal date when the new status is 0; today stands in when data_biez holds
      // no date.
      const Value db = app.get("data_biez");
      const StatusChange c = changeStatus(app, s.code, s.name, db.isDate() ? db.date() : app.today());
      if (c.result == StatusResult::NotClosed) {
        screen.reset();
        app.message(c.refusal, 10);
        return false;
      }
      if (c.result == StatusResult::Locked) app.message(suite::kRecordInUse, 3);
      if (c.result == StatusResult::Changed) {
        if (s.code == 0) app.message(std::vector<std::string>(std::begin(kDismissalNote), std::end(kDismissalNote)), 8);
        // Only the status in the heading is repainted, padded to its full width so that a shorter
        // name covers a longer one.
        app.ui.say(kHeadRow, kStatusCol, core::padRightDisplay(s.name, kStatusWidth), app.ui.color(ui::kSetDialog, 2));
      }
    }
  }
  // Read back from the record, so a change that failed is judged by the status still stored.
  // Picking the current status again writes nothing but still brings the reminder.
  const int st = static_cast<int>(main->number("status"));
  if (last != key::Esc && chosen > 0 && st == 0) {
    app.message("Prosze` sprawdzic` poprawnos`c` daty zwolnienia pracownika !", 5);
    return true;
  }
  if (last != key::Esc && chosen > 0 && st == 1) {
    app.message("Prosze` usuna`c` lub zmodyfikowac` date` zwolnienia pracownika !", 5);
    return true;
  }
  return false;
}

// Shows the five balances of MAIN_2 as days. Each is divided by the length of the employee's
// working day in minutes, taken from the nominal hours setting and scaled by the fractionOfDay
// hook.
void vacationDays(Editor& e) {
  context::App& app = e.app;
  dbf::Area* m2 = app.ws.find("MAIN_2");
  const std::string nomin = app.text("wz_nomin");
  double day = 0;
  // Text that does not start with a number also counts as zero here and leads to the default of 8
  // hours, 480 minutes.
  const bool byDefault = std::atof(nomin.c_str()) == 0;
  if (byDefault) {
    app.message(std::vector<std::string>{"Podpowiedz` liczby nominalnych godzin pracy jest ro`wna 0.00.",
                                         "Do przeliczenia na dni zostanie przyje`ta wartos`c` 8.00."},
                3);
    day = 480;
  } else {
    day = calendars::ZAM_MIN(nomin);
  }
  if (day <= 0) day = 480;
  // the day scaled by the employee's fraction (the register's: thirds by the ZUS code)
  double d = app.hooks<Hooks>().fractionOfDay(day);
  // Written as a negated test so that a result that is not a number also falls back to the
  // unscaled day.
  if (!(d > 0)) d = day;
  // With d at 480 a balance of 12000 minutes gives 25.00, with d at 240 it gives 50.00. Without a
  // MAIN_2 row each line shows 0.00.
  auto days = [&](const char* field) {
    const double v = m2 && !m2->eof() ? m2->number(field) : 0;
    return core::STR(v / d, 6, 2);
  };
  app.message(std::vector<std::string>{
      "Przeliczenie na dni urlopu wypoczynkowego:",
      byDefault ? std::string("(liczba godz./(8 * etat))")
                : "(liczba godz./(" + core::STR(core::ROUND(day / 60, 2), 5, 2) + " * etat))",
      "",
      "Dni urlopu nominalnego:            " + days("u_nom_1"),
      "Dni urlopu biex`a`cego do pobrania:  " + days("u_bdp_1"),
      "Dni urlopu biex`a`cego pobranego:    " + days("u_bp_1"),
      "Dni urlopu zalegl`ego do pobrania:  " + days("u_zdp_1"),
      "Dni urlopu zalegl`ego pobranego:    " + days("u_zp_1")});
}

}  // namespace hrdata
