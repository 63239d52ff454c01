// The monthly records' screens and forms name their own keys on the status
// row, as their key tables make it: a month shown for viewing only lists
// only the keys that act (beside a real second workstation), the batch
// fill's option list and the item form list theirs.
#include <filesystem>
#include <functional>
#include <map>

#include "fixture.hpp"
#include "core/strings.hpp"
#include "monthly/sheet.hpp"
#include "shell/startup.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace mtest;
namespace fs = std::filesystem;

class KeyTables : public MonthlyTest {
protected:
  KeyTables() { clean = false; }
  void SetUp() override {
    MonthlyTest::SetUp();
    app().vars.assign("QOX_alfa", Value(false));
  }
  void run(const std::string& fn, std::vector<Value> args = {}) { shell::runPublic(app(), fn, args); }
  void look(std::function<void()> f) { keys->then(std::move(f)); }
  // Notes the status row of the screen in front and what disagrees with its key table.
  void note(const std::string& what) {
    look([this, what] {
      const std::string row = keys->line(24);
      const ui::KeyTable* t = app().ui.activeKeys();
      rows[what] = core::TRIM(row);
      mismatch[what] = t ? ui::keyTableMismatch(*t, row) : "no key table";
    });
  }
  void expectKeys(const std::string& what, const std::vector<std::string>& names) {
    EXPECT_EQ(mismatch[what], "") << what << ": " << rows[what];
    EXPECT_EQ(ui::statusKeys(rows[what]), names) << what << ": " << rows[what];
  }
  std::map<std::string, std::string> rows, mismatch;
};

// Held by the other workstation the month lists only its moves and the way
// out; once it is let go, F4 takes the month and the edit keys are listed.
TEST_F(KeyTables, AMonthShownForViewingListsOnlyTheKeysThatAct) {
  OtherStation other(root);
  ASSERT_TRUE(other.ask('l'));
  bool refused = false;
  keys->script("\"12\" \"2026\" Enter Enter F12");
  note("viewing");
  keys->script("F4");  // still held: refused, and told
  look([&] { refused = screen().find("na innym stanowisku") != std::string::npos; });
  keys->script("F12");
  look([&] { ASSERT_TRUE(other.ask('u')); });
  keys->script("F4 Esc");
  note("taken");
  keys->script("Esc Enter Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(refused);
  expectKeys("viewing", {"Ctrl_↑↓", "Ctrl_→←", "Esc/Ctrl_W"});
  // F8 is named in the grid's frame: the row holds the others in whole words
  expectKeys("taken", {"Ctrl_↑↓", "Ctrl_→←", "Enter", "F4", "Esc/Ctrl_W"});
  EXPECT_EQ(rows["taken"], "Ctrl_↑↓-Miesiące, Ctrl_→←-Pracownik, Enter-Edycja, F4-Minuty, Esc/Ctrl_W-Wyjście");
}

// The fill's option list: Ins marks, Enter goes on to the question, Esc gives up.
TEST_F(KeyTables, TheFillOptionListNamesItsKeysAndEachActs) {
  bool unmarked = false, asked = false;
  note("options");
  keys->script("Ins");
  look([&] { unmarked = screen().find("Wypełnianie wg ewidencji dziennej" + std::string(18, ' ') + "  ") != std::string::npos; });
  keys->script("Esc");
  run("WYP_EWID", {Value("M")});
  EXPECT_TRUE(keys->scriptDone());
  keys->script("Enter");
  look([&] { asked = screen().find("Czy chcesz wykonać tę opcję?") != std::string::npos; });
  keys->script("\"N\"");
  run("WYP_EWID", {Value("M")});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(unmarked);
  EXPECT_TRUE(asked);
  expectKeys("options", {"Ins", "Enter", "Esc"});
  EXPECT_EQ(rows["options"], "Ins-Oznacz/Anuluj, Enter-potwierdzenie, Esc-rezygnacja");
}

// The item form shows its own keys, not the list's; the list's come back.
TEST_F(KeyTables, TheItemFormNamesItsOwnKeys) {
  note("list");
  keys->script("Enter");
  note("form");
  keys->script("Esc");  // on to the hours
  note("hours");
  keys->script("Esc");  // given up
  note("list again");
  keys->script("Esc");
  run("ROB_EWID");
  EXPECT_TRUE(keys->scriptDone());
  expectKeys("form", {"Enter", "Esc"});
  expectKeys("hours", {"Enter", "Esc"});
  // Esc in the first read goes on to the hours fields; only there it gives up
  EXPECT_EQ(rows["form"], "Enter-potwierdzenie, Esc-przejście do godzin");
  EXPECT_EQ(rows["hours"], "Enter-potwierdzenie, Esc-rezygnacja");
  EXPECT_EQ(rows["list again"], rows["list"]);
  EXPECT_EQ(mismatch["list again"], "");
}

}  // namespace
