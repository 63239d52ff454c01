// The day entry editor, its kind pick list and the archive's year choice
// through the headless console: each names its keys on the bottom row
// through its key table, and each listed key acts.
#include "fixture.hpp"

#include "archive_fixture.hpp"
#include "shell/startup.hpp"
#include "testkit/worktime_hooks.hpp"

#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "worktime/register.hpp"

namespace {

using namespace wttest;

class EntryKeys : public Screens {
protected:
  void edit(core::Date d) {
    employee(1);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("data_p") = Value(core::DTOS(d));
    czas->setOrder(1);
    czas->seek(Value(worktime::dayKey(nr(1), d)));
    run("_EDYCJA_CP", {Value(18), Value(0)});
  }
  // What the key table says of the bottom row, and the row.
  void note(std::vector<std::string>& rows) {
    look([this, &rows] {
      const ui::KeyTable* t = app().ui.activeKeys();
      const std::string status = core::TRIM(row(24));
      rows.push_back(t ? ui::keyTableMismatch(*t, row(24)) + "|" + status : "no key table");
    });
  }
};

TEST_F(EntryKeys, TheEditorAndItsPickListNameTheirKeys) {
  const core::Date sunday = day(2026, 12, 6);
  const bool insert = app().reader.insertMode();
  std::vector<std::string> rows;
  bool toggled = false, asked = false;
  note(rows);
  keys->script("Ins");
  look([&] { toggled = app().reader.insertMode() != insert; });
  keys->script("Ins \"0800\" \"1600\" Enter");
  note(rows);
  keys->script("Down Up Down Enter");  // the pick list: the second kind
  keys->script("Esc");
  look([&] { asked = shows("Czy kontynuowa"); });
  keys->script("T");
  note(rows);
  keys->script("Ctrl+W");
  edit(sunday);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(toggled);
  EXPECT_TRUE(asked);
  const std::string editor = "|Ctrl_W-Zapis, Ins-Tryb wstawiania, Esc-Rezygnacja";
  EXPECT_EQ(rows, (std::vector<std::string>{editor, "|↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja", editor}));
  const auto e = entries(1, sunday);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].godzRoz, 8);
  EXPECT_EQ(e[0].godzZak, 16);
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

// Esc in the pick list leaves the kind unchosen: the removal stays, and
// nothing is written on an empty day.
TEST_F(EntryKeys, EscLeavesThePickListWithTheKindUnchosen) {
  const core::Date sunday = day(2026, 12, 6);
  keys->script("\"0800\" \"1600\" Enter Down Esc");
  edit(sunday);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(entries(1, sunday).empty());
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

class ArchiveKeys : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    worktime::registerOptions(app(), testkit::worktimeWithout());
    ASSERT_TRUE(rt().OPEN_SET_(archtest::kTables, archtest::kShares));
    archtest::seed(app().ws);
    rt().CLOSE_SET_("MAIN");
    app().var("QOX_data") = Value(day(2026, 12, 14));
    app().var("QOX_alfa") = Value(false);
  }
};

// The year menu: Down and Up move, Esc gives up and nothing is archived.
TEST_F(ArchiveKeys, TheYearChoiceNamesItsKeys) {
  std::string why, status;
  keys->script("\"T\" Enter Down Down Enter Enter Enter Down Up");  // employee 1 picked, Wykonaj
  keys->then([&] {
    const ui::KeyTable* t = app().ui.activeKeys();
    status = core::TRIM(keys->line(24));
    why = t ? ui::keyTableMismatch(*t, keys->line(24)) : "no key table";
  });
  keys->script("Esc");
  shell::runPublic(app(), "CP_DO_ARCH", {});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(why, "");
  EXPECT_EQ(status, "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja");
  ASSERT_TRUE(rt().OPEN_SET_(archtest::kTables, archtest::kShares));
  EXPECT_TRUE(archtest::rows(*app().ws.find("CZAS_PA")).empty());
}

// Each choice of the run, "Wykonaj" too, names its keys on the bottom row.
TEST_F(ArchiveKeys, EachChoiceOfTheRunNamesItsKeys) {
  std::vector<std::string> why;
  std::string start;
  auto note = [&] {
    keys->then([&] {
      const ui::KeyTable* t = app().ui.activeKeys();
      why.push_back(t ? ui::keyTableMismatch(*t, keys->line(24)) : "no key table");
    });
  };
  keys->script("\"T\"");
  note();  // the order
  keys->script("Enter");
  note();  // the employees
  keys->script("Down Down Enter");
  note();  // the pick list
  keys->script("Enter");
  note();  // Wykonaj
  keys->then([&] { start = core::TRIM(keys->line(24)); });
  keys->script("Enter");
  note();  // the year
  keys->script("Esc");
  shell::runPublic(app(), "CP_DO_ARCH", {});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(why, std::vector<std::string>(5, ""));
  EXPECT_EQ(start, "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja");
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

}  // namespace
