// The time-recording interface: append, overwrite and delete by the match
// of kind and start or end time, markers, range deletion, nominal minutes,
// input checks and records held by another workstation.
#include <cstring>

#include "fixture.hpp"
#include "core/file_io.hpp"
#include "shell/startup.hpp"
#include "suite/record_lock.hpp"
#include "worktime/recorder.hpp"
#include "zntest/child_station.hpp"
#include "zntest/fault_loop.hpp"
#include "zntest/lock_probe.hpp"
#include "testkit/worktime_hooks.hpp"

namespace {

using namespace wttest;
using worktime::RcpStatus;
using worktime::RcpWrite;

const core::Date kDay = day(2026, 3, 3);

class Recorder : public RegisterTest {
protected:
  RcpWrite call(int gr, int mr, int gz, int mz, double minutes, std::string kod = kPresence, int n = 5) {
    RcpWrite w;
    w.nrPrac = nr(n);
    w.data = kDay;
    w.gRoz = gr;
    w.mRoz = mr;
    w.gZak = gz;
    w.mZak = mz;
    w.czas = minutes;
    w.kod = std::move(kod);
    return w;
  }
  worktime::RcpResult write(const RcpWrite& w) { return worktime::PISZ_DECZP(app(), w); }
  std::vector<worktime::Entry> day5() { return entries(5, kDay); }
};

TEST_F(Recorder, WriteOverwriteByStartOrEndAndDelete) {
  ASSERT_TRUE(write(call(8, 0, 16, 0, 480)).ok());
  auto e = day5();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kodWew, "!   ");
  EXPECT_EQ(e[0].oznacz, std::string(10, ' '));
  EXPECT_EQ(e[0].lGodz, 480);
  EXPECT_EQ(e[0].kod, kPresence);

  ASSERT_TRUE(write(call(8, 0, 17, 0, 540)).ok());  // same start
  e = day5();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].godzZak, 17);
  EXPECT_EQ(e[0].lGodz, 540);

  ASSERT_TRUE(write(call(9, 0, 17, 0, 480)).ok());  // same end
  e = day5();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].godzRoz, 9);

  ASSERT_TRUE(write(call(9, 0, 17, 0, 480, kOvertime)).ok());  // another kind
  EXPECT_EQ(day5().size(), 2u);

  ASSERT_TRUE(write(call(9, 0, 17, 0, 0)).ok());  // delete
  e = day5();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kod, kOvertime);
  ASSERT_TRUE(write(call(9, 0, 17, 0, 0)).ok());  // nothing left to delete
  EXPECT_EQ(day5().size(), 1u);
  // the register's order is kept and no lock stays behind
  EXPECT_FALSE(czas->table().isLocked(e[0].recno));
}

// An append that fails (a full disk) is told as a write failure, naming the
// register's file, never as a record in use.
TEST_F(Recorder, AFailedAppendIsToldAsAWriteFailure) {
  worktime::RcpResult r;
  {
    core::fio::FaultScope full({core::fio::kWrite, czas->table().path(), 0, ENOSPC});
    r = write(call(8, 0, 16, 0, 480));
  }
  EXPECT_EQ(r.status, RcpStatus::Refused);
  EXPECT_EQ(r.error, "Brak miejsca na dysku na zapis pliku " + czas->table().path() + " !");
  EXPECT_TRUE(day5().empty());
}

TEST_F(Recorder, OperatorsEntryIsOverwrittenKeepingItsMarker) {
  addEntry(5, kDay, kPresence, 8, 0, 15, 0, 420);
  RcpWrite w = call(8, 0, 16, 0, 480);
  w.oznacz = "K17";
  ASSERT_TRUE(write(w).ok());
  const auto e = day5();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kodWew, "    ");
  EXPECT_EQ(e[0].oznacz, "K17       ");
  EXPECT_EQ(e[0].lGodz, 480);
}

TEST_F(Recorder, MarkersOfAppendedEntriesAndRangeDeletion) {
  struct Case {
    std::optional<std::string> symb;
    core::Date d;
    const char* stored;
    bool deleted;
  } cases[] = {
      {std::nullopt, day(2026, 3, 2), "!   ", true}, {std::string(""), day(2026, 3, 3), "!   ", true},
      {std::string("!RCP"), day(2026, 3, 4), "!RCP", true}, {std::string("X"), day(2026, 3, 5), "X   ", false},
      {std::nullopt, day(2026, 3, 31), "!   ", true},     {std::nullopt, day(2026, 4, 1), "!   ", false},
      {std::nullopt, day(2026, 2, 28), "!   ", false},
  };
  for (const Case& c : cases) {
    RcpWrite w = call(8, 0, 16, 0, 480);
    w.data = c.d;
    w.symbRcp = c.symb;
    ASSERT_TRUE(write(w).ok());
  }
  addEntry(5, day(2026, 3, 10), kPresence, 8, 0, 16, 0, 480);           // operator's
  addEntry(5, day(2026, 3, 11), kSick, 0, 0, 0, 0, 0, "ZAS");           // benefits module
  addEntry(6, day(2026, 3, 12), kPresence, 8, 0, 16, 0, 480, "!");      // another employee
  for (const Case& c : cases) {
    const auto e = entries(5, c.d);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kodWew, c.stored);
  }
  // no entry on the 1st: the deletion starts at the first entry after it
  const auto r = worktime::KAS_RCP(app(), nr(5), day(2026, 3, 1), day(2026, 3, 31));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value, 4);
  for (const Case& c : cases) EXPECT_EQ(entries(5, c.d).empty(), c.deleted) << core::DTOS(c.d);
  EXPECT_EQ(entries(5, day(2026, 3, 10)).size(), 1u);
  EXPECT_EQ(entries(5, day(2026, 3, 11)).size(), 1u);
  EXPECT_EQ(entries(6, day(2026, 3, 12)).size(), 1u);
  EXPECT_EQ(worktime::KAS_RCP(app(), nr(5), day(2026, 3, 1), day(2026, 3, 31)).value, 0);
}

TEST_F(Recorder, BadInputIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(RcpWrite&)> spoil;
    RcpStatus status;
  } cases[] = {
      {"hour 24", [](RcpWrite& w) { w.gRoz = 24; }, RcpStatus::BadValue},
      {"minute 60", [](RcpWrite& w) { w.mZak = 60; }, RcpStatus::BadValue},
      {"negative hour", [](RcpWrite& w) { w.gZak = -1; }, RcpStatus::BadValue},
      {"negative minutes", [](RcpWrite& w) { w.czas = -30; }, RcpStatus::BadValue},
      {"too many minutes", [](RcpWrite& w) { w.czas = 10000; }, RcpStatus::BadValue},
      {"fraction of a minute", [](RcpWrite& w) { w.czas = 1.5; }, RcpStatus::BadValue},
      {"no date", [](RcpWrite& w) { w.data = {}; }, RcpStatus::BadValue},
      {"unknown employee", [](RcpWrite& w) { w.nrPrac = "  999"; }, RcpStatus::UnknownEmployee},
      {"employee number too long", [](RcpWrite& w) { w.nrPrac = "123456"; }, RcpStatus::BadValue},
      {"blank employee", [](RcpWrite& w) { w.nrPrac = ""; }, RcpStatus::BadValue},
      {"dictionary header as kind", [](RcpWrite& w) { w.kod = "B  "; }, RcpStatus::BadValue},
      {"unknown kind", [](RcpWrite& w) { w.kod = "B99"; }, RcpStatus::BadValue},
      {"short kind", [](RcpWrite& w) { w.kod = "B1"; }, RcpStatus::BadValue},
      {"a word of the divisions", [](RcpWrite& w) { w.kod = std::string(1, upgrade::demo::divisionDict) + "01"; },
       RcpStatus::BadValue},
      {"a word of the fractions", [](RcpWrite& w) { w.kod = std::string(1, upgrade::demo::fractionDict) + "01"; },
       RcpStatus::BadValue},
      {"marking too long", [](RcpWrite& w) { w.oznacz = std::string(11, 'x'); }, RcpStatus::BadValue},
      {"Polish marking too long", [](RcpWrite& w) { w.oznacz = "z`o`l`c`x`a"; }, RcpStatus::BadValue},
      {"escape in the marking", [](RcpWrite& w) { w.oznacz = "\x1b[2J"; }, RcpStatus::BadValue},
      {"newline in the marking", [](RcpWrite& w) { w.oznacz = "a\nb"; }, RcpStatus::BadValue},
      {"marker too long", [](RcpWrite& w) { w.symbRcp = "!ABCD"; }, RcpStatus::BadValue},
      {"bell in the marker", [](RcpWrite& w) { w.symbRcp = "!\a"; }, RcpStatus::BadValue},
  };
  const auto count = czas->recCount();
  for (const Case& c : cases) {
    RcpWrite w = call(8, 0, 16, 0, 480);
    c.spoil(w);
    const auto r = write(w);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_EQ(czas->recCount(), count) << c.what;
  }
  // a number given without its leading blanks is the same employee; Polish
  // letters of the marking take two places each
  RcpWrite w = call(8, 0, 16, 0, 480);
  w.nrPrac = "5";
  w.oznacz = "z`o`l`c`x`";
  EXPECT_TRUE(write(w).ok());
  ASSERT_EQ(day5().size(), 1u);
  EXPECT_EQ(day5()[0].oznacz, "z`o`l`c`x`");
  EXPECT_FALSE(app().ws.find("KODY_NO"));  // opened for the check only

  EXPECT_EQ(worktime::KAS_RCP(app(), "999", kDay, kDay).status, RcpStatus::UnknownEmployee);
  EXPECT_EQ(worktime::KAS_RCP(app(), "999", kDay, kDay).value, -1);
  EXPECT_EQ(worktime::KAS_RCP(app(), nr(5), kDay, day(2026, 3, 2)).status, RcpStatus::BadValue);
  EXPECT_EQ(day5().size(), 1u);
}

TEST_F(Recorder, NominalMinutesOfTheTemplate) {
  struct Case {
    const char* what;
    std::string nr;
    core::Date d;
    double value;
    RcpStatus status;
  } cases[] = {
      {"working day", nr(5), day(2026, 3, 2), 480, RcpStatus::Done},
      {"Sunday", nr(5), day(2026, 3, 1), 0, RcpStatus::Done},
      {"no template for the year", nr(5), day(2031, 3, 3), -1, RcpStatus::NoTemplate},
      {"unknown employee", "  999", day(2026, 3, 2), -1, RcpStatus::UnknownEmployee},
      {"no date", nr(5), {}, -1, RcpStatus::BadValue},
  };
  for (const Case& c : cases) {
    const auto r = worktime::RCP_NOMIN(app(), c.nr, c.d);
    EXPECT_EQ(r.value, c.value) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
  // the template's month row gone
  employee(5);
  {
    const auto r = worktime::RCP_NOMIN(app(), nr(5), day(2026, 3, 2));
    ASSERT_TRUE(r.ok());
    dbf::Area& wz = area("WZORCE");
    dbf::Area& rows = area("WZ_GODZ");
    rows.setOrder(1);
    ASSERT_TRUE(rows.seek(Value("2026" + wz.text("nr_wz") + " 3")));
    ASSERT_TRUE(rows.lock(rows.recno(), true));
    rows.deleteRecord();
    rows.commit();
    rows.unlock(rows.recno());
    const auto gone = worktime::RCP_NOMIN(app(), nr(5), day(2026, 3, 2));
    EXPECT_EQ(gone.value, -2);
    EXPECT_EQ(gone.status, RcpStatus::NoMonthRow);
  }
  EXPECT_EQ(eval("RCP_NOMIN('    5', STOD('20260303'))").num(), -2);
  EXPECT_EQ(eval("RCP_NOMIN('    5', STOD('20260403'))").num(), 480);
  EXPECT_EQ(eval("RCP_NOMIN('  999', STOD('20260403'))").num(), -1);
}

TEST_F(Recorder, PublicFunctions) {
  EXPECT_TRUE(eval("PISZ_DECZP('    5', STOD('20260303'), 8, 0, 16, 0, 480, 'B01')").logical());
  EXPECT_TRUE(eval("PISZ_DECZP('    5', STOD('20260303'), 8, 0, 16, 0, 480, 'B02', 'AB', 7)").logical());
  EXPECT_FALSE(eval("PISZ_DECZP('    5', STOD('20260303'), 8, 0, 16, 0, -5, 'B01')").logical());
  EXPECT_FALSE(eval("PISZ_DECZP('  999', STOD('20260303'), 8, 0, 16, 0, 480, 'B01')").logical());
  const auto e = day5();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].kodWew, "!   ");  // a number as marker gives "!"
  EXPECT_EQ(e[1].oznacz, "AB        ");
  EXPECT_EQ(eval("KAS_RCP('    5', STOD('20260301'), STOD('20260331'))").num(), 2);
  EXPECT_EQ(eval("KAS_RCP('  999', STOD('20260301'), STOD('20260331'))").num(), -1);
}

// A second workstation on the same directory, holding one entry's lock.
struct Station {
  explicit Station(const std::filesystem::path& root)
      : program(testkit::makeProgram(root, &keys, {}, [](context::App& a) { worktime::registerOptions(a, testkit::worktimeWithout()); })), app(program->app()),
        frame(app.vars) {
    shell::prepareRun(app);
    if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | CZAS_P | WZORCE | WZ_GODZ", "SSSSS")) throw std::runtime_error("open");
  }
  term::HeadlessBackend* keys = nullptr;
  std::unique_ptr<context::Program> program;
  context::App& app;
  vars::Store::Frame frame;
};

TEST_F(Recorder, EntryHeldByAnotherWorkstationIsLeftAlone) {
  ASSERT_TRUE(write(call(8, 0, 16, 0, 480)).ok());
  const std::uint32_t rec = day5().at(0).recno;
  std::unique_ptr<Station> other;
  zntest::ChildStation child([&] {
    other = std::make_unique<Station>(root);
    return [&, rec](char c) -> char {
      dbf::Area& cz = *other->app.ws.find("CZAS_P");
      switch (c) {
        case 'l': return cz.lock(rec, true) ? 'y' : 'n';
        case 'u': cz.unlock(rec); return 'y';
        case 'c': {  // what it reads of the day
          const auto e = worktime::dayEntries(cz, "    5", kDay);
          return static_cast<char>('0' + e.size());
        }
      }
      return 'n';
    };
  });
  ASSERT_TRUE(child.ask('l'));
  auto r = write(call(8, 0, 17, 0, 540));
  EXPECT_EQ(r.status, RcpStatus::Refused);
  EXPECT_EQ(r.error, suite::kRecordInUse);
  EXPECT_EQ(day5().at(0).lGodz, 480);
  r = write(call(8, 0, 16, 0, 0));
  EXPECT_EQ(r.status, RcpStatus::Refused);
  r = worktime::KAS_RCP(app(), nr(5), kDay, kDay);
  EXPECT_EQ(r.status, RcpStatus::Refused);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(day5().size(), 1u);
  // a new entry of the same day is appended beside it, and the other sees it
  ASSERT_TRUE(write(call(16, 0, 18, 0, 120, kOvertime)).ok());
  EXPECT_EQ(child.send('c'), '2');
  ASSERT_TRUE(child.ask('u'));
  ASSERT_TRUE(write(call(8, 0, 17, 0, 540)).ok());
  EXPECT_EQ(day5().at(0).lGodz, 540);
  EXPECT_EQ(worktime::KAS_RCP(app(), nr(5), kDay, kDay).value, 2);
  EXPECT_EQ(child.send('c'), '0');
}

// A write failing at any file call of its own (a full disk, a failing
// device, or a disk full from that call on): either the entry is stored as asked and the call says done, or
// the register is as it was and the call says refused, with the reason. The
// register opened afresh tells the same through its index and record by
// record. Either way no lock of the write is left: a second process finds
// none on the register (unless the failed call was a lock's release itself).
TEST_F(Recorder, AWriteFailingAtAnyFileCallIsWholeOrNotAtAll) {
  namespace fio = core::fio;
  const std::string files = root.string() + "/*";
  const std::string reg = czas->table().path();
  zntest::LockProbe probe({reg, reg.substr(0, reg.size() - 4) + ".cdx"});
  const char* tables = "MAIN | SLOWNIK | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2";
  // the day's entries: through the index, and read record by record
  auto state = [&] {
    std::vector<std::string> indexed, scanned;
    for (const auto& e : day5())
      indexed.push_back(e.kod + " " + std::to_string(e.godzRoz) + ":" + std::to_string(e.minRoz) + "-" +
                        std::to_string(e.godzZak) + ":" + std::to_string(e.minZak) + " " +
                        std::to_string(static_cast<int>(e.lGodz)));
    dbf::Table& t = czas->table();
    std::vector<char> buf(t.recordLength());
    const int nrAt = t.fieldIndex("nr_prac"), dataAt = t.fieldIndex("data");
    for (std::uint32_t r = 1; r <= t.recordCount(true); ++r) {
      if (!t.readRecord(r, buf.data()) || buf[0] == '*') continue;
      Value n, d;
      t.getField(buf.data(), nrAt, n);
      t.getField(buf.data(), dataAt, d);
      if (n.str() != nr(5) || !d.isDate() || d.date() != kDay) continue;
      czas->goTo(r);
      const auto e = worktime::readEntry(*czas);
      scanned.push_back(e.kod + " " + std::to_string(e.godzRoz) + ":" + std::to_string(e.minRoz) + "-" +
                        std::to_string(e.godzZak) + ":" + std::to_string(e.minZak) + " " +
                        std::to_string(static_cast<int>(e.lGodz)));
    }
    std::sort(indexed.begin(), indexed.end());
    std::sort(scanned.begin(), scanned.end());
    EXPECT_EQ(indexed, scanned);
    return scanned;
  };
  auto reopen = [&] {
    rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_(tables, "SSSSSS"));
    main = app().ws.find("MAIN");
    czas = app().ws.find("CZAS_P");
  };
  const std::string presence = kPresence + " 8:0-16:0 480";
  struct Case {
    const char* what;
    bool seeded;  // the day holds the entry 8:00-16:00 first
    RcpWrite w;
    std::vector<std::string> done;  // the day once the call is done
  } cases[] = {
      {"append", false, call(8, 0, 16, 0, 480), {presence}},
      {"overwrite", true, call(8, 0, 17, 30, 570), {kPresence + " 8:0-17:30 570"}},
      {"delete", true, call(8, 0, 16, 0, 0), {}},
  };
  for (const Case& c : cases) {
    auto prepare = [&] {
      worktime::KAS_RCP(app(), nr(5), kDay, kDay);
      if (c.seeded) {
        ASSERT_TRUE(write(call(8, 0, 16, 0, 480)).ok());
      }
      ASSERT_EQ(state(), c.seeded ? std::vector<std::string>{presence} : std::vector<std::string>{});
    };
    // a failure before the record is written refuses the call, one in an
    // index step after it lets the call finish; a disk full from call k on
    // is freed before the register is looked at again
    int finished = 0, refused = 0;
    for (const zntest::FaultKind& kind : zntest::kEachFaultFullDiskAndDeadDevice) {
      prepare();
      long n = 0;
      {
        fio::FaultScope count({kind.ops, files, -1});
        ASSERT_TRUE(write(c.w).ok()) << c.what;
        n = count.calls();
      }
      ASSERT_GT(n, 0) << c.what;
      for (long k = 1; k <= n; ++k) {
        SCOPED_TRACE(std::string(c.what) + ": call " + std::to_string(k) + (kind.onward ? " and on" : "") + " of " +
                     std::to_string(n) + ", " + std::strerror(kind.error));
        prepare();
        const std::vector<std::string> before = state();
        worktime::RcpResult r;
        std::string failed, trace;
        {
          fio::Fault f{kind.ops, files, k, kind.error};
          f.onward = kind.onward;
          f.trace = true;
          fio::FaultScope fault(f);
          r = write(c.w);
          failed = fault.log();
          trace = fault.trace();
        }
        ++(r.ok() ? finished : refused);
        if (!zntest::releaseAt(trace, k)) {
          EXPECT_TRUE(probe.none()) << failed << trace;
        }
        reopen();
        if (r.ok()) {
          EXPECT_EQ(state(), c.done) << failed;
        } else {  // nothing changed
          EXPECT_EQ(r.status, RcpStatus::Refused);
          EXPECT_FALSE(r.error.empty());
          EXPECT_EQ(state(), before) << failed << r.error;
        }
        if (HasFailure()) return;
      }
    }
    EXPECT_GT(finished, 0) << c.what;
    EXPECT_GT(refused, 0) << c.what;
  }
}

}  // namespace
