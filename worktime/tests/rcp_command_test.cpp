// zunta-rcp run as a process on a copy of the demo: its results and exit
// codes, bad input, a record held by this process, and locks held by other
// processes beyond the wait.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "fixture.hpp"
#include "core/file_io.hpp"
#include "shell/startup.hpp"
#include "worktime/recorder.hpp"
#include "zntest/child_station.hpp"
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
      {"not a number", write("5", "20260303", "8x", "480"), 2, "F\n"},
      {"bad date", write("5", "2026-02-30", "8", "480"), 2, "F\n"},
      {"unknown kind", write("5", "2026-03-04", "8", "480", "B99"), 2, "F\n"},
      {"unknown employee", write("999", "2026-03-03", "8", "480"), 3, "F\n"},
      {"missing option", base({"write", "--nr-prac", "5"}), 2, "F\n"},
      {"unknown option", base({"nomin", "--nr-prac", "5", "--data", "2026-03-02", "--x", "1"}), 2, ""},
      {"nominal minutes", base({"nomin", "--nr-prac", "5", "--data", "2026-03-02"}), 0, "480\n"},
      {"Sunday", base({"nomin", "--nr-prac", "5", "--data", "2026-03-01"}), 0, "0\n"},
      {"no template", base({"nomin", "--nr-prac", "5", "--data", "2031-03-03"}), 4, "-1\n"},
      {"the first year taken", base({"nomin", "--nr-prac", "5", "--data", "1901-01-01"}), 4, "-1\n"},
      {"the last year taken", base({"nomin", "--nr-prac", "5", "--data", "2099-12-31"}), 4, "-1\n"},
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
  for (const char* text : {"write", "nomin", "delete", "Kody wyjścia", "  6  ", "lata 1901-2099"})
    EXPECT_NE(h.out.find(text), std::string::npos) << text;
}

// Every refusal of a value is one line of one sentence: a capital letter,
// the option, the value as given, what is allowed in brackets, " !"; a
// refused write prints F. A refused command is followed by the usage.
TEST_F(RcpCommand, EveryRefusedValueIsOneSentenceNamingTheOptionTheValueAndWhatIsAllowed) {
  // the write of 3 March 2026 8:00-16:00 with one option's value changed or added
  auto writeWith = [&](const std::string& option, const std::string& value) {
    std::vector<std::string> a = write("5", "2026-03-03", "8", "480");
    const auto at = std::find(a.begin(), a.end(), option);
    if (at == a.end()) {
      a.insert(a.end(), {option, value});
    } else {
      *(at + 1) = value;
    }
    return a;
  };
  struct Case {
    std::vector<std::string> args;
    const char* option;
    const char* value;    // as given, in quotes; nullptr: none
    const char* allowed;  // within the brackets
    const char* out;
    bool usage = false;   // the usage follows
  } cases[] = {
      {writeWith("--data", "2026-02-30"), "--data", "2026-02-30", "RRRR-MM-DD", "F\n"},
      {writeWith("--data", "1800-01-01"), "--data", "1800-01-01", "lat 1901-2099", "F\n"},
      // the years ZUNTA's own entry takes, no others
      {writeWith("--data", "1900-12-31"), "--data", "1900-12-31", "lat 1901-2099", "F\n"},
      {writeWith("--data", "2100-01-01"), "--data", "2100-01-01", "lat 1901-2099", "F\n"},
      {base({"delete", "--nr-prac", "5", "--od", "2026-03-01", "--do", "2999-12-31"}), "--do", "2999-12-31",
       "lat 1901-2099", ""},
      {writeWith("--g-roz", "24"), "--g-roz", "24", "0-23", "F\n"},
      {writeWith("--g-roz", "8x"), "--g-roz", "8x", "0-23", "F\n"},
      {writeWith("--m-roz", "60"), "--m-roz", "60", "0-59", "F\n"},
      {writeWith("--g-zak", "-1"), "--g-zak", "-1", "0-23", "F\n"},
      {writeWith("--m-zak", "075"), "--m-zak", "075", "0-59", "F\n"},
      {writeWith("--czas", "10000"), "--czas", "10000", "0-9999", "F\n"},
      {writeWith("--czas", "-5"), "--czas", "-5", "0-9999", "F\n"},
      {writeWith("--kod", "B99"), "--kod", "B99", "słownika obecności B lub nieobecności A, np. B01", "F\n"},
      {writeWith("--kod", "B1"), "--kod", "B1", "litera słownika i dwa znaki", "F\n"},
      {writeWith("--oznacz", "ABCDEFGHIJK"), "--oznacz", "ABCDEFGHIJK", "najwyżej 10 znaków", "F\n"},
      {writeWith("--symb-rcp", "!ABCD"), "--symb-rcp", "!ABCD", "najwyżej 4 znaki", "F\n"},
      {writeWith("--nr-prac", "x5"), "--nr-prac", "x5", "0-99999", "F\n"},
      {base({"write", "--nr-prac", "5"}), "--data", nullptr, "wymagana", "F\n"},
      {base({"delete", "--nr-prac", "5", "--od", "2026-03-31", "--do", "2026-03-01"}), "--od", "2026-03-31",
       "najpóźniej data z --do: \"2026-03-01\"", ""},
      {base({"delete", "--nr-prac", "5", "--od", "2026-03-01", "--do", "2999-12-32"}), "--do", "2999-12-32",
       "RRRR-MM-DD", ""},
      {base({"nomin", "--nr-prac", "5", "--data", "2026-03-02", "--x", "1"}), "--x", "1", "nie przyjmuje", ""},
      {base({"zapisz", "--nr-prac", "5"}), "zapisz", nullptr, "write, nomin, delete", "", true},
      {base({}), "polecenia", nullptr, "write, nomin, delete", "", true},
  };
  for (const Case& c : cases) {
    const Outcome r = rcp(c.args);
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, c.out);
    const std::string first = r.err.substr(0, r.err.find('\n'));
    if (!c.usage) {
      EXPECT_EQ(r.err, first + "\n") << "one line";
    }
    const std::string prefix = "zunta-rcp: ";
    ASSERT_EQ(first.rfind(prefix, 0), 0u);
    const char head = first[prefix.size()];
    EXPECT_TRUE(head >= 'A' && head <= 'Z') << first;
    EXPECT_NE(first.find(c.option), std::string::npos) << first;
    if (c.value) {
      EXPECT_NE(first.find(c.option + std::string(": \"") + c.value + "\""), std::string::npos) << first;
    }
    const std::size_t open = first.find(" (");
    ASSERT_NE(open, std::string::npos) << first;
    EXPECT_NE(first.find(c.allowed, open), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.size() - 3), ") !") << first;
  }
}

// The register as a fresh open in another runtime reads it: every record,
// deleted ones too, byte for byte.
std::vector<std::string> freshRegister(const fs::path& root) {
  auto other = testkit::stationRuntime(root, "CZAS_P", "S");
  dbf::Table& t = other->workspace().find("CZAS_P")->table();
  std::vector<std::string> rows;
  std::vector<char> buf(t.recordLength());
  for (std::uint32_t r = 1; r <= t.recordCount(true); ++r)
    if (t.readRecord(r, buf.data())) rows.emplace_back(buf.begin(), buf.end());
  return rows;
}

// A command line the program cannot take is refused whole: exit code 2, F,
// one line on stderr that echoes the value cut and escaped (no control byte
// reaches the caller's terminal), and the register as it was. Nothing is
// taken for something else: not a word of another dictionary for a kind, not
// an empty value for "not given" or for the current directory, not the last
// of an option given twice, not -0 for 0, not bytes for other letters.
TEST_F(RcpCommand, ACommandLineItCannotTakeIsRefusedWholeAndWritesNothing) {
  const std::string settings = upgrade::demo::settingsFile(root).string();
  const std::vector<std::string> times = {"--nr-prac", "5",     "--data", "2026-03-03", "--g-roz", "8",
                                          "--m-roz",   "0",     "--g-zak", "16",        "--m-zak", "0",
                                          "--czas",    "480"};
  // the write of 3 March 8:00-16:00 of a presence, the option changed (or
  // added when the write has none); an empty name drops it
  auto writeWith = [&](const std::string& option, const std::string& value) {
    std::vector<std::string> a = write("5", "2026-03-03", "8", "480");
    const auto at = std::find(a.begin(), a.end(), option);
    if (at == a.end()) {
      a.insert(a.end(), {option, value});
    } else {
      *(at + 1) = value;
    }
    return a;
  };
  auto plus = [](std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.begin(), more.begin(), more.end());
    return a;
  };
  auto then = [](std::vector<std::string> a, const std::string& more) {
    a.push_back(more);
    return a;
  };
  std::vector<std::string> noRoot = {"--settings", settings, "write"};
  noRoot.insert(noRoot.end(), times.begin(), times.end());
  noRoot.insert(noRoot.end(), {"--kod", kPresence});
  const std::string longValue(100000, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> told;  // parts of the one line, in order
  } cases[] = {
      {"a word of the divisions", writeWith("--kod", "D01"),
       {"--kod: \"D01\"", "(słowo słownika obecności B lub nieobecności A"}},
      {"a word of the fractions", writeWith("--kod", "E01"), {"--kod: \"E01\""}},
      {"empty root", plus(noRoot, {"--root="}), {"Pusta wartość w --root: \"\" (katalog danych systemu) !"}},
      {"empty root apart", plus(noRoot, {"--root", ""}), {"--root: \"\""}},
      {"empty settings", plus(noRoot, {"--root", root.string(), "--settings="}), {"--settings: \"\""}},
      {"empty wait", writeWith("--czekaj", ""), {"--czekaj: \"\" (liczba sekund 0-3600) !"}},
      {"empty employee", writeWith("--nr-prac", ""), {"--nr-prac: \"\" (numer pracownika"}},
      {"empty date", writeWith("--data", ""), {"--data: \"\" (RRRR-MM-DD"}},
      {"empty hour", writeWith("--g-roz", ""), {"--g-roz: \"\" (liczba całkowita 0-23) !"}},
      {"empty minutes", writeWith("--czas", ""), {"--czas: \"\""}},
      {"empty kind", writeWith("--kod", ""), {"--kod: \"\""}},
      {"empty marking", writeWith("--oznacz", ""), {"--oznacz: \"\" (od 1 do 10 znaków) !"}},
      {"empty marker", writeWith("--symb-rcp", ""), {"--symb-rcp: \"\" (od 1 do 4 znaków) !"}},
      {"root twice", plus(noRoot, {"--root", root.string(), "--root", root.string()}),
       {"Opcja podana dwa razy: --root (każda opcja raz) !"}},
      {"settings twice", plus(noRoot, {"--root", root.string(), "--settings", settings}), {"dwa razy: --settings "}},
      {"wait twice, the first wrong", plus(writeWith("--czekaj", "x"), {"--czekaj", "1"}), {"dwa razy: --czekaj "}},
      {"start hour -0", writeWith("--g-roz", "-0"), {"--g-roz: \"-0\" (liczba całkowita 0-23) !"}},
      {"start minute -0", writeWith("--m-roz", "-0"), {"--m-roz: \"-0\""}},
      {"end hour -0", writeWith("--g-zak", "-0"), {"--g-zak: \"-0\""}},
      {"end minute -0", writeWith("--m-zak", "-0"), {"--m-zak: \"-0\""}},
      {"minutes -0", writeWith("--czas", "-0"), {"--czas: \"-0\" (liczba całkowita 0-9999) !"}},
      {"minutes +480", writeWith("--czas", "+480"), {"--czas: \"+480\""}},
      {"escape in the marking", writeWith("--oznacz", "\x1b[2J"), {"--oznacz: \"\\x1B[2J\"", "bez znaków sterujących"}},
      {"bell in the marker", writeWith("--symb-rcp", "!\a"), {"--symb-rcp: \"!\\x07\""}},
      {"newline in the marking", writeWith("--oznacz", "a\nb"), {"--oznacz: \"a\\nb\""}},
      {"a byte that is no UTF-8", writeWith("--oznacz", "a\xff"), {"--oznacz: \"a\\xFF\""}},
      {"a character the register cannot hold", writeWith("--oznacz", "5€"),
       {"--oznacz: \"5\\u20AC\"", "(litery, także polskie,"}},
      {"a character beyond U+FFFF", writeWith("--oznacz", "a\U0001F600b"), {"--oznacz: \"a\\U0001F600b\""}},
      {"a backquote that would make a Polish letter", writeWith("--oznacz", "a`"), {"--oznacz: \"a\\`\""}},
      {"Polish letters beyond the width", writeWith("--oznacz", "żółćżó"),
       {"--oznacz: \"żółćżó\" (najwyżej 10 znaków, polska litera zajmuje dwa) !"}},
      {"a marker of five characters", writeWith("--symb-rcp", "!ąbcd"), {"--symb-rcp: \"!ąbcd\""}},
      {"100,000 characters", writeWith("--oznacz", longValue),
       {"--oznacz: \"" + std::string(40, 'x') + "...\" (najwyżej 10 znaków"}},
      {"a kind with an escape", writeWith("--kod", "\x1b]0;x\aB01"), {"--kod: \"\\x1B]0;x\\x07B01\""}},
      {"a long option name without a value", then(write("5", "2026-03-03", "8", "480"), "--" + longValue),
       {"Brak wartości opcji --" + std::string(40, 'x') + "..."}},
      {"a second command, escaped", then(write("5", "2026-03-03", "8", "480"), "\x1b[1mx"),
       {"Nieznany argument: \"\\x1B[1mx\""}},
  };
  const std::vector<std::string> before = freshRegister(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zntest::RunOptions here;
    here.cwd = root.string();  // where an empty root would have written
    const Outcome r = zntest::runProgram(ZN_RCP_EXE, c.args, here);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.out, "F\n");
    EXPECT_EQ(freshRegister(root), before);
    if (r.err.empty()) {
      ADD_FAILURE() << "nothing told";
      continue;
    }
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_LT(r.err.size(), 400u);
    EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end() - 1,
                             [](char b) { return static_cast<unsigned char>(b) < 0x20 || b == 0x7F; }))
        << r.err;
    std::size_t at = 0;
    for (const std::string& part : c.told) {
      const std::size_t found = r.err.find(part, at);
      EXPECT_NE(found, std::string::npos) << part << " in " << r.err;
      if (found != std::string::npos) at = found + part.size();
    }
  }
}

// The marking and the marker are stored as typed text is: Polish letters as
// their pairs, other characters of the register's code page as one byte
// each; their length counts characters, a Polish letter taking two places.
TEST_F(RcpCommand, TheMarkingAndTheMarkerAreStoredAsTypedText) {
  const struct {
    const char* oznacz;
    const char* symb;
    int day;  // of March 2026
    std::string storedOznacz, storedSymb;
  } cases[] = {
      {"żółć", "!Ł", 3, "x`o`l`c`  ", "!L` "},
      {"──────────", "!é", 4, std::string(10, '\xc4'), "!\x82  "},
      {"ABCDEFGHIJ", "!abc", 5, "ABCDEFGHIJ", "!abc"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> a = write("5", "2026-03-0" + std::to_string(c.day), "8", "480");
    a.insert(a.end(), {"--oznacz", c.oznacz, "--symb-rcp", c.symb});
    const Outcome r = rcp(a);
    EXPECT_EQ(r.code, 0) << c.oznacz << ": " << r.err;
    EXPECT_EQ(r.out, "T\n");
  }
  auto other = testkit::stationRuntime(root, "CZAS_P", "S");
  dbf::Area& fresh = *other->workspace().find("CZAS_P");
  for (const auto& c : cases) {
    const auto e = worktime::dayEntries(fresh, nr(5), day(2026, 3, c.day));
    ASSERT_EQ(e.size(), 1u) << c.day;
    EXPECT_EQ(e[0].oznacz, c.storedOznacz) << c.oznacz;
    EXPECT_EQ(e[0].kodWew, c.storedSymb) << c.symb;
  }
}

// A settings file the program refuses (not text; past 1024 KB) is refused
// before anything is opened: exit 6, F, the reason, nothing stored.
TEST_F(RcpCommand, ARefusedSettingsFileChangesNothing) {
  const fs::path bad = root / "zly.ini";
  struct Case {
    const char* what;
    std::string bytes;
    const char* told;
  } cases[] = {
      {"random bytes", std::string("\x01\x9c\x00\xff\x02QVR=1\n\x7f\x00", 12), "nieczytelny"},
      {"too large", std::string(1024 * 1024 + 10, ';'), "za duży"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream f(bad, std::ios::binary | std::ios::trunc);
      f << c.bytes;
    }
    const Outcome r = rcp({"--root", root.string(), "--settings", bad.string(), "write", "--nr-prac", "5", "--data",
                           "2026-03-03", "--g-roz", "8", "--m-roz", "0", "--g-zak", "16", "--m-zak", "0", "--czas",
                           "480", "--kod", kPresence});
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_EQ(r.out, "F\n");
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    // one line, naming the option and the file
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find("--settings"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(bad.string()), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 3), " !\n") << r.err;
    EXPECT_TRUE(entries(5, day(2026, 3, 3)).empty());
  }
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

namespace {

// A lock another process holds and does not let go is waited for at most
// --czekaj seconds: the call then ends with exit code 1 and the in-use
// message, and nothing is changed.
class RcpStalledHolder : public RcpCommand {
protected:
  std::vector<std::string> bounded(std::vector<std::string> args) {
    args.insert(args.begin() + 4, {"--czekaj", "1"});
    return args;
  }
  // Runs the call, with at most the bound and a generous margin taken.
  Outcome timed(const std::vector<std::string>& args, double& seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    Outcome r = rcp(args);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
  }
};

// A writer stopped (SIGSTOP) in its write of employee 5's 3 March holds the
// day's lock: the writes and the deletion of that day end refused.
TEST_F(RcpStalledHolder, AStoppedWriterHoldingTheDayMakesTheOthersGiveUp) {
  ASSERT_EQ(rcp(write("5", "2026-03-03", "8", "480")).code, 0);
  const std::string dbf = (root / "*").string();
  Station holder(root, "MAIN | SLOWNIK | CZAS_P", [dbf](context::App& app) -> zntest::ChildStation::Answer {
    return [&app, dbf](char c) -> char {
      if (c != 'w') return '?';
      worktime::RcpWrite w;
      w.nrPrac = worktime::employeeKey("5");
      w.data = day(2026, 3, 3);
      w.gRoz = 12;
      w.gZak = 13;
      w.czas = 60;
      w.kod = kPresence;
      // stops at its first write, every lock of the append held
      core::fio::Fault f;
      f.ops = core::fio::kWrite;
      f.path = dbf;
      f.nth = 1;
      f.stop = true;
      core::fio::FaultScope stop(f);
      return worktime::PISZ_DECZP(app, w).ok() ? 'y' : 'n';
    };
  });
  const auto before = entries(5, day(2026, 3, 3));
  ASSERT_TRUE(holder.post('w'));
  int st = 0;
  ASSERT_EQ(::waitpid(holder.pid(), &st, WUNTRACED), holder.pid());
  ASSERT_TRUE(WIFSTOPPED(st));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* out;  // nullptr: not looked at
  } cases[] = {
      {"overwrite", bounded(write("5", "2026-03-03", "8", "300")), "F\n"},
      {"append", bounded(write("5", "2026-03-03", "10", "300")), "F\n"},
      {"delete", bounded(base({"delete", "--nr-prac", "5", "--od", "2026-03-03", "--do", "2026-03-03"})), nullptr},
      {"append, the default wait", write("5", "2026-03-03", "11", "300"), "F\n"},
  };
  for (const Case& c : cases) {
    double seconds = 0;
    const Outcome r = timed(c.args, seconds);
    EXPECT_EQ(r.code, 1) << c.what << ": " << r.err;
    if (c.out) {
      EXPECT_EQ(r.out, c.out) << c.what;
    }
    EXPECT_NE(r.err.find("na innym stanowisku"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find("wyłączność"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_LT(seconds, 30) << c.what;
  }
  ::kill(holder.pid(), SIGCONT);
  EXPECT_EQ(holder.reply(), 'y');
  // the holder's entry came after the refusals; theirs changed nothing
  auto after = entries(5, day(2026, 3, 3));
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after[0].lGodz, 480);
  EXPECT_EQ(after.back().godzRoz, 12);
}

// Another program's fcntl lock over the whole register file: the opening of
// the register is given up, every command ends refused.
TEST_F(RcpStalledHolder, AForeignWholeFileLockOnTheRegisterMakesEveryCommandGiveUp) {
  ASSERT_EQ(rcp(write("5", "2026-03-03", "8", "480")).code, 0);
  const std::string path = czas->table().path();
  const auto before = entries(5, day(2026, 3, 3));
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"write", bounded(write("5", "2026-03-03", "10", "300"))},
      {"delete", bounded(base({"delete", "--nr-prac", "5", "--od", "2026-03-03", "--do", "2026-03-03"}))},
      {"nomin", bounded(base({"nomin", "--nr-prac", "5", "--data", "2026-03-02"}))},
  };
  // the other program locks the file while no workstation has it open
  rt().CLOSE_SET_("MAIN");
  {
    zntest::ChildStation foreign([path]() -> zntest::ChildStation::Answer {
      const int fd = ::open(path.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0) throw std::runtime_error("lock");
      return [fd](char c) -> char { return c == 'h' && fd >= 0 ? 'y' : '?'; };
    });
    ASSERT_TRUE(foreign.ask('h'));
    for (const Case& c : cases) {
      double seconds = 0;
      const Outcome r = timed(c.args, seconds);
      EXPECT_EQ(r.code, 1) << c.what << ": " << r.err;
      EXPECT_NE(r.err.find("na innym stanowisku"), std::string::npos) << c.what << ": " << r.err;
      EXPECT_LT(seconds, 30) << c.what;
    }
  }  // the other program ends, its lock with it
  ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2", "SSSSSS"));
  main = app().ws.find("MAIN");
  czas = app().ws.find("CZAS_P");
  EXPECT_EQ(entries(5, day(2026, 3, 3)).size(), before.size());
  EXPECT_EQ(entries(5, day(2026, 3, 3)).at(0).lGodz, 480);
}

TEST_F(RcpStalledHolder, TheWaitIsAWholeNumberOfSecondsUpToAnHour) {
  for (const char* bad : {"-1", "3601", "x", "1.5", ""}) {
    std::vector<std::string> args = write("5", "2026-03-03", "8", "480");
    args.insert(args.begin() + 4, {"--czekaj", bad});
    const Outcome r = rcp(args);
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_EQ(r.out, "F\n") << bad;
    EXPECT_NE(r.err.find("--czekaj: \"" + std::string(bad) + "\""), std::string::npos) << r.err;
  }
  std::vector<std::string> args = write("5", "2026-03-03", "8", "480");
  args.insert(args.begin() + 4, {"--czekaj", "0"});
  EXPECT_EQ(rcp(args).code, 0);
}

}  // namespace
