// Which write locks others hold on files: asked through a descriptor of its
// own (F_OFD_GETLK), so that every other open of the file counts, this
// process's tables included. Read locks (a shared open's presence, a walk's
// lease) are not reported: a probe for a read lock meets write locks only.
// Run from a second process (ChildStation) to ask as another workstation
// would: on two mounts of a share, through the second one.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "zntest/child_station.hpp"
#include "zntest/fault_loop.hpp"

namespace zntest {

// "file at byte b" for each write lock found (the first one of each file
// from the start, then on past it), "" when none; a file that cannot be
// opened is passed over.
inline std::string writeLocks(const std::vector<std::string>& files) {
  std::string found;
  for (const std::string& f : files) {
    const int fd = core::fio::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    off_t from = 0;
    for (int n = 0; n < 16; ++n) {
      struct flock fl {};
      fl.l_type = F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = from;
      fl.l_len = 0;  // to the end of every offset
      if (core::fio::lock(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) break;
      found += f + " at byte " + std::to_string(static_cast<std::int64_t>(fl.l_start)) + "\n";
      if (fl.l_len == 0) break;
      from = fl.l_start + fl.l_len;
    }
    core::fio::close(fd);
  }
  return found;
}

// A second process that answers whether anyone but itself holds a write
// lock on the files (their names go to its standard error when one does).
class LockProbe : public ChildStation {
public:
  explicit LockProbe(std::vector<std::string> files)
      : ChildStation([files]() -> Answer {
          return [files](char) {
            const std::string held = writeLocks(files);
            if (held.empty()) return 'y';
            std::fputs(held.c_str(), stderr);
            return 'n';
          };
        }) {}
  // True when no write lock is held on the files.
  bool none() { return ask('c'); }
};

// One round of eachCallLeavesNoLock: the call that failed and how (with
// staying, every matching call from it on), whether the run was told done,
// and the fault scope's log.
struct LockRound {
  long call = 0, calls = 0;
  int error = 0;
  bool done = false;
  std::string log;
  bool staying = false;
};

// The faults of eachCallLeavesNoLock are those of fault_loop.hpp: call k
// failing once (a full disk, a failing device), then faults that stay: a
// disk full from write k on, and a device gone from call k on (every call
// but the locks, which a network file system keeps on the client).
inline std::string faultKindName(const FaultKind& kind) {
  if (!kind.onward) return "once";
  return kind.ops == kDeadDevice.ops ? "a device gone from there on" : "a disk full from there on";
}

// For each kind of fault and each call k of the `calls` that run() makes on
// `files` (counted with the kind's calls): prepare(), then run() with call k
// failing (it returns whether it was told done; a core::Error thrown is a
// failure told), then the probe finds no write lock left (unless call k was
// a release the system refused: that lock stays until its file is closed),
// then check(round). Stops at the first round that failed a test.
inline void eachCallLeavesNoLock(const std::string& files, long calls, LockProbe& probe,
                                 const std::function<void()>& prepare, const std::function<bool()>& run,
                                 const std::function<void(const LockRound&)>& check) {
  ASSERT_GT(calls, 2);
  for (const FaultKind& kind : kEachFaultFullDiskAndDeadDevice) {
    for (long k = 1; k <= calls; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls) + ", " + std::strerror(kind.error) +
                   " " + faultKindName(kind));
      prepare();
      if (::testing::Test::HasFailure()) return;
      LockRound round{k, calls, kind.error, false, {}, kind.onward};
      std::string trace;
      long matched = 0;
      {
        core::fio::Fault f{kind.ops, files, k, kind.error};
        f.trace = true;
        f.onward = kind.onward;
        core::fio::FaultScope fault(f);
        try {
          round.done = run();
        } catch (const core::Error&) {
        }
        round.log = fault.log();
        trace = fault.trace();
        matched = fault.calls();
      }
      if (!releaseAt(trace, k)) {
        EXPECT_TRUE(probe.none()) << round.log;
      }
      check(round);
      if (::testing::Test::HasFailure()) return;
      // past the kind's last call nothing fails any more
      if (matched < k) break;
    }
  }
}

}  // namespace zntest
