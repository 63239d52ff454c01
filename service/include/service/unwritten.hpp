// The writes a run of this subsystem left undone, counted by their cause, so
// that its closing summary tells a full disk apart from a record held on
// another workstation. Every run counts them the same way and says them in
// the same words: one line for each cause that occurred.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace service {

struct Unwritten {
  long inUse = 0;     // the record (or the semaphore) held on another workstation
  long noSpace = 0;   // the disk or the quota full
  long readOnly = 0;  // no right to write the file
  long failed = 0;    // any other failure of reading or writing
  // One more write left undone for cause c.
  void add(core::Cause c);
  // The cause of a write that threw e.
  void add(const std::exception& e) { add(core::causeOf(e)); }
  long total() const { return inUse + noSpace + readOnly + failed; }
  // "<what> (<cause>): n" for each cause that occurred, in the order above.
  void lines(std::vector<std::string>& out, std::string_view what) const;
};

}  // namespace service
