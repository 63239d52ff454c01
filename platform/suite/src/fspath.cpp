#include "fspath.hpp"

#include "core/paths.hpp"

namespace suite::detail {

std::filesystem::path resolve(const std::filesystem::path& base, std::string_view name) {
  return core::resolveInside(base, name);
}

std::string withSlash(const std::filesystem::path& dir) {
  std::string s = dir.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace suite::detail
