/*
 * Builds, checks, lists and unpacks a single-file installation package, and joins one that is
 * spread over several disks. A package is a fixed header, a run of fixed-size directory entries
 * whose last one carries an end marker, then the members' bytes back to back. buildPackage writes
 * that layout, and SPRAWDZ_SUME and LISTA_PLIKOW read it at the same byte offsets, so the three
 * must change together. PackageDirectory keeps the entries and the position where the data starts,
 * which makes LISTA_PLIKOW a necessary step before find and EXTRACT_FILE. PRZYG_INST runs
 * EXTRACT_FILE over the list from installMembers.
 */
#include "installer/package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

#include "core/checksum.hpp"
#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "installer/files.hpp"

namespace fs = std::filesystem;

namespace installer {

namespace {

// Cuts a fixed-width field down to its text: buildPackage leaves unused bytes as NULs, and each
// NUL goes, wherever it stands. "ZUS.0" in a 64-byte field comes back as 5 characters.
std::string noNul(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '\0') out += c;
  return out;
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A read-only file descriptor, closed on every path.
struct Fd {
  // -1 means nothing to close. Code that must see the result of close does it by hand and sets
  // this to -1, or the destructor would close the same number twice.
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) core::fio::close(fd);
  }
  // Two owners would both close the descriptor, so copying is ruled out.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Splits the signed result into success and a count. End of file is success with got below n, so
// callers that need all n bytes test got as well; on an error got is 0.
bool readFull(int fd, char* buf, std::size_t n, std::size_t& got) {
  const ssize_t r = core::fio::readFull(fd, buf, n);
  got = r > 0 ? static_cast<std::size_t>(r) : 0;
  return r >= 0;
}

bool writeFull(int fd, const char* buf, std::size_t n) { return core::fio::writeFull(fd, buf, n) == 0; }

// All bits set, a count no real append reaches, so that 0 stays a valid result for an empty
// source.
constexpr std::uint64_t kFailed = ~std::uint64_t{0};

// Appends the whole of `from` to `to`; the bytes appended, kFailed when
// either file cannot be read or written.
std::uint64_t appendFile(const fs::path& from, const fs::path& to) {
  Fd in(core::fio::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  // No O_CREAT: the target must exist already, and POLACZ_PLIK makes it first. O_NOFOLLOW refuses
  // a symbolic link in its place.
  Fd out(core::fio::open(to.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (in.fd < 0 || out.fd < 0) return kFailed;
  std::vector<char> buf(kChunk);
  std::uint64_t total = 0;
  for (;;) {
    std::size_t got = 0;
    if (!readFull(in.fd, buf.data(), buf.size(), got)) return kFailed;
    if (got == 0) break;
    if (!writeFull(out.fd, buf.data(), got)) return kFailed;
    total += got;
    if (got < buf.size()) break;
  }
  // Closed by hand because a delayed write error may be reported only here; the field is set to -1
  // first so that ~Fd does not close it again.
  const int fd = out.fd;
  out.fd = -1;
  return core::fio::close(fd) == 0 ? total : kFailed;
}

fs::path packagePath(std::string_view src) {
  return resolveName(withSlash(src), kPackageName);
}

void cannotOpen(Operator& op) { op.message(Lines{"Brak mox`liwos`ci otwarcia pliku", inQuotes(kPackageName) + "."}); }

// Local time of a YYYYMMDD date and HHMMSS time; nullopt for an empty or bad date.
std::optional<std::time_t> stampOf(std::string_view date, std::string_view time) {
  if (date.size() != 8) return std::nullopt;
  for (char c : date)
    if (c < '0' || c > '9') return std::nullopt;
  std::tm tm{};
  tm.tm_year = std::stoi(std::string(date.substr(0, 4))) - 1900;
  tm.tm_mon = std::stoi(std::string(date.substr(4, 2))) - 1;
  tm.tm_mday = std::stoi(std::string(date.substr(6, 2)));
  // Two digits at a position, or 0 if they are missing or not digits, so a date with an incomplete
  // time still gives a stamp: "0930" becomes 09:30:00.
  auto two = [&](std::size_t at) {
    if (time.size() < at + 2 || time[at] < '0' || time[at] > '9' || time[at + 1] < '0' || time[at + 1] > '9') return 0;
    return (time[at] - '0') * 10 + (time[at + 1] - '0');
  };
  tm.tm_hour = two(0);
  tm.tm_min = two(2);
  tm.tm_sec = two(4);
  // -1 lets mktime work out whether summer time applied on that date; 0 would shift summer stamps
  // by an hour where it is observed.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

}  // namespace

// Least significant byte first, whatever the machine's own order: the bytes 10 27 00 00 (hex) give
// 10000. The step through unsigned char keeps bytes above 7F from being sign-extended into the
// higher ones. Input shorter than four bytes reads as if filled up with zeros.
std::uint32_t BIN2N(std::string_view four) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4 && i < four.size(); ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(four[i])) << (8 * i);
  return n;
}

// The inverse of BIN2N. The result has exactly four bytes, which buildPackage needs to overwrite a
// field without moving what follows it.
std::string N2BIN(std::uint32_t n) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return s;
}

// Bytes 12 to 15, where the sum itself is stored, count as zeros, so the result is the same before
// and after the sum is filled in. The loop takes up to three pieces, 0 to 11, 12 to 15 and 16 to
// the end, each continuing the crc of the one before. SPRAWDZ_SUME must compute the same value
// from a file.
std::uint32_t packageChecksum(std::string_view image) {
  std::uint32_t crc = 0;
  const char zeros[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < image.size();) {
    if (i == 12) {
      // An image that ends inside the field gets only as many zeros as it has bytes there: 14
      // bytes in all give 2.
      crc = core::crc32({zeros, std::min<std::size_t>(4, image.size() - 12)}, crc);
      i += std::min<std::size_t>(4, image.size() - 12);
      continue;
    }
    std::size_t end = i < 12 ? std::min<std::size_t>(12, image.size()) : image.size();
    crc = core::crc32(image.substr(i, end - i), crc);
    i = end;
  }
  return crc;
}

// Directory and data grow separately, because a member's offset counts from the start of the data
// and not of the file. Members of 100 and 50 bytes get the offsets 0 and 100; EXTRACT_FILE adds
// the data's start back.
std::string buildPackage(const std::vector<MemberSpec>& members) {
  std::string dir, data;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const MemberSpec& member = members[i];
    std::string entry(kEntrySize, '\0');
    entry.replace(0, 8, kEntrySignature);
    // The count replaced equals the length of the text put in, so the entry keeps its size. Longer
    // values are cut to the field, shorter ones leave NULs behind them.
    entry.replace(16, std::min<std::size_t>(64, member.path.size()), member.path.substr(0, 64));
    entry.replace(80, std::min<std::size_t>(8, member.attrib.size()), member.attrib.substr(0, 8));
    entry.replace(88, std::min<std::size_t>(8, member.date.size()), member.date.substr(0, 8));
    entry.replace(96, std::min<std::size_t>(6, member.time.size()), member.time.substr(0, 6));
    entry.replace(102, 4, N2BIN(static_cast<std::uint32_t>(member.data.size())));
    entry.replace(106, 4, N2BIN(static_cast<std::uint32_t>(data.size())));
    // The layout holds no entry count; LISTA_PLIKOW stops at this marker, so it belongs in the
    // last entry alone.
    entry.replace(110, 4, N2BIN(i + 1 == members.size() ? kEndMarker : 0));
    dir += entry;
    data += member.data;
  }
  std::string image(kHeaderSize, '\0');
  image.replace(0, 8, kSignature);
  image += dir;
  image += data;
  // The checksum covers the size field, so the size goes in first and the sum last.
  image.replace(8, 4, N2BIN(static_cast<std::uint32_t>(image.size())));
  image.replace(12, 4, N2BIN(packageChecksum(image)));
  return image;
}

// Only a backslash separates here, not a forward slash: ".\EXE\PRAXEL.EXE" gives "PRAXEL.EXE".
// Without a backslash the whole trimmed text is the name.
std::string EXTRACT_NAME(std::string_view path) {
  std::string trimmed = core::ALLTRIM(path);
  auto slash = trimmed.rfind('\\');
  if (slash == std::string::npos) return trimmed;
  return trimmed.substr(slash + 1);
}

// The other half of EXTRACT_NAME: the directory with its closing backslash but without a leading
// ".\". ".\EXE\PRAXEL.EXE" gives "EXE\", and a bare name gives an empty string, for which
// TREECREATE creates nothing.
std::string REL_PATH(std::string_view path) {
  std::string trimmed = core::ALLTRIM(path);
  auto slash = trimmed.rfind('\\');
  std::string rel = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
  if (rel.rfind(".\\", 0) == 0) rel.erase(0, 2);
  return rel;
}

// Each level returned ends in a backslash, even if the path does not, and TREECREATE counts on
// that when it cuts the last character. A drive is joined to the level after it when that level
// ends in a backslash: "C:\DANE\EXE" gives "C:\DANE\" and "EXE\".
std::vector<std::string> SPLIT_PATH(std::string_view path) {
  std::vector<std::string> out;
  std::string rest(path);
  std::string pending;
  bool hasPending = false;
  while (!rest.empty()) {
    auto slash = rest.find('\\');
    if (slash == 2 && rest[1] == ':') {
      out.push_back(rest.substr(0, 3));
      hasPending = true;
      pending = out.back();
    } else if (slash != std::string::npos) {
      std::string level = rest.substr(0, slash + 1);
      if (hasPending) {
        out.back() = pending + level;
        hasPending = false;
      } else {
        out.push_back(level);
      }
    } else {
      out.push_back(rest + "\\");
      // Points at the last character, so that the line below leaves rest empty and the loop ends.
      slash = rest.size() - 1;
    }
    rest = slash + 1 < rest.size() ? rest.substr(slash + 1) : std::string();
  }
  return out;
}

// A closing backslash is turned into a slash: "dane\" becomes "dane/". An empty string becomes
// "/", which is the root and not the current directory.
std::string withSlash(std::string_view dir) {
  std::string d(dir);
  if (!d.empty() && d.back() == '\\') d.back() = '/';
  if (d.empty() || d.back() != '/') d += '/';
  return d;
}

// Tells the edition by the first two bytes of the marker file, and only if the package lies beside
// it. Both "CD" and "DD" return true; dd tells them apart and is false on all other paths.
bool CD_EDITION(const fs::path& startDir, bool& dd) {
  dd = false;
  const fs::path marker = resolveName(startDir.string(), "dysk_1");
  Fd marked(core::fio::open(marker.c_str(), O_RDONLY | O_CLOEXEC));
  if (marked.fd < 0) return false;
  char buf[2];
  std::size_t got = 0;
  if (!readFull(marked.fd, buf, 2, got) || got < 2) return false;
  std::error_code ec;
  const bool package = fs::is_regular_file(resolveName(startDir.string(), kPackageName), ec);
  if (!package) return false;
  if (buf[0] == 'C' && buf[1] == 'D') return true;
  if (buf[0] == 'D' && buf[1] == 'D') {
    dd = true;
    return true;
  }
  return false;
}

// Compares the signature, total size and checksum in the header with the file itself. A file that
// cannot be read through gets the plain damage message; one that reads but does not match gets the
// message about changed contents.
bool SPRAWDZ_SUME(Operator& op, std::string_view src) {
  const fs::path file = packagePath(src);
  Fd package(core::fio::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (package.fd < 0) {
    cannotOpen(op);
    return false;
  }
  const Lines damaged{"Plik " + inQuotes(kPackageName), "zostal` uszkodzony."};
  const Lines changed{"Plik " + inQuotes(kPackageName), "zostal` uszkodzony lub jego zawartos`c` zostal`a zmieniona."};
  std::string head(16, '\0');
  std::size_t got = 0;
  if (!readFull(package.fd, head.data(), 16, got) || got < 16) {
    op.message(damaged);
    return false;
  }
  const std::uint32_t storedSize = BIN2N(head.substr(8, 4));
  const std::uint32_t storedSum = BIN2N(head.substr(12, 4));
  const off_t actual = ::lseek(package.fd, 0, SEEK_END);
  // the checksum over the whole file, its own four bytes as zeros
  std::uint32_t crc = 0;
  std::vector<char> buf(kChunk);
  std::uint64_t pos = 0;
  // Measuring the size left the position at the end, so it must go back before the sum is taken.
  if (::lseek(package.fd, 0, SEEK_SET) != 0) {
    op.message(damaged);
    return false;
  }
  for (;;) {
    if (!readFull(package.fd, buf.data(), buf.size(), got)) {
      op.message(damaged);
      return false;
    }
    if (got == 0) break;
    // pos + i is the offset in the file, so the sum's own bytes are blanked wherever a chunk
    // boundary falls.
    for (std::size_t i = 0; i < got; ++i)
      if (pos + i >= 12 && pos + i < 16) buf[i] = 0;
    crc = core::crc32({buf.data(), got}, crc);
    pos += got;
  }
  if (crc == storedSum && actual >= 0 && static_cast<std::uint64_t>(actual) == storedSize &&
      head.compare(0, 8, kSignature) == 0)
    return true;
  op.message(changed);
  return false;
}

bool PackageDirectory::LISTA_PLIKOW(Operator& op, std::string_view src, std::string_view dst) {
  entries_.clear();
  end_ = 0;
  read_ = false;
  const fs::path file = packagePath(src);
  Fd package(core::fio::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (package.fd < 0) {
    cannotOpen(op);
    return false;
  }
  const fs::path table = resolveName(withSlash(dst), "_TMP_QVR.DBF");
  core::fio::unlink(table.c_str());
  dbf::Table::create(table.string(), {{"SCIEZKA", 'C', 64, 0},
                                      {"ATTRIB", 'C', 8, 0},
                                      {"DATA", 'D', 8, 0},
                                      {"CZAS", 'C', 6, 0},
                                      {"WIELKOSC", 'N', 10, 0},
                                      {"POZYCJA", 'N', 10, 0}});
  auto list = dbf::Table::open(table.string(), dbf::Share::Exclusive);
  std::vector<char> rec(list->recordLength());
  bool ok = true;
  if (::lseek(package.fd, static_cast<off_t>(kHeaderSize), SEEK_SET) != static_cast<off_t>(kHeaderSize)) ok = false;
  std::string buf(kEntrySize, '\0');
  std::uint64_t at = kHeaderSize;
  while (ok) {
    std::size_t got = 0;
    // A file that ends before the end marker lands here, so the loop ends even without one.
    if (!readFull(package.fd, buf.data(), kEntrySize, got) || got < kEntrySize) {
      op.message("Bl`a`d!!!");
      ok = false;
      break;
    }
    at += kEntrySize;
    list->blankRecord(rec.data());
    if (buf.compare(0, 8, kEntrySignature) != 0) {
      list->appendRecord(rec.data(), false);
      op.message(Lines{"Gl`o`wny plik instalacyjny jest uszkodzony.", "Instalacja zostanie przerwana!"});
      ok = false;
      break;
    }
    Entry entry;
    entry.sciezka = noNul(buf.substr(16, 64));
    entry.attrib = noNul(buf.substr(80, 8));
    entry.data = noNul(buf.substr(88, 8));
    // Kept with its NULs because stampOf reads the digits by position; only the table gets the
    // stripped text.
    entry.czas = buf.substr(96, 6);
    entry.wielkosc = BIN2N(buf.substr(102, 4));
    entry.pozycja = BIN2N(buf.substr(106, 4));
    list->putField(rec.data(), 0, core::Value(entry.sciezka));
    list->putField(rec.data(), 1, core::Value(entry.attrib));
    list->putField(rec.data(), 2, core::Value(core::STOD(entry.data)));
    list->putField(rec.data(), 3, core::Value(noNul(entry.czas)));
    list->putField(rec.data(), 4, core::Value(static_cast<double>(entry.wielkosc)));
    list->putField(rec.data(), 5, core::Value(static_cast<double>(entry.pozycja)));
    list->appendRecord(rec.data(), false);
    entries_.push_back(std::move(entry));
    // at already points past this entry and so at the first data byte: after 3 entries,
    // kHeaderSize + 3 * kEntrySize.
    if (BIN2N(buf.substr(110, 4)) == kEndMarker) {
      end_ = at;
      break;
    }
  }
  list->close();
  read_ = ok;
  return ok;
}

// Matches the file name alone, without regard to case or directory; if two directories hold the
// same name, the first entry wins. The pointer leads into entries_ and is no longer valid after
// the next LISTA_PLIKOW.
const Entry* PackageDirectory::find(std::string_view name) const {
  const std::string want = core::UPPER(core::ALLTRIM(name));
  if (want.empty()) return nullptr;
  for (const auto& e : entries_)
    if (core::UPPER(EXTRACT_NAME(e.sciezka)) == want) return &e;
  return nullptr;
}

// Goes down rel one level at a time and makes what is missing; base itself is not created. A
// symbolic link at a level is refused even if it leads to a directory, because following it could
// lead out of base. Levels made before a failure stay.
bool TREECREATE(Operator& op, const fs::path& base, std::string_view rel) {
  const auto levels = SPLIT_PATH(rel);
  fs::path at = base;
  std::string shown = withSlash(base.string());
  for (const auto& level : levels) {
    std::string name = level.substr(0, level.size() - 1);
    shown += level;
    fs::path next = resolveName(withSlash(at.string()), name);
    std::error_code ec;
    if (fs::is_symlink(next, ec) || (!fs::is_directory(next, ec) && core::fio::mkdir(next.c_str()) != 0)) {
      op.message(Lines{"Brak mox`liwos`ci utworzenia podkatalogo`w", "w kartotece: " + inQuotes(shown) + "."});
      return false;
    }
    at = next;
  }
  return true;
}

// The name and byte range are checked before the output is opened, because O_TRUNC would empty an
// existing file before a bad entry was noticed. newName replaces only the file name; the directory
// still comes from the member's path.
bool PackageDirectory::EXTRACT_FILE(Operator& op, std::string_view file, std::string_view src, std::string_view dst,
                                    std::string_view newName) {
  const std::string outName = core::ALLTRIM(newName.empty() ? file : newName);
  const Entry* found = find(file);
  if (!found) {
    op.message(Lines{"Brak pliku " + inQuotes(core::ALLTRIM(file)), "w pliku instalacyjnym " + inQuotes(kPackageName) + "."});
    return false;
  }
  // A copy, so the values hold even if entries_ is rebuilt while op or progress runs.
  const Entry member = *found;
  const std::string rel = REL_PATH(member.sciezka);
  // the member's place must stay below dst
  fs::path out;
  try {
    // The name must be a plain one: a separator, a drive colon, "." or ".." would change the
    // directory. The throw shares the message below with resolveInside.
    if (outName.empty() || outName.find_first_of("/\\:") != std::string::npos || outName == "." || outName == "..")
      throw core::PathError("EXTRACT_FILE", outName);
    out = core::resolveInside(withSlash(dst), rel + outName);
  } catch (const core::PathError&) {
    op.message(Lines{"Niedozwolona s`ciex`ka pliku w pliku instalacyjnym:", inQuotes(member.sciezka)});
    return false;
  }
  const fs::path packageFile = packagePath(src);
  Fd package(core::fio::open(packageFile.c_str(), O_RDONLY | O_CLOEXEC));
  if (package.fd < 0) {
    cannotOpen(op);
    return false;
  }
  const off_t size = ::lseek(package.fd, 0, SEEK_END);
  // Summed in 64 bits, so large 32-bit values cannot wrap round. With end_ 1000, pozycja 200 and
  // wielkosc 50 the file needs at least 1250 bytes.
  const std::uint64_t from = end_ + member.pozycja;
  if (size < 0 || from + member.wielkosc > static_cast<std::uint64_t>(size)) {
    op.message(Lines{"Plik " + inQuotes(kPackageName), "zostal` uszkodzony."});
    return false;
  }
  if (!TREECREATE(op, withSlash(dst), rel)) return false;
  out = core::resolveInside(withSlash(dst), rel + outName);
  std::error_code ec;
  // A read-only member unpacked earlier has mode 0444, which can make opening it for writing fail.
  // symlink_status keeps a link's target from being changed here.
  if (fs::is_regular_file(fs::symlink_status(out, ec))) core::fio::addOwnerWrite(out.c_str());
  Fd written(core::fio::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  bool ok = written.fd >= 0;
  if (!ok) {
    op.message(Lines{"Bl`a`d tworzenia pliku " + inQuotes(out.string()), dosErrorText(dosError(errno))});
    return false;
  }
  std::vector<char> buf(kChunk);
  std::uint64_t remaining = member.wielkosc;
  int writeError = 0;  // why the member could not be written
  if (::lseek(package.fd, static_cast<off_t>(from), SEEK_SET) != static_cast<off_t>(from)) ok = false;
  while (ok && remaining > 0) {
    // Gets the bytes done before each chunk, so it starts at 0 and does not report the full size;
    // an empty member never calls it.
    if (progress) progress(member.wielkosc - remaining, member.wielkosc);
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
    std::size_t got = 0;
    if (!readFull(package.fd, buf.data(), chunk, got) || got < chunk) ok = false;
    else if (!writeFull(written.fd, buf.data(), chunk)) ok = false, writeError = errno;
    remaining -= ok ? chunk : 0;
  }
  // A late write error can show up at close. If something failed earlier, that cause is kept.
  if (core::fio::close(written.fd) != 0 && ok) ok = false, writeError = errno;
  written.fd = -1;
  // read-only: no write bits; hidden and system have no counterpart here
  const bool readOnly = member.attrib.find('R') != std::string::npos;
  core::fio::chmod(out.c_str(), readOnly ? 0444 : 0644);
  // Set after the close, since writing would move the modification time again. A member without a
  // usable date keeps the time of unpacking.
  if (auto stamp = stampOf(member.data, member.czas)) {
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = *stamp;
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    core::fio::utimens(out.c_str(), ts);
  }
  if (!ok) {
    Lines lines{"Bl`a`d podczas rozpakowywania pliku", inQuotes(outName) + "."};
    // a full disk is named as at the start of an archive, wherever it fills
    if (writeError == ENOSPC || writeError == EDQUOT || writeError == EFBIG)
      lines.push_back("Brak miejsca na dysku w katalogu " + out.parent_path().string() + " !");
    op.message(lines);
  }
  return ok;
}

// Changes only a final ".mem" and takes the new ending's case from the last letter: "MERVO.MEM"
// gives "MERVO.XPF", "praxel.mem" gives "praxel.xpf".
std::string FMEMORXPF(std::string_view name) {
  std::string file(name);
  if (file.size() >= 4 && core::UPPER(file.substr(file.size() - 4)) == ".MEM") {
    const bool lower = file[file.size() - 1] == 'm';
    file.replace(file.size() - 4, 4, lower ? ".xpf" : ".XPF");
  }
  return file;
}

// Pairs of the name in the package and the name on disk, in the order PRZYG_INST unpacks them.
// Nine are fixed, and kind and modules add to them: kind "U" with module "P" gives 9 + 2 + 6 = 17.
MemberList installMembers(std::string_view modules, std::string_view kind) {
  MemberList members;
  auto mem = [&](std::string_view file) { members.emplace_back(FMEMORXPF(file), FMEMORXPF(file)); };
  members.emplace_back("praxel.0", "$m.rar");
  mem("praxel.mem");
  members.emplace_back("warunki.ins", "warunki.ins");
  mem("valdrim.mem");
  members.emplace_back("winrar.exe", "winrar.exe");
  members.emplace_back("default.sfx", "default.sfx");
  members.emplace_back(std::string(kPrintUtility) + ".0", "$DP.rar");
  members.emplace_back("xbazy", "$y.rar");
  members.emplace_back("DLL.0", "$DL.rar");
  if (kind == "K") members.emplace_back("xfbis.bat", "bis.bat");
  else if (kind == "U") {
    members.emplace_back("xubis.bat", "bis.bat");
    members.emplace_back("modyfik.0", "$f.rar");
  }
  struct Mod {
    char letter;
    const char* stem;
  };
  static const Mod mods[] = {{'P', "MERVO"}, {'B', "VORNA"}, {'K', "ZUNTA"}, {'O', "GORVASK"}, {'T', "LUNDAR"},
                             {'Z', "ZUS"},   {'R', "VESKA"}, {'A', "FELD"},  {'I', "INST"},    {'U', "TRIVAN"}};
  for (const auto& mod : mods) {
    // The order follows the table and not the string, so "KP" still puts MERVO before ZUNTA.
    // Letters that are not in the table are ignored.
    if (modules.find(mod.letter) == std::string_view::npos) continue;
    members.emplace_back(std::string(mod.stem) + ".0", std::string("$") + mod.letter + ".rar");
    mem(std::string(mod.stem) + ".MEM");
    if (mod.letter == 'P')
      for (const char* f : {"DRUK.DBC", "MERVO.DBC", "DANE_PLC.DBC", "PARAM_PL.DBC"}) members.emplace_back(f, f);
  }
  return members;
}

// dir must have been read by LISTA_PLIKOW from the same src. Stops at the first failure and leaves
// the files already unpacked.
bool PRZYG_INST(Operator& op, PackageDirectory& dir, std::string_view modules, std::string_view kind,
                std::string_view src, std::string_view dst) {
  const MemberList list = installMembers(modules, kind);
  Operator::Progress wait(op, "przygotowanie pliko`w instalacyjnych.", 8);
  for (std::size_t i = 0; i < list.size(); ++i) {
    wait.step(static_cast<long>(i + 1), static_cast<long>(list.size()));
    if (!dir.EXTRACT_FILE(op, list[i].first, src, dst, list[i].second)) return false;
  }
  return true;
}

// Takes the length of the whole package from the header field that buildPackage fills, so only the
// first part can supply it. 0 stands for failure.
std::uint32_t WLK_FIRMADAT(Operator& op, const fs::path& part) {
  Fd file(core::fio::open(part.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) {
    op.message("Brak mox`liwos`ci otwarcia pliku valdrim.dat.");
    return 0;
  }
  std::string head(16, '\0');
  std::size_t got = 0;
  if (!readFull(file.fd, head.data(), 16, got) || got < 16) {
    op.message("Wysta`pil` bl`a`d podczas odczytu pliku z dyskietki.");
    return 0;
  }
  return BIN2N(head.substr(8, 4));
}

// Joins the parts of valdrim.dat until the length named in the first one is reached: with a total
// of 2500000, parts of 1400000 and 1100000 finish on disk 2. Once finished, well or not, it asks
// for disk 1 until that is back or waitKey returns false, and only then returns the result.
bool POLACZ_PLIK(Operator& op, std::string_view srcDir, std::string_view dstDir) {
  const std::string src = withSlash(srcDir), dst = withSlash(dstDir);
  std::error_code ec;
  try {
    if (core::fileExists(src, "czytaj.txt"))
      core::fio::replaceFile(resolveName(dst, "czytaj.txt").string(),
                             core::fio::readFile(resolveName(src, "czytaj.txt").string(), "copy"), "copy");
  } catch (const core::Error&) {
    // the notes are not needed for the installation
  }
  const fs::path target = resolveName(dst, "valdrim.dat");
  // the join starts with an empty file
  {
    // The inner block closes the file before appendFile opens it by name.
    Fd made(core::fio::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (made.fd < 0) {
      op.message(Lines{"Bl`a`d tworzenia pliku " + inQuotes(target.string()), dosErrorText(dosError(errno))});
      return false;
    }
  }
  Operator::Progress wait(op, "Trwa kopiowanie pliko`w instalacyjnych na dysk.", 8, "Prosze` czekac`");
  int disk = 1;
  std::uint64_t copied = 0, total = 0;
  bool result = true, finished = false;
  for (;;) {
    // The numbered marker keeps disks in order, since valdrim.dat has the same name on each of
    // them.
    const bool present = core::fileExists(src, "DYSK_" + std::to_string(disk)) && core::fileExists(src, "valdrim.dat");
    if (present && !finished) {
      const fs::path part = resolveName(src, "valdrim.dat");
      if (disk == 1) {
        total = WLK_FIRMADAT(op, part);
        if (total == 0) result = false, finished = true;
      }
      if (!finished) {
        const std::uint64_t added = appendFile(part, target);
        copied += added;
        wait.step(static_cast<long>(std::min(copied, total)), static_cast<long>(total));
        // Tested first: copied has already taken in kFailed, which wraps it round (100 becomes
        // 99), so the comparisons below would mean nothing.
        if (added == kFailed) {
          op.message(Lines{"Wysta`pil` bl`a`d podczas odczytu pliku z dyskietki."});
          result = false, finished = true;
        } else if (copied == total) {
          result = true, finished = true;
        } else if (copied > total) {
          op.message(Lines{"Cze`s`ci pliku instalacyjnego nie zgadzaja` sie`", "z jego nagl`o`wkiem."});
          result = false, finished = true;
        }
      }
      ++disk;
    } else if (!finished) {
      if (!op.decide(true, "Czy kontynuowac` instalacje` systemu?", {"Wl`o`x` do stacji dyskietke` numer " + std::to_string(disk) + "."})) {
        result = false, finished = true;
      }
    } else {
      if (core::fileExists(src, "DYSK_1")) break;
      const Lines lines{"Wl`o`x` do stacji pierwsza` dyskietke` instalacyjna`", "i nacis`nij dowolny klawisz."};
      if (!op.waitKey("Uwaga", lines)) break;
    }
  }
  return result;
}

}  // namespace installer
