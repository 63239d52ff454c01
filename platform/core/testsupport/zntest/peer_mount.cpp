// Linked into a test program: ZN_TEST_PEER=A:B (set by tools/sharefs/on_share.sh)
// has the processes the program forks reach A through B, another mount of
// the same share (another workstation).
#include <cstdlib>
#include <string>

#include "core/file_io.hpp"

namespace {

[[maybe_unused]] const bool peerSet = [] {
  const char* v = std::getenv("ZN_TEST_PEER");
  if (!v) return false;
  const std::string s = v;
  const auto colon = s.find(':');
  if (colon == std::string::npos) return false;
  core::fio::peerMount(s.substr(0, colon), s.substr(colon + 1));
  return true;
}();

}  // namespace
