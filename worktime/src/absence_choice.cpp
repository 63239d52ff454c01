// The absence list of a calendar day, and the F7 unlock of the period entry.
#include "worktime/absence_choice.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "core/dates.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "core/utf8.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "shell/absence_list.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"
#include "worktime/screens.hpp"

namespace worktime {

using core::Value;
namespace key = term::key;

namespace {

// Wraps WYTRYCH as the block bound to F7. The block holds app by reference, so app must outlive
// the binding.
core::Value unlockBlock(context::App& app) {
  return Value(core::makeBlock([&app](std::span<Value>) {
    WYTRYCH(app);
    return Value();
  }));
}

using Kind = shell::AbsenceKind;

// A letter of the search: ASCII letters and the Polish ones, in the form the
// list's texts are held in; empty for any other key.
std::string searchLetter(int k) {
  // An ASCII character counts when the key code itself is below 128 and it is a letter; a higher
  // code that maps to an ASCII character is refused, as are digits and blanks.
  const char32_t ch = term::charFromKey(k);
  if (ch < 128) {
    if (k >= 128 || !std::isalpha(static_cast<int>(ch))) return {};
    return std::string(1, static_cast<char>(ch));
  }
  // The stored form writes a Polish letter as its base letter and a backquote, two characters in
  // all. Whatever does not come out that way is no search letter.
  const std::string stored = core::storedFromUtf8(core::encodeUtf8(std::u32string(1, ch)));
  if (stored.size() != 2 || stored[1] != '`') return {};
  return core::P_(stored, core::CodePage::Cp852);
}

// One showing of the list. pos_ counts from 1 and is shared by the browse, the search and
// choose(), so each access to kinds_ subtracts 1. The kinds are read once, when the object is
// built.
class AbsenceChoice {
public:
  AbsenceChoice(context::App& app, int wk, int kk, bool selectionOnly)
      : app_(app), wk_(wk), kk_(kk), only_(selectionOnly), kinds_(shell::absenceKinds(app)) {}
  int run();

private:
  int count() const { return static_cast<int>(kinds_.size()); }
  int& row() { return pos_; }
  void search(int k, ui::Browse& b);
  // Enter in normal mode: the result when the list is to be left.
  std::optional<int> choose();
  void saveRow();

  context::App& app_;
  int wk_, kk_;
  bool only_;
  std::vector<Kind> kinds_;
  int pos_ = 1;  // the row under the cursor, copied into wiersz_tab
  // The last search key and whether it found a row: together they decide if the same letter goes
  // on from the cursor or starts again at row 1.
  int lastKey_ = 0;
  bool lastFound_ = false;
};

// Puts the cursor on a kind whose skrot begins with the letter, case ignored. With matches in rows
// 2 and 5, the first press goes to 2 and the second starts at 3 and finds 5. The third starts at
// 6, finds nothing and stays on 5; the fourth starts at 1 again and returns to 2.
void AbsenceChoice::search(int k, ui::Browse& b) {
  const std::string letter = searchLetter(k);
  if (letter.empty()) return;
  const int from = k == lastKey_ && lastFound_ ? row() + 1 : 1;
  lastKey_ = k;
  const std::string want = core::UPPER_(letter);
  lastFound_ = false;
  for (int i = from; i <= count(); ++i) {
    const std::string s = core::UPPER_(kinds_[static_cast<std::size_t>(i - 1)].skrot);
    if (s.compare(0, want.size(), want) == 0) {
      row() = i;
      lastFound_ = true;
      break;
    }
  }
  b.refreshAll();
}

// symbol_ww is where run() looks for its starting row, so the next showing opens on the row left
// here.
void AbsenceChoice::saveRow() {
  app_.var("symbol_ww") = Value(row());
  app_.saveMem("ZUNTA_pp", "symbol_*");
}

// Turns the chosen row into an entry for the calendar cell. An empty result keeps the list open,
// which is also the answer to each refusal on the way.
std::optional<int> AbsenceChoice::choose() {
  dbf::Area* main = app_.ws.find("MAIN");
  dbf::Area* reg = app_.ws.find("CZAS_P");
  if (!main || main->eof() || !reg) return std::nullopt;
  if (main->number("status") <= 0) {
    app_.message(kDismissed);
    return std::nullopt;
  }
  const int y = static_cast<int>(app_.num("rok")), m = static_cast<int>(app_.num("miesiac"));
  if (wk_ < 1 || wk_ > 6 || kk_ < 1 || kk_ > 7 || m < 1 || m > 12) return std::nullopt;
  // Week and weekday count from 1. In a month that begins on a Wednesday, wk_ 1 with kk_ 3 gives
  // day 1, while kk_ 2 gives 0, a cell outside the month, and nothing is entered.
  const int d = monthGrid(y, m)[static_cast<std::size_t>(wk_ - 1)][static_cast<std::size_t>(kk_ - 1)];
  if (d == 0) return std::nullopt;
  const core::Date day = core::makeDate(y, m, d);
  // the register on the day's first entry (off the employee's entries when none)
  const std::string nr = main->text("nr_prac");
  reg->setOrder(1);
  reg->seek(Value(dayKey(nr, day)));
  const std::string first = atDay(*reg, nr, day) ? reg->text("kod") : std::string();
  const std::string chosen = kinds_[static_cast<std::size_t>(row() - 1)].kod;
  // The question comes when both the day's first entry and the chosen kind are vacation types. A
  // yes sets bez_kas to false and goes on; a no sets it to true and returns to the list.
  if (isVacationType(app_, first) && isVacationType(app_, chosen)) {
    const bool add = ui::DECYZJA(app_.ui, false, kSecondVacation, 0, 0,
                                 {"W tym dniu jest jux` dana typu urlop, ",
                                  "jes`li ma byc` zasta`piona - skasuj ja` przy pomocy pozycji KAS."});
    app_.var("bez_kas") = Value(!add);
    if (!add) return std::nullopt;
    // CZYJUZJEST takes the day from the record the register stands on, so this call depends on the
    // seek above.
    if (CZYJUZJEST(app_, chosen)) {
      app_.message(std::vector<std::string>{"Brak mox`liwos`ci dodania danej urlopowej,",
                                            "kto`ra jux` jest wprowadzona w aktualnym dniu.",
                                            "Nalex`y najpierw skasowac` poprzednia` dana`",
                                            "przy pomocy pozycji KAS (Kasow.nieobec.)"});
      return std::nullopt;
    }
  }
  // The row is saved whatever the entry returns; a result of 0 leaves the list open for another
  // choice.
  const int result = app_.hooks<Hooks>().periodEntry(wk_, kk_);
  saveRow();
  if (result != 0) return result;
  return std::nullopt;
}

// Gives 0 on Esc or for an empty list, the row number in selection mode, and otherwise the
// non-zero result of the period entry. wiersz_tab and bez_kas live in a frame that ends with the
// list.
int AbsenceChoice::run() {
  if (kinds_.empty()) return 0;
  vars::Store::Frame frame(app_.vars);
  Value& wiersz = app_.vars.declarePrivate("wiersz_tab") = Value(1);
  app_.vars.declarePrivate("bez_kas") = Value(true);
  int& pos = pos_;
  const Value ww = app_.get("symbol_ww");
  // A remembered row counts while it still fits the list: with 12 kinds a saved 15 is ignored and
  // the cursor starts on row 1.
  if (ww.isNumber() && ww.num() >= 1 && ww.num() <= count()) pos = static_cast<int>(ww.num());
  wiersz = Value(pos);
  ui::Screen screen(app_.ui);
  screen.openWindow(ui::kStyleDialog, 6, 10, 18, 36, "Wybierz nieobecnos`c`", ui::kSetChoice);
  screen.useColours(ui::kSetChoice);
  dbf::KeepPlace keep(app_.ws);
  ui::Browse b(app_.ui, 8, 11, 17, 34);
  // The browse moves pos itself, the variable search() writes to, so a hit needs no more than a
  // refresh to show.
  ui::attachArray(b, [this] { return kinds_.size(); }, pos);
  // In selection mode a jump to the top lands on row 2, or on row 1 when the list has a single
  // kind.
  if (only_) b.goTopBlock = [&pos, this] { pos = std::min(2, count()); };
  b.boxSeparators();
  b.colorSpec = ui::K_SET_KOLOR(app_.ui, 0, ui::kSetChoice, 1) + "," + ui::K_SET_KOLOR(app_.ui, 0, ui::kSetChoice, 2);
  auto cell = [this, &pos](std::string Kind::*f) {
    return [this, &pos, f] { return Value(kinds_[static_cast<std::size_t>(pos - 1)].*f); };
  };
  b.addColumn({"Skro`t", cell(&Kind::skrot), 5, "", {}, "", ""});
  b.addColumn({"Nazwa", cell(&Kind::nazwa), 14, "", {}, "", ""});
  int result = 0;
  auto move = [&](int k) {
    ui::OBS_OBIEKT(k, b);
    return ui::Next::Go;
  };
  std::vector<int> letters;
  // The search keys are found by putting the codes 32 to 255 through searchLetter, so the keys
  // bound here and those search() accepts cannot drift apart.
  for (int k = 32; k < 256; ++k)
    if (!searchLetter(k).empty()) letters.push_back(k);
  screen.keys()
      .add({key::Up, key::Down}, "\x18\x19", "Poruszanie", move)
      .quiet({key::PgDn, key::PgUp, key::CtrlPgDn, key::CtrlPgUp}, move)
      .quiet(std::move(letters),
             [&](int k) {
               search(k, b);
               wiersz = Value(pos);
               return ui::Next::Go;
             })
      .add({key::Enter}, "Enter", "Wybo`r",
           [&](int) {
             wiersz = Value(pos);
             if (only_) {
               result = pos;
               return ui::Next::Stop;
             }
             if (const std::optional<int> r = choose()) {
               result = *r;
               return ui::Next::Stop;
             }
             b.refreshAll();
             return ui::Next::Go;
           })
      .exit({key::Esc}, "Esc", "Rezygnacja", [&](int) {
        wiersz = Value(pos);
        // A pick in selection mode leaves the remembered row as it was.
        if (!only_) saveRow();
        return ui::Next::Stop;
      });
  screen.rowKeys = false;
  screen.columnKeys = false;
  screen.marks = false;
  // The moving keys change pos alone; this brings wiersz_tab into line after them.
  screen.afterKey = [&] { wiersz = Value(pos); };
  screen.run(&b);
  return result;
}

}  // namespace

// F7 is unbound while the question stands, so pressing it again cannot open the question inside
// itself, and is bound again whatever the answer. A yes sets byl_wytrych where a caller has
// declared it; a no leaves the flag as it was.
void WYTRYCH(context::App& app) {
  term::Console& con = app.ui.console();
  con.setKey(key::F7, Value());
  if (ui::DECYZJA(app.ui, false, kUnlockQuestion, 0, 0))
    if (Value* flag = app.vars.find("byl_wytrych")) *flag = Value(true);
  con.setKey(key::F7, unlockBlock(app));
}

UnlockKey::UnlockKey(context::App& app) : app_(app) { app_.ui.console().setKey(key::F7, unlockBlock(app_)); }

// Leaves F7 empty instead of restoring an earlier binding, so when two holders overlap, the end of
// one switches the key off for both.
UnlockKey::~UnlockKey() { app_.ui.console().setKey(key::F7, Value()); }

// Compares the code with all the employee's entries on the day, not just the first. The day is
// that of the register's current record; at the end of the register, or without a date there, the
// answer is false.
bool CZYJUZJEST(context::App& app, const std::string& kod) {
  dbf::Area* reg = app.ws.find("CZAS_P");
  dbf::Area* main = app.ws.find("MAIN");
  if (!reg || !main || main->eof() || reg->eof()) return false;
  const Value data = reg->get("data");
  if (!data.isDate() || data.date().empty()) return false;
  const std::vector<Entry> day = dayEntries(*reg, main->text("nr_prac"), data.date());
  return std::any_of(day.begin(), day.end(), [&](const Entry& e) { return e.kod == kod; });
}

int EDYCJA_DNIA(context::App& app, int wk, int kk, bool selectionOnly) {
  return AbsenceChoice(app, wk, kk, selectionOnly).run();
}

void registerAbsenceChoiceFunctions(context::App& app) {
  using C = expr::CallContext;
  // An argument that is not a number becomes 0, which choose() refuses as a cell outside the grid.
  auto num = [](const Value& v) { return v.isNumber() ? static_cast<int>(v.num()) : 0; };
  app.registry.add("WYTRYCH", [&app](C&) {
    WYTRYCH(app);
    return Value();
  });
  app.registry.add("CZYJUZJEST", [&app](C& c) {
    return Value(CZYJUZJEST(app, c.text(0)));
  });
  app.registry.add("EDYCJA_DNIA", [&app, num](C& c) {
    const bool only = c.arg(2).isLogical() && c.arg(2).logical();
    return Value(EDYCJA_DNIA(app, num(c.arg(0)), num(c.arg(1)), only));
  });
}

}  // namespace worktime
