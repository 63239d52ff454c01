#include "core/file_io.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fio = core::fio;
namespace fs = std::filesystem;

namespace {

struct FileIo : ::testing::Test {
  std::string dir;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "core_fio_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  int writeFile(const std::string& name, const std::string& text) {
    int fd = fio::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = 0;
    if (fio::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) err = errno;
    if (fio::fsync(fd) != 0 && !err) err = errno;
    if (fio::close(fd) != 0 && !err) err = errno;
    return err;
  }
};

TEST_F(FileIo, CountsAndFailsTheNthMatchingCall) {
  {
    fio::FaultScope count({fio::kWrite | fio::kSync | fio::kLock, "", -1, EIO, true});
    EXPECT_EQ(writeFile("a.txt", "abc"), 0);
    EXPECT_EQ(count.calls(), 2);
    EXPECT_EQ(count.injected(), 0);
    const int fd = fio::open((dir + "/a.txt").c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_len = 1;
    EXPECT_EQ(fio::lock(fd, F_OFD_SETLK, &fl), 0);
    fl.l_type = F_UNLCK;
    EXPECT_EQ(fio::lock(fd, F_OFD_SETLK, &fl), 0);
    fio::close(fd);
    const std::string a = dir + "/a.txt";
    EXPECT_EQ(count.trace(), "write " + a + "\nsync " + a + "\nlock " + a + " w\nlock " + a + " u\n");
  }
  struct Case {
    unsigned ops;
    long nth;
    int error;
  } cases[] = {{fio::kWrite, 1, ENOSPC}, {fio::kWrite | fio::kSync, 2, EIO}, {fio::kOpen, 0, EACCES}};
  for (const auto& c : cases) {
    fio::FaultScope f({c.ops, "", c.nth, c.error});
    EXPECT_EQ(writeFile("b.txt", "abc"), c.error);
    EXPECT_EQ(f.injected(), 1);
  }
  EXPECT_EQ(writeFile("b.txt", "abc"), 0);  // the hook is gone with its scope
}

TEST_F(FileIo, MatchesDescriptorsAndRenamesByPath) {
  fio::FaultScope f({fio::kAnyOp, "*.cdx", 0, ENOSPC});
  EXPECT_EQ(writeFile("t.dbf", "x"), 0);
  EXPECT_EQ(writeFile("t.cdx", "x"), ENOSPC);
  EXPECT_EQ(fio::rename((dir + "/t.dbf").c_str(), (dir + "/u.cdx").c_str()), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(fs::exists(dir + "/t.dbf"));
  EXPECT_NE(f.log().find("rename " + dir + "/t.dbf"), std::string::npos);
}

TEST_F(FileIo, AFailedCloseStillReleasesTheDescriptor) {
  int fd = fio::open((dir + "/c").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  {
    fio::FaultScope f({fio::kClose, "", 0, EIO});
    EXPECT_EQ(fio::close(fd), -1);
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(fio::syncDir(dir.c_str()), 0);
  EXPECT_EQ(fio::syncParent(dir + "/c"), 0);
}

}  // namespace
