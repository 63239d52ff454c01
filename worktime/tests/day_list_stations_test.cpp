// The day list of a workstation beside the time-recording program, run as a
// process of its own while the list is on the screen: the list follows what
// the program wrote at its next key, and an edit of an entry that was
// changed or deleted meanwhile is told and never stored into a gone entry.
#include "fixture.hpp"
#include "zntest/program.hpp"

namespace {

using namespace wttest;
using zntest::Outcome;

class DayListStations : public Screens {
protected:
  void SetUp() override {
    Screens::SetUp();
    // employee 1 on the 1st: the presence of the demo 8:00-16:00, then overtime 16:00-17:00
    addEntry(1, kDec1, kOvertime, 16, 0, 17, 0, 60);
    overtime = czas->recno();
  }
  // zunta-rcp write of employee 1's day 1 December.
  Outcome rcpWrite(const std::string& kod, int from, int to, int minutes) {
    return zntest::runProgram(
        ZN_RCP_EXE, {"--root", root.string(), "--settings", upgrade::demo::settingsFile(root).string(), "write",
                     "--nr-prac", "1", "--data", "2026-12-01", "--g-roz", std::to_string(from), "--m-roz", "0",
                     "--g-zak", std::to_string(to), "--m-zak", "0", "--czas", std::to_string(minutes), "--kod", kod});
  }
  // The list's rows of the day (the first entry's row first).
  std::string rows() { return row(10) + "\n" + row(11); }
  std::uint32_t overtime = 0;
};

TEST_F(DayListStations, TheListFollowsEntriesChangedAndDeletedElsewhereAtTheNextKey) {
  Outcome changed, deleted, first;
  std::string before, afterChange, afterDelete;
  bool noneLeft = false;
  keys->script("F8");
  look([&] {
    before = rows();
    changed = rcpWrite(kOvertime, 16, 18, 120);
  });
  keys->script("Right");
  look([&] {
    afterChange = rows();
    deleted = rcpWrite(kOvertime, 16, 17, 0);
  });
  keys->script("Right");
  look([&] {
    afterDelete = rows();
    first = rcpWrite(kPresence, 8, 16, 0);  // the current row
  });
  keys->script("Down");
  look([&] { noneLeft = shows("Brak pozycji"); });
  keys->script("F12 Esc");
  calendar(1, kDec1);
  for (const Outcome* o : {&changed, &deleted, &first}) EXPECT_EQ(o->code, 0) << o->err;
  EXPECT_NE(before.find("17:00"), std::string::npos) << before;
  EXPECT_NE(afterChange.find("18:00"), std::string::npos) << afterChange;
  EXPECT_EQ(afterChange.find("17:00"), std::string::npos) << afterChange;
  EXPECT_EQ(afterDelete.find("18:00"), std::string::npos) << afterDelete;
  EXPECT_NE(afterDelete.find("08:00"), std::string::npos) << afterDelete;
  EXPECT_TRUE(noneLeft);
  EXPECT_TRUE(keys->scriptDone());
}

// The panel under the employee pick list reads the employee's day again at
// each key: the program's write shows at the next key, though the cursor did
// not move.
TEST_F(DayListStations, ThePickListPanelFollowsAWriteAtTheNextKey) {
  app().var("QOX_alfa") = Value(false);
  app().var("p_status") = Value(false);
  rt().CLOSE_SET_("MAIN");
  Outcome changed;
  std::string before, after;
  keys->script("\"01122026\" Enter");
  look([&] {
    before = screen();
    changed = rcpWrite(kOvertime, 16, 18, 120);
  });
  keys->script("Up");
  look([&] { after = screen(); });
  keys->script("Esc");
  shell::runPublic(app(), "CZAS_PRACY", {});
  EXPECT_EQ(changed.code, 0) << changed.err;
  EXPECT_NE(before.find("Dzienny czas pracy:  09:00"), std::string::npos) << before;
  EXPECT_NE(after.find("Dzienny czas pracy:  10:00"), std::string::npos) << after;
}

// A kind renamed on another workstation while the list shows it: both rows of
// the kind show the new name at the next key, the other kind's row stays.
TEST_F(DayListStations, TheListShowsAKindRenamedElsewhereAtTheNextKey) {
  addEntry(1, kDec1, kOvertime, 17, 0, 18, 0, 60);
  Station other(root, "SLOWNIK", [](context::App& app) -> zntest::ChildStation::Answer {
    return [&app](char c) -> char {
      dbf::Area* a = app.ws.find(app.rt.catalogue().find("SLOWNIK")->alias);
      if (!a) return 'n';
      dbf::Area& sl = *a;
      sl.setOrder(1);
      if (c != 'r' || !sl.seek(Value(kOvertime)) || !sl.lock(sl.recno(), true)) return 'n';
      sl.put("nazwa", Value(std::string("Nadgodziny")));
      sl.commit();
      sl.unlock(sl.recno());
      return 'y';
    };
  });
  std::string before, after;
  bool renamed = false;
  keys->script("F8");
  look([&] {
    before = rows() + "\n" + row(12);
    renamed = other.ask('r');
  });
  keys->script("Down");
  look([&] { after = rows() + "\n" + row(12); });
  keys->script("Esc Esc");
  calendar(1, kDec1);
  ASSERT_TRUE(renamed);
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(before, "Nadgodz.50%"), 2) << before;
  EXPECT_EQ(count(after, "Nadgodziny"), 2) << after;
  EXPECT_EQ(count(after, "Nadgodz.50%"), 0) << after;
  EXPECT_EQ(count(after, "Godz.pracy"), 1) << after;
  EXPECT_TRUE(keys->scriptDone());
}

// The end time of the overtime is about to be edited when the program deletes
// it: the clerk is told, the list shows the day as it is, and the deleted
// record is not written.
TEST_F(DayListStations, EditOfAnEntryDeletedElsewhereIsToldAndNotStored) {
  Outcome deleted;
  bool told = false;
  std::string after;
  keys->script("F8 Down Right Right Right Right");  // the day list, the overtime's end
  look([&] { deleted = rcpWrite(kOvertime, 16, 17, 0); });
  keys->script("Enter");
  look([&] { told = shows("Pozycja została usunięta na innym stanowisku"); });
  keys->script("F12");
  look([&] { after = rows(); });
  keys->script("Enter \"1900\" Enter Esc Esc");  // the edit goes to the entry that is left
  calendar(1, kDec1);
  EXPECT_EQ(deleted.code, 0) << deleted.err;
  EXPECT_TRUE(told);
  EXPECT_EQ(after.find("17:00"), std::string::npos) << after;
  EXPECT_NE(after.find("08:00"), std::string::npos) << after;
  const auto e = entries(1, kDec1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kod, kPresence);
  EXPECT_EQ(e[0].godzZak, 19);
  czas->goTo(overtime);
  EXPECT_TRUE(czas->deleted());
  EXPECT_EQ(czas->number("godz_zak"), 17);
  EXPECT_TRUE(keys->scriptDone());
}

// The program moves the overtime's end to 18:00 while the clerk is on it: at
// Enter the clerk is told, the row and the day's total show the entry as it
// is, the clerk edits the current value, and the store keeps the duration by
// the current start.
TEST_F(DayListStations, EditOfAnEntryChangedElsewhereIsToldWithTheCurrentValues) {
  Outcome changed;
  bool told = false, current = false;
  keys->script("F8 Down Right Right Right Right");
  look([&] { changed = rcpWrite(kOvertime, 16, 18, 120); });
  keys->script("Enter");
  look([&] { told = shows("Pozycja została zmieniona na innym stanowisku"); });
  keys->script("F12");
  std::string shown;
  look([&] {
    current = row(11).find("18:00") != std::string::npos;
    shown = screen();
  });
  keys->script("\"1900\" Enter Esc Esc");
  calendar(1, kDec1);
  // the row's length and the day's total are the current record's too
  EXPECT_NE(shown.find("│ 16:00 │ 18:00 │ 02:00"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Dzienny czas pracy:  10:00"), std::string::npos) << shown;
  EXPECT_EQ(changed.code, 0) << changed.err;
  EXPECT_TRUE(told);
  EXPECT_TRUE(current);
  const auto e = entries(1, kDec1);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].recno, overtime);
  EXPECT_EQ(e[1].godzZak, 19);
  EXPECT_EQ(e[1].lGodz, 180);
  EXPECT_TRUE(keys->scriptDone());
}

// The single entry editor of the day panel opened on an entry the program
// deleted, then on one it changed, after the panel showed it.
TEST_F(DayListStations, SingleEntryEditorOnAnEntryDeletedOrChangedElsewhere) {
  employee(1);
  vars::Store::Frame frame(app().vars);
  app().vars.declarePrivate("data_p") = Value(core::DTOS(kDec1));
  auto open = [&](const std::function<Outcome()>& meanwhile) {
    czas->setOrder(1);
    ASSERT_TRUE(czas->seek(Value(worktime::dayKey(nr(1), kDec1))));
    const Outcome o = meanwhile();
    ASSERT_EQ(o.code, 0) << o.err;
    run("_EDYCJA_CP", {Value(18), Value(0)});
  };
  const std::uint32_t presence = entries(1, kDec1).at(0).recno;
  bool gone = false;
  look([&] { gone = shows("Pozycja została usunięta na innym stanowisku"); });
  keys->script("F12");
  open([&] { return rcpWrite(kPresence, 8, 16, 0); });
  EXPECT_TRUE(gone);
  czas->goTo(presence);
  EXPECT_TRUE(czas->deleted());
  EXPECT_EQ(czas->number("godz_zak"), 16);
  bool changed = false, current = false;
  look([&] { changed = shows("Pozycja została zmieniona na innym stanowisku"); });
  keys->script("F12");
  look([&] { current = shows("18:00"); });
  keys->script("Enter \"1900\" Enter Esc Enter");
  open([&] { return rcpWrite(kOvertime, 16, 18, 120); });
  EXPECT_TRUE(changed);
  EXPECT_TRUE(current);
  const auto e = entries(1, kDec1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].recno, overtime);
  EXPECT_EQ(e[0].godzZak, 19);
  EXPECT_EQ(e[0].lGodz, 180);
  EXPECT_TRUE(keys->scriptDone());
}

}  // namespace
