#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/polish.hpp"

using namespace core;

TEST(Polish, DisplayForm) {
  struct Case {
    const char* stored;
    const char* utf8;
  } cases[] = {
      {"Baza pracowniko`w jest pusta !", "Baza pracowników jest pusta !"},
      {"Box`e Cial`o", "Boże Ciało"},
      {"z`ro`dl`owego", "źródłowego"},
      {"X`yczymy", "Życzymy"},
      {"Z`le wprowadzona wartos`c` dla minut !", "Źle wprowadzona wartość dla minut !"},
      {"A`C`E`L`N`O`S`Z`X`", "ĄĆĘŁŃÓŚŹŻ"},
      {"a;b", "a;b"},
      {"b` `", "b` `"},
      {"\xC4\xC2\xC4 \xB3", "─┬─ │"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(P_(c.stored), c.utf8) << c.stored;
    EXPECT_EQ(storedFromUtf8(c.utf8), c.stored) << c.utf8;
  }
  EXPECT_EQ(P_("\x86"), "ć");  // a code-page letter stored as one byte
  EXPECT_EQ(storedFromUtf8("ć§\xFF"), "c`\xF5?");
}

TEST(Polish, PrinterCodePages) {
  const char* s = "a`z`x`L` \xC4";
  EXPECT_EQ(P_(s, CodePage::Cp852), "\xA5\xAB\xBE\x9D \xC4");
  EXPECT_EQ(P_(s, CodePage::Mazovia), "\x86\xA6\xA7\x9C \xC4");
  EXPECT_EQ(P_(s, CodePage::Iso8859_2), "\xB1\xBC\xBF\xA3 -");
  EXPECT_EQ(P_(s, CodePage::Cp1250), "\xB9\x9F\xBF\xA3 -");
  EXPECT_EQ(P_(s, CodePage::Plain), "azzL \xC4");
}

TEST(Polish, CollationOrder) {
  std::vector<std::string> words = {
      "z`le", "zupa", "x`aba", "ac`", "a`", "Abc", "ab", "cel", "c`ma", "czy", "l`an", "lody",
      "mama", "o`sma", "osa", "oz", "s`roda", "sroka", "e`", "ez", "nic", "n`", "ZZ", "a", "1a", " a",
  };
  std::vector<std::string> want = {
      " a", "1a", "a", "ab", "Abc", "ac`", "a`", "cel", "czy", "c`ma", "ez", "e`", "lody", "l`an",
      "mama", "nic", "n`", "osa", "oz", "o`sma", "sroka", "s`roda", "zupa", "ZZ", "z`le", "x`aba",
  };
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) { return PL_(a) < PL_(b); });
  EXPECT_EQ(words, want);
}

TEST(Polish, CollationKeyShape) {
  EXPECT_EQ(PL_("Z`ro`dl`o  "), PL_("z`RO`DL`O  "));
  EXPECT_EQ(PL_("a`bc  ").size(), 6u);
  std::string full = PL_("l`an  "), prefix = PL_("l`a");
  EXPECT_EQ(full.compare(0, prefix.size(), prefix), 0);
  EXPECT_LT(PL_("ab  "), PL_("abc "));
}

TEST(Polish, UpperAndWidth) {
  EXPECT_EQ(UPPER_("z`ro`dl`o x`aba"), "Z`RO`DL`O X`ABA");
  EXPECT_EQ(UPPER_("\xA5\x86"), "\xA4\x8F");
  EXPECT_EQ(displayWidth("Wartos`c` danej"), 13u);
  EXPECT_EQ(displayWidth("b`"), 2u);
  EXPECT_EQ(padRightDisplay("Obecny", 8), "Obecny  ");
  EXPECT_EQ(padRightDisplay("wartos`c`", 7), "wartos`c`");
  EXPECT_EQ(padRightDisplay("wartos`c`", 6), "wartos`");
  EXPECT_EQ(padRightDisplay("c`", 1), "c`");
  EXPECT_EQ(padLeftDisplay("c`", 3), "  c`");
  EXPECT_EQ(padCenterDisplay("S`r", 5), " S`r  ");
  EXPECT_EQ(utf8Length("źródło"), 6u);
}
