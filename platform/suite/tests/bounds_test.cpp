// Texts and names read from the suite's files stay within their bounds: keys
// and conditions from the catalogue or an index run as stored texts, and
// paths built from the catalogue stay inside the suite tree.
#include <fstream>
#include <optional>

#include "expr/compiler.hpp"
#include "core/listing.hpp"
#include "core/paths.hpp"
#include "suite_fixture.hpp"

namespace {

using suitetest::SuiteDir;
namespace fs = std::filesystem;

// Would erase STATUS's catalogue row if it ever ran.
constexpr const char* kHostileKey = "IIF(_DEL_DBF(\"STATUS\"), opis, opis)";

class Bounds : public SuiteDir {
protected:
  void SetUp() override {
    SuiteDir::SetUp();
    makeSuite({"STATUS", "SLOWNIK", "RAPORT", "UPR_OPER"});
    // one row, so that every key is evaluated
    auto t = dbf::Table::open(tableFile("RAPORT").string(), dbf::Share::Exclusive);
    std::vector<char> rec(t->recordLength());
    t->blankRecord(rec.data());
    t->putField(rec.data(), t->fieldIndex("opis"), core::Value("row"));
    t->appendRecord(rec.data(), false);
  }

  // Sets a field of a table's catalogue row.
  void setCatalogue(const std::string& table, const char* field, const core::Value& v) {
    auto dbn = dbf::Table::open((root_ / "mervo.dbn").string(), dbf::Share::Exclusive);
    std::vector<char> rec(dbn->recordLength());
    core::Value name;
    for (std::uint32_t r = 1; r <= dbn->recordCount(); ++r) {
      ASSERT_TRUE(dbn->readRecord(r, rec.data()));
      dbn->getField(rec.data(), dbn->fieldIndex("BASE_NAME"), name);
      if (core::UPPER(core::ALLTRIM(name.str())) != table) continue;
      dbn->putField(rec.data(), dbn->fieldIndex(field), v);
      dbn->writeRecord(r, rec.data());
      return;
    }
    FAIL() << table;
  }
  // PATH_TEXT of a directory number (record number - 1 of mervo.dbp).
  void setDirectory(int number, const std::string& text) {
    auto dbp = dbf::Table::open((root_ / "mervo.dbp").string(), dbf::Share::Exclusive);
    std::vector<char> rec(dbp->recordLength());
    ASSERT_TRUE(dbp->readRecord(static_cast<std::uint32_t>(number - 1), rec.data()));
    dbp->putField(rec.data(), 0, core::Value(text));
    dbp->writeRecord(static_cast<std::uint32_t>(number - 1), rec.data());
  }
  static bool statusKept(suite::Runtime& rt) {
    rt.catalogue().reload();
    return rt.catalogue().find("STATUS") != nullptr;
  }
  fs::path raportIndex() const { return root_ / "raport.cdx"; }
  // A directory beside the suite tree, removed after the test.
  fs::path beside(const std::string& suffix) {
    const fs::path p = root_.parent_path() / (root_.filename().string() + suffix);
    fs::create_directories(p);
    besides_.push_back(p);
    return p;
  }
  void TearDown() override {
    std::error_code ec;
    for (const fs::path& p : besides_) fs::remove_all(p, ec);
    SuiteDir::TearDown();
  }
  std::vector<fs::path> besides_;
  // RAPORT's index built from its own key, or with a key text given.
  void buildIndex(const std::string& tag, const std::string& keyText = {}) {
    dbf::Workspace ws;
    ws.setCompiler([](std::string_view t, bool) { return dbf::Expr{std::string(t), [] { return core::Value("k"); }}; });
    dbf::Area& a = ws.open(tableFile("RAPORT").string(), "RAPORT", dbf::Share::Exclusive);
    a.indexOn(tag, dbf::Expr{keyText.empty() ? "DTOS(data)+czas" : keyText, [] { return core::Value("k"); }});
  }
};

// Every place where a key or condition read from a file is compiled.
TEST_F(Bounds, HostileCatalogueKeyIsRefusedAtEveryCompileSite) {
  setCatalogue("RAPORT", "INDEX_KEY", core::Value(std::string(kHostileKey)));
  struct Site {
    const char* name;
    std::function<void(suite::Runtime&)> prepare;
    std::function<bool(suite::Runtime&)> run;  // true: it went through
  };
  auto openSet = [](const char* mode) {
    return [mode](suite::Runtime& rt) { return rt.OPEN_SET_("RAPORT", mode); };
  };
  const Site sites[] = {
      {"index missing: built at open", [&](suite::Runtime&) { fs::remove(raportIndex()); }, openSet("S")},
      {"rebuild requested in indeks.ins",
       [&](suite::Runtime&) {
         buildIndex("RAP_DATA");
         std::ofstream(root_ / "indeks.ins") << "RAPORT\n";
       },
       openSet("S")},
      {"REINDEKS", [&](suite::Runtime&) { buildIndex("RAP_DATA"); },
       [](suite::Runtime& rt) { return rt.REINDEKS(false, false, true, "RAPORT", "RAPORT"); }},
      {"tag missing on an exclusive open",
       [&](suite::Runtime&) {
         buildIndex("RAP_DATA");
         setCatalogue("RAPORT", "INDEX_NAME", core::Value("RAP_X"));
       },
       openSet("E")},
  };
  for (const Site& s : sites) {
    SCOPED_TRACE(s.name);
    auto rt = runtime();
    s.prepare(*rt);
    messages_.clear();
    EXPECT_FALSE(s.run(*rt));
    EXPECT_EQ(rt->lastOpenFailure().reason, suite::OpenReason::Refused) << rt->lastOpenFailure().detail;
    EXPECT_NE(rt->lastOpenFailure().detail.find("_DEL_DBF"), std::string::npos) << rt->lastOpenFailure().detail;
    EXPECT_FALSE(messages_.empty());
    EXPECT_TRUE(statusKept(*rt));
    rt->CLOSE_SET_("RAPORT");
  }
}

TEST_F(Bounds, HostileKeyKeptInAnIndexFileRunsAsAStoredText) {
  buildIndex("RAP_DATA", kHostileKey);
  auto rt = runtime();
  bool refused = false;
  try {
    if (!rt->OPEN_SET_("RAPORT", "E")) {
      refused = true;
    } else {
      dbf::Area& a = *rt->workspace().find("RAPORT");
      a.appendBlank();
      a.commit();
    }
  } catch (const core::Error& e) {
    refused = e.kind() == core::ErrorKind::Restricted;
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(statusKept(*rt));
}

TEST_F(Bounds, WhatAStoredTextCallsRunsRestrictedToo) {
  auto rt = runtime();
  expr::Context& ctx = rt->context();
  // a block made by the program, evaluated for a stored text
  rt->vars().declarePublic("blk") = expr::evaluate(ctx, "{|| _DEL_DBF(\"STATUS\")}");
  rt->vars().declarePublic("cmd") = core::Value("_DEL_DBF(\"STATUS\")");
  for (const char* text : {"EVAL(blk)", "&cmd", "_DEL_DBF(\"STATUS\")"}) {
    SCOPED_TRACE(text);
    expr::Expr e = expr::Expr::stored(text);
    EXPECT_THROW(e.eval(ctx), core::Error);
    EXPECT_TRUE(statusKept(*rt));
  }
  // a filter text set while a stored text runs is stored too
  ASSERT_TRUE(rt->OPEN_SET_("RAPORT", "S"));
  {
    expr::RestrictedScope scope(ctx);
    dbf::Area& a = *rt->workspace().find("RAPORT");
    a.setFilter(std::string(kHostileKey) + " = 'row'");
    EXPECT_THROW(a.goTop(), core::Error);
  }
  EXPECT_TRUE(statusKept(*rt));
}

TEST_F(Bounds, CataloguePathsStayInsideTheSuiteTree) {
  const fs::path outside = beside("_outside");
  // a table outside that must stay untouched
  fs::copy_file(tableFile("SLOWNIK"), outside / "slownik.dbf");
  const auto before = fs::file_size(outside / "slownik.dbf");
  const int slownikDir = suitetest::findTable("SLOWNIK")->dir;
  ASSERT_GT(slownikDir, 1);
  fs::create_directory_symlink(outside, root_ / "link");

  struct Case {
    const char* what;
    std::function<void()> set;
    std::string name;  // the catalogue name afterwards
  };
  const std::string rel = "..\\" + outside.filename().string() + "\\";
  const Case cases[] = {
      {"directory text with ..", [&] { setDirectory(slownikDir, rel); }, "SLOWNIK"},
      {"absolute directory", [&] { setDirectory(slownikDir, outside.string() + "/"); }, "SLOWNIK"},
      {"directory through a link", [&] { setDirectory(slownikDir, "LINK\\"); }, "SLOWNIK"},
      {"table name with ..",
       [&] {
         setDirectory(slownikDir, "");
         setCatalogue("SLOWNIK", "BASE_NAME", core::Value("../../x"));
       },
       "../../x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    auto rt = runtime();
    EXPECT_FALSE(rt->OPEN_SET_(c.name, "S"));
    EXPECT_EQ(rt->lastOpenFailure().reason, suite::OpenReason::Refused) << rt->lastOpenFailure().detail;
    EXPECT_FALSE(rt->REINDEKS(false, false, true, c.name, c.name));
    EXPECT_FALSE(rt->BASE_EXIST_(c.name));
    const suite::CatalogueEntry* e = rt->catalogue().find(c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_THROW(rt->catalogue().tableFile(*e), core::PathError);
  }
  EXPECT_EQ(fs::file_size(outside / "slownik.dbf"), before);
  EXPECT_FALSE(fs::exists(outside / "slownik.cdx"));
}

// A table's path is the one the core's careful search gives, whichever way
// its directory and file are spelt and linked.
TEST_F(Bounds, TablePathsAreWhatTheCoreFinds) {
  const fs::path outside = beside("_away");
  std::ofstream(outside / "slownik.dbf") << "x";
  auto file = [&](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  };
  file(root_ / "EXACT" / "SLOWNIK.dbf");
  file(root_ / "lower" / "slownik.dbf");
  file(root_ / "Mixed" / "Slownik.DBF");
  fs::create_directory_symlink(root_ / "Mixed", root_ / "inlink");
  fs::create_directories(root_ / "flink");
  fs::create_symlink(outside / "slownik.dbf", root_ / "flink" / "slownik.dbf");
  const int dir = suitetest::findTable("SLOWNIK")->dir;
  const char* texts[] = {"EXACT\\", "LOWER\\", "lower\\", "MIXED\\", "mixed/", "INLINK\\", "inlink\\", "NOWY\\",
                         "lower\\.\\", "FLINK\\", "flink\\"};
  for (const char* text : texts)
    for (bool kept : {false, true}) {
      SCOPED_TRACE(std::string(text) + (kept ? " by kept listings" : ""));
      setDirectory(dir, text);
      auto rt = runtime();
      const suite::CatalogueEntry* e = rt->catalogue().find("SLOWNIK");
      ASSERT_NE(e, nullptr);
      std::optional<core::listing::Scope> listings;
      if (kept) listings.emplace();
      std::string careful;
      try {
        careful = core::resolveInside(core::resolveInside(root_, text), "SLOWNIK.dbf").string();
      } catch (const core::PathError&) {
        EXPECT_THROW(rt->catalogue().tableFile(*e), core::PathError);
        continue;
      }
      EXPECT_EQ(rt->catalogue().tableFile(*e), careful);
    }
  EXPECT_THROW(core::resolveInside(root_, "flink/slownik.dbf"), core::PathError);
}

TEST(ResolveInside, RefusesWhatLeadsOut) {
  const fs::path base = fs::temp_directory_path();
  for (const char* bad : {"..", "../x", "a/../../x", "a\\..\\b", "/etc/passwd", "\\x", "C:\\x", "c:x"})
    EXPECT_THROW(core::resolveInside(base, bad), core::PathError) << bad;
  for (const char* good : {"x.dbf", "ZUNTA\\KDR_5.DBF", "a/./b", "", "a..b"})
    EXPECT_NO_THROW(core::resolveInside(base, good)) << good;
  EXPECT_TRUE(core::isInside(base, base / "a" / "b"));
  EXPECT_FALSE(core::isInside(base / "a", base / "ab"));
}

}  // namespace
