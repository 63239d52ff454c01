// A value typed in the set screen whose write meets a storage fault: each
// file call from the Enter that stores it failing once, a disk full and a
// device gone from that call on. Told it was not saved (with the cause), the
// next open by another process finds the old value, and the field opens
// again with the value typed while the screen stays on the employee; told
// it was saved, or told nothing, that open finds the new value.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "hrdata_fixture.hpp"
#include "zntest/child_process.hpp"
#include "zntest/fault_loop.hpp"
#include "zntest/rows.hpp"

namespace {

using core::Value;
namespace fio = core::fio;

struct Case;

class HrEntryFaults : public hrtest::HrTest {
protected:
  void everyFault(const Case& c);
  void SetUp() override {
    HrTest::SetUp();
    // the first employee of the pick list (by name), employed and closed in payroll
    ASSERT_TRUE(rt().OPEN_SET_("MAIN", "E"));
    dbf::Area& m = main();
    m.setOrder("MAINNAZW");
    m.goTop();
    first = m.text("nr_prac");
    mainTable = m.table().path();
    m.put("status", Value(1));
    m.put("stat_obl", Value(1));
    m.commit();
    rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "S"));
    main2 = area("MAIN_2").table().path();
    rt().CLOSE_SET_("MAIN_2");
    // balances entered in hours and minutes
    app().var("wz_roz_ur") = Value(2);
  }

  // The employee's field of MAIN_2 set to v (in this process, closed again).
  void store(const char* f, double v) {
    ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "S"));
    dbf::Area& a = area("MAIN_2");
    a.setOrder(1);
    ASSERT_TRUE(a.seek(Value(first)));
    ASSERT_TRUE(zntest::updateRow(a, {{f, Value(v)}}));
    rt().CLOSE_SET_("MAIN_2");
  }

  // The employee's field of MAIN_2 as a fresh open by another process reads it.
  double storedElsewhere(const char* f) {
    const std::string text = readElsewhere(main2, f);
    return text == "none" || text.empty() ? -1 : std::stod(text);
  }
  // The employee's field of a table as a fresh open by another process
  // reads it: a number's value, a text trimmed, "none" without the record.
  std::string readElsewhere(const std::string& path, const char* f) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::string nr = first;
    const pid_t pid = zntest::startChild([&] {
      ::close(fds[0]);
      auto t = dbf::Table::open(path, dbf::Share::Shared);
      std::vector<char> buf(t->recordLength());
      const int nrAt = t->fieldIndex("nr_prac"), at = t->fieldIndex(f);
      std::string out = "none";
      for (std::uint32_t r = 1; r <= t->recordCount(true); ++r) {
        Value n, v;
        if (!t->readRecord(r, buf.data()) || buf[0] == '*') continue;
        t->getField(buf.data(), nrAt, n);
        if (!n.isString() || n.str() != nr) continue;
        t->getField(buf.data(), at, v);
        out = v.isString() ? core::TRIM(v.str()) : std::to_string(v.num());
      }
      t.reset();
      if (::write(fds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) throw std::runtime_error("write");
    });
    ::close(fds[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(zntest::waitChild(pid), 0);
    return text;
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

  // The text of the message box shown ("" when none is).
  std::string message() const {
    return !ui->windows().empty() && ui->windows().back().set == ui::kSetWarning ? boxText() : std::string();
  }

  // One round: the set opened on the employee, the item's entry opened
  // with Enter and `typed`; the fault armed from the Enter that stores it
  // until the next key is asked. What was shown, then the screen left.
  struct Round {
    std::string box;       // the message shown after the Enter ("" none)
    std::string reopened;  // the screen once a failure's message was dismissed
    std::string after;     // the set screen once the entry was left
    long calls = 0;
  };
  Round enter(const std::string& open, const std::string& typed, const fio::Fault& f) {
    Round r;
    std::optional<fio::FaultScope> fault;
    keys->script(open + " Enter \"" + typed + "\"").then([&] { fault.emplace(f); });
    keys->script("Enter").then([&] {
      r.box = message();
      r.calls = fault->calls();
      fault.reset();
      auto leave = [&] {
        r.after = screen();
        keys->script("Esc Esc Esc");
      };
      if (r.box.starts_with(core::P_(kNotSaved))) {
        keys->script("Enter").then([&] { r.reopened = screen(); });
        keys->script("Esc").then(leave);
      } else if (!r.box.empty()) {
        keys->script("Enter").then(leave);
      } else {
        leave();
      }
    });
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone()) << keys->text();
    return r;
  }

  static constexpr const char* kNotSaved = "Nie zapisano danej kadrowej !";
  std::string first, main2, mainTable;
};

// The digits shown on the row of an item (its value column).
std::string valueOnRow(const std::string& screen, const std::string& name) {
  const std::size_t at = screen.find(name);
  if (at == std::string::npos) return "<no row>";
  const std::size_t end = std::min(screen.find('\n', at), screen.size());
  std::string digits;
  for (std::size_t i = at + name.size(); i < end; ++i)
    if (std::isdigit(static_cast<unsigned char>(screen[i]))) digits += screen[i];
  return digits;
}

// One item's value entered with every fault of the loop.
struct Case {
  const char* what;
  std::string open;  // keys to the item's row
  const char* field;
  const char* row;   // the item's name on its row
  double before, after;
  const char* typed;
  const char* shownBefore;  // the row's digits with each value
  const char* shownAfter;
};

void HrEntryFaults::everyFault(const Case& c) {
  const std::string files = root.string() + "/*";
  store(c.field, c.before);
  const long n = enter(c.open, c.typed, {fio::kAnyOp, files, -1}).calls;
  ASSERT_EQ(storedElsewhere(c.field), c.after);
  ASSERT_GT(n, 2);
  int failed = 0;
  for (const zntest::FaultKind& kind : zntest::kEachFaultFullDiskAndDeadDevice) {
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + (kind.onward ? " and on" : "") + " of " + std::to_string(n) + ", " +
                   std::strerror(kind.error));
      store(c.field, c.before);
      fio::Fault f{kind.ops, files, k, kind.error};
      f.onward = kind.onward;
      const Round r = enter(c.open, c.typed, f);
      const double stored = storedElsewhere(c.field);
      const std::string notSaved = core::P_(kNotSaved) + " ";
      const std::string saved = core::P_("Dana kadrowa zostal`a zapisana");
      if (r.box.starts_with(notSaved)) {
        ++failed;
        EXPECT_TRUE(faultSentence(r.box.substr(notSaved.size()))) << r.box;
        EXPECT_EQ(stored, c.before);
        // the field open again with the value typed, the entry's keys on the row
        EXPECT_EQ(valueOnRow(r.reopened, c.row), c.shownAfter) << r.reopened;
        EXPECT_NE(r.reopened.find("Esc-Rezygnacja"), std::string::npos) << r.reopened;
        EXPECT_EQ(valueOnRow(r.after, c.row), c.shownBefore) << r.after;
      } else if (r.box.starts_with(saved)) {
        // stored, and what failed after the write said with it
        const std::string head = saved + ". ", behind = saved + core::P_(", lecz indeks nie zostal` uaktualniony !");
        EXPECT_TRUE((r.box.starts_with(head) && faultSentence(r.box.substr(head.size()))) ||
                    (r.box.starts_with(behind) &&
                     r.box.ends_with(core::P_("Indeks zostanie odbudowany przy naste`pnym odczycie tabeli."))))
            << r.box;
        EXPECT_EQ(stored, c.after);
        EXPECT_EQ(valueOnRow(r.after, c.row), c.shownAfter) << r.after;
      } else {
        EXPECT_EQ(r.box, "");
        EXPECT_EQ(stored, c.after);
        EXPECT_EQ(valueOnRow(r.after, c.row), c.shownAfter) << r.after;
      }
      // the screen stays on the employee
      EXPECT_NE(r.after.find("Numer pracownika: " + core::ALLTRIM(first)), std::string::npos) << r.after;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(failed, 0);
}

TEST_F(HrEntryFaults, ANumberOfChildrenWhoseWriteFailsIsToldAndItsEntryStaysWithIt) {
  everyFault({"number of children", "Enter Ctrl+PgUp Enter Down Down Down Down Down Down", "DK313620",
              "Liczba dzieci", 3, 4, "4", "3", "4"});
}

TEST_F(HrEntryFaults, AVacationBalanceWhoseWriteFailsIsToldAndItsEntryStaysWithIt) {
  everyFault({"vacation balance", "Enter Ctrl+PgUp Down Down Down Enter", "U_NOM_1", "Urlop nominalny", 200 * 60,
              209 * 60, "20900", "20000", "20900"});
}

// Names whose write fails: told with the cause, the form opens again with
// them; Enter there stores them, Esc leaves the names stored, and no later
// move writes what was given up.
TEST_F(HrEntryFaults, NamesWhoseWriteFailsAreToldAndTheirFormStaysWithThem) {
  const std::string surname = readElsewhere(mainTable, "nazwisko");
  ASSERT_EQ(surname, "Adamczyk");
  const std::string files = root.string() + "/*";
  struct Round {
    const char* then;  // after the failure's message
    const char* stored;
  } rounds[] = {{"Enter Enter", "Zawadzka"}, {"Esc Right", "Adamczyk"}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.then);
    ASSERT_TRUE(rt().OPEN_SET_("MAIN", "S"));
    main().setOrder(1);
    ASSERT_TRUE(main().seek(Value(first)));
    ASSERT_TRUE(zntest::updateRow(main(), {{"nazwisko", Value(surname)}}));
    rt().CLOSE_SET_("MAIN");
    std::optional<fio::FaultScope> fault;
    std::string box, reopened;
    keys->script("Enter Ctrl+PgUp Enter F4 \"Zawadzka\" Enter").then([&] {
      fault.emplace(fio::Fault{fio::kWrite, files, 1, ENOSPC});  // the first write of the save
    });
    keys->script("Enter").then([&] {
      box = message();
      fault.reset();
    });
    keys->script("Enter").then([&] { reopened = screen(); });
    keys->script(std::string(round.then) + " Esc Esc Esc");
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone()) << keys->text();
    const std::string head = core::P_(kNotSaved) + " ";
    EXPECT_TRUE(box.starts_with(head) && faultSentence(box.substr(head.size()))) << box;
    EXPECT_NE(reopened.find("Zawadzka"), std::string::npos) << reopened;
    EXPECT_EQ(readElsewhere(mainTable, "nazwisko"), round.stored);
  }
}

}  // namespace
