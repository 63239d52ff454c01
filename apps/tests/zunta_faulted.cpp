// zunta with one file fault armed for its whole run, for the tests of its
// failures on a terminal. The fault comes from the environment:
//   ZN_FAULT_PATH   fnmatch pattern of the files (required)
//   ZN_FAULT_OPS    "write" (writes, flushes, truncations) or "device" (every
//                   call but locks); "write" when not set
//   ZN_FAULT_NTH    the matching call that fails; -1 only counts
//   ZN_FAULT_ERRNO  the error number (EIO when not set)
//   ZN_FAULT_ONWARD 1: every later matching call fails too
//   ZN_FAULT_TRACE  a file the matching calls are written to at the end
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/file_io.hpp"
#include "zunta/main.hpp"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
  namespace fio = core::fio;
  std::optional<fio::FaultScope> fault;
  const std::string path = env("ZN_FAULT_PATH");
  if (!path.empty()) {
    fio::Fault f;
    f.path = path;
    f.ops = env("ZN_FAULT_OPS") == "device" ? fio::kAnyOp & ~fio::kLock : fio::kWrite | fio::kSync | fio::kTruncate;
    f.nth = env("ZN_FAULT_NTH").empty() ? -1 : std::atol(env("ZN_FAULT_NTH").c_str());
    f.error = env("ZN_FAULT_ERRNO").empty() ? EIO : std::atoi(env("ZN_FAULT_ERRNO").c_str());
    f.onward = env("ZN_FAULT_ONWARD") == "1";
    f.trace = true;
    fault.emplace(f);
  }
  const int code = zunta::main(argc, argv);
  if (fault && !env("ZN_FAULT_TRACE").empty()) std::ofstream(env("ZN_FAULT_TRACE")) << fault->trace();
  return code;
}
