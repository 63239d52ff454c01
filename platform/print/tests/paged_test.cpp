// A framed block printed over pages: the heading on every page, the frame
// closed at every page's foot, a row's rule never there, and the closing
// lines on the page of the last row.
#include "print/paged.hpp"

#include <gtest/gtest.h>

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
      // goes to a page of its own with them
      {8, {"T", "C", "R", "r1", "-", "r2", "F", "\f", "H", "T", "C", "R", "r3", "F", "\f",
           "H", "T", "C", "R", "r4", "-", "S", "B"}},
      // the last page full to its last line
      {9, {"T", "C", "R", "r1", "-", "r2", "-", "r3", "F", "\f", "H", "T", "C", "R", "r4", "-", "S", "B"}},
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

// A header document too long to stand with the heading, a row and the foot
// is not repeated: the later pages open with the heading alone. On the first
// page it keeps the page to itself when the card cannot follow it there.
TEST(Paged, ALongDocumentIsRepeatedOnlyWhereTheHeadingAndARowFitUnderIt) {
  print::PagedBlock block;
  block.head = {"H1", "H2", "H3"};
  block.opening = {"T", "C", "R"};
  for (const char* r : {"r1", "r2", "r3", "r4"}) block.rows.push_back({{r}, true});
  block.rule = "-";
  block.closing = {"S", "B"};
  block.foot = "F";
  const struct {
    int pageLines;
    Lines printed;
  } cases[] = {
      {0, {"H1", "H2", "H3", "T", "C", "R", "r1", "-", "r2", "-", "r3", "-", "r4", "-", "S", "B"}},
      // the document, the heading, a row and the foot just fit; the last row
      // with its closing lines does not fit under the document
      {8, {"H1", "H2", "H3", "T", "C", "R", "r1", "F", "\f", "H1", "H2", "H3", "T", "C", "R", "r2", "F", "\f",
           "H1", "H2", "H3", "T", "C", "R", "r3", "F", "\f", "T", "C", "R", "r4", "-", "S", "B"}},
      // one line fewer: the document stands alone on the first page
      {7, {"H1", "H2", "H3", "\f", "T", "C", "R", "r1", "-", "r2", "F", "\f", "T", "C", "R", "r3", "F", "\f",
           "T", "C", "R", "r4", "-", "S", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageLines);
    EXPECT_EQ(printHeadAndBlock(block, c.pageLines), c.printed);
  }
  // on every page length that holds the heading, the last row and the
  // closing lines: no page longer than the page, none of the foot alone, the
  // document whole at a page's top or not there, every row's page closed
  for (int lines = 7; lines <= 16; ++lines) {
    SCOPED_TRACE(lines);
    const std::vector<Lines> pages = pagesOf(printHeadAndBlock(block, lines));
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const Lines& l = pages[p];
      ASSERT_FALSE(l.empty());
      EXPECT_LE(l.size(), static_cast<std::size_t>(lines));
      EXPECT_NE(l, Lines{"F"});
      const std::size_t top = l[0] == "H1" ? 3 : 0;
      if (top) {
        EXPECT_EQ(Lines(l.begin(), l.begin() + 3), block.head);
      }
      if (l.size() == 3 && top) {
        EXPECT_EQ(p, 0u);  // the document alone: only on the first page
        continue;
      }
      ASSERT_GE(l.size(), top + 4);
      EXPECT_EQ(Lines(l.begin() + static_cast<long>(top), l.begin() + static_cast<long>(top) + 3), block.opening);
      EXPECT_EQ(l[top + 3].front(), 'r');
      EXPECT_TRUE(l.back() == "F" || (p + 1 == pages.size() && l.back() == "B")) << l.back();
    }
  }
}

}  // namespace
