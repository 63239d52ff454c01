/*
 * Merges a release's catalogue into an installed one inside a temporary program directory. The
 * fixture lays out the installed tables, then a helper packs a release into a tar file where the
 * merge looks for it, and another reads the merged catalogue back in record order. The tests check
 * the rows, the copied files and the work directory, for a good archive as well as for those that
 * must be refused.
 */
#include <gtest/gtest.h>

#include "upgrade/package_merge.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::makeTable;
using upgradetest::Row;

// The first command lists the members and the second unpacks them. The archive is a plain tar file
// despite its .rar name, and the refusal tests swap either command for one that misbehaves.
const upgrade::Extractor kTar{{"tar", "-tf"}, {"tar", "-xf"}};

Row cat(const char* name, double path, double prio, bool dbt = false) {
  return {{"BASE_NAME", std::string(name)}, {"BASE_ALIAS", std::string(name)}, {"BASE_PATH", path},
          {"PRIORYTET", prio}, {"DBTFILE", dbt}};
}

class Package : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
    dbn = upgrade::structureOf(upgrade::catalogueTable());
    dbp = upgrade::structureOf(upgrade::directoryTable());
    // The flags mark GONE as deleted, so the release's row of that name counts as new.
    makeTable(dir_ / "mervo.dbn", dbn, {cat("MAIN", 2, 10), cat("GONE", 1, 5), cat("KEEP", 1, 30)}, {false, true, false});
    makeTable(dir_ / "mervo.dbp", dbp, {{{"PATH_TEXT", std::string("MERVO\\")}}});
    fs::create_directories(dir_ / "MERVO");
    // This file is on the disk but not in the installed catalogue: its row must be added without
    // the release's copy replacing it.
    spit(dir_ / "OWN.dbf", "installed");
  }
  void TearDown() override {
    // Tables are closed before the base class takes the directory away.
    ws.closeAll();
    TempDir::TearDown();
  }
  // The release's archive: its catalogue and the files given (path -> bytes),
  // plus raw member names.
  void archive(const std::vector<std::pair<std::string, std::string>>& files, const std::string& rawMember = {}) {
    const fs::path src = dir_ / "src";
    fs::create_directories(src);
    // BASE_PATH 0 and 1 mean the program directory, 2 the first row of mervo.dbp and 3 the second,
    // here NOWY. The sign of -3 makes no difference to the place. MAIN differs from the installed
    // row to show that the installed one wins.
    makeTable(src / "mervo.dbn", dbn,
              {cat("MAIN", 7, 1), cat("NEW0", 0, 40), cat("NEW3", 3, 20, true), cat("NEWM", -3, 25),
               cat("main", 1, 15), cat("OWN", 1, 50), cat("GONE", 1, 8)});
    makeTable(src / "mervo.dbp", dbp,
              {{{"PATH_TEXT", std::string("MERVO\\")}}, {{"PATH_TEXT", std::string("NOWY\\")}}});
    for (const auto& [p, b] : files) {
      fs::create_directories((src / p).parent_path());
      spit(src / p, b);
    }
    fs::create_directories(dir_ / "_QVR_BAZ");
    std::string py = "import tarfile,os\nos.chdir('src')\nt=tarfile.open('../_QVR_BAZ/$y.rar','w')\n";
    for (const char* m : {"mervo.dbn", "mervo.dbp"}) py += std::string("t.add('") + m + "')\n";
    for (const auto& f : files) py += "t.add('" + f.first + "')\n";
    // A member name such as ../evil.dbf can't come from a file below src, so an ordinary file is
    // stored under that name.
    if (!rawMember.empty()) py += "t.add('mervo.dbp', arcname='" + rawMember + "')\n";
    py += "t.close()\n";
    ASSERT_EQ(python(py), "");
    // With the sources gone, whatever turns up later can have come only from the archive.
    fs::remove_all(src);
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    ws.setAutoIndex(false);
    dbf::Area& a = ws.open((dir_ / "mervo.dbn").string(), "C", dbf::Share::Exclusive);
    for (a.goTop(); !a.eof(); a.skip())
      out.push_back(treetest::trim(a.text("BASE_NAME")) + ":" + std::to_string(static_cast<int>(a.number("PRIORYTET"))));
    // A deleted record left in the table would show either as an extra row or as a count that
    // differs.
    EXPECT_EQ(a.table().recordCount(), out.size());
    ws.closeAll();
    return out;
  }
  dbf::Workspace ws;
  // Declared after ws, so the context is destroyed before the workspace it was built with.
  std::unique_ptr<upgrade::UpgradeContext> c;
  dbf::Structure dbn, dbp;
};

TEST(PackageNames, MemberNamesThatLeaveTheDirectory) {
  // Two dots are refused as a path part but not inside a name. Both slashes count as separators,
  // and a leading one or a drive letter is refused.
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"mervo.dbn", true},  {"NOWY/a.dbf", true}, {"a..b.dbf", true}, {"../x", false},   {"a/../../x", false},
               {"/etc/passwd", false}, {"\\x", false},    {"C:x", false},      {"a\\..\\x", false}, {"..", false}};
  for (const auto& k : cases) EXPECT_EQ(upgrade::safeMemberName(k.name), k.ok) << k.name;
}

TEST_F(Package, WorkDirectoryMustLieBelowTheRoot) {
  archive({});
  // The parent, a directory elsewhere and the root itself are refused, the last because the work
  // directory gets emptied.
  for (const std::string& rob : std::vector<std::string>{"..\\ROB\\", "/tmp/", dir_.string() + "/"}) {
    EXPECT_THROW(upgrade::uzup_bazy(*c, rob, kTar), upgrade::UpgradeError) << rob;
  }
  EXPECT_TRUE(upgrade::uzup_bazy(*c, (dir_ / "ROB").string() + "\\", kTar));
  // Two live installed rows and six of the seven release rows make eight; MAIN was already there.
  // The rows are added although the archive holds none of their files.
  EXPECT_EQ(rows().size(), 8u);
}

TEST_F(Package, NoArchiveChangesNothing) {
  const auto before = slurp(dir_ / "mervo.dbn");
  EXPECT_TRUE(upgrade::uzup_bazy(*c, "ROB\\", kTar));
  EXPECT_EQ(slurp(dir_ / "mervo.dbn"), before);
}

TEST_F(Package, NewRowsAndTheirFilesMergedAndSorted) {
  // NEWM.dbt is packed although its row says there is no memo file, to show that the row decides.
  // The resulting rows are ordered by PRIORYTET.
  archive({{"NEW0.dbf", "n0"}, {"NOWY/NEW3.dbf", "n3"}, {"NOWY/NEW3.dbt", "m3"}, {"NOWY/NEWM.dbf", "nm"},
           {"NOWY/NEWM.dbt", "mm"}, {"OWN.dbf", "release"}});
  EXPECT_TRUE(upgrade::uzup_bazy(*c, "ROB\\", kTar)) << (c->messages.empty() ? "" : c->messages[0]);
  // Installed rows stay as they are, the deleted one is gone, names match exactly.
  EXPECT_EQ(rows(), (std::vector<std::string>{"GONE:8", "MAIN:10", "main:15", "NEW3:20", "NEWM:25", "KEEP:30",
                                              "NEW0:40", "OWN:50"}));
  EXPECT_EQ(slurp(dir_ / "new0.dbf"), "n0");
  EXPECT_EQ(slurp(c->file("NOWY\\NEW3.dbf")), "n3");
  EXPECT_EQ(slurp(c->file("NOWY\\NEW3.dbt")), "m3");
  EXPECT_EQ(slurp(c->file("NOWY\\NEWM.dbf")), "nm");
  EXPECT_FALSE(c->exists("NOWY\\NEWM.dbt"));  // DBTFILE false
  EXPECT_EQ(slurp(dir_ / "OWN.dbf"), "installed");
  EXPECT_TRUE(fs::is_empty(c->file("ROB")));
  EXPECT_TRUE(fs::exists(dir_ / "raport"));
  // A second run adds nothing and changes no byte.
  const auto first = slurp(dir_ / "mervo.dbn");
  EXPECT_TRUE(upgrade::uzup_bazy(*c, "ROB\\", kTar));
  // The first four bytes of a DBF header hold the version and the date of the last update, so they
  // are left out of the comparison.
  EXPECT_TRUE(slurp(dir_ / "mervo.dbn").substr(4) == first.substr(4));
}

TEST_F(Package, RefusedArchivesLeaveTheCatalogue) {
  const auto before = slurp(dir_ / "mervo.dbn");
  const struct {
    const char* what;
    upgrade::Extractor ex;
    std::string member;
  } cases[] = {
      {"member out of the directory", kTar, "../evil.dbf"},
      {"absolute member", {{"echo", "mervo.dbn\n/tmp/evil.dbf"}, {"tar", "-xf"}}, ""},
      {"extractor fails", {{"tar", "-tf"}, {"false"}}, ""},
      {"extractor missing", {{"no-such-extractor-here"}, {"no-such-extractor-here"}}, ""},
      {"no catalogue extracted", {{"tar", "-tf"}, {"true"}}, ""},
  };
  for (const auto& k : cases) {
    // The archive is packed anew for each case, and the messages are cleared so that the first one
    // belongs to this case.
    archive({}, k.member);
    c->messages.clear();
    EXPECT_FALSE(upgrade::uzup_bazy(*c, "ROB\\", k.ex)) << k.what;
    EXPECT_TRUE(slurp(dir_ / "mervo.dbn") == before) << k.what;
    ASSERT_FALSE(c->messages.empty()) << k.what;
    EXPECT_EQ(c->messages[0], "Wysta`pil` problem podczas rozpakowawania pliku $y");
    EXPECT_FALSE(fs::exists(dir_ / "evil.dbf"));
    EXPECT_FALSE(c->exists("ROB\\$y.rar")) << k.what;
    fs::remove_all(c->file("ROB"));
  }
}

TEST_F(Package, WorkDirectoryEmptiedOnlyBelowTheRoot) {
  fs::create_directories(dir_ / "W" / "sub");
  spit(dir_ / "W" / "sub" / "f", "x");
  spit(dir_ / "top", "x");
  EXPECT_FALSE(upgrade::DELSTRUCT(dir_.string(), ""));
  EXPECT_FALSE(upgrade::DELSTRUCT(dir_.string(), "."));
  EXPECT_FALSE(upgrade::DELSTRUCT(dir_.string(), ".."));
  // "sub/.." leads back to W itself, so it is refused like the empty name and the dot. The named
  // directory must lie below the first argument; it is emptied but stays.
  EXPECT_FALSE(upgrade::DELSTRUCT((dir_ / "W").string(), "sub/.."));
  EXPECT_TRUE(fs::exists(dir_ / "top"));
  EXPECT_TRUE(upgrade::DELSTRUCT(dir_.string(), "W"));
  EXPECT_TRUE(fs::is_empty(dir_ / "W"));
}

}  // namespace
