// What the benchmarks share: the clock, the rows of bench-tables and
// bench-share with their table and SQLite statements, and ZUNTA on a demo
// directory with the monthly fill run through its own code without a screen.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "dbf/workspace.hpp"
#include "monthly/fill.hpp"
#include "context/program.hpp"
#include "term/headless.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0);

// ---- rows: employees with a row per day of a 28-day month, in scattered order
struct Row {
  std::string nr_prac, data, kod, nazwisko, uwagi;
  int l_godz;
};
std::vector<Row> makeRows(std::size_t n, int codes = 40);
core::Date toDate(const std::string& yyyymmdd);

// The rows' table (prac.dbf beside the other files) with its two tags:
// PRACDATA (nr_prac+DTOS(data)) and NAZWISKO (UPPER(nazwisko)).
void createRowTable(dbf::Workspace& ws, const std::string& file);
// A new record of the rows' table holding r (left locked, not committed).
class RowWriter {
public:
  explicit RowWriter(dbf::Area& a);
  void append(const Row& r, core::Date data);
  int godz() const { return godz_; }

private:
  dbf::Area& a_;
  int nr_, data_, kod_, godz_, nazw_, uwagi_;
};

// ---- SQLite: the same rows in one table with the same two indexes
void check(int rc, sqlite3* db, const char* what);
inline constexpr const char* kRowSchema =
    "CREATE TABLE t(nr_prac TEXT, data TEXT, kod TEXT, l_godz INTEGER, nazwisko TEXT, uwagi TEXT);"
    "CREATE INDEX t_prac ON t(nr_prac || data);"
    "CREATE INDEX t_nazw ON t(upper(nazwisko));";
inline constexpr const char* kInsertRow = "INSERT INTO t VALUES(?,?,?,?,?,?)";
inline constexpr const char* kSeekRow = "SELECT l_godz FROM t WHERE nr_prac || data = ?";
inline constexpr const char* kWalkRows = "SELECT l_godz FROM t ORDER BY nr_prac || data";

// A prepared statement, finalized with the object.
struct Stmt {
  sqlite3* db;
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* d, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& text(int i, const std::string& v);
  Stmt& whole(int i, int v);
  Stmt& num(int i, double v);
  bool step();
  void reset() { sqlite3_reset(s); }
};
// Binds a row to kInsertRow's statement and runs it.
void insertRow(Stmt& ins, const Row& r);

// ---- the program on a demo directory
// The demo's employees copied (with their HR data) as employees
// demo+1 .. upTo numbered as the register keys them, in service.
std::vector<std::string> copyEmployees(dbf::Area& main, int upTo);
// ZUNTA on root with a headless console (keys receives it), the register's
// and the monthly records' functions registered.
std::unique_ptr<context::Program> program(const std::filesystem::path& root, term::HeadlessBackend** keys = nullptr);

struct FillRun {
  bool started = false;
  double prepare = 0, total = 0;  // seconds
  monthly::FillCounts counts;
};
// The monthly fill (kind M, register sums and nominal time) of the month for
// every employee in service, on a program its start-up has prepared.
FillRun monthlyFill(context::App& app, int year, int month);

}  // namespace bench
