// The bulk deletion of a month's presence entries: what goes for one
// employee, the option over one employee with its four-line summary.
#include "core/file_io.hpp"
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "worktime/bulk_delete.hpp"

namespace {

using namespace wttest;

class BulkDelete : public RegisterTest {
protected:
  // November 2026: two presence entries that go, three that stay.
  void seedMonth(int n) {
    addEntry(n, day(2026, 11, 2), kPresence);                             // no clock times: goes
    addEntry(n, day(2026, 11, 3), kPresence, 7, 0, 15, 0, 480, "GM  ");   // the fill's: goes
    addEntry(n, day(2026, 11, 4), kPresence, 7, 0, 15, 0, 480);           // own times: stays
    addEntry(n, day(2026, 11, 5), kVacation, 0, 0, 0, 0, 480);            // an absence: stays
    addEntry(n, day(2026, 12, 1), kPresence);                             // another month: stays
  }
  int left(int n) {
    int k = 0;
    for (int d = 1; d <= 30; ++d) k += static_cast<int>(entries(n, day(2026, 11, d)).size());
    return k;
  }
};

TEST_F(BulkDelete, OneEmployeeLosesOnlyTheMonthsPresenceWithoutOwnTimes) {
  seedMonth(1);
  const auto december = entries(1, kDec1).size();
  worktime::BulkCount c;
  employee(1);
  worktime::KAS_EW_DZ(app(), day(2026, 11, 1), c);
  EXPECT_EQ(left(1), 2);
  EXPECT_EQ(entries(1, kDec1).size(), december);
  EXPECT_EQ(c.entries, 2);
  EXPECT_EQ(c.employees, 1);
  // nothing more to delete: not counted again
  employee(1);
  worktime::KAS_EW_DZ(app(), day(2026, 11, 1), c);
  EXPECT_EQ(c.entries, 2);
  EXPECT_EQ(c.employees, 1);
  // a dismissed employee is skipped
  seedMonth(2);
  employee(2);
  put(*main, "status", Value(0));
  worktime::KAS_EW_DZ(app(), day(2026, 11, 1), c);
  EXPECT_EQ(left(2), 4);
  EXPECT_EQ(c.entries, 2);
  EXPECT_EQ(c.locked, 0);
  main->unlockAll();
}

TEST_F(BulkDelete, TheOptionOverOneEmployeeEndsWithItsSummary) {
  seedMonth(1);
  rt().CLOSE_SET_("MAIN");
  app().var("QOX_data") = Value(day(2026, 11, 20));
  app().var("QOX_alfa") = Value(false);
  std::string summary;
  keys->script("Enter");                  // Czy chcesz wykonac` te` opcje`? Tak
  keys->script("Enter Enter");            // November 2026 as offered
  keys->script("Down Down Enter Enter");  // one employee: the first by number
  keys->then([&] { summary = screen(); });
  keys->script("F12");
  shell::runPublic(app(), "KAS_EWID", {});
  EXPECT_NE(summary.find("Operacja została zakończona."), std::string::npos) << summary;
  EXPECT_NE(summary.find("Liczba przetworzonych pracowników: 1"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Liczba wykasowanych danych: 2"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Liczba pracowników o niedostępnych danych: 0"), std::string::npos) << summary;
  ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | CZAS_P", "SSS"));
  czas = app().ws.find("CZAS_P");
  main = app().ws.find("MAIN");
  EXPECT_EQ(left(1), 2);
  // No at the question: nothing
  keys->script("\"N\"");
  shell::runPublic(app(), "KAS_EWID", {});
  EXPECT_TRUE(keys->scriptDone());
}

// A table that cannot be written out when the run closes it (a full disk):
// told before the summary, which counts it.
TEST_F(BulkDelete, ATableThatCannotBeClosedIsToldBeforeTheSummary) {
  seedMonth(1);
  rt().CLOSE_SET_("MAIN");
  ASSERT_FALSE(app().ws.find("STATUS"));
  const std::string status = rt().catalogue().tableFile(*rt().catalogue().find("STATUS"));
  app().var("QOX_data") = Value(day(2026, 11, 20));
  app().var("QOX_alfa") = Value(false);
  // the run only reads STATUS: its second write is its close
  core::fio::FaultScope full({core::fio::kWrite, status, 2, ENOSPC});
  bool told = false;
  keys->onPresent([&] { told = told || shows("Brak miejsca na dysku na zapis pliku " + status); });
  std::string summary;
  bool toldFirst = false;
  keys->script("Enter Enter Enter Down Down Enter Enter F12");
  keys->then([&] {
    summary = screen();
    toldFirst = told;
  });
  keys->script("F12");
  shell::runPublic(app(), "KAS_EWID", {});
  keys->onPresent({});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(toldFirst);
  EXPECT_NE(summary.find("Liczba wykasowanych danych: 2"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Niezapisane tabele (błąd zapisu danych): 1"), std::string::npos) << summary;
  EXPECT_FALSE(app().ws.find("MAIN"));
}

}  // namespace
