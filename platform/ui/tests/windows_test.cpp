#include <gtest/gtest.h>

#include "fixture.hpp"

using namespace ui;

TEST(Windows, CloseRestoresWhatWasUnderAndClosesInnerWindows) {
  UiFixture f;
  f.con.screen().write(5, 10, "tekst pod oknem", 0x1E);
  f.con.screen().setCursor(3, 4);
  const std::string before = f.text();
  const std::string colours = f.con.screen().colors(5);

  int full = ROZWIN_(f.ui, kStyleTitled, 0, 0, 22, 79, "Dane kadrowe pracowniko`w", kSetFull);
  EXPECT_TRUE(f.shows("Dane kadrowe pracowników"));
  EXPECT_EQ(f.con.screen().cell(0, 0).ch, U'╔');
  EXPECT_FALSE(f.shows("tekst pod oknem"));
  int pane = ROZWIN_(f.ui, kStyleFrame, 3, 5, 10, 40, "", kSetPane);
  EXPECT_EQ(f.con.screen().cell(3, 5).ch, U'┌');
  int dialog = ROZWIN_(f.ui, kStyleDialog, 12, 10, 16, 50, "Wpisz date`", kSetDialog);
  EXPECT_TRUE(f.shows("Wpisz datę"));
  EXPECT_EQ(f.ui.windows().size(), 3u);

  ZWIN(f.ui, dialog);
  EXPECT_EQ(f.con.screen().cell(3, 5).ch, U'┌');
  EXPECT_FALSE(f.shows("Wpisz datę"));
  ZWIN(f.ui, full);  // the pane goes with it
  EXPECT_TRUE(f.ui.windows().empty());
  EXPECT_FALSE(f.ui.isOpen(pane));
  EXPECT_EQ(f.text(), before);
  EXPECT_EQ(f.con.screen().colors(5), colours);
  EXPECT_EQ(f.con.screen().cursorRow(), 3);
  ZWIN(f.ui, pane);  // unknown handle: nothing happens
  EXPECT_EQ(f.text(), before);
}

TEST(Windows, SearchLineGoesWithTheWindowItWasShownIn) {
  UiFixture f;
  f.con.screen().write(kTitleRow, 0, "linia tytul`owa", 0x30);
  const std::string before = f.text();
  int list = ROZWIN_(f.ui, kStyleTitled, 0, 0, 22, 79, "Lista", kSetFull);
  DAJ_WZORZEC(f.ui, "ab", "Tekst do szukania ");
  int form = ROZWIN_(f.ui, kStyleDialog, 5, 5, 10, 40, "Formularz", kSetDialog);
  DAJ_WZORZEC(f.ui, "abc", "Tekst do szukania ");  // a picker inside the form
  ZWIN(f.ui, form);
  EXPECT_TRUE(f.shows("Tekst do szukania ab")) << f.text();
  EXPECT_FALSE(f.shows("abc"));
  ZWIN(f.ui, list);
  EXPECT_EQ(f.text(), before);
}

TEST(Windows, ColourSets) {
  UiFixture f;
  int prev = K_SET_ZESTAW(f.ui, kSetDialog);
  EXPECT_EQ(prev, kSetFull);
  EXPECT_EQ(K_SET_ZESTAW(f.ui, prev), kSetDialog);
  EXPECT_EQ(K_SET_KOLOR(f.ui, 0, kSetDialog), K_NORM(f.ui, 0, kSetDialog));
  EXPECT_EQ(K_SET_KOLOR(f.ui, 0, kSetDialog, 2), K_BOLD(f.ui, 0, kSetDialog));
  EXPECT_EQ(K_SET_KOLOR(f.ui, 0, kSetDialog, 99), K_SET_KOLOR(f.ui, 0, kSetDialog, 1));
  K_BOLD(f.ui, -1, kSetWarning);
  EXPECT_EQ(f.ui.drawColor(), term::parseColor(K_BOLD(f.ui, 0, kSetWarning)));
  K_NORM(f.ui);
  EXPECT_EQ(f.ui.drawColor(), f.ui.color(kSetFull, 1));
  for (int set : {32, 33, 35, 36, 37, 38}) EXPECT_NE(f.ui.color(set, 1), f.ui.color(set, 2)) << set;
}

TEST(Windows, StatusLineKeepsAndBringsBack) {
  UiFixture f;
  auto status = [&] { return f.ui.statusText(); };
  STATLINE(f.ui, "Menu gl`o`wne");
  EXPECT_TRUE(f.shows("Menu główne")) << f.text();
  // An option: 0 before its own lines, -1 at its end.
  STATLINE(f.ui, 0);
  EXPECT_EQ(status(), "");
  STATLINE(f.ui, 308, false);
  EXPECT_NE(status(), "");
  // Whatever was shown since, -1 goes back to the line kept by the latest 0.
  STATLINE(f.ui, 310, false);
  STATLINE(f.ui, "Ins-Oznacz");
  STATLINE(f.ui, -1);
  EXPECT_EQ(status(), "Menu gl`o`wne");  // -1 goes back to the line kept by 0
  STATLINE(f.ui, 320, false);
  STATLINE(f.ui, -1);
  EXPECT_EQ(status(), "Menu gl`o`wne");
  // Without a 0: the line shown before.
  STATLINE(f.ui, "A");
  STATLINE(f.ui, "B");
  STATLINE(f.ui, 2);
  EXPECT_EQ(status(), "A");
}

// Ctrl+W is Ctrl+End in the browses (the last column; the last day in the
// month calendar): the lines of those screens do not offer it as the way out.
TEST(Windows, NumberedLinesOfferCtrlWOnlyWhereItEndsTheScreen) {
  UiFixture f;
  struct Line {
    int number;
    bool ctrlWEnds;
  } lines[] = {{44, false}, {307, false}, {309, true}, {310, false}, {315, false}, {322, false}};
  for (const Line& l : lines) {
    STATLINE(f.ui, l.number, false);
    EXPECT_NE(f.ui.statusText().find("Koniec"), std::string::npos) << l.number;
    EXPECT_EQ(f.ui.statusText().find("Ctrl_W") != std::string::npos, l.ctrlWEnds) << l.number << " " << f.ui.statusText();
  }
  // in review the month calendar has no day editing
  STATLINE(f.ui, 322, false);
  EXPECT_EQ(f.ui.statusText().find("Enter"), std::string::npos) << f.ui.statusText();
}

TEST(Windows, UnichrGivesTheConsoleCharacters) {
  struct Case {
    int code;
    char32_t shown;
  } cases[] = {{24, U'↑'}, {25, U'↓'}, {26, U'→'}, {27, U'←'}, {64, U'░'}, {65, U'A'}};
  for (const auto& c : cases) {
    UiFixture f;
    f.ui.say(0, 0, UNICHR(c.code), 0x07);
    EXPECT_EQ(f.con.screen().cell(0, 0).ch, c.shown) << c.code;
    EXPECT_EQ(shownWidth(UNICHR(c.code)), 1) << c.code;
  }
  EXPECT_EQ(UNICHR(0), "");
  EXPECT_EQ(UNICHR(256), "");
}
