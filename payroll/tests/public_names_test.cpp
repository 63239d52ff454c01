// The payroll link's functions reached by name: registered for the program
// only; the transfer-table editor's steps on the current row, and the
// transfer run's steps with no run going.
#include <regex>

#include "fixture.hpp"
#include "core/error.hpp"
#include "core/polish.hpp"
#include "calendars/statuses.hpp"
#include "expr/compiler.hpp"
#include "payroll/editor.hpp"
#include "testkit/public_names.hpp"

namespace {

using namespace ptest;

class PublicNames : public PayrollTest {
protected:
  Value call(const char* name, std::vector<Value> args = {}) { return expr::call(app().ctx, name, args); }
  // A new transfer table with its rows; its row symbol.
  std::string newTable() {
    std::string symbol;
    {
      suite::TableSet set(rt(), "TRANS_KD", "S");
      EXPECT_EQ(payroll::createTable(rt(), area("TRANS_KD"), "T", symbol), payroll::TableResult::Done);
    }
    const std::string id = payroll::rowOf(symbol);
    suite::TableSet set(rt(), "DANEPLAC | SLOWNIK | EW_DEF | KODY_NO | TRANS_KD", "SSSSS");
    EXPECT_TRUE(payroll::bringInLine(app(), id, {}));
    return id;
  }
};

TEST_F(PublicNames, TheStepsAreRegisteredForTheProgramOnly) {
  testkit::expectRegistered(app().registry,
                            {{"INI_GOTO_P"}, {"PLACUJ_FACETA"}, {"PLACUJ_TAB"}, {"SPR_KASOWANE"}, {"WRITE_STOP"},
                             {"WSKAZ_DP"}, {"WSKAZ_KIER"}, {"WSKAZ_SUM"}, {"KAS_WSKAZANIE"}, {"OKNO_DOL"}});
}

// The row is the caller's to lock; the steps write its fields.
TEST_F(PublicNames, TheEditorsStepsClearAndToggleTheCurrentRow) {
  const std::string id = newTable();
  const int ilStat = static_cast<int>(calendars::ZCZYT_STAT(app().text("wz_stat")).names.size());
  ASSERT_GT(ilStat, 0);
  suite::TableSet set(rt(), "DANEPLAC | SLOWNIK | EW_DEF | KODY_NO | TRANS_KD", "SSSSE");
  dbf::Area& t = area("TRANS_KD");
  t.setOrder(1);
  ASSERT_TRUE(t.seek(Value(id + kPresence)));
  // KAS_WSKAZANIE(column): the field of the column blanked, other columns change nothing
  struct Clear {
    int column;
    const char* field;  // "" for none
  } clears[] = {{2, "kod_dni"}, {3, "kod_stat1"}, {ilStat + 3, "kod_godz"}, {ilStat + 4, "kod_godz1"},
                {1, ""},        {ilStat + 5, ""}};
  const char* fields[] = {"kod_dni", "kod_stat1", "kod_godz", "kod_godz1"};
  for (const Clear& c : clears) {
    SCOPED_TRACE(c.column);
    for (const char* f : fields) t.put(f, Value("A1"));
    t.commit();
    call("KAS_WSKAZANIE", {Value(c.column), Value(ilStat)});
    for (const char* f : fields) EXPECT_EQ(t.text(f), std::string(f) == c.field ? "  " : "A1") << f;
  }
  // tryb 2 toggles: the direction of a presence row, the summing flag
  const std::string direction = t.text("kierunek");
  const bool niesum = t.get("czy_niesum").logical();
  call("WSKAZ_KIER", {Value(2)});
  call("WSKAZ_SUM", {Value(2)});
  EXPECT_EQ(t.text("kierunek"), direction == "K" ? "P" : "K");
  EXPECT_EQ(t.get("czy_niesum").logical(), !niesum);
  call("WSKAZ_KIER", {Value(2)});
  call("WSKAZ_SUM", {Value(2)});
  EXPECT_EQ(t.get("czy_niesum").logical(), niesum);
  EXPECT_EQ(t.text("kierunek"), direction == "K" ? "K" : "P");
}

TEST_F(PublicNames, WithNoRunTheTransferStepsDoNothing) {
  EXPECT_FALSE(call("SPR_KASOWANE", {Value("M"), Value(), Value(), Value("T   1")}).logical());
  EXPECT_TRUE(call("PLACUJ_FACETA", {Value("M"), Value(), Value(), Value("T   1")}).isNil());
  EXPECT_TRUE(call("PLACUJ_TAB", {Value(3), Value("A1"), Value(1)}).isNil());
  EXPECT_TRUE(call("INI_GOTO_P", {Value("M")}).isNil());
  EXPECT_TRUE(call("WRITE_STOP").isNil());
  EXPECT_EQ(keys->line(0).find("Komunikat"), std::string::npos);
}

// Every public name called while the payroll link's tables are closed tells
// the operator in Polish: neither the error nor the screen reads English.
TEST_F(PublicNames, WithTheTablesClosedEveryNameSpeaksPolish) {
  const std::vector<std::pair<const char*, std::vector<Value>>> calls = {
      {"WYB_TABELI", {Value(false)}},
      {"WYB_TABELI", {Value(true)}},
      {"GOTO_MERVO", {Value("M"), Value()}},
      {"INI_GOTO_P", {Value("M")}},
      {"PLACUJ_FACETA", {}},
      {"SPR_KASOWANE", {}},
      {"PLACUJ_TAB", {Value(3), Value("A1"), Value(1)}},
      {"WRITE_STOP", {}},
      {"DAJ_DP", {Value("A1"), Value(1)}},
      {"DAJ_KIER", {Value("K")}},
      {"DAJ_SUM", {Value(true)}},
      {"OKNO_DOL", {Value(4), Value(2), Value(true)}},
      {"WSKAZ_DP", {Value(2), Value(), Value(2)}},
      {"WSKAZ_KIER", {Value(1)}},
      {"WSKAZ_SUM", {Value(1)}},
      {"KAS_WSKAZANIE", {Value(2), Value(2)}},
      {"LAD_STR", {Value("abc"), Value(1), Value(1)}},
      {"Z_KODY_NO", {Value("A"), Value("A01")}},
      {"Z_KODY_EW", {Value("A01")}},
      {"CZY_ZLICZYC", {Value("1"), Value(1), Value()}},
      {"WART_LICZB", {Value("12"), Value(2)}},
  };
  const std::regex english(R"(\b(not|open|cannot|error|invalid|missing|failed|unknown)\b)", std::regex::icase);
  ASSERT_EQ(app().ws.find("TRANS_KD"), nullptr);
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    std::string told;
    try {
      call(name, args);
    } catch (const std::exception& e) {
      told = core::P_(core::errorText(e), core::CodePage::Utf8);
    }
    EXPECT_FALSE(std::regex_search(told, english)) << told;
    EXPECT_FALSE(std::regex_search(screen(), english)) << screen();
  }
  try {
    call("WYB_TABELI", {Value(false)});
    ADD_FAILURE() << "no error with TRANS_KD closed";
  } catch (const std::exception& e) {
    EXPECT_EQ(core::P_(core::errorText(e), core::CodePage::Utf8),
              "Tabela TRANS_KD nie jest otwarta - operacja przerwana !");
  }
}

}  // namespace
