/*
 * Exercises the settings-file code without a window: the file name taken from the arguments, the
 * texts of each program, and reading and saving of values. The fixture makes a fresh temporary
 * root, and the settings folder below it appears when put() or a save creates it. A typical test
 * writes raw bytes, calls read or save with the scripted prompter, then compares the file's bytes
 * and the ordered texts shown. Answers must be queued before a save that asks, because an
 * unscripted question fails the test. The shown texts pile up within a test until it clears them.
 */
#include "settings/editor.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_io.hpp"
#include "scripted_prompter.hpp"
#include "suite/settings.hpp"

namespace {

namespace fs = std::filesystem;
using settings::SaveResult;
using settings::Values;

using settingstest::ScriptedPrompter;

class Editor : public ::testing::Test {
protected:
  // mkdtemp replaces the X characters in place, so it needs a writable, named string, and root_ is
  // taken from it afterwards. dir_ lies two levels below root_ and is not created here, so a first
  // save has to make both levels.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zn_mavrico_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    dir_ = root_ / "cfg" / "tarn_qvr";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode keeps CR LF visible to the comparisons. A missing file gives an empty string, just
  // like an empty file.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
  // the statement, before the code under test reads the file.
  void put(const std::string& text, const std::string& name = "BOREL.INI") {
    fs::create_directories(dir_);
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Returns a new object at each call, so tests that call file() twice prove that a save needs
  // nothing kept from the read.
  settings::SettingsFile file(const std::string& name = "BOREL.INI") const { return {dir_, name}; }

  fs::path root_, dir_;
  ScriptedPrompter p_;
};

const std::string kAskSave = std::string("?") + settings::kAskSave;
const std::string kAskCreate = std::string("?") + settings::kAskCreateDir;

TEST(Mavrico, FileNameFromTheFirstArgumentOnly) {
  struct Case {
    std::vector<const char*> args;
    const char* name;
  };
  // args[0] is the program itself. The fourth row shows that an unknown first argument gives the
  // default name even when a known name follows it, and "Kortex.Ini" shows that case is ignored
  // and the result is upper case.
  const Case cases[] = {
      {{"mavrico"}, "BOREL.INI"},
      {{"mavrico", "valdrim.ini"}, "VALDRIM.INI"},
      {{"mavrico", "Kortex.Ini", "BOREL.INI"}, "KORTEX.INI"},
      {{"mavrico", "other.ini", "VALDRIM.INI"}, "BOREL.INI"},
      {{"mavrico", "borel.ini"}, "BOREL.INI"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings::fileNameFromArgs(static_cast<int>(c.args.size()), c.args.data()), c.name) << c.args.size();
}

TEST(Mavrico, TextsDependOnTheFileName) {
  const std::string hint = "Ścieżka do katalogu z exekami, gdy zostały skopiowane\ndo innego katalogu niż domyślny programu ";
  struct Case {
    const char* name;
    const char* program;
    const char* inHint;
  };
  // The heading and the hint may spell one program differently ("Borel" and "BOREL"), hence two
  // columns. An unknown name falls back to the Borel texts.
  const Case cases[] = {{"KORTEX.INI", "MiniVALDRIM", "MiniVALDRIM"},
                        {"VALDRIM.INI", "VALDRIM", "VALDRIM"},
                        {"BOREL.INI", "Borel", "BOREL"},
                        {"OTHER.INI", "Borel", "BOREL"}};
  for (const auto& c : cases) {
    const auto t = settings::textsFor(c.name);
    EXPECT_EQ(t.heading, std::string("Edycja parametrów środowiskowych programu ") + c.program);
    EXPECT_EQ(t.exeHint, hint + c.inHint + ".");
  }
}

TEST_F(Editor, NoFileGivesDefaultsAndTheSaveCreatesItWithItsFolder) {
  const Values v = file().read(p_);
  EXPECT_EQ(v, (Values{0, 1, "", ""}));
  p_.answers = {true};
  EXPECT_EQ(file().save(v, p_), SaveResult::Saved);
  // A file made from nothing gets CR LF line ends and the four keys in this order; an existing
  // file keeps its own line ends and order.
  EXPECT_EQ(slurp(dir_ / "BOREL.INI"), "[Default]\r\nQVR=0\r\nQVR_LPT=1\r\nQOXOPERATOR=\r\nQVR_EXE=\r\n");
  // The list also covers the read above: a missing file is not reported, and the settings folder
  // is made without a question of its own.
  EXPECT_EQ(p_.shown, std::vector<std::string>{kAskSave});
}

// The operator saved is the one the programs read at log-in.
TEST_F(Editor, TheOperatorIsSavedAsTheProgramsReadIt) {
  p_.answers = {true};
  EXPECT_EQ(file().save(Values{0, 1, " Łucja ", ""}, p_), SaveResult::Saved);
  // The surrounding blanks are trimmed and "Ł" is stored as "L`". The check goes through the
  // suite's own reader; the next line proves that the editor turns the pair back into the letter.
  EXPECT_EQ(suite::WorkstationSettings::read(dir_, "BOREL.INI").QOXOPERATOR, "L`ucja");
  EXPECT_EQ(file().read(p_).QOXOPERATOR, "Łucja");
  for (const char* ok : {"", "Ola7", "ŻÓŁWĄĘŚĆŃŹ", "zażółć"}) EXPECT_TRUE(settings::isOperatorText(ok)) << ok;
  // "\xC5" is the first byte of a two-byte UTF-8 letter without its second, so a cut-off character
  // is refused too. The backquote belongs to the stored form and is not accepted as input.
  for (const char* bad : {"a`", "ola?", "é", "a b", "x_1", "\xC5"}) EXPECT_FALSE(settings::isOperatorText(bad)) << bad;
}

TEST_F(Editor, OtherSectionsAndKeysKeptByteForByte) {
  const std::string exe = (root_ / "exe").string();
  fs::create_directory(exe);
  // Mixes LF and CR LF, repeats QVR in another section, writes the section and key in lower case
  // and ends without a line break.
  put("; stanowisko\n[Inne]\nQVR = 9 \n\n[default]\nqvr = 3\nX=  y \nQVR_LPT=4\r\n[Koniec]\nZ=1");
  const auto f = file();
  const Values v = f.read(p_);
  // 3 comes from [default], not 9 from [Inne]; the section and key are matched without regard to
  // case.
  EXPECT_EQ(v, (Values{3, 4, "", ""}));
  p_.answers = {true};
  // blanks around the texts removed; an existing directory is not asked about
  EXPECT_EQ(f.save({7, 0, "  ANNA ", "  " + exe + " "}, p_), SaveResult::Saved);
  // A replaced line keeps its key's spelling and its own line end but loses the blanks around "=",
  // so "qvr = 3" becomes "qvr=7". Missing keys go to the end of the section, before [Koniec], and
  // untouched lines keep even their trailing blanks.
  EXPECT_EQ(slurp(dir_ / "BOREL.INI"), "; stanowisko\n[Inne]\nQVR = 9 \n\n[default]\nqvr=7\nX=  y \nQVR_LPT=0\r\n"
                                       "QOXOPERATOR=ANNA\nQVR_EXE=" + exe + "\n[Koniec]\nZ=1");
  EXPECT_EQ(p_.shown, std::vector<std::string>{kAskSave});
  EXPECT_EQ(f.read(p_), (Values{7, 0, "ANNA", exe}));
}

TEST_F(Editor, StoredValuesOutsideTheControlsLimits) {
  struct Case {
    const char* text;
    Values v;
    const char* told;  // what the read says, "" for nothing
  };
  // The two numbers are treated differently. A printer outside 0 to 11 becomes -1 without a
  // message, while a station number is moved to the nearest limit and reported: 150 gives 99, -5
  // gives 0. Text that is no number gives the default.
  const Case cases[] = {
      {"[Default]\nQVR_LPT=0\n", {0, 0, "", ""}, ""},
      {"[Default]\nQVR_LPT=11\n", {0, 11, "", ""}, ""},
      {"[Default]\nQVR_LPT=12\n", {0, -1, "", ""}, ""},
      {"[Default]\nQVR_LPT=-1\n", {0, -1, "", ""}, ""},
      {"[Default]\nQVR_LPT=abc\nQVR=x\n", {0, 1, "", ""}, ""},
      {"[Default]\nQVR=99\n", {99, 1, "", ""}, ""},
      {"[Default]\nQVR=150\n", {99, 1, "", ""},
       "!Numer stanowiska zapisany w pliku (150) jest spoza zakresu od 0 do 99.\nPokazano 99."},
      {"[Default]\nQVR=-5\nQOXOPERATOR= JAN \n", {0, 1, "JAN", ""},
       "!Numer stanowiska zapisany w pliku (-5) jest spoza zakresu od 0 do 99.\nPokazano 0."},
  };
  for (const auto& c : cases) {
    put(c.text);
    p_.shown.clear();
    EXPECT_EQ(file().read(p_), c.v) << c.text;
    // No message means an empty list, which differs from a list holding one empty string.
    const std::vector<std::string> told = *c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{};
    EXPECT_EQ(p_.shown, told) << c.text;
  }
}

TEST_F(Editor, NoPrinterChosenIsRefused) {
  put("[Default]\nQVR_LPT=40\n");
  const Values v = file().read(p_);
  EXPECT_EQ(v.QVR_LPT, -1);
  // No answer is queued, so this also proves that the printer is checked before the save question
  // is asked.
  EXPECT_EQ(file().save(v, p_), SaveResult::Failed);
  EXPECT_EQ(p_.shown, std::vector<std::string>{std::string("!") + settings::kNoPrinter});
  EXPECT_EQ(slurp(dir_ / "BOREL.INI"), "[Default]\nQVR_LPT=40\n");
}

TEST_F(Editor, AChangeMadeMeanwhileIsKept) {
  put("[Default]\r\nQVR=1\r\n");
  const auto f = file();
  const Values v = f.read(p_);
  // another program writes the file while the window is open
  put("[Default]\r\nQVR=1\r\nQVR_EXE=\r\nNOWY=1\r\n[Druk]\r\nA=2\r\n");
  p_.answers = {true};
  EXPECT_EQ(f.save({v.QVR, 2, "OLA", ""}, p_), SaveResult::Saved);
  // The save works on the file as it is now, not as it was read: NOWY and [Druk] survive, QVR_EXE
  // stays in its place, and the two missing keys close the [Default] section.
  EXPECT_EQ(slurp(dir_ / "BOREL.INI"),
            "[Default]\r\nQVR=1\r\nQVR_EXE=\r\nNOWY=1\r\nQVR_LPT=2\r\nQOXOPERATOR=OLA\r\n[Druk]\r\nA=2\r\n");
}

TEST_F(Editor, DeclinedQuestionsWriteNothing) {
  const std::string before = "[Default]\nQVR=5\n";
  put(before);
  p_.answers = {false};
  EXPECT_EQ(file().save({6, 1, "", ""}, p_), SaveResult::Declined);
  const std::string exe = (root_ / "nowy" / "exe").string();
  // Yes to the save, then No to creating the missing directory; the second No must cancel the
  // whole save.
  p_.answers = {true, false};
  EXPECT_EQ(file().save({6, 1, "", exe}, p_), SaveResult::Declined);
  // One question from the first save and two from the second, as the list is not cleared between
  // them.
  EXPECT_EQ(p_.shown, (std::vector<std::string>{kAskSave, kAskSave, kAskCreate}));
  EXPECT_FALSE(fs::exists(root_ / "nowy"));
  EXPECT_EQ(slurp(dir_ / "BOREL.INI"), before);
  p_.answers = {true};
  EXPECT_TRUE(settings::confirmCancel(p_));
  EXPECT_EQ(p_.shown.back(), std::string("?") + settings::kAskCancel);
}

TEST_F(Editor, ExecutablesDirectoryCreatedWithItsParents) {
  const std::string exe = (root_ / "a" / "b" / "c").string() + "/";
  p_.answers = {true, true};
  EXPECT_EQ(file().save({1, 1, "", " " + exe}, p_), SaveResult::Saved);
  EXPECT_TRUE(fs::is_directory(exe));
  EXPECT_EQ(p_.shown, (std::vector<std::string>{kAskSave, kAskCreate}));
  // The leading blank is trimmed, but the trailing slash is kept as typed.
  EXPECT_EQ(file().read(p_).QVR_EXE, exe);
  // only blanks: written empty without a question
  p_.shown.clear();
  p_.answers = {true};
  EXPECT_EQ(file().save({1, 1, "", "   "}, p_), SaveResult::Saved);
  EXPECT_EQ(p_.shown, std::vector<std::string>{kAskSave});
  EXPECT_EQ(file().read(p_).QVR_EXE, "");
}

TEST_F(Editor, DirectoriesThatCannotBeMade) {
  // A plain file where a directory is needed makes creation below it fail whatever the user's
  // permissions.
  std::ofstream(root_ / "plik") << "x";
  struct Case {
    std::string exe;
    std::string message;
  };
  const Case cases[] = {
      // the level that fails is named, not the one asked for
      {(root_ / "plik" / "exe" / "bin").string(), (root_ / "plik").string() + " !"},
      {"wzgledny-katalog-mavrico/bin", "wzgledny-katalog-mavrico !"},
  };
  for (const auto& c : cases) {
    p_.shown.clear();
    p_.answers = {true, true};
    EXPECT_EQ(file().save({1, 1, "", c.exe}, p_), SaveResult::Failed);
    EXPECT_EQ(p_.shown, (std::vector<std::string>{kAskSave, kAskCreate,
                                                  "!Brak możliwości utworzenia katalogu:\n" + c.message}));
  }
  // The failed directory stops the save before the settings file is written.
  EXPECT_FALSE(fs::exists(dir_ / "BOREL.INI"));
  EXPECT_FALSE(fs::exists("wzgledny-katalog-mavrico"));

  // the settings folder itself
  const settings::SettingsFile blocked(root_ / "plik" / "tarn_qvr", "BOREL.INI");
  p_.shown.clear();
  p_.answers = {true};
  EXPECT_EQ(blocked.save({1, 1, "", ""}, p_), SaveResult::Failed);
  // Here the message names the whole settings folder, not the level that failed.
  EXPECT_EQ(p_.shown, (std::vector<std::string>{kAskSave, "!Brak możliwości utworzenia katalogu \n" +
                                                              (root_ / "plik" / "tarn_qvr").string() +
                                                              "\ndla pliku konfiguracyjnego Borela!"}));
}

TEST_F(Editor, WriteAndReadFailuresLeaveTheFile) {
  const std::string before = "[Default]\nQVR=5\n";
  put(before);
  {
    // the new file cannot be made (a full disk)
    core::fio::FaultScope full({core::fio::kOpen, (dir_ / "BOREL.INI.*").string(), 0, ENOSPC});
    p_.answers = {true};
    EXPECT_EQ(file().save({6, 1, "", ""}, p_), SaveResult::Failed);
  }
  EXPECT_EQ(p_.shown.back(), std::string("!") + settings::kCannotWrite + "\n" + (dir_ / "BOREL.INI").string() +
                                 "\nBrak miejsca na dysku na zapis pliku " + (dir_ / "BOREL.INI").string() + " !");
  EXPECT_EQ(slurp(dir_ / "BOREL.INI"), before);
  // Exactly one entry means that the failed write left no partial file beside BOREL.INI. This must
  // be counted before KORTEX.INI is created below.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // a file that cannot be read is not replaced
  fs::create_directory(dir_ / "KORTEX.INI");
  p_.shown.clear();
  EXPECT_EQ(file("KORTEX.INI").read(p_), (Values{0, 1, "", ""}));
  const std::string kortex = (dir_ / "KORTEX.INI").string();
  const std::string cannotRead = std::string("!") + settings::kCannotRead + "\n" + kortex + "\nPlik " + kortex +
                                 " jest katalogiem, nie plikiem ustawień !";
  EXPECT_EQ(p_.shown, std::vector<std::string>{cannotRead});
  p_.answers = {true};
  EXPECT_EQ(file("KORTEX.INI").save({6, 1, "", ""}, p_), SaveResult::Failed);
  EXPECT_EQ(p_.shown.back(), cannotRead);
  EXPECT_TRUE(fs::is_directory(dir_ / "KORTEX.INI"));
}

// A file far over a settings file's size (sparse: nothing real to read) or
// of random bytes is told as unreadable, named, and never replaced.
TEST_F(Editor, AHugeOrBinaryFileIsRefusedNamed) {
  put("");
  fs::resize_file(dir_ / "BOREL.INI", 1536ull * 1024 * 1024);
  std::string noise;
  // 7919 is odd, so 256 consecutive steps yield every byte value once, beginning 13, 252. The 4096
  // bytes are 16 such rounds, the same on every run, with zero bytes among them.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  put(noise, "KORTEX.INI");
  const struct {
    const char* name;
    const char* why;
  } files[] = {{"BOREL.INI", " jest za duży (dozwolone do 1024 KB) !"},
               {"KORTEX.INI", " jest nieczytelny (to nie jest plik tekstowy) !"}};
  for (const auto& [name, why] : files) {
    const std::string named = (dir_ / name).string();
    const std::string cannotRead =
        std::string("!") + settings::kCannotRead + "\n" + named + "\nPlik ustawień " + named + why;
    p_.shown.clear();
    EXPECT_EQ(file(name).read(p_), (Values{0, 1, "", ""})) << name;
    EXPECT_EQ(p_.shown, std::vector<std::string>{cannotRead}) << name;
    p_.answers = {true};
    EXPECT_EQ(file(name).save({6, 1, "", ""}, p_), SaveResult::Failed) << name;
    EXPECT_EQ(p_.shown.back(), cannotRead) << name;
  }
  // The size is compared instead of the content, which would mean loading 1.5 GB.
  EXPECT_EQ(fs::file_size(dir_ / "BOREL.INI"), 1536ull * 1024 * 1024);
  EXPECT_EQ(slurp(dir_ / "KORTEX.INI"), noise);
}

TEST_F(Editor, LineBreaksInTextsAreRefused) {
  // Written as it stands, the first text would put a line "[Inne]" into the file and start another
  // section. With no answer queued, the refusal has to come before the save question.
  for (const Values& v : {Values{1, 1, "", "/tmp\n[Inne]"}, Values{1, 1, "A\rB", ""}}) {
    p_.shown.clear();
    EXPECT_EQ(file().save(v, p_), SaveResult::Failed);
    EXPECT_EQ(p_.shown, std::vector<std::string>{std::string("!") + settings::kBadText});
  }
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(Editor, AnExistingFileIsFoundWithoutRegardToCase) {
  put("[Default]\nQVR=4\n", "Valdrim.ini");
  const auto f = file("VALDRIM.INI");
  EXPECT_EQ(f.read(p_).QVR, 4);
  p_.answers = {true};
  EXPECT_EQ(f.save({5, 1, "", ""}, p_), SaveResult::Saved);
  // The save goes to the file under its existing spelling; a second file differing in case would
  // leave two sets of settings.
  EXPECT_EQ(slurp(dir_ / "Valdrim.ini"), "[Default]\nQVR=5\nQVR_LPT=1\nQOXOPERATOR=\nQVR_EXE=\n");
  EXPECT_FALSE(fs::exists(dir_ / "VALDRIM.INI"));
}

}  // namespace
