// zunta on a terminal ended by SIGTERM or SIGHUP in the middle of an edit:
// the form ends as Esc without saving would, unasked; nothing typed or
// confirmed only on the screen reaches the tables, and the program ends
// through its orderly close.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "core/dates.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "zntest/terminal.hpp"

namespace {

namespace fs = std::filesystem;

// Keys as an xterm sends them (application cursor keys).
constexpr const char* kEnter = "\r";
constexpr const char* kRight = "\x1bOC";
constexpr const char* kDown = "\x1bOB";
constexpr const char* kF8 = "\x1b[19~";
constexpr const char* kCtrlPgUp = "\x1b[5;5~";

// One zunta on a terminal over a copy of the demo.
class OnTerminal : public zntest::Session {
public:
  explicit OnTerminal(const fs::path& root)
      : Session(ZN_ZUNTA_EXE, {"--root", root.string()},
                {{"ZN_SETTINGS_DIR", upgrade::demo::settingsDir(root).string()}}) {}
};

// Every record of the table, as stored.
std::vector<std::string> records(const fs::path& root, const char* table) {
  auto p = testkit::makeProgram(root);
  suite::Runtime& rt = p->runtime();
  EXPECT_TRUE(rt.OPEN_SET_(table, "S")) << table;
  std::vector<std::string> out;
  dbf::Area* a = p->app().ws.find(table);
  if (!a) return out;
  dbf::Table& t = a->table();
  std::vector<char> buf(t.recordLength());
  for (std::uint32_t r = 1; r <= t.recordCount(true); ++r)
    if (t.readRecord(r, buf.data())) out.emplace_back(buf.begin(), buf.end());
  rt.CLOSE_SET_(table);
  return out;
}

// The menu group `group` places right of the first, its option `option`
// places down.
std::vector<std::string> option(int group, int option) {
  std::vector<std::string> k(static_cast<std::size_t>(group), kRight);
  k.push_back(kEnter);
  for (int i = 0; i < option; ++i) k.push_back(kDown);
  k.push_back(kEnter);
  return k;
}

// The records that differ, when any.
void expectUnchanged(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "record " << i + 1;
}

void expectOrderlyEnd(int status) {
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Ewidencja miesięczna pracowników, December 2026, the first employee: the
// hours cell typed over without Enter (SIGHUP), and typed with Enter but the
// month not saved with Ctrl+W (SIGTERM).
TEST(SignalInAnEdit, TheMonthlyEditorStoresNothingUnsaved) {
  struct Case {
    int sig;
    const char* typed;
    bool enter;
  } cases[] = {{SIGHUP, "160", false}, {SIGTERM, "150", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    const fs::path root = testkit::copyDemo();
    const std::vector<std::string> before = records(root, "EW_MIES");
    int status = 0;
    {
      OnTerminal z(root);
      ASSERT_TRUE(z.waitFor("Parametry"));
      ASSERT_TRUE(z.type(option(6, 1)));
      ASSERT_TRUE(z.typeText("122026"));
      ASSERT_TRUE(z.type({kEnter, kEnter, kDown, kEnter}));
      ASSERT_TRUE(z.typeText(c.typed));
      if (c.enter) {
        ASSERT_TRUE(z.type(std::vector<std::string>{kEnter}));
      }
      status = z.end(c.sig);
    }
    expectOrderlyEnd(status);
    expectUnchanged(before, records(root, "EW_MIES"));
    fs::remove_all(root);
  }
}

// The day list of 1 December 2026 of the first employee of the pick list,
// each employee with an entry 19:00-21:00: an end typed over without Enter.
TEST(SignalInAnEdit, TheDayListStoresNothingUnsaved) {
  const fs::path root = testkit::copyDemo();
  {
    auto p = testkit::makeProgram(root);
    ASSERT_TRUE(p->runtime().OPEN_SET_("MAIN | CZAS_P", "SS"));
    dbf::Area& main = *p->app().ws.find("MAIN");
    dbf::Area& czas = *p->app().ws.find("CZAS_P");
    for (main.goTop(); !main.eof(); main.skip()) {
      czas.appendBlank();
      czas.put("nr_prac", core::Value(main.text("nr_prac")));
      czas.put("data", core::Value(core::makeDate(2026, 12, 1)));
      czas.put("kod", core::Value(std::string(1, upgrade::demo::attendanceDict) + "01"));
      czas.put("godz_roz", core::Value(19));
      czas.put("godz_zak", core::Value(21));
      czas.put("l_godz", core::Value(120));
      czas.commit();
      czas.unlockAll();
    }
    p->runtime().CLOSE_SET_("MAIN");
  }
  const std::vector<std::string> before = records(root, "CZAS_P");
  int status = 0;
  {
    OnTerminal z(root);
    ASSERT_TRUE(z.waitFor("Parametry"));
    ASSERT_TRUE(z.type(option(4, 0)));
    ASSERT_TRUE(z.typeText("01122026"));
    ASSERT_TRUE(z.type({kEnter, kEnter, kF8, kRight, kRight, kRight, kRight, kEnter}));
    ASSERT_TRUE(z.typeText("2200"));
    status = z.end(SIGTERM);
  }
  expectOrderlyEnd(status);
  expectUnchanged(before, records(root, "CZAS_P"));
  fs::remove_all(root);
}

// Dane kadrowe pracowników, the first employee's surname typed over
// without Enter.
TEST(SignalInAnEdit, TheHrEditorStoresNothingUnsaved) {
  const fs::path root = testkit::copyDemo();
  const std::vector<std::string> before = records(root, "MAIN");
  int status = 0;
  {
    OnTerminal z(root);
    ASSERT_TRUE(z.waitFor("Parametry"));
    ASSERT_TRUE(z.type(option(2, 5)));
    ASSERT_TRUE(z.type({kEnter, kCtrlPgUp, kEnter}));
    ASSERT_TRUE(z.typeText("Zawadzka"));
    status = z.end(SIGTERM);
  }
  expectOrderlyEnd(status);
  expectUnchanged(before, records(root, "MAIN"));
  fs::remove_all(root);
}

// The terminal closed under it (its pane killed, a dropped SSH connection)
// or SIGTERM while ZUNTA stands in the vacation period entry's posting
// dialog, where Esc does nothing and the entry holds the employee's
// balances and the period's register entries: the program ends within
// seconds (it never waits for a key again), stores nothing, and another
// station then finds the workstation gone and the tables free to open
// alone.
TEST(TerminalGone, ThePostingDialogEndsTheProgramAndItsLocksGo) {
  // the keys, each group once the screen it needs is drawn
  const std::vector<std::pair<std::vector<std::string>, std::string>> toPosting = {
      {{kRight, kRight, kRight, kRight, kEnter, kEnter}, "Wprowadź datę"},
      {{"01122026", kEnter}, "Baran Jerzy"},
      {{kEnter}, "Miesięczny wykaz"},
      {{kDown, kDown, kDown, kRight, kEnter}, "Wybierz nieobecność"},
      {{"U", kDown, kDown, kDown, kDown, kEnter}, "Wskaż okres"},
      {{kEnter, "29122026", kEnter}, "wymiar etatu"},
      {{kEnter}, "Wprowadź daną"},
  };
  for (const bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp ? "terminal closed" : "SIGTERM");
    const fs::path root = testkit::copyDemo();
    {
      // the nominal hours the posting needs, as the parameters keep them
      testkit::StationProgram station(root);
      station.app().var("wz_nomin") = core::Value("08:00");
      station.app().saveMem("ZUNTA_wz", "wz_*");
    }
    const std::vector<std::string> entries = records(root, "CZAS_P"), balances = records(root, "MAIN_2");
    const zntest::OnTerminal t = zntest::startOnTerminal(
        ZN_ZUNTA_EXE, {"--root", root.string()}, {{"ZN_SETTINGS_DIR", upgrade::demo::settingsDir(root).string()}});
    std::string seen;
    bool reached = zntest::readTerminal(t.master, "Parametry", seen);
    for (const auto& [keys, shown] : toPosting) {
      if (!reached) break;
      for (const std::string& k : keys) reached = reached && ::write(t.master, k.data(), k.size()) == static_cast<ssize_t>(k.size());
      seen.clear();
      reached = reached && zntest::readTerminal(t.master, shown, seen);
      EXPECT_TRUE(reached) << shown << ": " << seen;
    }
    if (hangUp) {
      ::close(t.master);
    } else {
      ::kill(t.pid, SIGTERM);
      std::string rest;
      zntest::readTerminal(t.master, "\x01never", rest);  // until the program closes the terminal
      ::close(t.master);
    }
    // gone within the bound, whatever it does (a generous one: a loaded machine)
    int status = 0;
    pid_t gone = 0;
    for (int i = 0; i < 1200 && gone == 0; ++i) {
      gone = ::waitpid(t.pid, &status, WNOHANG);
      if (gone == 0) ::usleep(50000);
    }
    if (gone == 0) {
      ::kill(t.pid, SIGKILL);
      ::waitpid(t.pid, &status, 0);
      ADD_FAILURE() << "still running a minute after";
    }
    EXPECT_TRUE(reached);
    expectOrderlyEnd(status);
    expectUnchanged(entries, records(root, "CZAS_P"));
    expectUnchanged(balances, records(root, "MAIN_2"));
    {
      // another station: the workstation left the registry, the tables open alone
      auto other = testkit::makeProgram(root);
      EXPECT_EQ(other->runtime().NET_INI_("MERVO", true), 0);
      EXPECT_TRUE(other->runtime().OPEN_SET_("CZAS_P | MAIN_2 | MAIN", "EEE"));
    }
    fs::remove_all(root);
  }
}

}  // namespace
