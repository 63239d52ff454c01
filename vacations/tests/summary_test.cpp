// The absence summary: a month of one employee counted by the symbol of each
// day's first entry, through the employee-run engine into its browse.
#include <algorithm>

#include "core/strings.hpp"
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "suite/dictionaries.hpp"
#include "vacations/absence_summary.hpp"

namespace {

using namespace vactest;

class Summary : public VacationTest {
protected:
  void SetUp() override {
    VacationTest::SetUp();
    // kinds with a blank symbol, the annual leave's symbol, and one that
    // begins with the present row's
    dbf::Area& sl = *vacations::dictionaryArea(app());
    suite::Dictionaries d(rt());
    annual = core::TRIM(d.SKROT(kAnnual));
    const struct {
      std::string code, skrot, nazwa;
    } words[] = {{kBlank, "", "bez symbolu"}, {kTwin, annual, "drugi urlop"}, {kObecx, "OBECX", "obecnos`c` inna"}};
    for (const auto& w : words) {
      sl.appendBlank();
      sl.put("kod", Value(w.code));
      sl.put("skrot", Value(w.skrot));
      sl.put("nazwa", Value(w.nazwa));
      sl.commit();
      sl.unlock(sl.recno());
    }
    // November 2026 of employee 1
    addEntry(1, day(2026, 11, 2), kAnnual);
    addEntry(1, day(2026, 11, 3), kAnnual);
    addEntry(1, day(2026, 11, 4), kSick);
    addEntry(1, day(2026, 11, 4), kPresence);  // the day's second entry: not counted
    addEntry(1, day(2026, 11, 5), kBlank);
    addEntry(1, day(2026, 11, 6), kObecx);
    addEntry(1, day(2026, 11, 7), kTwin);
  }
  const std::string kBlank = std::string(1, upgrade::demo::absenceDict) + "98";
  const std::string kTwin = std::string(1, upgrade::demo::absenceDict) + "97";
  const std::string kObecx = std::string(1, upgrade::demo::absenceDict) + "96";
  std::string annual;
};

TEST_F(Summary, DaysCountUnderTheFirstEntrysSymbolComparedWhole) {
  employee(1);
  std::vector<vacations::SummaryRow> rows;
  vacations::countDays(app(), *czas, day(2026, 11, 1), day(2026, 11, 30), rows);
  vacations::finishRows(rows);
  suite::Dictionaries d(rt());
  std::vector<std::pair<std::string, int>> got;
  for (const auto& r : rows) got.emplace_back(core::TRIM(r.symbol), r.days);
  const std::vector<std::pair<std::string, int>> want = [&] {
    std::vector<std::pair<std::string, int>> w{{"POZOS", 1}, {"OBEC", 24}, {"OBECX", 1}, {annual, 3},
                                               {core::TRIM(d.SKROT(kSick)), 1}};
    return w;
  }();
  auto sorted = [](auto v) {
    std::sort(v.begin() + 1, v.end());  // POZOS keeps the first place
    return v;
  };
  EXPECT_EQ(got, sorted(want));
  EXPECT_EQ(core::TRIM(rows.front().name), "Pozostal`e dni kal.");
  // a second employee adds to the same rows: one day each over one day
  employee(2);
  vacations::countDays(app(), *czas, day(2026, 11, 1), day(2026, 11, 1), rows);
  const auto obec = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.symbol == "OBEC "; });
  ASSERT_NE(obec, rows.end());
  EXPECT_EQ(obec->days, 25);
}

TEST_F(Summary, TheOptionShowsTheMonthsRowsInItsBrowse) {
  app().var("QOX_data") = Value(day(2026, 11, 20));
  app().var("QOX_alfa") = Value(false);
  std::string shown;
  keys->script("Enter Down Down Enter");  // by name; employees picked one by one
  keys->script("Enter");                  // employee 1, the one under the cursor
  keys->script("Enter");                  // Wykonaj
  keys->script("Enter Enter");            // 1 to 30 November as offered
  keys->script("#0");                     // no key between employees
  keys->then([&] { shown = screen(); });
  keys->script("Esc");
  shell::runPublic(app(), "ZEST_ZBIOR", {});
  EXPECT_NE(shown.find("Zbiorczy wykaz nieobecności"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Symbol nieob."), std::string::npos) << shown;
  EXPECT_NE(shown.find("Liczba dni kal."), std::string::npos) << shown;
  const auto pozos = shown.find("POZOS"), obec = shown.find("OBEC ");
  ASSERT_NE(pozos, std::string::npos) << shown;
  ASSERT_NE(obec, std::string::npos) << shown;
  EXPECT_LT(pozos, obec);
  EXPECT_NE(shown.find("Pozostałe dni kal."), std::string::npos) << shown;
  const std::string obecLine = shown.substr(obec, shown.find('\n', obec) - obec);
  EXPECT_NE(obecLine.find("Obecny"), std::string::npos) << obecLine;
  EXPECT_NE(obecLine.find("24"), std::string::npos) << obecLine;
  EXPECT_TRUE(keys->scriptDone());
}

// The progress window names the employee inside its frame, whatever the
// surname's length (the field is wider than the room).
TEST_F(Summary, TheProgressWindowKeepsItsFrame) {
  app().var("QOX_data") = Value(day(2026, 11, 20));
  app().var("QOX_alfa") = Value(false);
  // the window of the run by name: rows 11 to 15, columns 17 to 61
  char32_t edge = 0, nameRow = 0;
  std::string row;
  keys->script("Enter Down Down Enter Enter Enter Enter Enter");
  keys->then([&] {
    edge = con->screen().cell(12, 61).ch;
    nameRow = con->screen().cell(13, 61).ch;
    row = keys->line(13);
  });
  keys->script("#0 Esc");
  shell::runPublic(app(), "ZEST_ZBIOR", {});
  EXPECT_NE(edge, U' ');
  EXPECT_EQ(nameRow, edge) << row;
  EXPECT_NE(row.find("Nazwisko pracownika: "), std::string::npos) << row;
  EXPECT_TRUE(keys->scriptDone());
}

// An employee the operator may not see (another division) adds nothing.
TEST_F(Summary, AnEmployeeOutsideTheOperatorsRightsAddsNothing) {
  ASSERT_NO_FATAL_FAILURE(limitOperator("KADRY", "D02"));
  ASSERT_TRUE(rt().login("KADRY", ""));
  employee(1);
  ASSERT_TRUE(main->lock(main->recno(), true));
  main->put("SL_DZIAL", Value("D01"));
  main->commit();
  main->unlockAll();
  app().var("QOX_data") = Value(day(2026, 11, 20));
  app().var("QOX_alfa") = Value(false);
  bool none = false;
  keys->script("Enter Down Down Enter Enter Enter Enter Enter #0");
  keys->then([&] { none = shows("Brak nieobecności dla podanych parametrów !!!"); });
  keys->script("F12");
  shell::runPublic(app(), "ZEST_ZBIOR", {});
  EXPECT_TRUE(none) << screen();
  EXPECT_TRUE(keys->scriptDone());
}

}  // namespace
