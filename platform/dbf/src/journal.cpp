// The group journal's file: format, reading, writing whole (journal.hpp).
#include "journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "core/checksum.hpp"
#include "core/file_io.hpp"
#include "core/listing.hpp"

namespace dbf {

namespace fs = std::filesystem;

// Turns a group's journal into bytes and back, and reads, replaces, marks and removes the file
// that holds them. On the way out, checksummed frames are laid behind a fixed header; on the way
// in, they are accepted only when checksums, lengths and frame order agree. The done mark stands
// outside the header's checksum, so its 8 bytes can be set or cleared in place without rewriting
// the rest. The path helpers let a journal name tables from its own folder.
std::string journalPath(const std::string& tablePath) { return tablePath + ".jrn"; }

JournalMet::JournalMet(const std::string& tablePath)
    : core::Error(core::ErrorKind::Lock, "change", journalPath(tablePath), EAGAIN,
                  journalPath(tablePath) + ": the group of another process is to be settled first") {}

namespace journal {

namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Goes from the highest byte down: 01 02 00 00 gives 0x0201, or 513. The caller must have checked
// that 4 bytes are there, and the unsigned char cast keeps bytes from 0x80 up from sign-extending
// into the result.
std::uint32_t get32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint64_t get64(std::string_view s, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// The header's checksum: every byte of it but the done mark (written in
// place later) and the checksum's own.
std::uint32_t headerSum(std::string_view h) { return core::crc32(h.substr(24, 8), core::crc32(h.substr(0, 16))); }

// A frame's checksum: salted with the journal's nonce and the group id, so
// that bytes another journal left (another group's, or the same group's of
// another table) never pass for this one's.
std::uint32_t frameSum(std::uint64_t id, std::uint32_t nonce, std::string_view head, std::string_view payload) {
  std::string salt;
  put32(salt, nonce);
  put64(salt, id);
  return core::crc32(payload, core::crc32(head, core::crc32(salt)));
}

std::string header(std::uint64_t id, std::uint32_t nonce, std::uint32_t length) {
  std::string out(kMagic, sizeof kMagic);
  put64(out, id);
  put64(out, 0);
  put32(out, nonce);
  put32(out, length);
  // At this point out holds exactly the 32 bytes before the checksum, so headerSum() sees here the
  // same ranges that decode() hands it later.
  put32(out, headerSum(out));
  put32(out, 0);
  return out;
}

void forgetFolder(const std::string& path) {
  const std::string dir = fs::path(path).parent_path().string();
  // A bare file name has an empty parent path; the listing to drop is then that of the current
  // directory.
  core::listing::forget(dir.empty() ? std::string(".") : dir);
}

}  // namespace

std::uint32_t tagOf(std::uint64_t id) {
  // Folds the two halves of the id together, so different ids can share a tag. An id of
  // 0x0000000500000005 folds to 0 and becomes 1.
  const auto t = static_cast<std::uint32_t>(id ^ (id >> 32));
  return t == 0 ? 1 : t;
}

std::uint32_t newNonce() {
  static std::random_device rd;
  std::uint32_t n = 0;
  while (n == 0) n = rd();
  return n;
}

std::string frame(std::uint64_t id, std::uint32_t nonce, char kind, std::string_view payload) {
  std::string out(1, kind);
  put32(out, static_cast<std::uint32_t>(payload.size()));
  // Here out is just the kind and the length, the 5-byte head that decode() also passes to
  // frameSum(); the payload must be appended only afterwards.
  const std::uint32_t sum = frameSum(id, nonce, out, payload);
  out += payload;
  put32(out, sum);
  return out;
}

std::string encode(const Journal& j) {
  std::string frames = frame(j.id, j.nonce, 'N', j.self) + frame(j.id, j.nonce, 'M', j.markTable);
  for (const std::string& t : j.tables) frames += frame(j.id, j.nonce, 'T', t);
  std::string payload;
  for (const Image& im : j.images) {
    payload.clear();
    put32(payload, im.recno);
    payload += im.bytes;
    frames += frame(j.id, j.nonce, 'R', payload);
  }
  // The length counts the header too: 100 bytes of frames give 140, which decode() compares with
  // the size of the whole file.
  return header(j.id, j.nonce, static_cast<std::uint32_t>(kHeader + frames.size())) + frames;
}

std::string doneMark(std::uint64_t id) {
  std::string out;
  // Tied to the id, so that the mark of another group is not taken for this one's.
  put64(out, id ^ kDoneSalt);
  return out;
}

// Checks from the outside in, each test making the next read possible. Fields filled before a
// failure stay in the result, so a caller must look at the shape before using them.
Content decode(std::string_view bytes) {
  Content c;
  const auto bad = [&](std::string why) {
    c.shape = Shape::Damaged;
    c.problem = std::move(why);
    return c;
  };
  if (bytes.size() >= sizeof kOldMagic && bytes.substr(0, sizeof kOldMagic) == std::string_view(kOldMagic, sizeof kOldMagic)) {
    c.shape = Shape::OldFormat;
    c.problem = "a journal of an older format";
    return c;
  }
  // The size test has to come first, as get32() and get64() index without a check. A failure here
  // leaves the shape at its default, Unreadable, and not Damaged, since nothing vouches for the
  // header.
  if (bytes.size() < kHeader || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) ||
      get32(bytes, 32) != headerSum(bytes) || get32(bytes, 36) != 0 || get64(bytes, 8) == 0 || get32(bytes, 24) == 0) {
    c.problem = "no journal header can be read";
    return c;
  }
  c.id = get64(bytes, 8);
  c.nonce = get32(bytes, 24);
  const std::uint64_t mark = get64(bytes, kMarkAt);
  // A mark that is neither 0 nor this id's value is refused, instead of being read as done or not
  // done.
  if (mark != 0 && mark != (c.id ^ kDoneSalt)) return bad("its done mark is damaged");
  c.done = mark != 0;
  const std::size_t length = get32(bytes, 28);
  if (length < kHeader) return bad("its length is damaged");
  if (bytes.size() < length) return bad("it is cut short");
  if (bytes.size() > length) return bad("bytes follow its last frame");
  int n = 0;
  for (std::size_t at = kHeader; at < length; ++n) {
    // 9 bytes is a frame with an empty payload: 1 of kind, 4 of length and 4 of checksum.
    if (length - at < 9) return bad("its last frame is cut short");
    const std::string_view head = bytes.substr(at, 5);
    const char kind = head[0];
    const std::uint32_t len = get32(head, 1);
    // The subtraction cannot go below 0 after the test above. With 28 bytes left and a payload
    // length of 20, 19 is less than 20 and the frame is refused before its payload is touched.
    if (length - at - 9 < len) return bad("a frame runs past its length");
    const std::string_view payload = bytes.substr(at + 5, len);
    if (get32(bytes, at + 5 + len) != frameSum(c.id, c.nonce, head, payload))
      return bad("a frame fails its checksum");
    // The first two places are fixed. After them anything but 'T' is expected to be 'R', so an
    // unknown kind fails the comparison below. A 'T' is also refused once an image was read, or
    // when the 'M' frame named another table.
    const char want = n == 0 ? 'N' : n == 1 ? 'M' : kind == 'T' ? 'T' : 'R';
    if (kind != want || (kind == 'T' && (!c.images.empty() || !c.markTable.empty())) || (kind == 'R' && len < 4))
      return bad("its frames are out of order");
    switch (kind) {
      case 'N': c.self.assign(payload); break;
      case 'M': c.markTable.assign(payload); break;
      case 'T': c.tables.emplace_back(payload); break;
      default: c.images.push_back({get32(payload, 0), std::string(payload.substr(4))}); break;
    }
    at += 9 + len;
  }
  // A length of exactly 40 skips the loop and arrives here with n at 0.
  if (n < 2) return bad("it names no table");
  c.shape = Shape::Sound;
  return c;
}

// ---------------------------------------------------------------- the file

std::string read(const std::string& path, bool flush) {
  // a journal another station wrote is read past this machine's cache
  const int fd = core::fio::openShared(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is an ordinary answer and not a failure; an empty file reads the same.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw core::IoError("read journal", path, errno);
  }
  std::string bytes;
  struct stat st {};
  int err = 0;
  if (flush && core::fio::fsync(fd) != 0) {
    err = errno;
  } else if (core::fio::fstat(fd, &st) != 0) {
    err = errno;
  } else {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    // The file may have shrunk since fstat(), so the buffer is cut to the bytes really read, and
    // decode() judges what is left.
    const ssize_t got = core::fio::preadFull(fd, bytes.data(), bytes.size(), 0);
    if (got < 0) err = errno;
    else bytes.resize(static_cast<std::size_t>(got));
  }
  // The error was saved before this call, which may change errno, and the throw waits until the
  // descriptor is closed.
  core::fio::close(fd);
  if (err) throw core::IoError(flush ? "flush journal" : "read journal", path, err);
  return bytes;
}

void write(const std::string& path, std::string_view bytes) {
  struct Forget {
    const std::string& path;
    // Runs on a throw as well, because a replace that failed may already have renamed the new file
    // into place.
    ~Forget() { forgetFolder(path); }
  } forget{path};
  core::fio::replaceFile(path, bytes, "write journal");
}

bool remove(const std::string& path) noexcept {
  // A journal already absent counts as gone, so a second removal succeeds too.
  const bool gone = core::fio::unlink(path.c_str()) == 0 || errno == ENOENT;
  forgetFolder(path);
  return gone;
}

MarkWrite writeMark(const std::string& path, std::uint64_t id, bool set, int& err) noexcept {
  const std::string mark = set ? doneMark(id) : std::string(8, '\0');
  const int fd = core::fio::openShared(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return MarkWrite::NotWritten;
  }
  MarkWrite r = MarkWrite::Flushed;
  err = 0;
  if (core::fio::pwriteFull(fd, mark.data(), mark.size(), static_cast<off_t>(kMarkAt)) != 0) {
    err = errno;
    r = MarkWrite::NotWritten;
  } else if (core::fio::fsync(fd) != 0) {
    err = errno;
    // Told apart from NotWritten because the mark can be read back from the file now, though a
    // loss of power may still undo it.
    r = MarkWrite::Written;
  }
  core::fio::close(fd);
  return r;
}

int markStands(const std::string& path, std::uint64_t id) noexcept {
  const int fd = core::fio::openShared(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char m[8];
  const ssize_t got = core::fio::preadFull(fd, m, sizeof m, static_cast<off_t>(kMarkAt));
  core::fio::close(fd);
  // A file shorter than 24 bytes cannot hold the whole mark, which is told as unreadable and not
  // as a missing mark.
  if (got != static_cast<ssize_t>(sizeof m)) return -1;
  return std::string_view(m, sizeof m) == doneMark(id) ? 1 : 0;
}

// ---------------------------------------------------------------- names

std::string canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  // On failure the path is normalized as given. The work is on the text alone, so symbolic links
  // are not followed.
  if (ec) p = path;
  return p.lexically_normal().string();
}

std::string folderOf(const std::string& path) { return fs::path(canonical(path)).parent_path().string(); }

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

std::string named(const std::string& table, const std::string& dir) {
  // For dir /a/b, the table /a/c/x.dbf becomes ../c/x.dbf. The result is empty when no relative
  // path exists, and the full path is used instead. The dir should be in the form folderOf()
  // gives, or the comparison fails.
  const fs::path rel = fs::path(canonical(table)).lexically_relative(dir);
  return rel.empty() ? canonical(table) : rel.string();
}

std::string resolved(const std::string& jpath, const std::string& name) {
  const fs::path p(name);
  if (p.is_absolute()) return p.lexically_normal().string();
  // Reverses named(): ../c/x.dbf in a journal of folder /a/b gives /a/c/x.dbf.
  return (fs::path(folderOf(jpath)) / p).lexically_normal().string();
}

void damaged(const std::string& path, const std::string& what) {
  throw core::FormatError("settle journal", path, what);
}

}  // namespace journal

}  // namespace dbf
