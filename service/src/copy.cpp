// The data-copy run and its per-employee transfer.
#include "service/copy.hpp"

#include <algorithm>
#include <cmath>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "run_common.hpp"
#include "shell/app.hpp"
#include "suite/employee_runs.hpp"
#include "suite/payroll_values.hpp"
#include "suite/services.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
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

// Writes v into column c of the current record of t (locked by the caller).
bool putValue(dbf::Area& t, const std::string& c, const Value& v) {
  try {
    t.put(c, v);
    t.commit();
    return true;
  } catch (const core::Error&) {
    return false;
  }
}

}  // namespace

std::optional<SchemeCategories> schemeCategories(shell::App& app, const Scheme& rows, std::string& problemText) {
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

bool OTWORZ_KDR(shell::App& app, std::optional<suite::TableSet>& set) {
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

bool INI_KDRAKT(shell::App& app, bool offer4, int& kind, Value& tab, Value& indeks, RunTables& tables) {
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
  const int wait = ui::KOM4(app.ui, "przygotowanie danych");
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
        ui::ZWIN(app.ui, wait);
        return true;
      }
    }
    app.rt.tellOpenFailure();
    tables.main2.reset();
    tables.history.reset();
    tables.base.reset();
    ui::KOM2(app.ui, 0, 0, 1, true);
    if (app.ui.console().lastKey() == term::key::Esc) {
      ui::ZWIN(app.ui, wait);
      tables.range.reset();
      return false;
    }
  }
}

int RunTables::close(suite::Runtime& rt) {
  auto held = [](std::optional<suite::TableSet>& s) { return s ? &*s : nullptr; };
  return suite::closeRunTables(rt, {held(main2), held(history), held(base), held(range)});
}

CopyStep DAJ_KDRAKT(shell::App& app, const Scheme& staz, const Scheme& rows, const SchemeCategories& cats,
                    const Value& month, CopyCounts& counts) {
  detail::KeepArea keep(app.ws);
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return CopyStep::Done;
  const std::string nr = main->text("nr_prac");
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
  struct Release {
    shell::App& app;
    dbf::Area& main;
    std::uint32_t rec;
    bool had;
    ~Release() {
      if (!had) main.unlock(rec);
      app.rt.SEMAF_F(true);
    }
  } release{app, *main, mainRec, hadMain};

  dbf::Area* main2 = app.ws.find("MAIN_2");
  auto main2Found = [&] { return main2 && main2->seek(Value(nr)); };
  suite::PayrollValues pay(app.rt);
  const int year = ui::ROK_(month, ui::workingDate(app.vars)), mon = ui::MIESIAC_(month, ui::workingDate(app.vars));
  const std::string monthKey = suite::STRZER(year, 4) + suite::STRZER(mon, 2);

  // A write into MAIN_2's column c of the employee's record, locked for it.
  auto writeMain2 = [&](const std::string& c, const Value& v) {
    if (!app.rt.SEMAF_T(true)) return false;
    app.ws.select(main2->number());
    const std::uint32_t rec = main2->recno();
    bool done = false;
    if (app.rt.REC_LOCK_(rec)) {
      done = putValue(*main2, c, v);
      main2->unlock(rec);
    }
    app.rt.SEMAF_F();
    return done;
  };
  // A payroll input value set to v in one write; nothing when it holds v.
  auto writePay = [&](const std::string& ref, double v, std::size_t row) {
    const std::string code = core::PADR(ref, 2).substr(0, 2);
    const std::optional<double> old = pay.WEZ_WE(nr, code);
    if (old && *old == v) return;
    const int r = pay.CHG_SKL(code, nr, v);
    if (r != suite::kPayDone) {
      ++counts.notWritten;
      if (r != suite::kPayLocked) problem(counts, rowName(row) + code + ": " + suite::payResultText(r));
    }
  };

  for (std::size_t i = 0; i < rows.size() && i < cats.size(); ++i) {
    const SchemeRow& r = rows[i];
    auto cell = [&](std::size_t e) { return e < r.size() ? r[e] : std::string(); };
    const std::string c1 = core::ALLTRIM(cell(0)), c2 = cell(1), c3 = cell(2), c4 = cell(3), c5 = core::ALLTRIM(cell(4));
    const RowCategories& k = cats[i];
    Value wartosc(0);
    double wartosc2 = 0;
    if (k[0] < 10) {
      app.message({kBadScheme, rowName(i) + "dana \"" + c1 + "\" nie jest dana` wielokrotna`"});
      counts.abandoned = true;
      return CopyStep::Abandon;
    }
    dbf::Area* hist = app.ws.find("KDR_" + std::to_string(k[0]));
    if (!hist) {
      app.message({kBadScheme, rowName(i) + "brak tabeli KDR_" + std::to_string(k[0])});
      counts.abandoned = true;
      return CopyStep::Abandon;
    }
    app.ws.select(hist->number());
    if (columnType(*hist, c1) == 0) {
      problem(counts, rowName(i) + "brak kolumny " + c1 + " w tabeli " + hist->alias());
      continue;
    }
    // month filter: the change date of the last record
    bool any = false;
    core::Date lastChange;
    bool changeOk = true;
    if (!c5.empty()) {
      if (columnType(*hist, c5) != 'D') {
        problem(counts, rowName(i) + "dana \"" + c5 + "\" nie jest data` tabeli " + hist->alias());
        changeOk = false;
      } else {
        eachRecord(*hist, nr, [&] {
          any = true;
          lastChange = hist->get(c5).date();
        });
      }
    }
    if (!changeOk) continue;
    if (any && (lastChange.empty() || core::DTOS(lastChange).substr(0, 6) != monthKey)) {
      ++counts.rowsSkipped;
      continue;
    }
    const bool stazSource =
        std::any_of(staz.begin(), staz.end(), [&](const SchemeRow& s) { return !s.empty() && s[0] == cell(0); });
    if (stazSource) {
      if (columnType(*hist, c1) != 'N') {
        problem(counts, rowName(i) + "dana \"" + c1 + "\" nie jest liczba`");
        continue;
      }
      long total = 0;
      bool have = false;
      eachRecord(*hist, nr, [&] {
        have = true;
        total += lengthDays(hist->number(c1));
      });
      if (have) {
        wartosc = Value(static_cast<double>(total / 365));
        wartosc2 = static_cast<double>(total % 365);
      }
    } else {
      eachRecord(*hist, nr, [&] { wartosc = hist->get(c1); });
    }
    // the additional single-valued item
    if (!c4.empty()) {
      Value add;
      if (k[3] == 1) add = main->get(core::ALLTRIM(c4));
      else if (k[3] == 2 && main2Found() && columnType(*main2, core::ALLTRIM(c4))) add = main2->get(core::ALLTRIM(c4));
      if (!add.isNil()) {
        if (add.isNumber() && wartosc.isNumber()) wartosc = Value(wartosc.num() + add.num());
        else problem(counts, rowName(i) + "dana \"" + c4 + "\" nie mox`e byc` dodana do danej \"" + c1 + "\"");
      }
    }
    // the target
    const std::string t2 = core::ALLTRIM(c2);
    // A source whose column type differs from the target's is a scheme
    // error; a value of another type (0 for an employee without history)
    // is left out quietly.
    const char sourceType = stazSource ? 'N' : columnType(*hist, c1);
    auto typeFits = [&](dbf::Area& a, const std::string& col) {
      const char ct = columnType(a, col);
      if (ct == 0 || ct != sourceType) {
        problem(counts, rowName(i) + "typ danej \"" + c1 + "\" nie zgadza sie` z typem danej \"" + t2 + "\"");
        return false;
      }
      return ct == valueType(wartosc);
    };
    if (k[1] == 1) {
      if (typeFits(*main, t2) && !(wartosc.isString() && wartosc.str() == "   ")) {
        app.ws.select(main->number());
        if (!putValue(*main, t2, wartosc)) ++counts.notWritten;
      }
    } else if (k[1] == 2) {
      if (main2Found() && typeFits(*main2, t2) && !(wartosc.isString() && wartosc.str() == "   ")) {
        const bool worth = wartosc.isNumber() ? wartosc.num() > 0 : wartosc.isDate() ? !wartosc.date().empty() : true;
        if (worth && !writeMain2(t2, wartosc)) ++counts.notWritten;
      }
    } else if (k[1] == 3) {
      if (wartosc.isNumber()) {
        const std::string code = core::PADR(c2, 2).substr(0, 2);
        double x = wartosc.num();
        if (!(x > 0 || stazSource)) x = pay.WEZ_WE(nr, code).value_or(0);
        writePay(c2, x, i);
      } else {
        problem(counts, rowName(i) + "dana \"" + c1 + "\" nie jest liczba`, a dana \"" + t2 + "\" jest pl`acowa");
      }
    }
    // the additional current item: the remaining days
    if (!c3.empty()) {
      const std::string t3 = core::ALLTRIM(c3);
      if (k[2] == 1) {
        if (columnType(*main, t3) == 'N') {
          app.ws.select(main->number());
          if (!putValue(*main, t3, Value(wartosc2))) ++counts.notWritten;
        }
      } else if (k[2] == 2) {
        if (main2Found() && columnType(*main2, t3) == 'N' && !writeMain2(t3, Value(wartosc2))) ++counts.notWritten;
      } else if (k[2] == 3) {
        writePay(c3, wartosc2, i);
      }
    }
  }
  ++counts.employees;
  return CopyStep::Done;
}

std::vector<std::string> copySummary(const CopyCounts& c) {
  std::vector<std::string> lines{"Operacja zostal`a zakon`czona.",
                                 "Liczba przepisanych pracowniko`w: " + std::to_string(c.employees)};
  if (c.held > 0) lines.push_back("Pominie`ci pracownicy (dane ux`ywane na innym stanowisku): " + std::to_string(c.held));
  if (c.notWritten > 0) lines.push_back("Niezapisane wartos`ci: " + std::to_string(c.notWritten));
  if (c.unsavedTables > 0) lines.push_back(suite::unsavedTablesLine(c.unsavedTables));
  if (c.abandoned) lines.push_back("Przepisywanie przerwane: bl`a`d schematu.");
  for (std::size_t i = 0; i < c.problems.size() && i < 5; ++i) lines.push_back(c.problems[i]);
  if (c.problems.size() > 5) lines.push_back("(i inne bl`e`dy schematu: " + std::to_string(c.problems.size() - 5) + ")");
  return lines;
}

std::string chooseCopyScheme(shell::App& app, std::string_view prompt) {
  if (app.num("wz_dwietab") != 1) return kCopyBasic;
  return ui::ALERT_(app.ui, prompt, {"Podstawowa", "Dodatkowa"}, 1, true) == 2 ? kCopyExtra : kCopyBasic;
}

CopyCounts KDRAKT_SHOW(shell::App& app, CopyStepSlot* slot) {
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
  if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 37, month)) return counts;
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
    detail::runRange(app, kind, tab, indeks, [&] {
      if (stop) return false;
      stop = DAJ_KDRAKT(app, staz->rows, rows, *cats, month, counts) == CopyStep::Abandon;
      return !stop;
    }, "Przepisywanie danych sl`ownikowych");
  }
  if (dbf::Area* m = app.ws.find("MAIN")) m->unlockAll();
  counts.unsavedTables += tables.close(app.rt);
  detail::summary(app, copySummary(counts));
  if (core::Value* z = app.vars.find("QOX_zestaw")) *z = Value(0);
  return counts;
}

}  // namespace service
