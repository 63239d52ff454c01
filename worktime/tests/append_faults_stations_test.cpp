// A new day entry (Ins in the day list) that cannot be written: a full disk,
// a file without write permission, a failing device, or a failure at any
// one write of the append or from it on. The clerk is told why, or the entry is added and
// nothing is told; either way, while the list is
// still open, no lock of the append is left: a second process finds none on
// the register, and the time-recording command writes at once. The same
// for Del of an entry failing at any file call: an entry the clerk was told
// could not be deleted is still there, undeleted, in the file. The same for
// a time edited in place (Enter in the list): told failed, the entry is as
// it was; not told, it holds the new time. A change that stands though a
// step after its write failed (its index left behind, the list's reading
// after it) is told as stored (deleted), with the failure. A disk that
// stays full or a device that dies meanwhile is told by the list, which goes
// on once the disk is back. What was told is checked against a fresh open of
// the register by another process.
#include <algorithm>
#include <cstring>
#include <optional>

#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "dbf/table.hpp"
#include "fixture.hpp"
#include "zntest/child_process.hpp"
#include "zntest/fault_loop.hpp"
#include "zntest/lock_probe.hpp"
#include "zntest/program.hpp"

namespace {

using namespace wttest;
namespace fio = core::fio;

// A record's bytes as text that holds no line end.
std::string hex(const std::vector<char>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

class AppendFaults : public Screens {
protected:
  // zunta-rcp writing employee 2's presence of 1 December, waiting 1 s at most
  zntest::Outcome record() {
    return zntest::runProgram(ZN_RCP_EXE, {"--root", root.string(), "--settings",
                                           upgrade::demo::settingsFile(root).string(), "--czekaj", "1", "write",
                                           "--nr-prac", "2", "--data", "2026-12-01", "--g-roz", "20", "--m-roz", "0",
                                           "--g-zak", "21", "--m-zak", "0", "--czas", "60", "--kod", kPresence});
  }
  // Ins in the day list of employee 1 on 1 December with the fault armed
  // from the key on; what the screen showed, whether the register was free
  // and what the command did, all while the list is open.
  struct Round {
    std::string shown, box, locks;
    std::string then;     // the screen once the box (if any) was dismissed
    std::uint32_t at = 0;  // the register's record the list stands on then
    bool free = false;
    zntest::Outcome rcp;
    long calls = 0;
    std::string trace;
  };
  Round insert(const fio::Fault& f) {
    Round r;
    std::optional<fio::FaultScope> fault;
    keys->script("F8");
    look([&] { fault.emplace(f); });
    keys->script("Ins \"T\" Down Enter");
    look([&] {
      r.shown = screen();
      r.box = boxText();
      r.calls = fault->calls();
      r.trace = fault->trace();
      fault.reset();
      r.free = probe_->none();
      r.rcp = record();
    });
    keys->script("F12");
    look([&] {
      r.then = screen();
      r.at = czas->eof() ? 0 : czas->recno();
    });
    keys->script("Esc Esc");
    calendar(1, kDec1);
    EXPECT_TRUE(keys->scriptDone());
    return r;
  }
  // Del "T" on the first entry of employee 1 on 1 December (one of two),
  // the fault armed from the confirmation on.
  Round erase(const fio::Fault& f) {
    Round r;
    std::optional<fio::FaultScope> fault;
    auto collect = [&] {
      if (!fault) return;
      r.calls = fault->calls();
      r.trace = fault->trace();
      fault.reset();
    };
    keys->script("F8 Del");
    look([&] { fault.emplace(f); });
    keys->script("\"T\"");
    look([&] {
      r.shown = screen();
      r.box = boxText();
      collect();
      // a message waits for its key; then the list and the calendar close
      keys->script(r.shown.find("pliku") != std::string::npos ? "Enter Esc Esc" : "Esc Esc");
    });
    calendar(1, kDec1);
    collect();
    EXPECT_TRUE(keys->scriptDone()) << keys->text();
    return r;
  }
  // The start of the first entry of employee 1 on 1 December typed over
  // in the list ("0930" Enter), the fault armed from the first digit on.
  Round edit(const fio::Fault& f) {
    Round r;
    std::optional<fio::FaultScope> fault;
    auto collect = [&] {
      if (!fault) return;
      r.calls = fault->calls();
      r.trace = fault->trace();
      fault.reset();
    };
    keys->script("F8 Right Right Right");
    look([&] { fault.emplace(f); });
    keys->script("\"0930\" Enter");
    look([&] {
      r.shown = screen();
      r.box = boxText();
      collect();
      keys->script(r.shown.find("pliku") != std::string::npos ? "Enter Esc Esc" : "Esc Esc");
    });
    calendar(1, kDec1);
    collect();
    EXPECT_TRUE(keys->scriptDone()) << keys->text();
    return r;
  }
  // Employee 1's live entries of 1 December, each its record number and its
  // bytes, as a fresh open of the register by another process reads them.
  std::vector<std::pair<std::uint32_t, std::string>> storedElsewhere() {
    const std::string path = czas->table().path(), who = nr(1);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = zntest::startChild([&] {
      ::close(fds[0]);
      auto t = dbf::Table::open(path, dbf::Share::Shared);
      std::vector<char> buf(t->recordLength());
      const int nrAt = t->fieldIndex("nr_prac"), dataAt = t->fieldIndex("data");
      std::string out;
      for (std::uint32_t rec = 1; rec <= t->recordCount(true); ++rec) {
        Value n, d;
        if (!t->readRecord(rec, buf.data()) || buf[0] == '*') continue;
        t->getField(buf.data(), nrAt, n);
        t->getField(buf.data(), dataAt, d);
        if (n.isString() && n.str() == who && d.isDate() && d.date() == kDec1)
          out += std::to_string(rec) + " " + hex(buf) + "\n";
      }
      t.reset();
      if (::write(fds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) throw std::runtime_error("write");
    });
    ::close(fds[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(zntest::waitChild(pid), 0);
    std::vector<std::pair<std::uint32_t, std::string>> found;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      const std::size_t space = text.find(' ', at);
      found.emplace_back(static_cast<std::uint32_t>(std::stoul(text.substr(at, space - at))),
                         text.substr(space + 1, end - space - 1));
    }
    return found;
  }
  // Their record numbers.
  std::vector<std::uint32_t> stored() {
    std::vector<std::uint32_t> recs;
    for (const auto& [rec, bytes] : storedElsewhere()) recs.push_back(rec);
    return recs;
  }
  // Whether text is the standard sentence of a full disk or a failing
  // device naming a file of the data.
  bool faultSentence(const std::string& text) const {
    for (const zntest::FaultSentence& f : zntest::kFaultSentences) {
      const std::string s = core::P_(f.sentence);
      const std::size_t at = s.find('@');
      const std::string pre = s.substr(0, at) + root.string() + "/", post = s.substr(at + 1);
      if (text.size() > pre.size() + post.size() && text.starts_with(pre) && text.ends_with(post)) return true;
    }
    return false;
  }
  // The box of an entry stored (or deleted) whose index was left behind:
  // what was done, why the index did not follow, and that it is made again.
  bool toldIndexBehind(const std::string& box, const char* done) const {
    const std::string head = core::P_(std::string(done) + ", lecz indeks nie zostal` uaktualniony !") + " ";
    const std::string tail = " " + core::P_("Indeks zostanie odbudowany przy naste`pnym odczycie tabeli.");
    return box.size() > head.size() + tail.size() && box.starts_with(head) && box.ends_with(tail) &&
           faultSentence(box.substr(head.size(), box.size() - head.size() - tail.size()));
  }
  // The box of an entry stored (or deleted) whose list could not be read
  // after it: what was done, and the failure.
  bool toldReadAfter(const std::string& box, const char* done) const {
    const std::string head = core::P_(std::string(done) + ".") + " ";
    return box.starts_with(head) && faultSentence(box.substr(head.size()));
  }
  void SetUp() override {
    Screens::SetUp();
    const std::string reg = czas->table().path();
    probe_.emplace(std::vector<std::string>{reg, reg.substr(0, reg.size() - 4) + ".cdx"});
  }
  std::optional<zntest::LockProbe> probe_;
};

TEST_F(AppendFaults, AFailedAppendLeavesNoLockAndTheRecorderWritesAtOnce) {
  const std::string files = root.string() + "/*";
  const unsigned writes = fio::kWrite | fio::kSync | fio::kTruncate;
  struct Case {
    const char* what;
    int error;
    const char* told;
  } cases[] = {
      {"full disk", ENOSPC, "Brak miejsca na dysku na zapis pliku"},
      {"no write permission", EPERM, "Brak prawa zapisu pliku"},
      {"failing device", EIO, "Bl`a`d odczytu lub zapisu pliku"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = entries(1, kDec1).size();
    const Round r = insert({writes, files, 0, c.error});
    EXPECT_NE(r.shown.find(core::P_(c.told)), std::string::npos) << r.shown;
    EXPECT_TRUE(r.free);
    EXPECT_EQ(r.rcp.code, 0) << r.rcp.err;
    EXPECT_EQ(r.rcp.out, "T\n");
    EXPECT_EQ(entries(1, kDec1).size(), before);
    const auto recorded = entries(2, kDec1);
    EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(), [](const worktime::Entry& e) { return e.godzRoz == 20; }),
              1);
  }
  // a failure at each write of the append, and a disk full or a device
  // refusing every write from that write on (well again before the register
  // is looked at): not told, the entry is there, for another process's
  // fresh open and through the index
  fio::Fault count{writes, files, -1};
  const long n = insert(count).calls;
  ASSERT_GT(n, 2);
  int behind = 0;
  for (const zntest::FaultKind& kind : zntest::kEachFaultFullDiskAndDeadDevice) {
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("write " + std::to_string(k) + (kind.onward ? " and on" : "") + " of " + std::to_string(n) + ", " +
                   std::strerror(kind.error));
      const auto before = storedElsewhere();
      fio::Fault f{writes & kind.ops, files, k, kind.error};
      f.onward = kind.onward;
      const Round r = insert(f);
      const bool told = r.shown.find(std::string("pliku")) != std::string::npos;
      // told stored: with its index left behind, or with the list's reading after it failing
      const bool toldStored = r.box.starts_with(core::P_(worktime::kEntryStored));
      const auto after = storedElsewhere();
      if (toldStored) {
        behind += toldIndexBehind(r.box, worktime::kEntryStored) ? 1 : 0;
        EXPECT_TRUE(toldIndexBehind(r.box, worktime::kEntryStored) || toldReadAfter(r.box, worktime::kEntryStored))
            << r.box;
        ASSERT_EQ(after.size(), before.size() + 1) << r.shown;
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end())) << r.shown;
        // the list goes on, standing on the new entry
        EXPECT_NE(r.then.find(core::P_("Szczego`l`owy wykaz czasu rozliczeniowego")), std::string::npos) << r.then;
        EXPECT_EQ(r.at, after.back().first) << r.then;
      } else if (told) {
        EXPECT_TRUE(faultSentence(r.box)) << r.box;
        EXPECT_EQ(after, before) << r.shown;
      } else {
        EXPECT_EQ(after.size(), before.size() + 1) << r.shown;
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end())) << r.shown;
      }
      EXPECT_EQ(entries(1, kDec1).size(), after.size()) << "through the index";
      EXPECT_TRUE(r.free);
      EXPECT_EQ(r.rcp.code, 0) << r.rcp.err;
      EXPECT_EQ(r.rcp.out, "T\n");
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(behind, 0);
}

TEST_F(AppendFaults, AFailedDeleteLeavesTheEntryAndNoLock) {
  const std::string files = root.string() + "/*";
  // two entries of the clerk's own, one to delete in every round
  auto ensure = [&] {
    while (stored().size() < 2) addEntry(1, kDec1, kPresence, 8, 0, 16, 0, 480);
  };
  // The register is asked after the list and the calendar are closed, the
  // tables staying open. A lock whose release the system refused stays
  // until its file is closed: the tables are then opened again. So that
  // such a lock goes with the close, the probe is made with them closed.
  auto reopen = [&] {
    rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2", "SSSSSS"));
    main = app().ws.find("MAIN");
    czas = app().ws.find("CZAS_P");
  };
  const std::string reg = czas->table().path();
  probe_.reset();
  rt().CLOSE_SET_("MAIN");
  zntest::LockProbe probe({reg, reg.substr(0, reg.size() - 4) + ".cdx"});
  reopen();
  ensure();
  const std::size_t first = stored().size();
  long n = 0;
  {
    fio::Fault count{fio::kAnyOp, files, -1};
    const Round r = erase(count);
    n = r.calls;
    ASSERT_TRUE(probe.none());
    ASSERT_EQ(stored().size(), first - 1) << r.shown;
  }
  ASSERT_GT(n, 2);
  int failed = 0, behind = 0;
  // each call failing once, a disk full and a device dead from call k on
  for (const zntest::FaultKind& kind : zntest::kEachFaultFullDiskAndDeadDevice) {
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + (kind.onward ? " and on" : "") + " of " + std::to_string(n) + ", " +
                   std::strerror(kind.error));
      ensure();
      const std::vector<std::uint32_t> before = stored();
      fio::Fault f{kind.ops, files, k, kind.error};
      f.onward = kind.onward;
      f.trace = true;
      const Round r = erase(f);
      const bool told = r.shown.find("pliku") != std::string::npos;
      // told deleted: with its index left behind, or with the list's reading after it failing
      const bool toldDeleted = r.box.starts_with(core::P_(worktime::kEntryDeleted));
      failed += told && !toldDeleted ? 1 : 0;
      const std::vector<std::uint32_t> after = stored();
      if (toldDeleted) {
        behind += toldIndexBehind(r.box, worktime::kEntryDeleted) ? 1 : 0;
        EXPECT_TRUE(toldIndexBehind(r.box, worktime::kEntryDeleted) || toldReadAfter(r.box, worktime::kEntryDeleted))
            << r.box;
        EXPECT_EQ(after.size() + 1, before.size()) << r.shown;
        EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end())) << r.shown;
      } else if (told) {
        EXPECT_TRUE(faultSentence(r.box)) << r.box;
        EXPECT_EQ(after, before) << r.shown;
      } else {
        EXPECT_EQ(after.size(), before.size() - 1) << r.shown;
      }
      EXPECT_EQ(entries(1, kDec1).size(), after.size()) << "through the index";
      if (!zntest::releaseAt(r.trace, k)) {
        EXPECT_TRUE(probe.none()) << r.trace;
      } else {
        reopen();
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(behind, 0);
}

// A start time typed over in the list with each file call failing once, a
// disk full and a device dead from that call on: told failed, every entry
// is as it was; not told, the first one holds 9:30 and the rest are as they
// were. No lock of the edit is left.
TEST_F(AppendFaults, AFailedEditIsToldAndStoresNothing) {
  const std::string files = root.string() + "/*";
  auto reopen = [&] {
    rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2", "SSSSSS"));
    main = app().ws.find("MAIN");
    czas = app().ws.find("CZAS_P");
  };
  const std::string reg = czas->table().path();
  probe_.reset();
  rt().CLOSE_SET_("MAIN");
  zntest::LockProbe probe({reg, reg.substr(0, reg.size() - 4) + ".cdx"});
  reopen();
  while (stored().size() < 2) addEntry(1, kDec1, kPresence, 8, 0, 16, 0, 480);
  // every entry of the day back at 8:00
  auto atEight = [&] {
    for (const worktime::Entry& e : entries(1, kDec1)) {
      czas->goTo(e.recno);
      if (e.godzRoz != 8 || e.minRoz != 0) put(*czas, "godz_roz", Value(8));
      if (czas->number("min_roz") != 0) put(*czas, "min_roz", Value(0));
    }
  };
  atEight();
  long n = 0;
  {
    const auto before = storedElsewhere();
    const Round r = edit({fio::kAnyOp, files, -1});
    n = r.calls;
    ASSERT_TRUE(probe.none());
    const auto after = storedElsewhere();
    ASSERT_EQ(after.size(), before.size());
    ASSERT_NE(after, before) << r.shown;
  }
  ASSERT_GT(n, 2);
  int failed = 0;
  for (const zntest::FaultKind& kind : zntest::kEachFaultFullDiskAndDeadDevice) {
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + (kind.onward ? " and on" : "") + " of " + std::to_string(n) + ", " +
                   std::strerror(kind.error));
      atEight();
      const auto before = storedElsewhere();
      fio::Fault f{kind.ops, files, k, kind.error};
      f.onward = kind.onward;
      f.trace = true;
      const Round r = edit(f);
      const bool told = r.shown.find("pliku") != std::string::npos;
      // told stored: with its index left behind, or with the list's reading after it failing
      const bool toldStored = r.box.starts_with(core::P_(worktime::kEntryStored));
      failed += told && !toldStored ? 1 : 0;
      const auto after = storedElsewhere();
      ASSERT_EQ(after.size(), before.size()) << r.shown;
      std::size_t changed = 0;
      for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
      if (toldStored) {
        EXPECT_TRUE(toldIndexBehind(r.box, worktime::kEntryStored) || toldReadAfter(r.box, worktime::kEntryStored))
            << r.box;
        EXPECT_EQ(changed, 1u) << r.shown;
      } else if (told) {
        EXPECT_TRUE(faultSentence(r.box)) << r.box;
        EXPECT_EQ(changed, 0u) << r.shown;
      } else {
        EXPECT_EQ(changed, 1u) << r.shown;
      }
      if (!zntest::releaseAt(r.trace, k)) {
        EXPECT_TRUE(probe.none()) << r.trace;
      } else {
        reopen();
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
