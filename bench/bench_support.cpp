/*
 * Builds repeatable test rows and stores them through either the dbf engine or SQLite, and also
 * prepares and times the monthly fill. Rows from makeRows go to a table laid out by createRowTable
 * and reopened for RowWriter, or through a Stmt to insertRow. SQLite result codes passed to check
 * end the process on error, so callers of Stmt handle only "row" or "no row". The program side is
 * separate: copyEmployees enlarges the register, program assembles the application, and
 * monthlyFill drives the fill over one calendar month.
 */
#include "bench_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/dates.hpp"
#include "monthly/options.hpp"
#include "shell/registry.hpp"
#include "shell/startup.hpp"
#include "suite/employee_runs.hpp"
#include "upgrade/demo.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"

namespace bench {

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The fixed seed gives the same rows on each run of a build. There are n/50 employees, at least
// one; with n = 200000 that is 4000, so i = 4000 is employee 00001 on day 1. codes must be
// positive, as it is a divisor.
std::vector<Row> makeRows(std::size_t n, int codes) {
  std::mt19937_64 rng(20240101);
  const char* syl[] = {"ko", "wal", "ski", "no", "wak", "zie", "ba", "ad", "am", "le", "wan", "dow", "icz", "ska", "rek"};
  std::vector<Row> rows(n);
  const std::size_t people = std::max<std::size_t>(1, n / 50);
  for (std::size_t i = 0; i < n; ++i) {
    Row& r = rows[i];
    char b[64];
    std::snprintf(b, sizeof b, "%05zu", 1 + i % people);
    r.nr_prac = b;
    int day = static_cast<int>(i / people);  // distinct (nr_prac, data) per row
    // Months have 28 days here, so 336 days make a year and no date is invalid: day 49 gives month
    // 2, day 22, written 20200222.
    int y = 2020 + day / 336, m = 1 + (day / 28) % 12, d = 1 + day % 28;
    std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
    r.data = b;
    std::snprintf(b, sizeof b, "%03d", static_cast<int>(rng() % static_cast<unsigned>(codes)));
    r.kod = b;
    r.l_godz = static_cast<int>(rng() % 1200);
    std::string name;
    int parts = 2 + static_cast<int>(rng() % 3);
    for (int k = 0; k < parts; ++k) name += syl[rng() % 15];
    // Each syllable starts with a lowercase ASCII letter, so subtracting 32 capitalizes it.
    name[0] = static_cast<char>(name[0] - 32);
    r.nazwisko = name;
    r.uwagi = "uwagi " + std::to_string(rng() % 100000);
  }
  std::shuffle(rows.begin(), rows.end(), rng);  // keys arrive in scattered order
  return rows;
}

// Expects yyyymmdd: "20200222" splits into 2020, 2 and 22. A string shorter than six characters
// makes substr throw.
core::Date toDate(const std::string& s) {
  return core::Date{dbf::julianDay(std::atoi(s.substr(0, 4).c_str()), std::atoi(s.substr(4, 2).c_str()),
                                   std::atoi(s.substr(6, 2).c_str()))};
}

// Leaves nothing open: closeAll closes whatever ws holds, so the caller opens the file again in
// the share mode it wants.
void createRowTable(dbf::Workspace& ws, const std::string& file) {
  dbf::Table::create(file, {{"NR_PRAC", 'C', 5, 0},
                            {"DATA", 'D', 8, 0},
                            {"KOD", 'C', 3, 0},
                            {"L_GODZ", 'N', 6, 0},
                            {"NAZWISKO", 'C', 30, 0},
                            {"UWAGI", 'C', 40, 0}});
  dbf::Area& a = ws.open(file, "prac", dbf::Share::Exclusive);
  a.indexOn("PRACDATA", "nr_prac+DTOS(data)");
  a.indexOn("NAZWISKO", "UPPER(nazwisko)");
  ws.closeAll();
}

// Field positions are looked up once here, so append does no name lookup per row. The area must
// outlive the writer, which keeps a reference.
RowWriter::RowWriter(dbf::Area& a)
    : a_(a),
      nr_(a.fieldPos("NR_PRAC")),
      data_(a.fieldPos("DATA")),
      kod_(a.fieldPos("KOD")),
      godz_(a.fieldPos("L_GODZ")),
      nazw_(a.fieldPos("NAZWISKO")),
      uwagi_(a.fieldPos("UWAGI")) {}

// The date comes ready-made, so a timed loop does not pay for parsing r.data.
void RowWriter::append(const Row& r, core::Date data) {
  a_.appendBlank();
  a_.put(nr_, core::Value(r.nr_prac));
  a_.put(data_, core::Value(data));
  a_.put(kod_, core::Value(r.kod));
  a_.put(godz_, core::Value(r.l_godz));
  a_.put(nazw_, core::Value(r.nazwisko));
  a_.put(uwagi_, core::Value(r.uwagi));
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The SQL text doubles as the label in the error message. Only the first statement in sql is
// compiled.
Stmt::Stmt(sqlite3* d, const char* sql) : db(d) { check(sqlite3_prepare_v2(d, sql, -1, &s, nullptr), d, sql); }
Stmt::~Stmt() { sqlite3_finalize(s); }
Stmt& Stmt::text(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so v may be a temporary, such as a key
  // concatenated in the call.
  sqlite3_bind_text(s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::whole(int i, int v) {
  sqlite3_bind_int(s, i, v);
  return *this;
}
Stmt& Stmt::num(int i, double v) {
  sqlite3_bind_double(s, i, v);
  return *this;
}
// True while a row is available, false once the statement is done; an error does not return.
bool Stmt::step() {
  const int rc = sqlite3_step(s);
  check(rc, db, "step");
  return rc == SQLITE_ROW;
}

void insertRow(Stmt& ins, const Row& r) {
  // the row outlives the statement's step: its texts are not copied
  int i = 0;
  for (const std::string* t : {&r.nr_prac, &r.data, &r.kod})
    sqlite3_bind_text(ins.s, ++i, t->c_str(), static_cast<int>(t->size()), SQLITE_STATIC);
  sqlite3_bind_int(ins.s, 4, r.l_godz);
  sqlite3_bind_text(ins.s, 5, r.nazwisko.c_str(), static_cast<int>(r.nazwisko.size()), SQLITE_STATIC);
  sqlite3_bind_text(ins.s, 6, r.uwagi.c_str(), static_cast<int>(r.uwagi.size()), SQLITE_STATIC);
  ins.step();
  // SQLite refuses new bindings on a stepped statement until it is reset. The reset keeps the old
  // bindings, which the next call replaces one by one.
  ins.reset();
}

// Sources repeat in a cycle: with 10 records, employee 11 copies record 1, 20 copies record 10 and
// 21 copies record 1 again. The table must not be empty, since its count is the divisor. If upTo
// is no larger than the count, nothing is added.
std::vector<std::string> copyEmployees(dbf::Area& m, int upTo) {
  std::vector<std::string> added;
  const auto demo = static_cast<int>(m.recCount());
  for (int n = demo + 1; n <= upTo; ++n) {
    m.goTo(static_cast<std::uint32_t>((n - 1) % demo + 1));
    // All fields are read before appendBlank, because the append moves the area to the new record.
    std::vector<core::Value> row;
    for (int f = 1; f <= m.fieldCount(); ++f) row.push_back(m.get(f));
    m.appendBlank();
    for (int f = 1; f <= m.fieldCount(); ++f) m.put(f, row[static_cast<std::size_t>(f - 1)]);
    added.push_back(worktime::employeeKey(std::to_string(n)));
    m.put("NR_PRAC", core::Value(added.back()));
    m.put("STATUS", core::Value(1));
    m.commit();
  }
  return added;
}

std::unique_ptr<context::Program> program(const std::filesystem::path& root, term::HeadlessBackend** keys) {
  context::ProgramOptions po;
  po.runtime.root = root;
  po.runtime.settingsDir = upgrade::demo::settingsDir(root);
  auto* backend = new term::HeadlessBackend;
  // keys only borrows the pointer; po.backend owns the object, so the caller must not delete it.
  if (keys) *keys = backend;
  po.backend.reset(backend);
  po.registerSubsystems = [](context::App& app) {
    shell::registerFunctions(app);
    worktime::registerOptions(app, worktime::unreachableHooks());
    monthly::registerFunctions(app);
  };
  return std::make_unique<context::Program>(std::move(po));
}

FillRun monthlyFill(context::App& app, int year, int month) {
  FillRun out;
  const auto t0 = Clock::now();
  monthly::FillSettings s;
  s.kind = "M";
  s.jakie = "2";
  s.from = core::makeDate(year, month, 1);
  s.to = core::EOM(s.from);
  monthly::FillRun run(app, s);
  // A refused preparation returns with started false and both times zero.
  if (!run.prepare()) return out;
  out.started = true;
  out.prepare = since(t0);
  for (std::uint32_t rec : suite::rangeRecords(app.rt, suite::kRangeAll, core::Value(""), core::Value(false))) {
    // employee() is given no record, so MAIN has to stand on the right one before each call.
    app.ws.at("MAIN").goTo(rec);
    run.employee();
  }
  run.finish();
  // Counts from the same start as prepare, so total includes the preparation.
  out.total = since(t0);
  out.counts = run.counts();
  return out;
}

}  // namespace bench
