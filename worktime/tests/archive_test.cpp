// The archive of the register: what a move copies and deletes, a failing
// write at every point of a move, and the option with its review.
#include <cerrno>
#include <filesystem>
#include <optional>

#include "archive_fixture.hpp"
#include "core/file_io.hpp"
#include "shell/startup.hpp"
#include "term/keys.hpp"
#include "testkit/worktime_hooks.hpp"

namespace {

using namespace archtest;

class Archive : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    worktime::registerOptions(app(), testkit::worktimeWithout());
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
    seed(app().ws);
  }
  dbf::Area& area(const char* alias) { return *app().ws.find(alias); }
};

TEST_F(Archive, AMoveCopiesEveryFieldAndDropsTheControlRecordsOfItsMonths) {
  EXPECT_EQ(worktime::archiveEmployee(app(), nr(1), 2025), worktime::MoveResult::Moved);
  EXPECT_EQ(worktime::archiveEmployee(app(), nr(1), 2025), worktime::MoveResult::Nothing);
  EXPECT_EQ(worktime::archiveEmployee(app(), nr(3), 2025), worktime::MoveResult::Nothing);  // 2026 only
  const auto archived = rows(area("CZAS_PA"));
  ASSERT_EQ(archived.size(), 3u);
  EXPECT_EQ(archived[0], (Row{nr(1), "20250305", "A01", 7, 30, 15, 45, 495, core::PADR("zmiana ranna", 40)}));
  EXPECT_EQ(std::get<1>(archived[2]), "20251231");  // the last day of the year goes
  const auto left = rows(area("CZAS_P"));
  for (const Row& r : left) EXPECT_FALSE(std::get<0>(r) == nr(1) && std::get<1>(r) < "20260101");
  EXPECT_EQ(left.size(), kSeeds.size() - 3);  // 1 January 2026 stays
  EXPECT_EQ(controls(area("KONTR_KD")),
            (std::vector<std::tuple<int, int, std::string>>{
                {2024, 6, nr(2)}, {2025, 3, nr(2)}, {2025, 6, nr(2)}, {2026, 1, nr(1)}}));
  EXPECT_FALSE(std::filesystem::exists(worktime::archiveJournalPath(app())));
  expectWhole(app().ws, "after the move");
}

// A write that fails anywhere in a move (a full disk) leaves each entry in
// the register or in the archive once the next run has looked at the journal.
TEST_F(Archive, AFailingWriteAnywhereLosesAndDuplicatesNothing) {
  long points = 0;
  for (long n = 1;; ++n) {
    seed(app().ws);
    long injected = 0;
    worktime::MoveResult r1 = worktime::MoveResult::Nothing, r2 = r1;
    {
      core::fio::FaultScope fault({core::fio::kWrite | core::fio::kSync | core::fio::kRename, "", n, ENOSPC});
      r1 = worktime::archiveEmployee(app(), nr(1), 2025);
      r2 = worktime::archiveEmployee(app(), nr(2), 2025);
      injected = fault.injected();
    }
    if (injected == 0) {
      EXPECT_EQ(r1, worktime::MoveResult::Moved);
      EXPECT_EQ(r2, worktime::MoveResult::Moved);
      break;
    }
    ++points;
    // the next run opens the tables afresh
    rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
    worktime::recoverArchive(app());
    expectWhole(app().ws, "write " + std::to_string(n));
    // a second run finishes what the failure left
    worktime::archiveEmployee(app(), nr(1), 2025);
    worktime::archiveEmployee(app(), nr(2), 2025);
    EXPECT_EQ(rows(area("CZAS_PA")).size(), 5u) << "write " << n;
    expectWhole(app().ws, "rerun after write " + std::to_string(n));
    if (HasFailure()) break;
  }
  EXPECT_GT(points, 10);
}

TEST_F(Archive, ADamagedJournalIsReportedAndKept) {
  const std::string path = worktime::archiveJournalPath(app());
  core::fio::replaceFile(path, "archiwum\nC\nx\n", "test");
  EXPECT_THROW(worktime::recoverArchive(app()), core::Error);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(path);
}

// The option over one employee picked in the engine: the year menu (2025 is
// the first item with a working date in 2026), the pack; then the review
// shows the archived month in the calendar. Between employees the engine
// reads every key typed ahead, so the pack's answer is typed when the run
// has looked for keys after the last employee.
TEST_F(Archive, TheOptionArchivesAndTheReviewShowsTheArchivedMonth) {
  rt().CLOSE_SET_("MAIN");
  app().var("QOX_data") = Value(day(2026, 12, 14));
  app().var("QOX_alfa") = Value(false);
  bool years = false;
  keys->script("\"T\"");               // Czy dokonac` archiwizacji danych ?
  keys->script("Enter Down Down Enter");  // any order, employees picked one by one
  keys->script("Enter");                 // the first of the pick list (number 1)
  keys->script("Enter");                 // Wykonaj
  keys->then([&] { years = shows("2025") && shows("2016") && !shows("2015"); });
  keys->script("Enter");                 // 2025
  keys->then([&] { con->pushKey(term::key::Enter); });  // pack: yes
  shell::runPublic(app(), "CP_DO_ARCH", {});
  EXPECT_TRUE(years);
  ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
  EXPECT_EQ(rows(area("CZAS_PA")).size(), 3u);
  expectWhole(app().ws, "after the option");
  EXPECT_EQ(area("CZAS_P").recCount(), kSeeds.size() - 3);  // packed
  rt().CLOSE_SET_("MAIN");

  std::string calendar;
  app().var("data_biez") = Value(day(2025, 3, 5));
  keys->script("Enter");  // the date as offered
  keys->script("Enter");  // the first employee of the pick list
  keys->then([&] { calendar = screen(); });
  keys->script("Esc Esc");
  shell::runPublic(app(), "PRZEGLAD_A", {});
  EXPECT_NE(calendar.find("Rok: 2025"), std::string::npos) << calendar;
  EXPECT_NE(calendar.find("marzec"), std::string::npos) << calendar;
  EXPECT_NE(calendar.find("Numer pracownika: 1 "), std::string::npos) << calendar;
  EXPECT_TRUE(keys->scriptDone());
}

// A pack that fails on a full disk says why; the tables stay whole.
TEST_F(Archive, APackThatFailsTellsItsCause) {
  rt().CLOSE_SET_("MAIN");
  app().var("QOX_data") = Value(day(2026, 12, 14));
  app().var("QOX_alfa") = Value(false);
  std::optional<core::fio::FaultScope> full;
  std::string shown;
  keys->script("\"T\" Enter Down Down Enter Enter Enter Enter");  // employee 1 up to 2025
  keys->then([&] {
    core::fio::Fault f;
    f.ops = core::fio::kWrite;
    f.path = root.string() + "/*";
    f.error = ENOSPC;
    full.emplace(f);
    con->pushKey(term::key::Enter);  // pack: yes
  });
  keys->onPresent([&] {
    if (shows("Nie udało się skompresować")) shown = screen();
  });
  shell::runPublic(app(), "CP_DO_ARCH", {});
  keys->onPresent({});
  full.reset();
  EXPECT_NE(shown.find("Nie udało się skompresować baz !"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Brak miejsca na dysku na zapis pliku"), std::string::npos) << shown;
  ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
  EXPECT_EQ(rows(area("CZAS_PA")).size(), 3u);
  expectWhole(app().ws, "after the failed pack");
}

// The run starts only on "Wykonaj", offered once the employees are chosen;
// Esc there, or in the menu of years, leaves every table as it was.
TEST_F(Archive, NothingIsArchivedUntilTheRunIsStartedAndAYearChosen) {
  rt().CLOSE_SET_("MAIN");
  app().var("QOX_data") = Value(day(2026, 12, 14));
  app().var("QOX_alfa") = Value(false);
  const struct {
    const char* start;  // at "Wykonaj"
    const char* year;   // in the menu of years
    bool yearsShown;
  } cases[] = {{"Esc", "", false}, {"Enter", "Esc", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    bool offered = false, years = false;
    keys->script("\"T\" Enter Down Down Enter Enter");  // employee 1 picked
    keys->then([&] { offered = shows("Wykonaj") && !shows("Wybierz rok"); });
    keys->script(c.start);
    if (*c.year) {
      keys->then([&] { years = shows("Wybierz rok"); });
      keys->script(c.year);
    }
    shell::runPublic(app(), "CP_DO_ARCH", {});
    EXPECT_TRUE(offered);
    EXPECT_EQ(years, c.yearsShown);
    EXPECT_TRUE(keys->scriptDone());
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
    EXPECT_TRUE(rows(area("CZAS_PA")).empty());
    EXPECT_EQ(rows(area("CZAS_P")).size(), kSeeds.size());
    EXPECT_EQ(area("CZAS_P").recCount(), kSeeds.size());  // neither packed
    rt().CLOSE_SET_("MAIN");
  }
}

}  // namespace
