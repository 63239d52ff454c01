/*
 * Enters or deletes a period of absence for the employee MAIN stands on, starting from a cell of
 * the month grid. The dates are read in a dialog; then the days are walked one by one, vacation
 * days are counted by year, and removals, recodings and additions are collected in a plan. The
 * plan is written at the end in one group, together with the balance posting when vacation days of
 * the settlement year changed, otherwise alone. Locks taken on the way are held until that write.
 * A file left by an entry that was cut short is settled before the dialog opens.
 */
#include "vacations/period_entry.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "dbf/group_run.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "shell/hours.hpp"
#include "suite/dictionaries.hpp"
#include "suite/earlier_file.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "suite/services.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "vacations/balances.hpp"
#include "vacations/posting.hpp"
#include "vacations/types.hpp"
#include "worktime/absence_choice.hpp"
#include "worktime/nominal.hpp"
#include "worktime/register.hpp"
#include "worktime/screens.hpp"

namespace vacations {

using core::Value;
namespace fs = std::filesystem;
namespace key = term::key;

// With a wzorce.dbf file and an open WZORCE area the calendar template decides, and "0" marks a
// working day. Otherwise the weekday does: DOW counts Sunday as 1, so 2 to 6 are Monday to Friday,
// and a holiday on one of them still counts as working.
bool ROBOCZY_DZIEN(context::App& app, core::Date day) {
  if (core::fileExists(fs::path(app.pathKadr()), "wzorce.dbf") && app.ws.find("WZORCE"))
    return calendars::ZNAJDZ_ST(app, day, false) == "0";
  const int dow = core::DOW(day);
  return dow >= 2 && dow <= 6;
}

namespace {

// The code of row `row` (1-based) of the absence list nieob.
std::string absenceCode(context::App& app, int row) {
  // Each level of the nested array is checked before it is read, so a wrong shape or row gives an
  // empty code. Row 3 reads element 2 of the list and takes that row's third item.
  const Value v = app.get("nieob");
  if (!v.isArray() || row < 1 || static_cast<std::size_t>(row) > v.arr()->size()) return {};
  const Value& r = (*v.arr())[static_cast<std::size_t>(row - 1)];
  if (!r.isArray() || r.arr()->size() < 3 || !(*r.arr())[2].isString()) return {};
  return (*r.arr())[2].str();
}

// F7 bound to the unlock while the form is read; unbound afterwards.
class UnlockKey {
public:
  explicit UnlockKey(context::App& app) : app_(app) {
    // The block captures the application and not this object, so it holds no pointer to a guard
    // that may be gone.
    app.ui.console().setKey(key::F7, Value(core::makeBlock([&app](std::span<Value>) {
      worktime::WYTRYCH(app);
      return Value();
    })));
    bound_ = true;
  }
  ~UnlockKey() { unbind(); }
  // The dialog calls this as soon as the read is over and the destructor calls it again; bound_
  // makes the second call do nothing, so it cannot wipe a binding set in between.
  void unbind() {
    if (bound_) app_.ui.console().setKey(key::F7, Value());
    bound_ = false;
  }

private:
  context::App& app_;
  bool bound_ = false;
};

// The counters a day goes to: before, after and in the settlement year, its
// working days, its minutes and its working minutes.
using Counter = double PeriodCounts::*;
// Pointers to members let one countDay serve both directions: c_.*t.days is sumaDb through kAdded
// and sumaUb through kReturned.
struct DayTally {
  Counter before, after, days, working, minutes, workingMinutes;
};
// The order must follow the members of DayTally. All of them have the same type, so two swapped
// entries would still compile and count into the wrong totals.
constexpr DayTally kAdded{&PeriodCounts::sumaDp,  &PeriodCounts::sumaDn,  &PeriodCounts::sumaDb,
                          &PeriodCounts::liczbaD, &PeriodCounts::sumaDbg, &PeriodCounts::liczbaDg};
constexpr DayTally kReturned{&PeriodCounts::sumaUp,  &PeriodCounts::sumaUn,  &PeriodCounts::sumaUb,
                             &PeriodCounts::liczbaU, &PeriodCounts::sumaUbg, &PeriodCounts::liczbaUg};

// The file an earlier version kept while it wrote a period, until its
// posting was made: {nr_prac, first day, last day, {{recno, day, code}...},
// {{balance column, value}...}}, the register days and the employee's
// balances as they stood before. One left behind (its entry killed) is
// settled once by that version's rule at the employee's next entry.
std::string journalPath(context::App& app, const std::string& nr) {
  // The number is trimmed for the file name: " 12" gives okres_12.ary.
  return core::resolvePath(app.pathKadr(), "okres_" + core::ALLTRIM(nr) + ".ary").string();
}

// Puts back the days and balances of an entry of the employee that an
// earlier version left cut short before its posting, as one group, the file
// taken aside first (suite::EarlierFile: never applied twice); false after
// the message when that cannot be done now (nothing put back, the file kept
// for the next entry).
bool undoCutShort(context::App& app, dbf::Area& czas, dbf::Area* main2, const std::string& nr) {
  const std::string path = journalPath(app, nr);
  try {
    if (!core::pathExists(path)) return true;
    suite::EarlierFile file(path);
    if (!file) return true;  // another station's
    const Value j = file.array();
    struct Day {
      std::uint32_t rec;
      core::Date data;
      std::string kod;
    };
    core::Date from, to;
    std::vector<Day> days;
    std::vector<std::pair<std::string, Value>> balances;
    // The whole file is decoded into locals before a record is locked or written, so a malformed
    // one cannot leave the register half restored.
    file.parse([&] {
      const core::Array& a = *j.arr();
      from = a.at(1).date();
      to = a.at(2).date();
      for (const Value& rv : *a.at(3).arr()) {
        const core::Array& row = *rv.arr();
        days.push_back({static_cast<std::uint32_t>(row.at(0).num()), row.at(1).date(), row.at(2).str()});
      }
      for (const Value& fv : *a.at(4).arr()) balances.emplace_back(fv.arr()->at(0).str(), fv.arr()->at(1));
    });
    // what the rule changes, every record of it held before anything is written
    std::vector<std::unique_ptr<suite::RecordLock>> held;
    // The lock object joins the list whether or not it got its record; the answer is gathered in
    // whole, and all locks go when held leaves scope.
    auto hold = [&](dbf::Area& a, std::uint32_t rec) {
      held.push_back(std::make_unique<suite::RecordLock>(a, rec));
      return held.back()->held();
    };
    if (main2) {
      main2->setOrder(1);
      // The number is compared again after the seek, so another employee's record is not taken.
      // Without a match main2 becomes null and only the register days are restored.
      if (!main2->seek(Value(nr)) || main2->text("nr_prac") != nr) main2 = nullptr;
    }
    bool whole = !main2 || hold(*main2, main2->recno());
    const std::uint32_t balanceRec = main2 ? main2->recno() : 0;
    std::set<std::uint32_t> kept;
    std::vector<std::pair<std::uint32_t, std::string>> recoded;
    std::vector<std::uint32_t> removed;
    for (const Day& d : days) {
      // Recorded before the tests below, so that a listed record that needs no change, or is
      // skipped, is not taken for an added one and removed by the loop over the period.
      kept.insert(d.rec);
      czas.goTo(d.rec);
      // A record that now belongs to another employee or day is left alone. One that is not
      // deleted and already has its old code needs neither a lock nor a write.
      if (czas.eof() || czas.text("nr_prac") != nr || !(czas.get("data").date() == d.data)) continue;
      if (!czas.deleted() && czas.text("kod") == d.kod) continue;
      // hold stands on the left because && would skip it once whole is false; this way each record
      // is tried.
      whole = hold(czas, d.rec) && whole;
      recoded.emplace_back(d.rec, d.kod);
    }
    // Entries of the period that the file does not list count as added by the entry that was cut
    // short. Both end days are included.
    for (core::Date d = from; !(to < d); d = core::addDays(d, 1))
      for (const worktime::Entry& e : worktime::dayEntries(czas, nr, d)) {
        if (kept.count(e.recno)) continue;
        whole = hold(czas, e.recno) && whole;
        removed.push_back(e.recno);
      }
    if (!whole) {
      app.message(suite::kRecordInUse, 3);
      return false;
    }
    const dbf::GroupOutcome done = dbf::runGroup([&](dbf::GroupSteps& g) {
      // The group is given the records it will change before the first change, as in
      // PeriodEntry::write.
      std::vector<dbf::Group::Record> taken;
      for (const auto& [rec, kod] : recoded) taken.push_back({&czas, rec});
      for (std::uint32_t rec : removed) taken.push_back({&czas, rec});
      if (main2) taken.push_back({main2, balanceRec});
      g.add(taken);
      for (const auto& [rec, kod] : recoded) {
        czas.goTo(rec);
        // A deleted day is recalled before its code is put back. The second goTo makes sure that
        // put works on this record, wherever the recall left the area.
        if (czas.deleted()) g.recall(czas, rec);
        czas.goTo(rec);
        czas.put("kod", Value(kod));
        g.save(czas);
      }
      for (std::uint32_t rec : removed) g.remove(czas, rec);
      if (main2) {
        main2->goTo(balanceRec);
        // A column named in the file but not present in MAIN_2 is skipped, so it does not stop the
        // rest from being restored.
        for (const auto& [field, v] : balances)
          if (main2->fieldPos(field) > 0) main2->put(field, v);
        g.save(*main2);
      }
    });
    // This has to come before file.applied(): when the group was not done it throws, and the file
    // is not marked as applied.
    done.throwUnlessDone();
    file.applied();
    std::vector<std::string> lines{"Przywro`cono ewidencje` i urlopy sprzed przerwanego wprowadzania okresu."};
    // Past throwUnlessDone a failure can only concern what followed the group, so it is added to
    // the message and the result stays true.
    if (done.failure()) lines.push_back(done.failureText());
    app.message(lines, 5);
  } catch (const std::exception& e) {
    app.message({"Nie mox`na przywro`cic` ewidencji sprzed przerwanego wprowadzania okresu !", core::errorText(e)},
                5);
    // run gives up on false, so no new period is entered on top of one that is still unsettled.
    return false;
  }
  return true;
}

// One entry of a period, good for a single run: the counts and the plan gather in members that run
// does not clear at its start. Copying is ruled out because the object owns record locks.
class PeriodEntry {
public:
  PeriodEntry(context::App& app, int wk, int kk) : app_(app), wk_(wk), kk_(kk) {}
  ~PeriodEntry() {
    // New entries stay locked from their append until this point. added_ is filled only through
    // czas_, so the pointer is set whenever the loop has something to release.
    for (std::uint32_t r : added_) czas_->release(r);
  }
  PeriodEntry(const PeriodEntry&) = delete;
  PeriodEntry& operator=(const PeriodEntry&) = delete;
  int run(PeriodCounts* counts);

private:
  bool dialog();
  void prepare();
  bool walk();
  bool everyDayHasNominalTime();
  bool day(core::Date d);
  void removeCase(const worktime::Entry& e, core::Date d, bool mozna);
  void changeCase(const worktime::Entry& e, core::Date d, bool mozna);
  void appendCase(core::Date d);
  void countAdded(core::Date d, double& minutes) { minutes = countDay(d, kAdded); }
  double countDay(core::Date d, const DayTally& t);
  double shiftMinutes(core::Date d, int n);
  void append(core::Date d, double minutes);
  // The entry's lock, held until the period is written; false (the clerk
  // told) when another workstation holds it.
  bool hold(std::uint32_t recno);
  void write(dbf::GroupSteps& g);
  bool writeAlone();
  void failed(const std::string& why);
  // The period written, and what failed after its group was done (nothing
  // told when nothing did).
  void writtenDespite(const std::string& after);
  void markedMessage(const worktime::Entry& e);
  void closing();
  bool flag(std::string_view name) const { return app_.flag(name); }
  bool brakKalen() const { return flag("brak_kalen"); }

  context::App& app_;
  int wk_, kk_;
  dbf::Area* main_ = nullptr;
  dbf::Area* czas_ = nullptr;
  std::string nr_;
  // 1 stands for deleting the period's absences; a higher row picks the code to enter.
  int row_ = 1;
  std::string kod_;
  // When true, the dialog asks whether existing entries are to be replaced. A bez_kas that is not
  // logical counts as true.
  bool bezKas_ = true;
  core::Date dp_, dk_, chosenDay_;
  // "T" removes or recodes the entries already there, "N" leaves them and adds new ones beside
  // them.
  std::string czyKas_ = "T";
  // The settlement year, from QOX_data or else today's date; only days in this year go to the
  // posting.
  int rb_ = 0;
  bool urlop_ = false, urWypocz_ = false, popUrl_ = false;
  // nrBiez_ is the position of the chosen type, 0 for none. nrAscan_ is that of the last vacation
  // entry met and is kept over days without one. ileZmian_ is set anew for each day.
  int nrBiez_ = 0, nrAscan_ = 0, ileZmian_ = 0;
  int wynik_ = 0;
  bool stop_ = false;  // the walk stopped (no fraction dictionary)
  PeriodCounts c_;
  std::unique_ptr<worktime::TemplateCopy> copy_;
  std::optional<suite::RecordLock> balances_;
  // The period's changes of the register, made as the walk meets them and
  // written together at its end, in one group with the posting when there
  // is one: so the days and the balances are written all or none, and the
  // group is short (never open while a dialog waits for the clerk).
  struct Change {
    enum Kind { Remove, Recode, Add } kind;
    std::uint32_t recno;  // Remove, Recode
    core::Date day;       // Add
    double minutes;       // Add
  };
  std::vector<Change> plan_;
  std::vector<std::unique_ptr<suite::RecordLock>> held_;
  std::vector<std::uint32_t> added_;  // the new entries, locked by their append
};

bool PeriodEntry::dialog() {
  // the read takes the keys; F7 unlocks (not named)
  ui::Screen screen(app_.ui);
  const auto readTakes = [](int) { return ui::Next::Go; };
  screen.keys()
      .add({key::Enter}, "Enter", "Zatwierdzenie", readTakes)
      .add({key::Ins}, "Ins", "Tryb wstawiania", readTakes)
      .quiet({key::F7}, readTakes)
      .exit({key::Esc}, "Esc", "Rezygnacja");
  screen.showStatus();
  UnlockKey f7(app_);
  // A removal has nothing to replace, so row 1 drops the question, and so does a false bezKas_.
  // The window height goes by row_ alone: it ends at 16 for an entry and at 15 for a removal.
  const bool withDelete = row_ != 1 && bezKas_;
  screen.openWindow(ui::kStyleDialog, 11, 37, row_ != 1 ? 16 : 15, 79, "Wskax` okres nieobecnos`ci", ui::kSetDialog);
  screen.useColours(ui::kSetDialog);
  const ui::Attr n = app_.ui.color(ui::kSetDialog, 1);
  ui::GetList list;
  // Returns the column for the field. A label shown 17 wide that ends in a blank gives 38 + 17 =
  // 55; without that blank it would be 56. The text must not be empty, since back() is read.
  auto label = [&](int row, const std::string& text) {
    app_.ui.say(row, 38, text, n);
    // the field follows the label's closing blank, or one blank after it
    return 38 + static_cast<int>(ui::shownWidth(text)) + (text.back() == ' ' ? 0 : 1);
  };
  const int c1 = label(13, "Data pocza`tkowa: ");
  // Input that is not a date becomes an empty date, which the check below refuses.
  ui::Get g1 = ui::Get::accessor(
      "DP", [this] { return Value(dp_); }, [this](const Value& v) { dp_ = v.isDate() ? v.date() : core::Date{}; }, 13, c1);
  g1.valid = ui::Check(std::function<bool()>([this] { return !dp_.empty(); }));
  g1.valid.refusal = ui::kDateNeededRefusal;
  list.push_back(std::move(g1));
  const int c2 = label(14, "Data kon`cowa:    ");
  ui::Get g2 = ui::Get::accessor(
      "DK", [this] { return Value(dk_); }, [this](const Value& v) { dk_ = v.isDate() ? v.date() : core::Date{}; }, 14, c2);
  // This check shows its own message because it has two refusals to choose from. Equal dates pass
  // and give a period of one day.
  g2.valid = ui::Check(std::function<bool()>([this] {
    if (dk_.empty() || dk_ < dp_) app_.message(dk_.empty() ? ui::kDateNeededRefusal : ui::kEndBeforeStartRefusal, 3);
    return !dk_.empty() && !(dk_ < dp_);
  }));
  list.push_back(std::move(g2));
  if (withDelete) {
    const int c3 = label(15, "Czy kasowac` dane za podany okres? (T/N)");
    ui::Get g3 = ui::Get::accessor(
        "CZY_KAS", [this] { return Value(czyKas_); }, [this](const Value& v) { czyKas_ = core::textOr(v, czyKas_); },
        15, c3, "!");
    g3.valid = ui::Check(std::function<bool()>([this] { return czyKas_ == "T" || czyKas_ == "N"; }));
    g3.valid.refusal = ui::kYesNoRefusal;
    list.push_back(std::move(g3));
  } else {
    // Not asked means not replaced: an entry made this way goes beside what the day already holds.
    czyKas_ = "N";
  }
  app_.ui.screen().setCursorShape(term::CursorShape::Underline);
  app_.reader.readModal(list);
  app_.ui.screen().setCursorShape(term::CursorShape::Hidden);
  f7.unbind();
  // Leaving with a key other than Enter counts as giving up. The dates are tested once more, so
  // the rest of the run can rely on both being set and dp_ not lying after dk_.
  return app_.ui.console().lastKey() == key::Enter && !dp_.empty() && !dk_.empty() && !(dk_ < dp_);
}

void PeriodEntry::prepare() {
  // Set before anything else, so run returns 2 for a confirmed dialog even when nothing gets
  // written later.
  wynik_ = 2;
  const std::vector<worktime::Entry> first = worktime::dayEntries(*czas_, nr_, chosenDay_);
  // This looks at the day picked in the grid, which need not be in the period, since the dialog
  // can change both dates.
  if (!first.empty() && typePosition(app_, first.front().kod) > 0) popUrl_ = CZY_UR_WYPOCZ(app_, first.front().kod);
  nrBiez_ = row_ != 1 ? typePosition(app_, kod_) : 0;
  // Published as a variable too, because registered functions such as OKR_URL and MOD_URL_N read
  // the type from there.
  app_.var("nr_biez") = Value(nrBiez_);
  urlop_ = nrBiez_ > 0;
  urWypocz_ = urlop_ && CZY_UR_WYPOCZ(app_, kod_);
  suite::Dictionaries dict(app_.rt);
  // Asked only when the chosen or the existing type calls for it, symbol_eta is filled and
  // WYM_ETAT differs from 1. Otherwise czy_etat keeps the false that run gave it.
  if ((urWypocz_ || popUrl_) && !core::TRIM(app_.text("symbol_eta")).empty() && dict.WYM_ETAT() != 1)
    app_.var("czy_etat") = Value(ui::DECYZJA(app_.ui, true, "Czy uwzgle`dniac` wymiar etatu?"));
  if (row_ != 1) {
    // The result is not used; what counts is the brak_kalen flag and the WZORCE record read right
    // after. Without a template no copy is made, and day then works with 0 shifts and thus 0
    // minutes.
    calendars::ZNAJDZ_ST(app_, dp_);
    dbf::Area* wz = app_.ws.find("WZORCE");
    if (!brakKalen() && wz && !wz->eof())
      copy_ = std::make_unique<worktime::TemplateCopy>(
          app_, worktime::Month{core::YEAR(dp_), core::MONTH(dp_)}, worktime::Month{core::YEAR(dk_), core::MONTH(dk_)},
          wz->text("nr_wz"));
  }
}

double PeriodEntry::shiftMinutes(core::Date d, int n) {
  return worktime::nominalMinutes(app_, d, true, false, n, std::nullopt).minutes;
}

// Counts day d; its minutes when it lies in the settlement year, else 0.
double PeriodEntry::countDay(core::Date d, const DayTally& t) {
  // With rb_ 2024, 31 December 2023 adds 1 to the before counter and returns 0. A working 2
  // January 2024 with two shifts of 480 adds 1 to days and working, 960 to both minute totals, and
  // returns 960.
  const int y = core::YEAR(d);
  if (y < rb_) {
    ++(c_.*t.before);
    return 0;
  }
  if (y > rb_) {
    ++(c_.*t.after);
    return 0;
  }
  ++(c_.*t.days);
  const bool working = ROBOCZY_DZIEN(app_, d);
  if (working) ++(c_.*t.working);
  double minutes = 0;
  for (int n = 0; n < ileZmian_; ++n) {
    const double m = shiftMinutes(d, n);
    c_.*t.minutes += m;
    minutes += m;
    if (working) c_.*t.workingMinutes += m;
  }
  return minutes;
}

// Only extends the plan; the record number is 0 because the record is not created until write.
void PeriodEntry::append(core::Date d, double minutes) { plan_.push_back({Change::Add, 0, d, minutes}); }

bool PeriodEntry::hold(std::uint32_t recno) {
  auto lock = std::make_unique<suite::RecordLock>(*czas_, recno, app_.ui);
  if (!lock->held()) return false;
  // The lock moves to held_ and stays there until run clears the list after closing. One that did
  // not get its record is dropped on return.
  held_.push_back(std::move(lock));
  return true;
}

// The planned changes, made in the group: the images of the entries found
// taken first (one flush), then each change in the walk's order.
void PeriodEntry::write(dbf::GroupSteps& g) {
  std::vector<dbf::Group::Record> found;
  for (const Change& c : plan_)
    if (c.kind != Change::Add) found.push_back({czas_, c.recno});
  g.add(found);
  for (const Change& c : plan_) {
    switch (c.kind) {
      case Change::Remove:
        g.remove(*czas_, c.recno);
        break;
      case Change::Recode:
        // put works on the current record, and earlier steps of the plan may have moved the area.
        czas_->goTo(c.recno);
        czas_->put("kod", Value(kod_));
        g.save(*czas_);
        break;
      case Change::Add:
        // The new record's number is kept so that the destructor can release its lock. l_godz is
        // put only for minutes above 0.
        added_.push_back(g.append(*czas_, [&] {
          czas_->put("nr_prac", Value(nr_));
          czas_->put("kod", Value(kod_));
          czas_->put("data", Value(c.day));
          if (c.minutes > 0) czas_->put("l_godz", Value(c.minutes));
        }));
        break;
    }
  }
}

// The changes written without a posting; false after the message when they
// could not be (none of them was).
bool PeriodEntry::writeAlone() {
  // Nothing to write counts as success, so closing still goes on to its messages.
  if (plan_.empty()) return true;
  const dbf::GroupOutcome done = dbf::runGroup([this](dbf::GroupSteps& g) { write(g); });
  if (!done.done()) {
    failed(done.failureText());
    return false;
  }
  // The group is done here, so a text that remains concerns what followed it, and the result stays
  // true.
  writtenDespite(done.failureText());
  return true;
}

void PeriodEntry::failed(const std::string& why) {
  app_.message({"Nie zapisano okresu nieobecnos`ci - ewidencja i urlopy bez zmian !", why}, 5);
}

void PeriodEntry::writtenDespite(const std::string& after) {
  if (!after.empty()) app_.message(std::vector<std::string>{kPeriodWritten, after}, 5);
}

// Tells the clerk why the day is passed over: both callers return right after it, with the entry
// unchanged and nothing counted.
void PeriodEntry::markedMessage(const worktime::Entry& e) {
  const std::string from = !e.kodWew.empty() && e.kodWew[0] == '!' ? " byl`a przesl`ana z RCP" : " byl`a przesl`ana z modul`u LUMEKA";
  app_.message("Nieobecnos`c` z dnia: " + core::DTOC(e.data) + from, 3);
}

void PeriodEntry::removeCase(const worktime::Entry& e, core::Date d, bool mozna) {
  if (!mozna) {
    markedMessage(e);
    return;
  }
  // The lock comes before the counting, so a record in use elsewhere stays out of both the plan
  // and the totals.
  if (!hold(e.recno)) return;
  const int type = typePosition(app_, e.kod);
  if (type > 0) {
    const int y = core::YEAR(d);
    if (y < rb_) {
      ++c_.sumaUp;
    } else if (y > rb_) {
      ++c_.sumaUn;
    } else {
      // The first such entry switches urWypocz_ on for the rest of the period, so the question
      // below is asked at most once in a removal. Without a symbol_eta the walk ends before this
      // day is counted or planned; days planned earlier still reach closing.
      if (!urWypocz_ && CZY_UR_WYPOCZ(app_, e.kod)) {
        urWypocz_ = true;
        if (core::TRIM(app_.text("symbol_eta")).empty()) {
          app_.message(kNoFractionDictionary, 3);
          stop_ = true;
          return;
        }
        suite::Dictionaries dict(app_.rt);
        if (dict.WYM_ETAT() != 1)
          app_.var("czy_etat") = Value(ui::DECYZJA(app_.ui, true, "Czy uwzgle`dniac` wymiar etatu?"));
      }
      ++c_.sumaUb;
      // The minutes come from the entry itself, not from nominal time as in countDay. An entry of
      // 480 on a working day adds 1 and 480 to both pairs of totals; on a free day only to sumaUb
      // and sumaUbg.
      c_.sumaUbg += e.lGodz;
      if (ROBOCZY_DZIEN(app_, d)) {
        ++c_.liczbaU;
        c_.liczbaUg += e.lGodz;
      }
    }
  }
  plan_.push_back({Change::Remove, e.recno, {}, 0});
}

void PeriodEntry::changeCase(const worktime::Entry& e, core::Date d, bool mozna) {
  if (!mozna) {
    markedMessage(e);
    return;
  }
  const bool chosenType = nrBiez_ > 0;
  const bool entryType = typePosition(app_, e.kod) > 0;
  // Replacing keeps the record and changes its code. Only a change of kind counts: vacation over
  // another absence is a day added, another absence over vacation a day returned, and vacation
  // over vacation moves no counter.
  if (czyKas_ == "T") {
    if (!hold(e.recno)) return;
    double minutes = 0;
    if (chosenType && !entryType) {
      countAdded(d, minutes);
    } else if (!chosenType && entryType) {
      countDay(d, kReturned);
    }
    plan_.push_back({Change::Recode, e.recno, {}, 0});
    return;
  }
  double minutes = 0;
  if (chosenType) countAdded(d, minutes);
  // Minutes are recorded only when urWypocz_ is set; a 0 makes write leave l_godz out.
  append(d, urWypocz_ ? minutes : 0);
}

// For a day without an absence; it counts and plans just as changeCase does when the existing
// entry is kept.
void PeriodEntry::appendCase(core::Date d) {
  double minutes = 0;
  if (nrBiez_ > 0) countAdded(d, minutes);
  append(d, urWypocz_ ? minutes : 0);
}

// A vacation day that would be appended needs nominal time and a template.
// Checked over the whole period before anything is written, so that a day
// without it leaves the register and the balances as they were.
bool PeriodEntry::everyDayHasNominalTime() {
  // A removal, or a code that is no vacation type, needs no nominal time.
  if (row_ == 1 || nrBiez_ <= 0) return true;
  suite::Dictionaries dict(app_.rt);
  const double wzNomin = shell::NA_MINUTY(app_.get("wz_nomin"), 2);
  for (core::Date d = dp_; !(dk_ < d); d = core::addDays(d, 1)) {
    const std::vector<worktime::Entry> entries = worktime::dayEntries(*czas_, nr_, d);
    // A day that already holds an absence passes without the nominal time test.
    const bool absence = std::any_of(entries.begin(), entries.end(),
                                     [&](const worktime::Entry& e) { return !dict.CZY_OBEC(e.kod); });
    calendars::ZNAJDZ_ST(app_, d, false);
    // The flag is read after each lookup, since a template can be there for one day and lacking
    // for the next.
    const bool template_ = !brakKalen();
    // Either source is enough: a first shift of 0 minutes still passes when wz_nomin comes to 480.
    if (!absence && !(template_ && (shiftMinutes(d, 0) > 0 || wzNomin > 0))) {
      // Reaches the caller through the counts; closing is not run after this refusal.
      c_.wylot = true;
      if (template_)
        app_.message(std::vector<std::string>{"Brak mox`liwos`ci wprowadzenia urlopu !", "Ustaw parametr: ",
                                              "\"Podpowiedz` liczby nominalnych godzin pracy:\""});
      else
        calendars::ZNAJDZ_ST(app_, d);  // tells which employee lacks a template
      return false;
    }
    if (!template_) break;  // the walk ends on this day
  }
  return true;
}

bool PeriodEntry::day(core::Date d) {
  suite::Dictionaries dict(app_.rt);
  std::vector<worktime::Entry> entries = worktime::dayEntries(*czas_, nr_, d);
  std::size_t i = 0;
  // Steps over the leading entries that CZY_OBEC accepts and stops at the first that it does not,
  // which is the one handled below; later ones are left alone. For two accepted entries and then
  // two absences, i ends at 2. With "T" the accepted ones are planned for removal, except those
  // locked elsewhere.
  for (; i < entries.size() && dict.CZY_OBEC(entries[i].kod); ++i) {
    if (czyKas_ != "T" || !hold(entries[i].recno)) continue;
    plan_.push_back({Change::Remove, entries[i].recno, {}, 0});
  }
  const bool czyOk = i < entries.size();
  if (czyOk && typePosition(app_, entries[i].kod) > 0) nrAscan_ = typePosition(app_, entries[i].kod);
  app_.var("nr_ascan") = Value(nrAscan_);
  bool mozna = true;
  // A mark in kod_wew protects the entry unless byl_wytrych is set. Blank, "!!  " and "GM" do not
  // protect; the blanks in "!!  " matter because that comparison is made untrimmed.
  if (czyOk && czas_->fieldPos("kod_wew") > 0 && !flag("byl_wytrych")) {
    const std::string w = entries[i].kodWew;
    mozna = core::TRIM(w).empty() || w == "!!  " || core::ALLTRIM(w) == "GM";
  }
  if (row_ != 1) {
    // Without replacement the old entry is not touched, so its mark is no obstacle to adding a new
    // one.
    if (czyKas_ != "T") mozna = true;
    ileZmian_ = copy_ && copy_->ok() ? worktime::ILEZMIAN(app_, d) : 0;
  }
  if (row_ == 1) {
    if (czyOk) removeCase(entries[i], d, mozna);
    // stop_ is set only in removeCase, so this is the one way for day to end the walk.
    return !stop_;
  }
  if (czyOk)
    changeCase(entries[i], d, mozna);
  else
    appendCase(d);
  return true;
}

bool PeriodEntry::walk() {
  // The flag is tested before each day, so one raised during a day ends the walk ahead of the
  // next.
  for (core::Date d = dp_; !(dk_ < d) && !brakKalen(); d = core::addDays(d, 1))
    if (!day(d)) return false;
  return true;
}

void PeriodEntry::closing() {
  bool written = false;
  // Days of other years do not count here: a period wholly in last year has both sums at 0, goes
  // to writeAlone and is only reported below.
  if (!c_.wylot && (c_.sumaUb > 0 || c_.sumaDb > 0)) {
    PostingRequest r;
    r.sumaUb = c_.sumaUb;
    r.liczbaU = c_.liczbaU;
    r.sumaDb = c_.sumaDb;
    r.liczbaD = c_.liczbaD;
    r.sumaUbg = c_.sumaUbg;
    r.liczbaUg = c_.liczbaUg;
    r.sumaDbg = c_.sumaDbg;
    r.liczbaDg = c_.liczbaDg;
    r.urWypocz = urWypocz_;
    r.popUrl = popUrl_;
    // Taking out urWypocz_ means that r.urlop and r.urWypocz are not both true.
    r.urlop = urlop_ && !urWypocz_;
    r.nrAscan = nrAscan_;
    r.nrBiez = nrBiez_;
    // the days go with the posting; a posting that writes nothing leaves them to go alone
    const PostOutcome o = OKR_URL(app_, r, [this](dbf::GroupSteps& g) { write(g); });
    // The plan was part of the failed group, so it must not be written alone now; the counts are
    // not reported either.
    if (o.result == PostResult::Failed) {
      failed(o.why);
      return;
    }
    written = o.result == PostResult::Posted;
    if (written) writtenDespite(o.after);
  }
  if (!written && !writeAlone()) return;
  if (c_.wylot) return;
  auto count = [](double n) { return core::ALLTRIM(core::STR(n, 3)); };
  // At most one message is shown: removals go before additions, and earlier years before later
  // ones.
  if (c_.sumaUp > 0)
    app_.message("Liczba skasowanych dni urlopu w poprzednim roku (latach): " + count(c_.sumaUp), 10);
  else if (c_.sumaUn > 0)
    app_.message("Liczba skasowanych dni urlopu w naste`pnym roku (latach): " + count(c_.sumaUn), 10);
  else if (c_.sumaDp > 0)
    app_.message("Liczba dopisanych dni urlopu w poprzednim roku (latach): " + count(c_.sumaDp), 10);
  else if (c_.sumaDn > 0)
    app_.message("Liczba dopisanych dni urlopu w naste`pnym roku (latach): " + count(c_.sumaDn), 10);
}

// Returns 0 when the entry cannot start or is given up, and 2 once the dialog was confirmed. The
// early returns leave counts untouched.
int PeriodEntry::run(PeriodCounts* counts) {
  main_ = app_.ws.find("MAIN");
  czas_ = app_.ws.find("CZAS_P");
  if (!main_ || main_->eof() || !czas_) return 0;
  const int year = static_cast<int>(app_.num("rok")), month = static_cast<int>(app_.num("miesiac"));
  // The range is tested before the grid is indexed: wk 1 and kk 3 read element [0][2]. A cell
  // without a day holds 0 and ends the run as well.
  if (wk_ < 1 || wk_ > 6 || kk_ < 1 || kk_ > 7) return 0;
  const int dayNo = worktime::monthGrid(year, month)[static_cast<std::size_t>(wk_ - 1)][static_cast<std::size_t>(kk_ - 1)];
  if (dayNo == 0) return 0;
  // Set up ahead of undoCutShort, which already moves the register and MAIN_2.
  dbf::KeepPlace keep(app_.ws);
  nr_ = main_->text("nr_prac");
  if (!undoCutShort(app_, *czas_, app_.ws.find("MAIN_2"), nr_)) return 0;
  chosenDay_ = dp_ = dk_ = core::makeDate(year, month, dayNo);
  row_ = static_cast<int>(app_.num("wiersz_tab"));
  if (row_ < 1) row_ = 1;
  kod_ = row_ != 1 ? absenceCode(app_, row_) : std::string();
  const Value bk = app_.get("bez_kas");
  bezKas_ = !bk.isLogical() || bk.logical();
  const Value qox = app_.get("QOX_data");
  rb_ = core::YEAR(qox.isDate() && !qox.date().empty() ? qox.date() : app_.today());

  // The frame must be open before the private variables are declared, so that they end with this
  // run. They are needed from the dialog on, where F7 can act, up to the posting.
  vars::Store::Frame frame(app_.vars);
  app_.vars.declarePrivate("byl_wytrych") = Value(false);
  app_.vars.declarePrivate("nr_ascan") = Value(0);
  app_.vars.declarePrivate("nr_biez") = Value(0);
  app_.vars.declarePrivate("czy_etat") = Value(false);
  app_.vars.declarePrivate("brak_kalen") = Value(false);

  if (dialog()) {
    prepare();
    // A missing template stops an entry but not a removal.
    bool go = !brakKalen() || row_ == 1;
    // balances that may move are held from the first write to the posting
    dbf::Area* m2 = app_.ws.find("MAIN_2");
    const bool balances = m2 && core::fileExists(fs::path(app_.pathKadr()), "urlopy.dbf") &&
                          (urlop_ || row_ == 1 || czyKas_ == "T");
    if (go && balances) {
      m2->setOrder(1);
      // An employee without a MAIN_2 record goes on with no balance lock; a record locked
      // elsewhere stops the run before anything is planned.
      if (m2->seek(Value(nr_)) && m2->text("nr_prac") == nr_) {
        balances_.emplace(*m2, m2->recno(), app_.ui);
        go = balances_->held();
      }
    }
    if (go && everyDayHasNominalTime()) {
      // Lookups made so far may have left the flag raised, and walk would then end before its
      // first day, also for a removal.
      app_.var("brak_kalen") = Value(false);
      walk();
      closing();
    }
  }
  // Released only now, after closing, so that no other station can change these records between
  // the walk and the write.
  held_.clear();
  balances_.reset();
  copy_.reset();
  if (counts) *counts = c_;
  return wynik_;
}

}  // namespace

// The temporary lives until run has returned; its destructor then releases the locks of the new
// entries.
int USTALENIE_DATY(context::App& app, int wk, int kk, PeriodCounts* counts) {
  return PeriodEntry(app, wk, kk).run(counts);
}

}  // namespace vacations
