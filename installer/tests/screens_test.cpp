// The installer's screens through the headless console.
#include <gtest/gtest.h>

#include "installer/screens.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "testpkg.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace {

using namespace installer;
using namespace insttest;

struct Screen {
  term::HeadlessBackend* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
  ui::Reader reader{ui};
  Operator op{&ui, &reader};
  bool shows(const std::string& s) const { return con.screen().dump().find(s) != std::string::npos; }
};

TEST(Screens, ModuleChecklist) {
  struct Case {
    const char* keys;
    std::string letters;
  } cases[] = {
      {"Enter Enter Ctrl+W", "PB"},               // Enter marks and moves on
      {"Enter Down Enter Ctrl+W", "PK"},
      {"Enter Up Enter Ctrl+W", ""},              // the second Enter unmarks row 1
      {"Down Down Ins Down Down Ins Down Down Down Ins Ctrl+W", "KZU"},
      {"Down Down Down Down Down Down Down Down Down Ins Ins Ctrl+W", "PU"},  // row 10, then row 1
      {"Enter Ins Esc", ""},                      // Esc gives nothing, whatever was marked
      {"Enter x Ctrl+W", "P"},                    // a letter shows the list again unchanged
  };
  for (const auto& c : cases) {
    Screen s;
    s.keys->script(c.keys);
    EXPECT_EQ(WYBIERZ_MOD(s.ui), c.letters) << c.keys;
    EXPECT_TRUE(s.ui.windows().empty()) << c.keys;
  }
  Screen s;
  s.keys->script("Enter").then([&] {
    EXPECT_TRUE(s.shows(" Mervo" + std::string(18, ' ') + "■ "));
    EXPECT_TRUE(s.shows(" Vorna" + std::string(20, ' ')));
    // the list's help in its frame, the checklist's keys on the status row
    EXPECT_TRUE(s.shows("Ins-Zaznacz/Odznacz"));
    EXPECT_EQ(s.con.screen().line(24).rfind("Enter/Ins-Wybór, Ctrl+W/Ctrl+Enter-Zatwierdzenie, Esc-Wyjście, ", 0), 0u)
        << s.con.screen().line(24);
  });
  s.keys->script("Esc");
  WYBIERZ_MOD(s.ui);
  EXPECT_EQ(PRZYG_OPIS({"Zunta"}, {true})[0].size(), 26u);
}

TEST(Screens, PolishStandard) {
  struct Case {
    const char* keys;
    int p;
  } cases[] = {{"Enter", 4}, {"Esc", 4}, {"L", 2}, {"M", 1}};
  for (const auto& c : cases) {
    Screen s;
    s.keys->script(c.keys);
    EXPECT_EQ(USTAW_PL(s.op), c.p) << c.keys;
  }
}

TEST(Screens, TargetDirectory) {
  TempDir t;
  DriveMap drives;
  drives.set('C', t.path());
  fs::create_directories(t.path() / "empty");
  writeFile(t.path() / "foreign" / "x.txt", "x");
  writeFile(t.path() / "suite" / "mervo.dbn", "x");
  writeFile(t.path() / "small" / "mervo.dbn", "x");
  writeFile(t.path() / "small" / "kortex.xpf", "x");
  struct Case {
    std::string typed;
    const char* after;  // keys after the entry
    bool ok;
    int opcja;
    std::string dokad;
  } cases[] = {
      {"c:\\empty", "", true, 1, t.dir() + "empty/"},
      {"C:\\NEW", "T", true, 1, t.dir() + "new/"},
      {"C:\\suite", "T", true, 2, t.dir() + "suite/"},
      {"C:\\suite", "N", false, 2, t.dir() + "suite/"},
      {"empty", "Enter Esc T", false, 0, ""},  // a key ends the message
      {"C:\\foreign", "Enter Esc T", false, 0, ""},
      {"C:\\small", "Enter Esc T", false, 0, ""},
      {"C:\\a\\b", "N Esc T", false, 0, ""},
  };
  for (const auto& c : cases) {
    Screen s;
    s.keys->script("Ctrl+Y");
    s.keys->type(c.typed);
    s.keys->script(std::string("Enter ") + c.after);
    std::string dokad = "C:\\", rob;
    int opcja = 0;
    bool ok = false;
    try {
      ok = INPUTDIR(s.op, drives, dokad, rob, opcja);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.typed << ": " << e.what() << " " << (s.op.log().empty() ? "" : s.op.log().back());
      continue;
    }
    EXPECT_EQ(ok, c.ok) << c.typed;
    EXPECT_EQ(opcja, c.opcja) << c.typed;
    if (!c.dokad.empty()) { EXPECT_EQ(dokad, c.dokad) << c.typed; }
    if (c.opcja == 2 && c.ok) {
      EXPECT_FALSE(rob.empty());
      EXPECT_TRUE(fs::is_directory(rob));
      fs::remove(rob);
    }
    EXPECT_TRUE(s.ui.windows().empty()) << c.typed;
  }
  EXPECT_FALSE(fs::exists(t.path() / "a"));
}

// A path that is not absolute (no drive, nor this system's root first) is
// refused with the message, and nothing is proposed for creation.
TEST(Screens, ARelativeTargetIsRefused) {
  DriveMap drives;
  drives.set('C', "/");
  for (const char* typed : {"\\dane", "dane", "dane\\x", "\\"}) {
    Screen s;
    s.keys->script("Ctrl+Y");
    s.keys->type(typed);
    s.keys->script("Enter Enter Esc T");
    std::string dokad = "C:\\", rob;
    int opcja = 0;
    EXPECT_FALSE(INPUTDIR(s.op, drives, dokad, rob, opcja)) << typed;
    ASSERT_FALSE(s.op.log().empty()) << typed;
    EXPECT_EQ(s.op.log().front(), "Nalex`y okres`lic` bezwzgle`dna` s`ciex`ke` do kartoteki !") << typed;
    for (const auto& line : s.op.log()) EXPECT_EQ(line.find("nie istnieje"), std::string::npos) << typed << ": " << line;
    EXPECT_EQ(opcja, 0) << typed;
  }
  EXPECT_EQ(drives.local("\\DANE\\"), "");
  EXPECT_EQ(drives.local("c:\\dane"), "/dane/");
  EXPECT_EQ(drives.local("/srv/dane"), "/srv/dane/");
}

// A drive whose root is the file system's root: proposed as "C:\\", taken as
// the existing directory it is, typed or proposed. Run only where that root
// holds files and no suite, so that the answer is the refusal and nothing is
// made there.
TEST(Screens, ADriveRootIsAnExistingDirectory) {
  std::size_t files = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/", ec), end; !ec && it != end; it.increment(ec))
    if (fs::is_regular_file(it->symlink_status(ec))) ++files;
  if (files == 0 || fs::exists("/mervo.dbn")) GTEST_SKIP() << "the root holds no files, or a suite";
  DriveMap drives;
  drives.set('C', "/");
  for (const char* typed : {"", "c:\\"}) {
    Screen s;
    std::string proposed, told;
    s.keys->script("Home").then([&] { proposed = s.con.screen().line(13); });
    if (*typed) {
      s.keys->script("Ctrl+Y");
      s.keys->type(typed);
    }
    s.keys->script("Enter").then([&] { told = s.con.screen().dump(); });
    s.keys->script("Enter Esc T");
    std::string dokad = "/", rob;
    int opcja = 0;
    EXPECT_FALSE(INPUTDIR(s.op, drives, dokad, rob, opcja)) << typed;
    EXPECT_NE(proposed.find(" C:\\ "), std::string::npos) << proposed;
    EXPECT_EQ(proposed.find("/"), std::string::npos) << proposed;
    EXPECT_NE(told.find("Kartoteka C:\\ nie jest pusta,"), std::string::npos) << typed << told;
    EXPECT_NE(told.find("jednak nie jest w niej zainstalowany"), std::string::npos) << typed << told;
    EXPECT_EQ(told.find("nie istnieje"), std::string::npos) << typed;
    EXPECT_EQ(opcja, 0);
  }
}

TEST(Screens, SearchForAnInstallation) {
  TempDir t;
  fs::path deep = t.path();
  for (int i = 1; i <= 11; ++i) deep /= "d" + std::to_string(i);
  writeFile(deep / "MERVO.DBN", "x");
  writeFile(deep / "EXE" / "PRAXEL.EXE", "x");
  writeFile(deep.parent_path() / "MERVO.DBN", "x");
  writeFile(deep.parent_path() / "EXE" / "PRAXEL.EXE", "x");
  const std::vector<std::string> markers = {"MERVO.DBN", "EXE\\PRAXEL.EXE"};
  auto never = [] { return false; };
  // 10 levels below the start: found; 11: not
  EXPECT_EQ(SCAN_DRIVE(t.dir(), markers, never, {}), deep.parent_path().string() + "/");
  int asked = 0;
  EXPECT_EQ(SCAN_DRIVE(t.dir(), markers, never, [&](const std::string&) { return ++asked, false; }), "");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(SCAN_DRIVE(t.dir(), markers, [] { return true; }, {}), "koniec");
  // a link is not entered
  TempDir other;
  writeFile(other.path() / "MERVO.DBN", "x");
  writeFile(other.path() / "EXE" / "PRAXEL.EXE", "x");
  fs::create_directory_symlink(other.path(), t.path() / "link");
  EXPECT_EQ(SCAN_DRIVE(t.dir(), markers, never, [&](const std::string& p) { return p.find("link") != std::string::npos; }),
            "");
}

TEST(Screens, ConfirmationWindow) {
  Screen s;
  RunState st;
  st.modules = "KP";
  confirmationWindow(s.ui, st);
  const auto& scr = s.con.screen();
  EXPECT_NE(scr.line(4).find("Praxel             ■"), std::string::npos);
  EXPECT_NE(scr.line(5).find("Mervo              ■"), std::string::npos);
  EXPECT_NE(scr.line(7).find("Zunta              ■"), std::string::npos);
  EXPECT_NE(scr.line(14).find("Trivan             "), std::string::npos);
  EXPECT_EQ(scr.line(14).find("■"), std::string::npos);
  s.keys->script("Esc");
  EXPECT_EQ(confirmationMenu(s.ui), 0);
  s.keys->script("Down Enter");
  EXPECT_EQ(confirmationMenu(s.ui), 2);
}

TEST(Screens, TheProductNameShowsItsMarks) {
  // the console's code page has the opening mark but no registered sign: "(R)" stands for it
  Screen s;
  confirmationWindow(s.ui, RunState{});
  EXPECT_NE(s.con.screen().line(0).find("System »VALDRIM(R) 28.04 - Tarn-Qvr"), std::string::npos) << s.con.screen().line(0);
  Screen e;
  DriveMap drives;
  std::string seen, dokad = "C:\\", rob;
  int opcja = 0;
  e.keys->then([&] { seen = e.con.screen().dump(); }).key(27);
  e.keys->script("T");
  EXPECT_FALSE(INPUTDIR(e.op, drives, dokad, rob, opcja));
  EXPECT_NE(seen.find("do kartoteki systemu »VALDRIM(R)."), std::string::npos) << seen;
  EXPECT_NE(seen.find("zainstalowany system »VALDRIM(R)."), std::string::npos) << seen;
}

TEST(Screens, NotesWindowScrollsAndCloses) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Wiersz " + std::to_string(i) + "\r\n";
  text += std::string(90, 'x');  // wrapped at the window's width
  const auto lines = notesLines(text, 76);
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[30], std::string(76, 'x'));
  EXPECT_EQ(lines[31], std::string(14, 'x'));
  EXPECT_EQ(notesLines("a`b\n", 76), (std::vector<std::string>{"a`b"}));
  EXPECT_EQ(notesLines("za`b", 2), (std::vector<std::string>{"za`", "b"}));  // a letter pair stays whole
  Screen s;
  s.keys->script("Down").then([&] {
    EXPECT_FALSE(s.shows("Wiersz 1 "));
    EXPECT_TRUE(s.shows("Wiersz 21 "));
  });
  s.keys->script("Up").then([&] {
    EXPECT_TRUE(s.shows("Wiersz 1 "));
    EXPECT_FALSE(s.shows("Wiersz 21 "));
  });
  s.keys->script("PgDn").then([&] {  // to the end: the last page is full
    EXPECT_FALSE(s.shows("Wiersz 12 "));
    EXPECT_TRUE(s.shows("Wiersz 13 "));
    EXPECT_TRUE(s.shows(std::string(14, 'x') + " "));
  });
  s.keys->script("Home").then([&] { EXPECT_TRUE(s.shows("Wiersz 1 ")); });
  s.keys->script("Esc");
  EDYT_OPIS(s.ui, text, "Warunki instalacji", 80);
  EXPECT_TRUE(s.ui.windows().empty());
  EXPECT_FALSE(s.shows("Wiersz"));
  EXPECT_TRUE(s.keys->scriptDone());
}

// The notes window's status row lists exactly its keys; the listed keys act
// and each way out leaves with the caller's status line back.
TEST(Screens, NotesWindowStatusLineIsItsKeyTable) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Wiersz " + std::to_string(i) + "\n";
  for (const char* out : {"Esc", "Enter", "Ctrl+W"}) {
    SCOPED_TRACE(out);
    Screen s;
    std::string mismatch = "no key table", status;
    std::vector<std::string> firstRows;
    s.keys->then([&] {
      status = s.keys->line(24);
      if (const ui::KeyTable* t = s.ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
    });
    for (const char* k : {"End", "PgUp", "Ctrl+PgDn", "Up", "Home", "PgDn"})
      s.keys->script(k).then([&] { firstRows.push_back(s.keys->line(2)); });
    s.keys->script(out);
    ui::STATLINE(s.ui, "Esc-Przerwanie");
    EDYT_OPIS(s.ui, text, "Warunki instalacji", 80);
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(ui::statusKeys(status), (std::vector<std::string>{"PgUp/PgDn Home/End Strzałki", "Esc"}));
    std::vector<std::string> want = {"Wiersz 11 ", "Wiersz 1 ", "Wiersz 11 ", "Wiersz 10 ", "Wiersz 1 ", "Wiersz 11 "};
    ASSERT_EQ(firstRows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_NE(firstRows[i].find(want[i]), std::string::npos) << i << ": " << firstRows[i];
    EXPECT_TRUE(s.keys->scriptDone());
    EXPECT_EQ(s.ui.statusText(), "Esc-Przerwanie");
    EXPECT_EQ(s.ui.activeKeys(), nullptr);
    EXPECT_TRUE(s.ui.windows().empty());
  }
}

// The long steps show their wait boxes while they work: the extraction of
// the members and the join of the diskette parts.
TEST(Screens, LongStepsShowTheirWaitBoxes) {
  TempDir t;
  writeFile(t.path() / "VALDRIM.DAT", buildPackage(fullMembersWithout("_QVR_BAZ\\WARUNKI.INS")));
  Screen s;
  PackageDirectory d;
  ASSERT_TRUE(d.LISTA_PLIKOW(s.op, t.dir(), t.dir()));
  std::string seen;
  s.keys->then([&] { seen = s.con.screen().dump(); }).key(13);  // the missing member's message
  EXPECT_FALSE(PRZYG_INST(s.op, d, "K", "K", t.dir(), t.sub("out").string()));
  EXPECT_NE(seen.find("przygotowanie plików instalacyjnych."), std::string::npos) << seen;
  EXPECT_FALSE(s.shows("przygotowanie plików instalacyjnych."));

  const std::string package = buildPackage({{"A.TXT", std::string(5000, 'a')}});
  const fs::path disk = t.sub("a"), target = t.sub("target");
  writeFile(disk / "DYSK_1", "");
  writeFile(disk / "valdrim.dat", package.substr(0, 100));
  s.keys->then([&] {
    seen = s.con.screen().dump();
    fs::remove(disk / "DYSK_1");
    writeFile(disk / "DYSK_2", "");
    writeFile(disk / "valdrim.dat", package.substr(100));
  });
  s.keys->script("T").then([&] { writeFile(disk / "DYSK_1", ""); }).key(13);  // the first diskette again
  EXPECT_TRUE(POLACZ_PLIK(s.op, disk.string(), target.string()));
  // the window under the question for the next diskette
  EXPECT_NE(seen.find("═ Proszę czekać ═"), std::string::npos) << seen;
  EXPECT_NE(seen.find("║ Trw"), std::string::npos) << seen;
  EXPECT_FALSE(s.shows("Trwa kopiowanie"));
}

// A file that cannot be created asks at once what to do, in one window.
TEST(Screens, AFileThatCannotBeCreatedAsksAtOnce) {
  TempDir t;
  Screen s;
  std::string seen;
  s.keys->then([&] { seen = s.con.screen().dump(); }).key(27);
  const fs::path file = t.path() / "none" / "x.bat";
  EXPECT_THROW(SHARECREATE(s.op, file, "x"), BreakOff);
  EXPECT_NE(seen.find("Opis błędu"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Błąd tworzenia pliku"), std::string::npos) << seen;
  EXPECT_EQ(s.op.log(), std::vector<std::string>{"Bl`a`d tworzenia pliku " + displayName(file.string()) + " !"});
}

// The executables-only mode shows its steps: the step window, each step's
// caption and its messages; both go when it ends.
TEST(Screens, TheExecutablesOnlyModeShowsItsSteps) {
  struct Case {
    std::string package;
    bool blockTarget;
    const char* caption;
    const char* message;
  } cases[] = {
      {buildPackage(fullMembers()).substr(0, 100), false, "Sprawdzanie sumy kontrolnej", "uszkodzony"},
      {buildPackage(fullMembers()), true, "Kopiowanie exeków", "Nie udało się utworzyć katalogu:"},
  };
  for (const Case& c : cases) {
    TempDir t;
    const fs::path medium = t.sub("cd");
    makeMedium(medium, c.package);
    if (c.blockTarget) writeFile(t.path() / "prog", "a file in the way");
    Screen s;
    Settings set;
    set.startDir = medium;
    set.services = defaultServices(set.extractor);
    Installer in(s.op, set);
    std::string seen;
    std::size_t windows = 0;  // the message's and those under it
    s.keys->then([&] { seen = s.con.screen().dump(), windows = s.ui.windows().size(); }).key(13);
    EXPECT_EQ(in.MAIN({"KOPEXE", "", (t.path() / "prog" / "exe").string(), "", "K", (t.path() / "tmp").string()}), 1);
    EXPECT_EQ(s.con.screen().line(0).find(c.caption), std::string::npos) << c.caption;
    EXPECT_TRUE(s.ui.windows().empty());
    EXPECT_NE(seen.find(c.caption), std::string::npos) << seen;
    EXPECT_GE(windows, c.blockTarget ? 3u : 2u) << seen;  // the step window, and the copy's bar
    EXPECT_NE(seen.find(c.message), std::string::npos) << seen;
    EXPECT_TRUE(s.keys->scriptDone()) << c.caption;
  }
}

// The installation medium with the whole package in t/cd; drive C: is t.
Settings onMedium(TempDir& t) {
  Settings set;
  set.startDir = t.sub("cd");
  makeMedium(set.startDir, buildPackage(fullMembers()));
  set.drives.set('C', t.path());
  set.services = defaultServices(set.extractor);
  return set;
}

// The unattended installation shows its steps in order and asks nothing: no
// notes, no confirmation menu, no network question; it reads no key.
TEST(Screens, TheUnattendedInstallationShowsItsSteps) {
  TempDir t;
  const Settings set = onMedium(t);
  Screen s;
  Installer in(s.op, set);
  attachScreens(in, s.op, set.drives);
  std::string seen;  // every screen shown, in turn
  s.keys->onPresent([&] { seen += s.keys->text(); });
  EXPECT_EQ(in.MAIN({"K", "S", (t.path() / "firma").string(), "", "K"}), 0) << (s.op.log().empty() ? "" : s.op.log().back());
  EXPECT_TRUE(fs::exists(t.path() / "firma" / "siec"));
  std::size_t at = 0;
  for (const char* text : {"Przetwarzanie danych", "Usuwanie atrybutów READONLY", "Proszę czekać. Trwa instalacja ...",
                           "Moduły", "Rozpakowywanie plików systemu VALDRIM ...", "Instalacja systemu"}) {
    const std::size_t next = seen.find(text, at);
    EXPECT_NE(next, std::string::npos) << text;
    if (next != std::string::npos) at = next;
  }
  for (const char* text : {"Warunki instalacji", "Rezygnacja", "w sieci"})
    EXPECT_EQ(seen.find(text), std::string::npos) << text;
}

TEST(Screens, InteractiveInstallation) {
  TempDir t;
  const Settings set = onMedium(t);
  Screen s;
  Installer in(s.op, set);
  attachScreens(in, s.op, set.drives);
  // Latin 2; the target; Zunta marked; the installation confirmed; no network
  s.keys->script("L Ctrl+Y");
  s.keys->type("C:\\firma");
  s.keys->script("Enter T Down Down Enter Ctrl+W").then([&] {
    EXPECT_TRUE(s.shows("Warunki instalacji"));
    EXPECT_TRUE(s.shows("Warunki instalacji  "));  // the package's notes, in the window
  });
  s.keys->script("Esc").then([&] { EXPECT_TRUE(s.shows("Proszę czekać. Trwa instalacja ...")); });
  s.keys->script("Enter N");
  EXPECT_EQ(in.MAIN({}), 0) << (s.op.log().empty() ? "" : s.op.log().back());
  EXPECT_TRUE(fs::exists(t.path() / "firma" / "exe" / "zunta.exe"));
  EXPECT_FALSE(fs::exists(t.path() / "firma" / "exe" / "mervo.exe"));
  EXPECT_FALSE(fs::exists(t.path() / "firma" / "siec"));
  EXPECT_TRUE(s.keys->scriptDone());
}

}  // namespace
