#include "print/preview.hpp"

#include <gtest/gtest.h>

#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/screen.hpp"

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

namespace {

// The status row lists exactly the preview's keys, and the listed keys act:
// F7 finds a text, Shift+F7 finds it again, the moves scroll; the ways out
// leave with the screen underneath, its status line and title row back.
TEST(Preview, StatusLineIsTheKeyTable) {
  struct Case {
    const char* keys;
    const char* top;  // the first text row afterwards
  } cases[] = {
      {"F7 \"linia 4\" Enter", "║Linia 4 "},
      {"Shift+F7", "║Linia 40 "},  // the next one from the line after the top on
      {"Up", "║Linia 39 "},
      {"F7 \"źródło\" Esc", "║Linia 39 "},  // given up: no search
      {"Shift+F7", "║Linia 40 "},        // the text looked for is still the one
      {"F7 Ctrl+Y Enter", "║Linia 40 "},  // nothing to find: the view stays
      {"Home", "║Linia 1 "},
  };
  // the console closed in the search line ends the preview as well
  for (const char* out : {"Esc", "Enter", "Ctrl+W", "F7 Close"}) {
    SCOPED_TRACE(out);
    Screen s;
    std::string mismatch = "no key table", status;
    std::vector<std::string> tops;
    s.keys->then([&] {
      status = s.keys->line(24);
      if (const ui::KeyTable* t = s.ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
    });
    for (const Case& c : cases) s.keys->script(c.keys).then([&] { tops.push_back(s.keys->line(1)); });
    s.keys->script(out);
    s.ui.say(5, 0, "pod spodem", s.ui.color(ui::kSetFull, 1));
    s.ui.say(ui::kTitleRow, 0, "tytul", s.ui.color(ui::kSetFull, 1));
    ui::STATLINE(s.ui, "F1-Pomoc, Esc-Wyjs`cie");
    if (std::string_view(out).ends_with("Close"))
      EXPECT_THROW(print::Preview(s.ui, printout()).run(), term::ConsoleClosed);
    else
      print::Preview(s.ui, printout()).run();
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(ui::statusKeys(status),
              (std::vector<std::string>{"PgUp/PgDn Home/End Strzałki", "F7", "Shift+F7", "Esc"}));
    ASSERT_EQ(tops.size(), std::size(cases));
    for (std::size_t i = 0; i < tops.size(); ++i) EXPECT_EQ(tops[i].rfind(cases[i].top, 0), 0u) << cases[i].keys << ": " << tops[i];
    EXPECT_TRUE(s.keys->scriptDone());
    EXPECT_EQ(s.con.screen().line(5).substr(0, 10), "pod spodem");
    EXPECT_EQ(s.con.screen().line(ui::kTitleRow).substr(0, 5), "tytul");
    EXPECT_EQ(s.ui.statusText(), "F1-Pomoc, Esc-Wyjs`cie");
    EXPECT_EQ(s.ui.activeKeys(), nullptr);
    EXPECT_TRUE(s.ui.windows().empty());
  }
}

}  // namespace
