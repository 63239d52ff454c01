// zunta on a terminal while this test, another process, holds the register's
// append lock: the new entry of the day list waits at most --czekaj seconds,
// a wait box names the file and Esc, Esc gives the wait up sooner, and in
// both cases the clerk is told the place is in use and nothing is stored.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "zntest/terminal.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";
constexpr const char* kRight = "\x1bOC";
constexpr const char* kIns = "\x1b[2~";
constexpr const char* kF8 = "\x1b[19~";
constexpr const char* kInUse = "Pozycja jest używana na innym stanowisku - spróbuj później !";
constexpr const char* kBox = "Plik czas_p.dbf jest zajęty na innym stanowisku - czekam";

class OnTerminal : public zntest::Session {
public:
  OnTerminal(const fs::path& root, const std::string& wait)
      : Session(ZN_ZUNTA_EXE, {"--root", root.string(), "--czekaj", wait},
                {{"ZN_SETTINGS_DIR", upgrade::demo::settingsDir(root).string()}}) {}
};

fs::path registerFile(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (core::LOWER(e.path().filename().string()) == "czas_p.dbf") return e.path();
  return {};
}

// The register's record count as its header holds it.
std::uint32_t recordCount(const fs::path& file) {
  auto p = testkit::makeProgram(file.parent_path().parent_path());
  EXPECT_TRUE(p->runtime().OPEN_SET_("CZAS_P", "S"));
  dbf::Area* a = p->app().ws.find("CZAS_P");
  const std::uint32_t n = a ? a->table().recordCount(true) : 0;
  p->runtime().CLOSE_SET_("CZAS_P");
  return n;
}

// The append lock of the register held by this process, as a stalled
// workstation would hold it.
class AppendLockHeld {
public:
  explicit AppendLockHeld(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = (off_t(1) << 62) + 2;
    fl.l_len = 1;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  ~AppendLockHeld() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return held_; }

private:
  int fd_;
  bool held_ = false;
};

struct Case {
  const char* name;
  const char* wait;  // --czekaj
  bool esc;          // Esc in the wait box
};

TEST(LockWait, ANewEntryBehindAForeignAppendLockEndsInUseAndStoresNothing) {
  const Case cases[] = {{"the bound", "1", false}, {"Esc", "3600", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = testkit::copyDemo();
    const fs::path file = registerFile(root);
    ASSERT_FALSE(file.empty());
    const std::uint32_t before = recordCount(file);
    {
      auto lock = std::make_unique<AppendLockHeld>(file);
      ASSERT_TRUE(lock->held());
      OnTerminal z(root, c.wait);
      ASSERT_TRUE(z.waitFor("Parametry"));
      ASSERT_TRUE(z.type({kRight, kRight, kRight, kRight, kEnter, kEnter, "0", "1", "1", "2", "2", "0", "2", "6", kEnter,
                          kEnter, kF8, kIns, kEnter, kEnter}));
      if (c.esc) {
        ASSERT_TRUE(z.waitFor(kBox));
        ASSERT_TRUE(z.type({kEsc}));
      }
      EXPECT_TRUE(z.waitFor(kInUse));
      lock.reset();  // the other station goes
      const int status = z.end();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(recordCount(file), before);
    fs::remove_all(root);
  }
}

}  // namespace
