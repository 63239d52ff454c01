// The zunta program run as a process: its command line and its end on a
// signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zntest/program.hpp"
#include "zntest/terminal.hpp"

namespace {

namespace fs = std::filesystem;

using zntest::Outcome;

// Runs zunta with the arguments, without a terminal; stdout and stderr kept.
Outcome zunta(const std::vector<std::string>& args, const fs::path& cwd) {
  // The empty braces stand where other tests here pass a list of environment variables; these
  // calls name their root and settings on the command line instead.
  return zntest::runProgram(ZN_ZUNTA_EXE, args, {cwd.string(), {}});
}

// Lists the direct children without going into subdirectories, in whatever order the system gives.
// That is enough for the callers, which ask only whether the list is empty. A directory that does
// not exist makes the iterator throw.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// The stream matters as much as the text: help asked for goes to standard output with exit code 0
// and leaves standard error empty, while an unknown option is named on standard error with exit
// code 2.
TEST(CommandLine, HelpIsUsageOnStandardOutput) {
  testkit::TempDir dir;
  const Outcome r = zunta({"--help"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--root"), std::string::npos);
  EXPECT_NE(r.out.find("Użycie"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty());
  const Outcome bad = zunta({"--bogus"}, dir.path());
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--bogus"), std::string::npos);
}

// Each program looks at all its arguments before it writes anything: help
// is shown, an unknown option refused, and the current directory stays empty.
TEST(CommandLine, EveryProgramChecksItsArgumentsBeforeWritingAnything) {
  // `said` may appear on either stream, as help and refusals are written to different ones. The
  // refused calls mix valid arguments with one bad or absent one, so a program that acted on the
  // valid part first would be caught by what it leaves behind.
  const struct {
    const char* exe;
    std::vector<std::string> args;
    int code;
    const char* said;
  } cases[] = {
      {ZN_DEMO_EXE, {"--help"}, 0, "usage: demo"},
      {ZN_DEMO_EXE, {"--bogus", "kat"}, 2, "--bogus"},
      {ZN_DEMO_EXE, {"kat", "drugi"}, 2, "usage: demo"},
      {ZN_DEMO_EXE, {}, 2, "usage: demo"},
      {ZN_ZUNTA_EXE, {"--bogus"}, 2, "--bogus"},
      {ZN_RCP_EXE, {"--help"}, 0, "Użycie"},
      {ZN_RCP_EXE,
       {"write", "--nr-prac", "1", "--data", "20261201", "--g-roz", "8", "--m-roz", "0", "--g-zak", "16", "--m-zak",
        "0", "--czas", "480", "--kod", "A01", "--bogus", "x"},
       2, "--bogus"},
      {ZN_RCP_EXE, {"nomin", "--nr-prac", "1"}, 2, "--data"},
      {ZN_DORVEL_EXE, {"-x"}, 2, "-x"},
      {ZN_DORVEL_EXE, {"--root", ".", "--bogus"}, 2, "dorvel --root"},
  };
  // A new directory for each case, so that a file left by one program cannot fail the next case.
  for (const auto& c : cases) {
    testkit::TempDir dir;
    const Outcome r = zntest::runProgram(c.exe, c.args, {dir.path().string(), {}});
    // A label for failure messages. One case has no arguments at all, and front() on an empty
    // vector is undefined, hence the test.
    const std::string call = std::string(c.exe) + (c.args.empty() ? "" : " " + c.args.front());
    EXPECT_EQ(r.code, c.code) << call << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << call << "\n" << r.out << r.err;
    EXPECT_TRUE(entries(dir.path()).empty()) << call;
  }
}

TEST(CommandLine, DirectoriesThatAreNoSuiteTreeAreRefusedUntouched) {
  testkit::TempDir dir;
  // The settings file exists, though empty, so that the refusals below come from the root and not
  // from absent settings.
  const fs::path settings = dir.path() / "BOREL.INI";
  { std::FILE* f = std::fopen(settings.c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
  const fs::path plain = dir.path() / "plain";
  fs::create_directory(plain);
  const Outcome r = zunta({"--root", plain.string(), "--settings", settings.string()}, dir.path());
  // Code 1, not 2: the command line itself is well formed, and it is the directory it names that
  // is refused.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nie ma danych systemu"), std::string::npos) << r.err;
  EXPECT_TRUE(entries(plain).empty());
  const Outcome missing = zunta({"--root", (dir.path() / "nowhere").string(), "--settings", settings.string()}, dir.path());
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("katalog " + (dir.path() / "nowhere").string() + " nie istnieje"), std::string::npos)
      << missing.err;
  // The refused root must not be created on the way.
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(CommandLine, MissingSettingsFileIsAnError) {
  testkit::TempDir dir;
  const fs::path root = testkit::copyDemo();
  // The root is a full demo tree, so the absent settings file is the one thing wrong with this
  // call.
  const Outcome r = zunta({"--root", root.string(), "--settings", (dir.path() / "brak.ini").string()}, dir.path());
  fs::remove_all(root);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("brak pliku ustawień"), std::string::npos) << r.err;
  // Here the settings path exists but is a directory. The root holds no suite data either, yet the
  // message about the settings has to be given.
  const Outcome asDir = zunta({"--root", dir.path().string(), "--settings", dir.path().string()}, dir.path());
  EXPECT_EQ(asDir.code, 1);
  EXPECT_NE(asDir.err.find("nie jest plikiem"), std::string::npos) << asDir.err;
}

// A start that cannot be made (a damaged dictionary table, a parameter file
// missing) is told on the screen and ends the program with exit code 1.
TEST(CommandLine, AStartThatFailsEndsWithItsCode) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* told;
  };
  // Each spoil function gets its own fresh copy of the demo and does one kind of damage to it.
  // Files are matched by lower-cased name, so the case of the names on disk does not matter.
  const Case cases[] = {
      {"damaged slownik.dbf",
       [](const fs::path& root) {
         for (const auto& e : fs::recursive_directory_iterator(root))
           if (core::LOWER(e.path().filename().string()) == "slownik.dbf") {
             // Opening for both reading and writing keeps the contents, so put() replaces just the
             // first byte; with out alone the file would be emptied.
             std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
             f.put('\x7f');
           }
       },
       "jest uszkodzony"},
      {"ZUNTA_pd missing",
       [](const fs::path& root) {
         for (const auto& e : fs::recursive_directory_iterator(root))
           if (core::LOWER(e.path().filename().string()) == "zunta_pd.xpf") fs::remove(e.path());
       },
       "Brak pliku ZUNTA_pd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = testkit::copyDemo();
    c.spoil(root);
    const zntest::OnTerminal term = zntest::startOnTerminal(
        ZN_ZUNTA_EXE, {"--root", root.string()}, {{"ZN_SETTINGS_DIR", upgrade::demo::settingsDir(root).string()}});
    std::string seen;
    const bool told = zntest::readTerminal(term.master, c.told, seen);
    // The key is sent even if the text was not seen, and a failed write is recorded without
    // leaving the test, so the child is still read out and waited for below.
    if (::write(term.master, "\r", 1) != 1) ADD_FAILURE() << "the key not sent";
    std::string rest;
    // The text looked for is one the program is not expected to print, so the reading goes on to
    // the end. The escape stops after 01 because n is no hexadecimal digit.
    zntest::readTerminal(term.master, "\x01never", rest);  // until the program closes the terminal
    int status = 0;
    ::waitpid(term.pid, &status, 0);
    ::close(term.master);
    // The checks wait until the child is reaped and the terminal closed, so a failed one leaves
    // neither behind.
    EXPECT_TRUE(told) << seen;
    // Both pieces are joined before the search, so a word split between the two reads is found
    // too.
    EXPECT_EQ((seen + rest).find("Parametry"), std::string::npos) << "the menu reached";
    // WEXITSTATUS means something only for a process that exited by itself, so this has to hold
    // before the code is compared.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    fs::remove_all(root);
  }
}

// ZUNTA needs a terminal of 80x25 at its start: without one (its input and
// output no terminal) or on a smaller one it says so and ends with exit code
// 1.
TEST(CommandLine, AStartWithoutATerminalOfTheScreensSizeEndsWithItsCode) {
  // One copy serves all the starts of this test, since nothing here alters it between them.
  const fs::path root = testkit::copyDemo();
  // TERM is set to a known kind, so that the terminal's kind cannot be the reason for the refusal.
  const std::vector<std::pair<std::string, std::string>> env{
      {"ZN_SETTINGS_DIR", upgrade::demo::settingsDir(root).string()}, {"TERM", "xterm"}};
  const Outcome piped = zntest::runProgram(ZN_ZUNTA_EXE, {"--root", root.string()}, {{}, env});
  EXPECT_EQ(piped.code, 1) << piped.out << piped.err;
  // The whole of standard error is compared, line end included, so any further output there fails
  // the test.
  EXPECT_EQ(piped.err, "zunta: Program pracuje tylko w oknie terminala: wejście lub wyjście nie jest terminalem.\n");
  // Each size is short by one in a single dimension, so both limits are tested at their edge. The
  // fields are rows then columns, but the message gives columns first: {24, 80} is told as 80x24.
  const struct {
    unsigned short rows, cols;
    const char* told;
  } small[] = {{24, 80, "zunta: Okno terminala jest za małe: potrzeba 80x25, jest 80x24."},
               {25, 79, "zunta: Okno terminala jest za małe: potrzeba 80x25, jest 79x25."}};
  for (const auto& c : small) {
    SCOPED_TRACE(c.told);
    const zntest::OnTerminal term =
        zntest::startOnTerminal(ZN_ZUNTA_EXE, {"--root", root.string()}, env, c.rows, c.cols);
    std::string seen;
    const bool told = zntest::readTerminal(term.master, c.told, seen);
    std::string rest;
    zntest::readTerminal(term.master, "\x01never", rest);  // until the program closes the terminal
    int status = 0;
    ::waitpid(term.pid, &status, 0);
    ::close(term.master);
    EXPECT_TRUE(told) << seen;
    EXPECT_EQ((seen + rest).find("Parametry"), std::string::npos) << "the menu reached";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
  fs::remove_all(root);
}

// A TERM that names no terminal the system knows (or none at all) is named
// in the message the start ends with, exit code 1.
TEST(CommandLine, AStartOnATerminalOfAnUnknownKindNamesTerm) {
  const fs::path root = testkit::copyDemo();
  // An empty TERM is told as a missing one. The second value holds a real escape byte, followed by
  // the rest of a clear-screen sequence; the message must show that byte as the four characters
  // \x1B, so that printing the name does not act on the terminal.
  const struct {
    const char* term;
    const char* told;
  } cases[] = {{"", "zunta: Brak zmiennej TERM: nie wiadomo, jaki to terminal."},
               {"nieznany\x1b[2J", "zunta: Nieznany rodzaj terminala w zmiennej TERM: \"nieznany\\x1B[2J\"."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    const zntest::OnTerminal term = zntest::startOnTerminal(
        ZN_ZUNTA_EXE, {"--root", root.string()},
        {{"ZN_SETTINGS_DIR", upgrade::demo::settingsDir(root).string()}, {"TERM", c.term}});
    std::string seen;
    const bool told = zntest::readTerminal(term.master, c.told, seen);
    std::string rest;
    zntest::readTerminal(term.master, "\x01never", rest);  // until the program closes the terminal
    int status = 0;
    ::waitpid(term.pid, &status, 0);
    ::close(term.master);
    EXPECT_TRUE(told) << seen;
    // The message about TERM must not be accompanied by this other one, wherever in the output it
    // might come.
    EXPECT_EQ((seen + rest).find("Niepoprawna warto"), std::string::npos) << seen + rest;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
  fs::remove_all(root);
}

TEST(Signals, TermAndHangUpEndTheProgramThroughItsOrderlyClose) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path root = testkit::copyDemo();
    const zntest::OnTerminal term = zntest::startOnTerminal(
        ZN_ZUNTA_EXE, {"--root", root.string()}, {{"ZN_SETTINGS_DIR", upgrade::demo::settingsDir(root).string()}});
    std::string seen;
    // The signal is sent after the menu is up, so it meets a running program and not one still
    // starting. The result is checked later, once the child has been waited for.
    const bool menu = zntest::readTerminal(term.master, "Parametry", seen);
    ::kill(term.pid, sig);
    std::string rest;
    // Without this reading, a full terminal buffer could block the program in a write during its
    // close, and waitpid would then not return.
    zntest::readTerminal(term.master, "\x01never", rest);  // drains the terminal until the program closes it
    int status = 0;
    ::waitpid(term.pid, &status, 0);
    ::close(term.master);
    EXPECT_TRUE(menu);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // A program ended by a signal's default action would have failed the check above; code 0
    // further requires that the close went without an error.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // the workstation left the registry and closed its tables
    {
      // A second program on the same tree, made in the test's own process, looks at what the ended
      // one left. The block destroys it before the tree is removed.
      auto other = testkit::makeProgram(root);
      EXPECT_EQ(other->runtime().NET_INI_("MERVO", true), 0);
      // The list names two tables and the mode string has two letters; the open fails this test if
      // the ended program left something that stands in its way.
      EXPECT_TRUE(other->runtime().OPEN_SET_("RAPORT | UPR_OPER", "EE"));
    }
    fs::remove_all(root);
  }
}

}  // namespace
