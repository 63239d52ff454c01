/*
 * Asks the operator to confirm or correct one amount of leave, taken or returned, and then posts
 * it. OKR_URL picks the side and the unit, shows the computed value in a one-field window and has
 * POP_LDU check it on Enter. POP_LDU tests both amounts for being negative, but only the edited
 * one against its ceiling. An accepted amount is turned back into a number and goes to MOD_URL_N
 * with the untouched other side. Some posting results lead back to the read, so the same field can
 * be edited and posted again.
 */
#include <filesystem>

#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/hours.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "vacations/balances.hpp"
#include "vacations/posting.hpp"

namespace vacations {

using core::Value;
namespace key = term::key;

namespace {

// Anything that is not a number counts as 0, so an hour text has to go through minutesOf instead.
double numberOf(const Value& v) { return v.isNumber() ? v.num() : 0; }

// A field amount in the unit of the counters.
double minutesOf(context::App& app, const Value& v) {
  // Only text depends on the wzRozUr setting; a number passes through unchanged.
  return v.isString() ? shell::NA_MINUTY(v, app.wzRozUr()) : numberOf(v);
}

}  // namespace

// The checks run in a fixed order: same-day vacation, negative amounts, then the ceiling of the
// edited side. The first two end with a message, while going over a ceiling is a question the
// operator may answer with yes.
CheckResult POP_LDU(context::App& app, Amounts& a, bool editingTaken, bool urWypocz, bool popUrl, bool urlop) {
  CheckResult out;
  const bool hours = (urWypocz || popUrl) && !urlop;
  const std::string picture = app.wzRozUr() == 1 || urlop ? "99999" : "99999:99";
  const double returned = hours ? minutesOf(app, a.returned) : numberOf(a.returned);
  // Under popUrl the taken amount stays a plain number even in hours, because OKR_URL fills it
  // from liczbaD and not from the hour figures.
  const double taken = hours && !popUrl ? minutesOf(app, a.taken) : numberOf(a.taken);
  // Brings a limit back to the form the field is shown in: text in hours, a bare number otherwise.
  auto asField = [&](double minutes) {
    return hours ? shell::NA_GODZINY(Value(minutes), Value(picture), Value(), app.wzRozUr()) : Value(minutes);
  };
  // With popUrl, a taken amount held as text with a colon, such as 8:00, means the day already has
  // a vacation. This must come before the tests below, where numberOf would read that text as 0.
  if (popUrl && a.taken.isString() && a.taken.str().find(':') != std::string::npos) {
    app.message("W wybranym dniu istnieje jux` urlop wypoczynkowy !", 3);
    out.sameDayVacation = true;
    return out;
  }
  if (returned < 0 || taken < 0) {
    app.message("Minimalna dopuszczalna wartos`c` to 0 !", 3);
    out.result = Verdict::Refused;
    return out;
  }
  const char* question = "Czy na pewno chcesz zmienic` wyliczona` wartos`c` ?";
  if (!editingTaken && returned > a.ceilReturned) {
    if (!ui::DECYZJA(app.ui, false, question)) out.result = Verdict::Refused;
  } else if (editingTaken && taken > a.ceilTaken) {
    if (!ui::DECYZJA(app.ui, false, question)) {
      out.result = Verdict::Refused;
      // Saying no here also rewrites the amount: with a ceiling of 5 and 7 typed, a.taken becomes
      // 5. A refused returned amount is left as typed.
      a.taken = asField(a.ceilTaken);
    }
  }
  return out;
}

PostOutcome OKR_URL(context::App& app, const PostingRequest& r, const WithPosting& with) {
  const bool hours = hourMode(r);
  const std::string unit = hours ? "godzin" : "dni";
  Amounts a;
  double taken = r.liczbaD, returned = r.liczbaU;
  a.ceilTaken = r.sumaDb;
  a.ceilReturned = r.sumaUb;
  if (hours) {
    // Under popUrl only the returned side moves to the hour figures; taken and its ceiling keep
    // the plain ones, as POP_LDU expects.
    if (!r.popUrl) {
      taken = r.liczbaDg;
      a.ceilTaken = r.sumaDbg;
    }
    returned = r.liczbaUg;
    a.ceilReturned = r.sumaUbg;
  }
  const int roz = app.wzRozUr();
  const std::string picture = roz == 1 || !hours ? "99999" : "99999:99";
  // A taken ceiling above 0 decides the side for the whole dialog: the field, the label and the
  // place of the result all follow from it.
  const bool editingTaken = a.ceilTaken > 0;
  const double computed = editingTaken ? taken : returned;
  Value shown(computed);
  if (editingTaken ? r.urWypocz : (r.urWypocz || r.popUrl))
    shown = shell::NA_GODZINY(Value(computed), Value(picture), Value(), roz);
  // Kept to tell later whether the operator changed the text.
  const Value first = shown;
  (editingTaken ? a.taken : a.returned) = shown;
  (editingTaken ? a.returned : a.taken) = Value(editingTaken ? returned : taken);

  // the read takes the keys; Esc does nothing here
  ui::Screen screen(app.ui);
  const auto readTakes = [](int) { return ui::Next::Go; };
  screen.keys().add({key::Enter}, "Enter", "potwierdzenie", readTakes).quiet({key::Esc}, readTakes);
  screen.openWindow(ui::kStyleDialog, r.wiersz, 36, r.wiersz + 3, 78, "Wprowadz` dana`", ui::kSetDialog);
  screen.useColours(ui::kSetDialog);
  screen.showStatus();
  // The insert mode is put back by a destructor, so each return from the loop below restores it.
  const bool insert = app.reader.insertMode();
  struct RestoreInsert {
    ui::Reader& r;
    bool on;
    ~RestoreInsert() { r.setInsertMode(on); }
  } restoreInsert{app.reader, insert};
  const std::string label = editingTaken ? "Liczba pobranych " + unit + " urlopu:" : "Liczba zwro`conych " + unit + " url.:";
  app.ui.say(r.wiersz + 2, 38, label, app.ui.color(ui::kSetDialog, 1));
  Value& field = editingTaken ? a.taken : a.returned;
  for (;;) {
    // a refusal that set the amount back ends the read, so that the field is shown again with it
    bool setBack = false;
    ui::GetList list;
    ui::Get g = ui::Get::accessor(
        "ILOSC", [&field] { return field; }, [&field](const Value& v) { field = v; }, r.wiersz + 2,
        38 + static_cast<int>(core::displayWidth(label)) + 1, "@K " + picture);
    g.valid = ui::Check(std::function<bool()>([&] {
      // The field is accepted on Enter alone; leaving it with another key fails the check.
      if (app.ui.console().lastKey() != key::Enter) return false;
      if (r.urWypocz &&
          !shell::POPR_CZAS(field, Value(picture), Value(), roz, [&](std::string_view m) { app.message(m, 3); }))
        return false;
      const Value typed = field;
      if (POP_LDU(app, a, editingTaken, r.urWypocz, r.popUrl, r.urlop).result == Verdict::Accepted) return true;
      // A changed field means POP_LDU wrote the ceiling into it. The check then passes just to end
      // the read, and setBack sends the loop round again; otherwise the refusal keeps the operator
      // in the field.
      setBack = !(field == typed);
      return setBack;
    }));
    list.push_back(std::move(g));
    app.reader.readModal(list);
    if (app.reader.lastExit() == ui::ReadExit::Escape || setBack) continue;  // Esc does nothing here
    // An edited hour text gives 0 here and is replaced below; the other side is already a number.
    double takenOut = numberOf(a.taken), returnedOut = numberOf(a.returned);
    if (hours) {
      const bool unchanged = field.isString() && first.isString() && core::ALLTRIM(field.str()) == core::ALLTRIM(first.str());
      if (editingTaken && !unchanged)
        app.message(std::vector<std::string>{"Zostal`a zmieniona liczba godzin urlopu",
                                             "Konieczne jest uaktualnienie ewidencji dziennej,",
                                             "dla kax`dego dnia, w kto`rym nasta`pil`a zmiana godzin",
                                             "w opcji doste`pnej na klawisz F4"});
      // the exact minutes when the amount was kept (whole hours would round them)
      const double entered = unchanged ? computed : minutesOf(app, field);
      if (editingTaken)
        takenOut = entered;
      else
        returnedOut = entered;
    } else if (field.isString()) {
      (editingTaken ? takenOut : returnedOut) = minutesOf(app, field);
    }
    if (!core::fileExists(std::filesystem::path(app.pathKadr()), "urlopy.dbf")) return {};
    // The returned amount goes first and the taken one second. Both are doubles, so a swap would
    // still build and post to the wrong sides.
    const PostOutcome o = MOD_URL_N(app, returnedOut, takenOut, r.nrAscan, r.nrBiez, with);
    if (o.result == PostResult::Posted || o.result == PostResult::Nothing || o.result == PostResult::Failed) return o;
  }
}

}  // namespace vacations
