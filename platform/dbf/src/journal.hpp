// The group journal inside the engine: its file format, the state of a
// group, and what the table and the areas ask of it (dbf/group.hpp tells the
// rule).
//
// File format (integers little-endian):
//   header, 32 bytes:
//     0  magic "ZNJOURN1"   8 u64 group id (never 0)
//     16 u64 done mark: the id ^ kDoneSalt once the group is done (the mark
//        table's journal only), else 0
//     24 u32 CRC-32 of bytes 0..15   28 u32 0
//   then frames, each:
//     u8 kind, u32 payload length, payload, u32 CRC-32 of the group id (8
//     bytes), the kind, the length and the payload
//   kinds:
//     'M' the mark table: its path from the journal's folder ("" when it is
//         this journal's own table); always the first frame
//     'T' another table of the group (the mark table's journal only)
//     'R' a record: u32 record number, then its image
// A group appends frames batch by batch, each batch one write and one
// flush. Reading stops at the first frame that is cut short or fails its
// CRC: that is a batch whose flush never came, whose records the group never
// changed. A journal whose header cannot be read, or that has no 'M' frame,
// was cut short before its first flush: no change of the group was made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dbf {

std::string journalPath(const std::string& tablePath);

// A change (or append) met a journal flag of another process's group: it
// ended before anything was written, and the area settles the journal and
// starts again. Told as a lock of the journal when it goes further.
struct JournalMet : core::Error {
  explicit JournalMet(const std::string& tablePath);
};

// True when the flag is the tag of a group live in this process (or a
// settle of this process under way): its changes go on.
bool journalOurs(std::uint32_t tag) noexcept;

namespace journal {

inline constexpr char kMagic[8] = {'Z', 'N', 'J', 'O', 'U', 'R', 'N', '1'};
inline constexpr std::size_t kHeader = 32;
inline constexpr std::uint64_t kMarkAt = 16;
inline constexpr std::uint64_t kDoneSalt = 0x454E4F44454E4F44ull;  // "DONEDONE"

// The flag a group writes in its tables' headers (never 0).
std::uint32_t tagOf(std::uint64_t id);

struct Image {
  std::uint32_t recno = 0;
  std::string bytes;
};

// What a journal holds, as far as it can be read.
struct Content {
  bool header = false;  // the header is sound
  std::uint64_t id = 0;
  bool done = false;
  bool hasMark = false;  // an 'M' frame was read
  std::string markTable;  // as stored ("" = this table)
  std::vector<std::string> tables;  // 'T' frames, as stored
  std::vector<Image> images;  // 'R' frames, in order
  std::size_t end = 0;  // where the sound frames end
};

Content decode(std::string_view bytes);

std::string header(std::uint64_t id);
std::string frame(std::uint64_t id, char kind, std::string_view payload);
std::string recordFrame(std::uint64_t id, std::uint32_t recno, std::string_view image);
// The done mark's 8 bytes.
std::string doneMark(std::uint64_t id);

}  // namespace journal

// The state of one group (dbf::Group), named and checked at every step (in
// builds with assertions), as ChangeStamp is:
//   - nothing is changed before its image is journaled: a record changed is
//     a record journaled, and a table flagged holds journaled records;
//   - changes are under way only in a flagged table;
//   - the done mark comes after a change, and nothing is journaled or
//     changed once it is written, nor once the group is over.
class GroupState {
public:
  enum class Step { Empty, Intent, Changing, Done, Settled, Left };

  Step step() const { return step_; }
  // Images of n more records written and flushed.
  void journaled(std::size_t n) noexcept;
  // A table's flag set (its changes may begin).
  void flagged() noexcept;
  // A record of the group written.
  void changed() noexcept;
  // The done mark written: the commit point.
  void done() noexcept;
  // Over: done and its journals gone (or left to the next meeting, which
  // finds it done), or rolled back.
  void settled(bool rolledBack) noexcept;
  // Left hot: neither done nor rolled back (a rollback that failed, or the
  // group given up).
  void left() noexcept;
  bool rolledBack() const { return rolledBack_; }
  bool over() const { return step_ == Step::Settled || step_ == Step::Left; }

private:
  void check() const noexcept;

  Step step_ = Step::Empty;
  std::size_t journaled_ = 0, flagged_ = 0, changed_ = 0;
  bool rolledBack_ = false;
};

}  // namespace dbf
