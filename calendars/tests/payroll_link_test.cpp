#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "calendars/options.hpp"
#include "calendars/payroll_link.hpp"
#include "core/dates.hpp"
#include "core/strings.hpp"
#include "suite/payroll_values.hpp"
#include "testkit/zunta_fixture.hpp"

namespace {

using core::Value;

class PayrollLink : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    calendars::registerOptions(app());
    ASSERT_TRUE(rt().OPEN_SET_("DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | WZ_GODZ | WZ_GODZ2 | WZORCE",
                               "SSSSSSSS"));
    // A3 may have several values of an employee.
    dbf::Area& items = rt().workspace().select("DANEPLAC");
    for (items.goTop(); !items.eof(); items.skip())
      if (items.get("kod").str() == "A3") {
        ASSERT_TRUE(rt().REC_LOCK_());
        items.put("powtorz", Value(true));
        items.skip(0);
        items.unlock(items.recno());
      }
    // no employee marked for the payroll before a transfer marks him
    dbf::Area& main = rt().workspace().select("MAIN");
    for (main.goTop(); !main.eof(); main.skip())
      if (main.get("stat_obl").num() != 0) {
        ASSERT_TRUE(rt().REC_LOCK_());
        main.put("stat_obl", Value(0));
        main.skip(0);
        main.unlock(main.recno());
      }
    ASSERT_TRUE(pay().DANEPLAC(suite::kListAll));
    word_ = app().text("wz_sl").substr(0, 1) + "01";
    rt().workspace().select("WZORCE");
    ASSERT_TRUE(rt().APPE_BLAN_());
    dbf::Area& wz = area("WZORCE");
    wz.put("rok", Value(2024));
    wz.put("nr_wz", Value(" 98"));
    wz.put("nazwa_wz", Value("Biuro"));
    wz.put("sl_kal", Value(word_));
    wz.skip(0);
    rec_ = wz.recno();
    rt().workspace().select("WZ_GODZ");
    ASSERT_TRUE(rt().APPE_BLAN_());
    dbf::Area& row = area("WZ_GODZ");
    row.put("rok", Value(2024));
    row.put("nr_wz", Value(" 98"));
    row.put("mies", Value(3));
    row.put("nom_dni", Value(21));
    row.put("nom_godz", Value(168.5));
    row.skip(0);
    rt().workspace().select("WZORCE");
    wz.goTo(rec_);
    frame_.emplace(app().vars);
    app().vars.declarePrivate("miesp") = Value(core::makeDate(2024, 3, 1));
  }
  void TearDown() override { frame_.reset(); }
  dbf::Area& area(const char* alias) { return *rt().workspace().find(alias); }
  suite::PayrollValues pay() { return suite::PayrollValues(rt()); }
  void link(const char* dni, const char* godz) {
    dbf::Area& wz = area("WZORCE");
    wz.goTo(rec_);
    wz.put("kod_dni", Value(dni));
    wz.put("kod_godz", Value(godz));
    wz.skip(0);
  }
  // Employed employees bound to the template's word.
  std::vector<std::string> bound() {
    std::vector<std::string> nrs;
    dbf::Area& m = area("MAIN");
    for (m.goTop(); !m.eof(); m.skip())
      if (m.get("SL_KALEND").str() == word_ && m.get("status").num() > 0)
        nrs.push_back(suite::payEmployeeNumber(m.get("nr_prac")));
    return nrs;
  }
  calendars::TransferCount transfer() {
    rt().workspace().select("WZORCE");
    area("WZORCE").goTo(rec_);
    keys->script("Enter");
    return calendars::PAR_DO_PL(app(), rt());
  }

  std::string word_;
  std::uint32_t rec_ = 0;
  std::optional<vars::Store::Frame> frame_;
};

TEST_F(PayrollLink, SystemDaysAndEmployeeHours) {
  // One bound employee is dismissed: he is skipped.
  dbf::Area& m = area("MAIN");
  std::string dismissed;
  for (m.goTop(); !m.eof(); m.skip())
    if (m.get("SL_KALEND").str() == word_ && m.get("status").num() > 0) {
      rt().workspace().select("MAIN");
      ASSERT_TRUE(rt().REC_LOCK_());
      m.put("status", Value(0));
      m.skip(0);
      dismissed = suite::payEmployeeNumber(m.get("nr_prac"));
      break;
    }
  const std::vector<std::string> nrs = bound();
  ASSERT_FALSE(nrs.empty());
  link("C1", "A2");
  keys->then([&] {
    EXPECT_TRUE(shows("Operacja została zakończona."));
    EXPECT_TRUE(shows("Przepisano parametr systemowy dla dni"));
    EXPECT_FALSE(shows("Przepisano parametr systemowy dla godzin"));
    EXPECT_TRUE(shows("Liczba przetworzonych pracowników: " + std::to_string(nrs.size())));
    EXPECT_TRUE(shows("Liczba przepisanych parametrów pracownika dla godz.: " + std::to_string(nrs.size())));
  });
  const calendars::TransferCount c = transfer();
  EXPECT_TRUE(c.daysSent);
  EXPECT_FALSE(c.hoursSent);
  EXPECT_EQ(c.employees, static_cast<int>(nrs.size()));
  EXPECT_EQ(c.hourValues, static_cast<int>(nrs.size()));
  EXPECT_EQ(c.dayValues, 0);
  EXPECT_EQ(pay().systemParam("C1", 2024, 3), 21);
  for (const std::string& nr : nrs) EXPECT_EQ(pay().WEZ_WE(nr, "A2"), 168.5) << nr;
  EXPECT_NE(pay().WEZ_WE(dismissed, "A2"), 168.5);
  for (m.goTop(); !m.eof(); m.skip()) {
    const std::string nr = suite::payEmployeeNumber(m.get("nr_prac"));
    const bool sent = std::find(nrs.begin(), nrs.end(), nr) != nrs.end();
    EXPECT_EQ(m.get("stat_obl").num() == 1, sent) << nr;
    if (!sent) {
      EXPECT_NE(pay().WEZ_WE(nr, "A2"), 168.5) << nr;
    }
  }
  EXPECT_EQ(app().num("QOX_zestaw"), 0);
}

TEST_F(PayrollLink, RepeatableItemGetsAValueEachTime) {
  link("A3", "  ");
  const std::vector<std::string> nrs = bound();
  ASSERT_FALSE(nrs.empty());
  transfer();
  const calendars::TransferCount c = transfer();
  EXPECT_EQ(c.dayValues, static_cast<int>(nrs.size()));
  const std::vector<std::string> codes{"A3"};
  EXPECT_EQ(pay().inputValues(nrs.front(), &codes).size(), 2u);
}

TEST_F(PayrollLink, NothingGoesWithoutAMonthRowOrToTheTemplateForEveryone) {
  link("C1", "A2");
  app().var("miesp") = Value(core::makeDate(2024, 4, 1));  // no row for April
  calendars::TransferCount c = transfer();
  EXPECT_FALSE(c.daysSent);
  EXPECT_EQ(c.employees, 0);
  EXPECT_FALSE(pay().systemParam("C1", 2024, 4));

  app().var("miesp") = Value(core::makeDate(2024, 3, 1));
  dbf::Area& wz = area("WZORCE");
  wz.goTo(rec_);
  wz.put("sl_kal", Value(std::string("\x10  ")));
  wz.skip(0);
  c = transfer();
  EXPECT_TRUE(c.daysSent);
  EXPECT_EQ(c.employees, 0);
  EXPECT_EQ(c.hourValues, 0);
}

TEST_F(PayrollLink, MonthGivenAsANumber) {
  link("C1", "  ");
  app().var("miesp") = Value(202403);
  EXPECT_TRUE(transfer().daysSent);
  EXPECT_EQ(pay().systemParam("C1", 2024, 3), 21);
  app().var("miesp") = Value(3);  // a month of the working year
  EXPECT_TRUE(transfer().daysSent);
  EXPECT_EQ(pay().systemParam("C1", core::YEAR(app().get("QOX_data").date()), 3), 21);
}

TEST_F(PayrollLink, LinkingChecksTheItemClass) {
  struct Case {
    int column;
    const char* keys;  // moves in the item list (A1 A2 A3 A4 B1 ...)
    const char* dni;
    const char* godz;
  };
  const Case cases[] = {
      {5, "Down Enter", "  ", "A2"},            // employee parameter
      {4, "Down Down Down Down Down Down Down Down Down Enter", "C1", "A2"},  // system parameter
      {4, "Down Down Down Down Enter", "C1", "A2"},  // B1, input item: refused
      {5, "Down Down Enter", "C1", "A2"},       // A3, repeatable: refused
      {4, "Esc", "C1", "A2"},
  };
  link("  ", "  ");
  for (const Case& c : cases) {
    rt().workspace().select("WZORCE");
    area("WZORCE").goTo(rec_);
    keys->script(c.keys);
    calendars::WSKAZ_DPL(app(), rt(), c.column);
    dbf::Area& wz = area("WZORCE");
    EXPECT_EQ(wz.get("kod_dni").str(), c.dni) << c.keys;
    EXPECT_EQ(wz.get("kod_godz").str(), c.godz) << c.keys;
  }
  EXPECT_EQ(calendars::DAJ_DPL(app(), "A2"), "PREMIA     ");
  EXPECT_EQ(calendars::DAJ_DPL(app(), "Z9"), std::string(11, ' '));
  calendars::KAS_WSK_DP(rt(), 6);
  EXPECT_EQ(area("WZORCE").get("kod_godz").str(), "A2");
  calendars::KAS_WSK_DP(rt(), 5);
  EXPECT_EQ(area("WZORCE").get("kod_godz").str(), "  ");
  EXPECT_TRUE(calendars::CZY_POWT_(rt(), "A3"));
  EXPECT_FALSE(calendars::CZY_POWT_(rt(), "A2"));
  EXPECT_FALSE(calendars::CZY_POWT_(rt(), "Z9"));
}

// The menu options open and close their own tables.
TEST_F(PayrollLink, CalendarDaysOfAMonth) {
  rt().CLOSE_SET_("DANEPLAC");
  app().var("wz_kalen") = Value("C5");
  // Yes, then February 2024 in the month form.
  keys->script("T \"02\" \"2024\" Enter");
  calendars::PRZEP_DKAL(app(), rt());
  EXPECT_EQ(pay().systemParam("C5", 2024, 2), 29);
  // Without the item only the message comes.
  app().var("wz_kalen") = Value("  ");
  calendars::PRZEP_DKAL(app(), rt());
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(PayrollLink, ChoiceOfTheCalendarDaysItem) {
  rt().CLOSE_SET_("DANEPLAC");
  const std::string before = app().text("wz_kalen");
  keys->script("Esc");
  calendars::DAJ_DKAL(app(), rt());
  EXPECT_EQ(app().text("wz_kalen"), before);
  keys->script("Down Enter");
  calendars::DAJ_DKAL(app(), rt());
  EXPECT_EQ(app().text("wz_kalen"), "C2");
  EXPECT_TRUE(std::filesystem::exists(app().memFile("ZUNTA_wz")));
  EXPECT_EQ(rt().workspace().find("DANEPLAC"), nullptr);
  keys->script("Down Down Enter");
  calendars::DAJ_DBEZP(app(), rt());
  EXPECT_EQ(app().text("wz_bezp"), "A3");  // the third item that is not a system parameter
}

TEST_F(PayrollLink, RepeatCheckByName) {
  EXPECT_TRUE(eval("_CZY_POWT('A3')").logical());
}

}  // namespace
