// zunta on a terminal whose close of the register cannot be written (the
// file refused, a full disk, a failing device; once, or from that call on):
// the day list of employee 6 left with Esc, or the program ended by SIGTERM
// in it. The program does not abort: the close's failure is told in Polish,
// naming the table and the file, on the error stream once the screen is
// given back, and the exit code is 1. A fresh open by this test, another
// process, then finds the register whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "zntest/terminal.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";
constexpr const char* kRight = "\x1bOC";
constexpr const char* kLeft = "\x1bOD";
constexpr const char* kF4 = "\x1bOS";

fs::path registerFile(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (core::LOWER(e.path().filename().string()) == "czas_p.dbf") return e.path();
  return {};
}

// Every record of the register, read in record order and through its
// first order, by a fresh open.
struct Register {
  std::vector<std::string> records, ordered;
  bool operator==(const Register&) const = default;
};
Register stored(const fs::path& root) {
  Register r;
  auto p = testkit::makeProgram(root);
  EXPECT_TRUE(p->runtime().OPEN_SET_("CZAS_P", "S"));
  dbf::Area* a = p->app().ws.find("CZAS_P");
  if (!a) return r;
  std::vector<char> buf(a->table().recordLength());
  for (std::uint32_t n = 1; n <= a->table().recordCount(true); ++n)
    if (a->table().readRecord(n, buf.data())) r.records.emplace_back(buf.begin(), buf.end());
  a->setOrder(1);
  for (a->goTop(); !a->eof(); a->skip()) r.ordered.push_back(std::to_string(a->recno()));
  p->runtime().CLOSE_SET_("CZAS_P");
  return r;
}

// The fault the faulted zunta arms (see zunta_faulted.cpp).
struct Fault {
  const char* what;
  int error;
  bool onward;
  bool device = false;  // every call but locks fails, reads too
};

// zunta with the fault armed from the environment, on the demo under root.
class Faulted : public zntest::Session {
public:
  Faulted(const fs::path& root, const std::string& files, long nth, const Fault& f, const fs::path& trace = {})
      : Session(ZN_ZUNTA_FAULTED_EXE, {"--root", root.string()},
                {{"ZN_SETTINGS_DIR", upgrade::demo::settingsDir(root).string()},
                 {"ZN_FAULT_PATH", files},
                 {"ZN_FAULT_OPS", f.device ? "device" : "write"},
                 {"ZN_FAULT_NTH", std::to_string(nth)},
                 {"ZN_FAULT_ERRNO", std::to_string(f.error)},
                 {"ZN_FAULT_ONWARD", f.onward ? "1" : "0"},
                 {"ZN_FAULT_TRACE", trace.string()}}) {}
  // Czas pracy › Edycja czasu pracy, 1 December 2026, the first employee of
  // the pick list (6), the month's list of entries.
  bool toDayList() {
    return waitFor("Parametry") &&
           type({kRight, kRight, kRight, kRight, kEnter, kEnter, "0", "1", "1", "2", "2", "0", "2", "6", kEnter, kEnter,
                 kF4}) &&
           waitFor("Szczegółowy wykaz");
  }
  // Esc out of the pull-down and the menu, and "Tak" to the question.
  bool quit() { return type({kEsc, kEsc, kLeft, kEnter}); }
};

// The standard sentence of the error, naming the file (as shown).
std::string sentence(int error, const fs::path& file) {
  switch (error) {
    case ENOSPC: return core::P_("Brak miejsca na dysku na zapis pliku " + file.string() + " !");
    case EPERM: return core::P_("Brak prawa zapisu pliku " + file.string() + " !");
    default:
      return core::P_("Bl`a`d odczytu lub zapisu pliku " + file.string() + " (bl`a`d systemu nr " +
                      std::to_string(error) + ") !");
  }
}

// The register's close at the option's end as the n-th call of the fault's
// kind on the demo's files: the last write of the register in a whole run
// (the open count given back), counted in a run without a failure that ends
// the same way (SIGTERM unwinds without the writes Esc makes on its way).
long closeCall(const fs::path& root, const fs::path& file, bool device, bool signal) {
  const fs::path trace = root.parent_path() / (root.filename().string() + ".trace");
  long close = 0;
  {
    Faulted z(root, root.string() + "/*", -1, {"count", EIO, false, device}, trace);
    EXPECT_TRUE(z.toDayList());
    std::string rest;
    int status = 0;
    if (signal) {
      status = z.end(SIGTERM, &rest);
    } else {
      EXPECT_TRUE(z.type({kEsc, kEsc, kEsc}));
      EXPECT_TRUE(z.quit());
      status = z.finish(&rest);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << rest;
    std::ifstream in(trace);
    std::string line;
    for (long n = 1; std::getline(in, line); ++n)
      if (line == "write " + file.string()) close = n;
  }
  fs::remove(trace);
  return close;
}

// The program left with Esc (the close told on the screen, then the menu
// left), or ended by SIGTERM in the day list, with the register's close
// failing in each way.
void closeFails(bool signal) {
  const Fault faults[] = {
      {"refused", EPERM, false},         {"full disk once", ENOSPC, false}, {"device error once", EIO, false},
      {"disk stays full", ENOSPC, true}, {"device gone", EIO, true, true},
  };
  const fs::path base = testkit::copyDemo();
  const fs::path file = registerFile(base);
  ASSERT_FALSE(file.empty());
  const Register before = stored(base);
  ASSERT_FALSE(before.records.empty());
  const long writeCall = closeCall(base, file, false, signal), deviceCall = closeCall(base, file, true, signal);
  ASSERT_GT(writeCall, 0);
  ASSERT_GT(deviceCall, 0);
  fs::remove_all(base);
  for (const Fault& f : faults) {
    SCOPED_TRACE(std::string(f.what) + (signal ? ", SIGTERM" : ", Esc"));
    const fs::path root = testkit::copyDemo();
    const fs::path reg = registerFile(root);
    std::string rest;
    int status = 0;
    {
      Faulted z(root, root.string() + "/*", f.device ? deviceCall : writeCall, f);
      ASSERT_TRUE(z.toDayList());
      if (signal) {
        status = z.end(SIGTERM, &rest);
      } else {
        // the option's end tells the close on the screen, and the program goes on
        ASSERT_TRUE(z.type({kEsc, kEsc, kEsc}));
        EXPECT_TRUE(z.waitFor("Nie można zamknąć tabeli CZAS_P !"));
        ASSERT_TRUE(z.type({kEnter}));
        ASSERT_TRUE(z.quit());
        status = z.finish(&rest);
      }
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << rest;
    EXPECT_EQ(WEXITSTATUS(status), 1) << rest;
    EXPECT_NE(rest.find("zunta: Nie można zamknąć tabeli CZAS_P !"), std::string::npos) << rest;
    EXPECT_NE(rest.find("zunta: " + sentence(f.error, reg)), std::string::npos) << rest;
    EXPECT_EQ(rest.find("terminate"), std::string::npos) << rest;
    EXPECT_TRUE(stored(root) == before);
    fs::remove_all(root);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(CloseFailure, AtTheOptionsEndIsToldAndTheProgramGoesOnThenEndsWithCodeOne) { closeFails(false); }

TEST(CloseFailure, AtSigtermIsToldAndTheProgramEndsWithCodeOne) { closeFails(true); }

}  // namespace
