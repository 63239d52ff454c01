// zunta-rcp run as a process on a copy of the demo: its results and exit
// codes, bad input, and a record held by this process.
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "zntest/program.hpp"

namespace {

using namespace wttest;
namespace fs = std::filesystem;

using zntest::Outcome;

Outcome rcp(const std::vector<std::string>& args) { return zntest::runProgram(ZN_RCP_EXE, args); }

class RcpCommand : public RegisterTest {
protected:
  std::vector<std::string> base(std::vector<std::string> more) {
    std::vector<std::string> a{"--root", root.string(), "--settings", upgrade::demo::settingsFile(root).string()};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  std::vector<std::string> write(const std::string& nr, const std::string& date, const std::string& gr,
                                 const std::string& czas, const std::string& kod = kPresence) {
    return base({"write", "--nr-prac", nr, "--data", date, "--g-roz", gr, "--m-roz", "0", "--g-zak", "16",
                 "--m-zak", "0", "--czas", czas, "--kod", kod});
  }
};

TEST_F(RcpCommand, ResultsAndExitCodes) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string out;
  } cases[] = {
      {"write", write("5", "2026-03-03", "8", "480"), 0, "T\n"},
      {"overwrite", write("5", "03.03.2026", "9", "420"), 0, "T\n"},
      {"hour out of range", write("5", "20260303", "24", "480"), 2, "F\n"},
      {"negative minutes", write("5", "20260303", "8", "-5"), 2, "F\n"},
      {"not a number", write("5", "20260303", "8x", "480"), 2, ""},
      {"bad date", write("5", "2026-02-30", "8", "480"), 2, ""},
      {"unknown kind", write("5", "2026-03-04", "8", "480", "B99"), 2, "F\n"},
      {"unknown employee", write("999", "2026-03-03", "8", "480"), 3, "F\n"},
      {"missing option", base({"write", "--nr-prac", "5"}), 2, ""},
      {"unknown option", base({"nomin", "--nr-prac", "5", "--data", "2026-03-02", "--x", "1"}), 2, ""},
      {"nominal minutes", base({"nomin", "--nr-prac", "5", "--data", "2026-03-02"}), 0, "480\n"},
      {"Sunday", base({"nomin", "--nr-prac", "5", "--data", "2026-03-01"}), 0, "0\n"},
      {"no template", base({"nomin", "--nr-prac", "5", "--data", "2031-03-03"}), 4, "-1\n"},
      {"nominal, unknown employee", base({"nomin", "--nr-prac", "999", "--data", "2026-03-02"}), 3, "-1\n"},
      {"delete", base({"delete", "--nr-prac", "5", "--od", "2026-03-01", "--do", "2026-03-31"}), 0, "1\n"},
      {"delete again", base({"delete", "--nr-prac", "5", "--od", "2026-03-01", "--do", "2026-03-31"}), 0, "0\n"},
      {"reversed range", base({"delete", "--nr-prac", "5", "--od", "2026-03-31", "--do", "2026-03-01"}), 2, ""},
      {"no command", base({}), 2, ""},
      {"not a suite directory", {"--root", "/", "nomin", "--nr-prac", "5", "--data", "2026-03-02"}, 6, ""},
  };
  for (const Case& c : cases) {
    const Outcome r = rcp(c.args);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
    if (c.code != 0) {
      EXPECT_FALSE(r.err.empty()) << c.what;
    }
    if (std::string(c.what) == "overwrite") {
      const auto e = entries(5, day(2026, 3, 3));
      ASSERT_EQ(e.size(), 1u);
      EXPECT_EQ(e[0].godzRoz, 9);
      EXPECT_EQ(e[0].lGodz, 420);
      EXPECT_EQ(e[0].kodWew, "!   ");
    }
  }
  EXPECT_TRUE(entries(5, day(2026, 3, 3)).empty());
  EXPECT_TRUE(entries(5, day(2026, 3, 4)).empty());
}

TEST_F(RcpCommand, MonthWithoutTemplateRowAndHelp) {
  dbf::Area& rows = area("WZ_GODZ");
  rows.setOrder(1);
  for (const char* nr : {"  1", "  2"}) {
    ASSERT_TRUE(rows.seek(Value(std::string("2026") + nr + " 3")));
    ASSERT_TRUE(rows.lock(rows.recno(), true));
    rows.deleteRecord();
    rows.commit();
    rows.unlock(rows.recno());
  }
  const Outcome r = rcp(base({"nomin", "--nr-prac", "5", "--data", "2026-03-02"}));
  EXPECT_EQ(r.code, 5) << r.err;
  EXPECT_EQ(r.out, "-2\n");
  const Outcome h = rcp({"--help"});
  EXPECT_EQ(h.code, 0);
  for (const char* text : {"write", "nomin", "delete", "Kody wyjścia", "  6  "})
    EXPECT_NE(h.out.find(text), std::string::npos) << text;
}

TEST_F(RcpCommand, EntryLockedHereIsRefusedThere) {
  ASSERT_EQ(rcp(write("5", "2026-03-03", "8", "480")).code, 0);
  const auto e = entries(5, day(2026, 3, 3));
  ASSERT_EQ(e.size(), 1u);
  ASSERT_TRUE(czas->lock(e[0].recno, true));
  const Outcome r = rcp(write("5", "2026-03-03", "8", "300"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "F\n");
  EXPECT_NE(r.err.find("innym stanowisku"), std::string::npos) << r.err;
  const Outcome d = rcp(base({"delete", "--nr-prac", "5", "--od", "2026-03-03", "--do", "2026-03-03"}));
  EXPECT_EQ(d.code, 1);
  EXPECT_EQ(d.out, "0\n");
  czas->unlock(e[0].recno);
  EXPECT_EQ(entries(5, day(2026, 3, 3)).at(0).lGodz, 480);
  EXPECT_EQ(rcp(write("5", "2026-03-03", "8", "300")).code, 0);
  EXPECT_EQ(entries(5, day(2026, 3, 3)).at(0).lGodz, 300);
}

// While this process holds the register's file lock, neither an append nor an
// overwrite is done, and the refusal says the register or the entry is in use
// elsewhere, not that a file could not be read or written.
TEST_F(RcpCommand, FileLockHeldHereIsRefusedThereAsInUse) {
  ASSERT_EQ(rcp(write("5", "2026-03-03", "8", "480")).code, 0);
  ASSERT_TRUE(czas->lockFile());
  for (const char* gr : {"8", "10"}) {  // overwrite, append
    const Outcome r = rcp(write("5", "2026-03-05", gr, "300"));
    const Outcome o = rcp(write("5", "2026-03-03", gr, "300"));
    for (const Outcome* x : {&r, &o}) {
      EXPECT_EQ(x->code, 1) << gr << ": " << x->err;
      EXPECT_EQ(x->out, "F\n");
      EXPECT_NE(x->err.find("na innym stanowisku"), std::string::npos) << x->err;
      EXPECT_EQ(x->err.find("Błąd"), std::string::npos) << x->err;
    }
  }
  czas->unlockAll();
  EXPECT_TRUE(entries(5, day(2026, 3, 5)).empty());
  ASSERT_EQ(entries(5, day(2026, 3, 3)).size(), 1u);
  EXPECT_EQ(entries(5, day(2026, 3, 3)).at(0).lGodz, 480);
}

// The employee number with or without leading blanks or zeros names the same
// employee; only what is no number of the key's range is a bad value.
TEST_F(RcpCommand, EmployeeNumberWithLeadingBlanksOrZeros) {
  int d = 2;
  for (const char* nr : {"6", "06", " 6", "000006", "6 "}) {
    const Outcome r = rcp(write(nr, "2026-03-0" + std::to_string(d++), "8", "480"));
    EXPECT_EQ(r.code, 0) << '"' << nr << "\": " << r.err;
  }
  for (d = 2; d <= 6; ++d) EXPECT_EQ(entries(6, day(2026, 3, d)).size(), 1u) << d;
  EXPECT_EQ(rcp(base({"delete", "--nr-prac", "0006", "--od", "2026-03-02", "--do", "2026-03-06"})).out, "5\n");
  EXPECT_EQ(rcp(base({"nomin", "--nr-prac", "  05", "--data", "2026-03-02"})).out, "480\n");
  for (const char* nr : {"", " ", "6x", "-6", "+6", "100000", "6 6", "0x6"}) {
    const Outcome r = rcp(write(nr, "2026-03-03", "8", "480"));
    EXPECT_EQ(r.code, 2) << '"' << nr << '"';
    EXPECT_NE(r.err.find("numer pracownika"), std::string::npos) << r.err;
  }
  EXPECT_EQ(rcp(write("99999", "2026-03-03", "8", "480")).code, 3);
  EXPECT_EQ(rcp(write("0", "2026-03-03", "8", "480")).code, 3);
}

}  // namespace

namespace {

// A calendar open here sees what the time-recording program writes at once,
// at the next move of its cursor.
TEST_F(RcpCommand, OpenCalendarShowsTheWrittenEntryAtItsNextMove) {
  const core::Date sunday = day(2026, 12, 6);
  employee(1);
  std::string before, after;
  Outcome written;
  keys->then([&] {
    before = keys->line(8);
    written = rcp(write("1", "2026-12-06", "8", "480", kSick));
  });
  keys->script("Left Right");
  keys->then([&] { after = keys->line(8); });
  keys->script("Esc");
  {
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("miesiac") = Value(12);
    app().vars.declarePrivate("rok") = Value(2026);
    app().vars.declarePrivate("data_p") = Value(core::DTOS(sunday));
    app().vars.declarePrivate("czy_pseudo") = Value(false);
    app().ws.select(czas->number());
    shell::runPublic(app(), "EDYCJA_KAL", {});
  }
  EXPECT_EQ(written.code, 0) << written.err;
  EXPECT_NE(before.find("  6       "), std::string::npos) << before;
  EXPECT_NE(after.find("  6 L4"), std::string::npos) << after;
}

}  // namespace
