// Every option of ZUNTA's menu leaves the work areas, and the files of the
// data directory this process holds, as it found them: each is started from
// the menu and left with Esc (or the keys it needs). The dictionary lists
// reached inside an option (F2 in an employee list) leave nothing behind
// that would keep the option opening the dictionaries alone from its tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/startup.hpp"
#include "testkit/zunta_fixture.hpp"
#include "ui/menu_engine.hpp"
#include "zunta/registry.hpp"

namespace {

namespace fs = std::filesystem;
namespace key = term::key;

// The files below `dir` this process holds open, one entry a descriptor; the
// libraries' own RAPORT and UPR_OPER aside (the options that work alone
// reopen them).
std::multiset<std::string> filesOpenBelow(const fs::path& dir) {
  std::multiset<std::string> out;
  const std::string prefix = fs::canonical(dir).string() + "/";
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (ec || target.string().rfind(prefix, 0) != 0) continue;
    // the process-long locks (the workstation's registration, its process name)
    if (core::LOWER(target.extension().string()) == ".sem") continue;
    const std::string stem = core::LOWER(target.stem().string());
    if (stem == "raport" || stem == "upr_oper") continue;
    out.insert(target.string());
  }
  return out;
}

// The aliases, the libraries' own RAPORT and UPR_OPER aside.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& a : v)
    if (a != "RAPORT" && a != "UPR_OPER") s += (s.empty() ? "" : " ") + a;
  return s;
}

class OptionTables : public testkit::ZuntaTest {
protected:
  void SetUp() override { zunta::registerSubsystems(app()); }

  // One option run from the menu: the runner's account, the work areas and
  // the files before and after it.
  struct Visit {
    std::string function;
    bool returned = false;  // left by its keys, not by the script running out
    shell::OptionTables runner;
    std::vector<std::string> before, after;
    std::multiset<std::string> filesBefore, filesAfter;
  };

  // Runs the menu through the option runner with the keys scripted so far;
  // false when the script ran out before the menu was left.
  bool runMenu(const ui::MenuTree& tree) {
    try {
      ui::FEKRAN(*ui, tree, [&](const std::string& fn, std::span<const core::Value> args) {
        Visit v;
        v.function = fn;
        v.before = rt().openAliases();
        v.filesBefore = filesOpenBelow(root);
        running_ = true;
        try {
          v.runner = shell::runOption(app(), fn, args);
        } catch (...) {
          running_ = false;
          visits.push_back(v);
          throw;
        }
        running_ = false;
        v.returned = true;
        v.after = rt().openAliases();
        v.filesAfter = filesOpenBelow(root);
        visits.push_back(v);
      });
    } catch (const term::ScriptExhausted&) {
      return false;
    }
    return true;
  }

  // A script step: Esc until the option running returns, then `next` (which
  // scripts what follows). The script runs out when Esc does not leave it.
  std::function<void()> afterOption(std::function<void()> next) {
    auto escapes = std::make_shared<int>(0);
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, escapes, next, weak = std::weak_ptr<std::function<void()>>(step)] {
      if (!running_) return next();
      if (++*escapes > kMostEscapes) return;
      if (auto self = weak.lock()) keys->key(key::Esc).then(*self);
    };
    steps_.push_back(step);
    return *step;
  }
  // Esc from the menu's list to the bar, then yes to the question to end.
  std::function<void()> leaveMenu() {
    return afterOption([this] { keys->keys({key::Esc, key::Esc}).type("T"); });
  }

  std::vector<Visit> visits;
  static constexpr int kMostEscapes = 12;

private:
  bool running_ = false;
  std::vector<std::shared_ptr<std::function<void()>>> steps_;
};

// What a visit left, for the failure message.
std::string account(const shell::OptionTables& t) {
  return "left open: " + joined(t.open) + "; closed: " + joined(t.closed);
}

TEST_F(OptionTables, EveryMenuOptionLeavesTheTablesAsItFoundThem) {
  const ui::MenuTree menu = ui::loadMenu(ZN_SHELL_MENU);
  // the keys an option needs before Esc leaves it
  const std::map<std::string, std::string> scripts = {
      // the dictionary lists, and the words of one
      {"Sl`ownik kalendarzowy", "\"T\""},
      {"Sl`owniki", "Enter"},
      {"Sl`owniki nieobecnos`ci", "Enter Enter"},
      {"Sl`ownik etato`w", "\"T\""},
      {"Typy urlopo`w", "Enter"},
      {"Okresy nieobecnos`ci - pol`a`czenia", "Enter"},
      {"Definicja bazy ewidencji miesie`cznej", "Enter"},
      {"Kalendarze wzorcowe", "Enter"},
      {"Zestawienia kadrowe wg sl`ownika podzial`u", "Enter"},
      // a group of employees chosen in the pick list, then all of them again
      {"Dane kadrowe pracowniko`w", "F2 Down Down Enter Enter F2 Esc"},
      {"Edycja czasu pracy", "Enter F2 Down Down Enter Enter F2 Esc"},
      {"Terminy jubileuszy", "Enter Enter Down Down Enter F2 Down Down Enter Enter F2 Esc"},
      {"Przepisywanie danych historycznych", "Enter Enter Down Down Enter F2 Down Down Enter Enter F2 Esc"},
      {"Ewidencja miesie`czna pracowniko`w", "Enter Enter F2 Down Down Enter Enter F2 Esc"},
  };
  int walked = 0;
  for (const ui::MenuNode& group : menu.items)
    for (const ui::MenuNode& leaf : group.children) {
      if (leaf.function.empty()) continue;
      SCOPED_TRACE(leaf.label + " | " + leaf.function);
      // the option alone in a menu: Enter opens the group, Enter starts it
      ui::MenuTree one;
      one.title = menu.title;
      one.items.push_back({group.label, {}, {}, {leaf}, false});
      const auto s = scripts.find(leaf.label);
      keys->keys({key::Enter, key::Enter}).script(s == scripts.end() ? "" : s->second).then(leaveMenu());
      visits.clear();
      EXPECT_TRUE(runMenu(one)) << screen();
      ASSERT_EQ(visits.size(), 1u);
      const Visit& v = visits.front();
      ++walked;
      EXPECT_TRUE(v.returned) << screen();
      EXPECT_TRUE(v.runner.empty()) << account(v.runner);
      EXPECT_EQ(joined(v.after), joined(v.before));
      EXPECT_EQ(v.filesAfter, v.filesBefore);
    }
  EXPECT_GT(walked, 50);
}

// The item list opens SLOWNIK alone: a program whose dictionaries stay open
// after another option ends there ("Nie mox`na otworzyc` tabeli SLOWNIK !").
// These screens reach the dictionary lists through F2 in an employee list,
// back to the menu, then open the item list.
class DictionaryListThenItemList : public OptionTables {
protected:
  // The item list stands open with its rows; Esc leaves it.
  void itemListShown() {
    EXPECT_TRUE(shows(core::P_("Edycja danych kadrowych"))) << screen();
    EXPECT_TRUE(shows(core::P_("Nazwa danej kadrowej"))) << screen();
    EXPECT_FALSE(shows(core::P_("Nie mox`na otworzyc`"))) << screen();
  }
  // The dictionary list over the employee list, then the group of the
  // division D01 ("Dzial`y", third dictionary; its first word).
  void chooseDivisionGroup() {
    keys->key(key::F2).then([this] { EXPECT_TRUE(shows(core::P_("DZIAL   - Dzial`y"))) << screen(); });
    keys->script("Down Down Enter Enter").then([this] {
      EXPECT_TRUE(shows(core::P_("Ka`cki Pawel`"))) << screen();     // D01
      EXPECT_FALSE(shows(core::P_("Baran Jerzy"))) << screen();      // D03
    });
  }
  void checkVisits(std::size_t options) {
    ASSERT_EQ(visits.size(), options);
    for (const Visit& v : visits) {
      SCOPED_TRACE(v.function);
      EXPECT_TRUE(v.returned);
      EXPECT_TRUE(v.runner.empty()) << account(v.runner);
      EXPECT_EQ(joined(v.after), joined(v.before));
      EXPECT_EQ(v.filesAfter, v.filesBefore);
    }
  }
};

TEST_F(DictionaryListThenItemList, AGroupOfTheJubileeRunsEmployeeList) {
  const ui::MenuTree tree = ui::parseMenu(
      "Stax` pracy\n  Terminy jubileuszy | OBL_JUBIL\n"
      "Dane kadrowe\n  Edycja danych kadrowych | INST_DANYCH\n");
  // the month as offered, "Jeden pracownik", the group in the pick list
  keys->script("Enter Enter Enter Enter Down Down Enter");
  chooseDivisionGroup();
  keys->then(afterOption([this] {
    // the next group's list, its only option
    keys->script("Right Enter").then([this] { itemListShown(); }).then(leaveMenu());
  }));
  EXPECT_TRUE(runMenu(tree)) << screen();
  checkVisits(2);
}

TEST_F(DictionaryListThenItemList, AGroupOfTheHrDataEmployeeList) {
  const ui::MenuTree tree = ui::parseMenu(
      "Dane kadrowe\n  Dane kadrowe pracowniko`w | EDYCJA_P\n  Edycja danych kadrowych | INST_DANYCH\n");
  keys->keys({key::Enter, key::Enter});
  chooseDivisionGroup();
  // an employee of the group, the first data set, his data
  keys->keys({key::Enter, key::Enter}).then(afterOption([this] {
    keys->script("Down Enter").then([this] { itemListShown(); }).then(leaveMenu());
  }));
  EXPECT_TRUE(runMenu(tree)) << screen();
  checkVisits(2);
}

}  // namespace
