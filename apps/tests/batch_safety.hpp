// Batch runs killed in the middle: a run is made in a child process that the
// file layer kills (SIGKILL) at its n-th change of a file; the parent then
// opens what is left and checks it. Every table of the tree must open with
// each record readable and each order of its index holding exactly the
// visible records its condition takes.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "payroll/transfer.hpp"
#include "suite/scoped.hpp"
#include "testkit/zunta_fixture.hpp"
#include "vars/memfile.hpp"
#include "zunta/registry.hpp"

namespace safety {

namespace fs = std::filesystem;
using core::Value;

// The calls that change files.
inline constexpr unsigned kChanges = core::fio::kWrite | core::fio::kTruncate | core::fio::kRename | core::fio::kUnlink;

using StationRun = std::function<void(context::App&, term::HeadlessBackend&)>;

// ZUNTA on root as its start-up leaves it, for a run or a check.
class Station {
public:
  explicit Station(const fs::path& root)
      : program_(testkit::makeProgram(root, &keys,
                                      [this](suite::RuntimeOptions& o) {
                                        o.message = [this](const std::vector<std::string>& l) {
                                          for (const auto& line : l) messages += line + "\n";
                                        };
                                      })),
        frame_(program_->runtime().vars()) {
    zunta::registerSubsystems(program_->app());
    shell::prepareRun(program_->app());
  }
  context::App& app() { return program_->app(); }
  std::string screen() { return program_->console().screen().dump(); }
  term::HeadlessBackend* keys = nullptr;
  std::string messages;  // every message box's lines

private:
  std::unique_ptr<context::Program> program_;
  vars::Store::Frame frame_;
};

// A body run in a child process: `arm` installs the file fault (call it
// when the run proper starts); the body's result goes back to the parent.
using Body = std::function<long(const std::function<void()>& arm)>;

struct ChildEnd {
  bool killed = false;
  long result = -1;  // -1: the child died without a result; -2: it threw
};

// Runs body in a child whose n-th file change kills it (n == 0: never; n < 0:
// changes only counted, the count being the result, or -1 when the body did
// not end with 0).
inline ChildEnd inChild(long n, const Body& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t kid = ::fork();
  if (kid == 0) {
    ::close(fds[0]);
    long result = -1;
    try {
      std::optional<core::fio::FaultScope> fault;
      result = body([&] {
        if (n != 0) fault.emplace(core::fio::Fault{kChanges, "", n > 0 ? n : -1, EIO, false, n > 0});
      });
      if (n < 0) result = result == 0 && fault ? fault->calls() : -1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "run: %s\n", e.what());
      result = -2;
    }
    (void)!::write(fds[1], &result, sizeof result);
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  if (::read(fds[0], &end.result, sizeof end.result) != sizeof end.result) end.result = -1;
  ::close(fds[0]);
  int st = 0;
  ::waitpid(kid, &st, 0);
  end.killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
  return end;
}

// A run of ZUNTA on root: the body returns 0 when it ended as it should.
inline Body onStation(const fs::path& root, const StationRun& run) {
  return [root, run](const std::function<void()>& arm) -> long {
    Station s(root);
    arm();
    run(s.app(), *s.keys);
    return 0;
  };
}

// The transfer of a month to payroll through the demo's transfer table, for
// every employee; false when its tables cannot be opened. Errors it counts
// end it with core::IoError.
inline bool transferMonth(context::App& app, int year, int month) {
  app.vars.assign("QOX_alfa", Value(false));
  suite::TableSet set(app.rt, payroll::runTableNames(false), payroll::kRunTableModes);
  if (!set) return false;
  const core::Date from = core::makeDate(year, month, 1);
  payroll::Transfer t(app, {false, from, core::EOM(from), year, month, "T   1"});
  t.askClosed = [](const std::string&) { return payroll::kNo; };
  dbf::Area& m = *app.ws.find("MAIN");
  m.setOrder(1);
  for (m.goTop(); !m.eof(); m.skip()) {
    const std::uint32_t rec = m.recno();
    t.employee();
    m.goTo(rec);
  }
  m.unlockAll();
  if (t.counts().bledy) throw core::IoError("transfer", "errors counted");
  return true;
}

// Runs `run` on root in a child process, killed at its n-th file change
// (n == 0: never). True when it was killed; a run that ended by itself must
// have ended without an exception.
inline bool runKilledAt(long n, const Body& body) {
  const ChildEnd e = inChild(n, body);
  if (e.killed) return true;
  EXPECT_EQ(e.result, 0) << "kill point " << n;
  return false;
}
inline bool runKilledAt(const fs::path& root, long n, const StationRun& run) { return runKilledAt(n, onStation(root, run)); }

// The file changes of a whole run (made in a child): the run is made, so the
// tree is left as a whole run leaves it; -1 when the run failed.
inline long changesOf(const Body& body) { return inChild(-1, body).result; }
inline long changesOf(const fs::path& root, const StationRun& run) { return changesOf(onStation(root, run)); }

// Up to `most` kill points spread over 1..total, the first and last ones
// always among them.
inline std::vector<long> killPoints(long total, long most = 24) {
  std::set<long> s;
  for (long n = 1; n <= std::min(total, 2L); ++n) s.insert(n);
  for (long i = 0; i < most; ++i) s.insert(1 + (total - 1) * i / std::max(1L, most - 1));
  s.insert(total);
  s.erase(0);
  return {s.begin(), s.end()};
}

// What is wrong with one open table: records that cannot be read, orders
// that do not hold exactly its visible records.
inline std::string tableFaults(dbf::Workspace& ws, dbf::Area& a) {
  std::string out;
  const std::string name = a.alias();
  std::vector<std::uint32_t> visible;
  try {
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip()) {
      for (int p = 1; p <= a.fieldCount(); ++p) (void)a.get(p);
      visible.push_back(a.recno());
    }
  } catch (const std::exception& e) {
    return name + ": record " + std::to_string(a.recno()) + " unreadable: " + e.what() + "\n";
  }
  for (int o = 1; o <= a.orderCount(); ++o) {
    try {
      a.setOrder(o);
      const std::string cond = a.orderFor(o);
      const dbf::Expr forExpr = cond.empty() ? dbf::Expr{} : ws.compile(cond, true);
      std::vector<std::uint32_t> want;
      for (std::uint32_t r : visible) {
        a.goTo(r);
        if (!forExpr || ws.eval(a, forExpr).logical()) want.push_back(r);
      }
      std::vector<std::uint32_t> got;
      for (a.goTop(); !a.eof(); a.skip()) got.push_back(a.recno());
      std::vector<std::uint32_t> sorted = got;
      std::sort(sorted.begin(), sorted.end());
      if (sorted != want)
        out += name + " order " + a.orderName(o) + ": " + std::to_string(got.size()) + " entries for " +
               std::to_string(want.size()) + " records\n";
      // each record is found by its own key
      for (std::uint32_t r : want) {
        a.goTo(r);
        const Value key = a.keyValue();
        bool found = a.seek(key);
        while (found && !a.eof() && a.recno() != r && a.keyValue() == key) a.skip();
        if (!found || a.eof() || a.recno() != r) {
          out += name + " order " + a.orderName(o) + ": record " + std::to_string(r) + " not found by its key\n";
          break;
        }
      }
    } catch (const std::exception& e) {
      out += name + " order " + a.orderName(o) + ": " + e.what() + "\n";
    }
  }
  a.setOrder(0);
  return out;
}

inline std::string bytesOf(const fs::path& p) {
  std::error_code ec;
  if (!fs::exists(p, ec)) return {};
  return core::fio::readFile(p.string(), "check");
}

// Whether a table's files (table, index, memo) differ from those under base.
inline bool tableChanged(const fs::path& table, const fs::path& root, const fs::path& base) {
  for (const char* ext : {".dbf", ".cdx", ".dbt", ".DBF", ".CDX", ".DBT"}) {
    fs::path p = table;
    p.replace_extension(ext);
    if (bytesOf(p) != bytesOf(base / fs::relative(p, root))) return true;
  }
  return false;
}

// Every table and memory file under root (those that differ from base's
// when base is given), checked through a program on it.
inline std::string treeFaults(const fs::path& root, const fs::path& base = {}) {
  std::string out;
  Station s(root);
  dbf::Workspace& ws = s.app().ws;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    const std::string ext = core::LOWER(p.extension().string());
    if (!base.empty() && ext == ".dbf" && !tableChanged(p, root, base)) continue;
    try {
      if (ext == ".dbf") {
        dbf::Area& a = ws.open(p.string(), "CHECKED", dbf::Share::Shared);
        out += tableFaults(ws, a);
        ws.close("CHECKED");
      } else if (ext == ".xpf") {
        (void)vars::readMemFile(p);
      }
    } catch (const std::exception& e) {
      out += fs::relative(p, root).string() + ": " + e.what() + "\n";
      if (ws.find("CHECKED")) ws.close("CHECKED");
    }
  }
  return out;
}

// The visible records of tables (by alias), each a line of its fields; the
// fields named in `skip` left out. Sorted, so that the order records were
// appended in does not count.
inline std::map<std::string, std::vector<std::string>> contents(const fs::path& root,
                                                                  const std::vector<std::string>& tables,
                                                                  const std::set<std::string>& skip = {}) {
  std::map<std::string, std::vector<std::string>> out;
  Station s(root);
  for (const std::string& t : tables) {
    suite::TableSet set(s.app().rt, t, "S");
    dbf::Area* a = s.app().ws.find(t);
    if (!a) {
      ADD_FAILURE() << "cannot open " << t;
      continue;
    }
    auto& rows = out[t];
    a->setOrder(0);
    for (a->goTop(); !a->eof(); a->skip()) {
      std::string row;
      for (int p = 1; p <= a->fieldCount(); ++p) {
        if (skip.count(core::UPPER(a->field(p).name))) continue;
        const Value v = a->get(p);
        row += "|" + (v.isString()    ? core::TRIM(v.str())
                      : v.isNumber()  ? core::STR(v.num(), 14, 4)
                      : v.isDate()    ? std::to_string(v.date().jd)
                      : v.isLogical() ? std::string(v.logical() ? "T" : "F")
                                      : std::string("?"));
      }
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

// The rows in which two contents differ ("" when none), at most a few.
inline std::string differences(const std::map<std::string, std::vector<std::string>>& got,
                               const std::map<std::string, std::vector<std::string>>& want) {
  std::string out;
  int shown = 0;
  for (const auto& [t, rows] : want) {
    const auto it = got.find(t);
    const std::vector<std::string> none;
    const std::vector<std::string>& have = it == got.end() ? none : it->second;
    std::vector<std::string> missing, extra;
    std::set_difference(rows.begin(), rows.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), rows.begin(), rows.end(), std::back_inserter(extra));
    for (const auto& r : missing)
      if (shown++ < 4) out += t + " wanted: " + r + "\n";
    for (const auto& r : extra)
      if (shown++ < 8) out += t + " found:  " + r + "\n";
    if (!missing.empty() || !extra.empty())
      out += t + ": " + std::to_string(missing.size()) + " rows missing, " + std::to_string(extra.size()) + " more\n";
  }
  return out;
}

// A copy of a directory tree in a new temporary directory, removed with it.
class TreeCopy : public testkit::TempDir {
public:
  explicit TreeCopy(const fs::path& from) {
    fs::copy(from, path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
};

using MakeBody = std::function<Body(const fs::path& root)>;

// The run (made by `make` on a copy of base) killed at points spread over
// its changes of files: after each kill the tree is sound and `tables`
// hold what `allowed` accepts, and a whole run made then leaves them as a
// whole run from the start does.
inline void sweepKills(const fs::path& base, const MakeBody& make, const std::vector<std::string>& tables,
                       const std::function<bool(const fs::path&)>& allowed = {}, long most = 6) {
  TreeCopy whole(base);
  const long total = changesOf(make(whole.path()));
  ASSERT_GT(total, 0);
  const auto after = contents(whole.path(), tables);
  int killed = 0;
  for (long n : killPoints(total, most)) {
    SCOPED_TRACE("killed at change " + std::to_string(n) + " of " + std::to_string(total));
    TreeCopy t(base);
    if (!runKilledAt(n, make(t.path()))) continue;
    ++killed;
    EXPECT_EQ(treeFaults(t.path(), base), "");
    if (allowed) { EXPECT_TRUE(allowed(t.path())); }
    EXPECT_FALSE(runKilledAt(0, make(t.path())));
    EXPECT_EQ(differences(contents(t.path(), tables), after), "");
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(killed, 0);
}
inline void sweepKills(const StationRun& run, const std::vector<std::string>& tables,
                       const std::function<bool(const fs::path&)>& allowed = {}, long most = 6) {
  sweepKills(testkit::demoTemplate(), [run](const fs::path& root) { return onStation(root, run); }, tables, allowed,
             most);
}

}  // namespace safety
