#include "fspath.hpp"

#include <sys/stat.h>

#include <vector>

#include "core/listing.hpp"
#include "core/paths.hpp"

namespace suite::detail {

namespace fs = std::filesystem;

namespace {

// A relative name without "..", drive or zero byte: it can leave base only
// through a link.
bool plainName(const std::string& n) {
  if (n.find('\0') != std::string::npos || (!n.empty() && n.front() == '/')) return false;
  if (n.size() >= 2 && n[1] == ':') return false;
  for (std::size_t pos = 0; pos <= n.size();) {
    std::size_t next = n.find('/', pos);
    if (next == std::string::npos) next = n.size();
    if (next - pos == 2 && n.compare(pos, 2, "..") == 0) return false;
    pos = next + 1;
  }
  return true;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Components of a relative name that a search appends ("" and "." are none).
std::size_t components(std::string_view n) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos <= n.size();) {
    std::size_t next = n.find('/', pos);
    if (next == std::string_view::npos) next = n.size();
    const std::string_view c = n.substr(pos, next - pos);
    if (!c.empty() && c != ".") ++count;
    pos = next + 1;
  }
  return count;
}

enum class Entry { Plain, Link, Missing };

Entry entryAt(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return Entry::Missing;
  return S_ISLNK(st.st_mode) ? Entry::Link : Entry::Plain;
}

// entryAt(dir / name), by the directory's listing when one is kept.
Entry entryIn(const fs::path& dir, const std::string& name) {
  switch (core::listing::kindOf(dir.string(), name)) {
    case core::listing::Kind::Missing: return Entry::Missing;
    case core::listing::Kind::Plain: return Entry::Plain;
    case core::listing::Kind::Link: return Entry::Link;
    case core::listing::Kind::Unknown: break;
  }
  return entryAt(dir / name);
}

// No entry of dir's kept listing is named like name but for case; false
// when no listing is kept.
bool noSpelling(const fs::path& dir, const std::string& name) {
  const core::listing::Entries* l = core::listing::of(dir.string());
  if (!l) return false;
  for (const auto& [n, type] : *l)
    if (n.size() == name.size() && lowerAscii(n) == lowerAscii(name)) return false;
  return true;
}

}  // namespace

// The usual case (each component there in its own or in lower case, no
// link on the way) is found with one or two lstat calls a component, or by
// the kept listings; any other goes through the full search and check of the
// core.
fs::path resolve(const fs::path& base, std::string_view name) {
  const std::string n = core::toSlashes(name);
  if (!plainName(n)) return core::resolveInside(base, name);
  fs::path cur = base;
  for (std::size_t pos = 0; pos <= n.size();) {
    std::size_t next = n.find('/', pos);
    if (next == std::string::npos) next = n.size();
    const std::string comp = n.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty() || comp == ".") continue;
    Entry e = entryIn(cur, comp);
    if (e == Entry::Plain) {
      cur /= comp;
      continue;
    }
    if (e == Entry::Missing) {
      const std::string lower = lowerAscii(comp);
      if (lower != comp && entryIn(cur, lower) == Entry::Plain) {
        cur /= lower;
        continue;
      }
      if (noSpelling(cur, comp)) {
        // nothing there: the rest in lower case, as the core's search gives it
        cur /= lower;
        for (; pos <= n.size(); pos = next + 1) {
          next = n.find('/', pos);
          if (next == std::string::npos) next = n.size();
          const std::string c = n.substr(pos, next - pos);
          if (!c.empty() && c != ".") cur /= lowerAscii(c);
        }
        return cur;
      }
      // another spelling, or nothing: the core's search for the rest, then
      // no link may stand on the way
      const std::string_view rest = std::string_view(n).substr(pos - comp.size() - 1);
      const fs::path found = core::resolvePath(cur, rest);
      std::vector<fs::path> tail;  // the components the search added, last first
      for (fs::path p = found; tail.size() < components(rest); p = p.parent_path()) tail.push_back(p);
      for (const fs::path& p : tail)
        if (entryAt(p) == Entry::Link) return core::resolveInside(base, name);
      return found;
    }
    return core::resolveInside(base, name);
  }
  return cur;
}

bool there(const fs::path& p) {
  switch (core::listing::kindOf(p.parent_path().string(), p.filename().string())) {
    case core::listing::Kind::Missing: return false;
    case core::listing::Kind::Plain: return true;
    default: break;
  }
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string withSlash(const std::filesystem::path& dir) {
  std::string s = dir.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace suite::detail
