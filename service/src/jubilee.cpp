// The jubilee run and its date rules.
#include "service/jubilee.hpp"

#include <algorithm>
#include <cmath>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "run_common.hpp"
#include "context/app.hpp"
#include "suite/employee_runs.hpp"
#include "suite/payroll_values.hpp"
#include "ui/dialogs.hpp"
#include "ui/period.hpp"

namespace service {

using core::Value;

// Gregorian leap-year test: 2000 and 2024 pass, 1900 and 2023 do not. moveYears uses it to learn
// whether 29 February exists in the year it lands on.
bool RokPrzest(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Moves a date by whole years, back when years is negative. 29 February becomes 1 March in a
// common year: 2004-02-29 plus 15 gives 2019-03-01, plus 20 gives 2024-02-29. An empty date comes
// back unchanged.
core::Date moveYears(core::Date d, int years) {
  if (d.empty()) return d;
  const core::Ymd ymd = core::toYmd(d);
  const int y = ymd.y + years;
  if (ymd.m == 2 && ymd.d == 29 && !RokPrzest(y)) return core::makeDate(y, 3, 1);
  return core::makeDate(y, ymd.m, ymd.d);
}

// Prior service pulls the hire date back and unpaid days push it forward; the first five-year step
// strictly after limit wins. Hired 2010-03-01 with 5 prior years and lowest 15, the base is
// 2005-03-01. With limit 2020-03-31, 15 years (2020-03-01) has passed, so the result is 20 years
// on 2025-03-01. Nothing is returned once 50 years is not after limit.
std::optional<Jubilee> nextJubilee(int priorYears, long priorDays, core::Date hired, long unpaid, int lowest,
                                   core::Date limit) {
  const core::Date shifted = core::addDays(hired, unpaid - priorDays);
  const core::Date base = moveYears(shifted, -priorYears);
  for (int n = lowest; n <= 50; n += 5) {
    // Each step counts from base, not from the previous step, so a 29 February moved to 1 March in
    // one year does not shift the later ones.
    const core::Date c = moveYears(base, n);
    if (c > limit) return Jubilee{n, c};
  }
  return std::nullopt;
}

// Sums the years and days of prior service that the marked rows give for the employee MAIN stands
// on. cats[i] must describe marked[i]. No result means a faulty scheme, on which OBL_JUBIL ends
// the run; zero totals are a valid result.
std::optional<suite::YearsDays> daj_lprzed(context::App& app, const Scheme& staz, const Scheme& marked,
                                           const SchemeCategories& cats, const Value& month) {
  detail::KeepArea keep(app.ws);
  const std::string nr = detail::mainNumber(app);
  suite::PayrollValues pay(app.rt);
  const core::Date working = ui::workingDate(app.vars);
  // Year and month as six digits, to match the start of DTOS: 2024-03-15 gives "20240315", hence
  // "202403".
  const std::string monthKey = suite::STRZER(ui::ROK_(month, working), 4) + suite::STRZER(ui::MIESIAC_(month, working), 2);
  long years = 0, days = 0;
  for (std::size_t i = 0; i < marked.size() && i < cats.size(); ++i) {
    const SchemeRow& r = marked[i];
    auto cell = [&](std::size_t e) { return e < r.size() ? r[e] : std::string(); };
    const RowCategories& k = cats[i];
    if (k[0] < 10) {
      app.message({"Bl`e`dnie zdefiniowany schemat przepisywania danych",
                   "Wiersz " + std::to_string(i + 1) + ": dana \"" + cell(0) + "\" nie jest dana` wielokrotna`"});
      return std::nullopt;
    }
    dbf::Area* hist = app.ws.find("KDR_" + std::to_string(k[0]));
    const std::string c5 = core::ALLTRIM(cell(4));
    // The month test applies only if the history table is open, the row names a date column and
    // the employee has records there; otherwise the row goes on untested.
    if (hist && !c5.empty() && detail::columnType(*hist, c5) == 'D' && hist->seek(Value(nr))) {
      core::Date last;
      // Leaves the date of the employee's last record in table order, which need not be the latest
      // date. The walk relies on the employee's records standing together.
      for (; !hist->eof() && hist->text("nr_prac") == nr; hist->skip()) last = hist->get(c5).date();
      if (last.empty() || core::DTOS(last).substr(0, 6) != monthKey) continue;
    }
    const bool stazSource =
        std::any_of(staz.begin(), staz.end(), [&](const SchemeRow& s) { return !s.empty() && s[0] == cell(0); });
    if (!stazSource) continue;
    // Cell 1 supplies years and cell 2 days, each only from an item of category 3. Values are
    // rounded to whole numbers, and a missing one adds 0.
    if (k[1] == 3) years += std::lround(pay.WEZ_WE(nr, core::PADR(cell(1), 2).substr(0, 2)).value_or(0));
    if (!cell(2).empty() && k[2] == 3) days += std::lround(pay.WEZ_WE(nr, core::PADR(cell(2), 2).substr(0, 2)).value_or(0));
  }
  return suite::YearsDays{static_cast<int>(years), static_cast<int>(days)};
}

// Finds the employee's next jubilee and writes it to MAIN_2. False means no current MAIN record or
// no jubilee left up to 50 years; a missing, locked or unwritable MAIN_2 record still gives true
// and shows only in counts.
bool JubilPrac(context::App& app, suite::YearsDays prior, JubileeCounts& counts) {
  detail::KeepArea keep(app.ws);
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return false;
  const std::string nr = main->text("nr_prac");
  long unpaid = 0;
  const std::string bezp = core::TRIM(app.text("wz_bezp"));
  if (!bezp.empty()) unpaid = std::lround(suite::PayrollValues(app.rt).WEZ_WE(nr, core::PADR(bezp, 2)).value_or(0));
  // The limit is the end of the working month, so a jubilee falling within that month is passed
  // over for the next one.
  const core::Date limit = core::EOM(ui::workingDate(app.vars));
  const auto next = nextJubilee(prior.years, prior.days, main->get("data_zatr").date(), unpaid,
                                static_cast<int>(app.num("wz_jubil")), limit);
  if (!next) {
    ++counts.noneLeft;
    app.message("Przekroczona maksymalna wartos`c` lat jubileuszu ( 50 lat ).", 5);
    return false;
  }
  // A record held elsewhere, or one whose write fails, keeps what it had
  // and is counted by cause.
  dbf::Area* m2 = app.ws.find("MAIN_2");
  if (!m2 || !m2->seek(Value(nr))) {
    ++counts.noRecord;
    return true;
  }
  if (!app.rt.SEMAF_T(true)) {
    counts.unwritten.add(core::Cause::InUse);
    return true;
  }
  app.ws.select(m2->number());
  detail::SemaphoreAndRecord held(app, *m2);
  if (!held.lock()) {
    counts.unwritten.add(core::Cause::InUse);
    return true;
  }
  // A failed write is counted by its cause and the run carries on; stored rises only after save
  // has returned.
  try {
    m2->put("lata_jub", Value(next->years));
    m2->put("data_jub", Value(next->date));
    m2->save();
  } catch (const core::Error& e) {
    counts.unwritten.add(e.cause());
    return true;
  }
  ++counts.stored;
  return true;
}

// The employees line is always present, other counts only when above zero. Employees includes
// those whose date was not stored, so it can exceed the stored count.
std::vector<std::string> jubileeSummary(const JubileeCounts& c) {
  std::vector<std::string> lines{"Operacja zostal`a zakon`czona.",
                                 "Liczba obliczonych pracowniko`w: " + std::to_string(c.employees)};
  if (c.noRecord > 0)
    lines.push_back("Niezapisane terminy (brak rekordu pracownika w tabeli MAIN_2): " + std::to_string(c.noRecord));
  c.unwritten.lines(lines, "Niezapisane terminy");
  if (c.noneLeft > 0) lines.push_back("Przekroczone 50 lat jubileuszu: " + std::to_string(c.noneLeft));
  if (c.noHireDate > 0) lines.push_back("Pominie`ci (brak daty zatrudnienia): " + std::to_string(c.noHireDate));
  if (c.unsavedTables > 0) lines.push_back(suite::unsavedTablesLine(c.unsavedTables));
  if (c.abandoned) lines.push_back("Obliczanie przerwane: bl`a`d schematu.");
  for (const std::string& p : c.problems) lines.push_back(p);
  return lines;
}

// False means the run ended before the range was asked for; a range given up already returns true,
// without a summary. Counts passed in by the caller are added to, not cleared.
bool OBL_JUBIL(context::App& app, JubileeCounts* out) {
  JubileeCounts local;
  JubileeCounts& counts = out ? *out : local;
  if (app.rt.BLOKADA(2)) return false;
  detail::KeepArea keep(app.ws);
  const std::optional<SchemeFile> staz = loadScheme(app, kStazFile);
  if (!staz) return false;
  const std::string file = chooseCopyScheme(app, "Wybierz tabele` z podl`a`czonym jubileuszem");
  const std::optional<SchemeFile> copy = loadScheme(app, file);
  if (!copy) return false;
  Scheme marked;
  // Cell 5 holds the Nie/Tak answer of the copy scheme editor. It is indexed without a check, so
  // KONW_TABPRZEP must give rows of at least six cells.
  for (const SchemeRow& r : KONW_TABPRZEP(copy->rows))
    if (r[5] == "Tak") marked.push_back(r);
  // With no marked rows daj_lprzed yields 0 years and 0 days, so the jubilee counts from the hire
  // date alone; the operator has to agree to that.
  if (marked.empty()) {
    const ui::Lines why = copy->exists ? ui::Lines{"Nie zaznaczono danych do obliczania terminu jubileuszu",
                                                   "z historii zatrudnienia pracownika."}
                                       : ui::Lines{"Brak konfiguracji schemato`w podl`a`czenia danych",
                                                   "wielokrotnych w okienku Instalacja."};
    if (!ui::DECYZJA(app.ui, false, "Czy kontynuowac` obliczanie od daty zatrudnienia ?", 0, 0, why)) return false;
  }
  const Value lowest = app.get("wz_jubil");
  // Only 15, 20 or 25 is accepted, which keeps the steps of nextJubilee on multiples of five and
  // its conversion to int exact.
  if (!lowest.isNumber() || (lowest.num() != 15 && lowest.num() != 20 && lowest.num() != 25)) {
    app.message(std::vector<std::string>{"Bl`e`dnie okres`lony parametr dotycza`cy", "najnix`szej liczby lat jubileuszu!"}, 5);
    return false;
  }
  Value month(0);
  if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 37, month)) return false;
  int kind = 0;
  Value tab(""), indeks(false);
  RunTables tables;
  if (!INI_KDRAKT(app, false, kind, tab, indeks, tables)) return true;
  std::string problemText;
  // Resolved once for all employees. On failure the walk is skipped, but the tables are still
  // closed and the problem reaches the summary.
  const auto cats = schemeCategories(app, marked, problemText);
  if (!cats) {
    counts.problems.push_back(problemText);
  } else {
    bool stop = false;
    counts.broken = detail::runRangeTold(app, kind, tab, indeks, [&] {
      dbf::Area& m = *app.ws.find("MAIN");
      if (m.number("status") <= 0) {
        if (kind == suite::kRangeOne) app.message("Pracownik zwolniony!");
        return true;
      }
      // Without a hire date there is nothing to count from, so the employee is skipped before
      // employees is raised.
      if (m.get("data_zatr").date().empty()) {
        ++counts.noHireDate;
        return true;
      }
      const auto prior = daj_lprzed(app, staz->rows, marked, *cats, month);
      if (!prior) {
        counts.abandoned = stop = true;
        return false;
      }
      ++counts.employees;
      JubilPrac(app, *prior, counts);
      return !stop;
    }, "Obliczanie terminu jubileuszu");
  }
  if (dbf::Area* m = app.ws.find("MAIN")) m->unlockAll();
  // Closing comes before the summary so that tables that could not be saved are reported in it.
  counts.unsavedTables += tables.close(app.rt);
  detail::summary(app, jubileeSummary(counts), counts.broken);
  return true;
}

}  // namespace service
