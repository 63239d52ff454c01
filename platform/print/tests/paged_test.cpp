// A framed block printed over pages: the heading on every page, the frame
// closed at every page's foot, a row's rule never there, and the closing
// lines on the page of the last row.
#include "print/paged.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "print/layer.hpp"
#include "print_fixture.hpp"

namespace {

using namespace printtest;
using core::Value;
using Lines = std::vector<std::string>;

TEST(Paged, EveryPageOpensWithTheHeadingAndTheTailStaysWithTheLastRow) {
  print::PagedBlock block;
  block.head = {"H"};
  block.opening = {"T", "C", "R"};
  for (const char* r : {"r1", "r2", "r3", "r4"}) block.rows.push_back({{r}, true});
  block.rule = "-";
  block.closing = {"S", "B"};
  block.foot = "F";
  const struct {
    int pageLines;
    Lines printed;
  } cases[] = {
      // no page length: one run of lines
      {0, {"T", "C", "R", "r1", "-", "r2", "-", "r3", "-", "r4", "-", "S", "B"}},
      // r4 with its rule and the closing lines does not fit under r3: it
      // goes to a page of its own with them (the document above would leave
      // the rows less than half of the page)
      {8, {"T", "C", "R", "r1", "-", "r2", "F", "\f", "T", "C", "R", "r3", "F", "\f",
           "T", "C", "R", "r4", "-", "S", "B"}},
      // the last page full to its last line
      {9, {"T", "C", "R", "r1", "-", "r2", "-", "r3", "F", "\f", "T", "C", "R", "r4", "-", "S", "B"}},
      // all of it fits
      {13, {"T", "C", "R", "r1", "-", "r2", "-", "r3", "-", "r4", "-", "S", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageLines);
    Env env;
    Lines previewed;
    print::LayerConfig cfg;
    cfg.pageLines = c.pageLines;
    cfg.preview = [&](const Lines& l) { previewed = l; };
    print::DeviceLayer dev(env.ctx, nullptr, cfg);
    env.vars.assign("urzadzenie", Value(3));
    ASSERT_TRUE(dev.WYB_URZ());
    dev.DEV_OPEN();
    print::printPaged(dev, block);
    ASSERT_TRUE(dev.DEV_CLOSE());
    EXPECT_EQ(previewed, c.printed);
    if (c.pageLines > 0) {
      std::size_t onPage = 0;
      for (const std::string& l : previewed) {
        onPage = l == "\f" ? 0 : onPage + 1;
        EXPECT_LE(onPage, static_cast<std::size_t>(c.pageLines));
      }
    }
  }
  EXPECT_EQ(block.lines(), (Lines{"T", "C", "R", "r1", "-", "r2", "-", "r3", "-", "r4", "-", "S", "B"}));
}

// Prints `head` (as a card's caller prints its header document) and the
// block on pages of `pageLines` lines into the preview; its lines, a page
// end as "\f".
Lines printHeadAndBlock(const print::PagedBlock& block, int pageLines) {
  Env env;
  Lines previewed;
  print::LayerConfig cfg;
  cfg.pageLines = pageLines;
  cfg.preview = [&](const Lines& l) { previewed = l; };
  print::DeviceLayer dev(env.ctx, nullptr, cfg);
  env.vars.assign("urzadzenie", Value(3));
  EXPECT_TRUE(dev.WYB_URZ());
  dev.DEV_OPEN();
  for (const std::string& l : block.head) dev.DEV_LINIA(Value(l));
  print::printPaged(dev, block);
  EXPECT_TRUE(dev.DEV_CLOSE());
  return previewed;
}

std::vector<Lines> pagesOf(const Lines& printed) {
  std::vector<Lines> pages(1);
  for (const std::string& l : printed) {
    if (l == "\f") pages.emplace_back();
    else pages.back().push_back(l);
  }
  return pages;
}

// A block of `rows` rows (each ruled) under a document of `head` lines.
print::PagedBlock documentBlock(int head, int rows) {
  print::PagedBlock block;
  for (int i = 1; i <= head; ++i) block.head.push_back("H" + std::to_string(i));
  block.opening = {"T", "C", "R"};
  for (int i = 1; i <= rows; ++i) block.rows.push_back({{"r" + std::to_string(i)}, true});
  block.rule = "-";
  block.closing = {"S", "B"};
  block.foot = "F";
  return block;
}

// A header document goes on to the later pages only where it leaves at least
// half of the page to the rows, costs no sheet more than the heading alone
// and stands above more than one row on each page but the last; else the
// heading opens them alone. On the first page it keeps the page to itself
// when the card cannot follow it there.
TEST(Paged, ADocumentIsRepeatedOnlyWhereItLeavesTheRowsHalfThePageAndCostsNoSheet) {
  const struct {
    int head, rows, pageLines;
    Lines printed;
  } cases[] = {
      {3, 4, 0, {"H1", "H2", "H3", "T", "C", "R", "r1", "-", "r2", "-", "r3", "-", "r4", "-", "S", "B"}},
      // the document, the heading, a row and the foot just fit, but the
      // document would leave the rows a line of eight
      {3, 4, 8, {"H1", "H2", "H3", "T", "C", "R", "r1", "F", "\f", "T", "C", "R", "r2", "-", "r3", "F", "\f",
                 "T", "C", "R", "r4", "-", "S", "B"}},
      // one line fewer: the document stands alone on the first page
      {3, 4, 7, {"H1", "H2", "H3", "\f", "T", "C", "R", "r1", "-", "r2", "F", "\f", "T", "C", "R", "r3", "F", "\f",
                 "T", "C", "R", "r4", "-", "S", "B"}},
      // half of the page to the rows, the same sheets: the document again
      {3, 6, 14, {"H1", "H2", "H3", "T", "C", "R", "r1", "-", "r2", "-", "r3", "-", "r4", "F", "\f",
                  "H1", "H2", "H3", "T", "C", "R", "r5", "-", "r6", "-", "S", "B"}},
      // half of the page, but under the document r8 would take a sheet more:
      // the heading alone
      {3, 8, 14, {"H1", "H2", "H3", "T", "C", "R", "r1", "-", "r2", "-", "r3", "-", "r4", "F", "\f",
                  "T", "C", "R", "r5", "-", "r6", "-", "r7", "-", "r8", "-", "S", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.head) + " lines of document, " + std::to_string(c.rows) + " rows, pages of " +
                 std::to_string(c.pageLines));
    EXPECT_EQ(printHeadAndBlock(documentBlock(c.head, c.rows), c.pageLines), c.printed);
  }
}

// Documents of 0 to 16 lines above blocks of 1 to 10 rows on every page
// length from 7 to 40 that holds the heading, the last row and the closing
// lines, read as paper: a longer page never takes more sheets; no page longer
// than the page, none of the foot alone; the document whole at a page's top or
// not there, alone only on the first page; a repeated document stands above
// more than one row, or the last; every row's page closed.
TEST(Paged, ALongerPageNeverTakesMoreSheets) {
  for (const int head : {0, 1, 3, 6, 10, 16}) {
    for (int rows = 1; rows <= 12; rows += 3) {
      const print::PagedBlock block = documentBlock(head, rows);
      std::size_t before = 0;  // the sheets of the page one line shorter
      for (int lines = 7; lines <= 40; ++lines) {
        SCOPED_TRACE(std::to_string(head) + " lines of document, " + std::to_string(rows) + " rows, pages of " +
                     std::to_string(lines));
        const std::vector<Lines> pages = pagesOf(printHeadAndBlock(block, lines));
        if (lines > 7) {
          EXPECT_LE(pages.size(), before);
        }
        before = pages.size();
        for (std::size_t p = 0; p < pages.size(); ++p) {
          const Lines& l = pages[p];
          ASSERT_FALSE(l.empty());
          EXPECT_NE(l, Lines{"F"});
          EXPECT_LE(l.size(), static_cast<std::size_t>(lines));
          if (head > lines) continue;  // a document longer than the page goes on as the device ends it
          const std::size_t top = head > 0 && l[0] == "H1" ? static_cast<std::size_t>(head) : 0;
          if (top) {
            ASSERT_GE(l.size(), top);
            EXPECT_EQ(Lines(l.begin(), l.begin() + head), block.head);
          }
          if (l.size() == top && top) {
            EXPECT_EQ(p, 0u);  // the document alone: only on the first page
            continue;
          }
          ASSERT_GE(l.size(), top + 4);
          EXPECT_EQ(Lines(l.begin() + static_cast<long>(top), l.begin() + static_cast<long>(top) + 3), block.opening);
          EXPECT_EQ(l[top + 3].front(), 'r');
          const long onPage = std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.front() == 'r'; });
          const bool last = l.back() == "B";
          if (top && p > 0) {
            EXPECT_TRUE(onPage > 1 || last) << onPage;
          }
          EXPECT_TRUE(l.back() == "F" || (p + 1 == pages.size() && last)) << l.back();
        }
      }
    }
  }
}

}  // namespace
