#include <gtest/gtest.h>

#include "calendars/functions.hpp"
#include "calendars/statuses.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "vars/store.hpp"

namespace {

using Strings = std::vector<std::string>;

TEST(StatusList, FromSetting) {
  struct Case {
    const char* setting;
    Strings names, codes;
  } cases[] = {
      {"", {"Roboczy", "Wolny"}, {"0", "1"}},
      {"   ", {"Roboczy", "Wolny"}, {"0", "1"}},
      {"Praca,0;Wolne,1;Szkolenie,S", {"Praca", "Wolne", "Szkolenie"}, {"0", "1", "S"}},
      {"Praca,0;Wolne,1;", {"Praca", "Wolne"}, {"0", "1"}},
      {"Praca,0;  ", {"Praca"}, {"0"}},
      {"A,1;B,2;C,3;D,4;E,5;F,6;G,7", {"A", "B", "C", "D", "E"}, {"1", "2", "3", "4", "5"}},
      {"Abc", {""}, {"A"}},
      {"Dzien,Dxyz;Noc,N", {"Dzien", "Noc"}, {"D", "N"}},
  };
  for (const auto& c : cases) {
    const auto list = calendars::ZCZYT_STAT(c.setting);
    EXPECT_EQ(list.names, c.names) << c.setting;
    EXPECT_EQ(list.codes, c.codes) << c.setting;
  }
}

TEST(StatusList, CalledFromTextsWithCount) {
  vars::Store store;
  expr::Registry reg;
  expr::registerBuiltins(reg);
  calendars::registerFunctions(reg);
  expr::Context ctx(store, reg);
  store.declarePublic("wz_stat") = core::Value("Praca,0;Wolne,1;Szkolenie,S");
  store.declarePublic("ile") = core::Value(0);
  store.declarePublic("lista") = expr::evaluate(ctx, "ZCZYT_STAT(@ile)");
  EXPECT_EQ(store.find("ile")->num(), 3);
  EXPECT_EQ(expr::evaluate(ctx, "lista[1][3]").str(), "Szkolenie");
  EXPECT_EQ(expr::evaluate(ctx, "lista[2][3]").str(), "S");
  EXPECT_EQ(expr::evaluate(ctx, "LEN(lista[2])").num(), 3);
  store.assign("wz_stat", core::Value(""));
  EXPECT_EQ(expr::evaluate(ctx, "ZCZYT_STAT()[1][2]").str(), "Wolny");
}

}  // namespace
