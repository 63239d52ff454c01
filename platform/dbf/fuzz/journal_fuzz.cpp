// A group's journal left beside a table, as the input makes it: raw bytes,
// or frames built from the input (images, the mark table, other tables, the
// done mark) and then cut short or garbled; the table's flag set to the
// journal's tag, to another value or not at all; the mark table's journal
// beside it or not. The open settles a flagged table: either it opens, the flag cleared,
// the journal gone (or kept for another table that still holds its group)
// and every record readable; or it is told with a core::Error naming the
// journal. Nothing may crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "journal.hpp"

namespace {

namespace fs = std::filesystem;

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

// A table of kRecords records.
void makeTable(const std::string& p) {
  for (const char* ext : {"", ".jrn"}) fs::remove(p + ext);
  dbf::Table::create(p, {{"KOD", 'C', 4, 0}, {"NR", 'N', 4, 0}});
  auto t = dbf::Table::open(p, dbf::Share::Exclusive);
  std::string rec(kRecLen, ' ');
  for (std::uint32_t r = 1; r <= kRecords; ++r) {
    rec.replace(1, 4, "K" + std::to_string(r) + "  ");
    t->appendRecord(rec.data(), false);
  }
  t->close();
}

void setFlag(const std::string& p, std::uint32_t flag) {
  std::string bytes = slurp(p);
  if (bytes.size() < 28) std::abort();
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(24 + i)] = static_cast<char>((flag >> (8 * i)) & 0xFF);
  spit(p, bytes);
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

// A journal of group id built from the input's frames.
std::string build(Input& in, std::uint64_t id, bool ownMark) {
  std::string j = dbf::journal::header(id);
  if (in.byte() & 1) j.replace(dbf::journal::kMarkAt, 8, dbf::journal::doneMark(id));
  j += dbf::journal::frame(id, 'M', ownMark ? std::string() : std::string("u.dbf"));
  const int frames = in.byte() % 8;
  for (int i = 0; i < frames; ++i) {
    const std::uint8_t kind = in.byte();
    switch (kind % 4) {
      case 0:
      case 1: {
        // an image: a sound one, or one of the input's length
        const std::uint32_t recno = in.byte() % (kRecords + 2);
        std::string image = (kind & 4) ? in.bytes(in.byte() % 16) : std::string(kRecLen, ' ');
        if (!(kind & 4)) {
          image[0] = (kind & 8) ? '*' : ' ';
          image.replace(1, 4, "Z" + std::to_string(recno) + "  ");
        }
        j += dbf::journal::recordFrame(id, recno, image);
        break;
      }
      case 2: j += dbf::journal::frame(id, 'T', (kind & 4) ? "u.dbf" : "../gone/x.dbf"); break;
      default: j += dbf::journal::frame(id, static_cast<char>(kind), in.bytes(in.byte() % 8)); break;
    }
  }
  // cut short or garbled where the input says
  const std::uint8_t damage = in.byte();
  if (damage & 1) j.resize(j.size() * in.byte() / 256);
  if ((damage & 2) && !j.empty()) j[in.byte() % j.size()] ^= static_cast<char>(in.byte() | 1);
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::string t = dir() + "/t.dbf", u = dir() + "/u.dbf";
  try {
    makeTable(t);
    fs::remove(u);
    fs::remove(u + ".jrn");
  } catch (const core::Error&) {
    std::abort();
  }
  const std::uint8_t mode = in.byte();
  std::uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id = (id << 8) | in.byte();
  if (id == 0) id = 1;
  const bool ownMark = mode & 2;
  const std::string journal = (mode & 1) ? in.bytes(in.in.size()) : build(in, id, ownMark);
  // the decoder reads what it can, and never past the bytes
  const dbf::journal::Content c = dbf::journal::decode(journal);
  if (c.end > journal.size()) std::abort();
  spit(dbf::journalPath(t), journal);
  const std::uint32_t tag = dbf::journal::tagOf(c.header ? c.id : id);
  // without a flag the table was never changed by the group: nothing is met
  const bool flagged = ((mode >> 2) & 3) != 0;
  switch ((mode >> 2) & 3) {
    case 0: break;
    case 1:
    case 3: setFlag(t, tag); break;
    default: setFlag(t, tag ^ 0x5A5A5A5Au); break;
  }
  if (mode & 16) {
    // the mark table beside it, its journal holding the group, done or not
    try {
      makeTable(u);
    } catch (const core::Error&) {
      std::abort();
    }
    std::string mark = dbf::journal::header(c.header ? c.id : id);
    if (mode & 32) mark.replace(dbf::journal::kMarkAt, 8, dbf::journal::doneMark(c.header ? c.id : id));
    mark += dbf::journal::frame(c.header ? c.id : id, 'M', std::string());
    mark += dbf::journal::frame(c.header ? c.id : id, 'T', "t.dbf");
    spit(dbf::journalPath(u), mark);
  }
  try {
    dbf::Workspace ws;
    dbf::Area& a = ws.open(t);
    // settled: the flag is clear and every record reads
    if (a.table().journalFlag() != 0) std::abort();
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
      a.goTo(r);
      if (a.eof()) std::abort();
      (void)a.get("KOD");
    }
    if (flagged && fs::exists(dbf::journalPath(t)) && !(c.header && c.hasMark && c.markTable.empty())) std::abort();
  } catch (const core::Error& e) {
    // told, naming the journal (or the mark table's)
    if (e.file() != dbf::journalPath(t) && e.file() != dbf::journalPath(u)) std::abort();
  }
  return 0;
}
