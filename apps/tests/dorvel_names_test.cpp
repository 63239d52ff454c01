// DORVEL's registry, assembled from the installer's and the upgrade's lists:
// every name there, each doing what it does over the suite a step has open,
// its default with none, and the checklist's key handler over the console.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "dbf/workspace.hpp"
#include "dorvel/names.hpp"
#include "expr/context.hpp"
#include "installer/files.hpp"
#include "installer/package.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "testkit/public_names.hpp"
#include "ui/read.hpp"
#include "core/strings.hpp"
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
                             {"MOD_DEKL"}, {"M2X_E"}, {"KONWMAIN"}, {"KONQVRM2X"}, {"KLAW_MEN"},
                             {"EXTRACT_NAME", expr::Access::Stored}, {"GET_SZUK_FIR"}, {"SZUKAJ_FIRMY"},
                             {"SCAN_DRIVE"}});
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

// The package's member index: its key text, stored with the index, evaluates
// over the member table with DORVEL's names, and a member is found under the
// upper-case form of its file name.
TEST(DorvelNames, ThePackageIndexKeyEvaluates) {
  zntest::TempDir dir;
  const fs::path root = dir.path();
  write(root / "VALDRIM.DAT", installer::buildPackage({{"ZUNTA.0", "z"}, {"_QVR_BAZ\\MERVO.DBC", "m"}, {"SUB\\", "d"}}));
  installer::Operator op;
  dorvel::Names names(op, upgrade::rarExtractor());
  installer::PackageDirectory d;
  ASSERT_TRUE(d.LISTA_PLIKOW(op, root.string(), root.string()));
  dbf::Workspace ws;
  expr::Context ctx(names.vars(), names.registry(), &ws, &ws.tableFunctions());
  ws.useExpressions(ctx);
  dbf::Area& files = ws.open(installer::resolveName(root.string(), "_TMP_QVR.DBF").string(), "_files", dbf::Share::Exclusive);
  const std::string key = "padr( extract_name ( _files->sciezka ),  len ( _files->sciezka ) )";
  const dbf::Expr e = ws.compile(key, true);
  const std::vector<std::string> want = {"ZUNTA.0", "MERVO.DBC", ""};
  int n = 0;
  for (files.goTop(); !files.eof(); files.skip(), ++n) {
    ASSERT_LT(n, 3);
    EXPECT_EQ(e.fn().str(), core::PADR(want[static_cast<std::size_t>(n)], 64));
  }
  EXPECT_EQ(n, 3);
  files.indexTo(installer::resolveName(root.string(), "_TMP_QVR.NTX").string(), key);
  ASSERT_TRUE(files.seek(Value(std::string("MERVO.DBC"))));
  EXPECT_EQ(files.text("SCIEZKA").substr(0, 18), "_QVR_BAZ\\MERVO.DBC");
  EXPECT_EQ(names.call("EXTRACT_NAME", {Value(" A\\B\\C.TXT ")}).str(), "C.TXT");
  ws.closeAll();
}

// The search's names called by name: SCAN_DRIVE from a drive of the map (10
// levels down and no further, a depth given counting on), SZUKAJ_FIRMY and
// GET_SZUK_FIR on the screen, nothing found or taken when Esc ends the list.
TEST(DorvelNames, TheSearchNamesWorkCalledByName) {
  zntest::TempDir dir;
  const fs::path root = dir.path();
  fs::path deep = root;
  for (int i = 1; i <= 10; ++i) deep /= "d" + std::to_string(i);
  write(deep / "MERVO.DBN", "x");
  write(deep / "EXE" / "PRAXEL.EXE", "x");
  installer::DriveMap drives;
  drives.set('C', root);
  const Value markers = Value::array({Value("MERVO.DBN"), Value("EXE\\PRAXEL.EXE")});
  {
    installer::Operator op;  // no screen: the first find is taken
    dorvel::Names names(op, upgrade::rarExtractor(), &drives);
    EXPECT_EQ(names.call("SCAN_DRIVE", {Value("C:\\"), markers}).str(), deep.string() + "/");
    EXPECT_EQ(names.call("SCAN_DRIVE", {Value("C:\\d1"), markers, Value(0)}).str(), deep.string() + "/");
    EXPECT_EQ(names.call("SCAN_DRIVE", {Value("C:\\"), markers, Value(1)}).str(), "");  // 11 levels down
    EXPECT_EQ(names.call("SCAN_DRIVE", {Value("D:\\"), markers}).str(), "");            // no such drive
    EXPECT_EQ(names.call("GET_SZUK_FIR", {Value(0)}).str(), "");                          // no field
  }
  auto* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
  ui::Reader reader{ui};
  installer::Operator op(&ui, &reader);
  dorvel::Names names(op, upgrade::rarExtractor(), &drives);
  keys->script("Esc");
  EXPECT_EQ(names.call("SZUKAJ_FIRMY", {Value("C:\\d1")}).str(), "");
  // F2 in a field: Esc in the drive list leaves the field's text as it was
  std::string text = core::PADR("C:\\d1", 60);
  ui::Get g = ui::Get::accessor(
      "_DOKAD", [&] { return Value(text); }, [&](const Value& v) { text = core::textOr(v); }, 13, 10);
  const Value old = con.setKey(term::key::F2, Value(core::makeBlock([&](std::span<Value>) {
    text = names.call("GET_SZUK_FIR", {Value(1)}).str();
    return Value();
  })));
  keys->script("F2 Esc Enter");
  reader.editField(g);
  con.setKey(term::key::F2, old);
  EXPECT_EQ(text, core::PADR("C:\\d1", 60));
  EXPECT_TRUE(keys->scriptDone());
}

}  // namespace
