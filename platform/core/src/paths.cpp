#include "core/paths.hpp"

#include <sys/statfs.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>

#include "core/error.hpp"
#include "core/file_io.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {

char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lowerByte(c);
  return r;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerByte(a[i]) != lowerByte(b[i])) return false;
  return true;
}

// The entry of dir named like `comp`; empty when none.
std::string findEntry(const fs::path& dir, const std::string& comp) {
  std::error_code ec;
  if (fs::exists(dir / comp, ec)) return comp;
  std::string best;
  std::string lower = lowerAscii(comp);
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (!equalNoCase(n, comp)) continue;
    if (n == lower) return n;
    if (best.empty() || n < best) best = n;
  }
  return best;
}

std::size_t lastSlash(std::string_view s) { return s.find_last_of("/\\"); }

}  // namespace

std::string toSlashes(std::string_view name) {
  std::string r(name);
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string d = toSlashes(dir), n = toSlashes(name);
  if (d.empty()) return n;
  while (!n.empty() && n.front() == '/') n.erase(0, 1);
  if (d.back() != '/') d += '/';
  return d + n;
}

fs::path resolvePath(const fs::path& base, std::string_view name) {
  std::string n = toSlashes(name);
  fs::path cur = !n.empty() && n.front() == '/' ? fs::path("/") : base;
  bool missing = false;
  std::size_t pos = 0;
  while (pos <= n.size()) {
    std::size_t next = n.find('/', pos);
    if (next == std::string::npos) next = n.size();
    std::string comp = n.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      cur = cur.has_relative_path() ? cur.parent_path() : cur / "..";
      continue;
    }
    if (!missing) {
      std::string found = findEntry(cur, comp);
      if (!found.empty()) {
        cur /= found;
        continue;
      }
      missing = true;
    }
    cur /= lowerAscii(comp);
  }
  return cur;
}

bool isInside(const fs::path& dir, const fs::path& path) {
  std::error_code ec;
  const fs::path d = fs::weakly_canonical(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) return false;
  const fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto di = d.begin(), pi = p.begin();
  for (; di != d.end(); ++di, ++pi) {
    if (di->empty() && std::next(di) == d.end()) break;  // a trailing "/"
    if (pi == p.end() || *di != *pi) return false;
  }
  return true;
}

fs::path resolveInside(const fs::path& base, std::string_view name) {
  const std::string n = toSlashes(name);
  auto refuse = [&](const char* why) -> fs::path {
    PathError e("path", "\"" + std::string(name) + "\" " + why);
    e.setFile(std::string(name));
    throw e;
  };
  if (n.find('\0') != std::string::npos) return refuse("holds a zero byte");
  if (!n.empty() && n.front() == '/') return refuse("is an absolute path");
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0])))
    return refuse("names a drive");
  for (std::size_t pos = 0; pos <= n.size();) {
    std::size_t next = n.find('/', pos);
    if (next == std::string::npos) next = n.size();
    if (n.compare(pos, next - pos, "..") == 0 && next - pos == 2) return refuse("leads out of its directory");
    pos = next + 1;
  }
  fs::path p = resolvePath(base, n);
  if (!isInside(base, p)) return refuse("leads out of its directory through a link");
  return p;
}

bool pathExists(const fs::path& path) {
  const int found = fio::exists(path.c_str());
  if (found < 0) throw IoError("exists", path.string(), errno);
  return found > 0;
}

bool fileExists(const fs::path& base, std::string_view name) { return pathExists(resolvePath(base, name)); }

bool matchWildcard(std::string_view pat, std::string_view name) {
  // "*.*" and "name.*" also match names without an extension
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
      matchWildcard(pat.substr(0, pat.size() - 2), name))
    return true;
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || lowerByte(pat[p]) == lowerByte(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

std::vector<fs::path> findFiles(const fs::path& base, std::string_view pattern) {
  std::string pat = toSlashes(pattern);
  std::string dirPart = fileDirName(pat), mask = fileBaseName(pat);
  fs::path dir = dirPart.empty() ? base : resolvePath(base, dirPart);
  if (dir.empty()) dir = ".";
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    if (matchWildcard(mask, it->path().filename().string())) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string fileExtension(std::string_view name) {
  std::string base = fileBaseName(name);
  std::size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
}

std::string replaceExtension(std::string_view name, std::string_view ext) {
  std::string n(name);
  std::size_t extLen = fileExtension(name).size();
  n.resize(n.size() - extLen);
  if (!ext.empty() && ext.front() != '.') n += '.';
  n += ext;
  return n;
}

std::string defaultExtension(std::string_view name, std::string_view ext) {
  return fileExtension(name).empty() ? replaceExtension(name, ext) : std::string(name);
}

std::string fileBaseName(std::string_view name) {
  std::size_t s = lastSlash(name);
  return std::string(s == std::string_view::npos ? name : name.substr(s + 1));
}

std::string fileDirName(std::string_view name) {
  std::size_t s = lastSlash(name);
  return s == std::string_view::npos ? std::string() : toSlashes(name.substr(0, s + 1));
}

bool onLocalFileSystem(int fd) {
  if (core::fio::remote(fd)) return false;
  struct statfs s {};
  if (::fstatfs(fd, &s) != 0) return false;
  switch (static_cast<std::uint32_t>(s.f_type)) {
    case 0xEF53u:      // ext2/3/4
    case 0x58465342u:  // xfs
    case 0x9123683Eu:  // btrfs
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
    case 0xF2F52010u:  // f2fs
    case 0x2FC12FC1u:  // zfs
    case 0x3153464Au:  // jfs
    case 0x794C7630u:  // overlayfs
      return true;
    default:
      return false;
  }
}

}  // namespace core
