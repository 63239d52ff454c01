#include "core/file_io.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "zntest/child_process.hpp"
#include "zntest/share_mounts.hpp"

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
    // the last: the close gives back what the opener may still hold
    EXPECT_EQ(count.trace(),
              "write " + a + "\nsync " + a + "\nlock " + a + " w\nlock " + a + " u\nlock " + a + " u\n");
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

TEST_F(FileIo, AFaultOnwardFailsTheChosenCallAndEveryLaterOne) {
  fio::Fault full{fio::kWrite | fio::kSync | fio::kClose, "", 2, ENOSPC};
  full.onward = true;
  {
    fio::FaultScope f(full);
    EXPECT_EQ(writeFile("a.txt", "abc"), ENOSPC);  // the write passes, its flush and close fail
    EXPECT_EQ(f.injected(), 2);
    EXPECT_EQ(writeFile("b.txt", "abc"), ENOSPC);  // the disk stays full
    EXPECT_EQ(f.injected(), 5);
  }
  EXPECT_EQ(writeFile("b.txt", "abc"), 0);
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

namespace {

struct flock byteAt(short type, off_t at) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fl;
}

// True when a new open of the file may lock the byte (nobody holds it).
bool free(const std::string& path, off_t at) {
  const int fd = fio::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + path);
  struct flock fl = byteAt(F_WRLCK, at);
  const bool got = fio::lock(fd, F_OFD_SETLK, &fl) == 0;
  fio::close(fd);
  return got;
}

}  // namespace

// The locks an opener took are given back before its close through the
// lock call of the seam, so that a fault reaches it; its failure is the
// close's, and the descriptor is released all the same.
TEST_F(FileIo, TheClosesReleaseOfLocksGoesThroughTheSeamAndFailsAsTheClose) {
  const std::string p = dir + "/l";
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "the release fails" : "the release passes");
    const int fd = fio::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    struct flock fl = byteAt(F_WRLCK, 0);
    ASSERT_EQ(fio::lock(fd, F_OFD_SETLK, &fl), 0);
    fio::Fault f;
    f.ops = fio::kLock | fio::kClose;
    f.path = p;
    f.nth = failing ? 1 : -1;
    f.trace = true;
    fio::FaultScope scope(f);
    const int rc = fio::close(fd);
    const int err = errno;
    EXPECT_EQ(rc, failing ? -1 : 0);
    EXPECT_EQ(err, failing ? EIO : err);
    EXPECT_EQ(scope.trace(), "lock " + p + " u\nclose " + p + "\n");
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  }
  EXPECT_TRUE(free(p, 0));
}

// Locks belong to the open file, which a forked child's copy of a
// descriptor shares: the child's close of its copy gives back nothing,
// whether it locked through it or not, and the parent keeps its lock. The
// opener's close gives back every lock of its open file.
TEST_F(FileIo, AChildClosingAnInheritedDescriptorLeavesTheParentsLocks) {
  const std::string p = dir + "/l";
  for (const bool childLocks : {false, true}) {
    SCOPED_TRACE(childLocks ? "the child locks through it" : "the child only closes it");
    const int fd = fio::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    struct flock mine = byteAt(F_WRLCK, 0);
    ASSERT_EQ(fio::lock(fd, F_OFD_SETLK, &mine), 0);
    const int st = zntest::runChild([&] {
      struct flock its = byteAt(F_WRLCK, 10);
      if (childLocks && fio::lock(fd, F_OFD_SETLK, &its) != 0) throw std::runtime_error("the child's lock");
      if (fio::close(fd) != 0) throw std::runtime_error("the child's close");
    });
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << st;
    EXPECT_FALSE(free(p, 0));
    EXPECT_EQ(free(p, 10), !childLocks);
    EXPECT_EQ(fio::close(fd), 0);
    EXPECT_TRUE(free(p, 0));
    EXPECT_TRUE(free(p, 10));
  }
}

// On a share that hears of a file's last close late (its server lets go of
// the file's locks 30 ms after the client returned from the close), the
// opener's close gives its locks back itself: another workstation opening
// the file right after the close is never refused the lock.
TEST(FileIoOnAShare, AnOpenerRightAfterACloseIsNotRefusedItsLocks) {
  zntest::ShareOptions o;
  o.releaseDelayUs = 30000;
  zntest::ShareMounts share(2, o);
  if (!share.usable()) GTEST_SKIP() << "no FUSE share here: " << share.why();
  const std::string atA = (share.mount(0) / "f").string(), atB = (share.mount(1) / "f").string();
  constexpr int kRounds = 3;
  int go[2], told[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(told), 0);
  const pid_t other = zntest::startChild([&] {
    ::close(go[1]);
    ::close(told[0]);
    char c;
    while (::read(go[0], &c, 1) == 1 && c == 'c') {
      const int fd = fio::openShared(atB.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) throw std::runtime_error("open " + atB);
      struct flock fl = byteAt(F_WRLCK, 0);
      const char got = fio::lock(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
      if (fio::close(fd) != 0) throw std::runtime_error("close " + atB);
      if (::write(told[1], &got, 1) != 1) throw std::runtime_error("pipe");
    }
  });
  ::close(go[0]);
  ::close(told[1]);
  // a failed step ends the other workstation before the share goes
  struct Reap {
    pid_t pid;
    int go, told;
    ~Reap() {
      ::close(go);
      ::close(told);
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{other, go[1], told[0]};
  for (int r = 0; r < kRounds; ++r) {
    const int fd = fio::openShared(atA.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    struct flock fl = byteAt(F_WRLCK, 0);
    const bool locked = fio::lock(fd, F_OFD_SETLK, &fl) == 0;
    EXPECT_EQ(fio::close(fd), 0);
    ASSERT_TRUE(locked) << "round " << r;
    ASSERT_EQ(::write(go[1], "c", 1), 1);
    char got = 0;
    ASSERT_EQ(::read(told[0], &got, 1), 1);
    EXPECT_EQ(got, 'y') << "round " << r;
  }
  ::close(go[1]);
  reap.go = -1;
  const int st = zntest::waitChild(other);
  reap.pid = 0;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << st;
}

}  // namespace

namespace {

std::string slurp(const std::string& path) {
  std::string out;
  return fio::readAll(path.c_str(), out) == 0 ? out : std::string("<missing>");
}

// Every call of a tree's removal, a copy and a folder's making goes through
// the hook: failing each in turn, the call tells the injected error and a
// second try without the fault finishes the work.
TEST_F(FileIo, TreeCallsFailOneByOneAndAreFinishedOnTheNextTry) {
  auto makeTree = [&] {
    ASSERT_EQ(fio::makeDirs((dir + "/t/a/b").c_str()), 0);
    ASSERT_EQ(writeFile("t/a/b/x", "x"), 0);
    ASSERT_EQ(writeFile("t/a/y", "yy"), 0);
    ASSERT_EQ(fio::link((dir + "/t/a/y").c_str(), (dir + "/t/z").c_str()), 0);
  };
  const struct {
    const char* name;
    std::function<int()> call;
    std::function<void()> check;
  } cases[] = {
      {"removeAll", [&] { return fio::removeAll((dir + "/t").c_str()); },
       [&] { EXPECT_FALSE(fs::exists(dir + "/t")); }},
      {"makeDirs", [&] { return fio::makeDirs((dir + "/t/n1/n2/n3/").c_str()); },
       [&] { EXPECT_TRUE(fs::is_directory(dir + "/t/n1/n2/n3")); }},
      {"copyFile", [&] { return fio::copyFile((dir + "/t/a/y").c_str(), (dir + "/t/c").c_str(), true); },
       [&] {
         EXPECT_EQ(slurp(dir + "/t/c"), "yy");
         EXPECT_EQ(slurp(dir + "/t/a/y"), "yy");
         EXPECT_EQ(fs::status(dir + "/t/c").permissions(), fs::perms(0640));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeTree();
    ASSERT_EQ(fio::chmod((dir + "/t/a/y").c_str(), 0640), 0);
    long calls = 0;
    {
      fio::FaultScope count({fio::kAnyOp, dir + "/t*", -1});
      ASSERT_EQ(c.call(), 0);
      calls = count.calls();
    }
    c.check();
    ASSERT_GT(calls, 1);
    for (long k = 1; k <= calls; ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(fio::removeAll((dir + "/t").c_str()), 0);
      makeTree();
      ASSERT_EQ(fio::chmod((dir + "/t/a/y").c_str(), 0640), 0);
      {
        fio::FaultScope f({fio::kAnyOp, dir + "/t*", k, ENOSPC});
        const int rc = c.call();
        const int err = errno;
        EXPECT_EQ(f.injected(), 1);
        // only the close of a file that was only read may fail unharmed
        if (f.log() != "close " + dir + "/t/a/y\n") {
          EXPECT_EQ(rc, -1) << f.log();
          EXPECT_EQ(err, ENOSPC);
        }
      }
      EXPECT_EQ(c.call(), 0);
      c.check();
    }
    ASSERT_EQ(fio::removeAll((dir + "/t").c_str()), 0);
  }
}

TEST_F(FileIo, NamesAndFolders) {
  const std::string a = dir + "/a", d = dir + "/d";
  ASSERT_EQ(writeFile("a", "abc"), 0);
  EXPECT_EQ(fio::copyFile(a.c_str(), (dir + "/b").c_str(), false), 0);
  EXPECT_EQ(fio::copyFile(a.c_str(), (dir + "/b").c_str(), false), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(fio::mkdir(d.c_str()), 0);
  EXPECT_EQ(fio::makeDirs(d.c_str()), 0);  // there already
  EXPECT_EQ(fio::makeDirs((a + "/x").c_str()), -1);
  EXPECT_EQ(errno, ENOTDIR);
  // a file where a folder is needed is told so, the path itself or a folder
  // on its way, never as missing
  for (const std::string& path : {a, a + "/x/y"}) {
    try {
      fio::makeDirs(path, "test");
      ADD_FAILURE() << path;
    } catch (const core::Error& e) {
      EXPECT_EQ(core::errorText(e), "Plik " + a + " nie jest katalogiem !") << path;
    }
  }
  EXPECT_EQ(fio::remove(d.c_str()), 0);  // an empty folder
  EXPECT_EQ(fio::remove(d.c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fio::removeAll(d.c_str()), 0);  // nothing there
  ASSERT_EQ(fio::chmod(a.c_str(), 0444), 0);
  EXPECT_EQ(fio::addOwnerWrite(a.c_str()), 0);
  EXPECT_EQ(fs::status(a).permissions(), fs::perms(0644));
  struct timespec ts[2] = {{1000000000, 0}, {1000000000, 0}};
  EXPECT_EQ(fio::utimens(a.c_str(), ts), 0);
  struct stat st;
  ASSERT_EQ(fio::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  std::string t = dir + "/w.XXXXXX";
  ASSERT_NE(fio::mkdtemp(t.data()), nullptr);
  EXPECT_TRUE(fs::is_directory(t));
  fio::FaultScope f({fio::kMkdir | fio::kChmod, "", 0, EACCES, true});
  EXPECT_EQ(fio::mkdtemp(t.data()), nullptr);
  EXPECT_EQ(fio::chmod(a.c_str(), 0600), -1);
  EXPECT_EQ(f.trace(), "mkdir " + t + "\nchmod " + a + "\n");
}

TEST_F(FileIo, WholeTransfers) {
  const std::string a = dir + "/a";
  const int fd = fio::open(a.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  std::string one = "abc", two(100000, 'z');
  struct iovec iov[3] = {{one.data(), one.size()}, {nullptr, 0}, {two.data(), two.size()}};
  EXPECT_EQ(fio::pwritevFull(fd, iov, 3, 10), 0);
  EXPECT_EQ(fio::pwriteFull(fd, "0123456789", 10, 0), 0);
  std::string back(200000, '\0');
  EXPECT_EQ(fio::preadFull(fd, back.data(), back.size(), 0), 100013);
  back.resize(100013);
  EXPECT_EQ(back, "0123456789" + one + two);
  EXPECT_EQ(fio::writeFull(fd, "!", 1), 0);  // at the descriptor's offset, 0
  char c = 0;
  EXPECT_EQ(fio::readFull(fd, &c, 1), 1);
  EXPECT_EQ(c, '1');
  fio::close(fd);
}

}  // namespace

// A waiting lock behind another open's lock tells the watcher while it
// waits: the watcher gives it up (EAGAIN, nothing taken), or the holder lets
// go and the wait gets the lock; ended() closes each told wait once. The
// limit alone gives up too.
namespace {
struct Watcher : fio::LockWaitWatcher {
  std::function<bool(int)> answer;
  int calls = 0, ends = 0;
  std::string path;
  bool waiting(const std::string& p, int waitedMs) override {
    path = p;
    ++calls;
    return answer(waitedMs);
  }
  void ended() noexcept override { ++ends; }
};

struct flock byteLock(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 2;
  fl.l_len = 1;
  return fl;
}
}  // namespace

TEST_F(FileIo, AWatchedLockWaitIsToldAndMayBeGivenUp) {
  ASSERT_EQ(writeFile("t", "x"), 0);
  const std::string path = dir + "/t";
  const int holder = fio::open(path.c_str(), O_RDWR | O_CLOEXEC);
  const int waiter = fio::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_GE(waiter, 0);
  struct flock held = byteLock(F_WRLCK);
  ASSERT_EQ(fio::lock(holder, F_OFD_SETLK, &held), 0);
  Watcher w;
  fio::setLockWaitWatcher(&w);
  {
    SCOPED_TRACE("given up");
    w.answer = [&](int) { return w.calls < 3; };
    struct flock fl = byteLock(F_WRLCK);
    EXPECT_EQ(fio::lock(waiter, F_OFD_SETLKW, &fl), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(w.calls, 3);
    EXPECT_EQ(w.ends, 1);
    EXPECT_EQ(w.path, path);
  }
  {
    SCOPED_TRACE("the holder lets go");
    w.calls = w.ends = 0;
    w.answer = [&](int) {
      struct flock un = byteLock(F_UNLCK);
      EXPECT_EQ(fio::lock(holder, F_OFD_SETLK, &un), 0);
      return true;
    };
    struct flock fl = byteLock(F_WRLCK);
    EXPECT_EQ(fio::lock(waiter, F_OFD_SETLKW, &fl), 0);
    EXPECT_GE(w.calls, 1);
    EXPECT_EQ(w.ends, 1);
    struct flock again = byteLock(F_WRLCK);
    EXPECT_EQ(fio::lock(holder, F_OFD_SETLK, &again), -1) << "the waiter holds it now";
    struct flock un = byteLock(F_UNLCK);
    EXPECT_EQ(fio::lock(waiter, F_OFD_SETLK, &un), 0);
    ASSERT_EQ(fio::lock(holder, F_OFD_SETLK, &held), 0);
  }
  {
    SCOPED_TRACE("the limit");
    w.calls = w.ends = 0;
    w.answer = [](int) { return true; };
    fio::setLockWaitLimit(120);
    struct flock fl = byteLock(F_WRLCK);
    EXPECT_EQ(fio::lock(waiter, F_OFD_SETLKW, &fl), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(w.ends, w.calls > 0 ? 1 : 0);
    fio::setLockWaitLimit(-1);
  }
  {
    SCOPED_TRACE("a wait of single tries");
    w.calls = w.ends = 0;
    w.answer = [&](int) { return w.calls < 2; };
    {
      fio::LockWait lw(path);
      while (lw.goesOn()) {
      }
    }
    EXPECT_EQ(w.calls, 2);
    EXPECT_EQ(w.ends, 1);
  }
  fio::setLockWaitWatcher(nullptr);
  fio::close(waiter);
  fio::close(holder);
}

namespace {

// A share that takes O_DIRECT transfers in whole blocks only, its files read
// through the client's cache: a writer on one mount puts the number of each
// write in one of a few pages; readers on the other mount, all on one
// client, read the page of the last write told done. Each read begun after
// a write returned sees it (or a later one), whatever the client's other
// readers do meanwhile.
TEST(FileIoOnAShare, AReadSeesEveryWriteToldDoneBeforeItWhateverOtherReadersOfTheClientDo) {
  zntest::ShareOptions o;
  o.align = 512;
  zntest::ShareMounts share(2, o);
  if (!share.usable()) GTEST_SKIP() << "no FUSE share here: " << share.why();
  constexpr int kPages = 4, kReaders = 4, kWrites = 3000;
  constexpr std::size_t kPage = 4096;
  const std::string atA = (share.mount(0) / "f").string(), atB = (share.mount(1) / "f").string();
  {
    const std::string zeros(kPages * kPage, '\0');
    const int fd = fio::open((share.source() / "f").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fio::writeFull(fd, zeros.data(), zeros.size()), 0);
    ASSERT_EQ(fio::close(fd), 0);
  }
  struct Shared {
    std::atomic<long> told{0};
    std::atomic<int> done{0};
  };
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  Shared* sh = new (mem) Shared;
  auto at = [](long n) { return static_cast<off_t>((n % kPages) * kPage + (n / kPages % 8) * 512); };
  std::vector<pid_t> readers;
  std::vector<int> said;
  for (int r = 0; r < kReaders; ++r) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    readers.push_back(zntest::startChild([&, fds] {
      ::close(fds[0]);
      const int fd = fio::openShared(atB.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 || !fio::dropsCache(fd)) throw std::runtime_error("not opened through the cache");
      long reads = 0, stale = 0;
      while (!sh->done.load(std::memory_order_acquire)) {
        const long n = sh->told.load(std::memory_order_acquire);
        long v = 0;
        if (fio::preadFull(fd, &v, sizeof v, at(n)) != static_cast<ssize_t>(sizeof v))
          throw std::runtime_error("read");
        ++reads;
        if (v < n) ++stale;
      }
      fio::close(fd);
      const std::string out = std::to_string(reads) + " " + std::to_string(stale);
      (void)!::write(fds[1], out.data(), out.size());
    }));
    ::close(fds[1]);
    said.push_back(fds[0]);
  }
  const int fd = fio::openShared(atA.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (long n = 1; n <= kWrites; ++n) {
    ASSERT_EQ(fio::pwriteFull(fd, &n, sizeof n, at(n)), 0);
    sh->told.store(n, std::memory_order_release);
  }
  sh->done.store(1, std::memory_order_release);
  EXPECT_EQ(fio::close(fd), 0);
  for (int r = 0; r < kReaders; ++r) {
    std::string out;
    char buf[64];
    for (ssize_t n; (n = ::read(said[static_cast<std::size_t>(r)], buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
    ::close(said[static_cast<std::size_t>(r)]);
    const int st = zntest::waitChild(readers[static_cast<std::size_t>(r)]);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "reader " << r << " status " << st;
    long reads = 0, stale = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%ld %ld", &reads, &stale), 2) << "reader " << r << ": " << out;
    EXPECT_EQ(stale, 0) << "reader " << r << ": " << stale << " of " << reads << " reads found a write told done before them missing";
  }
  ::munmap(mem, sizeof(Shared));
}

}  // namespace
