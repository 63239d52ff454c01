// The changes of the template tables written as one group (a template's
// delete, year move and copy, the copy of last year's templates, the year
// grid's save), each made by a station in a child process that a file fault
// stops: killed at a call, a call failing once, or every call failing from
// one on (a disk that stays full, a device gone). Beside it a station that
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
std::string view(context::App& app) {
  std::vector<std::string> lines;
  for (const auto& [alias, fields] :
       std::vector<std::pair<const char*, std::vector<const char*>>>{
           {"WZORCE", {"rok", "nr_wz", "sl_kal", "mies_1", "mies_2"}},
           {"WZ_GODZ", {"rok", "nr_wz", "mies", "nom_dni", "nom_godz", "dzien_1", "dzien_2"}},
           {"WZ_GODZ2", {"rok", "nr_wz", "mies", "nom_godz", "dzien_1"}}}) {
    dbf::Area& a = *app.ws.find(alias);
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

std::uint32_t targetRecord(context::App& app, const Target& t) {
  dbf::Area& a = *app.ws.find(t.alias);
  if (!t.year) return a.recCount();
  a.setOrder(1);
  if (!a.seek(Value(calendars::yearKey(t.year) + t.nr + core::STR(2, 2)))) throw std::runtime_error("no row");
  return a.recno();
}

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
         // 8 hours on Thursday the 1st of January, and Friday the 2nd set
         // free (the second status of the list)
         keys.script("F4 \"0800\" Ctrl+W N Right Right Right Right Right Enter Down Enter")
             .then([&] { arm(); })
             .script("Ctrl+W")
             .then([&] {
               // the grid went on: the save was told failed
               disarm();
               failed = keys.text().find("Wzorzec nie został zapisany.") != std::string::npos;
               if (!failed) throw std::runtime_error("the grid went on without a word");
               keys.script("Enter Esc N");
             });
         calendars::EDYCJA_WZ(app, app.rt, false);
         return !failed;
       }},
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
               if (!done && shown.find("Wzorce z poprzedniego roku nie zostały skopiowane.") == std::string::npos)
                 throw std::runtime_error("the copy told nothing");
               keys.script("Enter Esc");
             });
         app.rt.CLOSE_SET_("MAIN");
         calendars::ED_WZORCE(app, Value("e"));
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

  // The change made in a child process with the fault armed: 'd' told
  // done, 'f' told failed, 'k' killed, 'x' anything else (with the reason in
  // the file "why"). With count, the calls it made are written to "calls",
  // one line each.
  char runChange(const Change& c, const std::optional<fio::Fault>& fault, bool count = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int code = 3;
      try {
        term::HeadlessBackend* keys = nullptr;
        auto program = testkit::makeProgram(root, &keys, {}, calendars::registerOptions);
        context::App& app = program->app();
        vars::Store::Frame frame(app.vars);
        shell::prepareRun(app);
        if (!app.rt.OPEN_SET_(kTables, kModes)) throw std::runtime_error("open");
        std::optional<fio::FaultScope> scope;
        auto arm = [&] {
          if (fault) scope.emplace(*fault);
        };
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
  }

  // What a fresh process reads, and the target's field.
  std::pair<std::string, std::string> freshView(const Target& t) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int code = 1;
      try {
        testkit::StationProgram s(root);
        if (!s.app().rt.OPEN_SET_(kTables, kModes)) throw std::runtime_error("open");
        const std::string seen = view(s.app());
        dbf::Area& a = *s.app().ws.find(t.alias);
        a.goTo(t.year ? recordOfTarget : a.recCount());
        writeFile(work / "fresh", seen);
        const Value v = a.get(t.field);
        writeFile(work / "probe", core::ALLTRIM(v.isNumber() ? core::STR(v.num(), 3) : core::textOr(v)));
        s.app().rt.shutdown();
        code = 0;
      } catch (const std::exception& e) {
        writeFile(work / "fresh", std::string("error: ") + e.what());
      }
      ::_exit(code);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return {readFile(work / "fresh"), readFile(work / "probe")};
  }

  std::vector<std::string> paths;
  fs::path dir, saved, work;
  std::set<std::string> before;
  std::uint32_t recordOfTarget = 0;
};

// The station beside the change: opens the tables before it ('v' writes
// what it reads to "beside"; 'c' writes the target, answering 'y' when
// written).
class BesideStation : public zntest::ChildStation {
public:
  BesideStation(const fs::path& root, const fs::path& work, const Target& t)
      : ChildStation([root, work, t]() -> Answer {
          auto s = std::make_shared<testkit::StationProgram>(root);
          if (!s->app().rt.OPEN_SET_(kTables, kModes)) throw std::runtime_error("open");
          fio::setLockWaitLimit(5000);
          const std::uint32_t rec = t.year ? targetRecord(s->app(), t) : 0;
          return [s, work, t, rec](char c) {
            context::App& app = s->app();
            try {
              if (c == 'v') {
                writeFile(work / "beside", view(app));
                return 'y';
              }
              dbf::Area& a = *app.ws.find(t.alias);
              const std::uint32_t r = rec ? rec : a.recCount();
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
    testkit::StationProgram s(root);
    ASSERT_TRUE(s.app().rt.OPEN_SET_(kTables, kModes));
    recordOfTarget = c.target.year ? targetRecord(s.app(), c.target) : 0;
    s.app().rt.shutdown();
  }
  const std::string none = freshView(c.target).first;
  ASSERT_EQ(none.rfind("error", 0), std::string::npos) << none;
  fio::Fault counting{stop.ops, pattern, -1};
  counting.trace = true;
  ASSERT_EQ(runChange(c, counting, true), 'd') << readFile(work / "why");
  const std::string whole = freshView(c.target).first;
  ASSERT_NE(none, whole);
  const std::string trace = readFile(work / "calls");
  const long calls = static_cast<long>(std::count(trace.begin(), trace.end(), '\n'));
  ASSERT_GT(calls, 5);
  int done = 0;
  for (long k = 1; k <= calls; ++k) {
    SCOPED_TRACE(std::string(stop.kill ? "killed at" : "failing at") + " call " + std::to_string(k) + " of " +
                 std::to_string(calls) + (stop.onward ? " and on" : ""));
    restore();
    BesideStation beside(root, work, c.target);
    ASSERT_EQ(beside.send('v'), 'y');
    ASSERT_EQ(readFile(work / "beside"), none);
    fio::Fault f{stop.ops, pattern, k, stop.error};
    f.kill = stop.kill;
    f.onward = stop.onward;
    const char told = runChange(c, f);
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
    // then it changes a record of the group, and a fresh process finds
    // the same, with that change
    EXPECT_EQ(beside.send('c'), 'y') << readFile(work / "beside");
    const auto [fresh, probe] = freshView(c.target);
    EXPECT_EQ(verdict(fresh, none, whole), besideSaw);
    EXPECT_EQ(probe, c.target.year ? "77" : "Zmiana drugiego stanowiska");
    if (HasFailure()) return;
  }
  // a fault that stays fails every round; a kill or a single fault at the
  // last calls leaves the change done
  if (!stop.onward) EXPECT_GT(done, 0);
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
