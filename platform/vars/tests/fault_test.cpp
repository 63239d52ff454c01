// Storage faults at every file call of a memory-file save: the file is
// afterwards the complete old or the complete new one, and a save that did
// not happen was reported as an error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "vars/memfile.hpp"

namespace fs = std::filesystem;
namespace fio = core::fio;
using core::Value;
using vars::MemVar;

namespace {

class MemFileFault : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vars-fault-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;

  fs::path file() const { return dir_ / "dane.mem"; }

  // The variables as read back, one "name=value" text each; "damaged" when
  // the file cannot be read.
  std::vector<std::string> contents() const {
    std::vector<std::string> out;
    try {
      for (auto& v : vars::readMemFile(file())) out.push_back(v.name + "=" + v.value.str());
    } catch (const core::Error& e) {
      out.push_back(std::string("damaged: ") + e.what());
    }
    return out;
  }

  std::set<std::string> files() const {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }

  void start() {
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    vars::writeMemFile(file(), {{"IMIE", Value(std::string("Jan"))}, {"MIASTO", Value(std::string(3000, 'k'))}});
  }

  void everyCallFails(const std::function<void()>& save) {
    start();
    const auto before = contents();
    long calls;
    {
      fio::FaultScope count({fio::kAnyOp, dir_.string() + "*", -1, 0});
      save();
      calls = count.calls();
    }
    const auto after = contents();
    const auto names = files();
    ASSERT_NE(before, after);
    ASSERT_GT(calls, 3);
    for (int error : {ENOSPC, EIO}) {
      for (long k = 1; k <= calls; ++k) {
        start();
        bool reported = false;
        std::string failed;
        {
          fio::FaultScope fault({fio::kAnyOp, dir_.string() + "*", k, error});
          try {
            save();
          } catch (const core::Error& e) {
            reported = true;
            EXPECT_NE(std::string(e.what()).find(std::strerror(error)), std::string::npos) << e.what();
          }
          failed = fault.log();
        }
        SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls) + " failing with " +
                     std::strerror(error) + ": " + failed);
        const auto now = contents();
        EXPECT_TRUE(now == before || now == after);
        if (!reported) { EXPECT_EQ(now, after) << "the save failed and was not reported"; }
        // Nothing is left beside the file unless removing it was what failed.
        const auto left = files();
        if (failed.rfind("unlink", 0) != 0) {
          EXPECT_TRUE(std::includes(names.begin(), names.end(), left.begin(), left.end())) << *left.rbegin();
        }
      }
    }
  }
};

TEST_F(MemFileFault, SaveIsAllOrNothing) {
  everyCallFails([&] {
    vars::writeMemFile(file(), {{"IMIE", Value(std::string("Anna"))}, {"WIEK", Value(41.0)},
                                {"NOTA", Value(std::string(70000, 'n'))}});
  });
}

TEST_F(MemFileFault, UpdateIsAllOrNothing) {
  everyCallFails([&] { vars::updateMemFile(file(), {{"IMIE", Value(std::string("Ewa"))}}); });
}

}  // namespace
