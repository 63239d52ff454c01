// The archive of the register: what a move copies and deletes, a failing
// write at every point of a move, and the option with its review.
#include <cerrno>
#include <filesystem>
#include <optional>

#include "archive_fixture.hpp"
#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "shell/startup.hpp"
#include "term/keys.hpp"
#include "testkit/told_done.hpp"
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

TEST_F(Archive, ADamagedJournalIsReportedByNameAndKept) {
  const std::string path = worktime::archiveJournalPath(app());
  core::fio::replaceFile(path, "archiwum\nC\nx\n", "test");
  try {
    worktime::recoverArchive(app());
    ADD_FAILURE() << "settled";
  } catch (const core::Error& e) {
    EXPECT_EQ(core::errorText(e), "Plik " + path + " jest uszkodzony !");
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(path);
}

// The move journal of an earlier version is settled once: taken aside
// first, so that a removal that fails never takes back the copies of a
// later move.
TEST_F(Archive, AJournalLeftByAnEarlierVersionIsSettledOnce) {
  const std::string path = worktime::archiveJournalPath(app());
  dbf::Area& archive = area("CZAS_PA");
  const std::uint32_t base = archive.recCount();
  // a move not confirmed: its copy in the archive goes
  archive.appendRecord([&] { archive.put("nr_prac", Value(nr(1))); });
  core::fio::replaceFile(path, "archiwum\nA\n" + std::to_string(base) + "\nkoniec\n", "test");
  {
    core::fio::FaultScope removal({core::fio::kUnlink, path + "*", 0, EIO});
    EXPECT_TRUE(worktime::recoverArchive(app()));
  }
  EXPECT_TRUE(rows(archive).empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  // a later move's copies stay
  EXPECT_EQ(worktime::archiveEmployee(app(), nr(1), 2025), worktime::MoveResult::Moved);
  EXPECT_FALSE(worktime::recoverArchive(app()));
  EXPECT_EQ(rows(archive).size(), 3u);
  expectWhole(app().ws, "after the moves");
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

// The option under a disk full from a call of a move's group on, its
// employees picked by `pick`: what the clerk read when the run ended, with
// the calls of the fault (a trace of them when counting).
struct RunRead {
  std::string box;
  std::string trace;
};

class ArchiveRunFaults : public Archive {
protected:
  RunRead runOption(const char* pick, core::fio::Fault f) {
    if (app().ws.find("MAIN")) rt().CLOSE_SET_("MAIN");
    app().var("QOX_data") = Value(day(2026, 12, 14));
    app().var("QOX_alfa") = Value(false);
    f.path = root.string() + "/*";
    std::optional<core::fio::FaultScope> scope;
    read_ = {};
    // (a handler left from the run before does nothing until the moves begin)
    keys->script("\"T\"").script(pick).then([&] {
      answering_ = true;
      scope.emplace(f);
    });
    keys->script("Enter");  // 2025
    // the run looks for keys typed ahead after each employee: nothing there
    for (int i = 0; i < 1000; ++i) keys->elapse();
    keys->then([this] { answer(); });
    // what the run tells of its moves, as it is shown (a message that
    // stands a while, then goes)
    keys->onPresent([this] {
      const std::string box = boxText();
      if (box.find(core::P_("rzeniesiono do archiwum")) != std::string::npos) read_.box = box;
    });
    shell::runPublic(app(), "CP_DO_ARCH", {});
    keys->onPresent({});
    answering_ = false;
    if (scope) read_.trace = scope->trace();
    scope.reset();
    return read_;
  }
  // Whatever the run asks once the moves began is refused (the pack).
  void answer() {
    if (answering_) keys->script("Esc").then([this] { answer(); });
  }
  void reseed() {
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
    seed(app().ws);
    rt().CLOSE_SET_("MAIN");
  }
  RunRead read_;
  bool answering_ = false;
};

constexpr unsigned kWrites = core::fio::kWrite | core::fio::kSync | core::fio::kTruncate;

// The call of a trace that first wrote the file named `name`; 0 when none.
long firstWriteOf(const std::string& trace, const std::string& name) {
  long call = 0;
  for (std::size_t at = 0; at < trace.size();) {
    std::size_t nl = trace.find('\n', at);
    if (nl == std::string::npos) nl = trace.size();
    const std::string line = trace.substr(at, nl - at);
    ++call;
    if (line.rfind("write ", 0) == 0 && line.size() >= name.size() &&
        line.compare(line.size() - name.size(), name.size(), name) == 0)
      return call;
    at = nl + 1;
  }
  return 0;
}

// A disk full from the register's first change in the first move's group on
// (its roll back failing too, the group left on the tables): the run stops
// there, counts the one employee not moved, not every later one, and says
// that the rest stayed in the register; the next open settles the group and
// every entry is in one place.
TEST_F(ArchiveRunFaults, AFailureThatLeavesAGroupOpenStopsTheRunAndCountsTruly) {
  core::fio::Fault counting{kWrites, {}, -1};
  counting.trace = true;
  const RunRead all = runOption("Enter Enter Enter", counting);  // every employee
  const long k = firstWriteOf(all.trace, "/czas_p.dbf");
  ASSERT_GT(k, 0) << all.trace;
  reseed();
  core::fio::Fault full{kWrites, {}, k, ENOSPC};
  full.onward = true;
  const RunRead r = runOption("Enter Enter Enter", full);
  EXPECT_NE(r.box.find(core::P_(worktime::kArchiveFailed) + "1 "), std::string::npos) << r.box;
  EXPECT_NE(r.box.find("Brak miejsca na dysku"), std::string::npos) << r.box;
  EXPECT_NE(r.box.find(core::P_(worktime::kArchiveHalted)), std::string::npos) << r.box;
  ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
  expectWhole(app().ws, "after the stopped run");
  EXPECT_TRUE(rows(area("CZAS_PA")).empty());
}

// A disk full from the call after the move's done mark on: the move stands,
// and the clerk is never told it failed (when something failed after the
// done mark, he reads the move made, with what failed).
TEST_F(ArchiveRunFaults, AMoveDoneIsToldMadeWhateverFailsAfterItsDoneMark) {
  core::fio::Fault counting{kWrites, {}, -1};
  counting.trace = true;
  const char* first = "Enter Down Down Enter Enter Enter";  // employee 1 picked
  const RunRead all = runOption(first, counting);
  const long mark = testkit::doneMarkCall(all.trace);
  ASSERT_GT(mark, 0) << all.trace;
  reseed();
  core::fio::Fault full{kWrites, {}, mark + 1, ENOSPC};
  full.onward = true;
  const RunRead r = runOption(first, full);
  // told nothing but the move (its tables are the run's own, open
  // exclusive: a flag left on them is met by their next open)
  EXPECT_EQ(r.box.find(core::P_(worktime::kArchiveFailed)), std::string::npos) << r.box;
  if (!r.box.empty()) {
    EXPECT_EQ(r.box.rfind(core::P_(worktime::kArchiveMoved) + "1 ", 0), 0u) << r.box;
  }
  ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
  expectWhole(app().ws, "after the move");
  EXPECT_EQ(rows(area("CZAS_PA")).size(), 3u);
}

}  // namespace
