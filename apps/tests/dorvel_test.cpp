// The dorvel program run as a process on a suite directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo_old.hpp"
#include "zntest/child_station.hpp"
#include "zntest/program.hpp"

namespace {

namespace fs = std::filesystem;

zntest::Outcome dorvel(const std::vector<std::string>& args) { return zntest::runProgram(ZN_DORVEL_EXE, args); }

// Every file below root with its bytes, the lock files left out.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext == ".sem" || ext == ".lck") continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Names of the files added, removed or changed between two snapshots.
std::vector<std::string> changed(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, data] : a)
    if (auto it = b.find(name); it == b.end() || it->second != data) names.push_back(name);
  for (const auto& [name, data] : b)
    if (!a.count(name)) names.push_back(name);
  return names;
}

// A suite of an older release: the upgrade would rebuild its tables.
fs::path oldSuite() {
  const fs::path root = testkit::copyDemo();
  dbf::Workspace ws;
  upgrade::KeyCompiler keys(ws);
  if (upgrade::demo::writeOldLayout(root, ws).empty()) throw std::runtime_error("old layout");
  return root;
}

// A plain file where the upgrade's work folder goes is told as a file that
// is not a folder, never as one missing; it stays as it was.
TEST(Dorvel, AWorkFolderThatIsAFileIsToldSo) {
  const fs::path root = testkit::copyDemo();
  for (const auto& e : fs::directory_iterator(root))
    if (core::LOWER(e.path().filename().string()) == "modyfik") fs::remove_all(e.path());
  const fs::path file = root / "modyfik";
  std::ofstream(file) << "plik\n";
  const zntest::Outcome r = dorvel({"--root", root.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Plik " + file.string() + " nie jest katalogiem !"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Brak pliku"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_regular_file(file));
  fs::remove_all(root);
}

TEST(Dorvel, RefusesASuiteAWorkstationIsWorkingOnAndChangesNothing) {
  const fs::path root = oldSuite();
  {
    zntest::ChildStation station([&root] {
      std::shared_ptr<context::Program> p = testkit::makeProgram(root);
      p->runtime().NET_INI_("MERVO", false);
      return zntest::ChildStation::Answer([p](char) { return 'y'; });
    });
    ASSERT_TRUE(station.ask('r'));
    const auto before = snapshot(root);
    const zntest::Outcome r = dorvel({"--root", root.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Operacja wymaga zakończenia pracy na pozostałych stanowiskach !"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('`'), std::string::npos) << r.err;
    EXPECT_EQ(changed(before, snapshot(root)), std::vector<std::string>{});
  }
  // the workstation has ended: the upgrade runs, and again changes nothing
  const zntest::Outcome r = dorvel({"--root", root.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  const auto after = snapshot(root);
  EXPECT_EQ(dorvel({"--root", root.string()}).code, 0);
  EXPECT_EQ(changed(after, snapshot(root)), std::vector<std::string>{});
  fs::remove_all(root);
}

// Every line of a plain upgrade is the system's own Polish text. Without a
// release package nothing is reported missing from one; a table rebuilt to
// its current structure is named. The demo's item settings (DANE_KD) and
// summing functions (FUNCTION) are brought up to date in place, and the
// indexes of those two tables are rebuilt with them.
TEST(Dorvel, PrintsPolishLinesAndNoPackageNoise) {
  const fs::path demo = testkit::copyDemo();
  zntest::Outcome r = dorvel({"--root", demo.string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Aktualizacja bazy danych w katalogu " + demo.string() + " zakończona (odbudowane indeksy: 2).\n");
  EXPECT_EQ(r.err, "");

  const fs::path old = oldSuite();
  r = dorvel({"--root", old.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines;
  for (std::size_t b = 0, e; (e = r.out.find('\n', b)) != std::string::npos; b = e + 1) lines.push_back(r.out.substr(b, e - b));
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines.back().rfind("Aktualizacja bazy danych w katalogu " + old.string() + " zakończona (odbudowane indeksy: ", 0), 0u);
  lines.pop_back();
  for (const auto& l : lines) EXPECT_EQ(l.rfind("Przebudowano bazę ", 0), 0u) << l;
  // named by the file's path
  const std::string mainFile = core::resolvePath(old, "MERVO\\MAIN.DBF").string();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Przebudowano bazę " + mainFile), lines.end()) << r.out;
  for (const auto& l : lines) EXPECT_EQ(l.find('\\'), std::string::npos) << l;
  // each rebuilt table once; the closing count is the tables whose indexes
  // were rebuilt: the rebuilt ones and the two changed in place
  std::vector<std::string> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << r.out;
  EXPECT_NE(r.out.find("(odbudowane indeksy: " + std::to_string(lines.size() + 2) + ")"), std::string::npos) << r.out;
  // no run leaves its lock file behind
  EXPECT_FALSE(fs::exists(old / "dorvel.lck"));
  EXPECT_FALSE(fs::exists(demo / "dorvel.lck"));

  // the second stage without the first one's hand-over file says so
  {
    zntest::RunOptions o;
    o.cwd = demo.string();
    r = zntest::runProgram(ZN_DORVEL_EXE, {"second"}, o);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("przekazywanego przez pierwszy etap instalacji !"), std::string::npos) << r.err << r.out;
  }

  const std::string usage = "Wywołanie: dorvel [K|KOPEXE|second ARGUMENTY...] | dorvel --root KATALOG [--screen]\n";
  const std::string exitCodes =
      "Kody wyjścia:\n"
      "  0  wykonano (zainstalowano albo zaktualizowano bazę danych)\n"
      "  1  przerwano albo nie powiodło się (przyczyna na stderr), także gdy na\n"
      "     katalogu pracuje stanowisko lub inny program DORVEL\n"
      "  2  błąd w wywołaniu (nieznana opcja lub argument, opcja podana dwa razy,\n"
      "     brak lub pusta wartość --root)\n";
  for (const char* help : {"--help", "-h"}) {
    r = dorvel({help});
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_EQ(r.out, usage + exitCodes) << help;
  }

  const std::string noRoot = "dorvel: nie podano katalogu danych (--root) !\n" + usage;
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } refused[] = {
      {{"--root", (demo / "brak").string()}, 1, "dorvel: Brak pliku mervo.dbn w katalogu " + (demo / "brak").string() + "\n"},
      {{"--root"}, 2, "dorvel: Brak wartości opcji --root (podaj ją po spacji lub po =) !\n" + usage},
      {{"--katalog", demo.string()}, 2,
       "dorvel: Nieznana opcja: \"--katalog\" (dozwolone --root, --screen, --help) !\n" + usage},
      {{"--root", demo.string(), "--bogus"}, 2,
       "dorvel: Nieznana opcja: \"--bogus\" (dozwolone --root, --screen, --help) !\n" + usage},
      {{"--root", demo.string(), "--root", demo.string()}, 2,
       "dorvel: Opcja podana dwa razy: --root (każda opcja raz) !\n" + usage},
      {{"--root=" + demo.string(), "--root", (demo / "brak").string()}, 2,
       "dorvel: Opcja podana dwa razy: --root (każda opcja raz) !\n" + usage},
      {{"--screen", "--root", demo.string(), "--screen"}, 2,
       "dorvel: Opcja podana dwa razy: --screen (każda opcja raz) !\n" + usage},
      {{"--root", demo.string(), "drugi\x1b"}, 2,
       "dorvel: Nieznany argument: \"drugi\\x1B\" (katalog podaje się po --root) !\n" + usage},
      {{"--root", ""}, 2, noRoot},
      {{"--root="}, 2, noRoot},
      {{"--root=", "--screen"}, 2, noRoot},
  };
  for (const auto& c : refused) {
    zntest::RunOptions o;
    o.cwd = demo.string();  // an empty name is not the current directory
    r = zntest::runProgram(ZN_DORVEL_EXE, c.args, o);
    EXPECT_EQ(r.code, c.code) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  fs::remove_all(demo);
  fs::remove_all(old);
}

}  // namespace
