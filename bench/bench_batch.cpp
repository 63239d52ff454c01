// The batch fill of monthly records (kind "M": register sums per item kind,
// the calendar's nominal time of days without entries, formulas) for 1,000
// employees with a month of register entries each (a second shift on Fridays
// for a quarter of them), through the fill's own code without its screen,
// beside SQLite computing the same sums per employee and kind and writing one
// row per employee. Prints both times and "ratio R" (fill over SQLite).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench_support.hpp"
#include "core/holidays.hpp"
#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "context/program.hpp"
#include "shell/startup.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/suite_tree.hpp"

namespace fs = std::filesystem;
using core::Value;

namespace {

constexpr int kEmployees = 1000, kYear = 2026, kMonth = 12;

struct Entry {
  std::string nr, kod;
  core::Date day;
  int minutes;
};

// Employees 61..1000 copied from the demo's, and a month of entries for all.
std::vector<Entry> makeData(const fs::path& root) {
  dbf::Workspace ws;
  upgrade::KeyCompiler keys(ws);
  upgrade::demo::Context c{root, ws, {}};
  const std::string presence = std::string(1, upgrade::demo::attendanceDict) + "01";
  const std::string extra = std::string(1, upgrade::demo::attendanceDict) + "02";
  {
    dbf::Area& m = c.open("MAIN");
    bench::copyEmployees(m, kEmployees);
    ws.closeAll();
  }
  std::vector<Entry> out;
  {
    dbf::Area& r = c.open("CZAS_P");
    r.zap();
    const std::string days = core::DAJ_ZAW(kMonth, kYear);
    for (int n = 1; n <= kEmployees; ++n) {
      const std::string nr = core::PADL(std::to_string(n), 5);
      for (std::size_t i = 0; i < days.size(); ++i) {
        if (days[i] != '0') continue;
        const core::Date d = core::makeDate(kYear, kMonth, static_cast<int>(i) + 1);
        out.push_back({nr, presence, d, 480});
        if (n % 4 == 0 && core::DOW(d) == 6) out.push_back({nr, extra, d, 60});
      }
    }
    r.beginBulk();
    for (const Entry& e : out) {
      r.appendBlank();
      r.put("nr_prac", Value(e.nr));
      r.put("data", Value(e.day));
      r.put("kod", Value(e.kod));
      r.put("l_godz", Value(e.minutes));
      r.commit();
    }
    r.endBulk();
    ws.closeAll();
  }
  return out;
}

double fill(const fs::path& root) {
  auto program = bench::program(root);
  context::App& app = program->app();
  vars::Store::Frame frame(app.vars);
  shell::prepareRun(app);
  const bench::FillRun run = bench::monthlyFill(app, kYear, kMonth);
  if (!run.started) return -1;
  std::printf("fill: %ld employees, %ld values; opening the tables %.3f s, employees %.3f s\n", run.counts.processed,
              run.counts.values, run.prepare, run.total - run.prepare);
  return run.total;
}

double withSqlite(const fs::path& dir, const std::vector<Entry>& entries) {
  sqlite3* db = nullptr;
  sqlite3_open((dir / "bench.sqlite").string().c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE czas(nr_prac TEXT, data TEXT, kod TEXT, l_godz REAL);"
               "CREATE INDEX czas_key ON czas(nr_prac, data);"
               "CREATE TABLE mies(nr_prac TEXT, rok INT, mies INT, d01 REAL, g01 REAL, d02 REAL, g02 REAL,"
               " d06 REAL, g06 REAL);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO czas VALUES(?,?,?,?)", -1, &ins, nullptr);
  for (const Entry& e : entries) {
    const std::string d = core::DTOS(e.day);
    sqlite3_bind_text(ins, 1, e.nr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, d.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, e.kod.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 4, e.minutes);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

  const auto t0 = bench::Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* sum = nullptr;
  sqlite3_stmt* out = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT kod, SUM(l_godz), SUM(l_godz > 0) FROM czas WHERE nr_prac = ? AND data BETWEEN ? AND ?"
                     " GROUP BY kod",
                     -1, &sum, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO mies VALUES(?,?,?,?,?,?,?,?,?)", -1, &out, nullptr);
  const std::string presence = std::string(1, upgrade::demo::attendanceDict) + "01";
  for (int n = 1; n <= kEmployees; ++n) {
    const std::string nr = core::PADL(std::to_string(n), 5);
    sqlite3_bind_text(sum, 1, nr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(sum, 2, "20261201", -1, SQLITE_STATIC);
    sqlite3_bind_text(sum, 3, "20261231", -1, SQLITE_STATIC);
    std::map<std::string, std::pair<double, double>> s;
    while (sqlite3_step(sum) == SQLITE_ROW)
      s[reinterpret_cast<const char*>(sqlite3_column_text(sum, 0))] = {sqlite3_column_double(sum, 1),
                                                                        sqlite3_column_double(sum, 2)};
    sqlite3_reset(sum);
    const auto a = s[presence], b = s[std::string(1, upgrade::demo::attendanceDict) + "02"];
    sqlite3_bind_text(out, 1, nr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(out, 2, kYear);
    sqlite3_bind_int(out, 3, kMonth);
    const double v[] = {a.second, a.first, b.second, b.first, a.second + b.second, a.first + b.first};
    for (int i = 0; i < 6; ++i) sqlite3_bind_double(out, 4 + i, v[i]);
    sqlite3_step(out);
    sqlite3_reset(out);
  }
  sqlite3_finalize(sum);
  sqlite3_finalize(out);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double t = bench::since(t0);
  sqlite3_close(db);
  return t;
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: %s (no arguments)\n", "bench-batch");
    return 2;
  }
  std::string tmpl = (fs::temp_directory_path() / "zn_bench_batch_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  int rc = 0;
  try {
    const fs::path root = dir / "suite";
    {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      upgrade::demo::buildDemo(root, ws);
    }
    const std::vector<Entry> entries = makeData(root);
    const double ours = fill(root);
    const double lite = withSqlite(dir, entries);
    std::printf("entries: %zu\n", entries.size());
    std::printf("fill %.3f s\nsqlite %.3f s\nratio %.2f\n", ours, lite, ours / lite);
    if (ours < 0) rc = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-batch: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
