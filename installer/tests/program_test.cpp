// The installer program run as a process: exit codes and what it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbf/workspace.hpp"
#include "testpkg.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/demo_old.hpp"
#include "upgrade/suite_tree.hpp"
#include "zntest/program.hpp"
#include "zntest/terminal.hpp"

namespace {

using namespace installer;
using namespace insttest;

int runInstaller(const fs::path& medium, const std::vector<std::string>& args) {
  const zntest::Outcome r = zntest::runProgram(ZN_INSTALLER_EXE, args, {"", {{"ZN_INSTALL_MEDIUM", medium.string()}}});
  return r.code;
}

TEST(Program, UnattendedRunsAndTheirExitCodes) {
  TempDir t;
  const fs::path medium = t.sub("cd"), target = t.path() / "firma";
  makeMedium(medium, buildPackage(fullMembers()));
  EXPECT_EQ(runInstaller(medium, {"K", "S", target.string(), "-", "KP"}), 0);
  for (const char* f : {"exe/zunta.exe", "exe/mervo.exe", "zunta.xpf", "mervo.xpf", "praxel.xpf", "indeks.ins", "siec"})
    EXPECT_TRUE(fs::exists(target / f)) << f;
  EXPECT_TRUE(filesBelow(target, "*.cdx").empty());
  EXPECT_TRUE(filesBelow(target, "_qvr_baz").empty());
  // the programs of one module again
  const fs::path exe = target / "exe";
  fs::remove(exe / "zunta.exe");
  EXPECT_EQ(runInstaller(medium, {"KOPEXE", "-", exe.string(), "-", "K", (t.path() / "tmp").string()}), 0);
  EXPECT_EQ(readFile(exe / "zunta.exe"), "program ZUNTA");
  // a damaged package: exit code 1 and the reason
  makeMedium(medium, buildPackage({{"A.TXT", "a"}}).substr(0, 40));
  EXPECT_EQ(runInstaller(medium, {"K", "S", (t.path() / "other").string(), "-", "KP"}), 1);
}

// On a terminal the executables-only mode shows its steps and ends by itself.
TEST(Program, TheExecutablesOnlyModeShowsItsStepsOnATerminal) {
  TempDir t;
  const fs::path medium = t.sub("cd"), exe = t.sub("firma/exe"), tmp = t.path() / "tmp";
  makeMedium(medium, buildPackage(fullMembers()));
  const zntest::OnTerminal term = zntest::startOnTerminal(
      ZN_INSTALLER_EXE, {"KOPEXE", "-", exe.string(), "-", "K", tmp.string()}, {{"ZN_INSTALL_MEDIUM", medium.string()}});
  std::string seen;
  zntest::readTerminal(term.master, "\x01never", seen);  // all of it, until the program closes the terminal
  int status = 0;
  ::waitpid(term.pid, &status, 0);
  ::close(term.master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(exe / "zunta.exe"), "program ZUNTA");
  EXPECT_NE(seen.find("Tworzenie katalog"), std::string::npos);
  EXPECT_NE(seen.find("Przetwarzanie danych"), std::string::npos);
}

// An unattended installation from medium on a terminal, to its end: what it
// drew, whether its closing window came by itself (then left with a key) and
// its exit code (-1 when it did not exit).
struct OnTerminalRun {
  std::string seen;
  bool closing = false;
  int code = -1;
};
OnTerminalRun unattendedOnTerminal(const fs::path& medium, const fs::path& target, const std::string& letters) {
  const zntest::OnTerminal term = zntest::startOnTerminal(
      ZN_INSTALLER_EXE, {"K", "S", target.string(), "-", letters}, {{"ZN_INSTALL_MEDIUM", medium.string()}});
  OnTerminalRun r;
  r.closing = zntest::readTerminal(term.master, "przyjemnej pracy", r.seen);
  if (r.closing && ::write(term.master, "\r", 1) != 1) r.closing = false;
  zntest::readTerminal(term.master, "\x01never", r.seen);
  int status = 0;
  ::waitpid(term.pid, &status, 0);
  ::close(term.master);
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  return r;
}

// On a terminal the unattended installation shows its steps, asks nothing
// and ends by itself.
TEST(Program, TheUnattendedInstallationShowsItsStepsOnATerminal) {
  TempDir t;
  const fs::path medium = t.sub("cd"), target = t.path() / "firma";
  makeMedium(medium, buildPackage(fullMembers()));
  const OnTerminalRun r = unattendedOnTerminal(medium, target, "K");
  EXPECT_TRUE(r.closing) << r.seen;
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(readFile(target / "exe" / "zunta.exe"), "program ZUNTA");
  for (const char* text : {"Usuwanie atrybut", "Trwa instalacja ...", "Modu\xC5\x82y"})
    EXPECT_NE(r.seen.find(text), std::string::npos) << text;
}

// An installed suite of old layouts and old memory files in target, and a
// medium whose table package holds its catalogue as installed.
void oldSuiteAndMedium(const fs::path& target, const fs::path& medium) {
  {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::demo::buildDemo(target, ws);
    ASSERT_FALSE(upgrade::demo::writeOldLayout(target, ws).empty());
    ws.closeAll();
    auto cat = dbf::Table::open(resolveName(target.string(), "mervo.dbn").string(), dbf::Share::Exclusive);
    std::vector<char> rec(cat->recordLength());
    ASSERT_TRUE(cat->readRecord(1, rec.data()));
    cat->putField(rec.data(), cat->fieldIndex("uwagi"), core::Value(std::string("Konwersja ok")));
    cat->writeRecord(1, rec.data());
    cat->close();
  }
  writeFile(target / "exe" / "praxel.exe", "old launcher");
  std::string old(32, '\0');
  old.replace(0, 6, "P_STAN");
  old[11] = static_cast<char>('C' + 128);
  old[16] = 4;
  old += std::string("abc") + '\0';
  writeFile(target / "MERVO.MEM", old);  // the payroll memory file marks an installed suite
  writeFile(target / "OPISY" / "bank.mem", old);
  // the release's table package: the catalogue as installed
  auto members = fullMembers();
  for (auto& m : members)
    if (m.path == "_QVR_BAZ\\XBAZY")
      m.data = makeArchive({{"mervo.dbn", readFile(resolveName(target.string(), "mervo.dbn"))},
                            {"mervo.dbp", readFile(resolveName(target.string(), "mervo.dbp"))}});
  makeMedium(medium, buildPackage(members));
}

// An update of an installed suite: its old memory files become new ones,
// the release's table package is merged and the tables are brought to the
// current structures by the upgrade, all in the one program.
TEST(Program, UpdateConvertsMemoryFilesAndUpgradesTheTables) {
  TempDir t;
  const fs::path medium = t.sub("cd"), target = t.path() / "firma";
  ASSERT_NO_FATAL_FAILURE(oldSuiteAndMedium(target, medium));
  const zntest::Outcome run = zntest::runProgram(ZN_INSTALLER_EXE, {"K", "S", target.string(), "-", "PK"},
                                                 {"", {{"ZN_INSTALL_MEDIUM", medium.string()}}});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_FALSE(fs::exists(target / "MERVO.MEM"));
  const auto v = vars::readMemFile(resolveName(target.string(), "MERVO.XPF"));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].value.str(), "abc");
  EXPECT_TRUE(fs::exists(resolveName(target.string(), "OPISY/BANK.XPF")));
  // MAIN back in its current layout, its indexes rebuilt
  auto main = dbf::Table::open(resolveName(target.string(), "MERVO/MAIN.DBF").string(), dbf::Share::Exclusive);
  EXPECT_GE(main->fieldIndex("NAZWISKO2"), 0);
  main->close();
  EXPECT_TRUE(fs::exists(resolveName(target.string(), "MERVO/MAIN.cdx")));
  EXPECT_FALSE(fs::exists(target / "dorvel.rix"));
  EXPECT_FALSE(fs::exists(resolveName(target.string(), "MODYFIK")));
}

}  // namespace

// On a terminal the update shows the upgrade's wait boxes and ends by itself.
TEST(Program, TheUnattendedUpdateShowsTheUpgradesWaitBoxesOnATerminal) {
  TempDir t;
  const fs::path medium = t.sub("cd"), target = t.path() / "firma";
  ASSERT_NO_FATAL_FAILURE(oldSuiteAndMedium(target, medium));
  const OnTerminalRun r = unattendedOnTerminal(medium, target, "PK");
  EXPECT_TRUE(r.closing);
  EXPECT_EQ(r.code, 0);
  for (const char* text : {"uzupe\xC5\x82nianie baz danych", "modyfikacja bazy main"})
    EXPECT_NE(r.seen.find(text), std::string::npos) << text;
}
