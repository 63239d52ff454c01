// The changes of the template tables written as one group (a template's
// delete, year move and copy, the copy of last year's templates, the year
// grid's save, the save of its hours editor), each made by a station in a
// child process that a file fault stops: killed at a call, a call failing
// once, or every call failing from one on (a disk that stays full, a device
// gone). Beside it a station that
// had the tables open all along reads them and then changes a record of the
// group; a fresh process then reads them. Every reader finds the change whole
// or absent, as told when it was told, and the later change kept.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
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

#include "calendars/options.hpp"
#include "calendars/template_list.hpp"
#include "calendars/templates.hpp"
#include "calendars/year_grid.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zntest/child_station.hpp"

namespace {

namespace fio = core::fio;
namespace fs = std::filesystem;
using core::Value;

constexpr const char* kTables = "MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE";
constexpr const char* kModes = "SSSSS";

// What a station reads of the template tables: the live records of each,
// one line a record, sorted, leaving out the fields the station beside the
// change writes (nazwa_wz, dzien_31).
std::string view(dbf::Workspace& ws) {
  std::vector<std::string> lines;
  for (const auto& [alias, fields] :
       std::vector<std::pair<const char*, std::vector<const char*>>>{
           {"WZORCE", {"rok", "nr_wz", "sl_kal", "mies_1", "mies_2"}},
           {"WZ_GODZ", {"rok", "nr_wz", "mies", "nom_dni", "nom_godz", "dzien_1", "dzien_2"}},
           {"WZ_GODZ2", {"rok", "nr_wz", "mies", "nom_godz", "dzien_1"}}}) {
    dbf::Area& a = *ws.find(alias);
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip()) {
      std::string line = alias;
      for (const char* f : fields) {
        const Value v = a.get(f);
        line += "|" + (v.isNumber() ? core::STR(v.num(), 10, 2) : core::TRIM(core::textOr(v)));
      }
      lines.push_back(line);
    }
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The record the station beside the change writes: an alias, a record
// number (0: the table's last record) and a field.
struct Target {
  const char* alias;
  int year = 0;  // with a month row: the row of this template's February
  const char* nr = "";
  const char* field;
};

std::uint32_t targetRecord(dbf::Workspace& ws, const Target& t) {
  dbf::Area& a = *ws.find(t.alias);
  if (!t.year) return a.recCount();
  a.setOrder(1);
  if (!a.seek(Value(calendars::yearKey(t.year) + t.nr + core::STR(2, 2)))) throw std::runtime_error("no row");
  return a.recno();
}

// A station that only reads and writes the three template tables, with
// nothing else of the program (cheap to start in a child process).
struct TableStation {
  explicit TableStation(const fs::path& root) : compiler(ws) {
    for (const char* t : {"WZORCE", "WZ_GODZ", "WZ_GODZ2"})
      ws.open(upgrade::tableFile(root, *upgrade::findTable(t)).string(), t);
  }
  dbf::Workspace ws;
  upgrade::KeyCompiler compiler;
};

// The value the station beside writes into the target.
Value stationValue(const Target& t) { return t.year ? Value(77) : Value("Zmiana drugiego stanowiska"); }

// Which of the two states `seen` is ("none", "whole"), else the lines that
// differ from the nearer one.
std::string verdict(const std::string& seen, const std::string& none, const std::string& whole) {
  if (seen == none) return "none";
  if (seen == whole) return "whole";
  auto lines = [](const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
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
  if (seen.rfind("error", 0) == 0) out = seen;
  return out;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A change as a station makes it, in its own process on the tables open
// (kTables). run() installs the fault with arm() where the change proper
// begins and returns whether it was told done.
struct Change {
  const char* name;
  Target target;
  std::function<bool(context::App&, term::HeadlessBackend&, const std::function<void()>& arm,
                     const std::function<void()>& disarm)>
      run;
  // At most this many rounds of each stop (0: as many as roundsOf gives): a
  // change whose group is written by the same steps as another's tested in
  // full is sampled more thinly.
  long rounds = 0;
};

// The list's template 2 of 2026 selected and held, as Del, F4 or Enter leave it.
void holdTemplate(context::App& app, int year, const char* nr) {
  dbf::Area& wz = *app.ws.find("WZORCE");
  app.ws.select(wz.number());
  wz.setOrder(1);
  if (!wz.seek(Value(calendars::yearKey(year) + nr)) || !calendars::recLock(app)) throw std::runtime_error("hold");
}

// The clock of the 1st of March 2028 (the demo's last year is 2027).
void in2028(context::App& app) {
  using namespace std::chrono;
  app.ctx.clock = [] { return system_clock::time_point(sys_days(year(2028) / 3 / 1) + hours(12)); };
}

// Whether a change called directly was told done: true, or false when it
// said no or threw the failure.
bool toldDone(const std::function<bool()>& change) {
  try {
    return change();
  } catch (const core::Error&) {
    return false;
  }
}

const std::vector<Change>& changes() {
  static const std::vector<Change> all{
      {"delete", {"WZ_GODZ", 2026, "  2", "dzien_31"},
       [](context::App& app, term::HeadlessBackend&, auto arm, auto) {
         holdTemplate(app, 2026, "  2");
         arm();
         return toldDone([&] { return calendars::deleteTemplate(app); });
       }},
      {"move", {"WZ_GODZ", 2026, "  2", "dzien_31"},
       [](context::App& app, term::HeadlessBackend&, auto arm, auto) {
         holdTemplate(app, 2026, "  2");
         arm();
         return toldDone([&] { return calendars::moveTemplate(app, 2031); });
       }},
      {"copy", {"WZORCE", 0, "", "nazwa_wz"},
       [](context::App& app, term::HeadlessBackend&, auto arm, auto) {
         // the list's F8: the copy of 2027's template 2, written marked deleted
         dbf::Area& wz = *app.ws.find("WZORCE");
         holdTemplate(app, 2027, "  2");
         std::vector<Value> values;
         for (int f = 1; f <= wz.fieldCount(); ++f) values.push_back(wz.get(f));
         wz.unlockAll();
         if (!calendars::appendBlank(app)) throw std::runtime_error("append");
         for (int f = 1; f <= wz.fieldCount(); ++f) wz.put(f, values[static_cast<std::size_t>(f - 1)]);
         wz.put("rok", Value(2028));
         wz.put("nr_wz", Value("   "));
         wz.deleteRecord();
         arm();
         return toldDone([&] { return calendars::copyTemplate(app); });
       }},
      {"grid", {"WZ_GODZ", 2026, "  2", "dzien_31"},
       [](context::App& app, term::HeadlessBackend& keys, auto arm, auto disarm) {
         holdTemplate(app, 2026, "  2");
         bool failed = false;
         // Friday the 2nd of January set free (the second status of the
         // list), its hours with it
         keys.script("Right Right Right Right Right Enter Down Enter")
             .then([&] { arm(); })
             .script("Ctrl+W")
             .then([&] {
               disarm();
               // the save told made, with what failed after its done mark
               if (keys.text().find("Wzorzec został zapisany.") != std::string::npos) {
                 keys.script("Enter");
                 return;
               }
               // the grid went on: the save was told failed
               failed = keys.text().find("Wzorzec nie został zapisany.") != std::string::npos;
               if (!failed) throw std::runtime_error("the grid went on without a word");
               keys.script("Enter Esc N");
             });
         // a failure out of the grid is told by the menu that called it
         return toldDone([&] {
           calendars::EDYCJA_WZ(app, app.rt, false);
           return !failed;
         });
       }},
      {"hours", {"WZ_GODZ", 2026, "  2", "dzien_31"},
       [](context::App& app, term::HeadlessBackend& keys, auto arm, auto disarm) {
         holdTemplate(app, 2026, "  2");
         bool failed = false;
         // 8 hours on Thursday the 1st of January saved in the hours editor,
         // the grid then left without its save
         keys.script("F4 \"0800\"")
             .then([&] { arm(); })
             .script("Ctrl+W")
             .then([&] {
               disarm();
               failed = keys.text().find("Godziny nie zostały zapisane.") != std::string::npos;
               // told made, with what failed after its done mark
               const bool madeTold = keys.text().find("Godziny zostały zapisane.") != std::string::npos;
               if (!failed && !madeTold && keys.text().find("Czy uaktualnić statusy dni") == std::string::npos)
                 throw std::runtime_error("the form went on without a word");
               // the message, the form given up; or the statuses left as they are
               keys.script(failed ? "Enter Esc Esc N" : madeTold ? "Enter N Esc N" : "N Esc N");
             });
         return toldDone([&] {
           calendars::EDYCJA_WZ(app, app.rt, false);
           return !failed;
         });
       },
       6},
      {"year copy", {"WZORCE", 0, "", "nazwa_wz"},
       [](context::App& app, term::HeadlessBackend& keys, auto arm, auto disarm) {
         in2028(app);
         bool done = false;
         keys.script("Ctrl+F8")
             .then([&] { arm(); })
             .script("T")
             .then([&] {
               disarm();
               const std::string shown = keys.text();
               done = shown.find("Wzorce z poprzedniego roku zostały skopiowane.") != std::string::npos;
               // told failed: some copied, or none (the copy's own file could not be looked at)
               if (!done && shown.find("Nie wszystkie wzorce zostały skopiowane !") == std::string::npos &&
                   shown.find("Brak możliwości skopiowania wzorców kalendarzy.") == std::string::npos)
                 throw std::runtime_error("the copy told nothing: " + shown);
               keys.script("Enter Esc");
             });
         app.rt.CLOSE_SET_("MAIN");
         // a failure out of the list is told by the menu that called it,
         // after what the copy told
         try {
           calendars::ED_WZORCE(app, Value("e"));
         } catch (const core::Error&) {
         }
         return done;
       }},
  };
  return all;
}

// How the change's process is stopped: killed at a call, or the call
// failing (once, or with every later one).
struct Stop {
  bool kill = false;
  int error = 0;
  bool onward = false;
  unsigned ops = fio::kAnyOp;
};

class TemplateGroups : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    calendars::registerOptions(app());
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kModes));
    for (const char* t : {"WZORCE", "WZ_GODZ", "WZ_GODZ2"}) {
      const std::string dbf = app().ws.find(t)->table().path();
      for (const char* ext : {".dbf", ".cdx"}) paths.push_back(dbf.substr(0, dbf.size() - 4) + ext);
    }
    dir = fs::path(paths[0]).parent_path();
    rt().CLOSE_SET_("MAIN");
    saved = root / "saved_tables";
    fs::create_directories(saved);
    for (const std::string& f : paths) fs::copy_file(f, saved / fs::path(f).filename());
    for (const auto& e : fs::directory_iterator(dir)) before.insert(e.path().filename().string());
    work = root / "work";
    fs::create_directories(work);
  }
  // The tables as saved; whatever a round left beside them goes.
  void restore() {
    for (const std::string& f : paths)
      fs::copy_file(saved / fs::path(f).filename(), f, fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(dir))
      if (!before.count(e.path().filename().string())) fs::remove_all(e.path());
  }

  std::vector<std::string> paths;
  fs::path dir, saved, work;
  std::set<std::string> before;
  std::uint32_t recordOfTarget = 0;
};

// The station making the change: a process that starts the program once
// and, for each round ('r'), makes the change in a child of its own on the
// tables opened there, with the fault written in the file "stop": 'd' told
// done, 'f' told failed, 'k' killed, 'x' anything else (with the reason in
// the file "why"). With a count, the calls it made go to the file "calls",
// one line each.
class ChangingStation : public zntest::ChildStation {
public:
  ChangingStation(const fs::path& root, const fs::path& work, const Change& c)
      : ChildStation([root, work, &c]() -> Answer {
          term::HeadlessBackend* keys = nullptr;
          auto program = std::shared_ptr<context::Program>(testkit::makeProgram(root, &keys, {}, calendars::registerOptions));
          auto frame = std::make_shared<vars::Store::Frame>(program->app().vars);
          shell::prepareRun(program->app());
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
                context::App& app = program->app();
                if (!app.rt.OPEN_SET_(kTables, kModes)) throw std::runtime_error("open");
                std::optional<fio::FaultScope> scope;
                auto arm = [&] { scope.emplace(fault); };
                auto disarm = [&] {
                  if (count && scope) writeFile(work / "calls", scope->trace());
                  scope.reset();
                };
                const bool done = c.run(app, *keys, arm, disarm);
                disarm();
                code = done ? 0 : 1;
                app.rt.shutdown();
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

// A reader that opens the tables afresh for each look ('f'): what it reads
// goes to the file "fresh", the target's field to "probe".
class FreshReader : public zntest::ChildStation {
public:
  FreshReader(const fs::path& root, const fs::path& work, const Target& t, std::uint32_t rec)
      : ChildStation([root, work, t, rec]() -> Answer {
          return [root, work, t, rec](char) {
            try {
              TableStation s(root);
              const std::string seen = view(s.ws);
              dbf::Area& a = *s.ws.find(t.alias);
              a.goTo(rec ? rec : a.recCount());
              const Value v = a.get(t.field);
              writeFile(work / "fresh", seen);
              writeFile(work / "probe", core::ALLTRIM(v.isNumber() ? core::STR(v.num(), 3) : core::textOr(v)));
            } catch (const std::exception& e) {
              writeFile(work / "fresh", std::string("error: ") + e.what());
            }
            return 'y';
          };
        }) {}
};

// The station beside the change: opens the tables before it ('o'), writes
// what it reads to the file "beside" ('v'), and writes the target ('c'),
// answering 'y' when written.
class BesideStation : public zntest::ChildStation {
public:
  BesideStation(const fs::path& root, const fs::path& work, const Target& t)
      : ChildStation([root, work, t]() -> Answer {
          fio::setLockWaitLimit(5000);
          auto s = std::make_shared<std::optional<TableStation>>();
          auto rec = std::make_shared<std::uint32_t>(0);
          return [root, s, rec, work, t](char c) {
            try {
              if (c == 'o') {
                s->reset();
                s->emplace(root);
                *rec = t.year ? targetRecord((*s)->ws, t) : 0;
                return 'y';
              }
              dbf::Workspace& ws = (*s)->ws;
              if (c == 'v') {
                writeFile(work / "beside", view(ws));
                return 'y';
              }
              dbf::Area& a = *ws.find(t.alias);
              const std::uint32_t r = *rec ? *rec : a.recCount();
              if (!a.lock(r, true)) return 'n';
              a.goTo(r);
              a.put(t.field, stationValue(t));
              a.save();
              a.unlock(r);
              return 'y';
            } catch (const std::exception& e) {
              writeFile(work / "beside", std::string("error: ") + e.what());
              return 'e';
            }
          };
        }) {}
};

// How the change's process is stopped, for each test: a kill at every call
// that changes a file (a kill at any other call leaves the files as the
// next such call finds them), a call failing once (ENOSPC, EIO) and a fault
// that stays (a disk full from a call on, a device gone from a call on), at
// every call of the kinds it fails.
// The calls k to stop at, of the n the change makes: every one with
// ZN_EVERY_CALL set, else at most 40 spread evenly (12 on a share model,
// where each call is a round trip; fewer where the change caps them), the
// first and last among them.
std::vector<long> roundsOf(long n, long cap = 0) {
  const char* every = std::getenv("ZN_EVERY_CALL");
  long most = every && *every ? n : std::getenv("SHARE_US") ? 12 : 40;
  if (cap > 0 && !(every && *every)) most = std::min(most, cap);
  std::vector<long> ks;
  for (long i = 0; i < std::min(n, most); ++i) ks.push_back(most >= n ? i + 1 : 1 + i * (n - 1) / (most - 1));
  return ks;
}

const Stop kStops[] = {{true, 0, false, fio::kWrite | fio::kTruncate | fio::kRename | fio::kUnlink},
                       {false, ENOSPC, false},
                       {false, EIO, false},
                       {false, ENOSPC, true, fio::kWrite | fio::kSync | fio::kTruncate},
                       {false, EIO, true, fio::kAnyOp & ~fio::kLock}};
const char* const kStopNames[] = {"Killed", "DiskFullOnce", "DeviceErrorOnce", "DiskFullOnward", "DeviceGone"};

class TemplateGroupRounds : public TemplateGroups,
                            public ::testing::WithParamInterface<std::pair<std::size_t, std::size_t>> {};

TEST_P(TemplateGroupRounds, EveryReaderFindsTheChangeWholeOrAbsentAsToldAndTheLaterChangeKept) {
  const Change& c = changes()[GetParam().first];
  const Stop& stop = kStops[GetParam().second];
  const std::string pattern = dir.string() + "/*";
  // the tables before, and as the whole change leaves them
  restore();
  {
    TableStation s(root);
    recordOfTarget = c.target.year ? targetRecord(s.ws, c.target) : 0;
  }
  ChangingStation changing(root, work, c);
  BesideStation beside(root, work, c.target);
  FreshReader reader(root, work, c.target, recordOfTarget);
  auto fresh = [&] {
    EXPECT_EQ(reader.send('f'), 'y');
    return std::pair{readFile(work / "fresh"), readFile(work / "probe")};
  };
  const std::string none = fresh().first;
  ASSERT_EQ(none.rfind("error", 0), std::string::npos) << none;
  ASSERT_EQ(changing.change(work, {stop.ops, pattern, -1}, true), 'd') << readFile(work / "why");
  const std::string whole = fresh().first;
  ASSERT_NE(none, whole);
  const std::string trace = readFile(work / "calls");
  const long calls = static_cast<long>(std::count(trace.begin(), trace.end(), '\n'));
  ASSERT_GT(calls, 5);
  int done = 0;
  for (long k : roundsOf(calls, c.rounds)) {
    SCOPED_TRACE(std::string(stop.kill ? "killed at" : "failing at") + " call " + std::to_string(k) + " of " +
                 std::to_string(calls) + (stop.onward ? " and on" : ""));
    restore();
    ASSERT_EQ(beside.send('o'), 'y') << readFile(work / "beside");
    ASSERT_EQ(beside.send('v'), 'y');
    ASSERT_EQ(readFile(work / "beside"), none);
    fio::Fault f{stop.ops, pattern, k, stop.error};
    f.kill = stop.kill;
    f.onward = stop.onward;
    const char told = changing.change(work, f);
    ASSERT_NE(told, 'x') << readFile(work / "why");
    done += told == 'd';
    const std::string expected = told == 'd' ? "whole" : "none";
    // the station open all along reads it whole or absent, as told
    ASSERT_EQ(beside.send('v'), 'y');
    const std::string besideSaw = verdict(readFile(work / "beside"), none, whole);
    if (told == 'k') {
      EXPECT_TRUE(besideSaw == "none" || besideSaw == "whole") << besideSaw;
    } else {
      EXPECT_EQ(besideSaw, expected);
    }
    // then it changes a record of the group, and a fresh open in another
    // process finds the same, with that change
    EXPECT_EQ(beside.send('c'), 'y') << readFile(work / "beside");
    const auto [seen, probe] = fresh();
    EXPECT_EQ(verdict(seen, none, whole), besideSaw);
    EXPECT_EQ(probe, c.target.year ? "77" : "Zmiana drugiego stanowiska");
    if (HasFailure()) return;
  }
  // a single fault at the last calls leaves the change done (on the share
  // models a walk looks again as its lease runs out, so the calls a change
  // makes vary from run to run and the last ones counted may be earlier ones)
  if (!stop.kill && !stop.onward && !std::getenv("SHARE_US")) {
    EXPECT_GT(done, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ChangesAndStops, TemplateGroupRounds, ::testing::ValuesIn([] {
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
