/*
 * Caches directory listings and per-device file system checks for the current thread while at
 * least one Scope is alive. The outermost Scope creates the shared state and frees it on
 * destruction. Without a Scope no listing is read, and the device check is passed straight
 * through.
 */
#include "core/listing.hpp"

#include <dirent.h>

#include <map>
#include <optional>

#include "core/paths.hpp"

namespace core::listing {

namespace {

struct State {
  int depth = 0;
  // A directory that could not be opened is kept as nullopt, so it is not tried again until
  // forget() or the end of the outermost Scope.
  std::unordered_map<std::string, std::optional<Entries>> dirs;
  std::map<dev_t, bool> local;
};

thread_local State* current = nullptr;

// "a/b//" and "a/b" share one key; "/" keeps its slash.
std::string keyOf(const std::string& dir) {
  std::string k = dir.empty() ? std::string(".") : dir;
  while (k.size() > 1 && k.back() == '/') k.pop_back();
  return k;
}

std::optional<Entries> read(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  Entries out;
  while (const dirent* e = ::readdir(d)) out.emplace(e->d_name, e->d_type);
  ::closedir(d);
  return out;
}

}  // namespace

Scope::Scope() {
  if (!current) current = new State;
  ++current->depth;
}

Scope::~Scope() {
  if (--current->depth == 0) {
    delete current;
    current = nullptr;
  }
}

// The cache owns the result: the pointer dies with forget() on that directory or with the
// outermost Scope.
const Entries* of(const std::string& dir) {
  if (!current) return nullptr;
  const std::string key = keyOf(dir);
  auto it = current->dirs.find(key);
  if (it == current->dirs.end()) it = current->dirs.emplace(key, read(key)).first;
  return it->second ? &*it->second : nullptr;
}

Kind kindOf(const std::string& dir, std::string_view name) {
  const Entries* l = of(dir);
  if (!l) return Kind::Unknown;
  const auto it = l->find(std::string(name));
  if (it == l->end()) return Kind::Missing;
  switch (it->second) {
    case DT_LNK: return Kind::Link;
    case DT_UNKNOWN: return Kind::Unknown;
    default: return Kind::Plain;
  }
}

void forget(const std::string& dir) {
  if (current) current->dirs.erase(keyOf(dir));
}

bool onLocalFileSystem(int fd, dev_t dev) {
  if (!current) return core::onLocalFileSystem(fd);
  const auto it = current->local.find(dev);
  if (it != current->local.end()) return it->second;
  return current->local[dev] = core::onLocalFileSystem(fd);
}

}  // namespace core::listing
