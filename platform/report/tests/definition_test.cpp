/*
 * Checks that a report definition comes back unchanged from its saved form, and that altered or
 * unacceptable input is refused with a reason. The fixture supplies one definition with awkward
 * texts, a registry and the limits it is checked against. One test goes through a store in a
 * temporary directory, another hands bytes straight to the parser, and the last tries the file
 * names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/file_io.hpp"
#include "expr/builtins.hpp"
#include "expr/registry.hpp"
#include "report/definition.hpp"
#include "zntest/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using report::Definition;

class Definitions : public ::testing::Test {
protected:
  Definitions() {
    expr::registerBuiltins(reg);
    // Registered without the stored access level, so a definition that calls it must be refused
    // although the registry knows it.
    reg.add("KASUJ", [](expr::CallContext&) { return core::Value(); });
    def.title = "Lista pracowniko`w; dzial` \"A\"";
    def.sort = 2;
    def.columns = {{1, 5, false, "Numer"}, {5, 8, true, " Etat; suma"}, {2, 20, false, ""}};
    // The leading flag starts a new alternative: column 2 begins with Kow, or else column 4 is
    // from 1980 on and column 5 is not 0.
    def.conditions = {{false, 2, "=", "\"Kow\""}, {true, 4, ">=", "STOD(\"19800101\")"}, {false, 5, "<>", "0"}};
  }
  report::Limits lim{6, 3};
  expr::Registry reg;
  Definition def;
  zntest::TempDir dir;
};

TEST_F(Definitions, SavedAndLoadedGiveTheSameDefinitionAndBytes) {
  const report::DefinitionStore store(dir.path(), ".kyd");
  std::string why;
  ASSERT_TRUE(store.save("PROBA_1", def, &why)) << why;
  const std::string bytes = core::fio::readFile(store.pathOf("PROBA_1").string(), "test");
  // Saved in capitals and asked for in small letters: the name's case must not matter.
  const auto back = store.load("proba_1", reg, lim, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, def);
  EXPECT_EQ(report::serialize(*back), bytes);
  EXPECT_EQ(store.names(), std::vector<std::string>{"PROBA_1"});
  // another extension does not see it
  EXPECT_TRUE(report::DefinitionStore(dir.path(), ".kd2").names().empty());
}

TEST_F(Definitions, DamagedOrHostileFilesAreRefusedWithTheReason) {
  const std::string good = report::serialize(def);
  Definition hostile = def;
  hostile.conditions[1].value = "KASUJ()";
  Definition unknownFn = def;
  unknownFn.conditions[0].value = "ERASE_ALL(\"*\")";
  Definition macro = def;
  macro.conditions[0].value = "&x";
  Definition farColumn = def;
  farColumn.columns[0].column = 7;
  Definition farSort = def;
  farSort.sort = 4;
  std::string flipped = good;
  flipped[good.find("Numer")] = 'X';
  std::string badHeader = good;
  badHeader[0] = 'Y';
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The first five cases are serialized afresh, so their checksum is right and only the content
  // check can refuse them. The changed letter and header leave the old checksum over new bytes.
  // The binary text gives its length, 3 + 14 = 17, because it starts with a zero byte that would
  // otherwise end it.
  const Case cases[] = {
      {"program-only function", report::serialize(hostile), "KASUJ niedozwolona"},
      {"unknown function", report::serialize(unknownFn), "nieznana funkcja ERASE_ALL"},
      {"macro", report::serialize(macro), "makro"},
      {"column outside the catalogue", report::serialize(farColumn), "zl`a kolumna"},
      {"sort outside the choices", report::serialize(farSort), "porza`dku"},
      {"changed byte", flipped, "suma kontrolna"},
      {"cut short", good.substr(0, good.size() / 2), "sumy kontrolnej"},
      {"empty", "", "sumy kontrolnej"},
      {"not a definition", badHeader, "suma kontrolna"},
      {"binary", std::string("\0\1\2suma=00000000\n", 17), "kontroln"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(report::parse(c.bytes, reg, lim, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::string why;
  // The unaltered bytes must pass, or the refusals above would prove nothing.
  EXPECT_TRUE(report::parse(good, reg, lim, &why)) << why;
}

TEST_F(Definitions, NamesCannotLeadOutOfTheDirectory) {
  const report::DefinitionStore store(dir.path(), ".kyd");
  for (const char* name : {"", "../x", "a/b", "DALEKO123", "x.kyd", "a b"}) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_FALSE(store.save(name, def, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(store.load(name, reg, lim, &why));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  std::string why;
  EXPECT_FALSE(store.load("BRAK", reg, lim, &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
