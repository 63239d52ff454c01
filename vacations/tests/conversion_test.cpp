// Vacation balances from days to minutes: the counter rule, the full-time
// day's check, one employee by employment fraction or at the full-time rate,
// the choice of the fraction dictionary and the run's closing lines.
#include <algorithm>
#include <map>

#include "core/strings.hpp"
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "vacations/carry_over.hpp"

namespace {

using namespace vactest;
using vacations::Converted;
using vacations::Counters;

class Conversion : public VacationTest {
protected:
  void SetUp() override {
    VacationTest::SetUp();
    ASSERT_TRUE(rt().OPEN_SET_("FUNCTION", "E"));
    // fraction entries: 2/3 and 1/3 by their ZUS code, 500 and 0 thousandths
    dbf::Area& sl = *vacations::dictionaryArea(app());
    const struct {
      const char* code;
      const char* kedu;
      std::int32_t wart;
    } entries[] = {{"91", "xx2xx3", 900}, {"92", "xx1xx3", 900}, {"93", "xx1xx2", 500}, {"94", "", 0}};
    for (const auto& e : entries) {
      sl.appendBlank();
      sl.put("kod", Value(std::string(1, upgrade::demo::fractionDict) + e.code));
      sl.put("skrot", Value("test"));
      sl.put("wart", Value(upgrade::demo::wartBytes(e.wart)));
      sl.put("kod_kedu", Value(std::string(e.kedu)));
      sl.commit();
      sl.unlock(sl.recno());
    }
  }
  void setEmployee(int n, int status, bool marked, const std::string& fraction) {
    employee(n);
    ASSERT_TRUE(main->lock(main->recno(), true));
    main->put("status", Value(status));
    main->put("SL_ETAT", Value(fraction.empty() ? std::string() : std::string(1, upgrade::demo::fractionDict) + fraction));
    main->commit();
    main->unlock(main->recno());
    ASSERT_TRUE(main2->lock(main2->recno(), true));
    main2->put("czy_prz_ur", Value(marked));
    main2->commit();
    main2->unlock(main2->recno());
  }
};

TEST(ConversionRules, OneCounter) {
  const struct {
    double value, factor, expected;
  } cases[] = {{26, 480, 12480}, {200, 480, 96000}, {200.5, 480, 200.5}, {250, 480, 250},
               {0, 480, 0},      {-3, 480, 0},      {10, 320, 3200},     {1, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(vacations::popr(c.value, c.factor), c.expected) << c.value << " x " << c.factor;
}

TEST_F(Conversion, TheFullTimeDayIsCheckedAndEscKeepsTheValueShown) {
  const struct {
    double minutes;
    bool ok;
  } cases[] = {{0, true}, {480, true}, {480.5, false}, {510, false}, {-1, false}};
  for (const auto& c : cases) {
    if (!c.ok) keys->script("F12");
    EXPECT_EQ(vacations::czy_poprawnie(app(), c.minutes), c.ok) << c.minutes;
  }
  // the dialog: 08:30 refused, 07:60 taken as 480, Esc keeps what was shown
  bool refused = false;
  keys->script("\"0830\" Enter");
  keys->then([&] { refused = shows("Wprowadzona wartość jest nieprawidłowa !"); });
  keys->script("F12 \"0760\" Enter");
  EXPECT_EQ(vacations::wprow_mnoznik(app(), 480), 480.0);
  EXPECT_TRUE(refused);
  keys->script("\"0600\" Esc");
  EXPECT_EQ(vacations::wprow_mnoznik(app(), 450), 450.0);
  EXPECT_EQ(app().wzRozUr(), static_cast<int>(app().num("wz_roz_ur")));
}

TEST_F(Conversion, OneEmployeeByFractionOrAtTheFullTimeRate) {
  const struct {
    const char* name;
    int status;
    bool marked;
    const char* fraction;
    int mode;
    Counters before, after;
    bool markedAfter;
    Converted result;
  } cases[] = {
      {"full time rate", 1, false, "", 8, {26, 2, 1, 10, 3}, {12480, 960, 480, 4800, 1440}, true, Converted::Converted},
      {"two thirds", 1, false, "91", 0, {26, 0, 0, 1, 0}, {8320, 0, 0, 320, 0}, true, Converted::Converted},
      {"one third", 1, false, "92", 0, {3, 0, 0, 0, 0}, {480, 0, 0, 0, 0}, true, Converted::Converted},
      {"500 thousandths", 1, false, "93", 0, {2, 0, 0, 0, 0}, {480, 0, 0, 0, 0}, true, Converted::Converted},
      {"wart 0", 1, false, "94", 0, {26, 5, 0, 200, 0}, {0, 0, 0, 0, 0}, true, Converted::Converted},
      {"entry missing", 1, false, "99", 0, {26, 0, 0, 0, 0}, {26, 0, 0, 0, 0}, false, Converted::NoEntry},
      {"no entry named", 1, false, "", 0, {26, 0, 0, 0, 0}, {26, 0, 0, 0, 0}, false, Converted::NoEntry},
      {"one counter above 200", 1, false, "", 8, {250, 2, 0, 10, 0}, {250, 960, 0, 4800, 0}, true, Converted::Converted},
      {"every counter above 200", 1, false, "93", 0, {12480, 960, 0, 4800, 201}, {12480, 960, 0, 4800, 201}, true,
       Converted::Converted},
      {"dismissed", 0, false, "", 8, {26, 2, 1, 10, 3}, {0, 0, 0, 0, 0}, true, Converted::Zeroed},
      {"dismissed below 0", -1, true, "93", 0, {12480, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, true, Converted::Zeroed},
      {"done before", 1, true, "", 8, {12480, 0, 0, 4800, 0}, {12480, 0, 0, 4800, 0}, true, Converted::AlreadyDone},
  };
  for (const auto& c : cases) {
    setEmployee(1, c.status, c.marked, c.fraction);
    setBalances(1, c.before);
    vacations::Conversion run;
    run.dict = "ETAT";
    run.mode = c.mode;
    run.all = true;
    employee(1);
    EXPECT_EQ(vacations::PrzelDniNaMin(app(), run), c.result) << c.name;
    EXPECT_EQ(balances(1), c.after) << c.name;
    EXPECT_EQ(main2->get("czy_prz_ur").logical(), c.markedAfter) << c.name;
    EXPECT_EQ(vacations::takenUp(c.result), c.status > 0 && !c.marked) << c.name;
  }
  // an employee converted before brings the question once; no stops the run
  setEmployee(1, 1, true, "");
  vacations::Conversion run;
  run.mode = 8;
  keys->script("Enter");  // No
  employee(1);
  EXPECT_EQ(vacations::PrzelDniNaMin(app(), run), Converted::Refused);
  EXPECT_TRUE(run.stop);
}

TEST_F(Conversion, TheFractionDictionaryNeedsADictionaryFunction) {
  std::string dict = "old";
  bool bound = false;
  keys->script("Esc");
  EXPECT_FALSE(vacations::SPRAWDZ_ETAT(app(), dict, bound));
  EXPECT_TRUE(bound);
  EXPECT_EQ(dict, "old");
  dbf::Area& fn = area("FUNCTIONS");
  fn.zap();
  keys->script("Enter");
  EXPECT_FALSE(vacations::SPRAWDZ_ETAT(app(), dict, bound));
  EXPECT_FALSE(bound);
  EXPECT_EQ(dict, "old");
  // a function for every dictionary, named by its short name and more
  std::vector<std::string> names;
  dbf::Area& sl = *vacations::dictionaryArea(app());
  for (sl.goTop(); !sl.eof(); sl.skip())
    if (sl.text("kod").substr(1) == "  ") names.push_back(core::TRIM(sl.text("skrot")));
  for (const std::string& n : names) {
    fn.appendBlank();
    fn.put("fun_dict", Value(n + "X"));
    fn.commit();
    fn.unlock(fn.recno());
  }
  keys->script("Enter");
  EXPECT_TRUE(vacations::SPRAWDZ_ETAT(app(), dict, bound));
  EXPECT_NE(std::find(names.begin(), names.end(), dict), names.end()) << dict;
}

// The run over one employee at a time (the list by number): the closing
// line is the count alone, four characters wide, and counts every employee
// taken up, his entry of the fraction dictionary found or not.
TEST_F(Conversion, TheRunCountsEveryEmployeeTakenUp) {
  app().var("symbol_eta") = Value(std::string("ETAT"));
  app().var("QOX_alfa") = Value(false);
  setEmployee(1, 1, false, "93");
  setBalances(1, {2, 0, 0, 0, 0});
  setEmployee(2, 1, false, "99");
  setBalances(2, {4, 0, 0, 0, 0});
  setEmployee(3, 1, false, "93");
  setBalances(3, {300, 1, 0, 0, 0});
  setEmployee(4, 1, true, "93");
  setBalances(4, {480, 0, 0, 0, 0});
  const struct {
    int employee;
    const char* keys;  // after the employee: the full-time day, then any question
    int count;
    Counters after;
    bool marked;
  } cases[] = {
      {1, "Enter", 1, {480, 0, 0, 0, 0}, true},
      {2, "Enter", 1, {4, 0, 0, 0, 0}, false},       // no entry: counted, left for a later run
      {3, "Enter", 1, {300, 240, 0, 0, 0}, true},    // the counter above 200 kept
      {4, "Enter \"T\"", 0, {480, 0, 0, 0, 0}, true},  // converted before: yes, and nothing to do
  };
  for (const auto& c : cases) {
    std::string summary;
    keys->script("\"T\" Down Down Enter");  // the question; one employee
    for (int i = 1; i < c.employee; ++i) keys->script("Down");
    keys->script("Enter");
    keys->script(c.keys);
    keys->then([&] { summary = boxText(); });
    keys->script("F12");
    vacations::Zakres_przel(app());
    EXPECT_EQ(summary, "Liczba przeliczonych pracowników:    " + std::to_string(c.count)) << c.employee;
    EXPECT_EQ(balances(c.employee), c.after) << c.employee;
    EXPECT_EQ(main2->get("czy_prz_ur").logical(), c.marked) << c.employee;
  }
}

// Esc in the full-time day goes on with the value shown: the employee is
// converted at 08:00.
TEST_F(Conversion, EscInTheFullTimeDayGoesOnWithTheValueShown) {
  app().var("symbol_eta") = Value(std::string("ETAT"));
  app().var("QOX_alfa") = Value(false);
  setEmployee(2, 1, false, "93");
  setBalances(2, {4, 1, 0, 2, 0});
  std::string summary;
  keys->script("\"T\" Down Down Enter Down Enter \"0600\" Esc");
  keys->then([&] { summary = boxText(); });
  keys->script("F12");
  vacations::Zakres_przel(app());
  EXPECT_EQ(summary, "Liczba przeliczonych pracowników:    1");
  EXPECT_EQ(balances(2), (Counters{960, 240, 0, 480, 0}));
  EXPECT_TRUE(keys->scriptDone());
}

// The run over the demo's whole staff, 54 employed and 6 dismissed. The
// demo's counters hold minutes already (0, or above 200), which the
// conversion keeps: every employed one is taken up and marked with his
// counters as they were. Counters set in days are converted each on its own,
// an employee whose fraction entry is missing is counted and left for a
// later run, a dismissed one is zeroed and not counted.
TEST_F(Conversion, TheWholeStaffOfTheDemo) {
  setEmployee(1, 1, false, "04");  // two thirds: 320 minutes a day
  setBalances(1, {26, 2, 0, 20, 6});
  setEmployee(2, 1, false, "05");  // 500 thousandths: 240
  setBalances(2, {250, 3, 0, 10, 0});
  setEmployee(3, 1, false, "99");
  setBalances(3, {4, 0, 0, 0, 0});
  setEmployee(7, 0, false, "01");
  setBalances(7, {26, 1, 0, 5, 0});
  struct Was {
    bool employed;
    Counters counters;
  };
  std::map<std::string, Was> before;
  int employed = 0;
  for (main->goTop(); !main->eof(); main->skip()) {
    const bool e = main->number("status") > 0;
    employed += e;
    before[main->text("nr_prac")] = {e, vacations::readCounters(*main2, vacations::fixedMapping())};
  }
  ASSERT_EQ(before.size(), 60u);
  ASSERT_EQ(employed, 54);
  const std::map<std::string, std::pair<Counters, bool>> set = {
      {nr(1), {{8320, 640, 0, 6400, 1920}, true}},
      {nr(2), {{250, 720, 0, 2400, 0}, true}},
      {nr(3), {{4, 0, 0, 0, 0}, false}},
      {nr(7), {{0, 0, 0, 0, 0}, true}},
  };
  // Runs the conversion over every employee, answering each question once
  // when it shows; the closing box's text.
  auto runAll = [&](std::vector<std::pair<std::string, std::string>> answers) {
    std::string summary;
    answers.emplace_back("Liczba przeliczonych pracowników", "F12");
    keys->onPresent([&] {
      for (auto& [shown, answer] : answers)
        if (!answer.empty() && shows(shown)) {
          if (answer == "F12") summary = boxText();
          keys->script(answer);
          answer.clear();
        }
    });
    keys->script("\"T\" Enter Enter");  // the question, all employees, 08:00
    vacations::Zakres_przel(app());
    keys->onPresent({});
    EXPECT_TRUE(keys->scriptDone());
    return summary;
  };
  EXPECT_EQ(runAll({}), "Liczba przeliczonych pracowników:   54");
  auto check = [&](const char* round) {
    for (const auto& [n, was] : before) {
      main->setOrder(1);
      ASSERT_TRUE(main->seek(Value(n)));
      const auto s = set.find(n);
      const Counters want = s != set.end() ? s->second.first : was.employed ? was.counters : Counters{};
      EXPECT_EQ(vacations::readCounters(*main2, vacations::fixedMapping()), want) << round << " " << n;
      EXPECT_EQ(main2->get("czy_prz_ur").logical(), s != set.end() ? s->second.second : true) << round << " " << n;
    }
  };
  check("first run");
  // again: the question at the first employee converted before; only the one
  // without his entry is taken up
  EXPECT_EQ(runAll({{"Czy kontynuować przeliczanie urlopów ?", "\"T\""}}), "Liczba przeliczonych pracowników:    1");
  check("second run");
}

}  // namespace
