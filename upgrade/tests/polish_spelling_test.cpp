// "x`" is ż and "z`" is ź: no text of the program or of the demo data spells
// a usual ż-word with "z`".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/workspace.hpp"
#include "tree_testutil.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/suite_tree.hpp"

namespace {

namespace fs = std::filesystem;

// Stems of words written with ż (never ź), as they would be miswritten.
const std::vector<std::string> kMisspelt = {
    "uz`yw", "moz`n", "moz`e", "moz`li", "staz`", "dyz`ur", "z`a`d", "kaz`d", "nalez`", "juz`",
    "wiez`", "duz`", "wyz`sz", "niz`sz", "dl`uz`", "poz`ycz", "ciez`ar", "z`ona", "z`ycz",
    "biez`a`c", "spoz`yw", "inz`yn", "z`o`l`t", " niz` ",
};

// Words of the program's texts written without their accents or letters, as
// they were once miswritten.
const std::vector<std::string> kUnaccented = {
    "wybor ze", "-wybor,", "-wyjscie", "\"blad ", "tekes`", "prosze skontakt", "podpp",
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "file: stem" for each misspelt stem in the file.
void scan(const fs::path& file, std::vector<std::string>& found, bool program = false) {
  std::ifstream in(file, std::ios::binary);
  const std::string text = lower(std::string(std::istreambuf_iterator<char>(in), {}));
  for (const std::string& stem : kMisspelt)
    if (text.find(stem) != std::string::npos) found.push_back(file.string() + ": " + stem);
  if (program)
    for (const std::string& word : kUnaccented)
      if (text.find(word) != std::string::npos) found.push_back(file.string() + ": " + word);
}

class PolishSpelling : public treetest::TempDir {};

TEST_F(PolishSpelling, DemoDataWritesZDotWithXBackquote) {
  dbf::Workspace ws;
  upgrade::KeyCompiler kc(ws);
  upgrade::demo::buildDemo(dir_, ws);
  std::vector<std::string> found;
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    if (e.is_regular_file()) {
      ++files;
      scan(e.path(), found);
    }
  EXPECT_GT(files, 10);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST_F(PolishSpelling, ProgramTextsWriteZDotWithXBackquote) {
  const fs::path src = ZN_SOURCE_DIR;
  std::vector<std::string> found;
  int files = 0;
  for (const auto& top : fs::directory_iterator(src)) {
    // every source folder of the tree (the platform's libraries among them),
    // not the build folders
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name.rfind("build", 0) == 0 || name.front() == '.') continue;
    for (const auto& e : fs::recursive_directory_iterator(top.path())) {
      if (!e.is_regular_file()) continue;
      const std::string p = e.path().generic_string();
      const std::string ext = e.path().extension().string();
      if (p.find("/tests/") != std::string::npos || p.find("/fuzz/") != std::string::npos) continue;
      if (ext != ".cpp" && ext != ".hpp" && ext != ".menu") continue;
      ++files;
      scan(e.path(), found, true);
    }
  }
  EXPECT_GT(files, 50);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
