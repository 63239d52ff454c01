// Table sets, catalogue services and the record-level helpers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <sstream>
#include <thread>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/listing.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "fspath.hpp"
#include "lockfile.hpp"
#include "runtime_impl.hpp"
#include "suite/runtime.hpp"

namespace suite {

namespace fs = std::filesystem;

namespace {

// Blanks and case do not count, so a request line " Klienci" matches the catalogue name "KLIENCI".
bool sameName(std::string_view a, std::string_view b) {
  return core::UPPER(core::ALLTRIM(a)) == core::UPPER(core::ALLTRIM(b));
}

// The production index file of a table file, found without regard to case.
fs::path productionIndex(const std::string& tableFile) {
  // Only the last extension is exchanged: for dane/faktury.dbf the stem is "faktury", and
  // "faktury.cdx" is looked up in dane.
  fs::path p(tableFile);
  return detail::resolve(p.parent_path(), p.stem().string() + ".cdx");
}

constexpr const char* kRequestFile = "indeks.ins";

// While a set is opened the request file is looked for once: when it is not
// there no table of the set is asked about.
struct RequestLook {
  // Empty until the first look. After false, reindexRequested answers no for the rest of the set
  // without touching the disk; after true it still reads the file for each table, because names
  // are crossed off as their indexes are rebuilt.
  std::optional<bool> present;
  // The look of a set open already under way on this thread, null for the outermost one.
  RequestLook* outer;
};
// Null outside OPEN_SET_, in which case reindexRequested looks for the file on each call. Being
// per thread, it needs no lock.
thread_local RequestLook* openingSet = nullptr;

struct LookOnce {
  // The old pointer is saved here, before the constructor body overwrites it; the destructor puts
  // it back, so looks nest. Copying is barred because openingSet points into this very object.
  RequestLook look{std::nullopt, openingSet};
  LookOnce() { openingSet = &look; }
  ~LookOnce() { openingSet = look.outer; }
  LookOnce(const LookOnce&) = delete;
  LookOnce& operator=(const LookOnce&) = delete;
};

// Selects a work area, in use or not.
void selectNumber(dbf::Workspace& ws, int n) {
  // An area with no table in it is selected through restore, with a state that carries nothing but
  // the number.
  if (ws.area(n)) ws.select(n);
  else ws.restore(dbf::AreaState{n, 0, 0});
}

}  // namespace

dbf::Area* Runtime::selectedArea() { return ws_.current(); }

void Runtime::closeArea(int area) {
  // The scope keys and the opening record go first, so they are gone even when the close throws.
  // Left behind, they would be applied to the next table that gets this area number.
  scopes_.erase(area);
  std::erase_if(opened_, [&](const OpenRec& r) { return r.area == area; });
  dbf::Area* a = ws_.area(area);
  if (!a) return;
  // Copied because the area no longer exists when the failure is recorded.
  const std::string alias = a->alias();
  try {
    ws_.close(area);  // the area goes also when its close fails
  } catch (const std::exception& e) {
    // Kept and then thrown on: closeAtScopeEnd sees from the grown list that the failure is
    // already recorded and does not record it twice.
    keepCloseFailure(alias, e);
    throw;
  }
}

void Runtime::closeEvery() {
  std::exception_ptr err;
  try {
    // Each table that fails is recorded through the callback. The exception itself waits until
    // both lists are cleared, since after closeAll their area numbers mean nothing.
    ws_.closeAll([this](const std::string& alias, const std::exception& e) { keepCloseFailure(alias, e); });
  } catch (...) {
    err = std::current_exception();
  }
  opened_.clear();
  scopes_.clear();
  if (err) std::rethrow_exception(err);
}

// ---- re-index request ("indeks.ins": one table name a line; an empty file
// asks for every table of the catalogue)

bool Runtime::reindexRequested(const std::string& name) {
  // Compares with false, not with "no value": an unanswered look must go on to the disk.
  if (openingSet && openingSet->present == false) return false;
  const fs::path req = detail::resolve(opt_.root, kRequestFile);
  std::error_code ec;
  // Looked for before the lock is taken, so that the usual open, with no request waiting, does not
  // have to wait for other processes.
  const bool present = detail::there(req);
  if (openingSet) openingSet->present = present;
  if (!present) return false;
  detail::LockFile guard(lockPath("katalog.sem"));
  // If the lock is not had, the answer is no and the file stays as it is, so a later open can
  // still act on it.
  if (!guard.lock(1, std::chrono::seconds(10))) return false;
  // Declared after guard, so it is destroyed before it and gives the lock back on every return and
  // exception.
  struct Unlock {
    detail::LockFile& g;
    ~Unlock() { g.unlock(1); }
  } unlockLater{guard};
  // Asked again under the lock: another process may have crossed off the last name and removed the
  // file during the wait.
  if (!fs::exists(req, ec)) return false;
  std::vector<std::string> names;
  {
    std::string text;
    core::fio::readAll(req.c_str(), text);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      line = core::ALLTRIM(line);
      // getline leaves the CR of a CR LF line ending. A blank that stood before it does no harm,
      // since sameName trims again.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) names.push_back(line);
    }
  }
  // Entries without tags are left off the list: openCatalogued does not rebuild them, so opening
  // them would never cross them off and the request would not come to an end.
  if (names.empty()) {
    // every table: list them, so that each is crossed off when rebuilt
    for (const auto& e : catalogue_.entries())
      if (!e.tags.empty()) names.push_back(e.name);
    std::string list;
    for (const auto& n : names) list += n + '\n';
    // Should the write fail, the empty file still asks for every table, so the answer is yes
    // whatever the name.
    try {
      core::fio::replaceFile(req.string(), list, "reindex");
    } catch (const core::IoError&) {
      return true;  // the request stays as it was
    }
  }
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, name); });
}

void Runtime::clearReindexRequest(const std::string& name) {
  // Rewrites the list without this name, under the same lock that reindexRequested takes, so two
  // processes crossing off different tables cannot lose each other's change. From the lines A and
  // B, clearing "a" leaves B; clearing B then removes the file.
  const fs::path req = detail::resolve(opt_.root, kRequestFile);
  std::error_code ec;
  if (!fs::exists(req, ec)) return;
  detail::LockFile guard(lockPath("katalog.sem"));
  if (!guard.lock(1, std::chrono::seconds(10))) return;
  struct Unlock {
    detail::LockFile& g;
    ~Unlock() { g.unlock(1); }
  } unlockLater{guard};
  std::vector<std::string> keep;
  bool any = false;
  {
    std::string text;
    if (core::fio::readAll(req.c_str(), text) != 0) return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      line = core::ALLTRIM(line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      any = true;
      if (!sameName(line, name)) keep.push_back(line);
    }
  }
  if (!any) return;  // an empty request is expanded before it is cleared
  if (keep.empty()) {
    // The file is removed, not written empty, because an empty request stands for every table of
    // the catalogue.
    core::fio::unlink(req.c_str());
    return;
  }
  std::string list;
  for (const auto& n : keep) list += n + '\n';
  try {
    core::fio::replaceFile(req.string(), list, "reindex");
  } catch (const core::IoError&) {
    // the request stays: the table is rebuilt once more
  }
}

// ---- indexes from the catalogue

void Runtime::rebuildIndex(dbf::Area& a, const CatalogueEntry& e) {
  // Tags and keys belong together by position, so there must be at least as many keys as tags;
  // ADD_DBF_ refuses entries whose counts differ. The first order is made the active one
  // afterwards.
  for (std::size_t i = 0; i < e.tags.size(); ++i) a.indexOn(e.tags[i], e.keys[i]);
  if (a.orderCount() > 0) a.setOrder(1);
}

dbf::Area& Runtime::openCatalogued(const CatalogueEntry& e, dbf::Share share) {
  const std::string file = catalogue_.tableFile(e);
  if (!detail::there(file)) throw core::IoError("open", file, ENOENT, "no such table");
  // Without automatic opening, or for an entry with no tags, the index is neither checked nor
  // rebuilt and the table is simply opened.
  const bool indexed = autoOpen_ && !e.tags.empty();
  // A rebuild is due on request or when the index file is absent. A tag missing from an existing
  // file shows only after the open, further down.
  bool rebuild = indexed && (reindexRequested(e.name) || !detail::there(productionIndex(file)));
  const bool prevAuto = ws_.autoIndex();
  // The loop switches automatic index opening off and on; this puts the caller's setting back on
  // every way out, exceptions included.
  struct AutoBack {
    dbf::Workspace& ws;
    bool v;
    ~AutoBack() { ws.setAutoIndex(v); }
  } autoBack{ws_, prevAuto};

  bool repaired = false;  // the engine made a damaged index again
  // Runs at most twice. Pass 0 normally returns; it goes on to pass 1 only when a table opened
  // shared turns out to lack a tag, and pass 1 then starts with the rebuild.
  for (int pass = 0;; ++pass) {
    if (rebuild) {
      // the index is built with the table held alone; when another process
      // has it open the request stays for a later open
      const int sel = ws_.selected();
      // The old index file is about to be removed, so the table is opened without it.
      ws_.setAutoIndex(false);
      dbf::Area* held = nullptr;
      try {
        held = &ws_.open(file, e.alias, dbf::Share::Exclusive);
      } catch (const core::Error& err) {
        // A lock error only means the table is in use: held stays null and control falls through
        // to the ordinary open below. Any other error ends the call.
        if (err.kind() != core::ErrorKind::Lock) throw;
      }
      if (held) {
        const int n = held->number();
        try {
          core::fio::unlink(productionIndex(file).c_str());
          // OPEN_SET_ keeps directory listings while it runs. This one is dropped once the old
          // index is gone, so that later lookups do not work from outdated names.
          core::listing::forget(fs::path(file).parent_path().string());
          rebuildIndex(*held, e);
        } catch (...) {
          // The area is closed by the number taken earlier and the former selection put back, so a
          // failed rebuild leaves no table held alone.
          ws_.close(n);
          selectNumber(ws_, sel);
          throw;
        }
        // Crossed off only after the rebuild has succeeded; a failure leaves the name in the file
        // for a later open.
        clearReindexRequest(e.name);
        // A caller who asked for the table alone gets the area already held. For a shared open it
        // is closed and opened again below.
        if (share == dbf::Share::Exclusive) return *held;
        ws_.close(n);
        selectNumber(ws_, sel);
      }
    }
    ws_.setAutoIndex(autoOpen_);
    dbf::Area& a = ws_.open(file, e.alias, share);
    // Carried over from pass to pass, because the area that reported the repair may be closed
    // before pass 1 and the user must still be told.
    repaired = repaired || !a.indexRepair().empty();
    bool missing = false;
    if (indexed)
      for (const auto& t : e.tags) missing = missing || a.orderOf(t) == 0;
    // The table is already held alone, so the missing tags can be built in place without closing
    // it.
    if (missing && a.table().exclusive()) {
      core::listing::forget(fs::path(file).parent_path().string());
      rebuildIndex(a, e);
    } else if (missing && pass == 0) {
      // a tag the catalogue names is not in the index: rebuild it alone
      const int sel = ws_.selected();
      // This process's own shared hold has to go first, or it would stand in the way of the
      // exclusive open in pass 1.
      ws_.close(a.number());
      selectNumber(ws_, sel);
      // Tried once only. If pass 1 cannot have the table alone, or a tag is still missing, the
      // area is returned with the orders it has instead of looping.
      rebuild = true;
      continue;
    }
    if (a.orderCount() > 0) a.setOrder(1);
    if (repaired)
      message({"Indeks tabeli " + e.name + " byl` uszkodzony i zostal` zbudowany od nowa:",
               productionIndex(file).string()});
    return a;
  }
}

// ---- why an open failed

namespace {

// The kind is tested before the cause, so an error in an index expression, such as a syntax error
// or an unknown variable, counts as damage whatever cause it carries.
OpenReason reasonOf(const std::exception& e) {
  if (dynamic_cast<const core::PathError*>(&e)) return OpenReason::Refused;
  const auto* err = dynamic_cast<const core::Error*>(&e);
  if (!err) return OpenReason::Other;
  switch (err->kind()) {
    case core::ErrorKind::Restricted: return OpenReason::Refused;
    case core::ErrorKind::Syntax:
    case core::ErrorKind::UnknownFunction:
    case core::ErrorKind::UnknownVariable:
    case core::ErrorKind::TypeMismatch: return OpenReason::Damaged;
    default: break;
  }
  switch (err->cause()) {
    case core::Cause::InUse: return OpenReason::Held;
    case core::Cause::Damaged: return OpenReason::Damaged;
    case core::Cause::Missing: return OpenReason::Missing;
    case core::Cause::NoSpace:
    case core::Cause::ReadOnly:
    case core::Cause::OtherIo: return OpenReason::Io;
    default: return OpenReason::Other;
  }
}

}  // namespace

std::string ioFailureText(const std::exception& e) { return core::errorText(e); }

std::vector<std::string> openFailureText(const OpenFailure& f) {
  std::vector<std::string> out{"Nie mox`na otworzyc` tabeli " + f.table + " !"};
  const std::string file = f.file.empty() ? f.table : f.file;
  switch (f.reason) {
    case OpenReason::None: return {};
    case OpenReason::NotCatalogued: out.push_back("Tabela nie jest zarejestrowana w katalogu tabel."); break;
    case OpenReason::Missing: out.push_back(core::causeText(core::Cause::Missing, file)); break;
    case OpenReason::Held:
      // asked shared: another holds it alone; asked alone: another has it
      // open; a wait that ran out: nobody may hold it alone, only be busy
      // with it; the file on a line of its own: a path leaves no room for
      // the rest
      out.push_back("Plik " + file);
      out.push_back(f.busy                          ? "jest zaje`ty na innym stanowisku - spro`buj po`z`niej !"
                    : f.share == dbf::Share::Shared ? "jest ux`ywany na wyl`a`cznos`c` na innym stanowisku !"
                                                    : "jest ux`ywany na innym stanowisku !");
      break;
    case OpenReason::Damaged: out.push_back(core::causeText(core::Cause::Damaged, file)); break;
    case OpenReason::Io: out.push_back(core::causeText(f.cause, file, f.errnum)); break;
    case OpenReason::Refused:
      out.push_back("Wpis katalogu tabel wychodzi poza dozwolony zakres:");
      out.push_back(f.told.empty() ? file : f.told);
      break;
    case OpenReason::Other: out.push_back(f.told.empty() ? f.detail : f.told); break;
  }
  return out;
}

void Runtime::openFailed(OpenFailure f) {
  openFailure_ = std::move(f);
  // While quietOpen_ is above zero the failure is only stored, and tellOpenFailure can show it
  // later.
  if (quietOpen_ == 0) tellOpenFailure();
}

namespace {

OpenFailure failureOf(std::string_view table, const std::string& file, const std::exception& e,
                      dbf::Share share = dbf::Share::Shared) {
  OpenFailure f;
  f.share = share;
  f.reason = reasonOf(e);
  f.table = core::ALLTRIM(table);
  const auto* err = dynamic_cast<const core::Error*>(&e);
  f.detail = err ? err->message() : std::string(e.what());
  f.told = core::errorText(e);
  f.file = core::fileOf(e);
  f.cause = core::causeOf(e);
  f.errnum = err ? err->errnum() : 0;
  // the refusals of a table open alone elsewhere (or open elsewhere, asked
  // alone) are the open's own; any other lock of the open waited for until
  // the limit (the open gate of a process stopped in its open, an index
  // file's lock) is a file busy elsewhere
  f.busy = f.reason == OpenReason::Held && err && err->kind() == core::ErrorKind::Lock &&
           err->operation() != "open table";
  // The file named by the error itself wins, so trouble with an index file is told under that
  // file's name; the caller's path only fills the gap.
  if (f.file.empty()) f.file = file;
  return f;
}

}  // namespace

void Runtime::openFailed(std::string_view table, const std::string& file, const std::exception& e,
                         dbf::Share share) {
  openFailed(failureOf(table, file, e, share));
}

void Runtime::keepCloseFailure(std::string_view table, const std::exception& e) noexcept {
  // Runs inside catch blocks and as the callback of closeAll, so nothing may escape. closeFailure_
  // holds the latest failure, closeFailures_ all in order. With no table name given, the file
  // supplies one: dane/faktury.dbf becomes FAKTURY.
  try {
    closeFailure_ = failureOf(table, {}, e);
    if (closeFailure_.table.empty()) closeFailure_.table = core::UPPER(fs::path(closeFailure_.file).stem().string());
    closeFailures_.push_back(closeFailure_);
  } catch (...) {
    // no memory left to keep it in
  }
}

std::vector<std::string> Runtime::closeFailureText(const OpenFailure& f) {
  if (f.reason == OpenReason::None) return {};
  // the close's own error, in its standard sentence (a lock not had in
  // time is in use, not held alone)
  return {"Nie mox`na zamkna`c` tabeli " + f.table + " !", f.told.empty() ? f.detail : f.told};
}

void Runtime::closeFailed(std::string_view table, const std::exception& e) {
  keepCloseFailure(table, e);
  message(closeFailureText(closeFailure_));
}

bool Runtime::tellOpenFailure() const {
  if (openFailure_.reason == OpenReason::None) return false;
  message(openFailureText(openFailure_));
  return true;
}

// ---- table sets

bool Runtime::OPEN_SET_(std::string_view names, std::string_view modes) {
  // All or nothing: either every named table is open at the end, or those this call opened are
  // closed again and the saved area state is restored. Tables that were already open stay open
  // both ways.
  LookOnce once;
  core::listing::Scope listings;  // the set's directories are read once
  Catalogue::Hold hold(catalogue_);
  const dbf::AreaState saved = ws_.save();
  // Holds only the areas opened by this call, so that fail does not close a table somebody else
  // opened earlier.
  std::vector<int> openedNow;
  std::string first;
  std::size_t letter = 0;
  auto fail = [&] {
    // every table this call opened is closed, also when the close of one
    // fails (a disk that stays full): the open's failure is the one told
    for (auto it = openedNow.rbegin(); it != openedNow.rend(); ++it) {
      try {
        closeArea(*it);
      } catch (const std::exception&) {
      }
    }
    try {
      ws_.restore(saved);
    } catch (const std::exception&) {
      selectNumber(ws_, saved.area);
    }
    return false;
  };
  for (const std::string& name : splitList(names, true)) {
    if (name.empty()) continue;
    // Modes go by position among the non-empty names, and names beyond the last letter are shared.
    // Three names with "SE" open the second alone and the first and third shared.
    const char m = letter < modes.size() ? modes[letter] : 'S';
    ++letter;
    const dbf::Share share = (m == 'E' || m == 'e') ? dbf::Share::Exclusive : dbf::Share::Shared;
    std::optional<CatalogueEntry> entry;
    try {
      const CatalogueEntry* e = catalogue_.find(name);
      if (!e) {
        // The undo comes before the report, so the tables opened so far are already closed when
        // the message is shown.
        fail();
        openFailed({OpenReason::NotCatalogued, name, {}, "not in the catalogue", {}});
        return false;
      }
      entry = *e;  // the catalogue may reload meanwhile
      if (first.empty()) first = entry->alias;
      if (dbf::Area* open = ws_.find(entry->alias)) {
        // A table already open is reused only when both its share mode and its file match. The
        // path is compared because another table may be open under the same alias.
        const bool excl = open->table().exclusive();
        if (excl == (share == dbf::Share::Exclusive) &&
            fs::path(open->table().path()) == fs::path(catalogue_.tableFile(*entry)))
          continue;
        fail();
        openFailed({OpenReason::Other, name, open->table().path(),
                    "Tabela jest jux` otwarta w innym trybie lub pod ta` sama` nazwa`.", {}});
        return false;
      }
      dbf::Area& a = openCatalogued(*entry, share);
      // opened_ outlives the call and gives CLOSE_SET_ the opening order; openedNow serves only
      // the undo.
      opened_.push_back({a.alias(), a.number()});
      openedNow.push_back(a.number());
    } catch (const std::exception& err) {
      fail();
      // the file for the message (the path is looked up only when it is needed)
      std::string file;
      if (entry) try {
          file = catalogue_.tableFile(*entry);
        } catch (const std::exception&) {
        }
      openFailed(name, file, err, share);
      return false;
    }
  }
  // The first named table ends up selected, also when it was already open. With no names at all
  // the selection stays as it was.
  if (!first.empty()) ws_.select(first);
  openFailure_ = {};
  return true;
}

void Runtime::CLOSE_SET_(std::string_view alias) {
  // Closes the named table and everything opened after it, last one first. With A, B and C opened
  // in that order, closing B closes C, then B, and leaves A.
  const std::string want = core::UPPER(core::ALLTRIM(alias));
  // drop records of areas closed behind our back
  std::erase_if(opened_, [&](const OpenRec& r) {
    // The alias is compared as well as the number, since the number may by now belong to another
    // table, which must not be closed through an old record.
    dbf::Area* a = ws_.area(r.area);
    return !a || core::UPPER(a->alias()) != core::UPPER(r.alias);
  });
  auto it = std::find_if(opened_.begin(), opened_.end(),
                         [&](const OpenRec& r) { return core::UPPER(r.alias) == want; });
  // A table that was not recorded in opened_ has no place in the order, so it is closed by itself.
  if (it == opened_.end()) {
    CLOSE_ONLY_(alias);
    return;
  }
  // The numbers are copied out first because closeArea erases from opened_, which would invalidate
  // the iterators.
  std::vector<int> areas;
  for (auto j = it; j != opened_.end(); ++j) areas.push_back(j->area);
  // a table that cannot be closed leaves none of the others open
  std::exception_ptr err;
  for (auto r = areas.rbegin(); r != areas.rend(); ++r) {
    try {
      closeArea(*r);
    } catch (...) {
      if (!err) err = std::current_exception();
    }
  }
  if (err) std::rethrow_exception(err);
}

std::vector<std::string> Runtime::openSetAliases() const {
  std::vector<std::string> out;
  for (const auto& r : opened_)
    if (dbf::Area* a = ws_.area(r.area); a && core::UPPER(a->alias()) == core::UPPER(r.alias)) out.push_back(r.alias);
  return out;
}

std::vector<std::string> Runtime::openAliases() const {
  std::vector<std::string> out;
  // Walks the slots, so aliases come in area order and include tables without a record in opened_;
  // openSetAliases gives the opening order instead.
  for (int n = 1; n <= ws_.areaSlots(); ++n)
    if (const dbf::Area* a = ws_.area(n)) out.push_back(a->alias());
  return out;
}

void Runtime::CLOSE_ONLY_(std::string_view alias) {
  if (dbf::Area* a = ws_.find(core::ALLTRIM(alias))) closeArea(a->number());
}

void Runtime::closeAtScopeEnd(std::string_view alias, bool only, bool quiet) noexcept {
  if (ended_) return;
  // The count before the close is also the index of the first new failure. With two kept earlier
  // and two more now, the new ones are entries 2 and 3, and entry 2 is told.
  const std::size_t before = closeFailures_.size();
  try {
    if (only) CLOSE_ONLY_(alias);
    else CLOSE_SET_(alias);
  } catch (const std::exception& e) {
    // the tables that failed were kept as they failed; the first is told
    if (closeFailures_.size() == before) keepCloseFailure(alias, e);
    // A quiet close shows nothing, but the failure stays in the list.
    if (quiet) return;
    try {
      if (closeFailures_.size() > before) message(closeFailureText(closeFailures_[before]));
    } catch (...) {
    }
  } catch (...) {
  }
}

bool Runtime::CMFILTER(std::string_view text) {
  dbf::Area* a = selectedArea();
  if (!a) return false;
  if (core::ALLTRIM(text).empty()) {
    a->clearFilter();
    return true;
  }
  try {
    a->setFilter(text);
  } catch (const core::Error&) {
    return false;
  }
  return true;
}

bool Runtime::TEST_OPEN_(std::string_view alias) const { return ws_.find(core::ALLTRIM(alias)) != nullptr; }

bool Runtime::CMXAUTOOPEN(std::optional<bool> on) {
  const bool prev = autoOpen_;
  // Without a value this only asks. With one, the workspace setting is changed along with the
  // member, and the previous value is returned.
  if (on) {
    autoOpen_ = *on;
    ws_.setAutoIndex(*on);
  }
  return prev;
}

int Runtime::CMXAUTOSHARE(std::optional<int> mode) {
  const int prev = autoShare_;
  if (mode) autoShare_ = *mode;
  return prev;
}

void Runtime::CMXSETSCOPE(int which, const core::Value& key) {
  dbf::Area* a = selectedArea();
  if (!a) return;
  // Both ends are remembered per area because setScope takes them together: changing one end must
  // pass the other along unchanged. Any value of which other than 0 sets the second end.
  auto& s = scopes_[a->number()];
  (which == 0 ? s.first : s.second) = key;
  a->setScope(s.first, s.second);
}

std::uint64_t Runtime::CMXKEYCOUNT() {
  dbf::Area* a = selectedArea();
  return a ? a->keyCount() : 0;
}

AreaSnapshot Runtime::ZAP_OBSZAR(std::string_view alias) const {
  AreaSnapshot s;
  // The selected area is noted even when the alias names another one, so ODTW_OBSZAR can bring
  // back both the table's position and the selection.
  s.selected = ws_.selected();
  dbf::Area* a = alias.empty() ? ws_.current() : ws_.find(core::ALLTRIM(alias));
  if (a) {
    s.alias = a->alias();
    s.order = a->order();
    s.recno = a->recno();
  }
  return s;
}

void Runtime::ODTW_OBSZAR(const AreaSnapshot& s) {
  // A table closed since the snapshot is passed over, and so is record number 0; the area number
  // is selected in any case.
  if (!s.alias.empty())
    if (dbf::Area* a = ws_.find(s.alias)) {
      a->setOrder(s.order);
      if (s.recno) a->goTo(s.recno);
    }
  selectNumber(ws_, s.selected);
}

core::Value Runtime::READ_REKORD() const {
  // Gives one {name, value} pair per field, the form WRITE_REKORD takes. With no table selected
  // the array is empty.
  core::Value out = core::Value::array();
  dbf::Area* a = ws_.current();
  if (!a) return out;
  for (int i = 1; i <= a->fieldCount(); ++i)
    out.arr()->push_back(core::Value::array({core::Value(a->field(i).name), a->get(i)}));
  return out;
}

void Runtime::WRITE_REKORD(const core::Value& record) {
  dbf::Area* a = selectedArea();
  if (!a || !record.isArray()) return;
  for (const core::Value& pair : *record.arr()) {
    // The size is tested before elements 0 and 1 are read, and a malformed pair is skipped without
    // stopping the rest.
    if (!pair.isArray() || pair.arr()->size() < 2 || !(*pair.arr())[0].isString()) continue;
    const int pos = a->fieldPos((*pair.arr())[0].str());
    // Fields are matched by name, so a record read from one table can go into another with a
    // different structure: names it lacks, and values that do not fit, are left out.
    if (pos <= 0) continue;
    const core::Value& v = (*pair.arr())[1];
    if (dbf::fitsField(v, a->field(pos))) a->put(pos, v);
  }
}

void Runtime::APPE_FROM(std::string_view file) {
  dbf::Area* a = selectedArea();
  if (!a) throw core::ArgumentError("APPE_FROM", "no table selected");
  a->appendFrom(detail::resolve(opt_.root, core::defaultExtension(file, ".dbf")).string());
}

// ---- one file at a time (upgrade)

bool Runtime::DB_OPEN_(std::string_view file, const core::Value& shared, std::string_view alias) {
  if (core::ALLTRIM(file).empty()) return false;
  // Anything that is not a logical value means shared.
  const bool sh = shared.isLogical() ? shared.logical() : true;
  std::string al(alias);
  if (core::ALLTRIM(al).empty()) {
    // The alias comes from the file name. The directory is cut off before the extension, so a dot
    // in a directory name is not mistaken for one: "v1.2/klient.dbf" gives "klient".
    al = std::string(file);
    if (auto b = al.find_last_of("\\/"); b != std::string::npos) al = al.substr(b + 1);
    if (auto d = al.find_last_of('.'); d != std::string::npos) al = al.substr(0, d);
  }
  const std::string name = core::defaultExtension(file, ".dbf");
  ws_.setAutoIndex(autoOpen_);
  dbf::Area& a = ws_.open(detail::resolve(opt_.root, name).string(), al,
                          sh ? dbf::Share::Shared : dbf::Share::Exclusive, ws_.lowestFree());
  // Recorded like a table of a set, so CLOSE_SET_ on an earlier table closes this one too.
  opened_.push_back({a.alias(), a.number()});
  return ws_.current() != nullptr;
}

void Runtime::DB_CLOSE_(std::string_view alias) {
  // The former selection is put back at the end; selectNumber copes with it even when it is the
  // very area that was just closed.
  const int remembered = ws_.selected();
  if (!core::ALLTRIM(alias).empty())
    if (dbf::Area* a = ws_.find(core::ALLTRIM(alias))) ws_.select(a->number());
  if (dbf::Area* a = ws_.current()) {
    a->clearRelations();
    closeArea(a->number());
  }
  if (remembered != 0) selectNumber(ws_, remembered);
}

// ---- catalogue

bool Runtime::ADD_DBF_(std::string_view name, std::string_view alias, double priority, std::string_view indexNames,
                       std::string_view indexKeys, int pathNumber) {
  CatalogueEntry e;
  e.name = core::ALLTRIM(name);
  e.alias = core::ALLTRIM(alias);
  e.priority = priority;
  e.pathNumber = pathNumber;
  e.tags = splitList(indexNames);
  e.keys = splitList(indexKeys);
  // Each tag needs its key, so two index names with one key are refused; rebuildIndex relies on
  // this when it pairs them by position.
  if (e.name.empty() || e.tags.size() != e.keys.size()) return false;
  try {
    catalogue_.add(e);
  } catch (const core::Error&) {
    return false;
  }
  return true;
}

bool Runtime::DEL_DBF_(std::string_view name) {
  try {
    return catalogue_.remove(name);
  } catch (const core::Error&) {
    return false;
  }
}

std::uint32_t Runtime::BASE_NUMBER_(std::string_view name) {
  const CatalogueEntry* e = catalogue_.find(name);
  // 0 is the answer for a name that is not in the catalogue.
  return e ? e->number : 0;
}

std::string Runtime::PATH_TO_DBF_(std::uint32_t number) {
  const CatalogueEntry* e = catalogue_.byNumber(number);
  // An unknown number falls back to directory 0, while the lookup by name below answers an unknown
  // table with an empty string.
  return catalogue_.directory(e ? e->pathNumber : 0);
}

std::string Runtime::PATH_TO_DBF_(std::string_view name) {
  const CatalogueEntry* e = catalogue_.find(name);
  return e ? catalogue_.pathText(e->pathNumber) : std::string();
}

bool Runtime::BASE_EXIST_(std::string_view name) {
  const CatalogueEntry* e = catalogue_.find(name);
  if (!e) return false;
  std::error_code ec;
  try {
    // The error code form of exists does not throw for a file system error, and a path the
    // catalogue refuses counts as not there.
    return fs::exists(catalogue_.tableFile(*e), ec);
  } catch (const core::PathError&) {
    return false;
  }
}

std::string Runtime::INDEX_NAME_(std::string_view table, int n) {
  const CatalogueEntry* e = catalogue_.find(table);
  // n counts from 1, so 1 gives tags[0]. Values below 1 are turned away before the cast, which
  // would make a negative number huge.
  if (!e || n < 1 || static_cast<std::size_t>(n) > e->tags.size()) return {};
  return e->tags[static_cast<std::size_t>(n - 1)];
}

int Runtime::INDEX_COUNT_(std::string_view table) {
  const CatalogueEntry* e = catalogue_.find(table);
  return e ? static_cast<int>(e->tags.size()) : 0;
}

bool Runtime::REINDEKS(bool, bool, bool, std::string_view name, std::string_view) {
  const CatalogueEntry* found = catalogue_.find(name);
  if (!found) {
    openFailed({OpenReason::NotCatalogued, std::string(core::ALLTRIM(name)), {}, "not in the catalogue", {}});
    return false;
  }
  // A copy, because the pointer belongs to the catalogue, which may reload while the index is
  // built.
  const CatalogueEntry e = *found;
  // Declared outside the try so that the handler can name the file; it stays empty if the failure
  // comes before the path is known.
  std::string tableFile;
  try {
    // A table open here is rebuilt in place when it is held alone and refused when it is shared.
    // One that is not open is opened alone for the rebuild and closed again.
    if (dbf::Area* open = ws_.find(e.alias)) {
      if (!open->table().exclusive()) {
        openFailed({OpenReason::Other, e.name, open->table().path(),
                    "Tabela jest otwarta we wspo`lnym trybie - indeksu nie zbudowano.", {}});
        return false;
      }
      rebuildIndex(*open, e);
      openFailure_ = {};
      return true;
    }
    const int sel = ws_.selected();
    const bool prevAuto = ws_.autoIndex();
    ws_.setAutoIndex(false);
    const std::string file = catalogue_.tableFile(e);
    tableFile = file;
    dbf::Area* a = nullptr;
    try {
      a = &ws_.open(file, e.alias, dbf::Share::Exclusive);
    } catch (...) {
      // The setting is put back on both ways out of the open, because it is off for this single
      // call only.
      ws_.setAutoIndex(prevAuto);
      throw;
    }
    ws_.setAutoIndex(prevAuto);
    const int n = a->number();
    std::error_code ec;
    try {
      core::fio::unlink(productionIndex(file).c_str());
      rebuildIndex(*a, e);
    } catch (...) {
      ws_.close(n);
      selectNumber(ws_, sel);
      throw;
    }
    ws_.close(n);
    selectNumber(ws_, sel);
    clearReindexRequest(e.name);
    openFailure_ = {};
    return true;
  } catch (const core::Error& err) {
    // Passing Exclusive selects the wording for a table that is merely in use elsewhere, not held
    // alone there.
    openFailed(e.name, tableFile, err, dbf::Share::Exclusive);
    return false;
  }
}

// ---- records and locks

bool Runtime::REC_LOCK_(std::optional<std::uint32_t> recno) {
  dbf::Area* a = selectedArea();
  if (!a) return false;
  // Defaults to the current record. Numbers run from 1 to recCount: with 10 records, 0 and 11 are
  // refused without trying.
  const std::uint32_t r = recno.value_or(a->recno());
  if (r == 0 || r > a->recCount()) return false;
  using clock = std::chrono::steady_clock;
  // The limit is checked after each attempt, so even a zero recLockRetry gives one try. The steady
  // clock keeps the wait right when the system time is changed.
  const auto end = clock::now() + opt_.recLockRetry;
  for (;;) {
    if (a->lock(r)) return true;
    if (clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Runtime::APPE_BLAN_() {
  dbf::Area* a = selectedArea();
  if (!a) return false;
  try {
    a->appendBlank();
  } catch (const core::Error&) {
    return false;
  }
  return true;
}

void Runtime::DB_UNLOCK_(int) {
  if (dbf::Area* a = selectedArea()) {
    // the locks go back even when the record cannot be written (its change
    // is then given up)
    std::exception_ptr err;
    // The change is written before the locks go, otherwise another station could lock the record
    // and read the old contents. The first error is thrown once both steps have been tried.
    try {
      a->save();
    } catch (...) {
      err = std::current_exception();
    }
    try {
      a->unlockAll();
    } catch (...) {
      if (!err) err = std::current_exception();
    }
    if (err) std::rethrow_exception(err);
  }
}

bool Runtime::FILE_LOCK_() {
  dbf::Area* a = selectedArea();
  if (!a) return false;
  using clock = std::chrono::steady_clock;
  // Waits in the same way as REC_LOCK_, with at least one attempt and then one every 10 ms or so
  // until recLockRetry has passed.
  const auto end = clock::now() + opt_.recLockRetry;
  for (;;) {
    if (a->lockFile()) return true;
    if (clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace suite
