// An option that ends by an exception leaves no window, colour set, status
// line, table set, lock or single-station work behind: another process can
// take the tables afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "dictionary/categories.hpp"
#include "dictionary/item_list.hpp"
#include "dictionary_fixture.hpp"
#include "shell/startup.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/guards.hpp"
#include "ui/menu_engine.hpp"
#include "zntest/child_station.hpp"

namespace dicttest {
namespace {

// Runs check in another process; its result.
bool inOtherProcess(const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = check();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class WayOut : public DictionaryTest {
protected:
  // Opens the table exclusive in a fresh work area of another process.
  bool exclusiveElsewhere(const char* table) {
    const std::string file = upgrade::tableFile(root, *upgrade::findTable(table)).string();
    return inOtherProcess([&] {
      dbf::Workspace other;
      other.setAutoIndex(false);
      other.open(file, table, dbf::Share::Exclusive);
      return true;
    });
  }
  bool sharedElsewhere(const char* table) {
    const std::string file = upgrade::tableFile(root, *upgrade::findTable(table)).string();
    return inOtherProcess([&] {
      dbf::Workspace other;
      other.setAutoIndex(false);
      other.open(file, table, dbf::Share::Shared);
      return true;
    });
  }
  // Another workstation may start: this one is back in shared work.
  bool otherStationStarts() {
    return inOtherProcess([&] { return testkit::makeProgram(root)->runtime().NET_INI_("MERVO", false) == 0; });
  }
};

TEST_F(WayOut, CategoryEditorLeftByAnErrorGoesBackToSharedWork) {
  const std::size_t windows = ui->windows().size();
  const int set = ui->currentSet();
  const std::string status = ui->statusText();
  // the new category's form waits for a key the script does not have
  keys->script("Down Ins");
  EXPECT_THROW(dictionary::INST_BAZ(app()), term::ScriptExhausted);
  EXPECT_EQ(ui->windows().size(), windows);
  EXPECT_EQ(ui->currentSet(), set);
  EXPECT_EQ(ui->statusText(), status);
  EXPECT_FALSE(rt().TEST_OPEN_("BAZY_KD"));
  EXPECT_TRUE(exclusiveElsewhere("BAZY_KD"));
  EXPECT_TRUE(sharedElsewhere("RAPORT"));
  EXPECT_TRUE(otherStationStarts());
}

TEST_F(WayOut, MenuClosesWhatAFailedOptionLeftOpen) {
  const std::size_t windows = ui->windows().size();
  const int set = ui->currentSet();
  const std::string status = ui->statusText();
  const std::size_t sets = rt().openSetCount();
  app().registry.add("PSUJE_SIE", [this](expr::CallContext&) -> core::Value {
    ui::ROZWIN_(*ui, ui::kStyleDialog, 5, 5, 15, 60, "Okno", ui::kSetPane);
    ui::K_SET_ZESTAW(*ui, ui::kSetPane);
    ui::STATLINE(*ui, "Linia opcji");
    if (!rt().OPEN_SET_("ZESTAWY | ZEST_DK", "SE")) throw std::runtime_error("not opened");
    rt().workspace().select("ZESTAWY");
    rt().workspace().current()->goTop();
    if (!rt().REC_LOCK_()) throw std::runtime_error("not locked");
    throw core::Error(core::ErrorKind::Other, "test", "option failed");
  });
  const ui::MenuTree tree = ui::parseMenu("title Test\nOpcje\n  Psuje sie` | PSUJE_SIE\n");
  // into the option, the error's message, then out of the program's menu
  keys->script("Enter Enter Enter Esc Esc T");
  ui::FEKRAN(*ui, tree, [this](const std::string& fn, std::span<const core::Value> args) {
    shell::runOption(app(), fn, args);
  });
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(ui->windows().size(), windows);
  EXPECT_EQ(ui->currentSet(), set);
  EXPECT_EQ(ui->statusText(), status);
  EXPECT_EQ(rt().openSetCount(), sets);
  EXPECT_TRUE(exclusiveElsewhere("ZESTAWY"));
  EXPECT_TRUE(exclusiveElsewhere("ZEST_DK"));
}

TEST_F(WayOut, ItemListLeftByAnErrorGoesBackToSharedWork) {
  const std::size_t windows = ui->windows().size();
  const int set = ui->currentSet();
  // the new item's form waits for a key the script does not have
  keys->script("Down Ins");
  EXPECT_THROW(dictionary::INST_DANYCH(app()), term::ScriptExhausted);
  EXPECT_EQ(ui->windows().size(), windows);
  EXPECT_EQ(ui->currentSet(), set);
  EXPECT_FALSE(rt().TEST_OPEN_("DANE_KD"));
  EXPECT_TRUE(exclusiveElsewhere("DANE_KD"));
  EXPECT_TRUE(exclusiveElsewhere("ZEST_DK"));
  EXPECT_TRUE(sharedElsewhere("RAPORT"));
  EXPECT_TRUE(otherStationStarts());
}

// Refused because another workstation works, and that workstation holds
// RAPORT exclusive: the way back to shared work fails, the operator is told
// why and the program ends instead of going on without its tables.
class RefusedWayOut : public WayOut {
protected:
  void check(const std::function<void()>& option) {
    const std::string file = upgrade::tableFile(root, *upgrade::findTable("RAPORT")).string();
    rt().CLOSE_ONLY_("RAPORT");
    const std::filesystem::path dir = root;
    zntest::ChildStation other([dir, file]() -> zntest::ChildStation::Answer {
      std::shared_ptr<context::Program> program = testkit::makeProgram(dir);
      if (program->runtime().NET_INI_("MERVO", false) != 0) throw std::runtime_error("MERVO");
      auto ws = std::make_shared<dbf::Workspace>();
      ws->setAutoIndex(false);
      ws->open(file, "RAPORT", dbf::Share::Exclusive);
      return [program, ws](char) { return 'y'; };
    });
    ASSERT_TRUE(other.ask('?'));
    keys->script("T");  // the import asks first
    EXPECT_THROW(option(), suite::ProgramEnd);
    EXPECT_EQ(rt().lastOpenFailure().reason, suite::OpenReason::Held);
    EXPECT_EQ(core::UPPER(rt().lastOpenFailure().table), "RAPORT");
  }
};

TEST_F(RefusedWayOut, ItemList) {
  check([this] { dictionary::INST_DANYCH(app()); });
}

TEST_F(RefusedWayOut, ItemImport) {
  check([this] { dictionary::SPROWADZ_S(app()); });
}

}  // namespace
}  // namespace dicttest
