// The settle of a group's journal met on a table (dbf/group.hpp tells the
// rule), beneath the areas: it knows the table, its journal and the
// journal of the group's mark table, and writes records through a writer
// its caller gives (an area keeping the indexes in step, or the table
// alone).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/group.hpp"
#include "dbf/table.hpp"

namespace dbf {

class SettleWriter {
public:
  virtual ~SettleWriter() = default;
  // Writes record recno as the image holds it, with what follows the
  // record (its index keys).
  virtual void write(std::uint32_t recno, std::string_view image) = 0;
  // The table and what follows it flushed to the disk.
  virtual void flush() = 0;
};

// Writes straight to a table open exclusively: its indexes cannot follow,
// and are marked stale (written and flushed with the table) for the next
// first opener to rebuild.
class TableSettleWriter : public SettleWriter {
public:
  explicit TableSettleWriter(Table& t) : t_(t) {}
  void write(std::uint32_t recno, std::string_view image) override;
  void flush() override;

private:
  Table& t_;
  bool wrote_ = false;
};

struct PartSettled {
  Settled outcome = Settled::Nothing;
  // (the mark table's) the tables whose journals still hold its group: the
  // mark table's journal stays for them
  std::vector<std::string> holding;
};

// Settles the table's journal under the table's journal lock (taken here
// unless held). With the table's flag clear, nothing of the table is in a
// journal beside it: a sound journal of a mark table stays while other
// tables' journals hold its group, any other goes. With the flag set, the
// journal must be sound, name this table and hold the group whose tag the
// flag is, and the mark table's journal must hold the group (its bytes
// flushed before they are trusted); otherwise it is told (core::Error
// naming the journal) and nothing is written, the flag kept. A group done
// is kept; one not done is rolled back from its images (every image checked
// before the first is written), the table flushed with what follows it.
// Then the flag is cleared and flushed, and only then the journal removed
// (the mark table's once no other journal holds the group).
PartSettled settleJournal(Table& t, bool lockHeld, SettleWriter& w);

}  // namespace dbf
