// The group journal's file inside the engine: its format, how it is read,
// written whole and removed (dbf/group.hpp tells the rule).
//
// File format (integers little-endian):
//   header, 40 bytes:
//     0  magic "ZNJOURN2"
//     8  u64 group id (never 0)
//     16 u64 done mark: 0, or the id ^ kDoneSalt once the group is done
//        (the mark table's journal only); any other value is damage
//     24 u32 nonce: the journal's own, drawn when it is begun (never 0)
//     28 u32 length: where the journal's last frame ends
//     32 u32 CRC-32 of bytes 0..15 and 24..31
//     36 u32 0
//   then frames up to the length, each:
//     u8 kind, u32 payload length, payload, u32 CRC-32 of the nonce and the
//     group id (12 bytes), the kind, the length and the payload
//   kinds, in this order:
//     'N' this journal's table: its file name; always the first frame
//     'M' the mark table: its path from the journal's folder ("" when it is
//         this journal's own table); always the second
//     'T' another table of the group (the mark table's journal only)
//     'R' a record of this journal's table: u32 record number, then its
//         image
// A journal is always written whole (writeJournal: beside it, flushed,
// renamed over it, its folder flushed), so a journal found is either the
// one its group wrote last or not a group's at all: it is sound only when
// its header, every frame up to its length and nothing past it check out.
// A frame of another journal, even of the same group, fails its checksum
// (the nonce). A journal of the first format ("ZNJOURN1") is told, never
// read.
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
// settle of this process under way): its changes go on (journal_locks.cpp).
bool journalOurs(std::uint32_t tag) noexcept;

namespace journal {

inline constexpr char kMagic[8] = {'Z', 'N', 'J', 'O', 'U', 'R', 'N', '2'};
inline constexpr char kOldMagic[8] = {'Z', 'N', 'J', 'O', 'U', 'R', 'N', '1'};
inline constexpr std::size_t kHeader = 40;
inline constexpr std::uint64_t kMarkAt = 16;
inline constexpr std::uint64_t kDoneSalt = 0x454E4F44454E4F44ull;  // "DONEDONE"

// The flag a group writes in its tables' headers (never 0).
std::uint32_t tagOf(std::uint64_t id);
// A new journal's nonce (never 0).
std::uint32_t newNonce();

struct Image {
  std::uint32_t recno = 0;
  std::string bytes;
};

// What a group writes in one of its journals.
struct Journal {
  std::uint64_t id = 0;
  std::uint32_t nonce = 0;
  std::string self;       // the table's file name
  std::string markTable;  // "" = this journal's table
  std::vector<std::string> tables;
  std::vector<Image> images;
};
// The journal's bytes, its done mark 0.
std::string encode(const Journal& j);
// One frame as encode() writes it (for tests that build journals by hand).
std::string frame(std::uint64_t id, std::uint32_t nonce, char kind, std::string_view payload);
// The done mark's 8 bytes.
std::string doneMark(std::uint64_t id);

enum class Shape {
  Sound,
  Unreadable,  // no journal header: not a journal, or cut short before its header
  OldFormat,   // a journal of the first format
  Damaged,     // a sound header whose frames, length or done mark are not as it says
};

// What a journal's bytes hold.
struct Content {
  Shape shape = Shape::Unreadable;
  std::string problem;  // why it is not sound
  std::uint64_t id = 0;
  std::uint32_t nonce = 0;
  bool done = false;
  std::string self, markTable;
  std::vector<std::string> tables;
  std::vector<Image> images;  // in order
  bool sound() const { return shape == Shape::Sound; }
};

Content decode(std::string_view bytes);

// ---- the file

// The journal's bytes; "" when there is none. With flush, its bytes are
// flushed to the disk first, so that what the caller acts on is what a loss
// of power leaves. Throws core::IoError naming it when it cannot be read.
std::string read(const std::string& path, bool flush = false);
// Writes the journal whole (core::fio::replaceFile): its bytes beside it
// ("<journal>.<pid>.<random>.tmp", which the table's first open removes
// when a process that is gone left it), flushed, renamed over it, its
// folder flushed. Throws core::IoError naming it; the journal is then the
// one before, or (after a rename its folder's flush failed to confirm)
// possibly the new one.
void write(const std::string& path, std::string_view bytes);
// Removes the journal: true when it is gone.
bool remove(const std::string& path) noexcept;
// The done mark written at its place and flushed (set), or taken back
// (zeros): how far it went, the failure's error in err.
enum class MarkWrite {
  Flushed,
  Written,     // in the file, its flush failed
  NotWritten,  // the journal's open or the write failed
};
MarkWrite writeMark(const std::string& path, std::uint64_t id, bool set, int& err) noexcept;
// Whether the journal holds the done mark of group id, as the file reads
// now: 1 yes, 0 no, -1 it cannot be read.
int markStands(const std::string& path, std::uint64_t id) noexcept;

// ---- names

// The path made absolute and plain (no "." or "..").
std::string canonical(const std::string& path);
std::string folderOf(const std::string& path);
std::string fileName(const std::string& path);
// The path of a table as a journal in folder dir names it: from there, so
// that a station that reaches the share by another path finds it.
std::string named(const std::string& table, const std::string& dir);
// The table a journal at jpath names.
std::string resolved(const std::string& jpath, const std::string& name);

// A journal that cannot be settled or trusted, told naming it.
[[noreturn]] void damaged(const std::string& path, const std::string& what);

}  // namespace journal

}  // namespace dbf
