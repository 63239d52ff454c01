#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "suite/catalogue.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "worktime/entry_edit.hpp"
#include "worktime/presence_fill.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"
#include "worktime/screens.hpp"

namespace worktime {

using core::Value;
namespace key = term::key;

namespace {

constexpr const char* kTitle = "Szczego`l`owy wykaz czasu rozliczeniowego";
constexpr int kTop = 7, kLeft = 4, kBottom = 18, kRight = 74;
constexpr std::array<int, 7> kWidths = {5, 5, 24, 5, 5, 8, 20};
// the month list's key that the status row has no room for
constexpr const char* kFrameKeys = " F8-Zbiorowe kasowanie obecnos`ci ";

class DayList {
public:
  DayList(context::App& app, DayPanel& panel, int day, bool dayOnly, bool review)
      : app_(app), panel_(panel), day_(day), dayOnly_(dayOnly), review_(review) {}
  void run();

private:
  bool open();
  void build();
  void declareKeys(ui::KeyTable& keys);
  ui::Next act(int k, const std::function<void()>& fn);
  bool gate() { return !review_ && !app_.rt.BLOKADA(1, kNoRights); }
  // After a change: back to the list's first entry; false (after the
  // message) when none is left.
  bool stillEntries();
  void insert();
  void remove();
  bool follow(int k);
  bool anyLeft();
  void afterEdit();
  void showCurrent(bool redrawRow);
  // A failure told, after what the key's action stored.
  void tell(const std::exception& err);
  void edit(int column, std::string digit);
  int cellCol(int column) const;
  core::Date month() const { return core::makeDate(static_cast<int>(app_.num("rok")), static_cast<int>(app_.num("miesiac")), 1); }

  context::App& app_;
  DayPanel& panel_;
  int day_;
  bool dayOnly_, review_;
  dbf::Area* reg_ = nullptr;
  dbf::Area* main_ = nullptr;
  std::string key_;
  std::unique_ptr<ui::Browse> b_;
  bool leave_ = false;
  std::optional<Entry> shown_;  // the current row as last drawn
  std::map<std::string, std::string> kinds_;  // kind texts of the rows drawn since the last key
  // What the key's action stored, said with a failure of the reading after
  // it (the rows drawn again), so that a stored change is not taken for one
  // that failed.
  std::string stored_;
};

int DayList::cellCol(int column) const {
  int x = kLeft;
  for (int c = b_->leftVisible(); c < column; ++c) x += kWidths[static_cast<std::size_t>(c - 1)] + 3;
  return x;
}

bool DayList::stillEntries() {
  reg_->setOrder(1);
  if (reg_->seek(Value(key_))) {
    b_->refreshAll();
    return true;
  }
  app_.message(kNoEntries, 4);
  leave_ = true;
  return false;
}

bool DayList::open() {
  const std::string nr = main_->text("nr_prac");
  const core::Date m = month();
  reg_->setOrder(1);
  if (dayOnly_) {
    key_ = dayKey(nr, core::makeDate(core::YEAR(m), core::MONTH(m), day_));
    if (!reg_->seek(Value(key_))) {
      app_.message(kNoEntries, 3);
      return false;
    }
    return true;
  }
  key_ = monthKey(nr, core::YEAR(m), core::MONTH(m));
  if (!reg_->seek(Value(key_))) {
    if (review_) {
      app_.message("Brak pozycji", 5);
      return false;
    }
    if (ui::DECYZJA(app_.ui, true, "Czy dodac` nowa` pozycje`?")) {
      if (main_->number("status") <= 0) {
        app_.message("Pracownik zwolniony !");
        return false;
      }
      app_.var("byl_ins") = Value(true);
    } else if (ui::DECYZJA(app_.ui, true, "Czy wypel`nic` dane na podstawie kalendarza ?")) {
      app_.var("byl_f4") = Value(true);
    } else {
      return false;
    }
    app_.ui.console().pushKey(key::Ins);
  }
  if (!reg_->seek(Value(dayKey(nr, core::makeDate(core::YEAR(m), core::MONTH(m), std::max(day_, 1)))))) reg_->seek(Value(key_));
  return true;
}

void DayList::build() {
  b_ = std::make_unique<ui::Browse>(app_.ui, kTop, kLeft, kBottom, kRight);
  ui::attachTable(*b_, *reg_, key_);
  b_->boxSeparators();
  dbf::Area& r = *reg_;
  context::App& app = app_;
  auto column = [&](std::string heading, std::function<Value()> block, int n) {
    b_->addColumn(std::move(heading), std::move(block), kWidths[static_cast<std::size_t>(n)]);
  };
  auto date = [&r] {
    const Value v = r.get("data");
    return v.isDate() ? v.date() : core::Date{};
  };
  auto whole = [&r](const char* f) { return static_cast<int>(r.number(f)); };
  column("Dzien`", [date] { return Value(core::PADL(std::to_string(core::DAY(date())), 2)); }, 0);
  column("Dzien`;tyg.", [date] { return Value(dayName(date())); }, 1);
  column("Symbol i nazwa;czasu rozliczeniowego", [&r, &app, this] {
    const std::string kod = r.text("kod");
    auto it = kinds_.find(kod);
    if (it == kinds_.end()) {
      suite::Dictionaries d(app.rt);
      it = kinds_.emplace(kod, d.SKROT(kod) + "  " + d.NAZWA(kod)).first;
    }
    return Value(it->second);
  }, 2);
  column("Czas; od", [whole] { return Value(timeText(whole("godz_roz"), whole("min_roz"))); }, 3);
  column("pracy; do", [whole] { return Value(timeText(whole("godz_zak"), whole("min_zak"))); }, 4);
  column("L.godz. ;i minut", [&r] {
    const long m = std::lround(r.number("l_godz"));
    return Value(core::PADL(std::to_string(m / 60), 2, '0') + ":" + core::PADL(std::to_string(m % 60), 2, '0'));
  }, 5);
  column("Uwagi", [&r] { return Value(core::PADR(r.text("uwagi"), 20)); }, 6);
}

void DayList::insert() {
  if (app_.flag("byl_f4")) {
    app_.var("byl_f4") = Value(false);
    WYP_FACIA(app_, month());
    stillEntries();
    return;
  }
  if (!app_.flag("byl_ins") && !ui::DECYZJA(app_.ui, true, "Czy dodac` nowa` pozycje` ?")) return;
  if (main_->number("status") <= 0) {
    app_.message("Pracownik zwolniony !");
    return;
  }
  app_.var("byl_ins") = Value(false);
  if (DAJ_INS(app_, dayOnly_)) {
    stored_ = std::string(kEntryStored) + ".";
    b_->refreshAll();
    return;
  }
  stillEntries();
}

void DayList::remove() {
  const Entry e = readEntry(*reg_);
  if (shown_ && !sameRecord(*shown_, e)) {
    app_.message(kEntryChanged, 3);  // the clerk sees it as it is before deciding
    afterEdit();
    return;
  }
  bool unlocked = false;
  const Origin o = originOf(e.kodWew);
  // a vacation entry is never deleted here, wherever it came from: its box
  // offers no unlocking, and the clerk is told where it is done
  const bool vacation = isVacationType(app_, e.kod);
  if (o == Origin::Recorder) {
    const ui::Lines box{"Operacja niemox`liwa dla nieobecnos`ci przesl`anych z RCP."};
    if (vacation) {
      ui::KOM3(app_.ui, box, 0, 0, 4);
    } else {
      // F7 on the box asks to let the entry go
      ui::KOM3(app_.ui, box, {{key::F7, "F7", "Odblokuj usunie`cie"}}, 0, 0, 4);
      if (app_.ui.console().lastKey() == key::F7)
        unlocked = ui::DECYZJA(app_.ui, false, "Czy umox`liwic` usunie`cie danych przesl`anych z RCP?");
    }
  } else if (o == Origin::Benefits) {
    app_.message("Operacja niemox`liwa dla nieobecnos`ci przesl`anych z modul`u LUMEKA .", 4);
  }
  if (vacation) {
    app_.message(std::vector<std::string>{"Brak mox`liwos`ci skasowania danej urlopowej.", "Nalex`y to zrobic` przy pomocy pozycji KAS (Kasow.nieobec.)"});
    return;
  }
  if (!(o == Origin::Own || o == Origin::Template || unlocked)) return;
  if (!ui::DECYZJA(app_.ui, true, "Czy wykasowac` pozycje` ?")) return;
  // a failing read or write is told, the entry left as it was and its lock
  // given back; the list goes on. A delete that stands with its index left
  // behind says so.
  std::vector<std::string> behind;
  try {
    suite::RecordLock lock(*reg_, e.recno, app_.ui);
    if (!lock.held()) return;
    reg_->goTo(e.recno);
    // what was confirmed is deleted, nothing else
    if (reg_->deleted() || !sameRecord(readEntry(*reg_), e)) {
      lock.release();
      app_.message(reg_->deleted() ? kEntryGone : kEntryChanged, 3);
      afterEdit();
      return;
    }
    reg_->deleteRecord();
    stored_ = std::string(kEntryDeleted) + ".";
    behind = suite::indexBehindText(*reg_, kEntryDeleted);
  } catch (const core::Error& err) {
    app_.message(suite::recordFailureText(err), 3);
  }
  if (!behind.empty()) app_.message(behind, 5);
  stillEntries();
}

// Another workstation's changes show before a key acts: the rows are read
// again, and a current row that has gone takes the key (told when the key
// would have edited or deleted it) while the list shows the day as it is.
bool DayList::follow(int k) {
  if (k == key::Esc) return true;
  if (!ui::IFDELFRESH(*b_)) {
    b_->refreshAll();
    return true;
  }
  if (k == key::Enter || k == key::Del || (k >= '0' && k <= '9')) app_.message(kEntryGone, 3);
  if (!anyLeft()) stillEntries();
  return false;
}

bool DayList::anyLeft() {
  dbf::KeepPlace keep(*reg_);
  reg_->setOrder(1);
  return reg_->seek(Value(key_));
}

void DayList::tell(const std::exception& err) {
  std::vector<std::string> lines{suite::recordFailureText(err)};
  if (!stored_.empty()) lines.insert(lines.begin(), std::exchange(stored_, {}));
  app_.message(lines, 3);
}

// After an edit: the list as the register holds it now.
void DayList::afterEdit() {
  if (!ui::IFDELFRESH(*b_)) b_->refreshAll();
  if (!anyLeft()) stillEntries();
}

// The day's totals (and the current row when asked) drawn from the record
// as it is.
void DayList::showCurrent(bool redrawRow) {
  shown_.reset();
  if (reg_->eof()) return;
  if (redrawRow) {
    b_->refreshCurrent();
    b_->stabilize();
  }
  shown_ = readEntry(*reg_);
  const Value d = reg_->get("data");
  panel_.values(app_, 19, 0, true, d.isDate() ? std::optional(d.date()) : std::nullopt, true);
}

// A cell edited in place; an entry changed elsewhere meanwhile is shown as it
// is before its field opens.
void DayList::edit(int column, std::string digit) {
  if (ED_UWAG(app_, column, digit, kTop + 3 + b_->rowPos() - 1, cellCol(column), shown_ ? &*shown_ : nullptr,
              [this] { showCurrent(true); }))
    stored_ = std::string(kEntryStored) + ".";
  afterEdit();
}

// A key's action, after the rows are followed; the list ends when nothing
// is left in it.
ui::Next DayList::act(int k, const std::function<void()>& fn) {
  if (follow(k)) fn();
  return leave_ ? ui::Next::Stop : ui::Next::Go;
}

void DayList::declareKeys(ui::KeyTable& keys) {
  auto on = [this](std::function<void()> fn) {
    return [this, fn](int k) { return act(k, fn); };
  };
  if (!review_)
    keys.add({key::Enter}, "Enter", "Edycja", on([this] {
      if (gate()) {
        edit(b_->colPos(), "");
      }
    }));
  if (!dayOnly_ && !review_)
    keys.add({key::F4}, "F4", "Wypel`nij", on([this] {
      if (gate() && ui::DECYZJA(app_.ui, true, "Czy dokonac` wypel`nienia dla brakuja`cych w wykazie dni ?")) {
        app_.var("byl_f4") = Value(true);
        insert();
      }
    }));
  // the daily time card, where the cards are built
  if (!dayOnly_)
    keys.add({key::F6}, "F6", "Wydruk", on([this] {
      const Value d = reg_->get("data");
      app_.hooks<Hooks>().dailyCard(d.isDate() ? d.date() : core::Date{}, review_);
      b_->refreshAll();
    }));
  if (!dayOnly_ && !review_)
    // named in the list's bottom frame: the row keeps whole words
    keys.quiet({key::F8}, on([this] {
      if (gate() && ui::DECYZJA(app_.ui, false, "Czy chcesz dokonac` zbiorowego kasowania obecnos`ci ?")) {
        const int n = clearMonth(app_, month());
        app_.message("Liczba wykasowanych pozycji: " + std::to_string(n), 4);
        stillEntries();
      }
    }));
  if (!review_) {
    keys.add({key::Ins}, "Ins", "Dodaj", on([this] {
          if (gate()) insert();
        }))
        .add({key::Del}, "Del", "Kasuj", on([this] {
          if (gate()) remove();
        }));
    // a digit starts the edit of a time in place
    keys.quiet({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}, [this](int k) {
      return act(k, [this, k] {
        const int col = b_->colPos();
        if ((col == 4 || col == 5) && gate()) {
          edit(col, std::string(1, static_cast<char>(k)));
        }
      });
    });
  }
  // the moves, after the rows were followed
  std::vector<int> moves;
  for (const int code : ui::Browse::moveKeys())
    if (!keys.find(code)) moves.push_back(code);
  keys.quiet(std::move(moves), [this](int k) { return act(k, [this, k] { b_->applyKey(k); }); });
  keys.exit({key::Esc}, "Esc", "Wyjs`cie");
}

void DayList::run() {
  main_ = app_.ws.find("MAIN");
  reg_ = registerArea(app_);
  if (!main_ || main_->eof() || !reg_) return;
  app_.ws.select(reg_->number());
  vars::Store::Frame frame(app_.vars);
  for (const char* f : {"byl_ins", "byl_f4", "byl_f7"}) app_.vars.declarePrivate(f) = Value(false);
  if (!open()) return;
  ui::Screen screen(app_.ui);
  declareKeys(screen.keys());
  screen.title(core::padRightDisplay(kTitle, 65));
  screen.openWindow(ui::kStyleTitled, 5, 0, 19, 79, kTitle, ui::kSetPane);
  if (!dayOnly_ && !review_) app_.ui.say(19, 2, kFrameKeys, app_.ui.color(ui::kSetPane, 3));
  screen.useColours(ui::kSetPane);
  build();
  // every key follows the rows first (follow), the moves too
  screen.rowKeys = false;
  screen.columnKeys = false;
  screen.refreshVanished = false;
  // one drawing reads the table catalogue once; the dictionary is read
  // again for each key's rows
  std::optional<suite::Catalogue::Hold> hold;
  screen.prepare = [this, &hold] {
    kinds_.clear();
    if (leave_) return ui::Next::Stop;
    hold.emplace(app_.rt.catalogue());
    return ui::Next::Go;
  };
  screen.idle = [this, &hold] {
    showCurrent(false);
    hold.reset();
  };
  // A file that cannot be read or written (the rows read again after a
  // key, the register's index made again on a full disk) is told, and the
  // list goes on with its rows drawn again; when they fail again before a
  // key was read, the list ends.
  bool keyRead = true;
  screen.afterKey = [this, &keyRead] {
    keyRead = true;
    stored_.clear();
  };
  // the entries in use on another workstation: told, and the list stays
  // for the next key to try again
  screen.inUse = [this](const std::exception& err) { tell(err); };
  for (;;) {
    try {
      screen.run(b_.get());
      return;
    } catch (const core::Error& err) {
      tell(err);
      if (!keyRead) return;
      keyRead = false;
      b_->refreshAll();
    }
  }
}

}  // namespace

void WYP_FACIA(context::App& app, core::Date month) {
  const bool zero = ui::DECYZJA(app.ui, true, "Czy wpisywac` dni, kto`rym przypisano w kalendarzu zero godzin pracy ?");
  bool etat = false;
  if (!core::ALLTRIM(app.text("symbol_eta")).empty() && suite::Dictionaries(app.rt).WYM_ETAT() != 1)
    etat = ui::DECYZJA(app.ui, true, "Czy uwzgledniac` wymiar etatu ?");
  const FillCount c = fillMonth(app, month, zero, etat);
  if (c.noCopy) return;  // abandoned: the copy's message was shown
  std::vector<std::string> lines{"Liczba dopisanych dni: " + std::to_string(c.days),
                                 "Liczba dopisanych pozycji: " + std::to_string(c.entries)};
  if (c.failed) lines.push_back("Nie udal`o sie` dopisac` pozycji: " + std::to_string(c.failed));
  app.message(lines, 4);
}

void W_UWAG(context::App& app, DayPanel& panel, int day, bool dayOnly, bool review) {
  DayList(app, panel, day, dayOnly, review).run();
}

}  // namespace worktime
