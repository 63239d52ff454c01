// Soak of the table engine: writer processes append, update, delete, pack
// and restructure one shared table with its index and memo file while they
// are killed at random (SIGKILL and SIGTERM) and started again. At the end
// every acknowledged write must be there exactly once and every index must
// equal a rebuild of it.
//
// A writer acknowledges a change by appending a line to its own log after the
// call that made it returned: "A id" (appended), "U id value" (updated),
// "d id" (about to delete), "D id" (deleted).
//
//   bench-soak [--writers N] [--seconds S] [--keep DIR] [--remote]
// --remote: the writers take the directory for a network file system's,
// where shared opens keep records and index pages between looks.
// Exit status 0 when nothing was lost, duplicated or out of step, every
// writer found its own records whenever it looked, and no writer stopped on
// an index a killed one left mid-change.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "index/index_file.hpp"
#include "zntest/expr_runtime.hpp"

namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t gStop = 0;
const char* gStep = "start";  // what a writer was doing, for its error message
void onTerm(int) { gStop = 1; }

using Runtime = zntest::ExprRuntime;

dbf::Structure structure(int noteLen) {
  return {{"ID", 'C', 16, 0}, {"W", 'N', 2, 0}, {"VAL", 'N', 10, 0}, {"NOTE", 'C', noteLen, 0}, {"UWAGI", 'M', 10, 0}};
}

// Writers hold the gate shared around each batch; a pack or restructure
// takes it exclusively, so that it finds the table free. A turnstile byte in
// front keeps new batches from starving it.
class Gate {
public:
  explicit Gate(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {}
  ~Gate() {
    if (fd_ >= 0) ::close(fd_);
  }
  void lock(bool exclusive) {
    set(F_WRLCK, 0);
    set(exclusive ? F_WRLCK : F_RDLCK, 1);
    set(F_UNLCK, 0);
  }
  void unlock() { set(F_UNLCK, 1); }

private:
  void set(short type, off_t at) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
    }
  }
  int fd_;
};

struct Log {
  std::vector<std::string> appended;
  std::map<std::string, long> updated;  // last acknowledged value
  std::set<std::string> deleting, deleted;
  int incarnations = 0, packs = 0, restructures = 0, misses = 0;
};

Log readLog(const std::string& path) {
  Log l;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string op, id;
    s >> op >> id;
    if (op == "A") l.appended.push_back(id);
    else if (op == "U") s >> l.updated[id];
    else if (op == "d") l.deleting.insert(id);
    else if (op == "D") l.deleted.insert(id);
    else if (op == "S") ++l.incarnations;
    else if (op == "P") ++l.packs;
    else if (op == "R") ++l.restructures;
    else if (op == "M") ++l.misses;
  }
  return l;
}

void ack(int fd, const std::string& line) {
  std::string l = line + "\n";
  if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::_Exit(9);
}

// One writer process; returns only by SIGTERM (orderly close) or an error.
int writer(const std::string& dir, int w, unsigned seed, bool remote) {
  ::signal(SIGTERM, onTerm);
  std::optional<core::fio::FaultScope> net;
  if (remote) net.emplace(core::fio::Fault{core::fio::kAnyOp, dir + "/*", -1, EIO, false, false, true});
  const std::string logPath = dir + "/w" + std::to_string(w) + ".log";
  Log past = readLog(logPath);
  const int inc = past.incarnations;
  std::vector<std::string> mine;
  for (const auto& id : past.appended)
    if (!past.deleting.count(id)) mine.push_back(id);
  const int log = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  ack(log, "S");
  std::mt19937 rng(seed);
  Gate gate(dir + "/soak.gate");
  const std::string table = dir + "/soak.dbf";
  int seq = 0;
  Runtime rt;
  while (!gStop) {
    const unsigned pick = rng() % 60;
    if (pick < 2) {
      // pack or restructure, with the table held alone
      gate.lock(true);
      if (pick == 0) {
        gStep = "pack";
        dbf::Area& a = rt.ws.open(table, "soak", dbf::Share::Exclusive);
        a.pack();
        rt.ws.closeAll();
        ack(log, "P");
      } else {
        {
          gStep = "restructure";
          auto t = dbf::Table::open(table, dbf::Share::Exclusive);
          const int len = t->fields()[3].len == 20 ? 21 : 20;
          dbf::rebuildTable(*t, structure(len));
          t->close();
        }
        dbf::Area& a = rt.ws.open(table, "soak", dbf::Share::Exclusive);
        a.reindex();
        rt.ws.closeAll();
        ack(log, "R");
      }
      gate.unlock();
      continue;
    }
    gate.lock(false);
    gStep = "shared open";
    dbf::Area& a = rt.ws.open(table, "soak", dbf::Share::Shared);
    for (int n = 0; n < 20 && !gStop; ++n) {
      const unsigned op = rng() % 100;
      if (op < 70 || mine.empty()) {
        char id[24];
        std::snprintf(id, sizeof id, "%d-%d-%d", w, inc, seq++);
        gStep = "append";
        a.appendBlank();
        a.put("ID", core::Value(std::string(id)));
        a.put("W", core::Value(w));
        a.put("VAL", core::Value(0));
        a.put("NOTE", core::Value(std::string("note ") + id));
        a.put("UWAGI", core::Value(std::string("memo ") + id));
        a.unlockAll();
        ack(log, std::string("A ") + id);
        mine.push_back(id);
      } else {
        const std::string id = mine[rng() % mine.size()];
        gStep = "seek";
        a.setOrder("ID");
        if (!a.seek(core::Value(id))) {
          // a record this writer was told was stored: a failure
          ack(log, "M " + id);
          a.setOrder(0);
          continue;
        }
        gStep = "update or delete";
        if (!a.lock()) continue;
        if (op < 97) {
          const long v = static_cast<long>(a.number("VAL")) + 1;
          a.put("VAL", core::Value(static_cast<double>(v)));
          a.unlockAll();
          ack(log, "U " + id + " " + std::to_string(v));
        } else {
          ack(log, "d " + id);
          a.deleteRecord();
          a.unlockAll();
          ack(log, "D " + id);
          mine.erase(std::find(mine.begin(), mine.end(), id));
        }
        a.setOrder(0);
      }
    }
    gStep = "close";
    rt.ws.closeAll();
    gate.unlock();
  }
  ::close(log);
  return 0;
}

struct Figures {
  long appends = 0, updates = 0, deletes = 0, packs = 0, restructures = 0, misses = 0, sigkills = 0, sigterms = 0, restarts = 0, errors = 0;
  long lost = 0, duplicated = 0, badUpdates = 0, deletedShown = 0, blank = 0, stray = 0, indexFaults = 0,
       leftovers = 0, damagedMet = 0;
};

// Every visible record once per order, in key order, equal to the keys
// computed from the table.
long checkIndexes(dbf::Area& a, dbf::Workspace& ws) {
  long faults = 0;
  for (int o = 1; o <= a.orderCount(); ++o) {
    a.setOrder(0);
    std::vector<std::pair<std::string, std::uint32_t>> want, got;
    a.setOrder(o);
    const std::string keyText = a.orderKey(o);
    dbf::Expr key = ws.compile(keyText);
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip()) want.emplace_back(ws.eval(a, key).str(), a.recno());
    std::sort(want.begin(), want.end());
    a.setOrder(o);
    for (a.goTop(); !a.eof(); a.skip()) got.emplace_back(ws.eval(a, key).str(), a.recno());
    if (got != want || a.keyCount() != want.size()) {
      std::fprintf(stderr, "order %s: %zu entries walked, %zu records, %llu keys\n", a.orderName(o).c_str(),
                   got.size(), want.size(), static_cast<unsigned long long>(a.keyCount()));
      ++faults;
    }
  }
  return faults;
}

int run(const std::string& dir, int writers, double seconds, bool remote) {
  const std::string table = dir + "/soak.dbf";
  for (auto ext : {".dbf", ".cdx", ".dbt", ".gate"}) fs::remove(dir + "/soak" + ext);
  for (int w = 0; w < writers; ++w) fs::remove(dir + "/w" + std::to_string(w) + ".log");
  dbf::Table::create(table, structure(20));
  {
    Runtime rt;
    dbf::Area& a = rt.ws.open(table, "soak", dbf::Share::Exclusive);
    a.indexOn("ID", "ID");
    a.indexOn("WVAL", "STR(W,2)+STR(VAL,10)");
    rt.ws.closeAll();
  }
  Figures f;
  std::mt19937 rng(20261214);
  std::vector<pid_t> kids(static_cast<std::size_t>(writers));
  unsigned seeds = 1;
  auto start = [&](int w) {
    const unsigned seed = seeds++;
    pid_t pid = ::fork();
    if (pid == 0) {
      int rc = 2;
      try {
        rc = writer(dir, w, seed, remote);
      } catch (const idx::DamagedError& e) {
        // an index a killed writer left mid-change that was not repaired
        std::fprintf(stderr, "writer %d, %s: %s\n", w, gStep, e.what());
        rc = 3;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %d, %s: %s\n", w, gStep, e.what());
      }
      std::fflush(nullptr);
      std::_Exit(rc);
    }
    kids[static_cast<std::size_t>(w)] = pid;
  };
  auto reap = [&](int w) {
    int st = 0;
    ::waitpid(kids[static_cast<std::size_t>(w)], &st, 0);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 3) ++f.damagedMet;
    else if (WIFEXITED(st) && WEXITSTATUS(st) != 0) ++f.errors;
  };
  for (int w = 0; w < writers; ++w) start(w);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 120));
    const int w = static_cast<int>(rng() % static_cast<unsigned>(writers));
    const bool term = rng() % 10 < 3;
    ::kill(kids[static_cast<std::size_t>(w)], term ? SIGTERM : SIGKILL);
    ++(term ? f.sigterms : f.sigkills);
    reap(w);
    start(w);
    ++f.restarts;
  }
  for (int w = 0; w < writers; ++w) ::kill(kids[static_cast<std::size_t>(w)], SIGTERM);
  for (int w = 0; w < writers; ++w) reap(w);

  // The check, as the next process to open the table.
  Runtime rt;
  dbf::Area& a = rt.ws.open(table, "soak", dbf::Share::Exclusive);
  std::map<std::string, int> seen;
  std::map<std::string, long> value;
  for (a.goTop(); !a.eof(); a.skip()) {
    std::string id = a.text("ID");
    while (!id.empty() && id.back() == ' ') id.pop_back();
    if (id.empty()) {
      ++f.blank;
      continue;
    }
    ++seen[id];
    value[id] = static_cast<long>(a.number("VAL"));
    if (a.get("UWAGI").str() != "memo " + id) ++f.badUpdates;
  }
  std::set<std::string> acked;
  for (int w = 0; w < writers; ++w) {
    Log l = readLog(dir + "/w" + std::to_string(w) + ".log");
    f.appends += static_cast<long>(l.appended.size());
    f.updates += static_cast<long>(l.updated.size());
    f.deletes += static_cast<long>(l.deleted.size());
    f.packs += l.packs;
    f.restructures += l.restructures;
    f.misses += l.misses;
    for (const auto& id : l.appended) {
      acked.insert(id);
      const int n = seen.count(id) ? seen[id] : 0;
      if (n > 1) ++f.duplicated;
      if (l.deleted.count(id)) {
        if (n > 0) ++f.deletedShown;
      } else if (!l.deleting.count(id) && n == 0) {
        ++f.lost;
      }
      if (n == 1 && l.updated.count(id)) {
        const long v = value[id], want = l.updated[id];
        if (v != want && v != want + 1) ++f.badUpdates;
      }
    }
  }
  for (const auto& [id, n] : seen)
    if (!acked.count(id)) f.stray += n;  // appended, killed before the acknowledgement
  f.indexFaults = checkIndexes(a, rt.ws);
  rt.ws.closeAll();
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.find(".new") != std::string::npos || n.find(".tmp") != std::string::npos) ++f.leftovers;
  }
  std::printf("soak: %d writers, %.0f s\n", writers, seconds);
  std::printf("operations: %ld appends, %ld updates, %ld deletes, %ld packs, %ld restructures acknowledged\n",
              f.appends, f.updates, f.deletes, f.packs, f.restructures);
  std::printf("kills: %ld SIGKILL, %ld SIGTERM; %ld writer errors; %ld writers stopped by an index left mid-change\n",
              f.sigkills, f.sigterms, f.errors, f.damagedMet);
  std::printf("lost %ld, duplicated %ld, bad values %ld, deleted shown %ld, blank shown %ld, index faults %ld, "
              "leftover files %ld; unacknowledged appends present %ld; seeks that missed a record of "
              "their writer %ld\n",
              f.lost, f.duplicated, f.badUpdates, f.deletedShown, f.blank, f.indexFaults, f.leftovers, f.stray,
              f.misses);
  const bool ok = !f.lost && !f.duplicated && !f.badUpdates && !f.deletedShown && !f.blank && !f.indexFaults &&
                  !f.leftovers && !f.errors && !f.misses && !f.damagedMet;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int writers = 8;
  double seconds = 20;
  std::string keep;
  bool remote = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--writers" && i + 1 < argc) writers = std::max(1, std::atoi(argv[++i]));
    else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (a == "--remote") remote = true;
    else {
      std::fprintf(stderr, "usage: bench-soak [--writers N] [--seconds S] [--keep DIR] [--remote]\n");
      return 2;
    }
  }
  std::string dir = keep;
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "bench-soak: %s: %s\n", dir.c_str(), ec.message().c_str());
      return 2;
    }
  } else {
    std::string tmpl = (fs::temp_directory_path() / "zn_soak_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 2;
    dir = tmpl;
  }
  int rc;
  try {
    rc = run(dir, writers, seconds, remote);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-soak: %s\n", e.what());
    rc = 2;
  }
  if (keep.empty()) fs::remove_all(dir);
  return rc;
}
