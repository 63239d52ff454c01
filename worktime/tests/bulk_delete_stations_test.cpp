// The bulk deletion beside another workstation that holds an employee's
// record: the employee is counted as unavailable and keeps his entries.
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "worktime/bulk_delete.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace wttest;

// 'l' locks employee 2's MAIN record, 'u' lets it go.
class Holder : public Station {
public:
  explicit Holder(const std::filesystem::path& root)
      : Station(root, "MAIN", [](context::App& app) -> Answer {
          dbf::Area* main = app.ws.find("MAIN");
          return [main](char c) -> char {
            switch (c) {
              case 'l':
                main->setOrder(1);
                return main->seek(Value(worktime::employeeKey("2"))) && main->lock(main->recno(), true) ? 'y' : 'n';
              case 'u':
                main->unlockAll();
                return 'y';
              default: return '?';
            }
          };
        }) {}
};

using BulkDeleteStations = RegisterTest;

TEST_F(BulkDeleteStations, AnEmployeeHeldElsewhereIsCountedAndKeepsHisEntries) {
  for (int n : {1, 2}) addEntry(n, day(2026, 11, 2), kPresence);
  Holder other(root);
  ASSERT_TRUE(other.ask('l'));
  worktime::BulkCount c;
  for (int n : {1, 2}) {
    employee(n);
    worktime::KAS_EW_DZ(app(), day(2026, 11, 1), c);
  }
  EXPECT_EQ(c.locked, 1);
  EXPECT_EQ(c.employees, 1);
  EXPECT_EQ(c.entries, 1);
  EXPECT_EQ(entries(2, day(2026, 11, 2)).size(), 1u);
  EXPECT_TRUE(entries(1, day(2026, 11, 2)).empty());
  // the run's end lets its locks go; once the other has let go too, the entries go
  main->unlockAll();
  ASSERT_TRUE(other.ask('u'));
  employee(2);
  worktime::KAS_EW_DZ(app(), day(2026, 11, 1), c);
  EXPECT_TRUE(entries(2, day(2026, 11, 2)).empty());
  main->unlockAll();
}

// A table of the run held elsewhere: its message once, then the pause,
// tried again quietly until the table is let go.
TEST_F(BulkDeleteStations, ATableHeldElsewhereIsToldOnceAndAskedForAgain) {
  addEntry(1, day(2026, 11, 2), kPresence);
  Station other(root, "SLOWNIK", [](context::App& app) -> zntest::ChildStation::Answer {
    return [&app](char c) -> char {
      if (c == 'h') return app.rt.OPEN_SET_("STATUS", "E") ? 'y' : 'n';
      app.rt.CLOSE_SET_("STATUS");
      return 'y';
    };
  });
  ASSERT_TRUE(other.ask('h'));
  rt().CLOSE_SET_("MAIN");
  app().var("QOX_data") = Value(day(2026, 11, 20));
  app().var("QOX_alfa") = Value(false);
  bool pause = false, again = false;
  std::string summary;
  keys->script("Enter Enter Enter F12");  // yes, November 2026; the table's message
  keys->then([&] { pause = shows("Ponawiam"); });
  keys->script("F12");
  keys->then([&] {
    again = shows("Ponawiam") && !shows("Nie można otworzyć");
    ASSERT_TRUE(other.ask('r'));
  });
  keys->script("F12 Down Down Enter Enter");  // the tables open; one employee
  keys->then([&] { summary = screen(); });
  keys->script("F12");
  shell::runPublic(app(), "KAS_EWID", {});
  EXPECT_TRUE(pause);
  EXPECT_TRUE(again);
  EXPECT_NE(summary.find("Liczba wykasowanych danych: 1"), std::string::npos) << summary;
}

}  // namespace
