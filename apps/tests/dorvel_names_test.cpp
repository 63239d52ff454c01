// DORVEL's registry, assembled from the installer's and the upgrade's lists:
// every name there, each doing what it does over the suite a step has open,
// its default with none, and the checklist's key handler over the console.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "dbf/workspace.hpp"
#include "dorvel/names.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "testkit/public_names.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"
#include "zntest/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using core::Value;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(DorvelNames, EveryPublicNameIsInTheRegistry) {
  installer::Operator op;
  dorvel::Names names(op, upgrade::rarExtractor());
  testkit::expectRegistered(names.registry(),
                            {{"_DB_OPEN"}, {"_DB_CLOSE"}, {"_PATH_TO_DBF", expr::Access::Stored}, {"_DAJ_PRZEDSIEBIORSTWA"},
                             {"UZUP_BAZY"}, {"MOD_VALDRIMMEM"}, {"SPR_DOK_TRIV"}, {"MODYFIK"}, {"MOD_FELDOPIS"},
                             {"MOD_DEKL"}, {"M2X_E"}, {"KONWMAIN"}, {"KONQVRM2X"}, {"KLAW_MEN"}});
}

TEST(DorvelNames, WithNoSuiteOpenEachGivesItsDefault) {
  installer::Operator op;  // no screen
  dorvel::Names names(op, upgrade::rarExtractor());
  const struct {
    const char* name;
    std::vector<Value> args;
    Value expected;
  } cases[] = {
      {"_DB_OPEN", {Value("MERVO\\PRZEDS")}, Value(false)}, {"_PATH_TO_DBF", {Value("MAIN")}, Value("")},
      {"UZUP_BAZY", {}, Value(false)},                      {"MODYFIK", {}, Value(false)},
      {"M2X_E", {Value("/")}, Value(false)},                 {"KONQVRM2X", {Value("x")}, Value(false)},
      {"_DB_CLOSE", {Value("P")}, Value()},                  {"SPR_DOK_TRIV", {}, Value()},
      {"MOD_VALDRIMMEM", {Value("P")}, Value()},             {"MOD_FELDOPIS", {}, Value()},
      {"MOD_DEKL", {}, Value()},                             {"KONWMAIN", {Value("a"), Value("b")}, Value()},
      {"KLAW_MEN", {}, Value(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value v = names.call(c.name, c.args);
    EXPECT_EQ(v.letter(), c.expected.letter());
    if (!v.isNil()) { EXPECT_TRUE(v == c.expected); }
  }
  EXPECT_TRUE(names.call("_DAJ_PRZEDSIEBIORSTWA", {Value("MERVO\\")}).arr()->empty());
}

TEST(DorvelNames, TheStepsWorkOnTheSuiteOpenForThem) {
  zntest::TempDir dir;
  const fs::path root = dir.path();
  write(root / "MODYFIK" / "UMOWA.DOK", "umowa");
  write(root / "MODYFIK" / "notatka.txt", "x");
  fs::create_directories(root / "ZUNTA");
  installer::Operator op;
  dorvel::Names names(op, upgrade::rarExtractor());
  dbf::Workspace ws;
  upgrade::UpgradeContext c(root, ws);
  c.catalogue.dbp = {"MERVO\\"};
  c.catalogue.dbn = {{"MAIN", 2, "MAIN", 10}};
  names.vars().assign("_rob", Value(std::string("ROB\\")));
  names.open(c, [&] {
    EXPECT_EQ(names.call("_PATH_TO_DBF", {Value("main")}).str(), "MERVO\\");
    // no directory given: told, nothing converted
    EXPECT_FALSE(names.call("M2X_E", {Value("")}).logical());
    // no table package in the release: nothing to merge, done
    EXPECT_TRUE(names.call("UZUP_BAZY").logical());
    // the contract documents the release brings are copied where none is
    names.call("SPR_DOK_TRIV");
    return 0;
  });
  EXPECT_EQ(c.messages, std::vector<std::string>{"Brak s`ciex`ki do katalogu programu VALDRIM."});
  EXPECT_TRUE(c.exists("ZUNTA\\UMOWA.DOK"));
  EXPECT_FALSE(c.exists("ZUNTA\\notatka.txt"));
  // the step over, nothing is open again
  EXPECT_EQ(names.call("_PATH_TO_DBF", {Value("main")}).str(), "");
}

// KLAW_MEN over the checklist's console: 1 ends the list with its row, 0
// with none, 2 goes on.
TEST(DorvelNames, TheChecklistsKeyHandler) {
  auto* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
  ui::Reader reader{ui};
  installer::Operator op(&ui, &reader);
  dorvel::Names names(op, upgrade::rarExtractor());
  namespace key = term::key;
  const struct {
    int key;
    int verdict;
  } cases[] = {{key::CtrlW, 1}, {key::Close, 1}, {key::Enter, 1}, {key::Ins, 1}, {'a', 1}, {'Z', 1},
               {'D', 2},        {'d', 2},        {key::Down, 2},  {key::Esc, 0}};
  for (const auto& c : cases) {
    con.setLastKey(c.key);
    EXPECT_EQ(names.call("KLAW_MEN").num(), c.verdict) << c.key;
  }
}

}  // namespace
