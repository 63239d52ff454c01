// A closed console (the terminal gone, SIGHUP, SIGTERM) ends the screen the
// clerk stands in, whatever that screen does with Esc: the vacation period
// entry's posting dialog (where Esc does nothing) and every option of the
// menu at its first screen. Nothing unconfirmed is stored, the option's
// tables are closed and its locks let go (another process takes them), and
// the close goes on to the program's end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "shell/startup.hpp"
#include "term/console.hpp"
#include "testkit/zunta_fixture.hpp"
#include "ui/menu_engine.hpp"
#include "zntest/child_process.hpp"
#include "zunta/registry.hpp"

namespace {

namespace fs = std::filesystem;
using core::Value;

// The keys from "Edycja czasu pracy" to the posting dialog of an annual
// vacation of employee 6 from 23 to 29 December 2026: the day prompt, the
// first employee, the 23rd in the calendar, "UW" among the absences, the
// period, yes to counting the part-time fraction.
constexpr const char* kToPosting =
    "\"01122026\" Enter Enter Down Down Down Right Enter \"U\" Down Down Down Down Enter Enter \"29122026\" Enter Enter";

class ConsoleClose : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    zunta::registerSubsystems(app());
    app().var("wz_nomin") = Value("08:00");  // the nominal hours the posting needs
  }
  // Every record of the table as stored, deleted ones too.
  std::vector<std::string> records(const char* table) {
    return split(zntest::answerOf([this, table] {
      auto rt = testkit::stationRuntime(root, table, "S");
      dbf::Area& a = *rt->workspace().find(table);
      std::string out;
      for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
        a.goTo(r);
        out += std::to_string(r) + (a.deleted() ? "*" : " ");
        for (int i = 1; i <= a.fieldCount(); ++i) out.append(a.raw(i));
        out += '\n';
      }
      return out;
    }));
  }
  // What of employee 6's balances and register another workstation finds
  // locked.
  std::string held() {
    return zntest::answerOf([this] {
      auto rt = testkit::stationRuntime(root, "MAIN_2 | CZAS_P", "SS");
      std::string out;
      for (const char* table : {"MAIN_2", "CZAS_P"}) {
        dbf::Area& a = *rt->workspace().find(table);
        int held = 0;
        for (a.goTop(); !a.eof(); a.skip())
          if (core::ALLTRIM(a.text("nr_prac")) == "6") held += a.lock(a.recno(), true) ? 0 : 1;
        out += std::string(table) + ": " + std::to_string(held) + " held; ";
      }
      return out;
    });
  }
  static std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t b = 0, e; b < s.size(); b = e + 1) {
      e = s.find('\n', b);
      if (e == std::string::npos) e = s.size();
      out.push_back(s.substr(b, e - b));
    }
    return out;
  }
};

// The posting dialog insists on its amount (Esc does nothing there) while
// the entry holds the period's entries and the employee's balances: the
// console's close ends it, the entry stores nothing, and another process
// locks employee 6's balances and register at once and opens both tables
// alone once the option's tables are closed.
TEST_F(ConsoleClose, ThePostingDialogEndsAndLetsGoOfItsLocks) {
  const std::vector<std::string> entries = records("CZAS_P"), balances = records("MAIN_2");
  bool posting = false;
  std::string heldThen;
  keys->script(kToPosting)
      .then([&] {
        posting = shows(core::P_("Wprowadz` dana`"));
        heldThen = held();
      })
      .script("Esc Esc Close Enter");
  const std::vector<std::string> before = rt().openAliases();
  EXPECT_THROW(shell::runOption(app(), "CZAS_PRACY", {}), term::ConsoleClosed) << screen();
  EXPECT_TRUE(posting);
  EXPECT_EQ(heldThen, "MAIN_2: 1 held; CZAS_P: 2 held; ");
  EXPECT_FALSE(keys->scriptDone()) << "no key is read after the close";
  EXPECT_EQ(rt().openAliases(), before);
  EXPECT_EQ(held(), "MAIN_2: 0 held; CZAS_P: 0 held; ");
  EXPECT_EQ(records("CZAS_P"), entries);
  EXPECT_EQ(records("MAIN_2"), balances);
}

// The files under the directory with their contents, the workstation's
// process-long lock files aside.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || core::LOWER(e.path().extension().string()) == ".sem") continue;
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// Every option of the menu, the console closed at its first key: the option
// ends at once (term::ConsoleClosed, never a return as if Esc was pressed),
// its tables are closed, and no file of the data directory changed.
TEST_F(ConsoleClose, EveryOptionEndsAtItsFirstKeyAndChangesNothing) {
  const ui::MenuTree menu = ui::loadMenu(ZN_SHELL_MENU);
  const std::vector<std::string> before = rt().openAliases();
  const std::map<std::string, std::string> files = snapshot(root);
  int options = 0;
  for (const ui::MenuNode& group : menu.items)
    for (const ui::MenuNode& leaf : group.children) {
      if (leaf.function.empty()) continue;
      SCOPED_TRACE(leaf.label + " | " + leaf.function);
      ++options;
      con->reopen();
      keys->script("Close");
      bool closed = false;
      try {
        shell::runOption(app(), leaf.function, leaf.args);
      } catch (const term::ConsoleClosed&) {
        closed = true;
      } catch (const std::exception& e) {
        ADD_FAILURE() << core::errorText(e) << "\n" << screen();
      }
      // an option that asks nothing ends by itself, the close unread
      EXPECT_TRUE(closed || !keys->scriptDone()) << "the close was taken for a key";
      if (!keys->scriptDone()) {
        EXPECT_THROW(con->inkey(0), term::ConsoleClosed);  // none left for the next
      }
      EXPECT_EQ(rt().openAliases(), before);
      EXPECT_TRUE(app().ui.windows().empty());
    }
  EXPECT_GT(options, 50);
  const std::map<std::string, std::string> now = snapshot(root);
  for (const auto& [file, content] : now) {
    const auto was = files.find(file);
    EXPECT_TRUE(was != files.end() && was->second == content) << file;
  }
  EXPECT_EQ(now.size(), files.size());
}

}  // namespace
