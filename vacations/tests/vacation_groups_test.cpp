// The vacation changes written as one group (a period of absence entered
// with its posting, the carry-over of every employee's balances with its
// year), each made by a station in a child process that a file fault
// stops: killed at a call, a call failing once, or every call failing from
// one on (a disk that stays full, a device gone). Beside it a station reads
// the records of the group and then changes one of them; a fresh process
// then reads them. Every reader finds the change whole or absent, as told
// when it was told, and the later change kept.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "vacations/period_entry.hpp"
#include "worktime/screens.hpp"
#include "zntest/child_process.hpp"
#include "zntest/child_station.hpp"
#include "testkit/told_done.hpp"

namespace {

using namespace vactest;
namespace fio = core::fio;
namespace fs = std::filesystem;

// The field of employee 2's MAIN_2 record the station beside writes: in
// the record of either group, outside what the readers compare.
constexpr const char* kBesideField = "DK313620";
const std::string& employee2() {
  static const std::string nr = worktime::employeeKey("2");
  return nr;
}
constexpr const char* kOpenSet =
    "MAIN | SLOWNIK | KODY_NO | BAZY_KD | DANE_KD | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2 | URLOPY | MAIN_2";
constexpr const char* kOpenModes = "SSSSSSSSSSS";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string shown(const Value& v) {
  return v.isNumber() ? core::ALLTRIM(core::STR(v.num(), 12, 2)) : v.isDate() ? core::DTOS(v.date()) : core::TRIM(core::textOr(v));
}

fs::path yearTable(const fs::path& root) { return core::resolvePath(upgrade::suitePath(root, "ZUNTA"), "przen_url.dbf"); }

// The records a change touches, as a station with the group's tables open
// reads them: one line a record.
std::string periodView(dbf::Workspace& ws) {
  dbf::Area& czas = *ws.find("CZAS_P");
  std::string out;
  for (int d = 23; d <= 29; ++d)
    for (const worktime::Entry& e : worktime::dayEntries(czas, employee2(), day(2026, 12, d)))
      out += "CZAS_P|" + std::to_string(d) + "|" + e.kod + "|" + core::ALLTRIM(core::STR(e.lGodz, 8)) + "\n";
  dbf::Area& m2 = *ws.find("MAIN_2");
  m2.setOrder(1);
  if (!m2.seek(Value(employee2()))) return "error: no balances";
  const vacations::Counters c = vacations::readCounters(m2, vacations::fixedMapping());
  out += "MAIN_2";
  for (double v : c) out += "|" + core::ALLTRIM(core::STR(v, 10));
  return out + "\n";
}

std::string carryView(dbf::Workspace& ws) {
  dbf::Area& m2 = *ws.find("MAIN_2");
  const int skip = m2.fieldPos(kBesideField);
  std::string out;
  m2.setOrder(0);
  for (m2.goTop(); !m2.eof(); m2.skip()) {
    out += std::to_string(m2.recno());
    for (int f = 1; f <= m2.fieldCount(); ++f)
      if (f != skip) out += "|" + shown(m2.get(f));
    out += "\n";
  }
  int year = 0;
  if (dbf::Area* y = ws.find("PRZEN_URL")) {
    y->goTop();
    if (!y->eof()) year = static_cast<int>(y->number("ROK"));
  }
  return out + "rok " + std::to_string(year) + "\n";
}

// A change as a station makes it, in its own process. run() installs the
// fault with arm() where the change proper begins and returns whether it
// was told done.
struct Change {
  const char* name;
  const char* tables;  // the group's tables a reader opens
  bool yearTable;      // and przen_url.dbf when it is there
  // A station beside may keep the group's tables open all along (the
  // carry-over takes MAIN_2 exclusive: beside it they are open only to look).
  bool keptOpen;
  std::string (*view)(dbf::Workspace&);
  std::function<bool(context::App&, term::HeadlessBackend&, const std::function<void()>& arm)> run;
};

// Whether the last change run was told made (its own message when something
// failed after its group was done, or its summary).
bool& toldMade() {
  static bool made = false;
  return made;
}

// Whether the screens presented since showed the text.
class Watch {
public:
  Watch(term::HeadlessBackend& keys, std::vector<std::string> texts) : keys_(keys), texts_(std::move(texts)) {
    seen_.assign(texts_.size(), false);
    keys_.onPresent([this] {
      const std::string now = keys_.text();
      for (std::size_t i = 0; i < texts_.size(); ++i)
        if (now.find(texts_[i]) != std::string::npos) seen_[i] = true;
    });
  }
  ~Watch() { keys_.onPresent({}); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  bool seen(std::size_t i) const { return seen_[i]; }

private:
  term::HeadlessBackend& keys_;
  std::vector<std::string> texts_;
  std::vector<bool> seen_;
};

// A change that throws core::Error out is told by the menu that called it.
bool period(context::App& app, term::HeadlessBackend& keys, const std::function<void()>& arm) {
  app.var("QOX_data") = Value(day(2026, 12, 1));
  app.var("wz_roz_ur") = Value(1);
  app.var("wz_nomin") = Value("08:00");
  if (!app.rt.OPEN_SET_(kOpenSet, kOpenModes)) throw std::runtime_error("open");
  dbf::Area& main = *app.ws.find("MAIN");
  dbf::Area& main2 = *app.ws.find("MAIN_2");
  main.setRelation(main2, "main->nr_prac");
  main.setOrder(1);
  if (!main.seek(Value(employee2()))) throw std::runtime_error("no employee 2");
  int row = 0, i = 0;
  for (const Value& r : *app.get("nieob").arr()) {
    ++i;
    if ((*r.arr())[2].str() == kAnnual) row = i;
  }
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("rok") = Value(2026);
  app.vars.declarePrivate("miesiac") = Value(12);
  app.vars.declarePrivate("wiersz_tab") = Value(row);
  app.vars.declarePrivate("bez_kas") = Value(true);
  int wk = 0, kk = 0;
  const auto g = worktime::monthGrid(2026, 12);
  for (int w = 0; w < 6; ++w)
    for (int c = 0; c < 7; ++c)
      if (g[static_cast<std::size_t>(w)][static_cast<std::size_t>(c)] == 23) wk = w + 1, kk = c + 1;
  // Wednesday the 23rd to Tuesday the 29th, the presence deleted; the
  // posting's proposed hours confirmed
  keys.script("Enter \"29122026\" Enter").then(arm).script("Enter");
  Watch told(keys, {"Nie zapisano okresu nieobecności - ewidencja i urlopy bez zmian !", core::P_(vacations::kPeriodWritten)});
  app.ws.select(app.ws.find("CZAS_P")->number());
  try {
    if (vacations::USTALENIE_DATY(app, wk, kk) != 2) throw std::runtime_error("the period was not taken");
  } catch (const core::Error&) {
    return false;
  }
  toldMade() = told.seen(1);
  return !told.seen(0);
}

bool carryOver(context::App& app, term::HeadlessBackend& keys, const std::function<void()>& arm) {
  app.var("QOX_data") = Value(day(2026, 12, 31));
  // the question to go on answered yes
  keys.then(arm).script("Left Enter");
  Watch told(keys, {"Koniec operacji. Przeniesiono urlopy", "Urlopy nie zostały przeniesione - stan urlopów bez zmian !"});
  try {
    shell::runPublic(app, "URLOPY", {});
  } catch (const core::Error&) {
    return false;
  }
  if (told.seen(0) == told.seen(1)) throw std::runtime_error("the carry-over told nothing, or both");
  toldMade() = told.seen(0);
  return told.seen(0);
}

const std::vector<Change>& changes() {
  static const std::vector<Change> all{
      {"period", "CZAS_P | MAIN_2", false, true, periodView, period},
      {"carry over", "MAIN_2", true, false, carryView, carryOver},
  };
  return all;
}

// A station's view of the group's tables, opened in its workspace.
struct GroupTables {
  GroupTables(const fs::path& root, const Change& c)
      : rt(testkit::stationRuntime(root, c.tables,
                                   std::string(static_cast<std::size_t>(std::count(c.tables, c.tables + std::strlen(c.tables), '|')) + 1, 'S'))) {
    const fs::path y = yearTable(root);
    if (c.yearTable && fs::exists(y)) rt->workspace().open(y.string(), "PRZEN_URL");
  }
  std::shared_ptr<suite::Runtime> rt;
  dbf::Workspace& ws() { return rt->workspace(); }
};

// Employee 2's MAIN_2 record, for the station beside and the readers.
bool onEmployee2(dbf::Area& m2) {
  m2.setOrder(1);
  return m2.seek(Value(employee2())) && m2.text("nr_prac") == employee2();
}


// A fresh open in a new process: the view, then a line with the beside
// field of employee 2.
std::pair<std::string, std::string> fresh(const fs::path& root, const Change& c) {
  const std::string out = zntest::answerOf([&] {
    GroupTables t(root, c);
    std::string v = c.view(t.ws());
    dbf::Area& m2 = *t.ws().find("MAIN_2");
    if (!onEmployee2(m2)) return std::string("error: no employee 2");
    return v + "@" + shown(m2.get(kBesideField));
  });
  const std::size_t at = out.rfind('@');
  if (out.rfind("error", 0) == 0 || at == std::string::npos) return {out, ""};
  return {out.substr(0, at), out.substr(at + 1)};
}

// Which of the two states `seen` is ("none", "whole"), else the lines that
// differ from the nearer one.
std::string verdict(const std::string& seen, const std::string& none, const std::string& whole) {
  if (seen == none) return "none";
  if (seen == whole) return "whole";
  if (seen.rfind("error", 0) == 0) return seen;
  auto lines = [](const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    std::sort(out.begin(), out.end());
    return out;
  };
  auto diff = [&](const std::string& ref) {
    std::vector<std::string> a = lines(seen), b = lines(ref), only;
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only));
    return only;
  };
  const auto fromNone = diff(none), fromWhole = diff(whole);
  const bool nearerNone = fromNone.size() <= fromWhole.size();
  std::string out = std::string("half (beside ") + (nearerNone ? "none" : "whole") + "):";
  const auto& only = nearerNone ? fromNone : fromWhole;
  for (std::size_t i = 0; i < only.size() && i < 6; ++i) out += " [" + only[i] + "]";
  return out;
}

// The station making the change: a process that starts the program once
// and, for each round ('r'), makes the change in a child of its own, with
// the fault written in the file "stop": 'd' told done, 'f' told failed,
// 'k' killed, 'x' anything else (the reason in the file "why"). With a
// count, the calls it made go to the file "calls", one line each.
class ChangingStation : public zntest::ChildStation {
public:
  ChangingStation(const fs::path& root, const fs::path& work, const Change& c)
      : ChildStation([root, work, &c]() -> Answer {
          term::HeadlessBackend* keys = nullptr;
          auto program = std::shared_ptr<context::Program>(testkit::makeProgram(root, &keys));
          auto frame = std::make_shared<vars::Store::Frame>(program->app().vars);
          shell::prepareRun(program->app());
          worktime::registerOptions(program->app(), vacationsTestHooks(program->app()));
          vacations::registerOptions(program->app());
          return [program, frame, keys, work, &c](char) {
            std::istringstream in(readFile(work / "stop"));
            fio::Fault fault;
            int kill = 0, onward = 0, count = 0;
            in >> fault.ops >> fault.nth >> fault.error >> kill >> onward >> count >> fault.path;
            fault.kill = kill != 0;
            fault.onward = onward != 0;
            fault.trace = count != 0;
            const pid_t pid = ::fork();
            if (pid == 0) {
              int code = 3;
              try {
                std::optional<fio::FaultScope> scope;
                const bool done = c.run(program->app(), *keys, [&] { scope.emplace(fault); });
                if (!scope) throw std::runtime_error("the change never began");
                if (count) writeFile(work / "calls", scope->trace());
                scope.reset();
                writeFile(work / "made", toldMade() ? "1" : "0");
                if (!keys->scriptDone()) throw std::runtime_error("keys left: " + keys->text());
                code = done ? 0 : 1;
              } catch (const std::exception& e) {
                writeFile(work / "why", e.what());
              }
              ::_exit(code);
            }
            int st = 0;
            ::waitpid(pid, &st, 0);
            if (WIFSIGNALED(st)) return 'k';
            if (!WIFEXITED(st)) return 'x';
            return WEXITSTATUS(st) == 0 ? 'd' : WEXITSTATUS(st) == 1 ? 'f' : 'x';
          };
        }) {}

  char change(const fs::path& work, const fio::Fault& f, bool count = false) {
    writeFile(work / "stop", std::to_string(f.ops) + " " + std::to_string(f.nth) + " " + std::to_string(f.error) + " " +
                                 std::to_string(f.kill) + " " + std::to_string(f.onward) + " " + std::to_string(count) +
                                 " " + f.path);
    return send('r');
  }
};

// The station beside the change: opens its tables before it ('o'; the
// group's when it keeps them open), writes what it reads of the group to
// the file "beside" ('v'), and writes the field of employee 2 ('c'),
// answering 'y' when done.
class BesideStation : public zntest::ChildStation {
public:
  BesideStation(const fs::path& root, const fs::path& work, const Change& c)
      : ChildStation([root, work, &c]() -> Answer {
          fio::setLockWaitLimit(5000);
          auto base = testkit::stationRuntime(root, "MAIN | SLOWNIK", "SS");
          auto held = std::make_shared<std::optional<GroupTables>>();
          return [root, base, held, work, &c](char cmd) {
            try {
              if (cmd == 'o') {
                held->reset();
                if (c.keptOpen) held->emplace(root, c);
                return 'y';
              }
              std::optional<GroupTables> now;
              GroupTables& t = c.keptOpen ? **held : now.emplace(root, c);
              if (cmd == 'v') {
                writeFile(work / "beside", c.view(t.ws()));
                return 'y';
              }
              dbf::Area& m2 = *t.ws().find("MAIN_2");
              if (!onEmployee2(m2) || !m2.lock(m2.recno(), true)) return 'n';
              m2.put(kBesideField, Value(77));
              m2.save();
              m2.unlock(m2.recno());
              return 'y';
            } catch (const std::exception& e) {
              writeFile(work / "beside", std::string("error: ") + e.what());
              return 'e';
            }
          };
        }) {}
};

// How the change's process is stopped: killed at a call, or the call
// failing (once, or with every later one).
struct Stop {
  bool kill = false;
  int error = 0;
  bool onward = false;
  unsigned ops = fio::kAnyOp;
};

// A kill at every call that changes a file (a kill at any other call
// leaves the files as the next such call finds them), a call failing once
// (ENOSPC, EIO) and a fault that stays (a disk full from a call on, a
// device gone from a call on).
const Stop kStops[] = {{true, 0, false, fio::kWrite | fio::kTruncate | fio::kRename | fio::kUnlink},
                       {false, ENOSPC, false},
                       {false, EIO, false},
                       {false, ENOSPC, true, fio::kWrite | fio::kSync | fio::kTruncate},
                       {false, EIO, true, fio::kAnyOp & ~fio::kLock}};
const char* const kStopNames[] = {"Killed", "DiskFullOnce", "DeviceErrorOnce", "DiskFullOnward", "DeviceGone"};

// The calls k to stop at, of the n the change makes: every one with
// ZN_EVERY_CALL set, else at most 20 spread evenly, the first and last
// among them.
std::vector<long> roundsOf(long n) {
  const char* every = std::getenv("ZN_EVERY_CALL");
  const long most = every && *every ? n : 20;
  std::vector<long> ks;
  for (long i = 0; i < std::min(n, most); ++i) ks.push_back(most >= n ? i + 1 : 1 + i * (n - 1) / (most - 1));
  return ks;
}

class VacationGroups : public VacationTest,
                       public ::testing::WithParamInterface<std::pair<std::size_t, std::size_t>> {
protected:
  void SetUp() override {
    VacationTest::SetUp();
    // employee 2 on the demo's calendar and fraction, with balances the
    // period takes from and the carry-over moves; employee 1 with some too
    employee(2);
    ASSERT_TRUE(main->lock(main->recno(), true));
    main->put("SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "01"));
    main->put("SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "01"));
    main->commit();
    main->unlock(main->recno());
    setBalances(2, {12480, 0, 0, 12000, 0});
    setBalances(1, {12480, 480, 960, 4800, 2400});
    std::set<fs::path> dirs{yearTable(root).parent_path()};
    for (const char* t : {"CZAS_P", "MAIN_2"}) {
      const fs::path dbf = area(t).table().path();
      dirs.insert(dbf.parent_path());
      for (const auto& e : fs::directory_iterator(dbf.parent_path()))
        if (core::UPPER(e.path().stem().string()) == core::UPPER(dbf.stem().string())) paths.push_back(e.path());
    }
    rt().CLOSE_SET_("MAIN");
    ASSERT_FALSE(fs::exists(yearTable(root)));
    saved = root / "saved_tables";
    fs::create_directories(saved);
    for (const fs::path& f : paths) fs::copy_file(f, saved / f.filename());
    for (const fs::path& d : dirs)
      for (const auto& e : fs::directory_iterator(d)) before.insert(e.path());
    this->dirs.assign(dirs.begin(), dirs.end());
    work = root / "work";
    fs::create_directories(work);
  }
  // The tables as saved; whatever a round left beside them goes.
  void restore() {
    for (const fs::path& f : paths) fs::copy_file(saved / f.filename(), f, fs::copy_options::overwrite_existing);
    for (const fs::path& d : dirs)
      for (const auto& e : fs::directory_iterator(d))
        if (!before.count(e.path())) fs::remove_all(e.path());
  }

  std::vector<fs::path> paths, dirs;
  fs::path saved, work;
  std::set<fs::path> before;
};

TEST_P(VacationGroups, EveryReaderFindsTheChangeWholeOrAbsentAsToldAndTheLaterChangeKept) {
  const Change& c = changes()[GetParam().first];
  const Stop& stop = kStops[GetParam().second];
  const std::string pattern = root.string() + "/*";
  ChangingStation changing(root, work, c);
  BesideStation beside(root, work, c);
  // the records before, and as the whole change leaves them
  restore();
  const std::string none = fresh(root, c).first;
  ASSERT_EQ(none.rfind("error", 0), std::string::npos) << none;
  ASSERT_EQ(changing.change(work, {stop.ops, pattern, -1}, true), 'd') << readFile(work / "why");
  const std::string whole = fresh(root, c).first;
  ASSERT_NE(none, whole);
  const std::string trace = readFile(work / "calls");
  const long calls = static_cast<long>(std::count(trace.begin(), trace.end(), '\n'));
  ASSERT_GT(calls, 5);
  int done = 0, failed = 0, killedWhole = 0, killedNone = 0;
  for (long k : roundsOf(calls)) {
    SCOPED_TRACE(std::string(stop.kill ? "killed at" : "failing at") + " call " + std::to_string(k) + " of " +
                 std::to_string(calls) + (stop.onward ? " and on" : ""));
    restore();
    ASSERT_EQ(beside.send('o'), 'y') << readFile(work / "beside");
    ASSERT_EQ(beside.send('v'), 'y') << readFile(work / "beside");
    ASSERT_EQ(readFile(work / "beside"), none);
    fio::Fault f{stop.ops, pattern, k, stop.error};
    f.kill = stop.kill;
    f.onward = stop.onward;
    const char told = changing.change(work, f);
    ASSERT_NE(told, 'x') << readFile(work / "why");
    ASSERT_TRUE(told != 'k' || stop.kill) << "the change's process died";
    done += told == 'd';
    failed += told == 'f';
    // the station beside reads it whole or absent, as told
    ASSERT_EQ(beside.send('v'), 'y') << readFile(work / "beside");
    const std::string besideSaw = verdict(readFile(work / "beside"), none, whole);
    if (told == 'k') {
      EXPECT_TRUE(besideSaw == "none" || besideSaw == "whole") << besideSaw;
      killedWhole += besideSaw == "whole";
      killedNone += besideSaw == "none";
    } else {
      EXPECT_EQ(besideSaw, told == 'd' ? "whole" : "none");
    }
    // then it changes a record of the group, and a fresh open in another
    // process finds the same, with that change
    EXPECT_EQ(beside.send('c'), 'y') << readFile(work / "beside");
    const auto [seen, probe] = fresh(root, c);
    EXPECT_EQ(verdict(seen, none, whole), besideSaw);
    EXPECT_EQ(probe, "77.00");
    if (HasFailure()) return;
  }
  // killed at the first call nothing stays, at the last all of it (a kill
  // that missed a run of fewer calls found it told done); on the share
  // models the calls a change makes move with the walk's lease and the
  // machine's timing, so the last ones counted may be earlier ones
  if (stop.kill) {
    EXPECT_GT(killedNone, 0);
    if (!std::getenv("SHARE_US")) {
      EXPECT_GT(killedWhole + done, 0);
    }
    return;
  }
  // a fault that stays fails the change; one at its last calls leaves it done
  EXPECT_GT(failed, 0);
  if (!stop.onward && !std::getenv("SHARE_US")) {
    EXPECT_GT(done, 0);
  }
}

class VacationToldDone : public VacationGroups {};

// A change whose group is done is told made: with the disk full from the
// call after its done mark on, the clerk reads that it is made (and what
// failed after it), and a fresh open finds it whole. (Off the share models,
// where the calls before the mark move from run to run.)
TEST_P(VacationToldDone, AfterItsDoneMarkTheChangeIsToldMadeAndIsWhole) {
  if (std::getenv("SHARE_US")) GTEST_SKIP() << "the done mark's call moves on a share";
  const Change& c = changes()[GetParam().first];
  constexpr unsigned kWrites = fio::kWrite | fio::kSync | fio::kTruncate;
  const std::string pattern = root.string() + "/*";
  ChangingStation changing(root, work, c);
  restore();
  ASSERT_EQ(changing.change(work, {kWrites, pattern, -1}, true), 'd') << readFile(work / "why");
  const std::string whole = fresh(root, c).first;
  const long mark = testkit::doneMarkCall(readFile(work / "calls"));
  ASSERT_GT(mark, 0);
  restore();
  fio::Fault full{kWrites, pattern, mark + 1, ENOSPC};
  full.onward = true;
  EXPECT_EQ(changing.change(work, full), 'd') << readFile(work / "why");
  EXPECT_EQ(readFile(work / "made"), "1") << "the clerk was not told the change made";
  EXPECT_EQ(fresh(root, c).first, whole);
}

INSTANTIATE_TEST_SUITE_P(Changes, VacationToldDone, ::testing::Values(std::pair<std::size_t, std::size_t>{0, 0},
                                                                        std::pair<std::size_t, std::size_t>{1, 0}),
                         [](const ::testing::TestParamInfo<std::pair<std::size_t, std::size_t>>& p) {
                           std::string name = changes()[p.param.first].name;
                           std::erase(name, ' ');
                           name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
                           return name;
                         });

INSTANTIATE_TEST_SUITE_P(ChangesAndStops, VacationGroups, ::testing::ValuesIn([] {
  std::vector<std::pair<std::size_t, std::size_t>> all;
  for (std::size_t c = 0; c < changes().size(); ++c)
    for (std::size_t s = 0; s < std::size(kStops); ++s) all.emplace_back(c, s);
  return all;
}()), [](const ::testing::TestParamInfo<std::pair<std::size_t, std::size_t>>& p) {
  std::string name = changes()[p.param.first].name;
  std::erase(name, ' ');
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name + "_" + kStopNames[p.param.second];
});

}  // namespace
