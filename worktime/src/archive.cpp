/*
 * Moves employees' working-time entries up to a chosen year from CZAS_P to the archive CZAS_PA,
 * deletes the control records of those months, and shows the archive on a calendar. CP_DO_ARCH
 * opens the tables, settles a journal left behind, and hands the three steps of an ArchiveRun to
 * the engine, which reaches them through a shared slot. Each employee visited goes through
 * archiveEmployee, where copies marked deleted are appended first and one group then recalls them
 * and removes the originals. PRZEGLAD_A works apart from this, on the archive in place of the
 * register.
 */
#include "worktime/archive.hpp"

#include <filesystem>
#include <optional>
#include <sstream>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/group_run.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "suite/employee_runs.hpp"
#include "suite/earlier_file.hpp"
#include "suite/employees.hpp"
#include "suite/record_lock.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/read.hpp"
#include "vars/store.hpp"
#include "worktime/register.hpp"
#include "worktime/run_engine.hpp"
#include "worktime/screens.hpp"

namespace worktime {

using core::Value;
namespace fs = std::filesystem;
namespace key = term::key;

namespace {

struct Tables {
  dbf::Area& czas;
  dbf::Area& archive;
  dbf::Area& control;
};

// Throws unless all three tables are open, so callers use the references without checking; they
// hold as long as the tables stay open.
Tables tables(context::App& app) {
  dbf::Area* czas = app.ws.find("CZAS_P");
  dbf::Area* archive = app.ws.find("CZAS_PA");
  dbf::Area* control = app.ws.find("KONTR_KD");
  if (!czas || !archive || !control)
    throw core::Error(core::ErrorKind::Argument, "archive", "the register, its archive and KONTR_KD must be open");
  return {*czas, *archive, *control};
}

// The move journal an earlier version kept beside the archive: the plan of
// one employee's move and whether its copies were confirmed. One left
// behind is settled once by that version's rule (recoverArchive).
struct Journal {
  bool copied = false;           // the copies are in the archive and were read back
  std::uint32_t base = 0;        // the archive's record count before the copies
  std::vector<Entry> entries;    // register entries (recno, nr_prac, data, kod)
  struct Month {
    int year, month;
    std::string nrPrac;
  };
  std::vector<Month> months;     // control records to delete
};

// Empty parts are kept, so the part counts that parse() tests are exact: "K|2019|3|" gives four
// parts, the last one empty.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t bar = line.find('|', at);
    parts.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return parts;
}

// Expects the line archiwum, then A or C, the base count, any mix of R and K lines, and koniec.
// Without koniec the file was cut short and is refused, so half a plan is not carried out.
Journal parse(const std::string& text, const std::string& path) {
  auto bad = [&] { return core::FormatError("archive journal", path, "damaged"); };
  std::istringstream in(text);
  std::string line;
  Journal j;
  if (!std::getline(in, line) || line != "archiwum") throw bad();
  if (!std::getline(in, line) || (line != "A" && line != "C")) throw bad();
  j.copied = line == "C";
  if (!std::getline(in, line)) throw bad();
  j.base = static_cast<std::uint32_t>(std::stoul(line));
  bool end = false;
  while (std::getline(in, line)) {
    if (line == "koniec") {
      end = true;
      break;
    }
    const auto p = split(line);
    // An entry line: R|120|17|20190304|X stands for record 120, employee 17, 4 March 2019, code X.
    if (p.size() == 5 && p[0] == "R") {
      Entry e;
      e.recno = static_cast<std::uint32_t>(std::stoul(p[1]));
      e.nrPrac = p[2];
      e.data = core::STOD(p[3]);
      e.kod = p[4];
      j.entries.push_back(e);
    } else if (p.size() == 4 && p[0] == "K") {
      // A control line holds year, month and employee, so K|2019|3|17 asks for the records of
      // March 2019 for employee 17.
      j.months.push_back({std::stoi(p[1]), std::stoi(p[2]), p[3]});
    } else {
      throw bad();
    }
  }
  if (!end) throw bad();
  return j;
}

// Writes to the record the area stands on, which the caller has just appended. The original is
// deleted after the move, so a field left out here is lost with it.
void copyEntry(dbf::Area& to, const Entry& e) {
  to.put("nr_prac", Value(e.nrPrac));
  to.put("kod", Value(e.kod));
  to.put("data", Value(e.data));
  to.put("godz_roz", Value(e.godzRoz));
  to.put("min_roz", Value(e.minRoz));
  to.put("godz_zak", Value(e.godzZak));
  to.put("min_zak", Value(e.minZak));
  to.put("uwagi", Value(e.uwagi));
  to.put("l_godz", Value(e.lGodz));
}

// The records to delete, each held (its lock, or the table open
// exclusive) until the holder goes: a record held elsewhere is thrown.
struct Doomed {
  std::vector<dbf::Group::Record> records;
  std::vector<std::unique_ptr<suite::RecordLock>> locks;
  void add(dbf::Area& a, std::uint32_t recno) {
    a.goTo(recno);
    // A record past the end or already deleted counts as done, which lets a plan that was partly
    // carried out be settled again.
    if (a.eof() || a.deleted()) return;
    locks.push_back(std::make_unique<suite::RecordLock>(a, recno));
    // The throw unwinds the caller's Doomed and with it the locks taken so far; no record has been
    // deleted at this point.
    if (!locks.back()->held()) throw core::Error(core::ErrorKind::Lock, "archive", a.table().path(), 0, "record in use");
    records.push_back({&a, recno});
  }
};

// The copies of a move not confirmed, to be taken back.
void copiesOf(dbf::Area& archive, std::uint32_t base, Doomed& out) {
  // Copies were appended behind the count noted in base. With base 500 and 503 records now,
  // records 501, 502 and 503 go.
  const std::uint32_t count = archive.recCount();
  for (std::uint32_t r = base + 1; r <= count; ++r) out.add(archive, r);
}

// The control records of the month (KONTR_KD's order: STR(rok,4)+STR(mies,2)+nr_prac).
void controlOf(dbf::Area& control, const Journal::Month& m, Doomed& out) {
  control.setOrder(1);
  // STR pads on the left, so March 2019 makes the key "2019 3" followed by the employee's number.
  const std::string key = core::STR(m.year, 4) + core::STR(m.month, 2) + m.nrPrac;
  std::vector<std::uint32_t> found;
  for (control.seek(Value(key)); !control.eof(); control.skip()) {
    if (static_cast<int>(control.number("rok")) != m.year || static_cast<int>(control.number("mies")) != m.month ||
        control.text("nr_prac") != m.nrPrac)
      break;
    found.push_back(control.recno());
  }
  // The numbers are gathered first and locked afterwards, which keeps the goTo in add() out of the
  // walk through the index.
  for (std::uint32_t r : found) out.add(control, r);
}

// What a confirmed move leaves to delete: control records, then the
// entries (each only while it still is the entry planned).
void leftOf(Tables& t, const Journal& j, Doomed& out) {
  for (const auto& m : j.months) controlOf(t.control, m, out);
  for (const Entry& planned : j.entries) {
    t.czas.goTo(planned.recno);
    if (t.czas.eof() || t.czas.deleted()) continue;
    // A record number alone proves nothing, since packing the register renumbers its records.
    // Employee, date and code must all still match, or the record is left alone.
    const Entry now = readEntry(t.czas);
    if (now.nrPrac != planned.nrPrac || now.data != planned.data || now.kod != planned.kod) continue;
    out.add(t.czas, planned.recno);
  }
}

}  // namespace

// The journal lies beside the archive table under the same name, so a table CZAS_PA.dbf has its
// journal in CZAS_PA.jrn.
std::string archiveJournalPath(context::App& app) {
  dbf::Area* archive = app.ws.find("CZAS_PA");
  if (!archive) throw core::Error(core::ErrorKind::Argument, "archive", "CZAS_PA is not open");
  return fs::path(archive->table().path()).replace_extension(".jrn").string();
}

// Returns true when a journal was found and settled, false when there is none or another station
// has taken it. Damage, a held record or a failed group is thrown. failedAfter receives the text
// of a failure that came after the deletions were done.
bool recoverArchive(context::App& app, std::string* failedAfter) {
  Tables t = tables(app);
  const std::string path = archiveJournalPath(app);
  if (core::fio::exists(path.c_str()) != 1) return false;
  // taken aside before it is applied, so that it is never applied twice
  suite::EarlierFile file(path);
  if (!file) return false;  // another station's
  const std::string text = file.text();
  const Journal j = file.parse([&] { return parse(text, path); });
  dbf::KeepPlace keep(app.ws);
  dbf::KeepPlace k1(t.czas), k2(t.archive), k3(t.control);
  Doomed doomed;
  // With confirmed copies the originals still present go; with unconfirmed ones the copies go and
  // the register keeps its entries. The aim of both is that no entry stays in both tables.
  if (j.copied) leftOf(t, j, doomed);
  else copiesOf(t.archive, j.base, doomed);
  // one group: finished or taken back whole, or the file put back
  const dbf::GroupOutcome done = dbf::runGroup([&](dbf::GroupSteps& g) {
    // With nothing left to delete the group stays empty, and the journal still counts as applied.
    if (doomed.records.empty()) return;
    g.add(doomed.records);
    for (const dbf::Group::Record& r : doomed.records) g.remove(*r.area, r.recno);
  });
  // Must come before applied(): a failed group leaves here by a throw, and the journal is not
  // marked as used up.
  done.throwUnlessDone();
  file.applied();
  if (failedAfter) *failedAfter = done.failureText();
  return true;
}

namespace {

// The file lock of a table open shared, held for a move (a table open
// exclusive needs none) and given back on every way out.
class FileHold {
public:
  // held_ stays false for an exclusive table, so the destructor gives back just what was locked
  // here.
  explicit FileHold(dbf::Area& a) : a_(a) {
    if (a.table().exclusive()) return;
    if (!a.lockFile())
      throw core::Error(core::ErrorKind::Lock, "archive", a.table().path(), 0, "the table is in use");
    held_ = true;
  }
  ~FileHold() {
    if (held_) suite::releaseAll(a_);
  }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

private:
  dbf::Area& a_;
  bool held_ = false;
};

}  // namespace

// Moves one employee's entries up to and including lastYear. Nothing means there were none; Failed
// puts the reason in why. With Moved, why can still carry a failure that came after the group was
// done. step may be empty; otherwise it is called after each copy, during the group and once at
// the end.
MoveResult archiveEmployee(context::App& app, std::string_view nrPrac, int lastYear, const std::function<void()>& step,
                           std::string* why) {
  auto failed = [why](const core::Error& e) {
    if (why) *why = core::errorText(e);
    return MoveResult::Failed;
  };
  Tables t = tables(app);
  // a move an earlier version left half done goes first: its journal is the only record of it
  try {
    recoverArchive(app);
  } catch (const core::Error& e) {
    return failed(e);
  }
  dbf::KeepPlace keep(app.ws);
  dbf::KeepPlace k1(t.czas), k2(t.archive), k3(t.control);
  const std::string nr(nrPrac);
  std::vector<Entry> entries;
  std::vector<std::uint32_t> controls;
  std::vector<dbf::Group::Record> records;
  std::size_t copies = 0;
  // held until the group ends, its roll back included
  std::optional<FileHold> h1, h2, h3;
  try {
    // Taken inside the try, so a refused lock turns into Failed with its message. The locks come
    // before the first read, so another station cannot change the entries between the plan and the
    // group.
    h1.emplace(t.czas);
    h2.emplace(t.archive);
    h3.emplace(t.control);
    t.czas.setOrder(1);
    std::vector<Journal::Month> months;
    for (t.czas.seek(Value(nr)); !t.czas.eof() && t.czas.text("nr_prac") == nr; t.czas.skip()) {
      const Entry e = readEntry(t.czas);
      // The year itself is included: with lastYear 2020 an entry of 31 December 2020 is moved and
      // one of 1 January 2021 is passed over.
      if (core::YEAR(e.data) > lastYear) continue;
      entries.push_back(e);
      const int y = core::YEAR(e.data), m = core::MONTH(e.data);
      // Each month is noted once, however many entries it has, so its control records are not
      // gathered twice. Entries of 2 March, 9 March and 1 April 2019 give two months.
      bool known = false;
      for (const auto& mo : months) known = known || (mo.year == y && mo.month == m);
      if (!known) months.push_back({y, m, nr});
    }
    // Nothing has been written yet, so leaving here needs no undoing.
    if (entries.empty()) return MoveResult::Nothing;
    for (const auto& m : months) {
      // KONTR_KD's order: STR(rok,4)+STR(mies,2)+nr_prac
      t.control.setOrder(1);
      for (t.control.seek(Value(core::STR(m.year, 4) + core::STR(m.month, 2) + m.nrPrac)); !t.control.eof();
           t.control.skip()) {
        if (static_cast<int>(t.control.number("rok")) != m.year || static_cast<int>(t.control.number("mies")) != m.month ||
            t.control.text("nr_prac") != m.nrPrac)
          break;
        controls.push_back(t.control.recno());
      }
    }
    // The copies, each written once marked deleted (nobody reads one until
    // the group takes it up), then one group: the copies recalled, the
    // control records and the entries deleted, all or none.
    for (const Entry& e : entries) {
      t.archive.appendBlank();
      copyEntry(t.archive, e);
      t.archive.deleteRecord();
      // The record number is known once the copy is appended; the group needs it to recall this
      // very record.
      records.push_back({&t.archive, t.archive.recno()});
      if (step) step();
    }
  } catch (const core::Error& e) {
    // a copy not written is not made
    t.archive.discard();
    // Copies finished before the failure stay in the archive marked deleted, and the register's
    // entries are still untouched.
    return failed(e);
  }
  // Marks where the copies end in records, so the order of the pushes matters. With 3 entries and
  // 1 control record, indexes 0 to 2 are recalled and 3 to 6 removed.
  copies = records.size();
  for (std::uint32_t r : controls) records.push_back({&t.control, r});
  for (const Entry& e : entries) records.push_back({&t.czas, e.recno});
  const dbf::GroupOutcome done = dbf::runGroup([&](dbf::GroupSteps& g) {
    // The group is told of all its records before the first of them is changed.
    g.add(records);
    if (step) step();
    for (std::size_t i = 0; i < records.size(); ++i) {
      const dbf::Group::Record& r = records[i];
      if (i < copies) g.recall(*r.area, r.recno);
      else g.remove(*r.area, r.recno);
      if (step) step();
    }
  });
  if (!done.done()) {
    if (why) *why = done.failureText();
    return MoveResult::Failed;
  }
  if (why) *why = done.failureText();
  if (step) step();
  return MoveResult::Moved;
}

// ---- the option

namespace {

// The state of one run, shared by its steps: before() sets the year and clears the counters,
// each() moves one employee and counts the result, after() reports and offers to pack.
struct ArchiveRun {
  context::App& app;
  int year = 0;
  // Counts the employees who had something to move, failed moves included, so withData less failed
  // is the number of those moved.
  int withData = 0;  // ile_danych
  int failed = 0;
  int moved = 0;
  std::string why{};    // the first failure's message
  std::string afterDone{};  // the first failure after a move was done
  bool stop = false;    // przerwa
  // stopped at a failure that left the tables unreadable (a group on them
  // that cannot be settled now): every later move would trip on it
  bool halted = false;

  // Whether the run's tables can be read, a group a failed move left on
  // them settled first; false, the failure kept, when they cannot.
  bool readable() {
    try {
      Tables t = tables(app);
      dbf::KeepPlace keep(app.ws);
      for (dbf::Area* a : {&t.czas, &t.archive, &t.control}) {
        dbf::KeepPlace k(*a);
        // Going to the top makes the table be read, which is the test; the KeepPlace of each table
        // then puts its pointer back.
        a->goTop();
      }
      return true;
    } catch (const std::exception& e) {
      // An earlier reason is kept, because the first failure is the one to report.
      if (why.empty()) why = core::errorText(e);
      return false;
    }
  }

  int chooseYear(int from) {
    // the menu takes the keys: Enter chooses, Esc gives up, the moves go to the year
    ui::Screen screen(app.ui);
    const auto menuTakes = [](int) { return ui::Next::Go; };
    screen.keys()
        .add({key::Enter}, "Enter", "Wybo`r", menuTakes)
        .quiet({key::Up, key::Down, key::PgUp, key::PgDn, key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn}, menuTakes)
        .exit({key::Esc}, "Esc", "Rezygnacja");
    // the notice first: it keeps the row below clear, and the row then names the menu's keys
    const ui::ScopedWindow box(
        app.ui, ui::KOM5(app.ui, {"Wybierz rok, do kto`rego wl`a`cznie archiwizowac` dane !"}, 5, std::nullopt, "Wybierz"));
    screen.showStatus();
    std::vector<std::string> items;
    // Offers the ten years before the given one, latest first, and leaves that year itself out:
    // from 2024 the items run from 2023 down to 2014.
    for (int y = from - 1; y >= from - 10; --y) items.push_back("   " + std::to_string(y) + "   ");
    ui::MenuOptions o;
    o.row = 10;
    const int n = ui::MENU(app.ui, items, o);
    // The year is read back from the item's text, so items must hold a number and blanks. From
    // 2024 the third item gives 2021; no choice gives 0.
    return n > 0 ? std::stoi(core::ALLTRIM(items[static_cast<std::size_t>(n - 1)])) : 0;
  }

  bool before() {
    dbf::Area* main = app.ws.find("MAIN");
    main->clearRelations();
    if (dbf::Area* m2 = app.ws.find("MAIN_2")) main->setRelation(*m2, "main->nr_prac");
    const Value qox = app.get("QOX_data");
    // The work date QOX_data decides which year counts as current; today's date stands in when it
    // is missing or empty.
    year = chooseYear(core::YEAR(qox.isDate() && !qox.date().empty() ? qox.date() : app.today()));
    withData = 0;
    failed = 0;
    stop = false;
    app.var("rok_prz") = Value(year);
    // Year 0, no choice made, is returned as false, so no employee is visited.
    return year > 0;
  }

  Value each() {
    dbf::Area* main = app.ws.find("MAIN");
    MoveResult r = MoveResult::Nothing;
    std::string reason;
    try {
      // The step callback is left empty. reason can be filled even when the employee was moved,
      // which is why it is looked at apart from the result below.
      r = archiveEmployee(app, main->text("nr_prac"), year, {}, &reason);
    } catch (const core::Error& e) {
      r = MoveResult::Failed;
      reason = core::errorText(e);
    }
    if (r != MoveResult::Nothing) ++withData;
    // The counter goes up on failures alone, and the comparison with 1 keeps the first reason.
    if (r == MoveResult::Failed && ++failed == 1) why = reason;
    if (r == MoveResult::Moved) ++moved;
    if (r == MoveResult::Moved && !reason.empty() && afterDone.empty()) afterDone = reason;
    // After any trouble the tables are tried before the next employee. When they cannot be read
    // the run stops without a question.
    if ((r == MoveResult::Failed || !reason.empty()) && !readable()) halted = stop = true;
    // The move works on other tables, so MAIN is selected again before the engine goes on.
    app.ws.select(main->number());
    term::Console& con = app.ui.console();
    // Looks for a waiting key once per employee. Esc with a yes ends the run between two
    // employees; those already moved stay in the archive.
    if (const int k = halted ? 0 : con.inkey(); k != 0) {
      if (k == key::Esc && ui::DECYZJA(app.ui, false, "Czy przerwac` operacje` ?", 0, 0,
                                       {"Przerwanie operacji spowoduje usunie`cie cze`s`ci ", "danych z bazy czasu pracy !"}))
        stop = true;
    }
    return stop ? Value("T") : Value();
  }

  void after() {
    dbf::Area* czas = app.ws.find("CZAS_P");
    app.ws.select(czas->number());
    std::vector<std::string> lines;
    if (failed) {
      lines.push_back(kArchiveFailed + std::to_string(failed));
      if (!why.empty()) lines.push_back(why);
    }
    // A move that was done but followed by a failure is reported apart from the failed ones, with
    // the number of employees moved.
    if (!afterDone.empty()) {
      lines.push_back(kArchiveMoved + std::to_string(moved));
      lines.push_back(afterDone);
    }
    if (halted) {
      // the failure that stopped the run, unless said above
      if (!failed && !why.empty() && why != afterDone) lines.push_back(why);
      lines.push_back(kArchiveHalted);
    }
    if (!lines.empty()) app.message(lines, 0);
    // Packing is offered when at least one employee was moved and the run was not stopped. With 5
    // employees having data and 5 failures there is nothing new to pack.
    if (withData > failed && !stop &&
        ui::DECYZJA(app.ui, true, "Czy chcesz skompresowac` bazy ?", 0, 0,
                    {"W bazach znajduja` sie` skasowane (niepotrzebne) dane.",
                     "Usunie`cie ich z baz danych (kompresja baz), mox`e wydatnie", "przyspieszyc` prace` w programie."})) {
      {
        const ui::WaitBox box(app.ui, "kompresja baz !");
        try {
          // Packing drops the deleted records from the file and renumbers the rest. A failure is
          // reported and no more, as the moves are complete by now.
          czas->pack();
          app.ws.at("KONTR_KD").pack();
        } catch (const core::Error& e) {
          app.message({"Nie udal`o sie` skompresowac` baz !", core::errorText(e)}, 0);
        }
      }
      app.ws.select(czas->number());
    }
  }
};

// The six data columns of the engine (DOD_TABL).
void DOD_TABL(context::App& app, Value& pola, Value& typy, Value& naglowki) {
  // The table is looked up by its alias each time the block runs, so a block made before a table
  // is closed gives an empty value afterwards.
  auto in = [&app](const char* alias, const char* f) {
    return codeBlock([&app, alias, f] {
      dbf::Area* a = app.ws.find(alias);
      return a && !a->eof() ? a->get(f) : Value();
    });
  };
  // nr_prac is held as text and turned into a number for its numeric column: "   17" gives 17.
  const Value number = codeBlock([&app] {
    dbf::Area* m = app.ws.find("MAIN");
    return Value(m ? std::atof(core::ALLTRIM(m->text("nr_prac")).c_str()) : 0.0);
  });
  const Value blocks[] = {number, in("MAIN", "imie"), in("MAIN", "nazwisko"), in("MAIN", "data_zatr"),
                          in("MAIN", "data_zwol"), in("MAIN_2", "data_ur")};
  const char* types[] = {"0N5", "0C12", "0C25", "0D10", "0D10", "0D10"};
  const char* heads[] = {"Nr prac.", "Imie`", "Nazwisko", "Data zatrudnienia", "Data zwolnienia", "Data urodzenia"};
  for (int i = 0; i < 6; ++i) {
    pola.arr()->push_back(blocks[i]);
    typy.arr()->push_back(Value(std::string(types[i])));
    naglowki.arr()->push_back(Value(std::string(heads[i])));
  }
}

}  // namespace

void CP_DO_ARCH(context::App& app, RunStepsSlot* slot) {
  if (app.rt.BLOKADA(2)) return;
  if (!ui::DECYZJA(app.ui, false, "Czy dokonac` archiwizacji danych ?", 0, 0,
                   {"Po przeprowadzeniu archiwizacji danych o czasie pracy", "nie be`dzie mox`liwa ich edycja, ale mox`liwe",
                    " wszystkie wydruki po przestawieniu parametru programu.", " ",
                    "System nie pozwala na wykonanie operacji dla roku biex`a`cego",
                    "Lata do archiwizacji ustala sie` po wybraniu opcji \"Wykonaj\" !"}))
    return;
  vars::Store::Frame frame(app.vars);
  for (const char* v : {"szerokosc", "wiersz_g", "wiersz_d", "wysokosc", "kolumna_l", "kolumna_p"}) app.vars.declarePrivate(v);
  app.vars.declarePrivate("rok_prz") = Value(0);
  declareEngineVariables(app, ".kya");
  // One letter for each table, in the order of the names. The sixth, seventh and tenth are E,
  // exclusive, for CZAS_P, CZAS_PA and KONTR_KD, the tables a move writes to; packing needs that
  // as well.
  EngineTables tables(app, "DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | CZAS_P | CZAS_PA | BAZY_KD | DANE_KD | KONTR_KD",
                      "SSSSSEESSE");
  if (!tables) return;
  try {
    std::string after;
    // Settled before any new move, and the option ends if it fails: an unconfirmed journal knows
    // its copies just by their place behind the old end of the archive, so copies appended now
    // would be taken for its own.
    if (recoverArchive(app, &after) && !after.empty())
      app.message(std::vector<std::string>{"Dokon`czono poprzednia` archiwizacje`.", after}, 0);
  } catch (const core::Error& e) {
    app.message({"Nie mox`na dokon`czyc` poprzedniej archiwizacji:", core::errorText(e)}, 0);
    return;
  }
  if (!tables.employees("CZAS_P")) return;
  Value pola = Value::array({}), typy = Value::array({}), naglowki = Value::array({});
  DOD_TABL(app, pola, typy, naglowki);
  ArchiveRun run{app};
  RunSteps steps;
  steps.before = [&run] { return run.before(); };
  steps.each = [&run] { return run.each(); };
  steps.after = [&run] {
    // The engine runs this step even when before() gave false, so without a chosen year the report
    // and the offer to pack are passed over.
    if (run.year > 0) run.after();
  };
  // The slot points at steps on this stack frame. Shown puts back the earlier pointer on each way
  // out, an exception included, so the public functions do not reach steps that are gone.
  struct Shown {
    RunStepsSlot* slot;
    const RunSteps* before;
    ~Shown() {
      if (slot) slot->open = before;
    }
  } shown{slot, slot ? slot->open : nullptr};
  if (slot) slot->open = &steps;
  runEngine(app, "Przepisywanie danych o czasie pracy do archiwum", pola, typy, naglowki, steps);
}

// ---- the review

void PRZEGLAD_A(context::App& app, DayPanel& panel) {
  // Read before anything is changed; Restore writes it back on leaving, since the review sets
  // p_status to false meanwhile.
  const Value status = app.get("p_status");
  vars::Store::Frame frame(app.vars);
  const Value qox = app.get("QOX_data");
  const core::Date work = qox.isDate() && !qox.date().empty() ? qox.date() : app.today();
  app.vars.declarePrivate("data_p") = Value(core::DTOS(work));
  app.vars.declarePrivate("dzien");
  app.vars.declarePrivate("miesiac") = Value(core::MONTH(work));
  app.vars.declarePrivate("rok") = Value(core::YEAR(work));
  app.vars.declarePrivate("czy_pseudo") = Value(false);
  if (!openRegisterSet(app, "CZAS_PA", false)) return;
  // Built once the tables are open and before the window, so on leaving the window closes first,
  // then the relations are cleared and the tables closed.
  struct Restore {
    context::App& app;
    Value status;
    ~Restore() {
      if (app.vars.find("p_status")) app.var("p_status") = status;
      if (dbf::Area* m = app.ws.find("MAIN")) m->clearRelations();
      app.rt.closeAtScopeEnd("MAIN");
    }
  } restore{app, status};
  dbf::Area& main = *app.ws.find("MAIN");
  dbf::Area& archive = *app.ws.find("CZAS_PA");
  app.ws.select(main.number());
  // Order 2 goes with QOX_alfa, order 1 without it; the starting value for the pick list further
  // down follows the same flag.
  main.setOrder(app.flag("QOX_alfa") ? 2 : 1);
  main.goTop();
  if (main.eof()) {
    app.message("Baza pracowniko`w jest pusta !", 3);
    return;
  }
  if (app.vars.find("p_status")) app.var("p_status") = Value(false);
  app.var("czy_pseudo") = Value(suite::nrPseudoWidth(app.rt) > 0);

  const Value biez = app.get("data_biez");
  // The date dialog starts on data_biez, or on the work date when that is missing or empty.
  core::Date day = biez.isDate() && !biez.date().empty() ? biez.date() : work;
  if (!askRegisterDate(app, "Podaj date` przegla`du (wystarczy miesia`c i rok):", "DATA_P", day, true)) return;
  // Held as text because the relation below joins it to nr_prac: 15 March 2020 is "20200315". It
  // has to be set before that relation is made, as its expression reads it.
  app.var("data_p") = Value(core::DTOS(day));
  app.ws.select(main.number());
  main.clearRelations();
  main.setRelation(*app.ws.find("MAIN_2"), "main->nr_prac");
  // Moving MAIN places the archive on that employee's entry for data_p, where the calendar starts
  // from.
  main.setRelation(archive, "main->nr_prac + data_p");
  std::string start = app.flag("QOX_alfa") ? std::string(5, ' ') : std::string("    0");
  const bool pseudo = app.flag("czy_pseudo");
  ui::ScopedWindow w(app.ui, ui::kStyleTitled, 0, 0, 22, 79, "Przegla`d archiwum czasu pracy - wybierz pracownika",
                     ui::kSetFull);
  for (;;) {
    app.ws.select(main.number());
    // Set again on each round, so the next employee's calendar opens on the month asked for even
    // if the last one was left on another.
    app.var("miesiac") = Value(core::MONTH(day));
    app.var("rok") = Value(core::YEAR(day));
    suite::PickExtras extras;
    extras.columns = suite::mainExtraColumns(app.rt);
    const std::string chosen =
        suite::WYB_PRAC(app.rt, pseudo ? std::string() : core::TRIM(start), 3, extras);
    app.ws.select(main.number());
    // Any key but Enter, or an empty choice, ends the review. Otherwise the chosen employee is
    // where the next pick list starts.
    if (app.ui.console().lastKey() != key::Enter || chosen.empty()) break;
    start = chosen;
    app.ws.select(archive.number());
    EDYCJA_KAL(app, panel, true);
  }
}

void registerArchiveFunctions(context::App& app, std::shared_ptr<DayPanel> panel) {
  using C = expr::CallContext;
  // Shared by the functions below, which keep it alive as long as they are registered: CP_DO_ARCH
  // fills the slot for the length of a run, and PRZED_WYK, WEWN and PO_WYK read it.
  auto steps = std::make_shared<RunStepsSlot>();
  app.registry.add("CP_DO_ARCH", [&app, steps](C&) {
    CP_DO_ARCH(app, steps.get());
    return Value();
  });
  // the run's steps as the engine calls them; with no run going: no year, nothing done
  app.registry.add("PRZED_WYK", [steps](C&) { return Value(steps->open && steps->open->before()); });
  app.registry.add("WEWN", [steps](C&) { return steps->open ? steps->open->each() : Value(); });
  app.registry.add("PO_WYK", [steps](C&) {
    if (steps->open) steps->open->after();
    return Value();
  });
  app.registry.add("PRZEGLAD_A", [&app, panel](C&) {
    PRZEGLAD_A(app, *panel);
    return Value();
  });
}

}  // namespace worktime
