#include "print/preview.hpp"

#include <gtest/gtest.h>

#include "term/console.hpp"
#include "term/headless.hpp"

namespace {

struct Screen {
  term::HeadlessBackend* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
};

std::vector<std::string> printout() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) {
    std::string l = "Linia " + std::to_string(i);
    if (i == 45) l += " Z`ro`dl`o";
    if (i == 30) l = "\f";
    if (i == 10) l += std::string(100, '.') + "KONIEC";
    lines.push_back(l);
  }
  return lines;
}

TEST(Preview, ScrollsPansAndSearches) {
  Screen s;
  std::vector<std::string> seen;
  auto look = [&] { seen.push_back(s.keys->line(1)); };
  s.keys->then(look)
      .script("PgDn").then(look)
      .script("End").then(look)
      .script("Home").then(look)
      .script("Down Down Down Down Down Down Down Down Down Right Right Right Right Right").then(look)
      .script("Home F7 \"źródło\" Enter").then(look)
      .script("F7 Ctrl+Y").then([&] { seen.push_back(s.keys->line(23)); })
      .script("\"nie ma\" Enter").then([&] { seen.push_back(s.keys->line(23)); })
      .script("Esc");
  s.ui.say(5, 0, "pod spodem", s.ui.color(ui::kSetFull, 1));
  print::Preview p(s.ui, printout());
  p.run();
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[0].rfind("║Linia 1 ", 0), 0u) << seen[0];
  EXPECT_EQ(seen[1].rfind("║Linia 22 ", 0), 0u) << seen[1];
  EXPECT_EQ(seen[2].rfind("║Linia 40 ", 0), 0u) << seen[2];  // the last screen: lines 40..60
  EXPECT_EQ(seen[3].rfind("║Linia 1 ", 0), 0u) << seen[3];
  EXPECT_NE(seen[4].find(".KONIEC"), std::string::npos);  // line 10 panned to its end
  EXPECT_EQ(seen[5].rfind("║Linia 45 Źródło ", 0), 0u) << seen[5];
  EXPECT_EQ(seen[6].rfind("Szukaj: ", 0), 0u) << seen[6];
  EXPECT_NE(seen[7].find("Nie znaleziono"), std::string::npos);
  EXPECT_EQ(s.con.screen().line(5).substr(0, 10), "pod spodem");  // the screen is put back
}

TEST(Preview, PageEndShowsAsARule) {
  Screen s;
  std::string row;
  s.keys->script("Down Down Down Down Down Down Down Down Down Down").then([&] { row = s.keys->line(20); }).script("Esc");
  print::Preview(s.ui, printout()).run();
  EXPECT_EQ(row.rfind("║-----", 0), 0u) << row;  // line 30 at the 20th row
}

}  // namespace
