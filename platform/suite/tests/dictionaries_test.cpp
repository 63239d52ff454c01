// Dictionary lookups and pick lists over the demo employer's dictionaries.
#include "suite/dictionaries.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "suite/dictionary_editor.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "ui/ui.hpp"

#include "suitetest/demo_suite.hpp"


namespace {

namespace fs = std::filesystem;
namespace key = term::key;

class Dictionaries : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    DemoSuite::SetUp();
  }
  dbf::Area& sl() { return *rt_->workspace().find("SL"); }

};

TEST_F(Dictionaries, WordTexts) {
  suite::Dictionaries d(*rt_);
  EXPECT_EQ(d.SKROT("A03"), "L4     ");
  EXPECT_EQ(d.NAZWA("A02"), "Urlop na x`a`d");
  EXPECT_EQ(d.NAZ_ZAS("A01"), "UW      - Urlop wypocz. ");
  EXPECT_EQ(d.NAZ_ZAS("A01", false), "Urlop wypocz. ");
  EXPECT_EQ(d.NAZ_ZAS("A99"), std::string(24, ' '));
  EXPECT_EQ(d.NAZ_ZAS(""), std::string(24, ' '));
  EXPECT_EQ(d.SLOW_OPIS("E02", suite::WordText::ZusCode, 8), "007008  ");
  EXPECT_EQ(d.SLOW_OPIS("E02", suite::WordText::Short, 2), "7/");
  EXPECT_EQ(d.SLOW_OPIS("E77", suite::WordText::Name, 3), "   ");
  EXPECT_EQ(d.SLOW_DLUGOSC(), " 14");
  EXPECT_EQ(d.SLOW_DLUGOSC(suite::WordText::Description), " 20");
  // the name of the row of the code: a dictionary's for its header code (or its
  // letter), a word's for a word's code whatever the word flag
  EXPECT_EQ(core::TRIM(d.DAJ_SL_KAL("K  ", false, true)), "Kalendarze");
  EXPECT_EQ(core::TRIM(d.DAJ_SL_KAL("K", false, true)), "Kalendarze");
  EXPECT_EQ(core::TRIM(d.DAJ_SL_KAL("K02", false, true)), "Zmianowy");
  EXPECT_EQ(core::TRIM(d.DAJ_SL_KAL("A02", false, true)), "Urlop na x`a`d");
  EXPECT_EQ(core::TRIM(d.DAJ_SL_KAL("K02", true, true)), "Zmianowy");
  EXPECT_EQ(core::TRIM(d.DAJ_SL_KAL("K02", false, false)), "ZMIAN");
  EXPECT_EQ(core::TRIM(d.DAJ_SL_KAL("K  ", false, false)), "KALEND");
  // presence and absence roles
  EXPECT_TRUE(d.CZY_OBEC("B01"));
  EXPECT_FALSE(d.CZY_OBEC("A01"));
  EXPECT_FALSE(d.CZY_OBEC("K01"));
  EXPECT_EQ(suite::wartValue(std::string("\x6b\x03\0\0", 4)), 875);
  EXPECT_EQ(suite::wartValue(std::string("\xfe\xff\xff\xff", 4)), -2);
}

TEST_F(Dictionaries, LookupsLeaveSlownikInPlace) {
  suite::Dictionaries d(*rt_);
  ASSERT_TRUE(rt_->OPEN_SET_("SLOWNIK", "S"));
  dbf::Area& s = sl();
  s.setOrder(2);
  s.goTop();
  s.skip(5);
  const auto rec = s.recno();
  d.NAZ_ZAS("E03");
  d.CZY_OBEC("A01");
  EXPECT_EQ(s.order(), 2);
  EXPECT_EQ(s.recno(), rec);
}

// What the lookups open is the object's: open while it lives (a pick leaves
// SLOWNIK on the chosen word for the caller to read), closed when it goes, on
// every way out; a table open before stays open. A call by name closes what
// it opened when it returns.
TEST_F(Dictionaries, WhatTheObjectOpensClosesWithIt) {
  using Aliases = std::vector<std::string>;
  ASSERT_EQ(rt_->openAliases(), Aliases{});
  {
    suite::Dictionaries d(*rt_);
    EXPECT_EQ(core::TRIM(d.SKROT("A03")), "L4");
    EXPECT_TRUE(d.CZY_OBEC("B01"));
    EXPECT_EQ(rt_->openAliases(), (Aliases{"SL", "KODY_NO"}));
    hb_->keys({key::Down, key::Enter});
    EXPECT_EQ(d.POBSLOWO(10, 21, 10, "A", "L4"), "A04");
    EXPECT_EQ(core::TRIM(sl().get("skrot").str()), "OP");
  }
  EXPECT_EQ(rt_->openAliases(), Aliases{});
  EXPECT_THROW(
      [&] {
        suite::Dictionaries d(*rt_);
        d.NAZWA("A01");
        throw std::runtime_error("on the way out");
      }(),
      std::runtime_error);
  EXPECT_EQ(rt_->openAliases(), Aliases{});
  EXPECT_EQ(core::TRIM(expr::evaluate(rt_->context(), "SKROT('A03')").str()), "L4");
  EXPECT_TRUE(expr::evaluate(rt_->context(), "CZY_OBEC('B01')").logical());
  EXPECT_EQ(rt_->openAliases(), Aliases{});
  ASSERT_TRUE(rt_->OPEN_SET_("SLOWNIK", "S"));
  {
    suite::Dictionaries d(*rt_);
    d.NAZWA("A01");
    d.CZY_OBEC("A01");
  }
  EXPECT_EQ(rt_->openAliases(), (Aliases{"SL"}));
}

TEST_F(Dictionaries, EmploymentFractionOfTheCurrentEmployee) {
  suite::Dictionaries d(*rt_);
  rt_->vars().declarePublic("symbol_eta") = core::Value("ETAT   ");
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
  dbf::Area& m = *rt_->workspace().find("MAIN");
  m.goTop();
  m.lock();
  m.put("SL_ETAT", core::Value("E02"));
  m.commit();
  EXPECT_DOUBLE_EQ(d.WYM_ETAT(), 0.875);
  m.put("SL_ETAT", core::Value("   "));
  m.commit();
  EXPECT_DOUBLE_EQ(d.WYM_ETAT(), 1.0);
  m.unlockAll();
  rt_->vars().assign("symbol_eta", core::Value("       "));
  EXPECT_DOUBLE_EQ(d.WYM_ETAT(), 1.0);
}

TEST_F(Dictionaries, PobslowoReturnsTheChosenWordAndLeavesSlownikOnIt) {
  expr::Context& ctx = rt_->context();
  ASSERT_TRUE(rt_->OPEN_SET_("SLOWNIK", "S"));
  // from the word L4 two down: OP, then UO
  hb_->keys({key::Down, key::Down, key::Enter});
  EXPECT_EQ(expr::evaluate(ctx, "POBSLOWO(10, 21, 10, 'A', .F., 'L4')").str(), "A05");
  EXPECT_EQ(core::TRIM(sl().get("skrot").str()), "UO");
  EXPECT_EQ(expr::evaluate(ctx, "NAZ_ZAS('A05', .T.)").str(), "UO      - Url.okolicz.  ");

  // Esc: the empty code, SLOWNIK where it was
  const auto rec = sl().recno();
  hb_->keys({key::Down, key::Esc});
  EXPECT_EQ(expr::evaluate(ctx, "POBSLOWO(10, 21, 10, 'A', .F.)").str(), "");
  EXPECT_EQ(sl().recno(), rec);
  // the window is gone
  EXPECT_EQ(con_->screen().line(11).find("UO"), std::string::npos);
}

TEST_F(Dictionaries, PobslownikChoosesADictionary) {
  // the header rows in code order: A, B, D, E, K
  hb_->keys({key::Down, key::Down, key::Enter});
  suite::Dictionaries d(*rt_);
  EXPECT_EQ(d.POBSLOWNIK(10, 50, {}, "Enter-Wybo`r, Esc-Rezygnacja"), "D  ");
  EXPECT_EQ(core::TRIM(sl().get("skrot").str()), "DZIAL");
  hb_->keys({key::Esc});
  EXPECT_EQ(d.POBSLOWNIK(10, 50), "");
}

// Short names with Polish letters: the word picker and the dictionary list
// keep " - " in one column, and NAZ_ZAS keeps the name at the shown width of
// the short name's field.
TEST_F(Dictionaries, PolishShortNamesKeepTheirColumns) {
  const char* shorts[] = {"A`", "C`W", "E`E`", "L`L`L`", "N`", "O`S`", "S`W", "Z`Z`Z`Z`", "X`"};
  const char* names[] = {"Ba`k", "C`ma", "Ge`s`", "Wil`k", "Kon`", "Ro`x`a", "S`wie`to", "Z`dz`bl`o", "X`urawka"};
  std::vector<suite::Word> words;
  for (std::size_t i = 0; i < std::size(shorts); ++i) {
    suite::Word w;
    w.code = std::to_string(20 + i);
    w.skrot = shorts[i];
    w.nazwa = names[i];
    ASSERT_EQ(suite::addWord(*rt_, 'B', w), suite::WordResult::Done) << shorts[i];
  }
  suite::Dictionaries d(*rt_);
  const std::size_t ws = static_cast<std::size_t>(core::displayWidth(d.SKROT("B01")));
  for (std::size_t i = 0; i < std::size(shorts); ++i) {
    const std::string code = "B" + std::to_string(20 + i);
    const std::u32string full = core::toCodePoints(d.NAZ_ZAS(code));
    EXPECT_EQ(full.substr(ws, 3), U" - ") << shorts[i];
    EXPECT_EQ(full.size(), ws + 3 + core::displayWidth(d.NAZWA("B01"))) << shorts[i];
  }
  // the words on the screen: every row's " - " in the column of the first one
  std::vector<std::string> rows;
  hb_->then([&] {
    for (int r = 0; r < 25; ++r) rows.push_back(hb_->line(r));
  });
  hb_->keys({key::Esc});
  d.POBSLOWO(2, 10, 20, "B");
  int column = -1, seen = 0;
  for (const std::string& row : rows) {
    const std::u32string line = term::decodeUtf8(row);
    const std::size_t at = line.find(U" - ");
    if (at == std::u32string::npos) continue;
    if (column < 0) column = static_cast<int>(at);
    EXPECT_EQ(static_cast<int>(at), column) << row;
    for (const char* n : names)
      if (row.find(core::P_(n)) != std::string::npos) ++seen;
  }
  EXPECT_EQ(seen, static_cast<int>(std::size(names)));
}

}  // namespace
