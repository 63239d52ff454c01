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

}  // namespace
