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
#include "zntest/power_loss.hpp"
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
    save();
    const std::string after = contents();
    ASSERT_NE(before, after);
    const zntest::PowerLossRun run =
        zntest::crashAtEveryChange(dir_.string() + "*", changes, [&] { start(); }, save, [&] { return contents(); });
    ASSERT_GT(run.calls, 2);
    std::set<std::string> seen;
    for (long k = 1; k <= run.calls + 1; ++k) {
      SCOPED_TRACE("crash at change " + std::to_string(k) + " of " + std::to_string(run.calls));
      EXPECT_TRUE(zntest::crashedAsExpected(run, k));
      const std::string& now = run.after[static_cast<std::size_t>(k - 1)];
      EXPECT_TRUE(now == before || now == after) << now;
      // a save that returned is on disk
      if (run.whole(k)) { EXPECT_EQ(now, after); }
      seen.insert(now);
    }
    EXPECT_EQ(seen, (std::set<std::string>{before, after}));
  }
}

}  // namespace
