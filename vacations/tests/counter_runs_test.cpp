// The fill and zeroing runs of the first type's counters over each kind of
// range, with their closing count. Between employees the run reads every key
// typed ahead, so each run here ends on one employee and its count is read.
#include "fixture.hpp"
#include "vacations/carry_over.hpp"

namespace {

using namespace vactest;
using vacations::Counters;

class CounterRuns : public VacationTest {
protected:
  void SetUp() override {
    VacationTest::SetUp();
    app().var("QOX_alfa") = Value(false);  // the pick list by number: employee n is row n
    mapping = vacations::fixedMapping();
    mapping.stala = 12480;
    for (int n = 1; n <= 3; ++n) setBalances(n, {9600, 480, 960, 4800, 2400});
  }
  // Runs WYP_LUDZI after the keys; the closing box's text.
  std::string run(int nZeruj, const std::string& rangeKeys) {
    std::string summary;
    keys->script(rangeKeys);
    keys->then([&] { summary = screen(); });
    keys->script("F12");
    vacations::WYP_LUDZI(app(), mapping, true, nZeruj);
    EXPECT_TRUE(keys->scriptDone());
    return summary;
  }
  void setStatus(int n, int status) {
    employee(n);
    ASSERT_TRUE(main->lock(main->recno(), true));
    main->put("status", Value(status));
    main->commit();
    main->unlock(main->recno());
  }
  vacations::Mapping mapping;
};

TEST_F(CounterRuns, FillAndZeroOverEachKindOfRange) {
  // all employees (MAIN filtered down to employee 1): the fill
  app().ws.select(main->number());
  main->setFilter("nr_prac == '    1'");
  std::string s = run(2, "Enter");
  main->clearFilter();
  EXPECT_NE(s.find("Liczba pracowników, dla których wypełniono dane:    1"), std::string::npos) << s;
  EXPECT_EQ(balances(1), (Counters{12480, 480, 0, 12480, 0}));
  EXPECT_EQ(balances(2), (Counters{9600, 480, 960, 4800, 2400}));

  // a list of one: the current vacation zeroed
  s = run(0, "Down Enter Down Enter");
  EXPECT_NE(s.find("Liczba pracowników, dla których wyzerowano dane:    1"), std::string::npos) << s;
  EXPECT_EQ(balances(2), (Counters{0, 480, 960, 0, 0}));

  // one employee: the overdue vacation zeroed, the rest untouched
  s = run(1, "Down Down Enter Down Down Enter");
  EXPECT_NE(s.find("Liczba pracowników, dla których wyzerowano dane:    1"), std::string::npos) << s;
  EXPECT_EQ(balances(3), (Counters{9600, 0, 0, 4800, 2400}));

  // a dismissed employee is neither handled nor counted
  app().var("p_status") = Value(false);  // the pick list shows him
  setStatus(3, 0);
  s = run(2, "Down Down Enter Down Down Enter");
  EXPECT_NE(s.find("wypełniono dane:    0"), std::string::npos) << s;
  EXPECT_EQ(balances(3), (Counters{9600, 0, 0, 4800, 2400}));

  // a cancelled range: the count 0
  s = run(2, "Esc");
  EXPECT_NE(s.find("wypełniono dane:    0"), std::string::npos) << s;

  // the employee-run engine: its own summary, not the run's count
  setStatus(3, 1);
  s = run(2, "Down Down Down Enter Down Down Enter Down Down Enter");
  EXPECT_EQ(s.find("Liczba pracowników, dla których"), std::string::npos) << s;
  EXPECT_NE(s.find("Operacja została zakończona."), std::string::npos) << s;
  EXPECT_EQ(balances(3), (Counters{12480, 0, 0, 12480, 0}));
}

TEST_F(CounterRuns, TheKindOfVacationToZero) {
  const struct {
    const char* keys;
    int expected;
  } cases[] = {{"Enter", 0}, {"Down Enter", 1}, {"Esc", 9}};
  for (const auto& c : cases) {
    keys->script(c.keys);
    EXPECT_EQ(vacations::wyb_typ_ur(app()), c.expected) << c.keys;
  }
}

}  // namespace
