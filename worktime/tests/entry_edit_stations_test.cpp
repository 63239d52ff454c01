// Editing a cell of a register entry beside another workstation: the entry is
// held from the start of the edit to its store; a held entry is not edited.
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "worktime/entry_edit.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace wttest;

// 'l' locks employee 1's entry of 2 November, 't' tells whether it could be
// locked now (and lets it go), 'u' lets it go.
class Other : public Station {
public:
  explicit Other(const std::filesystem::path& root)
      : Station(root, "CZAS_P", [](context::App& app) -> Answer {
          dbf::Area* czas = app.ws.find("CZAS_P");
          auto find = [czas] {
            czas->setOrder(1);
            return czas->seek(Value(worktime::employeeKey("1") + "20261102"));
          };
          return [czas, find](char c) -> char {
            switch (c) {
              case 'l': return find() && czas->lock(czas->recno(), true) ? 'y' : 'n';
              case 't':
                if (!find() || !czas->lock(czas->recno(), true)) return 'n';
                czas->unlock(czas->recno());
                return 'y';
              case 'u':
                czas->unlockAll();
                return 'y';
              default: return '?';
            }
          };
        }) {}
};

using EntryEditStations = RegisterTest;

TEST_F(EntryEditStations, TheEntryIsHeldWhileEditedAndAHeldOneIsNotEdited) {
  const core::Date d = day(2026, 11, 2);
  employee(1);
  addEntry(1, d, kPresence, 8, 0, 16, 0, 480);
  const std::uint32_t rec = czas->recno();
  Other other(root);
  // held elsewhere: said at once, no field opened, nothing stored
  ASSERT_TRUE(other.ask('l'));
  bool told = false;
  keys->then([&] { told = shows("Pozycja jest używana na innym stanowisku"); });
  keys->script("F12");
  app().ws.select(czas->number());
  czas->goTo(rec);
  EXPECT_FALSE(worktime::ED_UWAG(app(), 4, "", 10, 40));
  EXPECT_TRUE(told);
  EXPECT_EQ(entries(1, d).at(0).godzRoz, 8);
  EXPECT_TRUE(keys->scriptDone());
  // free: the edit holds the entry until it is stored, then lets it go
  ASSERT_TRUE(other.ask('u'));
  bool heldWhileTyping = false;
  keys->then([&] { heldWhileTyping = !other.ask('t'); });
  keys->script("\"0930\" Enter");
  czas->goTo(rec);
  EXPECT_TRUE(worktime::ED_UWAG(app(), 4, "", 10, 40));
  EXPECT_TRUE(heldWhileTyping);
  EXPECT_EQ(entries(1, d).at(0).godzRoz, 9);
  EXPECT_EQ(entries(1, d).at(0).minRoz, 30);
  EXPECT_TRUE(other.ask('t'));
}

}  // namespace
