// Every card printed for every employee of the demo under the demo's header
// documents on pages shorter than a card: each page opens with the card's
// heading (and, on the day pages, its document), ends with the frame closed
// and holds at least one row of the card; the totals stand on the page of
// the last row.
#include <map>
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

  // The card of every employee of the demo (of those numbered in `only` when
  // given) on pages of `lines` lines, under the kinds' own header documents
  // (none when not `documents`).
  std::string print(Kind kind, int lines, bool graphic = false, bool documents = true,
                    const std::set<std::string>& only = {}) {
    app().vars.assign("p_graf", Value(graphic));
    const Value kept = app().get("data_biez");
    app().vars.assign("data_biez", Value(core::makeDate(2026, kind == Kind::Monthly ? 12 : 1, 1)));
    rt().device().setPageLines(lines);
    const fs::path out = openDevice();
    cards::MonthCardSettings month;
    month.year = 2026;
    month.month = 12;
    month.benefits = std::string(1, upgrade::demo::absenceDict) + "  ";
    month.frame = print::FrameChars::of(graphic);
    suite::DivisionRights rights;
    cards::MonthYearRun monthYear;
    monthYear.year = 2026;
    monthYear.twoPages = kind == Kind::MonthYearTwoPages;
    monthYear.rows.graphic = graphic;
    monthYear.headerDocument = documents ? "NAGL_C" : "";
    cards::loadMonthYearColumns(app(), monthYear);
    cards::YearRun year;
    year.year = 2026;
    year.headerDocument = documents ? "NAGL_B" : "";
    dbf::Area& m = area("MAIN");
    for (m.goTop(); !m.eof(); m.skip()) {
      if (!only.empty() && !only.count(core::ALLTRIM(m.text("nr_prac")))) continue;
      switch (kind) {
        case Kind::Monthly:
          EXPECT_TRUE(cards::GN_MIES(app(), month, documents ? "NAGL_A" : "", rights).isLogical());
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

// A frame's vertical bar and the text between it and the next one, from the
// line's start.
std::string_view firstCell(std::string_view l, const std::string& bar) {
  if (l.rfind(bar, 0) != 0) return {};
  const std::size_t end = l.find(bar, bar.size());
  return end == std::string_view::npos ? std::string_view() : l.substr(bar.size(), end - bar.size());
}

// The kind's line in the frame's bars.
std::string inBars(std::string s, const print::FrameChars& f) {
  for (std::size_t at = s.find('|'); at != std::string::npos; at = s.find('|', at + f.v.size())) s.replace(at, 1, f.v);
  return s;
}

// The paper a kind's cards are printed on: its heading, its rows (a day's
// number, or a month's in roman numerals), the first and last row of a card
// and its totals, under the document's parts.
testkit::Paper cardPaper(const CardKind& k, bool graphic, int lines, std::vector<testkit::Paper::Part> document) {
  const print::FrameChars f = print::FrameChars::of(graphic);
  const bool monthly = k.kind == Kind::Monthly;
  testkit::Paper paper;
  paper.pageLength = lines;
  paper.frame = f;
  paper.heading = {f.tl + f.h + f.h, inBars(k.heading, f)};
  paper.document = std::move(document);
  paper.isRow = [f, monthly](std::string_view l) {
    const std::string cell = core::ALLTRIM(firstCell(l, f.v));
    return !cell.empty() && cell.find_first_not_of(monthly ? "0123456789" : "IVX") == std::string::npos;
  };
  paper.opensCard = [f](std::string_view l) {
    const std::string cell = core::ALLTRIM(firstCell(l, f.v));
    return cell == "1" || cell == "I";
  };
  paper.endsCard = [last = inBars(k.last, f)](std::string_view l) { return l.rfind(last, 0) == 0; };
  paper.isTotals = [total = inBars(k.total, f)](std::string_view l) { return l.find(total) != std::string_view::npos; };
  return paper;
}

// The cards of two employees of the demo under header documents of 0, 4 (a
// title page ended by a form feed before them), 15, 16 and 40 lines, on
// pages of 13, 20, 27, 40, 64 and 66 lines in both frames, read as
// paper: a document (its parts ended by form feeds, a document longer than
// the page going on as the device ends the page) opens each card; it opens a
// later page of the card only above more than one row or the card's last; a
// longer page never takes more sheets than a shorter one; every card whole,
// its last row once. A 16-line document on pages of 20 keeps the first page
// of each card to itself.
TEST_F(CardPages, AHeaderDocumentIsRepeatedOnlyWhereItLeavesRoomAndALongerPageTakesNoMoreSheets) {
  struct Document {
    std::size_t lines;  // 0: none
    bool titlePage;     // "Strona tytul`owa" and a form feed before it
  };
  const Document documents[] = {{0, false}, {4, true}, {15, false}, {16, false}, {40, false}};
  std::map<std::string, std::string> demo;
  for (const char* name : {"NAGL_A.dok", "NAGL_B.dok", "NAGL_C.dok"}) {
    demo[name] = slurp(fs::path(app().pathKadr()) / name);
    ASSERT_EQ(std::count(demo[name].begin(), demo[name].end(), '\n'), 3) << name;
  }
  // two of the first employees, those with a monthly card
  std::set<std::string> employees;
  const std::string first = print(Kind::Monthly, 0, false, true, {"1", "2", "3", "4", "5", "6"});
  for (const std::string& page : testkit::printedPages(first)) {
    const std::vector<std::string> l = testkit::pageLines(page);
    if (l.size() > 1 && l[1].rfind("Pracownik: ", 0) == 0 && employees.size() < 2)
      employees.insert(l[1].substr(11, l[1].find(' ', 11) - 11));
  }
  ASSERT_EQ(employees.size(), 2u);
  for (const CardKind& k : kKinds) {
    for (const Document& doc : documents) {
      for (const auto& [name, text] : demo) {
        std::string t = doc.titlePage ? "Strona tytul`owa\r\n\f\r\n" + text : text;
        for (std::size_t i = 4; i <= doc.lines; ++i) t += "Wiersz " + std::to_string(i) + " dokumentu\r\n";
        std::ofstream(fs::path(app().pathKadr()) / name, std::ios::binary) << t;
      }
      for (const bool graphic : {true, false}) {
        std::vector<testkit::Paper::Part> parts;
        if (doc.lines > 0) {
          if (doc.titlePage) parts.push_back({"Strona tytu\x88owa", 1});
          parts.push_back({k.document, doc.lines});
        }
        testkit::Paper paper = cardPaper(k, graphic, 0, parts);
        const std::string last = inBars(k.last, paper.frame);
        std::size_t before = 0;  // the sheets of the shorter page
        for (const int lines : {13, 20, 27, 40, 64, 66}) {
          SCOPED_TRACE(std::string(k.name) + " under a document of " + std::to_string(doc.lines) + " lines" +
                       (doc.titlePage ? " and a title page" : "") + " on pages of " + std::to_string(lines) +
                       (graphic ? " lines, box frame" : " lines, plain frame"));
          const std::string got = print(k.kind, lines, graphic, doc.lines > 0, employees);
          ASSERT_FALSE(got.empty());
          EXPECT_EQ(got.back(), '\f');
          paper.pageLength = lines;
          EXPECT_EQ(testkit::paperFaults(got, paper), std::vector<std::string>{});
          const std::vector<std::string> pages = testkit::printedPages(got);
          if (before) {
            EXPECT_LE(pages.size(), before);
          }
          before = pages.size();
          // every card whole: its last row once (the two-page card's item
          // page has its own); the document's pages once a card
          std::size_t cards = 0, alone = 0, titles = 0;
          for (const std::string& page : pages) {
            const std::vector<std::string> l = testkit::pageLines(page);
            for (const std::string& line : l) cards += line.rfind(last, 0) == 0;
            alone += !l.empty() && l[0] == k.document && l.size() == doc.lines;
            titles += l == std::vector<std::string>{"Strona tytu\x88owa"};
          }
          if (k.kind == Kind::MonthYearTwoPages) cards /= 2;
          EXPECT_EQ(cards, employees.size());
          EXPECT_EQ(titles, doc.titlePage ? cards : 0u);
          if (doc.lines == 16 && !doc.titlePage) {
            EXPECT_EQ(alone, lines == 20 ? cards : 0u);
          }
        }
      }
    }
  }
  for (const auto& [name, text] : demo) std::ofstream(fs::path(app().pathKadr()) / name, std::ios::binary) << text;
}

// The cards printed one after another on the same open tables, every kind
// after every other: each prints as it did the first time, whatever was
// printed before it (no card leaves a scope, a filter or a relation behind
// for the next), and the monthly card, read as paper, holds the month of
// every employee.
TEST_F(CardPages, ACardPrintsAsItDidWhicheverCardWasPrintedBefore) {
  const std::set<std::string> employees{"1", "2"};
  const Kind M = Kind::Monthly, MY = Kind::MonthYear, MY2 = Kind::MonthYearTwoPages, Y = Kind::Yearly;
  // every kind follows every other kind once
  const Kind order[] = {M, MY, M, MY2, M, Y, MY, MY2, MY, Y, MY2, Y, M};
  std::map<Kind, std::string> first;
  const CardKind* before = nullptr;
  for (const Kind kind : order) {
    const CardKind& k = *std::find_if(std::begin(kKinds), std::end(kKinds), [kind](const CardKind& c) { return c.kind == kind; });
    SCOPED_TRACE(std::string(k.name) + " after " + (before ? before->name : "nothing"));
    before = &k;
    const std::string got = print(kind, 40, false, true, employees);
    if (!first.count(kind)) {
      first[kind] = got;
    } else {
      EXPECT_EQ(got, first[kind]);
    }
    if (kind != M) continue;
    EXPECT_EQ(testkit::paperFaults(got, cardPaper(k, false, 40, {{k.document, 3}})), std::vector<std::string>{});
    std::set<std::string> named;
    std::size_t months = 0;
    for (const std::string& page : testkit::printedPages(got)) {
      const std::vector<std::string> l = testkit::pageLines(page);
      if (l.size() > 1 && l[1].rfind("Pracownik: ", 0) == 0) named.insert(l[1].substr(11, l[1].find(' ', 11) - 11));
      for (const std::string& line : l) months += line.rfind(k.last, 0) == 0;
    }
    EXPECT_EQ(named, employees);
    EXPECT_EQ(months, employees.size());
  }
}

}  // namespace
