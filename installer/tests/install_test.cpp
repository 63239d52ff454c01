// Whole runs of the installer over test packages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "suite/workstations.hpp"
#include "testpkg.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace installer;
using namespace insttest;

const std::string& fullPackage() {
  static const std::string p = buildPackage(fullMembers());
  return p;
}

struct Job {
  TempDir t;
  fs::path medium = t.sub("cd");
  fs::path target = t.path() / "firma";
  Operator op;
  Settings s;
  std::vector<std::string> upgraded;
  Job() {
    s.startDir = medium;
    s.drives.set('C', t.path());
    s.services = defaultServices(s.extractor);
    s.services.upgrade = [this](Operator&, const fs::path& root) {
      upgraded.push_back(root.string());
      return true;
    };
  }
  int install(const std::vector<std::string>& args) {
    Installer in(op, s);
    return in.MAIN(args);
  }
  std::string last() const { return op.log().empty() ? std::string() : op.log().back(); }
  // The medium, and an installed suite in the target that may be updated.
  void installedSuite() {
    makeMedium(medium, fullPackage());
    writeFile(target / "mervo.dbn", catalogueImage("Konwersja ok"));
    writeFile(target / "exe" / "praxel.exe", "old launcher");
  }
};

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> bad;
  for (const auto& f : filesBelow(dir)) {
    const std::string n = fs::path(f).filename().string();
    for (const char* m : {"*.cdx", "*.sem", "_qvr_baz", "modyfik", "_rob*", "_tmp_qvr.*", "bis.bat", "winrar.exe"})
      if (core::matchWildcard(m, n)) bad.push_back(f);
  }
  return bad;
}

TEST(Install, UnattendedCompleteInstallation) {
  Job r;
  makeMedium(r.medium, fullPackage());
  writeFile(r.medium / "readme", "czytaj mnie");
  ASSERT_EQ(r.install({"K", "S", r.target.string(), "", "PK"}), 0) << r.last();
  const fs::path& d = r.target;
  for (const char* f : {"praxel.xpf", "mervo.xpf", "zunta.xpf", "indeks.ins", "siec", "readme", "valdrim.xpf",
                        "exe/praxel.exe", "exe/zunta.exe", "exe/mervo.exe", "exe/qvrdos.exe", "exe/qvr.dll",
                        "mervo.dbn", "fonty/firma.ttf", "exe/glyfex.exe", "dorvel.log"})
    EXPECT_TRUE(fs::exists(d / f)) << f;
  EXPECT_FALSE(fs::exists(d / "vorna.xpf"));
  EXPECT_FALSE(fs::exists(d / "exe" / "vorna.exe"));
  EXPECT_EQ(fs::file_size(d / "indeks.ins"), 0u);
  EXPECT_EQ(leftovers(d), std::vector<std::string>{});
  EXPECT_TRUE(r.upgraded.empty());
  // the log in the letters the screen shows, its last line ended
  const std::string log = readFile(d / "dorvel.log");
  const std::string last = "Instalacja zakończona.\n";
  EXPECT_TRUE(log.size() >= last.size() && log.compare(log.size() - last.size(), last.size(), last) == 0) << log;
  EXPECT_EQ(log.find('`'), std::string::npos) << log;
  // the memory files as the package gave them
  auto v = vars::readMemFile(d / "zunta.xpf");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].value.str(), "ZUNTA.MEM");
}

TEST(Install, BrokenOffRunsEndWithOneAndALog) {
  std::string resigned = fullPackage();
  resigned.replace(0, 8, "Tarn-Qvx");
  resigned.replace(12, 4, N2BIN(packageChecksum(resigned)));
  std::string noBatch = buildPackage([] {
    auto m = fullMembers();
    m.erase(std::remove_if(m.begin(), m.end(), [](const MemberSpec& x) { return x.path == "_QVR_BAZ\\XFBIS.BAT"; }),
            m.end());
    return m;
  }());
  struct Case {
    const char* name;
    std::string package;
    std::string message;
  } cases[] = {
      {"damaged", fullPackage().substr(0, 10), "Plik \"VALDRIM.DAT\" / zostal` uszkodzony."},
      {"re-signed", resigned,
       "Plik \"VALDRIM.DAT\" / zostal` uszkodzony lub jego zawartos`c` zostal`a zmieniona."},
      {"member missing", noBatch, "Brak pliku \"xfbis.bat\" / w pliku instalacyjnym \"VALDRIM.DAT\"."},
  };
  for (const auto& c : cases) {
    Job r;
    makeMedium(r.medium, c.package);
    fs::create_directories(r.target);
    writeFile(r.target / "siec", "");
    EXPECT_EQ(r.install({"K", "S", r.target.string(), "", "PK"}), 1) << c.name;
    ASSERT_FALSE(r.op.log().empty()) << c.name;
    EXPECT_EQ(r.op.log().front(), c.message) << c.name;
    EXPECT_NE(readFile(r.target / "dorvel.log").find(core::P_(c.message) + "\n"), std::string::npos) << c.name;
    EXPECT_NE(readFile(r.target / "dorvel.log").find("Instalacja przerwana."), std::string::npos) << c.name;
    EXPECT_TRUE(fs::exists(r.target / "siec")) << c.name;  // a broken-off run keeps the network marker
    EXPECT_EQ(leftovers(r.target), std::vector<std::string>{}) << c.name;
  }
}

// Every path below dir (folders too) with the files' contents.
std::map<std::string, std::string> treeOf(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    out[e.path().lexically_relative(dir).string()] = e.is_regular_file() ? readFile(e.path()) : std::string("<dir>");
  return out;
}

// A copy or a mark that cannot be written is told and breaks the run off;
// the target is left as the run found it (its log aside), and a target
// folder the run made is gone.
TEST(Install, AFailedCopyIsToldAndTheTargetLeftAsFound) {
  const struct {
    const char* file;  // the one whose writes fail
    std::string told;
  } cases[] = {
      {"indeks.ins", "Nie udal`o sie` zapisac` pliku:"},
      {"readme", "Nie udal`o sie` skopiowac` pliku:"},
      {"zunta.xpf", "Nie udal`o sie` skopiowac` pliku:"},
      {"mervo.xpf", "Nie udal`o sie` skopiowac` pliku:"},
  };
  for (const bool existing : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (existing ? " into a folder with files" : " into a new folder"));
      Job r;
      makeMedium(r.medium, fullPackage());
      writeFile(r.medium / "readme", "czytaj mnie");
      if (existing) {
        writeFile(r.target / "readme", "stary");
        writeFile(r.target / "notatki.txt", "moje");
      }
      const auto before = existing ? treeOf(r.target) : std::map<std::string, std::string>{};
      {
        core::fio::FaultScope full(
            {core::fio::kWrite | core::fio::kSync, "*/firma/" + std::string(c.file) + "*", 0, ENOSPC});
        EXPECT_EQ(r.install({"K", "S", r.target.string(), "", "PK"}), 1);
      }
      const auto& log = r.op.log();
      const auto told = std::find_if(log.begin(), log.end(), [&](const std::string& l) {
        return l.rfind(c.told, 0) == 0 && l.find((r.target / c.file).string()) != std::string::npos;
      });
      EXPECT_NE(told, log.end()) << (log.empty() ? "" : log.back());
      if (existing) {
        auto after = treeOf(r.target);
        EXPECT_NE(after["dorvel.log"].find("Instalacja przerwana."), std::string::npos);
        after.erase("dorvel.log");
        EXPECT_EQ(after, before);
      } else {
        EXPECT_FALSE(fs::exists(r.target));
      }
    }
}

// An update broken off after the archives were unpacked (the upgrade of the
// data fails): the programs they wrote over are back, the files they added gone.
TEST(Install, AnUpdateBrokenOffAfterUnpackingPutsTheProgramsBack) {
  Job r;
  r.installedSuite();
  const fs::path& d = r.target;
  writeFile(d / "readme", "stary");
  r.s.services.upgrade = [](Operator&, const fs::path&) { return false; };
  EXPECT_EQ(r.install({"K", "S", d.string(), "", "PK"}), 1);
  EXPECT_EQ(readFile(d / "exe" / "praxel.exe"), "old launcher");
  EXPECT_EQ(readFile(d / "readme"), "stary");
  for (const char* f : {"exe/zunta.exe", "exe/mervo.exe", "indeks.ins", "fonty", "exe/glyfex.exe"})
    EXPECT_FALSE(fs::exists(d / f)) << f;
  EXPECT_EQ(leftovers(d), std::vector<std::string>{});
  EXPECT_EQ(filesBelow(d, "_qvr_old*"), std::vector<std::string>{});
  // the same update going through keeps what it wrote
  r.s.services.upgrade = [](Operator&, const fs::path&) { return true; };
  ASSERT_EQ(r.install({"K", "S", d.string(), "", "PK"}), 0) << r.last();
  EXPECT_EQ(readFile(d / "exe" / "praxel.exe"), "launcher");
  EXPECT_TRUE(fs::exists(d / "exe" / "zunta.exe"));
  EXPECT_EQ(filesBelow(d, "_qvr_old*"), std::vector<std::string>{});
}

// An update broken off after unpacking (the upgrade of the data fails), with
// each file call from there on failing in turn: the run ends with 1 and
// either leaves the target as it found it, or names each thing it could not
// undo. The fault is set when the upgrade is called, so that it reaches the
// undo and the end of the run only.
struct BrokenOffUpdate : Job {
  std::optional<core::fio::FaultScope> fault;
  std::map<std::string, std::string> before;
  long calls = 0;  // of the fault's kind, from the upgrade on
  std::string trace;  // with Fault::trace, those calls
  explicit BrokenOffUpdate(core::fio::Fault f) {
    installedSuite();
    writeFile(target / "readme", "stary");
    writeFile(target / "exe" / "qvr.dll", "old library");
    before = treeOf(target);
    s.services.upgrade = [this, f](Operator&, const fs::path&) {
      fault.emplace(f);
      return false;
    };
  }
  // What differs in the target from before the run (its log aside).
  std::vector<std::string> run() {
    EXPECT_EQ(install({"K", "S", target.string(), "", "PK"}), 1);
    calls = fault ? fault->calls() : -1;
    trace = fault ? fault->trace() : std::string();
    fault.reset();
    auto after = treeOf(target);
    after.erase("dorvel.log");
    std::vector<std::string> differ;
    for (const auto& [path, bytes] : before)
      if (!after.count(path) || after[path] != bytes) differ.push_back(path);
    for (const auto& [path, bytes] : after)
      if (!before.count(path)) differ.push_back(path);
    return differ;
  }
  std::string told() const {
    std::string out;
    for (const auto& l : op.log()) out += l + "\n";
    return out;
  }
};

// The calls of a traced run to fail, in order: the first call of each kind
// (its operation and the folder of its file, numbers aside: the same step
// of the undo on another file of the folder), and `more` of the others
// drawn with a fixed seed. A round costs a whole installation, so the
// others are sampled; every run of the test fails the same calls.
std::vector<long> callsToFail(const std::string& trace, std::size_t more) {
  std::vector<long> chosen, others;
  std::set<std::string> kinds;
  const std::regex number("[0-9]+");
  std::istringstream in(trace);
  long k = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    const std::string kind =
        line.substr(0, space) + " " + fs::path(line.substr(space + 1)).parent_path().string();
    (kinds.insert(std::regex_replace(kind, number, "#")).second ? chosen : others).push_back(++k);
  }
  std::mt19937 seed(20261216);
  std::shuffle(others.begin(), others.end(), seed);
  others.resize(std::min(others.size(), more));
  chosen.insert(chosen.end(), others.begin(), others.end());
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

TEST(Install, AnUndoneUpdateIsWholeOrToldWhateverFileCallFails) {
  long calls = 0;
  std::string trace;
  {
    BrokenOffUpdate count({core::fio::kAnyOp, "", -1, EIO, true});
    EXPECT_EQ(count.run(), std::vector<std::string>{});
    calls = count.calls;
    trace = count.trace;
  }
  ASSERT_GT(calls, 10);
  const std::vector<long> chosen = callsToFail(trace, 4);
  for (long k : chosen) {
    SCOPED_TRACE(k);
    BrokenOffUpdate r({core::fio::kAnyOp, "", k, EIO});
    auto differ = r.run();
    // the run's lock file may stay: free once the run is over, it is taken
    // again by the next
    std::erase(differ, std::string(suite::kUpgradeLockFile));
    const std::string told = r.told();
    // whatever is left in the target is named, or lies in a folder named
    for (const auto& d : differ) {
      bool named = false;
      for (fs::path p = r.target / d; !named && p != r.target; p = p.parent_path())
        named = told.find(" / " + p.string() + "\n") != std::string::npos ||
                told.find(" / " + p.string() + " /") != std::string::npos;
      EXPECT_TRUE(named) << d << "\n" << told;
    }
  }
}

// The old programs cannot be put back: each is named with the place where
// its old content waits, and it does wait there; the rest is undone.
TEST(Install, OldContentsThatCannotBePutBackAreKeptAndTold) {
  BrokenOffUpdate r({core::fio::kRename, "*/_qvr_old*", 0, EIO});
  const auto differ = r.run();
  const auto& log = r.op.log();
  for (const char* name : {"praxel.exe", "qvr.dll"}) {
    SCOPED_TRACE(name);
    const std::string program = (r.target / "exe" / name).string();
    const auto told = std::find_if(log.begin(), log.end(), [&](const std::string& l) {
      return l.rfind("Nie udal`o sie` przywro`cic` pliku: / " + program + " / Jego poprzednia zawartos`c` jest w: / ",
                     0) == 0;
    });
    ASSERT_NE(told, log.end()) << r.told();
    const std::string kept = told->substr(told->rfind(" / ") + 3);
    EXPECT_EQ(readFile(kept), r.before.at("exe/" + std::string(name)));
  }
  EXPECT_FALSE(fs::exists(r.target / "exe" / "zunta.exe"));  // a new program is gone all the same
}

TEST(Install, CommandLineForms) {
  // an interactive run without screens breaks off; "k" and "s" are not the unattended form
  for (std::vector<std::string> args : {std::vector<std::string>{"k", "S", "/x", "", "PK"},
                                        std::vector<std::string>{"K", "s", "/x", "", "PK"},
                                        std::vector<std::string>{"K", "S", "/x", "", ""}}) {
    Job r;
    makeMedium(r.medium, fullPackage());
    EXPECT_EQ(r.install(args), 1);
    EXPECT_FALSE(fs::exists("/x/indeks.ins"));
  }
  // a second stage without the hand-over file is told why it stops
  Job r;
  EXPECT_EQ(r.install({"second", r.medium.string()}), 1);
  ASSERT_FALSE(r.op.log().empty());
  EXPECT_NE(r.op.log().front().find("przekazywanego przez pierwszy etap instalacji !"), std::string::npos)
      << r.op.log().front();
}

TEST(Install, NetworkAnswerNo) {
  Job r;
  makeMedium(r.medium, fullPackage());
  fs::create_directories(r.target);
  writeFile(r.target / "siec", "");
  ASSERT_EQ(r.install({"K", "B", r.target.string(), "", "K"}), 0) << r.last();
  EXPECT_FALSE(fs::exists(r.target / "siec"));
}

TEST(Install, UpdateOfAnInstalledSuite) {
  Job r;
  r.installedSuite();
  const fs::path& d = r.target;
  fs::permissions(d / "exe" / "praxel.exe", fs::perms::owner_read);
  writeFile(d / "zunta.xpf", memImage({{"WLASNA", core::Value(std::string("zostaje"))}}));
  writeFile(d / "main.cdx", "old index");
  // the payroll memory file in the old format: a text variable
  std::string old(32, '\0');
  old.replace(0, 6, "P_STAN");
  old[11] = static_cast<char>('C' + 128);
  old[16] = 4;
  old += std::string("abc") + '\0';
  writeFile(d / "MERVO.MEM", old);
  ASSERT_EQ(r.install({"K", "S", d.string(), "", "PK"}), 0) << r.last();
  ASSERT_EQ(r.upgraded.size(), 1u);
  // converted, kept, refreshed
  EXPECT_FALSE(fs::exists(d / "MERVO.MEM"));
  auto mervo = vars::readMemFile(resolveName(d.string(), "MERVO.xpf"));
  ASSERT_EQ(mervo.size(), 1u);
  EXPECT_EQ(mervo[0].name, "P_STAN");
  EXPECT_EQ(vars::readMemFile(d / "zunta.xpf")[0].name, "WLASNA");
  EXPECT_EQ(readFile(d / "exe" / "praxel.exe"), "launcher");
  EXPECT_EQ(CZYT_WERSJA(d / "valdrim.xpf"), "26.04a");
  EXPECT_EQ(leftovers(d), std::vector<std::string>{});
  // the table package went to the work directory, not over the data
  EXPECT_EQ(readFile(d / "mervo.dbn"), catalogueImage("Konwersja ok"));
}

// An update holds DORVEL's lock from its guard to its end (a program of the
// suite that starts meanwhile sees it) and is refused while another DORVEL
// holds it.
TEST(Install, AnUpdateHoldsTheSuiteAgainstOthers) {
  Job r;
  r.installedSuite();
  const fs::path& d = r.target;
  std::unique_ptr<suite::UpgradeLock> lock;
  zntest::ChildStation other([&] {
    return zntest::ChildStation::Answer([&](char c) {
      if (c == 'h') lock = std::make_unique<suite::UpgradeLock>(d);
      if (c == 'l') lock.reset();
      if (c == 'h') return lock->held() ? 'y' : 'n';
      return c == '?' && suite::upgradeRunning(d) ? 'y' : 'n';
    });
  });
  ASSERT_TRUE(other.ask('h'));
  EXPECT_EQ(r.install({"K", "S", d.string(), "", "PK"}), 1);
  EXPECT_EQ(r.last(), "Inny program DORVEL pracuje na katalogu " + r.target.string() + "/");
  EXPECT_TRUE(r.upgraded.empty());
  EXPECT_EQ(readFile(d / "exe" / "praxel.exe"), "old launcher");
  other.ask('l');
  char during = 0;
  r.s.services.upgrade = [&](Operator&, const fs::path&) {
    during = other.send('?');
    return true;
  };
  EXPECT_EQ(r.install({"K", "S", d.string(), "", "PK"}), 0) << r.last();
  EXPECT_EQ(during, 'y');
  EXPECT_FALSE(other.ask('?'));
}

TEST(Install, RefusedUpdates) {
  struct Case {
    const char* name;
    bool launcher;
    std::string marker;
    int pol;
  } cases[] = {{"data without launcher", false, "Konwersja ok", 2},
               {"too old", true, "stara", 2},
               {"other Polish standard", true, "Konwersja ok", 1}};
  for (const auto& c : cases) {
    Job r;
    makeMedium(r.medium, fullPackage());
    const fs::path& d = r.target;
    writeFile(d / "mervo.dbn", catalogueImage(c.marker));
    writeFile(d / "mervo.xpf", memImage({{"X", core::Value(1.0)}}));
    writeFile(d / "mervo" / "par_prog.xpf", memImage({{"P_POL", core::Value(static_cast<double>(c.pol))}}));
    writeFile(d / "data.dbf", "live data");
    if (c.launcher) writeFile(d / "exe" / "praxel.exe", "old launcher");
    EXPECT_EQ(r.install({"K", "S", d.string(), "", "PK"}), 1) << c.name;
    EXPECT_TRUE(r.upgraded.empty()) << c.name;
    EXPECT_EQ(readFile(d / "mervo.xpf"), memImage({{"X", core::Value(1.0)}})) << c.name;
    EXPECT_FALSE(fs::exists(d / "exe" / "zunta.exe")) << c.name;
    EXPECT_EQ(leftovers(d), std::vector<std::string>{}) << c.name;
  }
}

TEST(Install, HandOverFileRoundTrip) {
  TempDir t;
  RunState a;
  a.dokad = "/firma/";
  a.skad = "/firma/_qvr_baz/";
  a.rob = "/firma/_rob1/";
  a.katInst = "/cd/";
  a.cd = a.dd = true;
  a.p_pol = 2;
  a.opcja = 2;
  a.modules = "PBK";
  saveHandOver(a, t.path() / "dorvel.xpf");
  RunState b;
  ASSERT_TRUE(restoreHandOver(b, t.path() / "dorvel.xpf"));
  EXPECT_EQ(b.dokad, a.dokad);
  EXPECT_EQ(b.skad, a.skad);
  EXPECT_EQ(b.rob, a.rob);
  EXPECT_EQ(b.katInst, a.katInst);
  EXPECT_TRUE(b.cd && b.dd && !b.pomin);
  EXPECT_EQ(b.p_pol, 2);
  EXPECT_EQ(b.opcja, 2);
  EXPECT_EQ(b.modules, "PBK");
}

TEST(Install, DisketteSetInTwoStages) {
  Job r;
  const std::string& p = fullPackage();
  const std::size_t half = p.size() / 2;
  const fs::path disk = r.medium;
  auto insert = [&](int n) {
    for (const auto& e : fs::directory_iterator(disk))
      if (e.is_regular_file()) fs::remove(e.path());
    writeFile(disk / ("DYSK_" + std::to_string(n)), "");
    writeFile(disk / "valdrim.dat", n == 1 ? p.substr(0, half) : p.substr(half));
    if (n == 1) {
      writeFile(disk / "dysk_1", "DD");
      writeFile(disk / "$sh.exe", "installer copy");
    }
  };
  insert(1);
  writeFile(disk / "fonty" / "firma.ttf", "font");
  // the first stage: the target chosen, the state handed over
  {
    Installer first(r.op, r.s);
    first.chooseStandard = [] { return 2; };
    first.inputDir = [&](std::string& d, std::string&, int& o) {
      fs::create_directories(r.target);
      d = r.target.string() + "/";
      o = 1;
      return true;
    };
    ASSERT_EQ(first.MAIN({}), 0) << r.last();
    ASSERT_TRUE(first.handedOver());
    EXPECT_EQ(first.handOverSource(), disk.string() + "/");
  }
  EXPECT_TRUE(fs::exists(r.target / "dorvel.xpf"));
  EXPECT_EQ(readFile(r.target / "$sh.exe"), "installer copy");
  EXPECT_EQ(readFile(resolveName(disk.string(), "DORVEL.bat")), restartBatch(r.target.string() + "/", disk.string() + "/"));
  // the second stage in the target
  Settings s2 = r.s;
  s2.startDir = r.target;
  r.op.answer = [&](std::string_view q, const Lines&) {
    if (q == "Uwaga") insert(1);
    else if (q == "Czy kontynuowac` instalacje` systemu?") insert(2);
    else return 0;  // no network
    return 1;
  };
  Installer second(r.op, s2);
  second.confirmationMenu = [] { return 1; };
  ASSERT_EQ(second.MAIN({"second", disk.string() + "/"}), 0) << r.last();
  EXPECT_FALSE(fs::exists(r.target / "dorvel.xpf"));
  EXPECT_FALSE(fs::exists(r.target / "valdrim.dat"));
  for (const char* f : {"exe/zunta.exe", "exe/vorna.exe", "exe/inst.exe", "vorna.xpf", "indeks.ins"})
    EXPECT_TRUE(fs::exists(r.target / f)) << f;
  EXPECT_FALSE(fs::exists(r.target / "exe" / "trivan.exe"));
  EXPECT_FALSE(fs::exists(r.target / "siec"));
}

TEST(Install, ExecutablesOnly) {
  Job r;
  makeMedium(r.medium, fullPackage());
  const fs::path prog = r.t.sub("prog/exe"), tmp = r.t.path() / "tmp";
  writeFile(prog / "zunta.exe", "old");
  fs::permissions(prog / "zunta.exe", fs::perms::owner_read);
  EXPECT_EQ(r.install({"kopexe", "", prog.string(), "", "KAU", tmp.string()}), 0) << r.last();
  EXPECT_EQ(readFile(prog / "zunta.exe"), "program ZUNTA");
  for (const char* f : {"praxel.exe", "trivan.exe", "qvrdos.exe", "qvrokn.exe", "qvr.dll", "zunta.dbc", "praxel.dbc"})
    EXPECT_TRUE(fs::exists(prog / f)) << f;
  EXPECT_FALSE(fs::exists(prog / "feld.exe"));
  EXPECT_FALSE(fs::exists(tmp));
  // a temporary directory that holds the suite is refused
  writeFile(r.t.path() / "suite" / "MERVO.DBN", "x");
  EXPECT_EQ(r.install({"KOPEXE", "", prog.string(), "", "K", (r.t.path() / "suite").string()}), 1);
  EXPECT_TRUE(fs::exists(r.t.path() / "suite" / "MERVO.DBN"));
  // a damaged package: nothing copied, the work directory gone
  makeMedium(r.medium, fullPackage().substr(0, 100));
  fs::create_directories(tmp);
  ASSERT_TRUE(fs::is_directory(tmp));
  EXPECT_EQ(r.install({"KOPEXE", "", prog.string(), "", "K", tmp.string()}), 1);
  ASSERT_TRUE(fs::is_directory(tmp));
  EXPECT_TRUE(fs::is_empty(tmp));
}

// A program that cannot be replaced is told and the mode ends with 1; one
// whose copy fails half way stays whole as it was.
TEST(Install, ExecutablesThatCannotBeReplaced) {
  Job r;
  makeMedium(r.medium, fullPackage());
  const fs::path prog = r.t.sub("prog/exe"), tmp = r.t.path() / "tmp";
  const std::vector<std::string> args = {"KOPEXE", "", prog.string(), "", "K", tmp.string()};
  fs::create_directories(prog / "zunta.exe");  // in the way
  EXPECT_EQ(r.install(args), 1);
  EXPECT_EQ(r.last(), "Nie udal`o sie` skopiowac` pliku: / " + (prog / "zunta.exe").string() +
                          " / Exeki nie zostal`y skopiowane w cal`os`ci!");
  EXPECT_TRUE(fs::exists(prog / "praxel.exe"));
  fs::remove(prog / "zunta.exe");
  writeFile(prog / "zunta.exe", "old");
  {
    core::fio::FaultScope full({core::fio::kWrite, "*/prog/exe/zunta.exe*", 0, ENOSPC});
    EXPECT_EQ(r.install(args), 1);
  }
  EXPECT_EQ(readFile(prog / "zunta.exe"), "old");
  EXPECT_EQ(r.install(args), 0) << r.last();
  EXPECT_EQ(readFile(prog / "zunta.exe"), "program ZUNTA");
}

}  // namespace
