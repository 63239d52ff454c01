#include "fspath.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace suite::detail {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::filesystem::path resolve(const std::filesystem::path& base, std::string_view name) {
  namespace fs = std::filesystem;
  std::string n(name);
  std::replace(n.begin(), n.end(), '\\', '/');
  fs::path cur = (!n.empty() && n[0] == '/') ? fs::path("/") : base;
  bool missing = false;
  std::size_t pos = 0;
  while (pos <= n.size()) {
    std::size_t next = n.find('/', pos);
    if (next == std::string::npos) next = n.size();
    std::string part = n.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      cur = cur.parent_path();
      continue;
    }
    if (!missing) {
      std::error_code ec;
      if (fs::exists(cur / part, ec)) {
        cur /= part;
        continue;
      }
      std::string want = lower(part), best;
      for (const auto& de : fs::directory_iterator(cur, ec)) {
        std::string f = de.path().filename().string();
        if (lower(f) != want) continue;
        if (best.empty() || f == want || (best != want && f < best)) best = f;
      }
      if (!best.empty()) {
        cur /= best;
        continue;
      }
      missing = true;
    }
    cur /= lower(part);
  }
  return cur;
}

std::string withSlash(const std::filesystem::path& dir) {
  std::string s = dir.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace suite::detail
