// Every card printed for every employee of the demo under the demo's header
// documents on pages shorter than a card: each page opens with the card's
// heading (and, on the day pages, its document), ends with the frame closed
// and holds at least one row of the card; the totals stand on the page of
// the last row.
#include <regex>
#include <set>

#include "cards/month_card.hpp"
#include "suite/employees.hpp"
#include "testkit/pages.hpp"
#include "testkit/paper.hpp"
#include "year_fixture.hpp"

namespace {

using namespace ctest;

enum class Kind { Monthly, MonthYear, MonthYearTwoPages, Yearly };

struct CardKind {
  Kind kind;
  const char* name;
  const char* document;  // the first line of the header document
  const char* heading;   // the column heading line starts so
  const char* row;       // a row of the card (a pattern of its start)
  const char* total;     // the totals line holds this
  const char* last;      // the last row starts so
};

const CardKind kKinds[] = {
    {Kind::Monthly, "monthly", "MIESI\xa8" "CZNA KARTA CZASU PRACY", "|Dz|DT|", R"(\|[ 0-9]{2}\|)", "|  |  |", "|31|"},
    {Kind::MonthYear, "monthly-yearly", "MIESI\xa8" "CZNO-ROCZNA KARTA CZASU PRACY", "| Mc |", R"(\| *[IVX]+\|)",
     "Razem: ", "| XII|"},
    {Kind::MonthYearTwoPages, "monthly-yearly on two pages", "MIESI\xa8" "CZNO-ROCZNA KARTA CZASU PRACY", "| Mc |",
     R"(\| *[IVX]+\|)", "|Suma|", "| XII|"},
    {Kind::Yearly, "yearly", "ROCZNA KARTA CZASU PRACY", "| Mc |", R"(\| *[IVX]+\|)", "|    |", "| XII|"},
};

class CardPages : public YearCardTest {
protected:
  void SetUp() override {
    YearCardTest::SetUp();
    open();
    ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD | DANE_KD | DOKUMENT", "SSS"));
    // the same three columns on the yearly cards as on the demo's monthly card
    layout("X01", "N", 1, "Pr", "999.99", 1, "Godz", "99:99");
    layout("X01", "T", 2, "Dn", "99", 2, "Dni", "99");
    layout("X03", "N", 3, "Ur", "999:99", 3, "Urlop", "99.99");
    app().vars.declarePublic("p_graf") = Value(false);
  }

  // The card of every employee of the demo on pages of `lines` lines.
  std::string print(Kind kind, int lines) {
    const Value kept = app().get("data_biez");
    app().vars.assign("data_biez", Value(core::makeDate(2026, kind == Kind::Monthly ? 12 : 1, 1)));
    rt().device().setPageLines(lines);
    const fs::path out = openDevice();
    cards::MonthCardSettings month;
    month.year = 2026;
    month.month = 12;
    month.benefits = std::string(1, upgrade::demo::absenceDict) + "  ";
    month.frame = print::FrameChars::of(false);
    suite::DivisionRights rights;
    cards::MonthYearRun monthYear;
    monthYear.year = 2026;
    monthYear.twoPages = kind == Kind::MonthYearTwoPages;
    monthYear.rows.graphic = false;
    monthYear.headerDocument = "NAGL_C";
    cards::loadMonthYearColumns(app(), monthYear);
    cards::YearRun year;
    year.year = 2026;
    year.headerDocument = "NAGL_B";
    dbf::Area& m = area("MAIN");
    for (m.goTop(); !m.eof(); m.skip()) {
      switch (kind) {
        case Kind::Monthly:
          EXPECT_TRUE(cards::GN_MIES(app(), month, "NAGL_A", rights).isLogical());
          break;
        case Kind::MonthYear:
        case Kind::MonthYearTwoPages:
          EXPECT_TRUE(cards::printMonthYearCard(app(), monthYear));
          break;
        case Kind::Yearly:
          EXPECT_TRUE(cards::printYearCard(app(), year));
          break;
      }
    }
    app().vars.assign("data_biez", kept);
    return closeDevice(out);
  }
};

TEST_F(CardPages, EveryPageHoldsTheHeadingAndARowOfTheCard) {
  for (const CardKind& k : kKinds) {
    for (const int lines : {20, 40}) {
      SCOPED_TRACE(std::string(k.name) + " on pages of " + std::to_string(lines) + " lines");
      const std::string got = print(k.kind, lines);
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.back(), '\f');
      const std::regex row(k.row);
      std::size_t documents = 0;
      std::set<std::string> named;  // the employees the documents name
      const std::vector<std::string> pages = testkit::printedPages(got);
      for (const std::string& page : pages) {
        const std::vector<std::string> l = testkit::pageLines(page);
        ASSERT_GE(l.size(), 4u) << page;
        EXPECT_LE(l.size(), static_cast<std::size_t>(lines)) << page;
        std::size_t top = 0;
        if (l[0] == k.document) {
          ++documents;
          top = 3;
          ASSERT_EQ(l[1].rfind("Pracownik: ", 0), 0u) << page;
          named.insert(l[1].substr(11, l[1].find(' ', 11) - 11));
        }
        ASSERT_GT(l.size(), top + 2) << page;
        EXPECT_EQ(l[top].rfind("/--", 0), 0u) << page;
        EXPECT_EQ(l[top + 1].rfind(k.heading, 0), 0u) << page;
        // the day grid's pages stand under the document
        if (l[top + 1].find("| 1|") != std::string::npos) {
          EXPECT_EQ(top, 3u) << page;
        }
        EXPECT_EQ(core::LTRIM(l.back()).rfind("\\", 0), 0u) << page;
        bool anyRow = false, total = false, last = false;
        for (std::size_t i = top + 2; i < l.size(); ++i) {
          anyRow = anyRow || std::regex_search(l[i], row, std::regex_constants::match_continuous);
          total = total || l[i].find(k.total) != std::string::npos;
          last = last || l[i].rfind(k.last, 0) == 0;
        }
        EXPECT_TRUE(anyRow) << page;
        if (total) {
          EXPECT_TRUE(last) << page;
        }
      }
      ASSERT_GE(named.size(), 2u);
      // at 20 lines every card goes on over pages
      if (lines == 20) {
        EXPECT_GE(pages.size(), 2 * named.size());
      }
      // the item pages of the two-page card are the only ones without the document
      if (k.kind == Kind::MonthYearTwoPages) {
        EXPECT_GT(documents, 0u);
        EXPECT_LT(documents, pages.size());
      } else {
        EXPECT_EQ(documents, pages.size());
      }
    }
  }
}

// The header documents made 16 lines long: on pages of 20 lines a document
// with the heading, a row and the foot does not fit, so the document keeps
// the first page of each card to itself and the card goes on under its
// heading alone; on longer pages the document opens every page of the card.
// Each printout read as paper.
TEST_F(CardPages, ALongHeaderDocumentIsRepeatedOnlyWhereItFitsWithTheHeadingAndARow) {
  for (const char* name : {"NAGL_A.dok", "NAGL_B.dok", "NAGL_C.dok"}) {
    const fs::path file = fs::path(app().pathKadr()) / name;
    std::string text = slurp(file);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << name;
    for (int i = 4; i <= 16; ++i) text += "Wiersz " + std::to_string(i) + " dokumentu\r\n";
    std::ofstream(file, std::ios::binary) << text;
  }
  for (const CardKind& k : kKinds) {
    for (const int lines : {20, 40, 64}) {
      SCOPED_TRACE(std::string(k.name) + " on pages of " + std::to_string(lines) + " lines");
      const std::string got = print(k.kind, lines);
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.back(), '\f');
      testkit::Paper paper;
      paper.pageLength = lines;
      paper.frame = print::FrameChars::of(false);
      paper.heading = {"/--", k.heading};
      paper.document = {{k.document, 16}};
      const std::regex row(k.row);
      paper.isRow = [&row](std::string_view l) {
        return std::regex_search(l.begin(), l.end(), row, std::regex_constants::match_continuous);
      };
      const std::string total = k.total;
      paper.isTotals = [&total](std::string_view l) { return l.find(total) != std::string_view::npos; };
      EXPECT_EQ(testkit::paperFaults(got, paper), std::vector<std::string>{});
      // every card whole: its document once, its last row once
      std::size_t documents = 0, alone = 0, last = 0;
      for (const std::string& page : testkit::printedPages(got)) {
        const std::vector<std::string> l = testkit::pageLines(page);
        documents += l[0] == k.document;
        alone += l[0] == k.document && l.size() == 16;
        for (const std::string& line : l) last += line.rfind(k.last, 0) == 0;
      }
      ASSERT_GE(documents, 2u);
      if (lines == 20) {
        // one document a card (the two-page card's item pages have their own last row)
        EXPECT_EQ(alone, documents);
        EXPECT_EQ(last, documents * (k.kind == Kind::MonthYearTwoPages ? 2 : 1));
      } else {
        EXPECT_EQ(alone, 0u);
      }
    }
  }
}

}  // namespace
