// The monthly card of two demo employees printed to a file and compared byte
// for byte with reviewed files: box and plain frames, the three kinds of row
// separation, formula columns over numbers, and the option's refusals.
#include "cards/month_card.hpp"
#include "cards_fixture.hpp"
#include "ui/screen.hpp"
#include "print/layer.hpp"
#include "suite/employees.hpp"
#include "suite/scoped.hpp"

#include <algorithm>
#include <set>

#include "core/strings.hpp"
#include "testkit/pages.hpp"
#include "zntest/rows.hpp"

namespace {

using namespace cardtest;

class MonthCard : public CardTest {
protected:
  void SetUp() override {
    CardTest::SetUp();
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | EW_DEF | EW_DEF_P | CZAS_P", "SSSS"));
    noColumns();
    // days and hours of presence, vacation days, the sum X01+X02 in hours
    // and minutes, sick leave in decimal hours and in days
    column("X01", "T", 1, "Dni", "99");
    column("X01", "N", 2, "Praca", "99:99");
    column("X03", "T", 3, "Urlop", "9");
    column("X06", "N", 4, "Razem", "999:99");
    column("X04", "N", 5, "Choroba`", "99.99");
    column("X04", "T", 6, "", "99");
    column("X02", "N", 0, "", "99:99");
    // two presence entries on one day (the first counts), extra hours on a
    // Saturday, a sick day without minutes (a benefits day), a negative entry
    addEntry(1, day(21), kPresence, 200);
    addEntry(1, day(5), kExtra, 90);
    addEntry(1, day(22), kSick, 0);
    addEntry(3, day(28), kSick, -60);
  }
  std::string print(bool graphic, int separation) {
    const fs::path out = root / "card.txt";
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("p_graf") = Value(graphic);
    app().vars.declarePrivate("urzadzenie") = Value(2);
    app().vars.declarePrivate("rap_file") = Value(out.string());
    cards::MonthCardSettings s;
    s.year = 2026;
    s.month = 12;
    s.benefits = std::string(1, upgrade::demo::absenceDict) + "  ";
    s.separation = separation;
    s.frame = print::FrameChars::of(graphic);
    s.underlineOn = "<u>";
    s.underlineOff = "</u>";
    print::DeviceLayer& dev = rt().device();
    dev.DEV_OPEN();
    for (int n : {1, 3}) {
      employee(n);
      const cards::MonthPage page = cards::monthPage(app(), s);
      EXPECT_TRUE(page.error.empty());
      cards::printMonthPage(app(), {}, page);
      dev.DEV_EJECT();
    }
    EXPECT_TRUE(dev.DEV_CLOSE());
    return slurp(out);
  }
};

// The cards of two employees on pages of 20 lines, each page opened by the
// demo's header document of the monthly card (employee, month and year) and
// the card's heading, closed by its bottom line; both frames, both printer
// code pages.
TEST_F(MonthCard, PagesOfTwentyLinesWithTheHeaderDocument) {
  const struct {
    bool graphic;
    int p_pol;
    const char* file;
  } cases[] = {{true, 2, "month_card_p20_box_cp852.txt"},
               {true, 1, "month_card_p20_box_mazovia.txt"},
               {false, 2, "month_card_p20_plain_cp852.txt"},
               {false, 1, "month_card_p20_plain_mazovia.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path out = root / "card.txt";
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("p_graf") = Value(c.graphic);
    app().vars.declarePrivate("p_pol") = Value(c.p_pol);
    app().vars.declarePrivate("urzadzenie") = Value(2);
    app().vars.declarePrivate("rap_file") = Value(out.string());
    app().vars.declarePrivate("data_biez") = Value(day(1));
    cards::MonthCardSettings s;
    s.year = 2026;
    s.month = 12;
    s.benefits = std::string(1, upgrade::demo::absenceDict) + "  ";
    s.frame = print::FrameChars::of(c.graphic);
    print::DeviceLayer& dev = rt().device();
    dev.setPageLines(20);
    dev.DEV_OPEN();
    suite::DivisionRights rights;
    for (int n : {1, 3}) {
      employee(n);
      EXPECT_TRUE(cards::GN_MIES(app(), s, "NAGL_A", rights).isLogical());
    }
    EXPECT_TRUE(dev.DEV_CLOSE());
    const std::string got = slurp(out);
    expectFile(got, c.file);
    // no page longer than 20 lines, each naming its employee and month
    std::size_t from = 0, pages = 0;
    while (from < got.size()) {
      const std::size_t end = got.find('\f', from);
      ASSERT_NE(end, std::string::npos);
      const std::string pageText = got.substr(from, end - from);
      EXPECT_LE(std::count(pageText.begin(), pageText.end(), '\n'), 20);
      EXPECT_NE(pageText.find("Pracownik: "), std::string::npos);
      EXPECT_NE(pageText.find(": 12.2026"), std::string::npos);
      from = end + 1;
      ++pages;
    }
    EXPECT_GE(pages, 6u);
  }
}

// Every employee of the demo, pages of 20 lines, each card under the demo's
// header document: every page holds the card's heading under the document
// and ends with a form feed; an employee without entries in the month gets
// no page, not even his document.
TEST_F(MonthCard, AllEmployeesNoPageHoldsOnlyTheHeaderDocument) {
  const fs::path out = root / "all.txt";
  vars::Store::Frame frame(app().vars);
  app().vars.declarePrivate("p_graf") = Value(false);
  app().vars.declarePrivate("urzadzenie") = Value(2);
  app().vars.declarePrivate("rap_file") = Value(out.string());
  app().vars.declarePrivate("data_biez") = Value(day(1));
  cards::MonthCardSettings s;
  s.year = 2026;
  s.month = 12;
  s.benefits = std::string(1, upgrade::demo::absenceDict) + "  ";
  s.frame = print::FrameChars::of(false);
  // employee 2 without entries in the month
  dbf::Area& reg = area("CZAS_P");
  for (reg.goTop(); !reg.eof(); reg.skip())
    if (reg.text("nr_prac") == nr(2)) {
      ASSERT_TRUE(reg.lock(reg.recno()));
      reg.deleteRecord();
      reg.commit();
      reg.unlock(reg.recno());
    }
  print::DeviceLayer& dev = rt().device();
  dev.setPageLines(20);
  dev.DEV_OPEN();
  suite::DivisionRights rights;
  std::set<std::string> carded, blank;
  dbf::Area& m = area("MAIN");
  m.setOrder(1);
  for (m.goTop(); !m.eof(); m.skip()) {
    const std::string who = core::ALLTRIM(m.text("nr_prac"));
    (cards::monthPage(app(), s).entries ? carded : blank).insert(who);
    EXPECT_TRUE(cards::GN_MIES(app(), s, "NAGL_A", rights).isLogical());
  }
  EXPECT_TRUE(dev.DEV_CLOSE());
  ASSERT_FALSE(carded.empty());
  ASSERT_TRUE(blank.count("2"));
  const std::string got = slurp(out);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), '\f');
  std::set<std::string> named;
  for (const std::string& page : testkit::printedPages(got)) {
    const std::vector<std::string> lines = testkit::pageLines(page);
    // the document's three lines, then the card's top line and heading
    ASSERT_GE(lines.size(), 5u) << page;
    EXPECT_EQ(lines[0], "MIESI\xa8" "CZNA KARTA CZASU PRACY") << page;
    ASSERT_EQ(lines[1].rfind("Pracownik: ", 0), 0u) << page;
    EXPECT_EQ(lines[4].rfind("|Dz|DT|", 0), 0u) << page;
    const std::string rest = lines[1].substr(11);
    named.insert(rest.substr(0, rest.find(' ')));
  }
  EXPECT_EQ(named, carded);
}

TEST_F(MonthCard, DemoMonthInEveryFrameAndSeparation) {
  expectFile(print(true, 2), "month_card_box_lines.txt");
  expectFile(print(false, 1), "month_card_plain.txt");
  expectFile(print(false, 3), "month_card_plain_underlined.txt");
}

TEST_F(MonthCard, FormulasSeeNumbersOfEarlierFormulaColumns) {
  // X07 = X06 * 2 after the column of X06: it reads X06's numbers, not its texts
  {
    dbf::Area& d = area("EW_DEF");
    d.appendBlank();
    d.put("kod", Value("X07"));
    d.put("nazwa", Value("Podwojnie"));
    d.put("algorytm", Value("X06*2"));
    d.commit();
    d.unlock(d.recno());
    dbf::Area& p = area("EW_DEF_P");
    p.appendBlank();
    p.put("kod", Value("X07"));
    p.put("czy_dzien", Value("N"));
    p.put("kol_mies", Value(7));
    p.put("n_mies", Value("Razy2"));
    p.put("f_mies", Value("999:99"));
    p.commit();
    p.unlock(p.recno());
  }
  cards::MonthCardSettings s;
  s.year = 2026;
  s.month = 12;
  s.separation = 1;
  employee(1);
  const cards::MonthPage page = cards::monthPage(app(), s);
  ASSERT_TRUE(page.error.empty()) << page.error.front();
  // day 1: 480 minutes of presence; X06 8:00, X07 16:00
  ASSERT_GE(page.lines().size(), 4u);
  EXPECT_NE(page.lines()[3].find("\xB3  8:00\xB3"), std::string::npos) << page.lines()[3];
  EXPECT_EQ(page.lines()[3].substr(page.lines()[3].size() - 7), " 16:00\xB3");
  // the total: 137:30 twice
  EXPECT_EQ(page.lines()[34].substr(page.lines()[34].size() - 7), "275:00\xB3");
}

TEST_F(MonthCard, FailingFormulaLeavesTheRowsOut) {
  struct Case {
    const char* formula;
    std::size_t lines;
    const char* first;
  };
  const Case cases[] = {
      {"NOM", 4, "Na wydruku ewidencji miesie`cznej"},
      {"X01+MAX(1)", 2, "Bl`e`dnie zdefiniowany algorytm dla danej: X06"},
      {"X01+X98", 2, "Bl`e`dnie zdefiniowany algorytm dla danej: X06"},
  };
  for (const Case& c : cases) {
    dbf::Area& d = area("EW_DEF");
    d.setOrder(1);
    ASSERT_TRUE(d.seek(Value("X06")));
    ASSERT_TRUE(d.lock(d.recno()));
    d.put("algorytm", Value(c.formula));
    d.commit();
    d.unlock(d.recno());
    cards::MonthCardSettings s;
    s.year = 2026;
    s.month = 12;
    employee(1);
    const cards::MonthPage page = cards::monthPage(app(), s);
    ASSERT_EQ(page.error.size(), c.lines) << c.formula;
    EXPECT_EQ(page.error.front(), c.first);
    // the top frame, the heading and the separator only
    EXPECT_EQ(page.lines().size(), 3u) << c.formula;
  }
}

TEST_F(MonthCard, EmployeeWithoutEntriesAndCardWithoutColumns) {
  cards::MonthCardSettings s;
  s.year = 2026;
  s.month = 11;
  employee(1);
  EXPECT_FALSE(cards::monthPage(app(), s).entries);
  EXPECT_TRUE(cards::monthPage(app(), s).lines().empty());
  // no layout record with a column: the frame ends after "DT"
  noColumns();
  s.month = 12;
  s.frame = print::FrameChars::of(false);
  const cards::MonthPage page = cards::monthPage(app(), s);
  EXPECT_EQ(page.lines(), (std::vector<std::string>{"/------", "|Dz|DT|", "|--+--+"}));
}

TEST(MonthCardParts, FrameAndHeadingPieces) {
  const std::vector<cards::CardColumn> cols = {{"99", "Dni"}, {"", "G"}, {"99:99", ""}};
  // a blank format takes the width of the column before it
  EXPECT_EQ(cards::UZUP_LIN(cols, "-", "+", "|"), "---+---+-----|");
  EXPECT_EQ(cards::UZUP_NAGL(cols, "|"), "|Dni| G |     |");
  EXPECT_EQ(cards::UZUP_LIN({{"", ""}}, "-", "+", "|"), "-----|");
  EXPECT_EQ(cards::DZ_TYG(core::makeDate(2026, 12, 13)), "Nd");
  EXPECT_EQ(cards::DZ_TYG(core::makeDate(2026, 12, 16)), "S`r");
  EXPECT_EQ(cards::DZ_TYG(core::Date{}), "  ");
}

// The option refuses without the benefits dictionary and without layout
// records, with its messages.
TEST_F(CardTest, MonthCardOptionRefusals) {
  fs::remove(fs::path(app().text("_path_spec")) / "zas.zus");
  std::string seen;
  keys->then([&] { seen = screen(); });
  eval("DR_G_MIES()");
  EXPECT_NE(seen.find("dla zasi"), std::string::npos) << seen;
  benefits("A  ");
  {
    suite::TableSet set(rt(), "EW_DEF_P", "E");
    area("EW_DEF_P").zap();
  }
  // the month, then the card's own header document
  keys->script("Enter Enter Enter").then([&] { seen = screen(); }).script("Esc");
  seen.clear();
  eval("DR_G_MIES()");
  EXPECT_NE(seen.find("Konieczne uzupe"), std::string::npos) << seen;
}

// The month forms of the cards name their keys from their key tables within
// the row; the moves and Ins act inside the form, Esc gives it up and
// Ctrl+W takes the month.
TEST_F(CardTest, TheMonthFormsListTheirKeysAndEachActs) {
  benefits("A  ");
  for (const char* option : {"DR_G_MIES()", "GEN_CZAS('1')"}) {
    std::string status, mismatch = "no key table";
    keys->then([&] {
      status = keys->line(ui::kStatusRow);
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
    });
    keys->script("Down Up Ins Ins Esc");
    eval(option);
    EXPECT_TRUE(keys->scriptDone()) << option;
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(ui::statusKeys(status), (std::vector<std::string>{"↑↓", "Enter", "Ins", "Ctrl_W", "Esc"})) << status;
    EXPECT_EQ(app().ui.activeKeys(), nullptr) << option;
  }
  {
    suite::TableSet set(rt(), "EW_DEF_P", "E");
    area("EW_DEF_P").zap();
  }
  // Ctrl+W takes the month: the card goes on to its header document
  std::string seen;
  keys->script("Ctrl+W Enter").then([&] { seen = screen(); }).script("Esc");
  eval("DR_G_MIES()");
  EXPECT_NE(seen.find("Konieczne uzupe"), std::string::npos) << seen;
}

}  // namespace
