// A group run by dbf::runGroup over two tables (a put saved in each, a
// record removed, one appended, one area put into before its step) fails at
// each file call of its run, once and from that call on: in the process
// that ran it every area then moves over its records and closes, with the
// disk well again, and a fresh open in another process finds the group
// whole when it was told done and absent when told failed. A step that
// failed never leaves a change behind for a later move or close to write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/group_run.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/fault_loop.hpp"

using core::Value;
using dbf::Area;

namespace {

class GroupRunTest : public dbftest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    t = path("t.dbf");
    u = path("u.dbf");
    std::filesystem::create_directory(dir_ / "saved");
    for (const std::string& p : {t, u}) {
      make(p);
      for (const std::string& f : {p, p.substr(0, p.size() - 4) + ".cdx"})
        std::filesystem::copy_file(f, dir_ / "saved" / std::filesystem::path(f).filename());
    }
  }
  // The tables as made, no journal beside them.
  void reset() {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".jrn") fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(dir_ / "saved"))
      fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::overwrite_existing);
  }
  // Three records K1..K3 with NR 1..3, indexed on KOD; no journal left.
  static void make(const std::string& p) {
    namespace fs = std::filesystem;
    for (const std::string& f : {p, p.substr(0, p.size() - 4) + ".cdx", dbf::journalPath(p)}) fs::remove(f);
    dbf::Table::create(p, {{"KOD", 'C', 4, 0}, {"NR", 'N', 4, 0}});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", dbf::Share::Exclusive);
    a.indexOn("KOD", "KOD");
    for (int i = 1; i <= 3; ++i)
      a.appendRecord([&] {
        a.put("KOD", Value("K" + std::to_string(i)));
        a.put("NR", Value(i));
      });
  }
  // A table as an open reads it: each record's mark, KOD and NR, then the
  // live records in the KOD order.
  static std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::string view(Area& a) {
    std::string out;
    for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
      a.goTo(r);
      // a new record of a group that failed stays, marked deleted
      if (r > 3 && a.deleted()) continue;
      out += std::string(a.deleted() ? "*" : ".") + trim(a.text("KOD")) + "=" +
             std::to_string(static_cast<int>(a.number("NR"))) + " ";
    }
    a.setOrder("KOD");
    out += "|";
    for (a.goTop(); !a.eof(); a.skip()) out += " " + trim(a.text("KOD"));
    return out;
  }
  std::string fresh() const {
    return dbftest::inChild([this] {
      dbftest::FieldWorkspace ws;
      return view(ws.open(t)) + " / " + view(ws.open(u));
    });
  }

  // The group in a child process under fault f; then, the fault gone,
  // every area moves over its records and the workspace closes.
  struct Ran {
    char told = 'x';     // 'd' done, 'f' failed, 'x' the run did not end
    std::string said;    // the failure's sentence (done: what failed after)
    long calls = 0;      // the calls the fault saw
  };
  Ran run(core::fio::Fault f) const {
    f.path = dir_.string() + "/*";
    const std::string out = dbftest::inChild([&] {
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(t);
      Area& b = ws.open(u);
      for (std::uint32_t r : {2u, 3u})
        if (!a.lock(r, true) || !b.lock(r, true)) return std::string("not locked");
      std::string told;
      {
        core::fio::FaultScope scope(f);
        const dbf::GroupOutcome o = dbf::runGroup([&](dbf::GroupSteps& g) {
          a.goTo(2);
          a.put("NR", Value(20));
          g.save(a);
          g.remove(a, 3);
          // put into before its step takes it
          b.goTo(2);
          g.touch(b);
          b.put("NR", Value(20));
          g.save(b);
          b.goTo(3);
          b.put("NR", Value(30));
          g.save(b);
          g.append(b, [&] {
            b.put("KOD", Value("K4"));
            b.put("NR", Value(4));
          });
        });
        told = std::string(o.done() ? "d" : "f") + std::to_string(scope.calls()) + "\n" + o.failureText();
      }
      // what a later move or close would write
      for (Area* x : {&a, &b})
        for (x->goTop(); !x->eof(); x->skip()) {
        }
      ws.closeAll();
      return told;
    });
    Ran r;
    const auto nl = out.find('\n');
    if (out.empty() || (out[0] != 'd' && out[0] != 'f') || nl == std::string::npos) {
      r.said = out;
      return r;
    }
    r.told = out[0];
    r.calls = std::atol(out.substr(1, nl - 1).c_str());
    r.said = out.substr(nl + 1);
    return r;
  }

  std::string t, u;
};

// Every call of the writes, flushes and truncations failing once (the
// journal's write and flush and the flags' writes among them), and a
// device gone from a call on, at about fifteen calls spread over all.
TEST_F(GroupRunTest, AFailedStepLeavesNothingToWriteAndDoneIsToldDone) {
  const std::string none = fresh();
  const Ran all = run({core::fio::kAnyOp, {}, -1});
  ASSERT_EQ(all.told, 'd') << all.said;
  ASSERT_TRUE(all.said.empty()) << all.said;
  const std::string whole = fresh();
  ASSERT_EQ(whole, ".K1=1 .K2=20 *K3=3 | K1 K2 / .K1=1 .K2=20 .K3=30 .K4=4 | K1 K2 K3 K4");
  constexpr unsigned kWrites = core::fio::kWrite | core::fio::kSync | core::fio::kTruncate;
  const zntest::FaultKind kinds[] = {{EIO, false, kWrites}, zntest::kDeadDevice};
  for (const zntest::FaultKind& kind : kinds) {
    reset();
    const long calls = run({kind.ops, {}, -1}).calls;
    ASSERT_GT(calls, 10);
    const long stride = kind.onward ? std::max(1L, calls / 15) : 1;
    int done = 0, failed = 0;
    for (long k = 1; k <= calls; k += stride) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls) + (kind.onward ? " and on" : "") +
                   " failing with " + std::strerror(kind.error));
      reset();
      core::fio::Fault f{kind.ops, {}, k, kind.error};
      f.onward = kind.onward;
      const Ran r = run(f);
      ASSERT_NE(r.told, 'x') << r.said;
      done += r.told == 'd';
      failed += r.told == 'f';
      if (r.told == 'f') EXPECT_FALSE(r.said.empty());
      EXPECT_EQ(fresh(), r.told == 'd' ? whole : none) << (r.told == 'd' ? "told done" : "told failed: " + r.said);
      if (HasFailure()) return;
    }
    EXPECT_GT(failed, 0);
    // a single fault past the done mark leaves it done
    if (!kind.onward) EXPECT_GT(done, 0);
  }
}

}  // namespace
