#include "suite/settings.hpp"

#include "suite_fixture.hpp"

namespace {

using suitetest::SuiteDir;
namespace fs = std::filesystem;

TEST(SettingsFile, NameFromTheCommandLine) {
  EXPECT_EQ(suite::settingsFileName("valdrim.ini"), "VALDRIM.INI");
  EXPECT_EQ(suite::settingsFileName("Kortex.INI"), "KORTEX.INI");
  EXPECT_EQ(suite::settingsFileName("other.ini"), "BOREL.INI");
  EXPECT_EQ(suite::settingsFileName(""), "BOREL.INI");
}

class Settings : public SuiteDir {};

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
  EXPECT_EQ(s.QVR, 12);
  EXPECT_EQ(s.QVR_LPT, 0);
  EXPECT_EQ(s.QOXOPERATOR, "ANNA");
  EXPECT_EQ(s.QVR_EXE, "/opt/qvr");
  // a value that is not a number keeps the default
  std::ofstream(root_ / "settings" / "BOREL.INI") << "[Default]\nQVR=abc\nQVR_LPT=\n";
  auto b = suite::WorkstationSettings::read(root_ / "settings");
  EXPECT_EQ(b.QVR, 0);
  EXPECT_EQ(b.QVR_LPT, 1);
}

TEST_F(Settings, WriteKeepsOtherSectionsAndKeys) {
  const fs::path p = root_ / "settings" / "BOREL.INI";
  std::ofstream(p) << "; uwaga\r\n[Inne]\r\nA=1\r\n\r\n[Default]\r\nQVR=3\r\nX=y\r\n";
  auto ini = suite::IniFile::load(p);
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
  EXPECT_EQ(first, "; uwaga\r");
}

TEST(SettingsDir, DefaultUnderTheUserConfiguration) {
  const char* old = std::getenv("ZN_SETTINGS_DIR");
  ::unsetenv("ZN_SETTINGS_DIR");
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(suite::defaultSettingsDir(), std::filesystem::path("/tmp/cfg/tarn_qvr"));
  ::setenv("ZN_SETTINGS_DIR", "/tmp/elsewhere", 1);
  EXPECT_EQ(suite::defaultSettingsDir(), std::filesystem::path("/tmp/elsewhere"));
  if (old) ::setenv("ZN_SETTINGS_DIR", old, 1);
  else ::unsetenv("ZN_SETTINGS_DIR");
}

}  // namespace
