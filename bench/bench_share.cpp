// Shared opens on a directory other workstations share (run it on a network
// mount, or on a latency-adding one), beside SQLite (autocommit, the
// statements of bench-tables) on the same directory: appends one at a time
// and in a bulk section, seeks, a walk in index order, the register's day
// list of one employee-month (opened, then 100 moves, each row's code looked
// up in a dictionary) and the monthly sums of 200 employees (each month's
// register rows summed by code, one row written per employee). Prints the
// times, the file operations through the I/O seam per seek, per walked
// record and per appended record, and last the ratios to SQLite.
//
//   bench-share [--dir DIR] [--rows N]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Row {
  std::string nr_prac, data, kod, nazwisko, uwagi;
  int l_godz;
};

constexpr int kCodes = 40;
constexpr std::size_t kSingles = 500;  // appends one at a time
constexpr std::size_t kSeeks = 5000;
constexpr int kScreen = 12;       // rows of the day list on the screen
constexpr int kListMoves = 100;   // moves through the day list
constexpr int kFillEmployees = 200;

// As bench-tables' rows; dates of one employee run through months of 28 days.
std::vector<Row> makeRows(std::size_t n) {
  std::mt19937_64 rng(20240101);
  const char* syl[] = {"ko", "wal", "ski", "no", "wak", "zie", "ba", "ad", "am", "le", "wan", "dow", "icz", "ska", "rek"};
  std::vector<Row> rows(n);
  const std::size_t people = std::max<std::size_t>(1, n / 50);
  for (std::size_t i = 0; i < n; ++i) {
    Row& r = rows[i];
    char b[64];
    std::snprintf(b, sizeof b, "%05zu", 1 + i % people);
    r.nr_prac = b;
    int day = static_cast<int>(i / people);
    int y = 2020 + day / 336, m = 1 + (day / 28) % 12, d = 1 + day % 28;
    std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
    r.data = b;
    std::snprintf(b, sizeof b, "%03d", static_cast<int>(rng() % kCodes));
    r.kod = b;
    r.l_godz = static_cast<int>(rng() % 1200);
    std::string name;
    int parts = 2 + static_cast<int>(rng() % 3);
    for (int k = 0; k < parts; ++k) name += syl[rng() % 15];
    name[0] = static_cast<char>(name[0] - 32);
    r.nazwisko = name;
    r.uwagi = "uwagi " + std::to_string(rng() % 100000);
  }
  std::shuffle(rows.begin(), rows.end(), rng);
  return rows;
}

core::Date toDate(const std::string& s) {
  return core::Date{dbf::julianDay(std::atoi(s.substr(0, 4).c_str()), std::atoi(s.substr(4, 2).c_str()),
                                   std::atoi(s.substr(6, 2).c_str()))};
}

std::string codeName(int c) { return "Rodzaj czasu " + std::to_string(c); }

struct Times {
  double single = 0, bulk = 0, seek = 0, walk = 0, listOpen = 0, listMoves = 0, fill = 0;
};

struct Ops {
  long single = 0, bulk = 0, seek = 0, walk = 0, listOpen = 0, listMoves = 0, fill = 0, open = 0;
};

// ---------------------------------------------------------------- SQLite

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

struct Stmt {
  sqlite3* db;
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* d, const char* sql) : db(d) { check(sqlite3_prepare_v2(d, sql, -1, &s, nullptr), d, sql); }
  ~Stmt() { sqlite3_finalize(s); }
  Stmt& text(int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& whole(int i, int v) {
    sqlite3_bind_int(s, i, v);
    return *this;
  }
  Stmt& num(int i, double v) {
    sqlite3_bind_double(s, i, v);
    return *this;
  }
  bool step() {
    const int rc = sqlite3_step(s);
    check(rc, db, "step");
    return rc == SQLITE_ROW;
  }
  void reset() { sqlite3_reset(s); }
};

Times runSqlite(const std::vector<Row>& rows, const std::vector<std::size_t>& probes, const fs::path& dir,
                const std::vector<std::string>& months) {
  Times t;
  const std::string file = (dir / "bench.sqlite").string();
  fs::remove(file);
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db, "open");
  check(sqlite3_exec(db,
                     "CREATE TABLE t(nr_prac TEXT, data TEXT, kod TEXT, l_godz INTEGER, nazwisko TEXT, uwagi TEXT);"
                     "CREATE INDEX t_prac ON t(nr_prac || data);"
                     "CREATE INDEX t_nazw ON t(upper(nazwisko));"
                     "CREATE TABLE slow(kod TEXT, nazwa TEXT);"
                     "CREATE INDEX slow_kod ON slow(kod);"
                     "CREATE TABLE mies(nr_prac TEXT, rok INT, mies INT, kod TEXT, dni REAL, godz REAL);"
                     "CREATE INDEX mies_key ON mies(nr_prac, rok, mies);",
                     nullptr, nullptr, nullptr),
        db, "create");
  {
    Stmt dict(db, "INSERT INTO slow VALUES(?,?)");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (int c = 0; c < kCodes; ++c) {
      char b[8];
      std::snprintf(b, sizeof b, "%03d", c);
      dict.text(1, b).text(2, codeName(c)).step();
      dict.reset();
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  Stmt ins(db, "INSERT INTO t VALUES(?,?,?,?,?,?)");
  auto insert = [&](const Row& r) {
    ins.text(1, r.nr_prac).text(2, r.data).text(3, r.kod).num(4, r.l_godz).text(5, r.nazwisko).text(6, r.uwagi);
    ins.step();
    ins.reset();
  };
  const std::size_t singles = std::min(kSingles, rows.size());
  auto t0 = Clock::now();
  for (std::size_t i = 0; i < singles; ++i) insert(rows[i]);  // autocommit
  t.single = since(t0);
  t0 = Clock::now();
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (std::size_t i = singles; i < rows.size(); ++i) insert(rows[i]);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  t.bulk = since(t0);

  long sum = 0;
  {
    Stmt sel(db, "SELECT l_godz FROM t WHERE nr_prac || data = ?");
    t0 = Clock::now();
    for (std::size_t i : probes) {
      sel.text(1, rows[i].nr_prac + rows[i].data);
      if (sel.step()) sum += sqlite3_column_int(sel.s, 0);
      sel.reset();
    }
    t.seek = since(t0);
  }
  {
    Stmt sel(db, "SELECT l_godz FROM t ORDER BY nr_prac || data");
    t0 = Clock::now();
    while (sel.step()) sum += sqlite3_column_int(sel.s, 0);
    t.walk = since(t0);
  }
  {
    // the day list: a screen of rows from the month's first, each code's
    // name looked up; then moves one row on (or back at the month's end)
    Stmt screen(db, "SELECT nr_prac || data, kod, l_godz FROM t WHERE nr_prac || data >= ? AND nr_prac || data < ?"
                    " ORDER BY nr_prac || data LIMIT ?");
    Stmt next(db, "SELECT nr_prac || data, kod, l_godz FROM t WHERE nr_prac || data > ? AND nr_prac || data < ?"
                  " ORDER BY nr_prac || data LIMIT 1");
    Stmt prev(db, "SELECT nr_prac || data, kod, l_godz FROM t WHERE nr_prac || data < ? AND nr_prac || data >= ?"
                  " ORDER BY nr_prac || data DESC LIMIT 1");
    Stmt name(db, "SELECT nazwa FROM slow WHERE kod = ?");
    auto lookup = [&](const char* kod) {
      name.text(1, kod);
      if (name.step()) sum += sqlite3_column_bytes(name.s, 0);
      name.reset();
    };
    const std::string lo = months[0], hi = months[0] + "99";
    t0 = Clock::now();
    std::string at;
    screen.text(1, lo).text(2, hi).whole(3, kScreen);
    while (screen.step()) {
      const std::string k = reinterpret_cast<const char*>(sqlite3_column_text(screen.s, 0));
      if (at.empty()) at = k;
      lookup(reinterpret_cast<const char*>(sqlite3_column_text(screen.s, 1)));
    }
    screen.reset();
    t.listOpen = since(t0);
    t0 = Clock::now();
    bool down = true;
    for (int m = 0; m < kListMoves; ++m) {
      Stmt& s = down ? next : prev;
      s.text(1, at).text(2, down ? hi : lo);
      if (s.step()) {
        at = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
        lookup(reinterpret_cast<const char*>(sqlite3_column_text(s.s, 1)));
      } else {
        down = !down;
      }
      s.reset();
    }
    t.listMoves = since(t0);
  }
  {
    Stmt sums(db, "SELECT kod, SUM(l_godz), COUNT(*) FROM t WHERE nr_prac || data >= ? AND nr_prac || data < ?"
                  " GROUP BY kod");
    Stmt out(db, "INSERT INTO mies VALUES(?,?,?,?,?,?)");
    t0 = Clock::now();
    for (const std::string& m : months) {
      sums.text(1, m).text(2, m + "99");
      while (sums.step()) {
        out.text(1, m.substr(0, 5)).whole(2, std::atoi(m.substr(5, 4).c_str())).whole(3, std::atoi(m.substr(9, 2).c_str()));
        out.text(4, reinterpret_cast<const char*>(sqlite3_column_text(sums.s, 0)));
        out.num(5, sqlite3_column_double(sums.s, 2)).num(6, sqlite3_column_double(sums.s, 1));
        out.step();
        out.reset();
      }
      sums.reset();
    }
    t.fill = since(t0);
  }
  sqlite3_close(db);
  std::error_code ec;
  fs::remove(file, ec);
  if (sum == 42) std::puts("");
  return t;
}

// ---------------------------------------------------------------- tables

long ops() { return core::fio::counts().all(); }

Times runTables(const std::vector<Row>& rows, const std::vector<std::size_t>& probes, const fs::path& dir,
                const std::vector<std::string>& months, Ops& o) {
  Times t;
  const std::string file = (dir / "prac.dbf").string(), dict = (dir / "slow.dbf").string(),
                    mies = (dir / "mies.dbf").string();
  vars::Store store;
  expr::Registry reg;
  expr::registerBuiltins(reg);
  dbf::Workspace ws;
  expr::Context ctx(store, reg, &ws, &ws.tableFunctions());
  ws.useExpressions(ctx);
  dbf::Table::create(file, {{"NR_PRAC", 'C', 5, 0},
                            {"DATA", 'D', 8, 0},
                            {"KOD", 'C', 3, 0},
                            {"L_GODZ", 'N', 6, 0},
                            {"NAZWISKO", 'C', 30, 0},
                            {"UWAGI", 'C', 40, 0}});
  dbf::Table::create(dict, {{"KOD", 'C', 3, 0}, {"NAZWA", 'C', 40, 0}});
  dbf::Table::create(mies, {{"NR_PRAC", 'C', 5, 0},
                            {"ROK", 'N', 4, 0},
                            {"MIES", 'N', 2, 0},
                            {"KOD", 'C', 3, 0},
                            {"DNI", 'N', 3, 0},
                            {"GODZ", 'N', 9, 0}});
  {
    dbf::Area& a = ws.open(file, "prac", dbf::Share::Exclusive);
    a.indexOn("PRACDATA", "nr_prac+DTOS(data)");
    a.indexOn("NAZWISKO", "UPPER(nazwisko)");
    dbf::Area& d = ws.open(dict, "slow", dbf::Share::Exclusive);
    d.indexOn("KOD", "kod");
    for (int c = 0; c < kCodes; ++c) {
      char b[8];
      std::snprintf(b, sizeof b, "%03d", c);
      d.appendBlank();
      d.put(1, core::Value(std::string(b)));
      d.put(2, core::Value(codeName(c)));
    }
    dbf::Area& m = ws.open(mies, "mies", dbf::Share::Exclusive);
    m.indexOn("KLUCZ", "nr_prac+STR(rok,4)+STR(mies,2)+kod");
    ws.closeAll();
  }
  long before = ops();
  dbf::Area& a = ws.open(file, "prac", dbf::Share::Shared);
  dbf::Area& d = ws.open(dict, "slow", dbf::Share::Shared);
  dbf::Area& m = ws.open(mies, "mies", dbf::Share::Shared);
  o.open = ops() - before;
  const int fNr = a.fieldPos("NR_PRAC"), fData = a.fieldPos("DATA"), fKod = a.fieldPos("KOD"),
            fGodz = a.fieldPos("L_GODZ"), fNazw = a.fieldPos("NAZWISKO"), fUwagi = a.fieldPos("UWAGI");
  auto put = [&](const Row& r) {
    a.appendBlank();
    a.put(fNr, core::Value(r.nr_prac));
    a.put(fData, core::Value(toDate(r.data)));
    a.put(fKod, core::Value(r.kod));
    a.put(fGodz, core::Value(r.l_godz));
    a.put(fNazw, core::Value(r.nazwisko));
    a.put(fUwagi, core::Value(r.uwagi));
  };
  const std::size_t singles = std::min(kSingles, rows.size());
  before = ops();
  auto t0 = Clock::now();
  for (std::size_t i = 0; i < singles; ++i) {
    put(rows[i]);
    a.unlockAll();  // written and released, as a clerk's save
  }
  t.single = since(t0);
  o.single = ops() - before;

  before = ops();
  t0 = Clock::now();
  if (!a.beginBulk()) throw core::Error(core::ErrorKind::Lock, "bench", "file lock refused");
  for (std::size_t i = singles; i < rows.size(); ++i) put(rows[i]);
  a.unlockAll();
  t.bulk = since(t0);
  o.bulk = ops() - before;

  a.setOrder(1);
  double sum = 0;
  core::Value v, key;
  std::size_t misses = 0;
  before = ops();
  t0 = Clock::now();
  for (std::size_t i : probes) {
    key.setString(rows[i].nr_prac + rows[i].data);
    if (a.seek(key)) {
      a.get(fGodz, v);
      sum += v.num();
    } else {
      ++misses;
    }
  }
  t.seek = since(t0);
  o.seek = ops() - before;

  std::size_t n = 0;
  before = ops();
  t0 = Clock::now();
  for (a.goTop(); !a.eof(); a.skip()) {
    a.get(fGodz, v);
    sum += v.num();
    ++n;
  }
  t.walk = since(t0);
  o.walk = ops() - before;

  // the day list of one employee-month, as the register's browse: the
  // month's first row sought, a screen filled, then moves
  d.setOrder(1);
  const int dKod = d.fieldPos("NAZWA");
  auto lookup = [&] {
    a.get(fKod, v);
    if (d.seek(v)) {
      d.get(dKod, v);
      sum += static_cast<double>(v.str().size());
    }
  };
  const std::string month = months[0];
  auto inMonth = [&] { return !a.eof() && a.raw(fNr) == month.substr(0, 5) && a.raw(fData).substr(0, 6) == month.substr(5); };
  before = ops();
  t0 = Clock::now();
  key.setString(month);
  if (!a.seek(key)) throw core::Error(core::ErrorKind::Other, "bench", "no day list for " + month);
  const std::uint32_t first = a.recno();
  for (int r = 0; r < kScreen && inMonth(); ++r) {
    lookup();
    a.skip();
  }
  a.goTo(first);
  t.listOpen = since(t0);
  o.listOpen = ops() - before;
  before = ops();
  t0 = Clock::now();
  bool down = true;
  for (int mv = 0; mv < kListMoves; ++mv) {
    const std::uint32_t at = a.recno();
    a.skip(down ? 1 : -1);
    if (a.bof() || !inMonth()) {
      a.goTo(at);
      down = !down;
      continue;
    }
    lookup();
  }
  t.listMoves = since(t0);
  o.listMoves = ops() - before;

  // monthly sums: each employee's month summed by code, a row written per code
  const int mNr = m.fieldPos("NR_PRAC"), mRok = m.fieldPos("ROK"), mMies = m.fieldPos("MIES"), mKod = m.fieldPos("KOD"),
            mDni = m.fieldPos("DNI"), mGodz = m.fieldPos("GODZ");
  before = ops();
  t0 = Clock::now();
  for (const std::string& mo : months) {
    std::map<std::string, std::pair<double, double>> s;
    key.setString(mo);
    for (bool ok = a.seek(key); ok && !a.eof() && a.raw(fNr) == mo.substr(0, 5) &&
                                a.raw(fData).substr(0, 6) == mo.substr(5);
         a.skip()) {
      a.get(fGodz, v);
      auto& e = s[std::string(a.raw(fKod))];
      e.first += 1;
      e.second += v.num();
    }
    for (const auto& [kod, e] : s) {
      m.appendBlank();
      m.put(mNr, core::Value(mo.substr(0, 5)));
      m.put(mRok, core::Value(std::atoi(mo.substr(5, 4).c_str())));
      m.put(mMies, core::Value(std::atoi(mo.substr(9, 2).c_str())));
      m.put(mKod, core::Value(kod));
      m.put(mDni, core::Value(e.first));
      m.put(mGodz, core::Value(e.second));
      m.unlockAll();
    }
  }
  t.fill = since(t0);
  o.fill = ops() - before;
  ws.closeAll();
  if (misses || n != rows.size())
    std::fprintf(stderr, "check failed: %zu seeks missed, walk saw %zu of %zu\n", misses, n, rows.size());
  if (sum == 42) std::puts("");
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = 20000;
  std::string dirArg;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) rows = static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--dir" && i + 1 < argc) dirArg = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench-share [--dir DIR] [--rows N]\n");
      return 2;
    }
  }
  rows = std::max<std::size_t>(rows, 1000);
  const fs::path base = dirArg.empty() ? fs::temp_directory_path() : fs::path(dirArg);
  std::string tmpl = (base / "bench_share_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path tmp = tmpl;
  try {
    auto data = makeRows(rows);
    std::vector<std::size_t> probes(kSeeks);
    std::mt19937 rng(7);
    for (auto& p : probes) p = rng() % rows;
    // employee-months: "NNNNNYYYYMM" of the first rows' employees
    std::vector<std::string> months;
    for (int e = 1; e <= kFillEmployees && static_cast<std::size_t>(e) <= rows / 50; ++e) {
      char b[16];
      std::snprintf(b, sizeof b, "%05d202001", e);
      months.push_back(b);
    }

    Times sql = runSqlite(data, probes, tmp, months);
    Ops o;
    Times sh = runTables(data, probes, tmp, months, o);
    const std::size_t singles = std::min(kSingles, rows);
    std::printf("%zu rows in %s; times in seconds (ratio to SQLite), file operations through the seam\n", rows,
                base.string().c_str());
    auto line = [](const char* what, double ours, double lite, long n, const char* per, double count) {
      std::printf("%-28s %10.4f %10.4f (%8.3f)  ops %8ld  %.3f per %s\n", what, ours, lite, ours / lite, n,
                  static_cast<double>(n) / count, per);
    };
    std::printf("%-28s %10s %10s %10s\n", "", "shared", "sqlite", "ratio");
    line("append one at a time", sh.single, sql.single, o.single, "appended record", static_cast<double>(singles));
    line("append in a bulk section", sh.bulk, sql.bulk, o.bulk, "appended record",
         static_cast<double>(rows - singles));
    line("seek", sh.seek, sql.seek, o.seek, "seek", static_cast<double>(kSeeks));
    line("walk in index order", sh.walk, sql.walk, o.walk, "walked record", static_cast<double>(rows));
    line("day list: open", sh.listOpen, sql.listOpen, o.listOpen, "opening", 1);
    line("day list: 100 moves", sh.listMoves, sql.listMoves, o.listMoves, "move", kListMoves);
    line("monthly sums of employees", sh.fill, sql.fill, o.fill, "employee", static_cast<double>(months.size()));
    std::printf("opening the three tables: %ld ops\n", o.open);
    std::printf("targets: shared-append <= 0.2 shared-seek <= 0.2 shared-walk <= 2.0; ops <= 1 per seek, "
                "<= 0.05 per walked record, day list open <= 50\n");
    std::printf("ratios: shared-append %.3f shared-seek %.3f shared-walk %.3f\n", sh.single / sql.single,
                sh.seek / sql.seek, sh.walk / sql.walk);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-share: %s\n", e.what());
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return 1;
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
  return 0;
}
