// Directory listings kept while a scope lives: opening a set of tables asks
// about the same few directories for every table of the set.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace core::listing {

// While the outermost scope of a thread lives, each directory asked about is
// read once and its listing kept; nested scopes share it. Whoever changes a
// directory inside a scope forgets its listing.
class Scope {
public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// A directory's entries: name and d_type.
using Entries = std::unordered_map<std::string, unsigned char>;

// The listing of dir; nullptr outside a scope or when dir cannot be read.
const Entries* of(const std::string& dir);

enum class Kind { Missing, Plain, Link, Unknown };
// What name is in dir by the scope's listing; Unknown when there is none or
// the listing does not tell the entry's type.
Kind kindOf(const std::string& dir, std::string_view name);

// Drops dir's listing (after a change made in it).
void forget(const std::string& dir);

// core::onLocalFileSystem of fd lying on device dev, asked once per device in
// a scope.
bool onLocalFileSystem(int fd, dev_t dev);

}  // namespace core::listing
