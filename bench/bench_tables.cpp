// Table engine against SQLite on the same data: appends with two indexes,
// random seeks, a walk in index order and the rebuild of both indexes, for
// exclusive and shared opens. Prints each time as a ratio to SQLite.
//
//   bench-tables [--rows N] [--keep DIR]
//
// The shared appends run in one bulk section (file lock held, records and
// index pages written back at its end), as SQLite's run in one transaction.
// Exclusive mode is also set beside SQLite at its fastest for one user
// (exclusive locking, WAL journal).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"

namespace {

using bench::check;
using bench::Clock;
using bench::Row;
using bench::since;

// Seconds for each phase. rebuild stays 0 when a run does not measure it, as in shared mode.
struct Times {
  double append = 0, seek = 0, walk = 0, rebuild = 0;
};

// ---------------------------------------------------------------- SQLite

Times runSqlite(const std::vector<Row>& rows, const std::vector<std::size_t>& probes, const std::string& dir,
                 bool alone = false) {
  // Each phase has its own clock start, and statements are prepared before it, so compiling SQL is
  // not timed. With alone set, the connection uses exclusive locking and WAL; the work is
  // otherwise identical.
  Times t;
  const std::string file = dir + "/bench.sqlite";
  // Both SQLite runs use this file name, and the schema's CREATE TABLE would fail on a database
  // that already has t. The WAL side files go with it.
  std::filesystem::remove(file);
  std::filesystem::remove(file + "-wal");
  std::filesystem::remove(file + "-shm");
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db, "open");
  // Locking mode is set before WAL is first used; in that order SQLite keeps the WAL index in its
  // own memory instead of a shared-memory file.
  if (alone)
    check(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr), db,
          "pragma");
  // The indexes exist before the first insert, so the append time includes their upkeep.
  check(sqlite3_exec(db, bench::kRowSchema, nullptr, nullptr, nullptr), db, "create");
  long sum = 0;
  {
    // The block finalizes the statement at its end; sqlite3_close refuses to close a connection
    // that still has unfinalized statements.
    bench::Stmt ins(db, bench::kInsertRow);
    auto t0 = Clock::now();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (const Row& r : rows) bench::insertRow(ins, r);
    // The commit is inside the timed span, so writing the transaction out counts as part of the
    // append.
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    t.append = since(t0);
  }
  {
    bench::Stmt sel(db, bench::kSeekRow);
    auto t0 = Clock::now();
    for (std::size_t i : probes) {
      // The key has the form of the indexed expression nr_prac || data: "00001" and "20200222"
      // give "0000120200222". The query repeats that expression so that SQLite can use the index.
      sel.text(1, rows[i].nr_prac + rows[i].data);
      if (sel.step()) sum += sqlite3_column_int(sel.s, 0);
      sel.reset();
    }
    t.seek = since(t0);
  }
  {
    bench::Stmt sel(db, bench::kWalkRows);
    auto t0 = Clock::now();
    while (sel.step()) sum += sqlite3_column_int(sel.s, 0);
    t.walk = since(t0);
  }

  auto t0 = Clock::now();
  check(sqlite3_exec(db, "REINDEX t_prac; REINDEX t_nazw;", nullptr, nullptr, nullptr), db, "reindex");
  t.rebuild = since(t0);
  sqlite3_close(db);
  std::filesystem::remove(file);
  std::filesystem::remove(file + "-wal");
  std::filesystem::remove(file + "-shm");
  // Ties the sum to the output, so the compiler cannot discard the additions in the read loops.
  if (sum == 42) std::puts("");
  return t;
}

// ---------------------------------------------------------------- tables

Times runTables(const std::vector<Row>& rows, const std::vector<std::size_t>& probes, const std::string& dir,
                dbf::Share share) {
  // Follows the same phases as runSqlite with the same rows and probes, but also checks that every
  // seek hits and the walk is complete. The files are left in dir after closing, which is what
  // lets --keep retain them.
  Times t;
  const std::string file = dir + "/prac.dbf";
  // Clears the table and index of an earlier run, including the shared run when both use the same
  // directory.
  std::filesystem::remove(file);
  std::filesystem::remove(dir + "/prac.cdx");
  vars::Store store;
  expr::Registry reg;
  expr::registerBuiltins(reg);
  dbf::Workspace ws;
  expr::Context ctx(store, reg, &ws, &ws.tableFunctions());
  // The index keys call DTOS and UPPER, so the expression context is attached before
  // createRowTable builds the tags.
  ws.useExpressions(ctx);
  bench::createRowTable(ws, file);
  dbf::Area& a = ws.open(file, "prac", share);
  bench::RowWriter writer(a);
  const int fGodz = writer.godz();
  // Dates are converted ahead of the clock, leaving only the engine's work in the append time.
  std::vector<core::Date> dates;
  dates.reserve(rows.size());
  for (const Row& r : rows) dates.push_back(bench::toDate(r.data));

  auto t0 = Clock::now();
  // One bulk section, as SQLite gets one transaction.
  if (!a.beginBulk()) throw core::Error(core::ErrorKind::Lock, "bench", "file lock refused");
  for (std::size_t i = 0; i < rows.size(); ++i) writer.append(rows[i], dates[i]);
  // Unlocking, commit and flush stay within the timed span, matching SQLite's timed COMMIT. Moving
  // them out would make the ratio unfair.
  a.unlockAll();
  a.commit();
  a.table().flush();
  t.append = since(t0);

  // Selects PRACDATA, the first tag created, for both the seeks and the walk.
  a.setOrder(1);
  double sum = 0;
  core::Value v, key;
  std::size_t misses = 0;
  t0 = Clock::now();
  for (std::size_t i : probes) {
    // r.data is already yyyymmdd, the form DTOS produces, so plain concatenation matches the index
    // key.
    key.setString(rows[i].nr_prac + rows[i].data);
    if (a.seek(key)) {
      a.get(fGodz, v);
      sum += v.num();
    } else {
      // Probes are indexes into rows, so each key exists and any miss points to a broken index or
      // append.
      ++misses;
    }
  }
  t.seek = since(t0);

  std::size_t n = 0;
  t0 = Clock::now();
  for (a.goTop(); !a.eof(); a.skip()) {
    a.get(fGodz, v);
    sum += v.num();
    ++n;
  }
  t.walk = since(t0);

  // Only the exclusive run rebuilds; main prints a dash for the shared one.
  if (share == dbf::Share::Exclusive) {
    t0 = Clock::now();
    a.reindex();
    t.rebuild = since(t0);
  }
  ws.closeAll();
  // A mismatch is reported on stderr only; the times are still returned and the exit status does
  // not change.
  if (misses || n != rows.size())
    std::fprintf(stderr, "check failed: %zu seeks missed, walk saw %zu of %zu\n", misses, n, rows.size());
  if (sum == 42) std::puts("");
  return t;
}

}  // namespace

// Runs SQLite twice, then the tables shared and exclusive, and prints each against the plain
// SQLite run. Returns 2 for bad arguments and 1 for a failure.
int main(int argc, char** argv) {
  std::size_t rows = 200000;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given last without its value falls through to the usage message. Text that is not
    // a number parses as 0, which becomes one row below.
    if (a == "--rows" && i + 1 < argc) rows = static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench-tables [--rows N] [--keep DIR]\n");
      return 2;
    }
  }
  // Zero would be a division by zero when the probes are drawn.
  if (rows == 0) rows = 1;
  std::string tmpl = (std::filesystem::temp_directory_path() / "bench_tables_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string tmp = tmpl;
  if (!keep.empty()) std::filesystem::create_directories(keep);
  try {
    auto data = bench::makeRows(rows);
    // The probe count is fixed whatever the row count, so rows can repeat. One list serves all
    // four runs.
    std::vector<std::size_t> probes(200000);
    std::mt19937 rng(7);
    for (auto& p : probes) p = rng() % rows;

    Times sql = runSqlite(data, probes, tmp);
    Times alone = runSqlite(data, probes, tmp, true);
    Times sh = runTables(data, probes, tmp, dbf::Share::Shared);
    // Only the exclusive run writes to the kept directory; everything in tmp is deleted at the
    // end.
    Times ex = runTables(data, probes, keep.empty() ? tmp : keep, dbf::Share::Exclusive);

    std::printf("%zu rows, %zu seeks; times in seconds (ratio to SQLite)\n", rows, probes.size());
    std::printf("%-10s %22s %22s %22s %22s\n", "", "append", "seek", "walk", "rebuild");
    // Ratios are time over SQLite time, so below 1 is faster: 0.5 s against 2.0 s prints 0.250.
    auto line = [&](const char* name, const Times& t, bool rebuild) {
      std::printf("%-10s %10.3f (%8.3f) %10.3f (%8.3f) %10.3f (%8.3f)", name, t.append, t.append / sql.append,
                  t.seek, t.seek / sql.seek, t.walk, t.walk / sql.walk);
      if (rebuild) std::printf(" %10.3f (%8.3f)\n", t.rebuild, t.rebuild / sql.rebuild);
      else std::printf(" %22s\n", "-");
    };
    std::printf("%-10s %10.3f %11s %10.3f %11s %10.3f %11s %10.3f\n", "sqlite", sql.append, "", sql.seek, "",
                sql.walk, "", sql.rebuild);
    line("exclusive", ex, true);
    line("shared", sh, false);
    std::printf("%-10s %10.3f %11s %10.3f %11s %10.3f %11s %10.3f\n", "sqlite-ex", alone.append, "", alone.seek, "",
                alone.walk, "", alone.rebuild);
    std::printf("exclusive to sqlite-ex: append %.3f seek %.3f walk %.3f rebuild %.3f\n", ex.append / alone.append,
                ex.seek / alone.seek, ex.walk / alone.walk, ex.rebuild / alone.rebuild);
    // The targets are printed for the reader to compare; no code tests them against the results.
    std::printf("targets: exclusive to sqlite-ex seek <= 0.35 walk <= 0.1\n");
    std::printf("targets: exclusive append <= 0.15 seek <= 0.04 walk <= 0.03 rebuild <= 0.25; "
                "shared append <= 0.3 seek <= 0.25 walk <= 0.5\n");
    std::printf("ratios: append %.3f seek %.3f walk %.3f rebuild %.3f shared-append %.3f shared-seek %.3f "
                "shared-walk %.3f\n",
                ex.append / sql.append, ex.seek / sql.seek, ex.walk / sql.walk, ex.rebuild / sql.rebuild,
                sh.append / sql.append, sh.seek / sql.seek, sh.walk / sql.walk);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-tables: %s\n", e.what());
    std::filesystem::remove_all(tmp);
    return 1;
  }
  std::filesystem::remove_all(tmp);
  return 0;
}
