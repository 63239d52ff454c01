// Shared opens on a directory other workstations share (run it on a network
// mount, or on a latency-adding one), beside SQLite (autocommit, the
// statements of bench-tables) on the same directory: appends one at a time
// and in a bulk section, seeks, a walk in index order (the best of five
// walks on each side, each a few milliseconds). Then the program's own
// code on a demo directory built there (200 employees with a month of
// register entries): the register's month list of one employee-month opened
// from the month calendar through the headless console and 100 moves down
// its rows, and the monthly fill of the 200 employees; SQLite runs the same
// reads (a screen of the month's rows with each kind's name, then one row at
// a time) and the same sums (each employee's month summed by kind, a row
// written per employee) on a copy of the register. Prints the times, the
// file operations through the I/O seam per seek, per walked record, per
// appended record, for the list's opening (by kind) and per move, and last
// the ratios to SQLite. On a network file system the shared files are read
// and written past this machine's cache (O_DIRECT); --cached opens them
// through it, which is not coherent between machines, to show what the
// coherence costs.
//
//   bench-share [--dir DIR] [--rows N] [--cached]
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "monthly/fill.hpp"
#include "context/program.hpp"
#include "shell/startup.hpp"
#include "term/headless.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/suite_tree.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"
#include "worktime/screens.hpp"

namespace fs = std::filesystem;

namespace {

using bench::check;
using bench::Clock;
using bench::Row;
using bench::since;
using bench::Stmt;

constexpr int kCodes = 40;
constexpr std::size_t kSingles = 500;  // appends one at a time
constexpr std::size_t kSeeks = 5000;
constexpr int kWalks = 5;  // the walk's time is the best of these (it is short)
constexpr int kScreen = 12;       // rows of the day list on the screen
constexpr int kListMoves = 100;   // moves through the day list
constexpr int kFillEmployees = 200;


struct Times {
  double single = 0, bulk = 0, seek = 0, walk = 0, listOpen = 0, listMoves = 0, fill = 0;
};

struct Ops {
  long single = 0, bulk = 0, seek = 0, walk = 0, listMoves = 0, fill = 0, open = 0;
  core::fio::Counts listOpen;  // by kind
};

// ---------------------------------------------------------------- SQLite


Times runSqlite(const std::vector<Row>& rows, const std::vector<std::size_t>& probes, const fs::path& dir) {
  Times t;
  const std::string file = (dir / "bench.sqlite").string();
  fs::remove(file);
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db, "open");
  check(sqlite3_exec(db, bench::kRowSchema, nullptr, nullptr, nullptr), db, "create");
  Stmt ins(db, bench::kInsertRow);
  auto insert = [&](const Row& r) { bench::insertRow(ins, r); };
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
    Stmt sel(db, bench::kSeekRow);
    t0 = Clock::now();
    for (std::size_t i : probes) {
      sel.text(1, rows[i].nr_prac + rows[i].data);
      if (sel.step()) sum += sqlite3_column_int(sel.s, 0);
      sel.reset();
    }
    t.seek = since(t0);
  }
  for (int w = 0; w < kWalks; ++w) {
    Stmt sel(db, bench::kWalkRows);
    t0 = Clock::now();
    while (sel.step()) sum += sqlite3_column_int(sel.s, 0);
    const double took = since(t0);
    t.walk = w == 0 ? took : std::min(t.walk, took);
  }
  sqlite3_close_v2(db);  // closes once the statements still alive are finalized
  std::error_code ec;
  fs::remove(file, ec);
  if (sum == 42) std::puts("");
  return t;
}

// ---------------------------------------------------------------- tables

long ops() { return core::fio::counts().all(); }

Times runTables(const std::vector<Row>& rows, const std::vector<std::size_t>& probes, const fs::path& dir, Ops& o) {
  Times t;
  const std::string file = (dir / "prac.dbf").string();
  vars::Store store;
  expr::Registry reg;
  expr::registerBuiltins(reg);
  dbf::Workspace ws;
  expr::Context ctx(store, reg, &ws, &ws.tableFunctions());
  ws.useExpressions(ctx);
  bench::createRowTable(ws, file);
  long before = ops();
  dbf::Area& a = ws.open(file, "prac", dbf::Share::Shared);
  o.open = ops() - before;
  bench::RowWriter writer(a);
  const int fGodz = writer.godz();
  auto put = [&](const Row& r) { writer.append(r, bench::toDate(r.data)); };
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
  for (int w = 0; w < kWalks; ++w) {
    n = 0;
    before = ops();
    t0 = Clock::now();
    for (a.goTop(); !a.eof(); a.skip()) {
      a.get(fGodz, v);
      sum += v.num();
      ++n;
    }
    const double took = since(t0);
    t.walk = w == 0 ? took : std::min(t.walk, took);
    o.walk = ops() - before;  // the same each time
  }

  ws.closeAll();
  if (misses || n != rows.size())
    std::fprintf(stderr, "check failed: %zu seeks missed, walk saw %zu of %zu\n", misses, n, rows.size());
  if (sum == 42) std::puts("");
  return t;
}

// ---------------------------------------------------------------- the program

constexpr int kYear = 2026, kMonth = 12;  // the register's month

struct Entry {
  std::string nr, kod;
  core::Date day;
  int from, to, minutes;
};

struct Register {
  std::vector<Entry> entries;
  std::string listNr;  // the employee of the list
  int listRows = 0;    // his rows in the month
};

std::string kind(char dict, int n) { return std::string(1, dict) + core::PADL(std::to_string(n), 2, '0'); }

// The demo's employees with copies of them up to kFillEmployees in service,
// and a month of presence for each; the first one has an overtime hour after
// each day's presence until his month holds more rows than the list's moves.
Register makeRegister(const fs::path& root) {
  dbf::Workspace ws;
  upgrade::KeyCompiler keys(ws);
  upgrade::demo::Context c{root, ws, {}};
  std::vector<std::string> staff;
  {
    dbf::Area& m = c.open("MAIN");
    for (m.goTop(); !m.eof(); m.skip())
      if (m.number("STATUS") > 0) staff.push_back(m.text("NR_PRAC"));
    const auto demo = static_cast<int>(m.recCount());
    const int more = kFillEmployees - static_cast<int>(staff.size());
    for (const std::string& nr : bench::copyEmployees(m, demo + std::max(more, 0))) staff.push_back(nr);
    ws.closeAll();
  }
  Register out;
  out.listNr = staff.front();
  const std::string days = upgrade::demo::daysOfMonth(kMonth, kYear);
  const std::string presence = kind(upgrade::demo::attendanceDict, 1), extra = kind(upgrade::demo::attendanceDict, 2);
  const int workdays = static_cast<int>(std::count(days.begin(), days.end(), '0'));
  const int extras = (kListMoves + 1 + workdays - 1) / workdays;  // overtime hours a day of the list's employee
  for (const std::string& nr : staff)
    for (std::size_t i = 0; i < days.size(); ++i) {
      if (days[i] != '0') continue;
      const core::Date d = core::makeDate(kYear, kMonth, static_cast<int>(i) + 1);
      out.entries.push_back({nr, presence, d, 8, 16, 480});
      if (nr != out.listNr) continue;
      for (int h = 0; h < extras; ++h) out.entries.push_back({nr, extra, d, 16 + h, 17 + h, 60});
    }
  out.listRows = workdays * (extras + 1);
  dbf::Area& r = c.open("CZAS_P");
  r.zap();
  if (!r.beginBulk()) throw core::Error(core::ErrorKind::Lock, "bench", "register lock refused");
  for (const Entry& e : out.entries) {
    r.appendBlank();
    r.put("nr_prac", core::Value(e.nr));
    r.put("data", core::Value(e.day));
    r.put("kod", core::Value(e.kod));
    r.put("godz_roz", core::Value(e.from));
    r.put("godz_zak", core::Value(e.to));
    r.put("l_godz", core::Value(e.minutes));
    r.commit();
  }
  r.endBulk();
  ws.closeAll();
  return out;
}

// The month calendar of the list's employee (its tables opened as the
// working-time entry opens them), F4 on the month's first day, kListMoves
// times Down, Esc out of both.
void dayList(const fs::path& root, const Register& reg, Times& t, Ops& o) {
  term::HeadlessBackend* keys = nullptr;
  auto prog = bench::program(root, &keys);
  context::App& app = prog->app();
  vars::Store::Frame frame(app.vars);
  shell::prepareRun(app);
  if (!worktime::openRegisterSet(app, "CZAS_P", true)) throw core::Error(core::ErrorKind::Other, "bench", "register's tables");
  dbf::Area& main = *app.ws.find("MAIN");
  main.setOrder(1);
  if (!main.seek(core::Value(reg.listNr))) throw core::Error(core::ErrorKind::Other, "bench", "no employee " + reg.listNr);
  app.vars.declarePrivate("miesiac") = core::Value(kMonth);
  app.vars.declarePrivate("rok") = core::Value(kYear);
  app.vars.declarePrivate("data_p") = core::Value(core::DTOS(core::makeDate(kYear, kMonth, 1)));
  app.vars.declarePrivate("czy_pseudo") = core::Value(false);
  app.ws.select(app.ws.at("CZAS_P").number());

  // BENCH_SHARE_TRACE=1: every file operation of the opening to stderr
  std::optional<core::fio::FaultScope> trace;
  core::fio::Counts c0, c1;
  auto t0 = Clock::now();
  bool shown = false;
  std::string last;
  const std::string title = "Szczegółowy wykaz";
  keys->then([&] {
    if (std::getenv("BENCH_SHARE_TRACE")) {
      core::fio::Fault f;
      f.nth = -1;
      f.trace = true;
      trace.emplace(f);
    }
    c0 = core::fio::counts();
    t0 = Clock::now();
  });
  keys->script("F4");
  keys->then([&] {
    t.listOpen = since(t0);
    c1 = core::fio::counts();
    o.listOpen = c1 - c0;
    shown = keys->text().find(title) != std::string::npos;
    if (trace) std::fputs(trace->trace().c_str(), stderr);
    trace.reset();
    t0 = Clock::now();
  });
  for (int m = 0; m < kListMoves; ++m) keys->script("Down");
  keys->then([&] {
    t.listMoves = since(t0);
    o.listMoves = core::fio::counts().all() - c1.all();
    last = keys->text();
  });
  keys->script("Esc Esc");
  shell::runPublic(app, "EDYCJA_KAL", std::vector<core::Value>{core::Value(false)});
  if (!shown || !keys->scriptDone() || last.find(title) == std::string::npos)
    throw core::Error(core::ErrorKind::Other, "bench", "the month list did not run its keys:\n" + last);
  if (std::getenv("BENCH_SHARE_SCREEN")) std::fputs(last.c_str(), stderr);
}

// The monthly fill (kind M, register sums and nominal time) of the month for
// every employee in service.
long monthlyFill(const fs::path& root, Times& t, Ops& o) {
  auto prog = bench::program(root);
  context::App& app = prog->app();
  vars::Store::Frame frame(app.vars);
  shell::prepareRun(app);
  const long before = ops();
  const bench::FillRun run = bench::monthlyFill(app, kYear, kMonth);
  if (!run.started) throw core::Error(core::ErrorKind::Other, "bench", "the fill did not start");
  t.fill = run.total;
  o.fill = ops() - before;
  const monthly::FillCounts& c = run.counts;
  if (c.locked + c.unavailable > 0) throw core::Error(core::ErrorKind::Other, "bench", "employees left out by the fill");
  return c.processed;
}

// SQLite on a copy of the register: the list's screen from the month's first
// row with each kind's name, then one row on at a time; the month of each
// employee summed by kind, a row written per employee (autocommit).
void registerSqlite(const fs::path& dir, const Register& reg, Times& t) {
  const std::string file = (dir / "register.sqlite").string();
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db, "open");
  check(sqlite3_exec(db,
                     "CREATE TABLE czas(nr_prac TEXT, data TEXT, kod TEXT, godz_roz INT, godz_zak INT, l_godz REAL);"
                     "CREATE INDEX czas_key ON czas(nr_prac, data);"
                     "CREATE TABLE slow(kod TEXT, nazwa TEXT);"
                     "CREATE INDEX slow_kod ON slow(kod);"
                     "CREATE TABLE mies(nr_prac TEXT, rok INT, mies INT, d01 REAL, g01 REAL, d02 REAL, g02 REAL,"
                     " dni REAL, godz REAL);"
                     "CREATE INDEX mies_key ON mies(nr_prac, rok, mies);",
                     nullptr, nullptr, nullptr),
        db, "create");
  std::vector<std::string> staff;
  {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Stmt ins(db, "INSERT INTO czas VALUES(?,?,?,?,?,?)");
    for (const Entry& e : reg.entries) {
      if (staff.empty() || staff.back() != e.nr) staff.push_back(e.nr);
      ins.text(1, e.nr).text(2, core::DTOS(e.day)).text(3, e.kod).whole(4, e.from).whole(5, e.to).num(6, e.minutes);
      ins.step();
      ins.reset();
    }
    Stmt dict(db, "INSERT INTO slow VALUES(?,?)");
    for (char d : {upgrade::demo::absenceDict, upgrade::demo::attendanceDict})
      for (int n = 1; n <= 20; ++n) {
        dict.text(1, kind(d, n)).text(2, "Rodzaj czasu " + kind(d, n));
        dict.step();
        dict.reset();
      }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  long sum = 0;
  {
    Stmt screen(db, "SELECT rowid, data, kod, godz_roz, godz_zak, l_godz FROM czas WHERE nr_prac = ? AND data >= ?"
                    " AND data <= ? ORDER BY data, rowid LIMIT ?");
    Stmt next(db, "SELECT rowid, data, kod, godz_roz, godz_zak, l_godz FROM czas WHERE nr_prac = ? AND (data, rowid) > (?, ?)"
                  " AND data <= ? ORDER BY data, rowid LIMIT 1");
    Stmt name(db, "SELECT nazwa FROM slow WHERE kod = ?");
    auto lookup = [&](sqlite3_stmt* s) {
      name.text(1, reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
      if (name.step()) sum += sqlite3_column_bytes(name.s, 0);
      name.reset();
      sum += sqlite3_column_int(s, 3) + sqlite3_column_int(s, 4) + sqlite3_column_int(s, 5);
    };
    const core::Date first = core::makeDate(kYear, kMonth, 1);
    const std::string lo = core::DTOS(first), hi = core::DTOS(core::EOM(first));
    auto t0 = Clock::now();
    std::string at;
    sqlite3_int64 atRow = 0;
    screen.text(1, reg.listNr).text(2, lo).text(3, hi).whole(4, kScreen);
    while (screen.step()) {
      if (at.empty()) {
        atRow = sqlite3_column_int64(screen.s, 0);
        at = reinterpret_cast<const char*>(sqlite3_column_text(screen.s, 1));
      }
      lookup(screen.s);
    }
    screen.reset();
    t.listOpen = since(t0);
    t0 = Clock::now();
    for (int m = 0; m < kListMoves; ++m) {
      next.text(1, reg.listNr).text(2, at);
      sqlite3_bind_int64(next.s, 3, atRow);
      next.text(4, hi);
      if (!next.step()) throw core::Error(core::ErrorKind::Other, "bench", "sqlite: the month list ended");
      atRow = sqlite3_column_int64(next.s, 0);
      at = reinterpret_cast<const char*>(sqlite3_column_text(next.s, 1));
      lookup(next.s);
      next.reset();
    }
    t.listMoves = since(t0);
  }
  {
    Stmt sums(db, "SELECT kod, SUM(l_godz), COUNT(*) FROM czas WHERE nr_prac = ? AND data BETWEEN ? AND ? GROUP BY kod");
    Stmt out(db, "INSERT INTO mies VALUES(?,?,?,?,?,?,?,?,?)");
    const std::string presence = kind(upgrade::demo::attendanceDict, 1), extra = kind(upgrade::demo::attendanceDict, 2);
    const core::Date first = core::makeDate(kYear, kMonth, 1);
    const std::string lo = core::DTOS(first), hi = core::DTOS(core::EOM(first));
    const auto t0 = Clock::now();
    for (const std::string& nr : staff) {
      std::map<std::string, std::pair<double, double>> s;  // days, minutes
      sums.text(1, nr).text(2, lo).text(3, hi);
      while (sums.step())
        s[reinterpret_cast<const char*>(sqlite3_column_text(sums.s, 0))] = {sqlite3_column_double(sums.s, 2),
                                                                          sqlite3_column_double(sums.s, 1)};
      sums.reset();
      double dni = 0, godz = 0;
      for (const auto& [k, v] : s) dni += v.first, godz += v.second;
      out.text(1, nr).whole(2, kYear).whole(3, kMonth);
      out.num(4, s[presence].first).num(5, s[presence].second).num(6, s[extra].first).num(7, s[extra].second);
      out.num(8, dni).num(9, godz);
      out.step();
      out.reset();
    }
    t.fill = since(t0);
  }
  sqlite3_close_v2(db);  // closes once the statements still alive are finalized
  std::error_code ec;
  fs::remove(file, ec);
  if (sum == 42) std::puts("");
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = 20000;
  std::string dirArg;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) rows = static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--dir" && i + 1 < argc) dirArg = argv[++i];
    else if (a == "--cached") core::fio::shareDirect(false);
    else {
      std::fprintf(stderr, "usage: bench-share [--dir DIR] [--rows N] [--cached]\n");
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
    auto data = bench::makeRows(rows, kCodes);
    std::vector<std::size_t> probes(kSeeks);
    std::mt19937 rng(7);
    for (auto& p : probes) p = rng() % rows;
    Times sql = runSqlite(data, probes, tmp);
    Ops o;
    Times sh = runTables(data, probes, tmp, o);

    const fs::path root = tmp / "suite";
    auto t0 = Clock::now();
    {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      upgrade::demo::buildDemo(root, ws);
    }
    const Register reg = makeRegister(root);
    const double built = since(t0);
    dayList(root, reg, sh, o);
    const long employees = monthlyFill(root, sh, o);
    registerSqlite(tmp, reg, sql);

    const std::size_t singles = std::min(kSingles, rows);
    std::printf("%zu rows in %s; times in seconds (ratio to SQLite), file operations through the seam\n", rows,
                base.string().c_str());
    {
      const std::string probe = (tmp / "prac.dbf").string();
      const int fd = core::fio::openShared(probe.c_str(), O_RDONLY | O_CLOEXEC);
      std::printf("shared files: %s\n",
                  fd >= 0 && core::fio::direct(fd)       ? "past this machine's cache (O_DIRECT)"
                  : fd >= 0 && core::fio::dropsCache(fd) ? "through this machine's cache, dropped before each read "
                                                           "(the share refuses unaligned O_DIRECT)"
                                                         : "through this machine's cache (local disk, or --cached)");
      if (fd >= 0) core::fio::close(fd);
    }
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
    line("day list: open", sh.listOpen, sql.listOpen, o.listOpen.all(), "opening", 1);
    line("day list: 100 moves", sh.listMoves, sql.listMoves, o.listMoves, "move", kListMoves);
    line("monthly fill of employees", sh.fill, sql.fill, o.fill, "employee", static_cast<double>(employees));
    const core::fio::Counts& k = o.listOpen;
    std::printf("day list open by kind: open %ld close %ld read %ld write %ld sync %ld truncate %ld stat %ld "
                "rename %ld unlink %ld lock %ld chmod %ld\n",
                k.open, k.close, k.read, k.write, k.sync, k.truncate, k.stat, k.rename, k.unlink, k.lock, k.chmod);
    std::printf("opening the table: %ld ops; the demo with %zu register entries (%d in the list's month) built in "
                "%.2f s\n",
                o.open, reg.entries.size(), reg.listRows, built);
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
