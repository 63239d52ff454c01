/*
 * Checks how workstation settings are found, read and saved. IniFile holds the text of a file and
 * changes single lines of it, and WorkstationSettings takes typed values with defaults from the
 * Default section. Saving writes a new file beside the old one and then puts it in its place, so
 * the tests make single file operations fail, or kill the process at them, and look at what is
 * left. Child processes play the stations that save at the same time.
 */
#include "suite/settings.hpp"

#include <stdexcept>

#include "core/error.hpp"
#include "core/file_io.hpp"

#include "suite_fixture.hpp"

namespace {

using suitetest::SuiteDir;
namespace fs = std::filesystem;

TEST(SettingsFile, NameFromTheCommandLine) {
  EXPECT_EQ(suite::settingsFileName("valdrim.ini"), "VALDRIM.INI");
  EXPECT_EQ(suite::settingsFileName("Kortex.INI"), "KORTEX.INI");
  // A name that is not one of the known settings files falls back to BOREL.INI, just as an empty
  // one does.
  EXPECT_EQ(suite::settingsFileName("other.ini"), "BOREL.INI");
  EXPECT_EQ(suite::settingsFileName(""), "BOREL.INI");
}

class Settings : public SuiteDir {
protected:
  // Files of the settings folder other than the settings files.
  int leftBehind() const {
    // The extension is compared with its case, so this holds only where the settings files are
    // named in capitals. A folder named like a settings file is not counted.
    int n = 0;
    for (const auto& e : fs::directory_iterator(root_ / "settings"))
      n += e.path().extension() != ".INI";
    return n;
  }
};

TEST_F(Settings, MissingFileGivesDefaults) {
  auto s = suite::WorkstationSettings::read(root_ / "settings");
  EXPECT_EQ(s.QVR, 0);
  EXPECT_EQ(s.QVR_LPT, 1);
  EXPECT_EQ(s.QOXOPERATOR, "");
  EXPECT_EQ(s.QVR_EXE, "");
}

TEST_F(Settings, ReadsSectionDefaultWithoutRegardToCase) {
  std::ofstream(root_ / "settings" / "Valdrim.ini")
      << "[Inne]\r\nQVR=55\r\n[default]\r\nqvr = 12\r\nQVR_LPT=0\r\nQOXOPERATOR= ANNA \r\nQVR_EXE=/opt/qvr\r\n";
  auto s = suite::WorkstationSettings::read(root_ / "settings", "VALDRIM.INI");
  // The 55 under Inne comes first in the file but belongs to another section, so 12 is the value.
  EXPECT_EQ(s.QVR, 12);
  EXPECT_EQ(s.QVR_LPT, 0);
  EXPECT_EQ(s.QOXOPERATOR, "ANNA");
  EXPECT_EQ(s.QVR_EXE, "/opt/qvr");
  // a value that is not a number keeps the default
  std::ofstream(root_ / "settings" / "BOREL.INI") << "[Default]\nQVR=abc\nQVR_LPT=\n";
  auto b = suite::WorkstationSettings::read(root_ / "settings");
  EXPECT_EQ(b.QVR, 0);
  // A key with nothing after the equals sign keeps its default as well, here 1.
  EXPECT_EQ(b.QVR_LPT, 1);
}

// The size limit and what counts as text: a file up to the limit is read, one
// byte more is refused unread; a DOS end mark after the text is allowed,
// other control bytes are not.
TEST_F(Settings, TheSizeLimitAndControlBytes) {
  const fs::path p = root_ / "settings" / "BOREL.INI";
  const std::string head = "[Default]\r\nQVR=7\r\n;";
  const struct {
    std::size_t size;
    bool read;
  } sizes[] = {{suite::IniFile::kMaxSettingsSize, true}, {suite::IniFile::kMaxSettingsSize + 1, false}};
  for (const auto& c : sizes) {
    // The head ends in a semicolon, so the filling is one long comment and the file has exactly
    // the size wanted.
    std::ofstream(p, std::ios::binary) << head << std::string(c.size - head.size(), 'x');
    if (c.read) {
      EXPECT_EQ(suite::WorkstationSettings::read(root_ / "settings").QVR, 7);
    } else {
      try {
        suite::IniFile::load(p);
        ADD_FAILURE() << c.size;
      } catch (const core::IoError& e) {
        EXPECT_NE(e.message().find(p.string()), std::string::npos) << e.message();
        EXPECT_NE(core::errorText(e).find("jest za dux`y (dozwolone do "), std::string::npos) << e.message();
      }
    }
  }
  // The zero byte is built by count, as a plain literal would give an empty text. The DOS end mark
  // is accepted only with no text after it: followed by QVR=8, the file is refused.
  const struct {
    std::string tail;
    bool read;
  } texts[] = {{"\t; a tab\r\n", true}, {"\x1a\x1a", true}, {std::string(1, '\0'), false},
               {"\x1aQVR=8\r\n", false}, {"\x7f\x01", false}};
  for (const auto& c : texts) {
    std::ofstream(p, std::ios::binary) << head << "\r\n" << c.tail;
    if (c.read) {
      EXPECT_EQ(suite::IniFile::load(p).getInt("Default", "QVR", 0), 7);
    } else {
      try {
        suite::IniFile::load(p);
        ADD_FAILURE() << c.tail;
      } catch (const core::IoError& e) {
        EXPECT_NE(core::errorText(e).find("Plik ustawien` " + p.string() + " jest nieczytelny"), std::string::npos)
            << e.message();
      }
    }
  }
}

TEST_F(Settings, WriteKeepsOtherSectionsAndKeys) {
  const fs::path p = root_ / "settings" / "BOREL.INI";
  std::ofstream(p) << "; uwaga\r\n[Inne]\r\nA=1\r\n\r\n[Default]\r\nQVR=3\r\nX=y\r\n";
  auto ini = suite::IniFile::load(p);
  // Covers the cases of set in turn: a key written in another case, a new key in a section that
  // exists, and a section that does not exist yet.
  ini.set("Default", "qvr", "4");
  ini.set("Default", "QOXOPERATOR", "OLA");
  ini.set("Inne", "B", "2");
  ini.set("Nowa", "C", "3");
  ini.save(p);
  auto back = suite::IniFile::load(p);
  EXPECT_EQ(back.getInt("Default", "QVR", 0), 4);
  EXPECT_EQ(back.getText("Default", "X"), "y");
  EXPECT_EQ(back.getText("Default", "QOXOPERATOR"), "OLA");
  EXPECT_EQ(back.getText("Inne", "A"), "1");
  EXPECT_EQ(back.getText("Inne", "B"), "2");
  EXPECT_EQ(back.getText("Nowa", "C"), "3");
  std::ifstream in(p);
  std::string first;
  std::getline(in, first);
  // getline takes away only the line feed, so the carriage return still shows that the line ending
  // was kept.
  EXPECT_EQ(first, "; uwaga\r");
}

// Only a changed key's line differs from the text as read: line endings, a
// missing last line break, spacing, comments and case stay byte for byte.
TEST(IniText, KeepsEveryOtherByte) {
  struct Case {
    const char* in;
    const char* section;
    const char* key;
    const char* value;
    const char* out;
  };
  // A changed key keeps its case but loses the spaces around the equals sign: qvr = 3 becomes
  // qvr=4. A new key goes after the last line of its section that is not blank, with the line
  // ending first used in the file, or CR LF in an empty one. A last line without a break gets one
  // before anything is added; a lone CR at the end does not count as a break.
  const Case cases[] = {
      {"[Inne]\nA = 1 \n[Default]\nqvr = 3", "Default", "QVR", "4", "[Inne]\nA = 1 \n[Default]\nqvr=4"},
      {"; c\r\n[Default]\r\nX=y\n\r\n[B]\r\nk=v", "Default", "QVR", "5",
       "; c\r\n[Default]\r\nX=y\nQVR=5\r\n\r\n[B]\r\nk=v"},
      {"[B]\nk=v", "Default", "QVR", "1", "[B]\nk=v\n[Default]\nQVR=1\n"},
      {"[Default]\r\nX=y", "default", "QVR", "1", "[Default]\r\nX=y\r\nQVR=1\r\n"},
      {"", "Default", "QVR", "1", "[Default]\r\nQVR=1\r\n"},
      {"x\r\r\n [Default] \r", "Default", "Q", "", "x\r\r\n [Default] \r\r\nQ=\r\n"},
  };
  for (const auto& c : cases) {
    suite::IniFile ini = suite::IniFile::parse(c.in);
    EXPECT_EQ(ini.text(), c.in);
    ini.set(c.section, c.key, c.value);
    EXPECT_EQ(ini.text(), c.out) << c.in;
  }
  suite::IniFile ini;
  // A line break in a value would put a line of its own into the file, here a section heading, so
  // set throws and leaves the text unchanged.
  EXPECT_THROW(ini.set("Default", "QVR_EXE", "/a\n[Inne]"), std::invalid_argument);
  EXPECT_EQ(ini.text(), "");
}

TEST_F(Settings, FailedSaveLeavesTheFileAsItWas) {
  const fs::path p = root_ / "settings" / "BOREL.INI";
  std::ofstream(p) << "[Default]\nQVR=3\n";
  suite::IniFile ini = suite::IniFile::load(p);
  ini.set("Default", "QVR", "4");
  // the new file cannot be made or written beside the old one (a full disk)
  for (unsigned op : {core::fio::kOpen, core::fio::kWrite}) {
    // The pattern needs a dot after the file name, so it meets only the new file beside the old
    // one, and the load below reads the old one undisturbed.
    core::fio::FaultScope full({op, p.string() + ".*", 0, ENOSPC});
    EXPECT_THROW(ini.save(p), core::IoError);
    EXPECT_EQ(suite::IniFile::load(p).text(), "[Default]\nQVR=3\n");
    EXPECT_EQ(leftBehind(), 0);
  }
  // the new file cannot replace a directory; it does not stay behind
  const fs::path d = root_ / "settings" / "KORTEX.INI";
  fs::create_directory(d);
  // A directory stands where the file should go, so the new file can be written and the save fails
  // only when it is put in place.
  EXPECT_THROW(ini.save(d), core::IoError);
  EXPECT_EQ(leftBehind(), 0);
  // a directory in place of the file cannot be read
  EXPECT_THROW(suite::IniFile::load(d), core::IoError);
}

// Two stations saving the file at once both succeed, and every reader finds
// one whole file; a save killed at any step leaves the old file or the new.
TEST_F(Settings, StationsSavingAtOnceAndAKilledSaveLeaveAWholeFile) {
  const fs::path p = root_ / "settings" / "BOREL.INI";
  auto content = [](char station) {
    suite::IniFile ini;
    // The value is 4000 letters long, so that a file cut short or mixed from two stations matches
    // none of the three texts.
    ini.set("Default", "QVR_EXE", std::string(4000, station));
    return ini;
  };
  content('o').save(p);
  auto whole = [&](const std::string& text) {
    return text == content('a').text() || text == content('b').text() || text == content('o').text();
  };
  suitetest::Pipe go;
  auto station = [&](char name) {
    return spawn([&, name] {
      // Both children wait here until the parent has started them; each takes one of the two
      // signals, so their saves overlap.
      go.waitSignal();
      const suite::IniFile ini = content(name);
      for (int i = 0; i < 100; ++i) {
        ini.save(p);
        if (!whole(core::fio::readFile(p.string(), "read"))) return 2;
      }
      return 0;
    });
  };
  const pid_t a = station('a'), b = station('b');
  go.signal();
  go.signal();
  EXPECT_EQ(wait(a), 0);
  EXPECT_EQ(wait(b), 0);
  EXPECT_EQ(leftBehind(), 0);
  long steps = 0;
  {
    // With -1 no operation fails and the scope only counts, which tells how many steps one save
    // has.
    core::fio::FaultScope count({core::fio::kAnyOp, p.string() + "*", -1});
    content('o').save(p);
    steps = count.calls();
  }
  ASSERT_GT(steps, 2);
  for (long n = 1; n <= steps; ++n) {
    SCOPED_TRACE(n);
    const pid_t killed = spawn([&] {
      // Kills the child at its n-th file operation, so over the loop the save is cut off once at
      // each step; wait then gives -1, as there is no exit code.
      core::fio::FaultScope kill({core::fio::kAnyOp, p.string() + "*", n, EIO, false, true});
      content('a').save(p);
      return 0;
    });
    EXPECT_EQ(wait(killed), -1);
    EXPECT_TRUE(whole(core::fio::readFile(p.string(), "read")));
    // Puts the old text back, so that each round starts from the same file.
    content('o').save(p);
  }
}

TEST(SettingsDir, DefaultUnderTheUserConfiguration) {
  const char* old = std::getenv("ZN_SETTINGS_DIR");
  ::unsetenv("ZN_SETTINGS_DIR");
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(suite::defaultSettingsDir(), std::filesystem::path("/tmp/cfg/tarn_qvr"));
  ::setenv("ZN_SETTINGS_DIR", "/tmp/elsewhere", 1);
  // ZN_SETTINGS_DIR is used as it stands and goes before XDG_CONFIG_HOME, which is still set here
  // and would have tarn_qvr added.
  EXPECT_EQ(suite::defaultSettingsDir(), std::filesystem::path("/tmp/elsewhere"));
  if (old) ::setenv("ZN_SETTINGS_DIR", old, 1);
  else ::unsetenv("ZN_SETTINGS_DIR");
}

}  // namespace
