// Several processes on one suite root.
#include <fcntl.h>
#include <signal.h>

#include <thread>

#include "suite_fixture.hpp"

namespace {

using suitetest::Pipe;
using suitetest::SuiteDir;
namespace fs = std::filesystem;

class Workstations : public SuiteDir {
protected:
  void SetUp() override {
    SuiteDir::SetUp();
    makeSuite({"STATUS", "RAPORT", "UPR_OPER"});
    auto rt = runtime();
    ASSERT_TRUE(rt->OPEN_SET_("STATUS", "E"));
    dbf::Area& st = *rt->workspace().current();
    for (int k = 1; k <= 3; ++k) {
      st.appendBlank();
      st.put("kod_stat", k);
      st.commit();
    }
  }
};

TEST_F(Workstations, ExclusiveAndSharedExcludeEachOther) {
  for (const char* held : {"S", "E"}) {
    const char* wanted = std::string(held) == "S" ? "E" : "S";
    Pipe ready, done;
    pid_t child = spawn([&] {
      auto rt = runtime();
      if (!rt->OPEN_SET_("STATUS", held)) return 1;
      ready.signal();
      done.waitSignal();
      return 0;
    });
    ASSERT_TRUE(ready.waitSignal());
    {
      auto rt = runtime();
      EXPECT_FALSE(rt->OPEN_SET_("RAPORT|STATUS", std::string("S") + wanted)) << held;
      EXPECT_FALSE(rt->TEST_OPEN_("RAPORT"));
      if (std::string(held) == "S") {
        EXPECT_TRUE(rt->OPEN_SET_("STATUS", "S"));
      }
    }
    done.signal();
    EXPECT_EQ(wait(child), 0);
    auto rt = runtime();
    EXPECT_TRUE(rt->OPEN_SET_("STATUS", wanted));
  }
}

TEST_F(Workstations, RecordLockHeldElsewhereFailsAtOnce) {
  Pipe ready, done;
  pid_t child = spawn([&] {
    auto rt = runtime();
    if (!rt->OPEN_SET_("STATUS", "S")) return 1;
    if (!rt->REC_LOCK_(2)) return 2;
    ready.signal();
    done.waitSignal();
    return 0;
  });
  ASSERT_TRUE(ready.waitSignal());
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("STATUS", "S"));
  EXPECT_FALSE(rt->REC_LOCK_(2));
  EXPECT_FALSE(rt->FILE_LOCK_());
  EXPECT_TRUE(rt->REC_LOCK_(1));
  // a new lock releases the previous one in that table
  EXPECT_TRUE(rt->REC_LOCK_(3));
  EXPECT_FALSE(rt->workspace().current()->table().isLocked(1));
  EXPECT_FALSE(rt->REC_LOCK_(99));
  done.signal();
  EXPECT_EQ(wait(child), 0);
  EXPECT_TRUE(rt->REC_LOCK_(2));
  rt->DB_UNLOCK_(1);
  EXPECT_TRUE(rt->FILE_LOCK_());
}

TEST_F(Workstations, SemaphoreSerialisesGuardedUpdates) {
  const fs::path log = root_ / "log.txt";
  constexpr int kRounds = 40;
  auto worker = [&](char id) {
    return [&, id] {
      auto rt = runtime();
      if (!rt->OPEN_SET_("STATUS", "S")) return 1;
      int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
      dbf::Area& st = *rt->workspace().current();
      for (int i = 0; i < kRounds; ++i) {
        if (!rt->SEMAF_T(true)) return 2;
        char in[2] = {id, '<'};
        (void)!::write(fd, in, 2);
        st.goTo(1);
        if (!rt->REC_LOCK_()) return 3;
        st.skip(0);
        const double v = st.get("kod_stat").num();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        st.put("kod_stat", v + 1);
        rt->DB_UNLOCK_(1);
        char out[2] = {id, '>'};
        (void)!::write(fd, out, 2);
        rt->SEMAF_F(true);
      }
      ::close(fd);
      return 0;
    };
  };
  pid_t a = spawn(worker('a'));
  pid_t b = spawn(worker('b'));
  EXPECT_EQ(wait(a), 0);
  EXPECT_EQ(wait(b), 0);
  std::ifstream in(log);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(s.size(), 4u * 2 * kRounds);
  for (std::size_t i = 0; i < s.size(); i += 4) {
    EXPECT_EQ(s[i + 1], '<') << i;
    EXPECT_EQ(s[i + 3], '>') << i;
    EXPECT_EQ(s[i], s[i + 2]) << "interleaved at " << i;
  }
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("STATUS", "S"));
  rt->workspace().current()->goTo(1);
  EXPECT_EQ(rt->workspace().current()->get("kod_stat").num(), 1 + 2 * kRounds);
}

TEST_F(Workstations, KilledHolderFreesSemaphoreAndSlot) {
  Pipe ready;
  pid_t child = spawn([&] {
    auto rt = runtime();
    if (!rt->SEMAF_T(true)) return 1;
    rt->NET_INI_("MERVO", false);
    ready.signal();
    for (;;) ::pause();
  });
  ASSERT_TRUE(ready.waitSignal());
  suite::RuntimeOptions o = options();
  o.semaphoreTry = std::chrono::milliseconds(50);
  suite::Runtime rt(o);
  EXPECT_FALSE(rt.SEMAF_T(false));
  EXPECT_EQ(rt.NET_INI_("MERVO", true), 1);
  ::kill(child, SIGKILL);
  wait(child);
  EXPECT_TRUE(rt.SEMAF_T(false));
  EXPECT_TRUE(rt.SEMAF_T(false));  // nested
  rt.SEMAF_F();
  EXPECT_TRUE(rt.semaphoreHeld());
  rt.SEMAF_F();
  EXPECT_FALSE(rt.semaphoreHeld());
  EXPECT_EQ(rt.NET_INI_("MERVO", true), 0);
}

TEST_F(Workstations, RegistryCountsOtherLiveWorkstations) {
  auto rt = runtime();
  EXPECT_EQ(rt->NET_INI_("MERVO", false), 0);
  EXPECT_EQ(rt->NET_INI_("MERVO", true), 0);
  constexpr int kOthers = 3;
  std::vector<pid_t> kids;
  std::vector<std::unique_ptr<Pipe>> ready(kOthers), done(kOthers);
  for (int i = 0; i < kOthers; ++i) {
    ready[i] = std::make_unique<Pipe>();
    done[i] = std::make_unique<Pipe>();
    kids.push_back(spawn([&, i] {
      auto r = runtime();
      r->NET_INI_("mervo", false);
      ready[i]->signal();
      done[i]->waitSignal();
      return 0;
    }));
  }
  for (auto& p : ready) ASSERT_TRUE(p->waitSignal());
  EXPECT_EQ(rt->NET_INI_("MERVO", true), kOthers);
  // another key is another registry
  auto other = runtime();
  EXPECT_EQ(other->NET_INI_("KEDU", true), 0);
  done[0]->signal();
  wait(kids[0]);
  EXPECT_EQ(rt->NET_INI_("MERVO", true), kOthers - 1);
  ::kill(kids[1], SIGKILL);
  wait(kids[1]);
  EXPECT_EQ(rt->NET_INI_("MERVO", true), kOthers - 2);
  done[2]->signal();
  wait(kids[2]);
  EXPECT_EQ(rt->NET_INI_("MERVO", true), 0);
}

TEST_F(Workstations, RegistryCallsCloseTheLibraryTables) {
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("STATUS|RAPORT|UPR_OPER", "SSS"));
  rt->NET_INI_("MERVO", false);
  EXPECT_TRUE(rt->TEST_OPEN_("STATUS"));
  EXPECT_FALSE(rt->TEST_OPEN_("RAPORT"));
  EXPECT_FALSE(rt->TEST_OPEN_("UPR_OPER"));
  EXPECT_TRUE(rt->OPEN_SET_("RAPORT|UPR_OPER", "ss"));
}

TEST_F(Workstations, ProcessNamesAreUnique) {
  auto rt = runtime();
  const std::string mine = rt->NAZWA_PROCESU();
  EXPECT_EQ(rt->NAZWA_PROCESU(), mine);
  Pipe got;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = spawn([&] {
    auto r = runtime();
    std::string n = r->NAZWA_PROCESU();
    (void)!::write(fds[1], n.data(), n.size());
    return 0;
  });
  EXPECT_EQ(wait(child), 0);
  char buf[32] = {};
  (void)!::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_NE(std::string(buf), mine);
  EXPECT_EQ(std::string(buf).size(), mine.size());
  // a second runtime of this process is another name
  auto rt2 = runtime();
  EXPECT_NE(rt2->NAZWA_PROCESU(), mine);
}

}  // namespace
