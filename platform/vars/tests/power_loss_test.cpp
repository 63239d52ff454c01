// Power loss at every write, flush and rename of a memory-file save: the
// file found afterwards is the complete old or the complete new one, and
// the new one once the save has returned.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "vars/memfile.hpp"
#include "zntest/temp_dir.hpp"

namespace fs = std::filesystem;
namespace fio = core::fio;
using core::Value;

namespace {

class MemFilePowerLoss : public ::testing::Test {
protected:
  fs::path file() const { return dir_ / "dane.mem"; }

  std::string contents() const {
    std::string out;
    try {
      for (auto& v : vars::readMemFile(file())) out += v.name + "=" + v.value.str() + "\n";
    } catch (const core::Error& e) {
      out = std::string("damaged: ") + e.what();
    }
    return out;
  }

  void start() {
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    vars::writeMemFile(file(), {{"IMIE", Value(std::string("Jan"))}, {"MIASTO", Value(std::string(3000, 'k'))}});
  }

  zntest::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

TEST_F(MemFilePowerLoss, ASaveIsOldOrNewAfterACrashAnywhere) {
  const std::vector<std::pair<const char*, std::function<void()>>> saves = {
      {"write", [&] { vars::writeMemFile(file(), {{"IMIE", Value(std::string("Anna"))}}); }},
      {"update", [&] { vars::updateMemFile(file(), {{"WIEK", Value(41.0)}}); }},
  };
  const unsigned changes = fio::kWrite | fio::kSync | fio::kTruncate | fio::kRename | fio::kUnlink;
  for (auto& [label, save] : saves) {
    SCOPED_TRACE(label);
    start();
    const std::string before = contents();
    long n;
    {
      fio::FaultScope count({changes, dir_.string() + "*", -1});
      save();
      n = count.calls();
    }
    const std::string after = contents();
    ASSERT_NE(before, after);
    ASSERT_GT(n, 2);
    std::set<std::string> seen;
    for (long k = 1; k <= n + 1; ++k) {
      SCOPED_TRACE("crash at change " + std::to_string(k) + " of " + std::to_string(n));
      start();
      const pid_t kid = ::fork();
      if (kid == 0) {
        fio::FaultScope power({changes, dir_.string() + "*", k, EIO, false, true, false, true});
        save();
        power.crash();
        ::_exit(0);
      }
      int st = 0;
      ASSERT_EQ(::waitpid(kid, &st, 0), kid);
      const std::string now = contents();
      EXPECT_TRUE(now == before || now == after) << now;
      // a save that returned is on disk
      if (k > n) { EXPECT_EQ(now, after); }
      seen.insert(now);
    }
    EXPECT_EQ(seen, (std::set<std::string>{before, after}));
  }
}

}  // namespace
