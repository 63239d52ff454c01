// Two workstations posting vacations on one data directory: the other one is
// a child process running the program on the same directory, told what to do
// through a pipe.
#include <optional>

#include "fixture.hpp"
#include "shell/startup.hpp"
#include "vacations/period_entry.hpp"
#include "vacations/posting.hpp"
#include "vacations/screens.hpp"
#include "worktime/screens.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace vactest;
using vacations::Counters;

// The other workstation: 'p' posts one hour taken of the first type for
// employee 2, 'l' locks employee 1's MAIN_2 record, 'u' lets it go.
class OtherStation : public zntest::ChildStation {
public:
  explicit OtherStation(const std::filesystem::path& root)
      : ChildStation([root]() -> Answer {
          auto station = std::make_shared<testkit::StationProgram>(root);
          context::App& app = station->app();
          worktime::registerOptions(app, vacationsTestHooks(app));
          vacations::registerOptions(app);
          if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | DANE_KD | URLOPY | MAIN_2", "SSSSS")) throw std::runtime_error("open");
          dbf::Area* m2 = app.ws.find("MAIN_2");
          return [station, &app, m2](char c) -> char {
            m2->setOrder(1);
            switch (c) {
              case 'p':
                if (!m2->seek(Value(worktime::employeeKey("2")))) return 'n';
                return vacations::MOD_URL_N(app, 0, 60, 0, 1).result == vacations::PostResult::Posted ? 'y' : 'n';
              case 'l':
                return m2->seek(Value(worktime::employeeKey("1"))) && m2->lock(m2->recno(), true) ? 'y' : 'n';
              case 'u':
                m2->unlockAll();
                return 'y';
              default: return '?';
            }
          };
        }) {}
};

using Stations = VacationTest;

TEST_F(Stations, PostingForDifferentEmployeesLosesNothing) {
  setBalances(1, {12480, 0, 0, 12000, 0});
  setBalances(2, {12480, 0, 0, 12000, 0});
  OtherStation other(root);
  for (int i = 0; i < 20; ++i) {
    employee(1);
    ASSERT_EQ(vacations::MOD_URL_N(app(), 0, 60, 0, 1).result, vacations::PostResult::Posted);
    ASSERT_TRUE(other.ask('p'));
  }
  EXPECT_EQ(balances(1), (Counters{12480, 0, 0, 12000 - 1200, 1200}));
  EXPECT_EQ(balances(2), (Counters{12480, 0, 0, 12000 - 1200, 1200}));
}

TEST_F(Stations, TheSameEmployeeIsRefusedThenWaitsInTheDialog) {
  setBalances(1, {12480, 0, 0, 12000, 0});
  app().var("QOX_data") = Value(day(2026, 12, 1));
  app().var("wz_roz_ur") = Value(1);
  OtherStation other(root);
  ASSERT_TRUE(other.ask('l'));

  // the period entry refuses the whole period while the balances are held
  const core::Date d = day(2026, 12, 2);
  const auto before = entries(1, d);
  int row = 0, i = 0;
  for (const Value& r : *app().get("nieob").arr()) {
    ++i;
    if ((*r.arr())[2].str() == kAnnual) row = i;
  }
  bool refused = false;
  keys->script("Enter Enter Enter");
  look([&] { refused = shows("Pozycja jest używana na innym stanowisku - spróbuj później !"); });
  keys->script("F12");
  {
    employee(1);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("rok") = Value(2026);
    app().vars.declarePrivate("miesiac") = Value(12);
    app().vars.declarePrivate("wiersz_tab") = Value(row);
    app().vars.declarePrivate("bez_kas") = Value(true);
    app().ws.select(czas->number());
    EXPECT_EQ(vacations::USTALENIE_DATY(app(), 1, 3), 2);  // Wednesday the 2nd
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(entries(1, d).size(), before.size());
  EXPECT_EQ(balances(1), (Counters{12480, 0, 0, 12000, 0}));

  // the dialog tells, the operator waits for the other and confirms again
  bool told = false;
  keys->script("Enter");
  look([&] { told = shows("Pozycja jest używana na innym stanowisku - spróbuj później !"); });
  keys->script("F12");
  keys->then([&] { EXPECT_TRUE(other.ask('u')); });
  keys->script("Enter");
  vacations::PostingRequest r;
  r.sumaDb = 1;
  r.liczbaD = 1;
  r.sumaDbg = 480;
  r.liczbaDg = 480;
  r.urWypocz = true;
  r.nrBiez = 1;
  employee(1);
  vacations::OKR_URL(app(), r);
  EXPECT_TRUE(told);
  EXPECT_EQ(balances(1), (Counters{12480, 0, 0, 11520, 480}));
  EXPECT_TRUE(keys->scriptDone());
}

// The other workstation holds ('l') the annual leave's nominal row of URLOPY
// or lets it go ('u').
class RowHolder : public zntest::ChildStation {
public:
  explicit RowHolder(const std::filesystem::path& root)
      : ChildStation([root]() -> Answer {
          auto rt = testkit::stationRuntime(root, "URLOPY", "S");
          dbf::Area& u = *rt->workspace().find("URLOPY");
          return [rt, &u](char c) -> char {
            if (c == 'u') {
              u.unlockAll();
              return 'y';
            }
            u.setOrder(2);
            return u.seek(Value(kAnnual + "NOM")) && u.lock(u.recno(), true) ? 'y' : 'n';
          };
        }) {}
};

TEST_F(Stations, ALinkRowHeldElsewhereIsSaidSoBeforeAnythingIsAsked) {
  rt().CLOSE_SET_("MAIN");
  ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | KODY_NO | BAZY_KD | DANE_KD | URLOPY | FUNCTION | MAIN_2", "SSSSSSSE"));
  RowHolder other(root);
  ASSERT_TRUE(other.ask('l'));
  // on the nominal row: the item picker, the constant, the control and the
  // hours flag are each refused with the message, nothing opened or asked
  const struct {
    const char* keys;
  } cases[] = {{"Enter"}, {"Right Right Enter"}, {"Right Enter"}, {"Right Enter"}};
  std::vector<std::string> shown;
  for (const auto& c : cases) {
    keys->script(c.keys);
    look([&] { shown.push_back(screen()); });
    keys->script("F12");
  }
  keys->script("Esc");
  vacations::EDYC_URL(app(), kAnnual);
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_EQ(shown.size(), 4u);
  for (const std::string& s : shown) {
    EXPECT_NE(s.find("Pozycja jest używana na innym stanowisku - spróbuj później !"), std::string::npos) << s;
    EXPECT_EQ(s.find("Nazwa danej"), std::string::npos) << s;  // no picker
    EXPECT_EQ(s.find("Czy kontrolować"), std::string::npos) << s;  // no question
    EXPECT_EQ(s.find("Czy urlop"), std::string::npos) << s;
  }
  // once let go the row is edited
  ASSERT_TRUE(other.ask('u'));
  keys->script("Right Right Enter \"20\" Enter Esc");
  vacations::EDYC_URL(app(), kAnnual);
  dbf::Area& u = area("URLOPY");
  u.setOrder(2);
  ASSERT_TRUE(u.seek(Value(kAnnual + "NOM")));
  EXPECT_EQ(u.number("stala"), 20);
}

}  // namespace
