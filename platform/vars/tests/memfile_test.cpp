#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "vars/memfile.hpp"

namespace fs = std::filesystem;
using core::Value;
using vars::MemVar;
using vars::Scope;
using vars::Store;

namespace {

class MemFile : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vars-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}

// Exact equality, numbers by their bits, width and decimals.
bool same(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  if (!a.isNumber()) return a == b;
  const auto &x = a.numberInfo(), &y = b.numberInfo();
  return std::bit_cast<std::uint64_t>(x.v) == std::bit_cast<std::uint64_t>(y.v) && x.width == y.width &&
         x.dec == y.dec;
}

std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

const std::vector<MemVar>& sampleVars() {
  static const std::vector<MemVar> v = {
      {"WZ_BYTES", Value(allBytes())},
      {"WZ_EMPTY", Value("")},
      {"WZ_TENTH", Value(0.1)},
      {"WZ_HUGE", Value(1e300)},
      {"WZ_PICT", Value::number(12.345, 10, 3)},
      {"WZ_NEG", Value(-7)},
      {"WZ_DAY", Value(core::Date{2451545})},
      {"WZ_NODAY", Value(core::Date{})},
      {"WZ_YES", Value(true)},
      {"WZ_NO", Value(false)},
  };
  return v;
}

}  // namespace

TEST(MemMask, Wildcards) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"wz_pict", "wz_*", true},   {"WZ_PICT", "wz_*", true},     {"wz", "wz_*", false},
      {"_p_wytl", "_p_*", true},   {"symbol_ww", "symbol_*", true}, {"symb_ua", "symbol_*", false},
      {"ver_a", "ver_?", true},    {"ver_ab", "ver_?", false},    {"anything", "*", true},
      {"oDeskTop", "odesktop", true}, {"qox1", "q*x*", true},     {"abcabd", "*abd", true},
      {"abc", "a*c*d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vars::matchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(MemFile, SaveAndRestoreGiveBackEveryValueExactly) {
  Store s;
  for (const auto& v : sampleVars()) s.declarePublic(v.name) = v.value;
  s.declarePublic("wz_arr") = Value::array(2);      // arrays, blocks and NIL are skipped
  s.declarePrivate("wz_nil");
  s.declarePrivate("wz_skip") = Value("not saved");  // excluded by mask
  s.declarePrivate("other") = Value(1);
  auto file = dir_ / "ZUNTA_wz.xpf";
  EXPECT_EQ(vars::saveMemory(s, file, {"wz_*", "nothing*"}, {"WZ_SK*"}), sampleVars().size());

  Store t;
  EXPECT_EQ(vars::restoreMemory(t, file), sampleVars().size());
  for (const auto& v : sampleVars()) {
    ASSERT_TRUE(t.exists(v.name)) << v.name;
    EXPECT_TRUE(same(*t.find(v.name), v.value)) << v.name << " " << t.find(v.name)->debugString();
  }
  EXPECT_FALSE(t.exists("wz_arr"));
  EXPECT_FALSE(t.exists("wz_nil"));
  EXPECT_FALSE(t.exists("wz_skip"));
  EXPECT_FALSE(t.exists("other"));
}

TEST_F(MemFile, RestoreIsAdditive) {
  auto file = dir_ / "kedupar.xpf";
  vars::writeMemFile(file, {{"KDU_DOK1", Value("new")}, {"KDU_DOK2", Value(2)}});
  Store s;
  s.declarePublic("kdu_dok1") = Value("old");
  s.declarePublic("keep") = Value("kept");
  {
    Store::Frame f(s);
    EXPECT_EQ(vars::restoreMemory(s, file), 2u);
    EXPECT_EQ(s.find("kdu_dok1")->str(), "new");
    EXPECT_EQ(s.scopeOf("kdu_dok1"), Scope::Public);
    EXPECT_EQ(s.find("kdu_dok2")->num(), 2);
    EXPECT_EQ(s.scopeOf("kdu_dok2"), Scope::Private);
    EXPECT_EQ(s.find("keep")->str(), "kept");
  }
  EXPECT_FALSE(s.exists("kdu_dok2"));  // a new variable was a private of the frame
  EXPECT_THROW(vars::restoreMemory(s, dir_ / "missing.xpf"), core::IoError);
}

TEST_F(MemFile, DamagedFileIsRefusedAndChangesNothing) {
  auto file = dir_ / "ZUNTA_pp.xpf";
  vars::writeMemFile(file, {{"SYMBOL_OB", Value("ABC")}, {"SYMBOL_WW", Value(3)}, {"SYMBOL_L", Value(true)}});
  const std::string good = slurp(file);
  ASSERT_EQ(vars::decodeMemFile(good, "x").size(), 3u);

  // Every single-bit flip and every truncation is detected.
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
      EXPECT_THROW(vars::decodeMemFile(bad, "x"), core::FormatError) << i << ":" << bit;
    }
    EXPECT_THROW(vars::decodeMemFile(good.substr(0, i), "x"), core::FormatError) << i;
  }
  EXPECT_THROW(vars::decodeMemFile(good + '\0', "x"), core::FormatError);

  for (const std::string& bad : {good.substr(0, good.size() - 5), good.substr(0, 30) + "\x01" + good.substr(31)}) {
    spit(file, bad);
    Store s;
    s.declarePublic("symbol_ob") = Value("old");
    try {
      vars::restoreMemory(s, file);
      ADD_FAILURE() << "damaged file accepted";
    } catch (const core::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.find("symbol_ob")->str(), "old");
    EXPECT_FALSE(s.exists("symbol_ww"));
    // An update refuses it too and leaves it as it was.
    EXPECT_THROW(vars::updateMemFile(file, {{"SYMBOL_OB", Value("x")}}), core::FormatError);
    EXPECT_EQ(slurp(file), bad);
  }
}

TEST_F(MemFile, UpdateReplacesOnlyTheGivenVariables) {
  auto file = dir_ / "ZUNTA_wz.xpf";
  vars::updateMemFile(file, {{"wz_pict", Value("999.99")}});  // a missing file is created
  vars::updateMemFile(file, {{"wz_jubil", Value(20)}, {"WZ_PICT", Value("99")}});
  auto got = vars::readMemFile(file);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "WZ_PICT");
  EXPECT_EQ(got[0].value.str(), "99");
  EXPECT_EQ(got[1].name, "WZ_JUBIL");
  EXPECT_EQ(got[1].value.num(), 20);
  EXPECT_THROW(vars::updateMemFile(file, {{"wz_arr", Value::array(1)}}), core::ArgumentError);
  // No temporary files are left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ZUNTA_wz.xpf", "ZUNTA_wz.xpf.lck"}));
}

TEST_F(MemFile, ConcurrentUpdatesFromTwoProcessesLoseNothing) {
  auto file = dir_ / "shared.xpf";
  constexpr int kRounds = 40;
  std::vector<pid_t> kids;
  for (int k = 0; k < 2; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      try {
        for (int i = 0; i < kRounds; ++i) {
          std::string p = "P" + std::to_string(k) + "_";
          vars::updateMemFile(file, {{p + std::to_string(i), Value(i)}, {p + "LAST", Value(i)}});
        }
      } catch (...) {
        rc = 1;
      }
      ::_exit(rc);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Store s;
  EXPECT_EQ(vars::restoreMemory(s, file), 2u * (kRounds + 1));
  for (int k = 0; k < 2; ++k) {
    std::string p = "P" + std::to_string(k) + "_";
    EXPECT_EQ(s.find(p + "LAST")->num(), kRounds - 1);
    for (int i = 0; i < kRounds; ++i) EXPECT_TRUE(s.exists(p + std::to_string(i))) << p << i;
  }
}

namespace {

pid_t deadPid() {
  pid_t kid = ::fork();
  if (kid == 0) ::_exit(0);
  int st = 0;
  ::waitpid(kid, &st, 0);
  return kid;
}

void touch(const fs::path& p, int ageSeconds) {
  std::ofstream(p) << "partial";
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
}

// A save removes what a killed save of the same file left, and nothing else.
TEST_F(MemFile, SaveRemovesTheTemporaryFilesOfKilledSaves) {
  const fs::path file = dir_ / "ZUNTA_pd.mem";
  const std::string dead = std::to_string(deadPid());
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    int age;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"ZUNTA_pd.mem." + dead + ".0badf00d.tmp", 120, true},     // killed save
      {"ZUNTA_pd.mem." + dead + ".0badf00e.tmp", 0, false},      // too young to judge
      {"ZUNTA_pd.mem." + alive + ".0badf00d.tmp", 120, false},   // its process runs
      {"OTHER.mem." + dead + ".0badf00d.tmp", 120, false},       // another file's
      {"ZUNTA_pd.mem." + dead + ".nothex00.tmp", 120, false},    // not our name
  };
  for (const auto& c : cases) touch(dir_ / c.name, c.age);
  vars::writeMemFile(file, {{"A", Value(1)}});
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir_ / c.name), !c.removed) << c.name;
}

}  // namespace
