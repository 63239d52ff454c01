// The cards only read: another workstation holding the employee's monthly
// record and register entries locked, and writing new entries meanwhile,
// stops nothing and its committed entries are on the card.
#include "shell/startup.hpp"
#include "year_fixture.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace ctest;

// The other workstation: 'l' locks employee 1's December record of EW_MIES
// and his register entries of December 1; 'a' appends an overtime entry of
// 75 minutes on November 30 for him; 'u' lets everything go.
class OtherStation : public zntest::ChildStation {
public:
  explicit OtherStation(const std::filesystem::path& root)
      : ChildStation([root]() -> Answer {
          auto station = std::make_shared<testkit::StationProgram>(root);
          context::App& app = station->app();
          if (!app.rt.OPEN_SET_("EW_MIES | CZAS_P", "SS")) throw std::runtime_error("open");
          dbf::Area* values = app.ws.find("EW_MIES");
          dbf::Area* reg = app.ws.find("CZAS_P");
          const std::string nr = worktime::employeeKey("1");
          return [station, values, reg, nr](char c) -> char {
            switch (c) {
              case 'l': {
                values->setOrder(1);
                if (!values->seek(Value(monthly::monthKey(nr, 2026, 12))) || !values->lock(values->recno(), true)) return 'n';
                reg->setOrder(1);
                bool all = reg->seek(Value(nr + "20261201"));
                for (; all && !reg->eof() && reg->text("nr_prac") + core::DTOS(reg->get("data").date()) == nr + "20261201";
                     reg->skip())
                  all = reg->lock(reg->recno(), true);
                return all ? 'y' : 'n';
              }
              case 'a':
                reg->appendBlank();
                reg->put("nr_prac", Value(nr));
                reg->put("data", Value(core::makeDate(2026, 11, 30)));
                reg->put("kod", Value(kOvertime));
                reg->put("l_godz", Value(75));
                reg->commit();
                reg->unlock(reg->recno());
                return 'y';
              case 'u':
                values->unlockAll();
                reg->unlockAll();
                return 'y';
              default: return '?';
            }
          };
        }) {}
};

using Stations = YearCardTest;

TEST_F(Stations, CardsPrintWhatAnotherStationHoldsAndHasWritten) {
  OtherStation other(root);
  ASSERT_TRUE(other.ask('l'));
  ASSERT_TRUE(other.ask('a'));
  open();
  layout("X01", "N", 1, "Pr", "999:99", 1, "Godz", "99:99");
  layout("X02", "N", 2, "Nd", "999:99", 2, "Nadg", "99:99");
  employee(1);
  cards::MonthYearRun rm;
  rm.year = 2026;
  rm.first = 11;
  rm.last = 12;
  rm.rows.pict = "99:99";
  rm.rows.lenKomor = 5;
  rm.rows.graphic = false;
  cards::loadMonthYearColumns(app(), rm);
  cards::YearRun yr;
  yr.year = 2026;
  yr.first = 11;
  yr.last = 12;
  app().vars.declarePublic("p_graf") = Value(false);
  const fs::path out = openDevice();
  EXPECT_TRUE(cards::printMonthYearCard(app(), rm));
  EXPECT_TRUE(cards::printYearCard(app(), yr));
  const std::string got = closeDevice(out);
  EXPECT_NE(got.find("|  XI|"), std::string::npos) << got;
  EXPECT_NE(got.find("| Nd  |"), std::string::npos) << got;   // the other's entry of November 30
  EXPECT_NE(got.find("| 1:15|"), std::string::npos) << got;
  EXPECT_NE(got.find("136:00"), std::string::npos) << got;    // the record held by the other
  EXPECT_TRUE(other.ask('u'));
}

}  // namespace
