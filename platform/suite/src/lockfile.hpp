// OFD byte locks on a small file in the suite root: the semaphore, the
// workstation registry and the process names are bytes of such files. A
// lock dies with its process, so a crashed holder frees its byte.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace suite::detail {

class LockFile {
public:
  // Opens (creating) the file; throws core::IoError on failure.
  explicit LockFile(std::string path);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  const std::string& path() const { return path_; }
  // Write lock on one byte without waiting.
  bool tryLock(off_t byte);
  // Write lock on one byte, retrying until the timeout (negative: forever).
  bool lock(off_t byte, std::chrono::milliseconds timeout);
  void unlock(off_t byte) noexcept;
  // True when another open of the file holds a lock on the byte.
  bool heldElsewhere(off_t byte);

private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace suite::detail
