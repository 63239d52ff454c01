// The data-copy run and its per-employee transfer.
#include "service/copy.hpp"

#include <algorithm>
#include <cmath>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "run_common.hpp"
#include "context/app.hpp"
#include "suite/employee_runs.hpp"
#include "suite/payroll_values.hpp"
#include "suite/services.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"

namespace service {

using core::Value;
using detail::columnType;

namespace {

constexpr const char* kBadScheme = "Bl`e`dnie zdefiniowany schemat przepisywania danych";

void problem(CopyCounts& c, std::string text) {
  if (std::find(c.problems.begin(), c.problems.end(), text) == c.problems.end()) c.problems.push_back(std::move(text));
}

std::string rowName(std::size_t row) { return "Wiersz " + std::to_string(row + 1) + " schematu: "; }

char valueType(const Value& v) {
  if (v.isString()) return 'C';
  if (v.isNumber()) return 'N';
  if (v.isDate()) return 'D';
  if (v.isLogical()) return 'L';
  return 0;
}

// The employee's records of a history table, or none.
template <class F>
void eachRecord(dbf::Area& t, const std::string& nr, F f) {
  if (!t.seek(Value(nr))) return;
  for (; !t.eof() && t.text("nr_prac") == nr; t.skip()) f();
}

// Whole days of a stored length of service (years + days / 1000).
long lengthDays(double v) {
  const double years = std::floor(v);
  return static_cast<long>(years) * 365 + std::lround((v - years) * 1000);
}

// Writes v into column c of the current record of t (locked by the caller):
// nullopt when it is written, else why not. A write that fails is given up.
std::optional<core::Cause> putValue(dbf::Area& t, const std::string& c, const Value& v) {
  try {
    t.put(c, v);
    t.save();
    return std::nullopt;
  } catch (const core::Error& e) {
    return e.cause();
  }
}

}  // namespace

std::optional<SchemeCategories> schemeCategories(context::App& app, const Scheme& rows, std::string& problemText) {
  const ItemCategories cats = readCategories(app);
  SchemeCategories out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SchemeRow& r = rows[i];
    RowCategories rc{0, 0, 0, 0, 0};
    for (std::size_t e = 0; e < 5; ++e) {
      const std::string cell = e < r.size() ? r[e] : std::string();
      if (e >= 2 && cell.empty()) continue;
      const std::optional<int> b = e == 0 ? cats.column(cell) : cats.reference(cell);
      if (!b) {
        problemText = rowName(i) + "nieznana dana \"" + cell + "\"";
        return std::nullopt;
      }
      rc[e] = *b;
    }
    out.push_back(rc);
  }
  return out;
}

bool OTWORZ_KDR(context::App& app, std::optional<suite::TableSet>& set) {
  dbf::Area* bk = app.ws.find("BAZY_KD");
  if (!bk) return false;
  std::string names, modes;
  std::vector<std::string> aliases;
  {
    detail::KeepPlace place(*bk);
    for (bk->goTop(); !bk->eof(); bk->skip()) {
      if (bk->number("kod_b") < 10) continue;
      const std::string b = core::ALLTRIM(bk->text("baza"));
      if (b.empty()) continue;
      names += (names.empty() ? "" : " | ") + b;
      modes += "S";
      aliases.push_back(b);
    }
  }
  if (names.empty()) return true;  // no history table: nothing to open
  set.emplace(app.rt, names, modes);
  if (!*set) {
    set.reset();
    return false;
  }
  for (const std::string& n : aliases)
    if (dbf::Area* a = app.ws.find(n)) a->setOrder(1);
  return true;
}

bool INI_KDRAKT(context::App& app, bool offer4, int& kind, Value& tab, Value& indeks, RunTables& tables) {
  // the range dialog works on MAIN
  tables.range.emplace(app.rt, "MAIN", "S");
  if (!*tables.range) {
    tables.range.reset();
    return false;
  }
  kind = suite::ZAKRES(app.rt, tab, indeks, offer4);
  if (kind == suite::kRangeCancel) {
    tables.range.reset();
    return false;
  }
  ui::WaitBox wait(app.ui, "przygotowanie danych");
  for (;;) {
    {
      suite::Runtime::QuietOpen quiet(app.rt);
      tables.base.emplace(app.rt, "DANEPLAC | MAIN | SLOWNIK | DANE_WE | BAZY_KD | DANE_KD", "SSSSSS");
      bool ok = static_cast<bool>(*tables.base);
      if (ok) ok = OTWORZ_KDR(app, tables.history);
      if (ok) {
        tables.main2.emplace(app.rt, "MAIN_2", "S");
        ok = static_cast<bool>(*tables.main2);
      }
      if (ok) ok = suite::PayrollValues(app.rt).DANEPLAC(1);
      if (ok) {
        dbf::Area& m = *app.ws.find("MAIN");
        app.ws.select(m.number());
        if (kind == suite::kRangeAll) m.setOrder("MAINNAZW");
        else if (kind == suite::kRangeOne) m.setOrder("MAINPRAC");
        if (dbf::Area* m2 = app.ws.find("MAIN_2")) m2->setOrder(1);
        wait.close();
        return true;
      }
    }
    app.rt.tellOpenFailure();
    tables.main2.reset();
    tables.history.reset();
    tables.base.reset();
    ui::KOM2(app.ui, 0, 0, 1, true);
    if (app.ui.console().lastKey() == term::key::Esc) {
      wait.close();
      tables.range.reset();
      return false;
    }
  }
}

int RunTables::close(suite::Runtime& rt) {
  auto held = [](std::optional<suite::TableSet>& s) { return s ? &*s : nullptr; };
  return suite::closeRunTables(rt, {held(main2), held(history), held(base), held(range)});
}

namespace {

// One scheme row of an employee: its cells, the history table and the value
// taken (whole years and the remaining days for a length of service).
struct CopyRow {
  std::size_t i = 0;
  std::string raw1, c1, c2, c3, c4, c5;
  RowCategories k{};
  dbf::Area* hist = nullptr;
  bool stazSource = false;
  Value wartosc{0};
  double wartosc2 = 0;
};

// The copy of the scheme rows for the employee MAIN stands on, his record
// held by the caller.
class EmployeeCopy {
public:
  EmployeeCopy(context::App& app, dbf::Area& main, const Scheme& staz, const Value& month, CopyCounts& counts)
      : app_(app), main_(main), staz_(staz), counts_(counts), nr_(main.text("nr_prac")),
        main2_(app.ws.find("MAIN_2")), pay_(app.rt) {
    const int year = ui::ROK_(month, ui::workingDate(app.vars)), mon = ui::MIESIAC_(month, ui::workingDate(app.vars));
    monthKey_ = suite::STRZER(year, 4) + suite::STRZER(mon, 2);
  }

  // False when the scheme is wrong: the run is abandoned after the message.
  bool copyRow(std::size_t i, const SchemeRow& r, const RowCategories& k);

private:
  bool openHistory(CopyRow& row);
  bool inMonth(CopyRow& row);
  bool readValue(CopyRow& row);
  void addSingle(CopyRow& row);
  void writeTarget(const CopyRow& row);
  void writeDays(const CopyRow& row);
  bool main2Found() { return main2_ && main2_->seek(Value(nr_)); }
  void writeMain2(const std::string& c, const Value& v);
  void writeMain(const std::string& c, const Value& v);
  void writePay(const std::string& ref, double v, std::size_t row);

  context::App& app_;
  dbf::Area& main_;
  const Scheme& staz_;
  CopyCounts& counts_;
  const std::string nr_;
  dbf::Area* main2_;
  suite::PayrollValues pay_;
  std::string monthKey_;
};

// A write into MAIN_2's column c of the employee's record, locked for it;
// one left undone is counted by its cause.
void EmployeeCopy::writeMain2(const std::string& c, const Value& v) {
  if (!app_.rt.SEMAF_T(true)) {
    counts_.unwritten.add(core::Cause::InUse);
    return;
  }
  detail::SemaphoreAndRecord held(app_, *main2_);
  app_.ws.select(main2_->number());
  if (!held.lock()) {
    counts_.unwritten.add(core::Cause::InUse);
    return;
  }
  if (const auto why = putValue(*main2_, c, v)) counts_.unwritten.add(*why);
}

// A write into MAIN's column c of the employee's record (held by the run).
void EmployeeCopy::writeMain(const std::string& c, const Value& v) {
  app_.ws.select(main_.number());
  if (const auto why = putValue(main_, c, v)) counts_.unwritten.add(*why);
}

// A payroll input value set to v in one write; nothing when it holds v. A
// write left undone is counted by its cause; a value the item refuses is a
// problem of the scheme's row.
void EmployeeCopy::writePay(const std::string& ref, double v, std::size_t row) {
  const std::string code = core::PADR(ref, 2).substr(0, 2);
  const std::optional<double> old = pay_.WEZ_WE(nr_, code);
  if (old && *old == v) return;
  const int r = pay_.CHG_SKL(code, nr_, v);
  if (r == suite::kPayDone) return;
  if (r == suite::kPayLocked) {
    counts_.unwritten.add(core::Cause::InUse);
  } else if (r == suite::kPayWriteFailed) {
    counts_.unwritten.add(pay_.writeFailure());
  } else {
    ++counts_.refused;
    problem(counts_, rowName(row) + code + ": " + suite::payResultText(r));
  }
}

// The row's source: a multi-valued item's history table. False when the
// scheme is wrong.
bool EmployeeCopy::openHistory(CopyRow& row) {
  if (row.k[0] < 10) {
    app_.message({kBadScheme, rowName(row.i) + "dana \"" + row.c1 + "\" nie jest dana` wielokrotna`"});
    return false;
  }
  row.hist = app_.ws.find("KDR_" + std::to_string(row.k[0]));
  if (!row.hist) {
    app_.message({kBadScheme, rowName(row.i) + "brak tabeli KDR_" + std::to_string(row.k[0])});
    return false;
  }
  app_.ws.select(row.hist->number());
  return true;
}

// The month filter: the change date of the employee's last record is in the
// chosen month (no records pass). False when the row is left out.
bool EmployeeCopy::inMonth(CopyRow& row) {
  if (row.c5.empty()) return true;
  dbf::Area& hist = *row.hist;
  if (columnType(hist, row.c5) != 'D') {
    problem(counts_, rowName(row.i) + "dana \"" + row.c5 + "\" nie jest data` tabeli " + hist.alias());
    return false;
  }
  bool any = false;
  core::Date lastChange;
  eachRecord(hist, nr_, [&] {
    any = true;
    lastChange = hist.get(row.c5).date();
  });
  if (any && (lastChange.empty() || core::DTOS(lastChange).substr(0, 6) != monthKey_)) {
    ++counts_.rowsSkipped;
    return false;
  }
  return true;
}

// The value of the last record; a length-of-service source sums all the
// records' lengths into whole years and remaining days.
bool EmployeeCopy::readValue(CopyRow& row) {
  dbf::Area& hist = *row.hist;
  row.stazSource =
      std::any_of(staz_.begin(), staz_.end(), [&](const SchemeRow& s) { return !s.empty() && s[0] == row.raw1; });
  if (!row.stazSource) {
    eachRecord(hist, nr_, [&] { row.wartosc = hist.get(row.c1); });
    return true;
  }
  if (columnType(hist, row.c1) != 'N') {
    problem(counts_, rowName(row.i) + "dana \"" + row.c1 + "\" nie jest liczba`");
    return false;
  }
  long total = 0;
  bool have = false;
  eachRecord(hist, nr_, [&] {
    have = true;
    total += lengthDays(hist.number(row.c1));
  });
  if (have) {
    row.wartosc = Value(static_cast<double>(total / 365));
    row.wartosc2 = static_cast<double>(total % 365);
  }
  return true;
}

// The additional single-valued item, added to the value.
void EmployeeCopy::addSingle(CopyRow& row) {
  if (row.c4.empty()) return;
  const std::string c4 = core::ALLTRIM(row.c4);
  Value add;
  if (row.k[3] == 1) add = main_.get(c4);
  else if (row.k[3] == 2 && main2Found() && columnType(*main2_, c4)) add = main2_->get(c4);
  if (add.isNil()) return;
  if (add.isNumber() && row.wartosc.isNumber()) row.wartosc = Value(row.wartosc.num() + add.num());
  else problem(counts_, rowName(row.i) + "dana \"" + row.c4 + "\" nie mox`e byc` dodana do danej \"" + row.c1 + "\"");
}

// The target: MAIN, MAIN_2 or a payroll input value. A source whose column
// type differs from the target's is a scheme error; a value of another type
// (0 for an employee without history) is left out quietly.
void EmployeeCopy::writeTarget(const CopyRow& row) {
  const std::string t2 = core::ALLTRIM(row.c2);
  const Value& wartosc = row.wartosc;
  const char sourceType = row.stazSource ? 'N' : columnType(*row.hist, row.c1);
  auto typeFits = [&](dbf::Area& a, const std::string& col) {
    const char ct = columnType(a, col);
    if (ct == 0 || ct != sourceType) {
      problem(counts_, rowName(row.i) + "typ danej \"" + row.c1 + "\" nie zgadza sie` z typem danej \"" + t2 + "\"");
      return false;
    }
    return ct == valueType(wartosc);
  };
  if (row.k[1] == 1) {
    if (typeFits(main_, t2) && !(wartosc.isString() && wartosc.str() == "   ")) writeMain(t2, wartosc);
  } else if (row.k[1] == 2) {
    if (main2Found() && typeFits(*main2_, t2) && !(wartosc.isString() && wartosc.str() == "   ")) {
      const bool worth = wartosc.isNumber() ? wartosc.num() > 0 : wartosc.isDate() ? !wartosc.date().empty() : true;
      if (worth) writeMain2(t2, wartosc);
    }
  } else if (row.k[1] == 3) {
    if (wartosc.isNumber()) {
      const std::string code = core::PADR(row.c2, 2).substr(0, 2);
      double x = wartosc.num();
      if (!(x > 0 || row.stazSource)) x = pay_.WEZ_WE(nr_, code).value_or(0);
      writePay(row.c2, x, row.i);
    } else {
      problem(counts_, rowName(row.i) + "dana \"" + row.c1 + "\" nie jest liczba`, a dana \"" + t2 + "\" jest pl`acowa");
    }
  }
}

// The additional current item: the remaining days.
void EmployeeCopy::writeDays(const CopyRow& row) {
  if (row.c3.empty()) return;
  const std::string t3 = core::ALLTRIM(row.c3);
  if (row.k[2] == 1) {
    if (columnType(main_, t3) == 'N') writeMain(t3, Value(row.wartosc2));
  } else if (row.k[2] == 2) {
    if (main2Found() && columnType(*main2_, t3) == 'N') writeMain2(t3, Value(row.wartosc2));
  } else if (row.k[2] == 3) {
    writePay(row.c3, row.wartosc2, row.i);
  }
}

bool EmployeeCopy::copyRow(std::size_t i, const SchemeRow& r, const RowCategories& k) {
  auto cell = [&](std::size_t e) { return e < r.size() ? r[e] : std::string(); };
  CopyRow row;
  row.i = i;
  row.k = k;
  row.raw1 = cell(0);
  row.c1 = core::ALLTRIM(row.raw1);
  row.c2 = cell(1);
  row.c3 = cell(2);
  row.c4 = cell(3);
  row.c5 = core::ALLTRIM(cell(4));
  if (!openHistory(row)) {
    counts_.abandoned = true;
    return false;
  }
  if (columnType(*row.hist, row.c1) == 0) {
    problem(counts_, rowName(i) + "brak kolumny " + row.c1 + " w tabeli " + row.hist->alias());
    return true;
  }
  if (!inMonth(row) || !readValue(row)) return true;
  addSingle(row);
  writeTarget(row);
  writeDays(row);
  return true;
}

// The semaphore and MAIN's record held while the employee is copied.
struct HeldEmployee {
  context::App& app;
  dbf::Area& main;
  std::uint32_t rec;
  bool had;
  ~HeldEmployee() {
    if (!had) main.release(rec);
    app.rt.SEMAF_F(true);
  }
};

}  // namespace

CopyStep DAJ_KDRAKT(context::App& app, const Scheme& staz, const Scheme& rows, const SchemeCategories& cats,
                    const Value& month, CopyCounts& counts) {
  detail::KeepArea keep(app.ws);
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return CopyStep::Done;
  if (!app.rt.SEMAF_T(true)) {
    ++counts.held;
    return CopyStep::Held;
  }
  app.ws.select(main->number());
  const std::uint32_t mainRec = main->recno();
  const bool hadMain = main->table().exclusive() || main->table().isLocked(mainRec);
  if (!hadMain && !app.rt.REC_LOCK_(mainRec)) {
    app.rt.SEMAF_F(true);
    ++counts.held;
    return CopyStep::Held;
  }
  HeldEmployee held{app, *main, mainRec, hadMain};
  EmployeeCopy copy(app, *main, staz, month, counts);
  for (std::size_t i = 0; i < rows.size() && i < cats.size(); ++i)
    if (!copy.copyRow(i, rows[i], cats[i])) return CopyStep::Abandon;
  ++counts.employees;
  return CopyStep::Done;
}

std::vector<std::string> copySummary(const CopyCounts& c) {
  std::vector<std::string> lines{"Operacja zostal`a zakon`czona.",
                                 "Liczba przepisanych pracowniko`w: " + std::to_string(c.employees)};
  if (c.held > 0) lines.push_back("Pominie`ci pracownicy (dane ux`ywane na innym stanowisku): " + std::to_string(c.held));
  c.unwritten.lines(lines, "Niezapisane wartos`ci");
  if (c.refused > 0) lines.push_back("Niezapisane wartos`ci (niepoprawne dla pozycji pl`acowej): " + std::to_string(c.refused));
  if (c.unsavedTables > 0) lines.push_back(suite::unsavedTablesLine(c.unsavedTables));
  if (c.abandoned) lines.push_back("Przepisywanie przerwane: bl`a`d schematu.");
  for (std::size_t i = 0; i < c.problems.size() && i < 5; ++i) lines.push_back(c.problems[i]);
  if (c.problems.size() > 5) lines.push_back("(i inne bl`e`dy schematu: " + std::to_string(c.problems.size() - 5) + ")");
  return lines;
}

std::string chooseCopyScheme(context::App& app, std::string_view prompt) {
  if (app.num("wz_dwietab") != 1) return kCopyBasic;
  return ui::ALERT_(app.ui, prompt, {"Podstawowa", "Dodatkowa"}, 1, true) == 2 ? kCopyExtra : kCopyBasic;
}

CopyCounts KDRAKT_SHOW(context::App& app, CopyStepSlot* slot) {
  CopyCounts counts;
  detail::KeepArea keep(app.ws);
  const std::optional<SchemeFile> staz = loadScheme(app, kStazFile);
  if (!staz) return counts;
  const std::string file = chooseCopyScheme(app, "Wybierz tabele` do przepisania");
  const std::optional<SchemeFile> copy = loadScheme(app, file);
  if (!copy) return counts;
  if (!copy->exists) {
    app.message("Brak konfiguracji schemato`w przepisywania danych");
    return counts;
  }
  const Scheme rows = KONW_TABPRZEP(copy->rows);
  if (app.rt.BLOKADA(2)) return counts;
  Value month(0);
  if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 37, month))
    return counts;
  int kind = 0;
  Value tab(""), indeks(false);
  RunTables tables;
  if (!INI_KDRAKT(app, true, kind, tab, indeks, tables)) return counts;
  std::string problemText;
  const auto cats = schemeCategories(app, rows, problemText);
  if (!cats) {
    app.message({kBadScheme, problemText});
  } else {
    bool stop = false;
    struct Shown {
      CopyStepSlot* slot;
      std::function<CopyStep()> before;
      ~Shown() {
        if (slot) slot->open = std::move(before);
      }
    } shown{slot, slot ? slot->open : nullptr};
    if (slot) slot->open = [&] { return DAJ_KDRAKT(app, staz->rows, rows, *cats, month, counts); };
    counts.broken = detail::runRangeTold(app, kind, tab, indeks, [&] {
      if (stop) return false;
      stop = DAJ_KDRAKT(app, staz->rows, rows, *cats, month, counts) == CopyStep::Abandon;
      return !stop;
    }, "Przepisywanie danych sl`ownikowych");
  }
  if (dbf::Area* m = app.ws.find("MAIN")) m->unlockAll();
  counts.unsavedTables += tables.close(app.rt);
  detail::summary(app, copySummary(counts), counts.broken);
  if (core::Value* z = app.vars.find("QOX_zestaw")) *z = Value(0);
  return counts;
}

}  // namespace service
