// A table set that cannot be opened says why, naming the file, and only a
// table really held elsewhere is blamed on another workstation.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "suite/scoped.hpp"
#include "suite_fixture.hpp"

namespace {

using suitetest::Pipe;
using suitetest::SuiteDir;
namespace fs = std::filesystem;

constexpr const char* kHeldText = "jest ux`ywany na wyl`a`cznos`c` na innym stanowisku !";

class OpenFailures : public SuiteDir {
protected:
  void SetUp() override {
    SuiteDir::SetUp();
    makeSuite({"STATUS", "SLOWNIK", "RAPORT"});
  }
  bool told(std::string_view text) const {
    for (const auto& l : messages_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static void writeByte(const fs::path& file, std::streamoff at, char b) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.put(b);
  }
};

TEST_F(OpenFailures, EachReasonIsToldWithItsFile) {
  struct Case {
    const char* what;
    const char* table;
    std::function<void()> damage;
    suite::OpenReason reason;
    std::string told;  // a part of the message
  };
  const std::string slownik = tableFile("SLOWNIK").filename().string();
  const Case cases[] = {
      {"not in the catalogue", "NOSUCH", [] {}, suite::OpenReason::NotCatalogued, "nie jest zarejestrowana"},
      {"file missing", "RAPORT", [&] { fs::remove(tableFile("RAPORT")); }, suite::OpenReason::Missing,
       "Brak pliku " + (root_ / "raport.dbf").string()},
      {"version byte damaged", "SLOWNIK", [&] { writeByte(tableFile("SLOWNIK"), 0, '\x7f'); },
       suite::OpenReason::Damaged, slownik + " jest uszkodzony"},
      {"directory where the table should be", "STATUS",
       [&] {
         fs::remove(tableFile("STATUS"));
         fs::create_directory(tableFile("STATUS"));
       },
       suite::OpenReason::Io, "Bl`a`d odczytu lub zapisu pliku " + tableFile("STATUS").string()},
      {"catalogue directory leading out", "SLOWNIK",
       [&] {
         auto dbp = dbf::Table::open((root_ / "mervo.dbp").string(), dbf::Share::Exclusive);
         std::vector<char> rec(dbp->recordLength());
         for (std::uint32_t r = 1; r <= dbp->recordCount(); ++r) {
           ASSERT_TRUE(dbp->readRecord(r, rec.data()));
           dbp->putField(rec.data(), 0, core::Value("..\\elsewhere\\"));
           dbp->writeRecord(r, rec.data());
         }
       },
       suite::OpenReason::Refused, "wychodzi poza dozwolony zakres"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    auto rt = runtime();
    messages_.clear();
    EXPECT_FALSE(rt->OPEN_SET_(c.table, "S"));
    EXPECT_EQ(rt->lastOpenFailure().reason, c.reason) << rt->lastOpenFailure().detail;
    EXPECT_TRUE(told(c.told)) << (messages_.empty() ? "" : messages_.back());
    EXPECT_FALSE(told("na innym stanowisku"));
  }
}

TEST_F(OpenFailures, UnwritableFileIsAnIoError) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes any file";
  ::chmod(tableFile("SLOWNIK").c_str(), 0444);
  auto rt = runtime();
  EXPECT_FALSE(rt->OPEN_SET_("SLOWNIK", "S"));
  EXPECT_EQ(rt->lastOpenFailure().reason, suite::OpenReason::Io);
  EXPECT_TRUE(told("Bl`a`d odczytu lub zapisu pliku " + tableFile("SLOWNIK").string()));
  EXPECT_FALSE(told("na innym stanowisku"));
}

TEST_F(OpenFailures, DamagedIndexIsNeverBlamedOnAnotherWorkstation) {
  {
    auto rt = runtime();
    ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK", "S"));
  }
  const fs::path cdx = tableFile("SLOWNIK").replace_extension(".cdx");
  ASSERT_TRUE(fs::exists(cdx));
  for (std::streamoff at : {0, 4, 8, 512, 520}) writeByte(cdx, at, '\x5a');
  auto rt = runtime();
  messages_.clear();
  if (!rt->OPEN_SET_("SLOWNIK", "S")) {
    EXPECT_NE(rt->lastOpenFailure().reason, suite::OpenReason::Held);
    EXPECT_FALSE(rt->lastOpenFailure().file.empty());
    EXPECT_FALSE(told("na innym stanowisku"));
  } else {
    // made again from the table: the operator is told, with the file
    EXPECT_TRUE(told("Indeks tabeli SLOWNIK byl` uszkodzony")) << ::testing::PrintToString(messages_);
    EXPECT_TRUE(told(cdx.filename().string()));
  }
}

TEST_F(OpenFailures, HeldElsewhereIsToldAndQuietOpensKeepTheReason) {
  Pipe ready, done;
  const pid_t pid = spawn([&] {
    dbf::Workspace ws;
    ws.setAutoIndex(false);
    ws.open(tableFile("STATUS").string(), "STATUS", dbf::Share::Exclusive);
    ready.signal();
    done.waitSignal();
    return 0;
  });
  ASSERT_TRUE(ready.waitSignal());
  auto rt = runtime();
  {
    suite::Runtime::QuietOpen quiet(*rt);
    EXPECT_FALSE(rt->OPEN_SET_("SLOWNIK | STATUS", "SS"));
    EXPECT_TRUE(messages_.empty());
  }
  EXPECT_EQ(rt->lastOpenFailure().reason, suite::OpenReason::Held);
  EXPECT_EQ(rt->lastOpenFailure().table, "STATUS");
  EXPECT_TRUE(rt->tellOpenFailure());
  EXPECT_TRUE(told(kHeldText));
  EXPECT_TRUE(told("Nie mox`na otworzyc` tabeli STATUS !"));
  done.signal();
  EXPECT_EQ(wait(pid), 0);
  EXPECT_TRUE(rt->OPEN_SET_("STATUS", "S"));
  EXPECT_EQ(rt->lastOpenFailure().reason, suite::OpenReason::None);
  EXPECT_FALSE(rt->tellOpenFailure());
}

// Only a table open alone elsewhere is told as held exclusively: behind a
// process stopped in the middle of its open (holding the open gate), or
// another's lock on that gate, the file is told busy, once the wait for it
// runs out.
TEST_F(OpenFailures, AStalledOpenerIsToldBusyNotExclusive) {
  const std::string status = tableFile("STATUS").string();
  struct Case {
    const char* what;
    std::function<void()> hold;  // in the other process, before it signals
    const char* told;
    const char* notTold;
  };
  const Case cases[] = {
      {"open alone", [&] {
         static dbf::Workspace ws;
         ws.setAutoIndex(false);
         ws.open(status, "STATUS", dbf::Share::Exclusive);
       },
       kHeldText, "zaje`ty"},
      {"the open gate locked", [&] {
         const int fd = ::open(status.c_str(), O_RDWR | O_CLOEXEC);
         struct flock fl {};
         fl.l_type = F_WRLCK;
         fl.l_whence = SEEK_SET;
         fl.l_start = (off_t(1) << 62) + 1;
         fl.l_len = 1;
         if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &fl) != 0) throw std::runtime_error("gate");
       },
       "jest zaje`ty na innym stanowisku - spro`buj po`z`niej !", "wyl`a`cznos`c`"},
  };
  core::fio::setLockWaitLimit(0);
  struct Unlimited {
    ~Unlimited() { core::fio::setLockWaitLimit(-1); }
  } unlimited;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe ready, done;
    const pid_t pid = spawn([&] {
      c.hold();
      ready.signal();
      done.waitSignal();
      return 0;
    });
    ASSERT_TRUE(ready.waitSignal());
    auto rt = runtime();
    messages_.clear();
    EXPECT_FALSE(rt->OPEN_SET_("STATUS", "S"));
    EXPECT_EQ(rt->lastOpenFailure().reason, suite::OpenReason::Held);
    EXPECT_TRUE(told(c.told)) << ::testing::PrintToString(messages_);
    EXPECT_FALSE(told(c.notTold)) << ::testing::PrintToString(messages_);
    EXPECT_TRUE(told("Plik " + status)) << ::testing::PrintToString(messages_);
    done.signal();
    EXPECT_EQ(wait(pid), 0);
  }
  // a process stopped in its open, inside the gate (at its first read of
  // the header)
  const pid_t opener = spawn([&] {
    core::fio::Fault f{core::fio::kRead, status, 1};
    f.stop = true;
    core::fio::FaultScope stop(f);
    dbf::Workspace ws;
    ws.setAutoIndex(false);
    ws.open(status, "STATUS", dbf::Share::Shared);
    return 0;
  });
  int st = 0;
  ASSERT_EQ(::waitpid(opener, &st, WUNTRACED), opener);
  ASSERT_TRUE(WIFSTOPPED(st));
  auto rt = runtime();
  messages_.clear();
  EXPECT_FALSE(rt->OPEN_SET_("STATUS", "S"));
  EXPECT_TRUE(told("jest zaje`ty na innym stanowisku - spro`buj po`z`niej !")) << ::testing::PrintToString(messages_);
  EXPECT_FALSE(told("wyl`a`cznos`c`"));
  ::kill(opener, SIGCONT);
  EXPECT_EQ(wait(opener), 0);
  EXPECT_TRUE(rt->OPEN_SET_("STATUS", "S"));
}

// Each set open looks at the directories afresh: a table another workstation
// renamed since the last open is found under its new name, one it removed is
// told missing.
TEST_F(OpenFailures, TablesChangedElsewhereBetweenTwoSetOpensAreFoundOrTold) {
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK | STATUS", "SS"));
  rt->CLOSE_SET_("SL");
  const fs::path dir = tableFile("SLOWNIK").parent_path();
  Pipe changed;
  const pid_t pid = spawn([&] {
    fs::rename(tableFile("SLOWNIK"), dir / "Slownik.DBF");
    fs::rename(dir / "SLOWNIK.cdx", dir / "Slownik.CDX");
    fs::remove(tableFile("STATUS"));
    changed.signal();
    return 0;
  });
  ASSERT_TRUE(changed.waitSignal());
  EXPECT_EQ(wait(pid), 0);
  ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK", "S")) << rt->lastOpenFailure().detail;
  dbf::Area* sl = rt->workspace().find("SL");
  ASSERT_NE(sl, nullptr);
  EXPECT_EQ(sl->table().path(), (dir / "Slownik.DBF").string());
  EXPECT_EQ(sl->orderCount(), 2);
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(rt->OPEN_SET_("STATUS", "S"));
  EXPECT_EQ(rt->lastOpenFailure().reason, suite::OpenReason::Missing) << rt->lastOpenFailure().detail;
  EXPECT_TRUE(told("Brak pliku " + (tableFile("STATUS").parent_path() / "status.dbf").string()));
}

// A full disk when a table set's scope ends: told, kept, and the program goes
// on (held as a local or in an optional); close() lets its caller know.
TEST_F(OpenFailures, ATableSetThatCannotBeClosedIsToldAndEndsNothing) {
  const std::string file = tableFile("STATUS").string();
  auto rt = runtime();
  auto fullDisk = [&] { return core::fio::Fault{core::fio::kWrite | core::fio::kSync, file, 0, ENOSPC}; };
  messages_.clear();
  EXPECT_NO_THROW({
    std::optional<core::fio::FaultScope> full;
    suite::TableSet set(*rt, "STATUS", "S");
    ASSERT_TRUE(set);
    full.emplace(fullDisk());
  });
  EXPECT_TRUE(told("Nie mox`na zamkna`c` tabeli STATUS !")) << ::testing::PrintToString(messages_);
  EXPECT_TRUE(told("Brak miejsca na dysku na zapis pliku " + file + " !"));
  EXPECT_EQ(rt->lastCloseFailure().reason, suite::OpenReason::Io);
  EXPECT_FALSE(rt->TEST_OPEN_("STATUS"));
  {
    suite::TableSet set(*rt, "STATUS", "S");
    core::fio::FaultScope full(fullDisk());
    EXPECT_THROW(set.close(), core::IoError);
  }
  messages_.clear();
  std::optional<core::fio::FaultScope> full;
  std::optional<suite::TableSet> held;
  held.emplace(*rt, "STATUS", "S");
  full.emplace(fullDisk());
  held.reset();
  EXPECT_TRUE(told("Nie mox`na zamkna`c` tabeli STATUS !"));
}

// A set whose middle table cannot be closed (a full disk, once and from
// then on): every table of the set is closed all the same, the one told is
// the table that failed, not the set's first, and the failure is kept for
// the program's end.
TEST_F(OpenFailures, EveryTableOfASetClosesAndTheOneThatFailedIsNamed) {
  const std::string file = tableFile("SLOWNIK").string();
  for (const bool onward : {false, true}) {
    SCOPED_TRACE(onward ? "from then on" : "once");
    auto rt = runtime();
    messages_.clear();
    ASSERT_TRUE(rt->OPEN_SET_("STATUS | SLOWNIK | RAPORT", "SSS"));
    {
      core::fio::Fault f{core::fio::kWrite | core::fio::kSync, file, 1, ENOSPC};
      f.onward = onward;
      core::fio::FaultScope full(f);
      rt->closeAtScopeEnd("STATUS");
      EXPECT_EQ(full.injected(), onward ? full.calls() : 1);
    }
    EXPECT_TRUE(told("Nie mox`na zamkna`c` tabeli SL !")) << ::testing::PrintToString(messages_);
    EXPECT_TRUE(told("Brak miejsca na dysku na zapis pliku " + file + " !"));
    EXPECT_FALSE(rt->TEST_OPEN_("STATUS"));
    EXPECT_FALSE(rt->TEST_OPEN_("SL"));
    EXPECT_FALSE(rt->TEST_OPEN_("RAPORT"));
    ASSERT_EQ(rt->closeFailures().size(), 1u);
    EXPECT_EQ(rt->closeFailures()[0].table, "SL");
    EXPECT_EQ(suite::Runtime::closeFailureText(rt->closeFailures()[0]),
              (std::vector<std::string>{"Nie mox`na zamkna`c` tabeli SL !",
                                        "Brak miejsca na dysku na zapis pliku " + file + " !"}));
  }
}

TEST_F(OpenFailures, SettingsFileThatIsADirectoryIsNamed) {
  fs::create_directory(root_ / "settings" / suite::kSettingsFiles[0]);
  auto rt = runtime();
  EXPECT_TRUE(told(suite::kSettingsFiles[0]));
  EXPECT_TRUE(told("jest katalogiem"));
}

// A settings file far too large (sparse: nothing real behind it) or of
// random bytes: the operator is told which file cannot be read and why.
TEST_F(OpenFailures, SettingsFileTooLargeOrUnreadableIsNamed) {
  const fs::path file = root_ / "settings" / suite::kSettingsFiles[0];
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  const struct {
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {[&] {
         std::ofstream(file, std::ios::binary).put('[');
         fs::resize_file(file, 1536ull * 1024 * 1024);
       },
       "za dux`y"},
      {[&] { std::ofstream(file, std::ios::binary) << noise; }, "nieczytelny"},
  };
  for (const auto& c : cases) {
    messages_.clear();
    c.make();
    auto rt = runtime();
    EXPECT_TRUE(told("Nie mox`na odczytac` pliku ustawien` stanowiska:")) << c.why;
    EXPECT_TRUE(told(file.string())) << c.why;
    EXPECT_TRUE(told(c.why)) << c.why;
    fs::remove(file);
  }
}

}  // namespace
