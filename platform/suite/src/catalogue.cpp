/*
 * Serves lookups from an in-memory copy of two tables, one listing data tables with their index
 * tags and keys, the other listing directories by position. Lookups go through refresh(), which
 * compares the time and size of both files with those noted at the last read and calls reload()
 * when they differ. add() and remove() work on the table file itself, under the lock on
 * katalog.sem that reload() also asks for, and then clear loaded_ so that the next lookup reads
 * again. Pointers and references handed out point into entries_ and last only until the next
 * reload.
 */
#include "suite/catalogue.hpp"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "fspath.hpp"
#include "lockfile.hpp"

namespace suite {

namespace fs = std::filesystem;

// Parts are trimmed. With keepEmpty the blank parts between bars hold their places, "A||C" giving
// "A", "" and "C", so that two parallel lists can be matched by index; without it they are
// dropped. A blank text gives an empty list either way.
std::vector<std::string> splitList(std::string_view text, bool keepEmpty) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t bar = text.find('|', pos);
    std::string part = core::ALLTRIM(text.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos));
    if (keepEmpty || !part.empty()) out.push_back(std::move(part));
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  if (!keepEmpty) return out;
  // "A|" has one entry, not an empty second one
  if (!out.empty() && out.back().empty() && text.find('|') == std::string_view::npos) out.pop_back();
  return out;
}

namespace {

std::string upperTrim(std::string_view s) { return core::UPPER(core::ALLTRIM(s)); }

// An optional field that is missing gives a negative index, which textField, numField and logField
// turn into "", 0 and false; a table lacking such a column still reads.
int fieldOf(const dbf::Table& t, const char* name, bool required) {
  int i = t.fieldIndex(name);
  if (i < 0 && required) throw core::FormatError("catalogue", t.path() + ": no field " + name);
  return i;
}

std::string textField(dbf::Table& t, const char* rec, int i) {
  if (i < 0) return {};
  core::Value v;
  t.getField(rec, i, v);
  return core::ALLTRIM(core::textOr(v));
}

double numField(dbf::Table& t, const char* rec, int i) {
  if (i < 0) return 0;
  core::Value v;
  t.getField(rec, i, v);
  return v.isNumber() ? v.num() : 0;
}

bool logField(dbf::Table& t, const char* rec, int i) {
  if (i < 0) return false;
  core::Value v;
  t.getField(rec, i, v);
  return v.isLogical() && v.logical();
}

// Locks a record, retrying briefly (another process may be writing it).
bool lockSoon(dbf::Table& t, std::uint32_t recno) {
  // 200 tries 5 ms apart: about one second before giving up.
  for (int i = 0; i < 200; ++i) {
    if (t.lockRecord(recno)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Holds the catalogue's change lock (one workstation changes it at a time).
class ChangeLock {
public:
  // Waits up to 10 seconds. When it throws, the object was never made, so the destructor does not
  // unlock what was not locked.
  ChangeLock(const fs::path& root, const char* op) : file_(detail::resolve(root, "katalog.sem").string()) {
    if (!file_.lock(0, std::chrono::seconds(10)))
      throw core::Error(core::ErrorKind::Lock, op, "the catalogue is being changed by another workstation");
  }
  ~ChangeLock() { file_.unlock(0); }
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

private:
  detail::LockFile file_;
};

}  // namespace

bool Catalogue::present(const fs::path& root) {
  std::error_code ec;
  return fs::is_regular_file(detail::resolve(root, kFile), ec) && fs::is_regular_file(detail::resolve(root, kDirFile), ec);
}

Catalogue::Catalogue(fs::path root) : root_(std::move(root)) {}

fs::path Catalogue::file(const char* name) const { return detail::resolve(root_, name); }

// A file that cannot be examined gives the default Stamp; reload() takes a size of 0 or more to
// mean that the file is there. The time is in nanoseconds: 2 s and 5 ns give 2000000005.
Catalogue::Stamp Catalogue::stampOf(const fs::path& p) const {
  struct stat st {};
  if (core::fio::stat(p.c_str(), &st) != 0) return {};
  return {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_size)};
}

void Catalogue::refresh() {
  // While a hold is on, the files are examined once and later lookups use the copy as it is,
  // unless add() or remove() has cleared loaded_.
  if (holds_ > 0) {
    if (checked_ && loaded_) return;
    checked_ = true;
  }
  if (loaded_ && stampOf(file(kFile)) == dbnStamp_ && stampOf(file(kDirFile)) == dbpStamp_) return;
  // With no earlier copy to fall back on, an error of the first read goes to the caller.
  if (!loaded_) {
    reload();
    return;
  }
  // while another program rewrites the catalogue the last copy read serves
  try {
    // reload() replaces the members only after both tables are read, so a failure here leaves the
    // old lists together with their old stamps, and a later check tries again.
    reload();
  } catch (const core::Error&) {
  }
}

void Catalogue::reload() {
  std::vector<CatalogueEntry> entries;
  std::vector<std::string> dirs;
  const fs::path dbn = file(kFile), dbp = file(kDirFile);
  // changes are made under this lock; the stamps are taken after the read
  // (opening a table touches its header)
  detail::LockFile guard(detail::resolve(root_, "katalog.sem").string());
  // The result is kept, not required: when the lock is not had within 10 seconds the tables are
  // read all the same, and unlockLater then leaves the lock alone.
  const bool locked = guard.lock(0, std::chrono::seconds(10));
  struct Unlock {
    detail::LockFile& g;
    bool on;
    ~Unlock() {
      if (on) g.unlock(0);
    }
  } unlockLater{guard, locked};
  // A missing file is no error here: its list simply becomes empty.
  if (stampOf(dbn).size >= 0) {
    auto t = dbf::Table::open(dbn.string(), dbf::Share::Shared);
    const int fName = fieldOf(*t, "BASE_NAME", true), fAlias = fieldOf(*t, "BASE_ALIAS", false),
              fPath = fieldOf(*t, "BASE_PATH", false), fTags = fieldOf(*t, "INDEX_NAME", false),
              fKeys = fieldOf(*t, "INDEX_KEY", false), fMemo = fieldOf(*t, "DBTFILE", false),
              fPrio = fieldOf(*t, "PRIORYTET", false);
    std::vector<char> rec(t->recordLength());
    const std::uint32_t n = t->recordCount(true);
    for (std::uint32_t r = 1; r <= n; ++r) {
      if (!t->readRecord(r, rec.data()) || rec[0] == '*') continue;
      CatalogueEntry e;
      // The physical record number, counted over deleted rows too, so it is not the position in
      // entries_.
      e.number = r;
      e.name = textField(*t, rec.data(), fName);
      if (e.name.empty()) continue;
      e.alias = textField(*t, rec.data(), fAlias);
      if (e.alias.empty()) e.alias = e.name;
      e.pathNumber = static_cast<int>(numField(*t, rec.data(), fPath));
      e.tags = splitList(textField(*t, rec.data(), fTags), true);
      e.keys = splitList(textField(*t, rec.data(), fKeys), true);
      // drop empty pairs; a tag needs its key
      std::vector<std::string> tags, keys;
      // Tags and keys pair by position: tags "A||C" with keys "x|y|z" leave A with x and C with z.
      // Had splitList dropped the blanks, C would have got y.
      for (std::size_t i = 0; i < e.tags.size() && i < e.keys.size(); ++i)
        if (!e.tags[i].empty() && !e.keys[i].empty()) {
          tags.push_back(e.tags[i]);
          keys.push_back(e.keys[i]);
        }
      e.tags = std::move(tags);
      e.keys = std::move(keys);
      e.memo = logField(*t, rec.data(), fMemo);
      e.priority = numField(*t, rec.data(), fPrio);
      entries.push_back(std::move(e));
    }
  }
  if (stampOf(dbp).size >= 0) {
    auto t = dbf::Table::open(dbp.string(), dbf::Share::Shared);
    const int f = fieldOf(*t, "PATH_TEXT", true);
    std::vector<char> rec(t->recordLength());
    const std::uint32_t n = t->recordCount(true);
    // record k is directory k + 1, deleted or not
    for (std::uint32_t r = 1; r <= n; ++r) {
      // Deleted rows must stay in the list, because a path number counts positions; leaving one
      // out would shift all the directories after it.
      if (!t->readRecord(r, rec.data())) break;
      dirs.push_back(textField(*t, rec.data(), f));
    }
  }
  // From here on nothing reads the tables, so the lists change together and an error above leaves
  // them untouched.
  entries_ = std::move(entries);
  dirs_ = std::move(dirs);
  dbnStamp_ = stampOf(dbn);
  dbpStamp_ = stampOf(dbp);
  loaded_ = true;
}

const std::vector<CatalogueEntry>& Catalogue::entries() {
  refresh();
  return entries_;
}

// Returns the first entry in record order whose name matches without regard to case, or null for a
// blank or unknown name.
const CatalogueEntry* Catalogue::find(std::string_view name) {
  refresh();
  const std::string want = upperTrim(name);
  if (want.empty()) return nullptr;
  for (const auto& e : entries_)
    if (core::UPPER(e.name) == want) return &e;
  return nullptr;
}

const CatalogueEntry* Catalogue::byNumber(std::uint32_t number) {
  refresh();
  for (const auto& e : entries_)
    if (e.number == number) return &e;
  return nullptr;
}

std::string Catalogue::pathText(int pathNumber) {
  refresh();
  // The sign is ignored. 0, 1 and -1 give "", which directory() takes as the root; 2 gives the
  // first directory record and -3 the second. A number past the list gives "" as well.
  const long k = std::labs(static_cast<long>(pathNumber)) - 1;
  if (k <= 0 || static_cast<std::size_t>(k) > dirs_.size()) return {};
  return dirs_[static_cast<std::size_t>(k - 1)];
}

std::string Catalogue::directory(int pathNumber) {
  const std::string rel = pathText(pathNumber);
  return detail::withSlash(rel.empty() ? root_ : detail::resolve(root_, rel));
}

std::string Catalogue::tableFile(const CatalogueEntry& e) {
  const std::string name = e.name + ".dbf";  // e may be an entry of ours, replaced by a reload
  return detail::resolve(directory(e.pathNumber), name).string();
}

void Catalogue::add(const CatalogueEntry& e) {
  const fs::path dbn = file(kFile);
  // Taken before the table is searched, so that two workstations adding the same name cannot both
  // miss it and append two rows.
  ChangeLock guard(root_, "_ADD_DBF");

  auto t = dbf::Table::open(dbn.string(), dbf::Share::Shared);
  const int fName = fieldOf(*t, "BASE_NAME", true);
  std::vector<char> rec(t->recordLength());
  const std::string want = upperTrim(e.name);
  std::uint32_t found = 0;
  const std::uint32_t n = t->recordCount(true);
  for (std::uint32_t r = 1; r <= n && !found; ++r)
    if (t->readRecord(r, rec.data()) && rec[0] != '*' && core::UPPER(textField(*t, rec.data(), fName)) == want)
      found = r;
  if (found) {
    if (!lockSoon(*t, found)) throw core::Error(core::ErrorKind::Lock, "_ADD_DBF", "catalogue row of " + e.name + " is locked");
    // Read again under the record lock, since the row may have changed after the search; the
    // columns not set below then keep their current contents.
    t->readRecord(found, rec.data());
  } else {
    t->blankRecord(rec.data());
  }
  // Columns the table does not have are passed over.
  auto put = [&](const char* name, const core::Value& v) {
    int i = t->fieldIndex(name);
    if (i >= 0) t->putField(rec.data(), i, v);
  };
  auto join = [](const std::vector<std::string>& parts) {
    std::string s;
    for (const auto& p : parts) s += (s.empty() ? "" : "|") + p;
    return s;
  };
  put("BASE_NAME", e.name);
  put("BASE_ALIAS", e.alias.empty() ? e.name : e.alias);
  put("BASE_PATH", e.pathNumber);
  put("INDEX_NAME", join(e.tags));
  put("INDEX_KEY", join(e.keys));
  put("DBTFILE", e.memo);
  put("PRIORYTET", e.priority);
  // a key list that does not fit would leave a broken tag behind
  core::Value check;
  int ki = t->fieldIndex("INDEX_KEY");
  if (ki >= 0) {
    // Reads the key list back from the record buffer. Nothing is written yet, so a list cut to the
    // field's length is refused with the table unchanged.
    t->getField(rec.data(), ki, check);
    if (core::ALLTRIM(check.str()) != join(e.keys))
      throw core::ArgumentError("_ADD_DBF", "index keys of " + e.name + " are too long for the catalogue");
  }
  if (found) {
    t->writeRecord(found, rec.data());
  } else {
    t->appendRecord(rec.data(), false);
  }
  t->unlockAll();
  t->flush();
  // Closed while guard still holds the change lock.
  t.reset();
  loaded_ = false;  // read again at the next lookup
}

bool Catalogue::remove(std::string_view name) {
  const fs::path dbn = file(kFile);
  ChangeLock guard(root_, "_DEL_DBF");

  auto t = dbf::Table::open(dbn.string(), dbf::Share::Shared);
  const int fName = fieldOf(*t, "BASE_NAME", true);
  std::vector<char> rec(t->recordLength());
  const std::string want = upperTrim(name);
  bool any = false;
  const std::uint32_t n = t->recordCount(true);
  // Goes on after a match, so all live rows of the name are marked deleted. They are marked, not
  // taken out, which keeps the record numbers of the others. False means that no row matched.
  for (std::uint32_t r = 1; r <= n; ++r) {
    if (!t->readRecord(r, rec.data()) || rec[0] == '*' || core::UPPER(textField(*t, rec.data(), fName)) != want)
      continue;
    if (!lockSoon(*t, r)) throw core::Error(core::ErrorKind::Lock, "_DEL_DBF", "catalogue row of " + want + " is locked");
    t->readRecord(r, rec.data());
    rec[0] = '*';
    t->writeRecord(r, rec.data());
    t->unlockRecord(r);
    any = true;
  }
  t->flush();
  t.reset();
  loaded_ = false;
  return any;
}

}  // namespace suite
