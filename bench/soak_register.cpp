// Soak of the daily register at the level of the programs: workstation
// processes drive the register's C++ API as the screens do (an entry added,
// overwritten, deleted; the month's presence deletion; a vacation written over
// a few days) each on an employee of its own, while driver processes run
// zunta-rcp beside them on another employee: every driver writes the same
// entries of the shared days (each must be stored once) and writes, overwrites
// and deletes the entries of a day of its own. Workstations and zunta-rcp
// calls are killed at random (SIGKILL); a killed workstation is started
// again. Each writes "about to" before a call and the acknowledgement after
// it returned into its own log; at the end the logs are checked against the
// register.
//
//   bench-soak-register [--workers N] [--drivers N] [--seconds S] [--rcp PATH] [--keep DIR]
//
// Prints the operations, the kills, and the entries lost (acknowledged but not
// there, or with another value), duplicated (stored more than once) and
// wrong (there although acknowledged deleted). Exit status 0 when all three
// are 0 and no call failed otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "context/program.hpp"
#include "shell/registry.hpp"
#include "shell/startup.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "term/headless.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/suite_tree.hpp"
#include "worktime/bulk_delete.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"

#ifndef ZN_RCP_EXE
// Fallback for builds that define no path. runRcp hands it to execv, which does not search PATH,
// so a bare name is looked up in the current directory; --rcp replaces it.
#define ZN_RCP_EXE "zunta-rcp"
#endif

namespace {

namespace fs = std::filesystem;
using core::Value;
using Clock = std::chrono::steady_clock;

const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";
const std::string kVacation = std::string(1, upgrade::demo::absenceDict) + "01";
// Workstations use days 0 to 27 counted from here: a vacation starts at most on day 25 and runs at
// most 3 days, so it ends by day 27. lockOwn scans just these 28 days, so a wider range in the
// main loop needs a wider scan there.
const core::Date kWorkMonth = core::makeDate(2027, 1, 1);  // the workstations' month
const core::Date kRcpDay0 = core::makeDate(2027, 2, 1);    // shared days: the 1st to the 3rd
// A slot stands for a start time three minutes after the one before, so the 20 shared slots run
// from 06:00 to 06:57.
constexpr int kSharedDays = 3, kSharedSlots = 20, kOwnSlots = 10;
// Driver 0 gets 11 February, driver 1 the 12th, and so on. The offset of 10 keeps these days clear
// of the shared ones, so a driver's day deletion cannot reach entries that the others count on.
core::Date ownDay(int driver) { return core::addDays(kRcpDay0, 10 + driver); }

// Unbuffered log: a line is in the kernel once write returns, so it survives a SIGKILL of the
// process. If the file cannot be opened or a line is not written whole, the process stops at once,
// as an operation without its log line could not be checked.
struct Log {
  int fd = -1;
  explicit Log(const fs::path& p) : fd(::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd < 0) std::_Exit(9);
  }
  ~Log() { ::close(fd); }
  void line(const std::string& s) {
    const std::string l = s + "\n";
    if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::_Exit(9);
  }
};

// ---------------------------------------------------------------- workstation

struct Own {
  // The text put into uwagi, by which the entry is found again; it is unique over workstations and
  // incarnations.
  std::string tag;
  // Marks the entries that the month's presence deletion removes; vacations stay.
  bool presence;
};

// One incarnation of workstation `id` on employee nr until the deadline.
[[noreturn]] void workstation(const fs::path& root, const fs::path& dir, int id, int inc, const std::string& nr,
                              Clock::time_point deadline, unsigned seed) {
  // Adding 1000 gives the numbers equal width, so that sorting by file name is sorting by
  // incarnation (w0.1002 before w0.1010). checkWorkstations replays the logs in that order.
  Log log(dir / ("w" + std::to_string(id) + "." + std::to_string(1000 + inc) + ".log"));
  int code = 0;
  try {
    context::ProgramOptions po;
    po.runtime.root = root;
    po.runtime.settingsDir = upgrade::demo::settingsDir(root);
    po.backend = std::make_unique<term::HeadlessBackend>();
    po.registerSubsystems = [](context::App& a) {
      shell::registerFunctions(a);
      worktime::registerOptions(a, worktime::unreachableHooks());
    };
    context::Program program(std::move(po));
    context::App& app = program.app();
    vars::Store::Frame frame(app.vars);
    shell::prepareRun(app);
    if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | CZAS_P", "SSS")) throw std::runtime_error("open");
    dbf::Area& main = *app.ws.find("MAIN");
    dbf::Area& czas = *app.ws.find("CZAS_P");
    main.setOrder(1);
    if (!main.seek(Value(nr))) throw std::runtime_error("no employee " + nr);
    std::mt19937 rnd(seed);
    // Starts empty after a restart: entries of a killed incarnation are no longer picked for
    // overwriting or single deletion, though the presence deletion still reaches them, since the
    // employee stays the same.
    std::vector<Own> own;  // this incarnation's entries believed there
    int seq = 0;
    auto pick = [&]() -> std::optional<std::size_t> {
      if (own.empty()) return std::nullopt;
      return static_cast<std::size_t>(rnd() % own.size());
    };
    // its own entry, read under its lock
    auto lockOwn = [&](const Own& o, std::optional<suite::RecordLock>& lock) -> bool {
      // Own keeps no date, so the entry is searched for by its tag through the days of the month.
      for (int d = 0; d < 28; ++d)
        for (const worktime::Entry& e : worktime::dayEntries(czas, nr, core::addDays(kWorkMonth, d)))
          if (core::TRIM(e.uwagi) == o.tag) {
            // The lock is built in the caller's optional, so it outlasts this function and covers
            // the write that follows; the caller resets it after the commit.
            lock.emplace(czas, e.recno);
            if (!lock->held()) return false;
            // The entry was read before the lock was held, so the record is fetched again and must
            // still be undeleted and carry the same tag.
            czas.goTo(e.recno);
            return !czas.deleted() && core::TRIM(czas.text("uwagi")) == o.tag;
          }
      return false;
    };
    auto add = [&](const std::string& kod, core::Date d, bool presence) {
      // Workstation, incarnation and running number: "w2.0.5" is the fifth entry of workstation 2
      // before its first restart. The leading w is what main sorts the rows by at the end.
      const std::string tag = "w" + std::to_string(id) + "." + std::to_string(inc) + "." + std::to_string(++seq);
      const int v = 1 + static_cast<int>(rnd() % 900);
      // From this line on the entry may be in the register, but need not be: a kill can fall
      // anywhere before the acknowledgement.
      log.line("a " + tag + " " + (presence ? "P " : "V ") + std::to_string(v));
      czas.appendBlank();
      const std::uint32_t rec = czas.recno();
      czas.put("nr_prac", Value(nr));
      czas.put("data", Value(d));
      czas.put("kod", Value(kod));
      czas.put("l_godz", Value(v));
      czas.put("uwagi", Value(tag));
      czas.commit();
      czas.unlock(rec);
      // Written after commit and unlock. From here on the check demands the entry, with this
      // value.
      log.line("A " + tag + " " + std::to_string(v));
      own.push_back({tag, presence});
    };
    while (Clock::now() < deadline) {
      const int r = static_cast<int>(rnd() % 100);
      // Out of 100 draws on average 35 add a presence, 20 overwrite, 15 delete, 5 delete the
      // month's presences and 25 write a vacation.
      if (r < 35) {
        add(kPresence, core::addDays(kWorkMonth, static_cast<int>(rnd() % 28)), true);
      } else if (r < 55) {
        const auto i = pick();
        if (!i) continue;
        const int v = 1 + static_cast<int>(rnd() % 900);
        // Logged before the entry is looked for, so a kill during the write leaves both the old
        // and the new value allowed.
        log.line("u " + own[*i].tag + " " + std::to_string(v));
        std::optional<suite::RecordLock> lock;
        if (!lockOwn(own[*i], lock)) {
          log.line("M " + own[*i].tag);  // not found: lost
          // Dropped from the list, so that one missing entry is not reported again by a later
          // pick.
          own.erase(own.begin() + static_cast<long>(*i));
          continue;
        }
        czas.put("l_godz", Value(v));
        czas.commit();
        // The lock is released after the commit and before the acknowledgement, so "U" stands for
        // a change that is complete.
        lock.reset();
        log.line("U " + own[*i].tag + " " + std::to_string(v));
      } else if (r < 70) {
        const auto i = pick();
        if (!i) continue;
        log.line("d " + own[*i].tag);
        std::optional<suite::RecordLock> lock;
        if (!lockOwn(own[*i], lock)) {
          log.line("M " + own[*i].tag);
        } else {
          czas.deleteRecord();
          czas.commit();
          lock.reset();
          log.line("D " + own[*i].tag);
        }
        // Leaves the list whether it was deleted or missed; no later operation may pick it.
        own.erase(own.begin() + static_cast<long>(*i));
      } else if (r < 75) {
        log.line("b");
        worktime::BulkCount count;
        // Puts MAIN back on this workstation's employee before the deletion, which is given the
        // month but no employee number.
        main.seek(Value(nr));
        worktime::KAS_EW_DZ(app, kWorkMonth, count);
        main.unlockAll();
        // Each workstation has an employee of its own, so a record in use here is a failure and
        // not ordinary contention.
        if (count.locked) throw std::runtime_error("own MAIN record in use");
        log.line("B " + std::to_string(count.entries));
        std::erase_if(own, [](const Own& o) { return o.presence; });
      } else {
        // a vacation written day by day over one to three days
        const core::Date from = core::addDays(kWorkMonth, static_cast<int>(rnd() % 26));
        const int days = 1 + static_cast<int>(rnd() % 3);
        for (int d = 0; d < days; ++d) add(kVacation, core::addDays(from, d), false);
      }
    }
  } catch (const std::exception& e) {
    // checkWorkstations counts this line as an error whichever incarnation wrote it. The exit code
    // is looked at just for the processes still there when main does its final wait.
    log.line(std::string("E ") + e.what());
    code = 3;
  }
  // The process is a fork of main: leaving this way keeps it from returning into main's loop and
  // from flushing stdio buffers copied from the parent.
  std::_Exit(code);
}

// ---------------------------------------------------------------- drivers

struct Call {
  // Stays -1 when fork fails, which the driver logs as "E -1".
  int code = -1;
  bool killed = false;
};

// Runs one zunta-rcp call to its end, or kills it at a random moment in killPercent of 100 cases,
// and tells the two outcomes apart by the wait status.
Call runRcp(const std::string& exe, const fs::path& root, std::vector<std::string> args, std::mt19937& rnd,
            int killPercent) {
  std::vector<std::string> all{exe, "--root", root.string(), "--settings",
                               upgrade::demo::settingsFile(root).string()};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers lead into the strings of all, which must therefore not change or go away before
  // execv. Everything is built before the fork, so the child has nothing left to allocate.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  Call c;
  // The kill comes up to 200 ms after the start and may find the call already finished. That does
  // no harm: until waitpid the pid cannot be given to another process.
  if (static_cast<int>(rnd() % 100) < killPercent) {
    ::usleep(static_cast<useconds_t>(rnd() % 200000));
    ::kill(pid, SIGKILL);
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // Taken from how the process ended, not from a signal having been sent: a call that finished
  // before the kill keeps its exit code and is judged as an ordinary one.
  if (WIFSIGNALED(st)) c.killed = true;
  else if (WIFEXITED(st)) c.code = WEXITSTATUS(st);
  return c;
}

std::vector<std::string> writeArgs(const std::string& nr, core::Date d, int slot, int czas) {
  // Minutes since midnight. Slot 7 gives 360 + 21 = 381, written as 06:21 to 06:22; with one
  // minute per entry and three between starts, no two slots overlap. checkDrivers finds the rows
  // by the same formula, so both must change together.
  const int start = 6 * 60 + 3 * slot;
  return {"write",  "--nr-prac", nr, "--data", core::DTOS(d), "--g-roz", std::to_string(start / 60), "--m-roz",
          std::to_string(start % 60), "--g-zak", std::to_string((start + 1) / 60), "--m-zak",
          std::to_string((start + 1) % 60), "--czas", std::to_string(czas), "--kod", kVacation};
}

[[noreturn]] void driver(const std::string& exe, const fs::path& root, const fs::path& dir, int id,
                         const std::string& nr, Clock::time_point deadline, unsigned seed) {
  // One log per driver for the whole run, as drivers are neither killed nor restarted; the calls
  // they make are.
  Log log(dir / ("r" + std::to_string(id) + ".log"));
  std::mt19937 rnd(seed);
  while (Clock::now() < deadline) {
    const int r = static_cast<int>(rnd() % 100);
    std::string intent, ack;
    std::vector<std::string> args;
    if (r < 55) {
      const int d = static_cast<int>(rnd() % kSharedDays), slot = static_cast<int>(rnd() % kSharedSlots);
      // The value is 1 for every driver, so whichever write comes first or last, the shared entry
      // is the same and must be there once.
      args = writeArgs(nr, core::addDays(kRcpDay0, d), slot, 1);
      intent = "sw " + std::to_string(d) + " " + std::to_string(slot);
      ack = "SW " + std::to_string(d) + " " + std::to_string(slot);
    } else {
      const int slot = static_cast<int>(rnd() % kOwnSlots);
      if (r < 85) {
        const int v = 1 + static_cast<int>(rnd() % 900);
        args = writeArgs(nr, ownDay(id), slot, v);
        intent = "ow " + std::to_string(slot) + " " + std::to_string(v);
      } else if (r < 95) {
        // A czas of 0 is used as the deletion of one entry: once acknowledged, the check expects
        // the slot to be empty.
        args = writeArgs(nr, ownDay(id), slot, 0);
        intent = "od " + std::to_string(slot);
      } else {
        // Both ends of the range are the driver's own day. The drivers share one employee, so a
        // wider range would delete entries that others have had acknowledged.
        args = {"delete", "--nr-prac", nr, "--od", core::DTOS(ownDay(id)), "--do", core::DTOS(ownDay(id))};
        intent = "ox";
      }
      // Just the two letters of the operation change: "ow 3 250" is acknowledged as "OW 3 250", so
      // the check reads both with the same fields.
      ack = core::UPPER(intent.substr(0, 2)) + intent.substr(2);
    }
    // Must precede the call: if it is killed, this line is what tells the check which outcomes are
    // possible.
    log.line(intent);
    const Call c = runRcp(exe, root, args, rnd, 12);
    // The call may or may not have taken effect, so no acknowledgement follows and the intent
    // alone stands.
    if (c.killed) log.line("K");
    else if (c.code == 0) log.line(ack);
    else if (c.code == 1) log.line("R");
    else log.line("E " + std::to_string(c.code));
  }
  std::_Exit(0);
}

// ---------------------------------------------------------------- check

struct Expect {
  // What the logs allow for one entry: must means its absence is a loss, may means its presence is
  // no fault. Both are false after an acknowledged deletion; must false with may true is the open
  // state after an interrupted call.
  bool must = false, may = false;
  // The values the entry may hold: one after an acknowledged write, more while writes are
  // unconfirmed.
  std::set<int> values;
};

struct Figures {
  long operations = 0, rcpCalls = 0, workstationKills = 0, rcpKills = 0, refused = 0, errors = 0;
  long lost = 0, duplicated = 0, wrong = 0;
};

std::vector<std::string> lines(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The member pointer picks the counter, so each reported problem is counted exactly once under its
// kind.
void problem(Figures& f, long Figures::*what, const std::string& text) {
  ++(f.*what);
  std::fprintf(stderr, "bench-soak-register: %s\n", text.c_str());
}

// A record of the register as the check reads it.
struct Row {
  std::string nr, uwagi, kod;
  core::Date data;
  // Minutes since midnight, the form in which slots are computed.
  int start = 0;
  int minutes = 0;
};

// Replays the logs of all incarnations of a workstation as one history, then compares the
// resulting expectations with the rows found under each tag.
void checkWorkstations(const fs::path& dir, int workers, const std::map<std::string, std::vector<Row>>& byTag,
                       Figures& f) {
  for (int w = 0; w < workers; ++w) {
    std::vector<fs::path> logs;
    // The dot after the number matters: without it workstation 1 would also take the logs of
    // workstation 10.
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("w" + std::to_string(w) + ".", 0) == 0) logs.push_back(e.path());
    std::sort(logs.begin(), logs.end());
    std::map<std::string, Expect> tags;
    std::map<std::string, bool> presence;
    for (const fs::path& p : logs)
      for (const std::string& l : lines(p)) {
        std::istringstream in(l);
        std::string op, tag;
        int v = 0;
        in >> op >> tag;
        if (op == "a") {
          std::string kind;
          in >> kind >> v;
          presence[tag] = kind == "P";
          // Intent to add: absence and presence are both in order, and the value is already known.
          tags[tag] = {false, true, {v}};
          ++f.operations;
        } else if (op == "A") {
          in >> v;
          tags[tag] = {true, true, {v}};
        } else if (op == "u") {
          in >> v;
          // Adds to the allowed values instead of replacing them. After "A 40" and "u 75" a killed
          // workstation may leave 40 or 75; "U 75" then narrows the set to 75.
          tags[tag].values.insert(v);
          ++f.operations;
        } else if (op == "U") {
          in >> v;
          tags[tag].values = {v};
        } else if (op == "d") {
          // may and the values stay, since a deletion that was cut short can leave the entry as it
          // was.
          tags[tag].must = false;
          ++f.operations;
        } else if (op == "D") {
          tags[tag] = {false, false, {}};
        } else if (op == "M") {
          problem(f, &Figures::lost, "workstation " + std::to_string(w) + " did not find its entry " + tag);
          // The loss has been counted above; must false and an empty value set keep the final
          // comparison from counting it a second time.
          tags[tag] = {false, true, {}};
        } else if (op == "b" || op == "B") {
          if (op == "b") ++f.operations;
          // Reaches the presences of earlier incarnations too, as they belong to the same employee
          // and month. On "b" each keeps its may, so an entry already deleted stays forbidden; on
          // "B" all of them must be gone.
          for (auto& [t, e] : tags)
            if (presence[t]) e = op == "b" ? Expect{false, e.may, e.values} : Expect{false, false, {}};
        } else if (op == "E") {
          problem(f, &Figures::errors, "workstation " + std::to_string(w) + ": " + l);
        }
      }
    for (const auto& [tag, e] : tags) {
      auto it = byTag.find(tag);
      const std::size_t n = it == byTag.end() ? 0 : it->second.size();
      if (n > 1) problem(f, &Figures::duplicated, "entry " + tag + " stored " + std::to_string(n) + " times");
      if (n == 0 && e.must) problem(f, &Figures::lost, "entry " + tag + " acknowledged but not there");
      if (n >= 1 && !e.may) problem(f, &Figures::wrong, "entry " + tag + " there although deleted");
      // An empty set means the value is unknown and is not compared.
      if (n >= 1 && e.may && !e.values.empty() && !e.values.count(it->second[0].minutes))
        problem(f, &Figures::lost, "entry " + tag + " holds " + std::to_string(it->second[0].minutes));
    }
  }
}

void checkDrivers(const fs::path& dir, int drivers, const std::vector<Row>& rcp, Figures& f) {
  std::map<std::pair<long, int>, std::vector<const Row*>> at;  // (day, start) -> rows
  // These entries carry no tag, so day and start time identify them. The map points into rcp,
  // which must stay unchanged while it is used.
  for (const Row& r : rcp) at[{r.data.jd, r.start}].push_back(&r);
  // Collected over all drivers: nobody deletes on the shared days, so one acknowledgement from any
  // of them obliges the entry to be there at the end.
  std::set<std::pair<int, int>> sharedAcked;
  for (int k = 0; k < drivers; ++k) {
    std::vector<Expect> slots(kOwnSlots);
    for (const std::string& l : lines(dir / ("r" + std::to_string(k) + ".log"))) {
      std::istringstream in(l);
      std::string op;
      int a = 0, b = 0;
      in >> op >> a >> b;
      // Each call has exactly one intent line, so counting these gives the number of calls,
      // whatever their outcome.
      if (op == "sw" || op == "ow" || op == "od" || op == "ox") ++f.rcpCalls;
      if (op == "SW") sharedAcked.insert({a, b});
      else if (op == "ow") {
        slots[a].may = true;  // a write cut short leaves the entry there or appends it
        slots[a].values.insert(b);
      }
      else if (op == "OW") slots[a] = {true, true, {b}};
      else if (op == "od") slots[a].must = false;
      else if (op == "OD") slots[a] = {false, false, {}};
      else if (op == "ox") for (auto& s : slots) s.must = false;
      else if (op == "OX") for (auto& s : slots) s = {false, false, {}};
      else if (op == "K") ++f.rcpKills;
      else if (op == "R") ++f.refused;
      else if (op == "E") problem(f, &Figures::errors, "driver " + std::to_string(k) + ": zunta-rcp exit " + std::to_string(a));
    }
    // a refused or killed write leaves the values it might have written among the allowed
    for (int s = 0; s < kOwnSlots; ++s) {
      // Driver 1, slot 4 is looked up at 12 February and minute 372, which is 06:12.
      const auto it = at.find({ownDay(k).jd, 6 * 60 + 3 * s});
      const std::size_t n = it == at.end() ? 0 : it->second.size();
      const std::string what = "driver " + std::to_string(k) + " slot " + std::to_string(s);
      if (n > 1) problem(f, &Figures::duplicated, what + " stored " + std::to_string(n) + " times");
      if (n == 0 && slots[s].must) problem(f, &Figures::lost, what + " acknowledged but not there");
      if (n >= 1 && !slots[s].may) problem(f, &Figures::wrong, what + " there although deleted");
      if (n >= 1 && slots[s].may && !slots[s].values.count(it->second[0]->minutes))
        problem(f, &Figures::lost, what + " holds " + std::to_string(it->second[0]->minutes));
    }
  }
  // An entry there without an acknowledgement is accepted, since a killed call may have stored it;
  // a second copy is not.
  for (int d = 0; d < kSharedDays; ++d)
    for (int s = 0; s < kSharedSlots; ++s) {
      const auto it = at.find({core::addDays(kRcpDay0, d).jd, 6 * 60 + 3 * s});
      const std::size_t n = it == at.end() ? 0 : it->second.size();
      const std::string what = "shared day " + std::to_string(d) + " slot " + std::to_string(s);
      if (n > 1) problem(f, &Figures::duplicated, what + " stored " + std::to_string(n) + " times");
      if (n == 0 && sharedAcked.count({d, s})) problem(f, &Figures::lost, what + " acknowledged but not there");
    }
}

int value(const std::map<std::string, std::string>& o, const char* name, int dflt) {
  auto it = o.find(name);
  return it == o.end() ? dflt : std::atoi(it->second.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> o;
  // Options come in pairs of name and value. An argument without the leading dashes gets an empty
  // name and, like a missing value, ends in the usage text.
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    const std::string name = a.rfind("--", 0) == 0 ? a.substr(2) : std::string();
    if (i + 1 >= argc || (name != "workers" && name != "drivers" && name != "seconds" && name != "rcp" &&
                          name != "keep")) {
      std::fprintf(stderr,
                   "usage: bench-soak-register [--workers N] [--drivers N] [--seconds S] [--rcp EXE] [--keep DIR]\n");
      return 2;
    }
    o[name] = argv[i + 1];
  }
  const int workers = value(o, "workers", 4), drivers = value(o, "drivers", 2), seconds = value(o, "seconds", 30);
  const std::string exe = o.count("rcp") ? o["rcp"] : ZN_RCP_EXE;
  fs::path dir;
  if (o.count("keep")) {
    dir = o["keep"];
    fs::create_directories(dir);
  } else {
    std::string tmpl = (fs::temp_directory_path() / "zn_soak_register_XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
    if (!::mkdtemp(tmpl.data())) return 1;
    dir = tmpl;
  }
  const fs::path root = dir / "suite";
  try {
    // Lives just within this block, so the workspace that built the tables is gone before the
    // first fork and no child inherits it.
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::demo::buildDemo(root, ws);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-soak-register: %s\n", e.what());
    return 1;
  }
  // the workstations' employees from 21 on (every tenth from 7 on has left), zunta-rcp's 40
  std::vector<std::string> people;
  // Gives each workstation one employee: 21 to 26, then 28, 29 and so on, skipping 27, 37 and the
  // like as well as 40.
  for (int n = 21; static_cast<int>(people.size()) < workers; ++n)
    if (n % 10 != 7 && n != 40) people.push_back(worktime::employeeKey(std::to_string(n)));
  const std::string rcpEmployee = worktime::employeeKey("40");
  // Fixed once before the forks, so parent and children stop by the same moment of the same clock.
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::mt19937 rnd(static_cast<unsigned>(::getpid()));
  Figures f;
  std::vector<pid_t> driverPids;
  for (int k = 0; k < drivers; ++k) {
    // Drawn in the parent, before the fork, so that each child gets a seed of its own.
    const unsigned seed = rnd();
    const pid_t pid = ::fork();
    if (pid == 0) driver(exe, root, dir, k, rcpEmployee, deadline, seed);
    driverPids.push_back(pid);
  }
  std::vector<pid_t> ws(static_cast<std::size_t>(workers));
  std::vector<int> inc(static_cast<std::size_t>(workers), 0);
  auto start = [&](int w) {
    const unsigned seed = rnd();
    const pid_t pid = ::fork();
    if (pid == 0) workstation(root, dir, w, inc[static_cast<std::size_t>(w)], people[static_cast<std::size_t>(w)], deadline, seed);
    ws[static_cast<std::size_t>(w)] = pid;
  };
  for (int w = 0; w < workers; ++w) start(w);
  // a workstation killed every 100 to 600 ms, and started again
  while (Clock::now() < deadline) {
    ::usleep(static_cast<useconds_t>(100000 + rnd() % 500000));
    // Looked at again after the sleep, so that no workstation is killed or restarted once the time
    // is up.
    if (Clock::now() >= deadline) break;
    const int w = static_cast<int>(rnd() % static_cast<unsigned>(workers));
    ::kill(ws[static_cast<std::size_t>(w)], SIGKILL);
    int st = 0;
    ::waitpid(ws[static_cast<std::size_t>(w)], &st, 0);
    // A workstation that had already ended by itself is started again too, but is not counted as a
    // kill.
    if (WIFSIGNALED(st)) ++f.workstationKills;
    // Must come before start: a repeated number would append to the old log and use its tags a
    // second time.
    ++inc[static_cast<std::size_t>(w)];
    start(w);
  }
  // The last incarnations are left to finish by themselves, so a nonzero status here is a failure:
  // 3 after an exception, 9 when the log could not be written.
  for (pid_t p : ws) {
    int st = 0;
    ::waitpid(p, &st, 0);
    if (WIFEXITED(st) && WEXITSTATUS(st) != 0) ++f.errors;
  }
  // A driver waits for its own call before it exits, so after this loop nothing writes to the
  // register any more.
  for (pid_t p : driverPids) {
    int st = 0;
    ::waitpid(p, &st, 0);
  }

  // the register as it is now
  std::map<std::string, std::vector<Row>> byTag;
  std::vector<Row> rcp;
  try {
    dbf::Workspace wsp;
    upgrade::KeyCompiler keys(wsp);
    upgrade::demo::Context c{root, wsp, {}};
    dbf::Area& czas = c.open("CZAS_P");
    // Goes by record number and not through an index, so an entry missing from the index is still
    // found.
    for (std::uint32_t r = 1; r <= czas.recCount(); ++r) {
      czas.goTo(r);
      if (czas.deleted()) continue;
      const worktime::Entry e = worktime::readEntry(czas);
      // Start time 6 and 12 becomes minute 372, the key checkDrivers looks up.
      Row row{e.nrPrac, core::TRIM(e.uwagi), e.kod, e.data, e.godzRoz * 60 + e.minRoz, static_cast<int>(e.lGodz)};
      // Rows of the drivers' employee are kept by position, the workstations' by tag; the rest
      // belong to neither and are left out.
      if (e.nrPrac == rcpEmployee) rcp.push_back(row);
      else if (!row.uwagi.empty() && row.uwagi[0] == 'w') byTag[row.uwagi].push_back(row);
    }
    // the index finds what the scan found
    czas.setOrder(1);
    std::size_t indexed = 0;
    // Counts the employee's run of entries in order 1; a number other than the scan's means that
    // index and table disagree.
    for (czas.seek(Value(rcpEmployee), dbf::SeekMode::Soft); !czas.eof() && czas.text("nr_prac") == rcpEmployee; czas.skip())
      ++indexed;
    if (indexed != rcp.size())
      problem(f, &Figures::errors, "index holds " + std::to_string(indexed) + " of " + std::to_string(rcp.size()) + " entries");
  } catch (const std::exception& e) {
    // Counted as an error, so the run fails even though the checks below still go over what was
    // read until then.
    problem(f, &Figures::errors, std::string("reading the register: ") + e.what());
  }
  checkWorkstations(dir, workers, byTag, f);
  checkDrivers(dir, drivers, rcp, f);
  // Added after checkDrivers, which counts the calls; until here operations holds the
  // workstations' alone.
  f.operations += f.rcpCalls;
  std::printf("seconds %d, workstations %d, drivers %d\n", seconds, workers, drivers);
  std::printf("operations %ld (zunta-rcp calls %ld, refused %ld)\n", f.operations, f.rcpCalls, f.refused);
  std::printf("kills %ld (workstations %ld, zunta-rcp %ld)\n", f.workstationKills + f.rcpKills, f.workstationKills,
              f.rcpKills);
  std::printf("lost %ld\nduplicated %ld\nwrong %ld\nerrors %ld\n", f.lost, f.duplicated, f.wrong, f.errors);
  if (!o.count("keep")) {
    // With the error code a failed removal throws nothing and leaves the result of the run as it
    // is.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Refused calls are printed but do not fail the run.
  return f.lost || f.duplicated || f.wrong || f.errors ? 1 : 0;
}
