// A group's journal left beside a table whose records the group changed, as
// the input makes it: raw bytes, or a journal built from the input (images
// that fit the table or not, the mark table, other tables, the done mark, a
// journal of another table or of the first format) and then cut short,
// garbled or followed by other bytes; the table's flag set to the journal's
// tag, to another value or not at all; the mark table's journal beside it or
// not. The open of the table is judged by its records, not only by
// surviving it:
//   - without a flag nothing is met: the records stay as the group left
//     them;
//   - with the flag set, a journal that is sound, of this table and of the
//     flag's group, and whose mark is known, is settled whole: the flag
//     cleared, and the records as the group left them (done) or every
//     record of the journal written back from its first image (not done);
//   - any other is told (a core::Error naming the journal, or the mark
//     table's), and the table file is left byte for byte as it was: nothing
//     applied, the flag kept.
// Raw bytes are judged by what the decoder reads in them.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "journal.hpp"

namespace {

namespace fs = std::filesystem;
namespace jr = dbf::journal;

struct Scratch {
  std::string path;
  Scratch() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path root = fs::is_directory(shm, ec) && ::access("/dev/shm", W_OK) == 0 ? shm : fs::temp_directory_path();
    path = (root / "zn_journal_fuzz_XXXXXX").string();
    if (!::mkdtemp(path.data())) std::abort();
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& dir() {
  static const Scratch s;
  return s.path;
}

void spit(const std::string& p, std::string_view data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}
std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

constexpr std::uint32_t kRecords = 4;
constexpr std::size_t kRecLen = 9;  // delete flag, KOD C4, NR N4

// A record as the group left it ('A') or as an image holds it ('Z').
std::string record(char letter, std::uint32_t r, bool deleted = false) {
  std::string rec(kRecLen, ' ');
  rec[0] = deleted ? '*' : ' ';
  rec.replace(1, 4, std::string(1, letter) + std::to_string(r) + "  ");
  rec.replace(5, 4, "   " + std::to_string(r));
  return rec;
}

// A table of kRecords records as the group left them.
void makeTable(const std::string& p) {
  for (const char* ext : {"", ".jrn"}) fs::remove(p + ext);
  dbf::Table::create(p, {{"KOD", 'C', 4, 0}, {"NR", 'N', 4, 0}});
  auto t = dbf::Table::open(p, dbf::Share::Exclusive);
  for (std::uint32_t r = 1; r <= kRecords; ++r) t->appendRecord(record('A', r).data(), false);
  t->close();
}

void setFlag(const std::string& p, std::uint32_t flag) {
  std::string bytes = slurp(p);
  if (bytes.size() < 28) std::abort();
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(24 + i)] = static_cast<char>((flag >> (8 * i)) & 0xFF);
  spit(p, bytes);
}

// The records as the file holds them.
std::vector<std::string> records(const std::string& p) {
  auto t = dbf::Table::open(p, dbf::Share::Shared);
  std::vector<std::string> out;
  std::string rec(t->recordLength(), ' ');
  for (std::uint32_t r = 1; r <= t->recordCount(true); ++r) {
    if (!t->readRecord(r, rec.data())) std::abort();
    out.push_back(rec);
  }
  return out;
}

// Reads the input from the front.
struct Input {
  std::string_view in;
  std::uint8_t byte() {
    if (in.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(in.front());
    in.remove_prefix(1);
    return b;
  }
  std::string bytes(std::size_t n) {
    n = std::min(n, in.size());
    std::string out(in.substr(0, n));
    in.remove_prefix(n);
    return out;
  }
};

// What the built journal is meant to be, before any damage.
struct Built {
  jr::Journal j;
  bool done = false;
  bool fits = true;  // every image fits the table
};

Built build(Input& in, std::uint64_t id, bool ownMark, bool foreign) {
  Built b;
  b.j.id = id;
  b.j.nonce = jr::newNonce();
  b.j.self = foreign ? "u.dbf" : "t.dbf";
  b.j.markTable = ownMark ? "" : "u.dbf";
  b.done = in.byte() & 1;
  const int frames = in.byte() % 8;
  for (int i = 0; i < frames; ++i) {
    const std::uint8_t kind = in.byte();
    if (kind % 4 == 3 && ownMark) {
      b.j.tables.push_back((kind & 4) ? "u.dbf" : "../gone/x.dbf");
      continue;
    }
    // an image: a sound one, or one of the input's length
    const std::uint32_t recno = in.byte() % (kRecords + 2);
    jr::Image im{recno, (kind & 4) ? in.bytes(in.byte() % 16) : record('Z', recno, kind & 8)};
    b.fits = b.fits && im.bytes.size() == kRecLen && recno >= 1 && recno <= kRecords;
    b.j.images.push_back(std::move(im));
  }
  return b;
}

// The journal's bytes with its done mark.
std::string bytesOf(const jr::Journal& j, bool done) {
  std::string out = jr::encode(j);
  if (done) out.replace(jr::kMarkAt, 8, jr::doneMark(j.id));
  return out;
}

// The records a settle leaves: as the group left them when it is done, else
// each record of the journal from its first image.
std::vector<std::string> settled(const std::vector<jr::Image>& images, bool done) {
  std::vector<std::string> out;
  for (std::uint32_t r = 1; r <= kRecords; ++r) out.push_back(record('A', r));
  if (done) return out;
  std::vector<std::uint32_t> seen;
  for (const jr::Image& im : images) {
    if (std::find(seen.begin(), seen.end(), im.recno) != seen.end()) continue;
    seen.push_back(im.recno);
    out[im.recno - 1] = im.bytes;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::string t = dir() + "/t.dbf", u = dir() + "/u.dbf";
  try {
    makeTable(t);
    for (const char* ext : {"", ".jrn"}) fs::remove(u + ext);
  } catch (const core::Error&) {
    std::abort();
  }
  const std::uint8_t mode = in.byte();
  std::uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id = (id << 8) | in.byte();
  if (id == 0) id = 1;
  const bool raw = mode & 1, ownMark = mode & 2, markBeside = mode & 16, markDone = mode & 32;
  const bool foreign = mode & 64, oldFormat = mode & 128;
  const int flagWay = (mode >> 2) & 3;  // 0 none, 2 another group's, else the journal's
  Built b;
  std::string journal;
  bool damaged = false;
  if (raw) {
    journal = in.bytes(in.in.size());
  } else {
    b = build(in, id, ownMark, foreign);
    journal = bytesOf(b.j, b.done);
    if (oldFormat) journal.replace(0, 8, std::string(jr::kOldMagic, sizeof jr::kOldMagic));
    // cut short, garbled or followed by other bytes where the input says
    const std::uint8_t damage = in.byte();
    if (damage & 1) {
      journal.resize(journal.size() * in.byte() / 256);
      damaged = true;
    }
    if ((damage & 2) && !journal.empty()) {
      journal[in.byte() % journal.size()] ^= static_cast<char>(in.byte() | 1);
      damaged = true;
    }
    if (damage & 4) {
      journal += in.bytes(1 + in.byte());
      journal.resize(std::max<std::size_t>(journal.size(), 1), '\0');
      damaged = true;
    }
  }
  const jr::Content c = jr::decode(journal);
  spit(dbf::journalPath(t), journal);
  const std::uint32_t tag = jr::tagOf(raw ? (c.sound() ? c.id : id) : id);
  const std::uint32_t flag = flagWay == 0 ? 0 : flagWay == 2 ? tag ^ 0x5A5A5A5Au : tag;
  if (flag != 0) setFlag(t, flag);
  const std::uint64_t markId = raw ? (c.sound() ? c.id : id) : id;
  if (markBeside) {
    // the mark table beside it, its journal holding the group, done or not
    try {
      makeTable(u);
    } catch (const core::Error&) {
      std::abort();
    }
    jr::Journal m{markId, jr::newNonce(), "u.dbf", "", {"t.dbf"}, {}};
    spit(dbf::journalPath(u), bytesOf(m, markDone));
  }
  const std::string before = slurp(t);
  // what must come of the open
  bool mustSettle = false, done = false;
  std::vector<jr::Image> images;
  if (flag != 0) {
    if (raw) {
      mustSettle = c.sound() && c.self == "t.dbf" && jr::tagOf(c.id) == flag;
      done = c.markTable.empty() ? c.done : markDone;
      images = c.images;
      if (mustSettle && !c.markTable.empty()) mustSettle = c.markTable == "u.dbf" && markBeside;
      bool fits = !images.empty();
      for (const jr::Image& im : images) fits = fits && im.bytes.size() == kRecLen && im.recno >= 1 && im.recno <= kRecords;
      if (mustSettle && !done) mustSettle = fits;
    } else {
      done = ownMark ? b.done : markDone;
      images = b.j.images;
      mustSettle = !damaged && !oldFormat && !foreign && flagWay != 2 && (ownMark || markBeside) &&
                   (done || (!images.empty() && b.fits));
    }
  }
  bool opened = false;
  try {
    dbf::Workspace ws;
    dbf::Area& a = ws.open(t);
    opened = true;
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
      a.goTo(r);
      if (a.eof()) std::abort();
      (void)a.get("KOD");
    }
    if (a.table().journalFlag() != 0) std::abort();
  } catch (const core::Error& e) {
    // told, naming the journal (or the mark table's)
    if (opened || (e.file() != dbf::journalPath(t) && e.file() != dbf::journalPath(u))) std::abort();
  }
  if (flag == 0) {
    // nothing met
    if (!opened || records(t) != settled({}, true)) std::abort();
  } else if (mustSettle) {
    if (!opened || records(t) != settled(images, done)) std::abort();
  } else if (opened || slurp(t) != before) {
    // told: nothing applied, the flag kept
    std::abort();
  }
  return 0;
}
