// A station whose list meets another station's change stays on its screen.
// Another process (a workstation in the middle of a group change) holds a
// group on one record of the list's table, its flag set; ZUNTA, by key
// script, moves over the list: the move waits for the group to the bound,
// the clerk is told that the data is in use, and the list stays where it
// stood. Once the group is done the next key reads the rows again (the
// change shows) and moves; the option then ends by its own keys, with
// nothing of its own left open.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/group.hpp"
#include "dbf/workspace.hpp"
#include "shell/startup.hpp"
#include "testkit/zunta_fixture.hpp"
#include "ui/lock_wait.hpp"
#include "zntest/child_station.hpp"
#include "zunta/registry.hpp"

namespace {

namespace fs = std::filesystem;
using core::Value;

// Another workstation in the middle of a group change of one record of
// `table` (its last): 'h' takes the record into a group and writes `value`
// to its `field` (the table's flag set), 'c' commits the group, 'r' rolls it
// back; each answers 'y' when done.
class GroupHolder : public zntest::ChildStation {
public:
  GroupHolder(const fs::path& root, std::string table, std::string field, Value value)
      : ChildStation([root, table, field, value]() -> Answer {
          auto rt = testkit::stationRuntime(root, table, "S");
          auto group = std::make_shared<std::optional<dbf::Group>>();
          auto rec = std::make_shared<std::uint32_t>(0);
          return [rt, group, rec, table, field, value](char c) {
            dbf::Area& a = *rt->workspace().find(table);
            if (c == 'h') {
              a.goBottom();
              *rec = a.recno();
              if (a.eof() || !a.lock(*rec, true)) return 'n';
              group->emplace();
              (*group)->add(a, *rec);
              a.goTo(*rec);
              a.put(field, value);
              (*group)->save(a);
              return 'y';
            }
            if (!*group) return 'n';
            if (c == 'c') (*group)->commit();
            else (*group)->rollBack();
            group->reset();
            a.release(*rec);
            return 'y';
          };
        }) {}
};

struct LockWaitLimit {
  explicit LockWaitLimit(int ms) { core::fio::setLockWaitLimit(ms); }
  ~LockWaitLimit() { core::fio::setLockWaitLimit(-1); }
};

class StayOnScreen : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    zunta::registerSubsystems(app());
    std::signal(SIGPIPE, SIG_IGN);  // a holder that failed is told by its answer
  }
};

TEST_F(StayOnScreen, AListThatMeetsAnotherStationsGroupStaysAndTheNextKeyTriesAgain) {
  const struct Case {
    const char* name;
    const char* table, *field;  // the other station's change
    Value value;
    const char* function;
    std::vector<Value> args;
    const char* open;   // the keys to the list, from the option's start
    const char* move;   // a key that reads the rows
    const char* title;  // the list's title
    const char* leave;  // the keys out of the option
    const char* change = "";  // the group's change as the list shows it once it is done
  } cases[] = {
      {"templates", "WZORCE", "nazwa_wz", Value("Wzorzec zmieniony"), "ED_WZORCE", {Value("e")}, "", "Down",
       "Edycja kalendarzy wzorcowych", "Esc", "Wzorzec zmieniony"},
      {"day list", "CZAS_P", "uwagi", Value("Uwaga zmieniona"), "CZAS_PRACY", {}, "\"01122026\" Enter Enter F4", "Down",
       "Szczegółowy wykaz czasu rozliczeniowego", "Esc Esc Esc"},
      {"monthly records", "EW_MIES", "G01", Value(6000), "ED_EWID", {}, "\"12\" \"2026\" Enter Enter", "Ctrl+Right",
       "Ewidencja miesięczna", "Esc Esc Esc"},
      {"vacation balances", "MAIN_2", "u_nom_1", Value(99), "EDYCJA_P", {}, "Enter Enter", "Down",
       "Edycja zestawu danych", "Esc Esc Esc"},
      {"HR data", "MAIN", "imie", Value("Zmieniony"), "EDYCJA_P", {}, "", "Down", "Wymiar etatu", "Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupHolder holder(root, c.table, c.field, c.value);
    const LockWaitLimit limit(300);
    std::string opened, told, stayed, after;
    keys->script(c.open)
        .then([&] {
          opened = screen();
          ASSERT_TRUE(holder.ask('h'));
        })
        .script(c.move)
        .then([&] { told = boxText(); })
        .script("F12")
        .then([&] {
          stayed = screen();
          ASSERT_TRUE(holder.ask('c'));
        })
        .script(c.move)
        .then([&] { after = screen(); })
        .script(c.leave);
    const std::vector<std::string> before = rt().openAliases();
    bool ended = false;
    try {
      shell::runOption(app(), c.function, c.args);
      ended = true;
    } catch (const std::exception& e) {
      ADD_FAILURE() << core::errorText(e) << "\n" << screen();
    }
    EXPECT_TRUE(ended);
    EXPECT_NE(opened.find(c.title), std::string::npos) << opened;
    EXPECT_NE(told.find("na innym stanowisku"), std::string::npos) << told << "\n" << stayed;
    EXPECT_NE(stayed.find(c.title), std::string::npos) << stayed;
    EXPECT_NE(after.find(c.title), std::string::npos) << after;
    EXPECT_NE(after.find(c.change), std::string::npos) << after;
    if (*c.change) {
      EXPECT_EQ(stayed.find(c.change), std::string::npos) << "shown before it was done: " << stayed;
    }
    EXPECT_TRUE(keys->scriptDone()) << screen();
    EXPECT_EQ(rt().openAliases(), before);
  }
}

// Esc in the wait box gives the wait up sooner: the list stays the same way;
// and an edit whose save meets the group stores nothing of itself, whatever
// the group then does.
TEST_F(StayOnScreen, EscInTheWaitBoxAndAnEditCutShortKeepTheListAndStoreNothing) {
  GroupHolder holder(root, "WZORCE", "nazwa_wz", Value("Wzorzec zmieniony"));
  const LockWaitLimit limit(60000);
  ui::LockWaitBox box(app().ui);
  std::string waitBox, told, stayed, edited, after;
  keys->then([&] { ASSERT_TRUE(holder.ask('h')); })
      .script("Down")
      .then([&] { waitBox = screen(); })
      .script("Esc")
      .then([&] { told = boxText(); })
      .script("F12")
      .then([&] { stayed = screen(); })
      // the name of the template above typed over and taken: its save meets
      // the group, and Esc in the wait box gives it up
      .script("Up Enter Ctrl+Y \"Nazwa nowa\" Enter Esc")
      .then([&] { edited = boxText(); })
      .script("F12")
      .then([&] { ASSERT_TRUE(holder.ask('r')); })
      .script("Down")
      .then([&] { after = screen(); })
      .script("Esc");
  bool ended = false;
  try {
    const std::vector<Value> edit{Value("e")};
    shell::runOption(app(), "ED_WZORCE", edit);
    ended = true;
  } catch (const std::exception& e) {
    ADD_FAILURE() << core::errorText(e) << "\n" << screen();
  }
  EXPECT_TRUE(ended);
  EXPECT_NE(waitBox.find("Plik wzorce.dbf jest zajęty na innym stanowisku - czekam (Esc-Rezygnacja)"), std::string::npos)
      << waitBox;
  EXPECT_NE(told.find("wzorce.dbf.jrn jest używany na innym stanowisku !"), std::string::npos) << told;
  EXPECT_NE(stayed.find("Edycja kalendarzy wzorcowych"), std::string::npos) << stayed;
  EXPECT_NE(edited.find("na innym stanowisku"), std::string::npos) << edited << "\n" << screen();
  EXPECT_EQ(after.find("Nazwa nowa"), std::string::npos) << after;
  EXPECT_EQ(after.find("Wzorzec zmieniony"), std::string::npos) << after;
  EXPECT_NE(after.find("Kalendarz ogólny"), std::string::npos) << after;
  EXPECT_TRUE(keys->scriptDone()) << screen();
}

}  // namespace

