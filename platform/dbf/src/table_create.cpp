// Making a table: a new file from a structure, cutting the records back
// (pack, zap), and the rebuild of a table under a new structure.
#include "dbf/table.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "journal.hpp"
#include "lock.hpp"
#include "memo.hpp"
#include "table_internal.hpp"

namespace dbf {

namespace {

// The name stays in the directory of path, so the later rename never crosses file systems. In
// process 412, "/data/cust.dbf" with ".new" becomes "/data/_412_cust.dbf.new"; a path without a
// slash gives a name in the current directory.
std::string tempPathFor(const std::string& path, const char* suffix) {
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "_" + std::to_string(::getpid()) + "_" + name + suffix;
}

}  // namespace

// ---------------------------------------------------------------- create

void Table::create(const std::string& path, const Structure& spec) { createFile(path, spec, true); }

// The structure is checked in full before any file is touched, then the table is built under a
// temporary name and renamed over path. With makeMemo false the caller looks after the memo file
// itself, as rebuild does.
void Table::createFile(const std::string& path, const Structure& spec, bool makeMemo) {
  const std::string op = "create table";
  if (spec.empty()) throw core::ArgumentError(op, path + ": no fields");
  // The header length is stored in 16 bits: 2046 fields give 32 + 65472 + 1 = 65505, one more
  // would give 65537.
  if (spec.size() > 2046) throw core::ArgumentError(op, path + ": too many fields");
  // Starts at 1 for the deletion mark in front of the fields: a C of 10 and an N of 8 make a
  // record of 19 bytes.
  std::uint32_t recLen = 1;
  bool memo = false;
  std::vector<std::string> names;
  // f is a copy, so the upper-cased type is seen by the checks only; spec keeps what the caller
  // wrote.
  for (auto f : spec) {
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (!validName(f.name)) throw core::ArgumentError(op, path + ": bad field name \"" + f.name + "\"");
    std::string n = core::UPPER(f.name);
    if (std::find(names.begin(), names.end(), n) != names.end())
      throw core::ArgumentError(op, path + ": field " + n + " given twice");
    names.push_back(n);
    if (auto e = checkField(f); !e.empty()) throw core::ArgumentError(op, path + ": " + e);
    recLen += static_cast<std::uint32_t>(f.len);
    memo = memo || f.type == 'M';
  }
  if (recLen > 65535) throw core::ArgumentError(op, path + ": record longer than 65535 bytes");

  // One more byte than the header proper, for the end-of-file mark where the first record will go.
  // Two fields give hdrLen 97 and 98 bytes written.
  std::uint32_t hdrLen = 32 + 32 * static_cast<std::uint32_t>(spec.size()) + 1;
  std::vector<char> h(hdrLen + 1, 0);
  h[0] = static_cast<char>(memo ? 0x83 : 0x03);
  todayYMD(&h[1]);
  put32(&h[4], 0);
  put16(&h[8], hdrLen);
  put16(&h[10], recLen);
  h[29] = static_cast<char>(0x64);  // code page 852
  std::uint32_t off = 1;
  for (std::size_t i = 0; i < spec.size(); ++i) {
    char* d = &h[32 + 32 * i];
    std::string n = names[i];
    // The zeros already in h pad a short name. The type goes to byte 11, which leaves eleven bytes
    // for the name.
    std::memcpy(d, n.data(), n.size());
    char t = static_cast<char>(std::toupper(static_cast<unsigned char>(spec[i].type)));
    d[11] = t;
    put32(&d[12], off);  // displacement, as other tools write it
    int len = spec[i].len;
    // A character field has no decimals, so byte 17 carries the high half of its length: 300 is
    // stored as 44 and 1.
    if (t == 'C') {
      d[16] = static_cast<char>(len & 0xFF);
      d[17] = static_cast<char>((len >> 8) & 0xFF);
    } else {
      d[16] = static_cast<char>(len);
      d[17] = static_cast<char>(t == 'N' || t == 'F' ? spec[i].dec : 0);
    }
    off += static_cast<std::uint32_t>(len);
  }
  h[hdrLen - 1] = 0x0D;
  h[hdrLen] = 0x1A;

  // Refuse to replace a table another process has open.
  {
    int old = core::fio::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Only a missing file counts as nothing to replace; any other failure to open it ends the
    // create.
    if (old < 0 && errno != ENOENT) ioError(op, path);
    if (old >= 0) {
      bool free;
      try {
        // The lock is only a test and is given back by the close below.
        free = lock::tryLock(old, F_WRLCK, lock::kPresence, 1);
      } catch (...) {
        core::fio::close(old);
        throw;
      }
      core::fio::close(old);
      if (!free) throw core::Error(core::ErrorKind::Lock, op, path + ": table is in use by another process");
    }
  }
  removeLeftovers(path);

  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = core::fio::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ioError(op, tmp);
  try {
    pwriteAll(fd, h.data(), h.size(), 0, tmp);
    // The contents must be on disk before the rename, or a crash could leave path naming a file
    // without them.
    if (core::fio::fsync(fd) != 0) ioError(op, tmp);
  } catch (...) {
    core::fio::close(fd);
    core::fio::unlink(tmp.c_str());
    throw;
  }
  core::fio::close(fd);
  // The memo is built beside as well and goes in after the table: an old memo
  // is never emptied under its table.
  const std::string tmpMemo = memo && makeMemo ? memoPathFor(path) + ".tmp" + std::to_string(::getpid()) : "";
  if (!tmpMemo.empty()) {
    try {
      Memo::create(tmpMemo);
    } catch (...) {
      core::fio::unlink(tmpMemo.c_str());
      core::fio::unlink(tmp.c_str());
      throw;
    }
  }
  if (core::fio::rename(tmp.c_str(), path.c_str()) != 0) {
    // The unlinks may change errno, so the rename's own error is kept for the report.
    int e = errno;
    core::fio::unlink(tmp.c_str());
    if (!tmpMemo.empty()) core::fio::unlink(tmpMemo.c_str());
    errno = e;
    ioError(op, path);
  }
  if (!tmpMemo.empty() && core::fio::rename(tmpMemo.c_str(), memoPathFor(path).c_str()) != 0) {
    int e = errno;
    core::fio::unlink(tmpMemo.c_str());
    errno = e;
    ioError(op, memoPathFor(path));
  }
  // Makes the renames themselves last through a crash; flushing the file does not cover its
  // directory entry.
  if (core::fio::syncParent(path) != 0) ioError(op, path);
}

void Table::refuseFlagged(const char* op) {
  // an exclusive open settled what another process left: a flag now is
  // this process's own group's, live or left
  if (journalFlag() == 0 && !journalLeft_) return;
  const std::string journal = journalPath(path_);
  throw core::Error(core::ErrorKind::Lock, op, journal, EBUSY,
                    journal + ": the table holds the changes of a group, which is to end first");
}

// What is pending is flushed first, then the cache is dropped, since it may hold records past the
// cut. With hdrLen 97 and recLen 19, a count of 10 cuts the file at byte 287.
void Table::truncate(std::uint32_t count) {
  if (!exclusive()) throw core::Error(core::ErrorKind::Lock, "pack", path_ + ": table not open exclusively");
  refuseFlagged("pack");
  flush();
  chunks_.clear();
  dirtyChunks_.clear();
  count_ = count;
  const std::uint64_t end = hdrLen_ + static_cast<std::uint64_t>(count) * recLen_;
  if (core::fio::ftruncate(fd_, static_cast<off_t>(end)) != 0) ioError("truncate table", path_);
  // Lowered before the flush: should that fail, takeBackUnwritten sets count_ from stored_, which
  // must not exceed the records left in the file.
  stored_ = std::min(stored_, count);
  // No chunk is dirty now, so without this flush would return early and leave the old count and no
  // end-of-file mark.
  headerDirty_ = true;
  flush();
}

void Table::zap() {
  if (!exclusive()) throw core::Error(core::ErrorKind::Lock, "zap", path_ + ": table not open exclusively");
  // truncate checks this too, but would report the failure as "pack".
  refuseFlagged("zap");
  truncate(0);
  // Emptied last, so that no record is left pointing into an emptied memo if the cut fails.
  if (memo_) memo_->zap();
}

// ---------------------------------------------------------------- rebuild

bool fitsField(const core::Value& v, const Field& target) {
  switch (target.type) {
    case 'C':
    case 'M': return v.isString();
    case 'N':
    case 'F': return v.isNumber();
    case 'D': return v.isDate();
    case 'L': return v.isLogical();
  }
  return false;
}

// Copies the records into a new table beside this one, then takes that table's state over. keep
// sees the old record, and an empty keep retains all of them; adjust runs last and may change the
// new record after the fields are copied. Record numbers close up over those left out.
void Table::rebuild(const Structure& spec, const std::function<bool(const char*)>& keep, const RecordAdjust& adjust) {
  if (!exclusive()) throw core::Error(core::ErrorKind::Lock, "rebuild table", path_ + ": table not open exclusively");
  refuseFlagged("rebuild table");
  flush();
  removeLeftovers(path_);
  const std::string tmp = tempPathFor(path_, ".new");
  // spec comes as the caller wrote it, so a lower-case type has to be matched as well.
  const bool newMemo = std::any_of(spec.begin(), spec.end(), [](const FieldSpec& f) {
    return f.type == 'M' || f.type == 'm';
  });
  const std::string finalMemo = memoPathFor(path_);
  std::unique_ptr<Table> nt;
  try {
    createFile(tmp, spec, false);
    // 1 also stands for "no memo needed", which skips both the error and the create. The new table
    // opens the memo under its final name, so block numbers stay good across the rebuild.
    const int memoThere = newMemo ? core::fio::exists(finalMemo.c_str()) : 1;
    if (memoThere < 0) ioError("rebuild table", finalMemo);  // never taken for missing: it would be emptied
    if (memoThere == 0) Memo::create(finalMemo);
    nt = openImpl(tmp, Share::Exclusive, &finalMemo);
    // Field mapping by name.
    std::vector<int> from(nt->fields_.size(), -1);
    // A field without a namesake in the old table gets -1 and stays blank unless adjust fills it;
    // a renamed field is such a one.
    for (std::size_t i = 0; i < nt->fields_.size(); ++i) from[i] = fieldIndex(nt->fields_[i].name);
    std::vector<char> rec(recLen_), out(nt->recLen_);
    core::Value v;
    // In a bulk section the appends only fill the cache; endBulk writes them out together with the
    // count.
    nt->beginBulk();
    for (std::uint32_t r = 1; r <= count_; ++r) {
      readRecord(r, rec.data());
      if (keep && !keep(rec.data())) continue;
      nt->blankRecord(out.data());
      out[0] = rec[0];
      for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] < 0) continue;
        const Field& sf = fields_[static_cast<std::size_t>(from[i])];
        const Field& df = nt->fields_[i];
        if (sf.type == 'M' && df.type == 'M') {  // same memo file: keep the block number
          std::memcpy(&out[df.offset], &rec[sf.offset], 10);
          continue;
        }
        getField(rec.data(), from[i], v);
        // A value of another kind is not converted: the field keeps its blanks.
        if (fitsField(v, df)) nt->putField(out.data(), static_cast<int>(i), v);
      }
      if (adjust) adjust(rec.data(), *nt, out.data());
      nt->appendRecord(out.data(), false);
    }
    nt->endBulk();
    if (core::fio::fsync(nt->fd_) != 0) ioError("rebuild table", tmp);
    if (core::fio::rename(tmp.c_str(), path_.c_str()) != 0) ioError("rebuild table", path_);
  } catch (...) {
    // Closes the temporary table before its file is removed.
    nt.reset();
    core::fio::unlink(tmp.c_str());
    throw;
  }
  // Take over the new file; its exclusive lock now guards the path.
  counted_ = false;
  chunks_.clear();
  dirtyChunks_.clear();
  headerDirty_ = false;
  memo_.reset();
  core::fio::close(fd_);
  fd_ = nt->fd_;
  // The descriptor has changed owner; nt must not close it when it is destroyed.
  nt->fd_ = -1;
  version_ = nt->version_;
  hdrLen_ = nt->hdrLen_;
  recLen_ = nt->recLen_;
  count_ = nt->count_;
  stored_ = nt->stored_;
  fields_ = std::move(nt->fields_);
  header_ = std::move(nt->header_);
  memoPath_ = std::move(nt->memoPath_);
  memo_ = std::move(nt->memo_);
  counted_ = nt->counted_;
  // These locks belonged to the descriptor closed above.
  locks_.clear();
  runs_.clear();
  fileLocked_ = false;
  // The new table is already in place and in use here, so this failure has its own error type: the
  // rebuild was done, but may not outlast a crash.
  if (core::fio::syncParent(path_) != 0)
    throw NotDurableError("rebuild table", path_ + ": directory not flushed: " + std::strerror(errno));
}

}  // namespace dbf
