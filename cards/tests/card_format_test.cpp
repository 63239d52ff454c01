// Printed card values, the formula rewrite for one day and the benefits
// module's settings file in both memory-file formats.
#include <cstring>
#include <fstream>

#include "cards/card_format.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "vars/memfile.hpp"

namespace {

using core::Value;

TEST(CardFormat, ValueTextByFormat) {
  struct Case {
    double value;
    const char* format;
    const char* heading;
    const char* text;
  };
  const Case cases[] = {
      {125, "99:99", "", " 2:05"},
      {6000, "99:99", "", "**:00"},         // 100 hours do not fit two places
      {59.6, "99:99", "", " 1:00"},         // whole minutes first
      {480, "999:99", "", "  8:00"},
      {30, ":99", "", ":30"},
      {7.5, "999.99", "", "  7.50"},
      {3, "999", "", "  3"},
      {3, "999", "Dni urlopu", "         3"},  // the heading widens on the left
      {125, "99:99", "Godziny", "   2:05"},
      {1234.5, "999.99", "", "***.**"},
  };
  for (const Case& c : cases) EXPECT_EQ(cards::WG_FORMATU(c.value, c.format, c.heading), c.text) << c.value << " " << c.format;
  // cells: zero and negative values blank in the column's width
  EXPECT_EQ(cards::cellText(0, " 999 ", "Urlop"), "     ");
  EXPECT_EQ(cards::cellText(-5, "99:99", ""), "     ");
  EXPECT_EQ(cards::cellText(90, "99:99", ""), " 1:30");
  EXPECT_EQ(cards::columnWidth(" 9999 ", "Ab"), 4u);
}

TEST(CardFormat, FormulaRewrittenForOneDay) {
  struct Case {
    const char* formula;
    int day;
    const char* variant;
    const char* result;
  };
  const Case cases[] = {
      {"X01+X02", 5, "T", "X01T[5]+X02T[5]"},
      {"(X01 - X03)*2", 31, "N", "(X01N[31] - X03N[31])*2"},
      {"x01+X02", 1, "T", "x01+X02T[1]"},        // a lower-case x is no reference
      {"MAX(X01,1)", 2, "N", "MAX(XN[2]01,1)"},  // every capital X is one
      {"X01+X0", 3, "T", "X01T[3]+X0T[3]"},      // fewer characters at the end
      {"2*X", 4, "N", "2*XN[4]"},
      {"", 1, "T", ""},
      {"12", 1, "T", "12"},
  };
  for (const Case& c : cases) EXPECT_EQ(cards::PODMIEN_ALG(c.formula, c.day, c.variant), c.result) << c.formula;
}

// One variable of the old memory-file format.
std::string oldVar(const std::string& name, char type, const std::string& value) {
  std::string h(32, '\0');
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 10));
  h[11] = static_cast<char>(type + 128);
  if (type == 'C') {
    const std::size_t n = value.size() + 1;
    h[16] = static_cast<char>(n & 0xff);
    h[17] = static_cast<char>(n >> 8);
    return h + value + '\0';
  }
  h[16] = 8;
  return h + value;
}

std::string oldNumber(const std::string& name, double v) {
  std::string b(8, '\0');
  std::memcpy(b.data(), &v, 8);
  return oldVar(name, 'N', b);
}

class Settings : public testkit::ZuntaTest {
protected:
  std::filesystem::path file() { return std::filesystem::path(app().text("_path_spec")) / "zas.zus"; }
  void write(const std::string& bytes) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  std::string slow() { return app().text("zsx_slow1"); }
};

TEST_F(Settings, RestoredIntoTheCallersVariablesOnly) {
  vars::Store::Frame frame(app().vars);
  app().vars.declarePrivate("zsx_slow1") = Value("   ");
  // no file: nothing changes
  std::filesystem::remove(file());
  EXPECT_EQ(cards::ZCZYT_ZSX(app()), cards::Settings::Missing);
  EXPECT_EQ(slow(), "   ");
  // the module's old format: the caller's variable takes its value, the
  // file's others are not kept
  write(oldVar("ZSX_SLOW1", 'C', "Z  ") + oldNumber("ZSX_DNI", 33) + oldVar("ZSX_OPIS", 'C', "zasil`ki"));
  EXPECT_EQ(cards::ZCZYT_ZSX(app()), cards::Settings::Restored);
  EXPECT_EQ(slow(), "Z  ");
  EXPECT_FALSE(app().vars.exists("zsx_dni"));
  EXPECT_FALSE(app().vars.exists("zsx_opis"));
  // the program's own format
  write(vars::encodeMemFile({{"ZSX_SLOW1", Value("Q  ")}, {"ZSX_INNE", Value(1.0)}}));
  EXPECT_EQ(cards::ZCZYT_ZSX(app()), cards::Settings::Restored);
  EXPECT_EQ(slow(), "Q  ");
  EXPECT_FALSE(app().vars.exists("zsx_inne"));
  // a damaged file of either format: told, nothing changed
  std::string seen;
  for (std::string bad : {oldVar("ZSX_SLOW1", 'C', "R  ").substr(0, 34),
                          vars::encodeMemFile({{"ZSX_SLOW1", Value("R  ")}}).substr(0, 30)}) {
    write(bad);
    keys->then([&] { seen = screen(); });
    EXPECT_EQ(cards::ZCZYT_ZSX(app()), cards::Settings::Damaged);
    EXPECT_EQ(slow(), "Q  ");
    EXPECT_NE(seen.find("zas.zus jest uszkodzony"), std::string::npos) << seen;
  }
}

// WYK_SUMY: the demo's X06 = X01 + X02 in hours, day by day over the day
// arrays of the other columns, printed by X06's format; the total last.
TEST_F(Settings, AFormulaColumnIsComputedDayByDay) {
  ASSERT_TRUE(rt().OPEN_SET_("EW_DEF | EW_DEF_P", "SS"));
  dbf::Area& def = *app().ws.find("EW_DEF");
  dbf::Area& layout = *app().ws.find("EW_DEF_P");
  for (def.goTop(); !def.eof() && def.text("kod") != "X06"; def.skip()) {
  }
  for (layout.goTop(); !layout.eof() && !(layout.text("kod") == "X06" && layout.text("czy_dzien") == "N");) layout.skip();
  ASSERT_FALSE(def.eof());
  ASSERT_FALSE(layout.eof());
  vars::Store::Frame frame(app().vars);
  core::Array worked(33, Value(0.0)), extra(33, Value(0.0));
  worked[0] = Value(480.0);
  worked[1] = Value(450.0);
  extra[1] = Value(60.0);
  app().vars.declarePrivate("X01N") = Value::array(worked);
  app().vars.declarePrivate("X02N") = Value::array(extra);
  app().vars.declarePrivate("X06N") = Value::array(33);
  app().vars.declarePrivate("_naz") = Value("X06N");
  EXPECT_FALSE(cards::WYK_SUMY(app()));
  const Value days = app().get("X06N");
  ASSERT_TRUE(days.isArray());
  const std::string format = core::ALLTRIM(layout.text("f_mies")), heading = layout.text("n_mies");
  EXPECT_EQ((*days.arr())[0].str(), cards::cellText(480, format, heading));
  EXPECT_EQ((*days.arr())[1].str(), cards::cellText(510, format, heading));
  EXPECT_EQ((*days.arr())[2].str(), cards::cellText(0, format, heading));
  EXPECT_EQ((*days.arr())[31].str(), cards::cellText(990, format, heading));
  rt().CLOSE_SET_("EW_DEF");
}

}  // namespace
