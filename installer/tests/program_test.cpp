// The installer program run as a process: exit codes and what it leaves.
#include <gtest/gtest.h>

#include "testpkg.hpp"
#include "zntest/program.hpp"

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

}  // namespace
