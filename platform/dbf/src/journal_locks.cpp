// The groups and journal locks of this process (journal_locks.hpp).
#include "journal_locks.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "journal.hpp"
#include "table_journal.hpp"

namespace dbf {

namespace {

// Keeps one record per process of the tags that count as its own and the journal locks it holds.
// Tags enter and leave with their OurTag objects. A JournalLock consults the record before it asks
// TableJournal for the lock, and adds its entry only once the lock is taken.
struct Registry {
  long pid = 0;
  std::vector<std::uint32_t> tags;
  struct Held {
    std::pair<std::uint64_t, std::uint64_t> file;
    std::string order;  // the table's path, for the order of waits
  };
  std::vector<Held> held;
};

Registry& registry() {
  static Registry r;
  const long pid = static_cast<long>(::getpid());
  // Compared on every call, since a fork copies this static with the parent's entries in it.
  if (r.pid != pid) r = Registry{pid, {}, {}};
  return r;
}

}  // namespace

bool journalOurs(std::uint32_t tag) noexcept {
  const auto& tags = registry().tags;
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

OurTag::OurTag(std::uint32_t tag) : tag_(tag) { registry().tags.push_back(tag); }

OurTag::~OurTag() {
  auto& tags = registry().tags;
  // Erases a single entry, so a tag counted twice stays until its second object ends.
  if (auto it = std::find(tags.begin(), tags.end(), tag_); it != tags.end()) tags.erase(it);
}

void JournalLock::take(bool forGroup) {
  auto& reg = registry();
  const auto file = t_.fileId();
  const std::string journal = journalPath(t_.path());
  // Compared by file identity, as two paths can lead to one table.
  if (std::any_of(reg.held.begin(), reg.held.end(), [&](const Registry::Held& h) { return h.file == file; }))
    throw core::Error(core::ErrorKind::Lock, "settle journal", journal, EDEADLK, journal + ": its lock is held by this process");
  const std::string order = journal::canonical(t_.path());
  // With /d/b held, /d/c may wait but /d/a is tried only once. With nothing held the test is true,
  // so a first lock may wait.
  const bool mayWait = std::all_of(reg.held.begin(), reg.held.end(), [&](const Registry::Held& h) { return h.order < order; });
  if (mayWait) {
    TableJournal::waitLock(t_, forGroup);
  } else if (!TableJournal::tryLock(t_)) {
    throw core::Error(core::ErrorKind::Lock, "settle journal", journal, EAGAIN,
                      journal + ": held by another process, while this one holds a journal after it");
  }
  reg.held.push_back({file, order});
  held_ = true;
}

void JournalLock::release() noexcept {
  // Lets the destructor follow an explicit release, or a take() that threw, without unlocking
  // anything.
  if (!held_) return;
  held_ = false;
  TableJournal::unlock(t_);
  auto& held = registry().held;
  const auto file = t_.fileId();
  if (auto it = std::find_if(held.begin(), held.end(), [&](const Registry::Held& h) { return h.file == file; });
      it != held.end())
    held.erase(it);
}

}  // namespace dbf
