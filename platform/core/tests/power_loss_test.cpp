// The seam's power loss: what was not flushed is gone after a crash, what
// was flushed stays, and a rename holds only once its directory is flushed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/file_io.hpp"
#include "zntest/power_loss.hpp"
#include "zntest/temp_dir.hpp"

namespace fio = core::fio;
namespace fs = std::filesystem;

namespace {

class PowerLoss : public ::testing::Test {
protected:
  std::string path(const char* name) const { return (dir_ / name).string(); }

  // The file's bytes; none when it is missing.
  static std::optional<std::string> bytes(const std::string& p) {
    std::string out;
    if (fio::readAll(p.c_str(), out) != 0) return std::nullopt;
    return out;
  }

  static void put(const std::string& p, const std::string& data, bool sync, int flags = O_TRUNC) {
    const int fd = fio::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fio::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    if (sync) { ASSERT_EQ(fio::fsync(fd), 0); }
    ASSERT_EQ(fio::close(fd), 0);
  }

  fio::Fault powerLoss() const { return {fio::kAnyOp, dir_.string() + "*", -1, EIO, false, false, false, true}; }

  zntest::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

TEST_F(PowerLoss, WritesSinceTheLastFlushAreDropped) {
  put(path("a"), "old", true);
  put(path("b"), "old", true);
  put(path("c"), "kept", true);
  const std::string outside = (fs::temp_directory_path() / ("zn_power_outside_" + std::to_string(::getpid()))).string();
  {
    fio::FaultScope power(powerLoss());
    put(path("a"), "new", false);             // not flushed: back to the old bytes
    put(path("b"), "new", true);              // flushed: stays
    put(path("b"), "+more", false, O_APPEND);  // ... but not what came after
    put(path("n"), "fresh", false);           // a new file never flushed: gone
    put(outside, "other", false);             // not a matching file: untouched
    const int fd = fio::open(path("c").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(fio::ftruncate(fd, 1), 0);      // a truncation is a change too
    fio::close(fd);
    power.crash();
  }
  EXPECT_EQ(bytes(path("a")), "old");
  EXPECT_EQ(bytes(path("b")), "new");
  EXPECT_EQ(bytes(path("n")), std::nullopt);
  EXPECT_EQ(bytes(path("c")), "kept");
  EXPECT_EQ(bytes(outside), "other");
  fs::remove(outside);
}

TEST_F(PowerLoss, ARenameHoldsOnceItsDirectoryIsFlushed) {
  for (bool dirSynced : {false, true}) {
    SCOPED_TRACE(dirSynced ? "directory flushed" : "directory not flushed");
    put(path("t"), "old", true);
    {
      fio::FaultScope power(powerLoss());
      put(path("t.tmp"), "new", true);
      ASSERT_EQ(fio::rename(path("t.tmp").c_str(), path("t").c_str()), 0);
      if (dirSynced) { ASSERT_EQ(fio::syncParent(path("t")), 0); }
      power.crash();
    }
    EXPECT_EQ(bytes(path("t")), dirSynced ? "new" : "old");
  }
}

// The mode catches a writer that renames before it flushes: the crash after
// the rename leaves the target empty, where the safe replacement leaves the
// old or the new file at every point.
TEST_F(PowerLoss, ItTellsASafeReplacementFromAnUnsafeOne) {
  auto unsafe = [&] {
    put(path("t.tmp"), "new", false);
    fio::rename(path("t.tmp").c_str(), path("t").c_str());
    fio::syncParent(path("t"));
    const int fd = fio::open(path("t").c_str(), O_RDONLY | O_CLOEXEC);
    fio::fsync(fd);
    fio::close(fd);
  };
  auto safe = [&] { fio::replaceFile(path("t"), "new", "test"); };
  auto seen = [&](const std::function<void()>& save) {
    const unsigned changes = fio::kWrite | fio::kSync | fio::kTruncate | fio::kRename | fio::kUnlink | fio::kOpen;
    const zntest::PowerLossRun run = zntest::crashAtEveryChange(
        dir_.string() + "*", changes, [&] { put(path("t"), "old", true); }, save,
        [&] { return bytes(path("t")).value_or("(missing)"); });
    for (long k = 1; k <= run.calls + 1; ++k) EXPECT_TRUE(zntest::crashedAsExpected(run, k)) << k;
    return std::set<std::string>(run.after.begin(), run.after.end());
  };
  EXPECT_EQ(seen(safe), (std::set<std::string>{"old", "new"}));
  EXPECT_TRUE(seen(unsafe).count("")) << "the unsafe writer was not caught";
}

}  // namespace
