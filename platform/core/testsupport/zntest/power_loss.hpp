// Power lost at each change a save makes: the save runs in a child process
// that stops at its k-th change call (writes, flushes, renames... as the
// caller counts them) and drops what was not flushed, for k = 1 .. n + 1,
// n being the calls of a whole save (n + 1: the save ends, then the power
// goes). Link zn_core.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"

namespace zntest {

struct PowerLossRun {
  long calls = 0;                  // n
  std::vector<std::string> after;  // state() after the crash at change k (index k - 1)
  std::vector<int> status;         // the child's wait status at change k
  bool whole(long k) const { return k > calls; }
};

// reset() makes the files as before the save, in this process; pattern
// names the files counted (core::fio's fault pattern).
inline PowerLossRun crashAtEveryChange(const std::string& pattern, unsigned changes,
                                       const std::function<void()>& reset, const std::function<void()>& save,
                                       const std::function<std::string()>& state) {
  namespace fio = core::fio;
  PowerLossRun run;
  reset();
  {
    fio::FaultScope count({changes, pattern, -1});
    save();
    run.calls = count.calls();
  }
  for (long k = 1; k <= run.calls + 1; ++k) {
    reset();
    const pid_t kid = ::fork();
    if (kid == 0) {
      fio::FaultScope power({changes, pattern, k, EIO, false, true, false, true});
      // On a share the lock of the process that crashed last may be let go a
      // moment after its end: a save refused a lock before its first change
      // changed nothing and tries again.
      for (int tries = 1;; ++tries) {
        try {
          save();
          break;
        } catch (const core::Error& e) {
          if (e.kind() == core::ErrorKind::Lock && power.calls() == 0 && tries < 250) {
            ::usleep(20000);
            continue;
          }
          std::fprintf(stderr, "the save failed before its crash: %s\n", e.what());
          ::_exit(2);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "the save failed before its crash: %s\n", e.what());
          ::_exit(2);
        } catch (...) {
          ::_exit(2);
        }
      }
      power.crash();
      ::_exit(0);
    }
    int st = 0;
    if (::waitpid(kid, &st, 0) != kid) st = -1;
    run.status.push_back(st);
    run.after.push_back(state());
  }
  return run;
}

// The child ended as a crash at change k should: killed at it, or (after
// the whole save) on its own.
inline bool crashedAsExpected(const PowerLossRun& r, long k) {
  const int st = r.status[static_cast<std::size_t>(k - 1)];
  return r.whole(k) ? WIFEXITED(st) && WEXITSTATUS(st) == 0 : WIFSIGNALED(st);
}

}  // namespace zntest
