// The bulk deletion beside another workstation that holds an employee's
// record: the employee is counted as unavailable and keeps his entries.
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "worktime/bulk_delete.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace wttest;

// 'l' locks employee 2's MAIN record, 'u' lets it go.
class Holder : public zntest::ChildStation {
public:
  explicit Holder(const std::filesystem::path& root)
      : ChildStation([root]() -> Answer {
          auto station = std::make_shared<testkit::StationProgram>(root);
          shell::App& app = station->app();
          if (!app.rt.OPEN_SET_("MAIN", "S")) throw std::runtime_error("open");
          dbf::Area* main = app.ws.find("MAIN");
          return [station, main](char c) -> char {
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

}  // namespace
