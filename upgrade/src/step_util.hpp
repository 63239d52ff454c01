// Helpers of the conversion steps: a table of the catalogue opened exclusive
// under an alias and closed on every way out, the safe rebuild into a new
// structure, and the walk of a table in key order that stands in for the
// temporary index files (nothing is written beside the table, so nothing is
// left behind when a run is killed).
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/workspace.hpp"
#include "upgrade/structure_sync.hpp"
#include "upgrade/table_access.hpp"

namespace upgrade::step {

inline std::string trim(std::string_view v) {
  auto b = v.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(v.substr(b, v.find_last_not_of(' ') - b + 1));
}

inline std::string upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// The data file of a catalogue table: its directory + file ("" = name + ".DBF").
inline std::string tableFile(const UpgradeContext& context, std::string_view name, std::string_view file = {}) {
  return PATH_TO_DBF_(context.catalogue, name) + (file.empty() ? std::string(name) + ".DBF" : std::string(file));
}

// A table opened exclusive without its production index; closed with the
// object. A close that fails in the destructor is not thrown from there: the
// context keeps it and the run stops with it at the next open, the next
// replaced file or the step's end (an error already on its way out goes on).
// Every change of its records goes through change(), which first drops the
// production index for the rebuild at the end of the run: an index written
// beside records it does not follow would be left behind its table.
class Open {
public:
  Open(UpgradeContext& context, const std::string& file, std::string alias)
      : c_(context), ws_(context.ws), file_(file), alias_(std::move(alias)) {
    context.throwUnclosed();
    const bool was = context.ws.autoIndex();
    context.ws.setAutoIndex(false);
    try {
      DB_OPEN_(context, file, false, alias_);
    } catch (...) {
      context.ws.setAutoIndex(was);
      throw;
    }
    context.ws.setAutoIndex(was);
    area_ = context.ws.find(alias_);
    if (!area_) throw UpgradeError("Nie mox`na otworzyc` " + context.file(file).string());
  }
  ~Open() {
    try {
      close();
    } catch (...) {
      if (std::uncaught_exceptions() == unwinding_ && !c_.unclosed) c_.unclosed = std::current_exception();
    }
  }
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  // The file as the system names it (for messages).
  std::string path() const { return c_.file(file_).string(); }
  dbf::Area& operator*() const { return *area_; }
  dbf::Area* operator->() const { return area_; }
  // The area, for a change of its records.
  dbf::Area& change() {
    if (!dropped_) dropProductionIndex(c_, file_);
    dropped_ = true;
    return *area_;
  }
  void close() {
    if (area_) DB_CLOSE_(ws_, alias_);
    area_ = nullptr;
  }

private:
  UpgradeContext& c_;
  dbf::Workspace& ws_;
  std::string file_;
  std::string alias_;
  dbf::Area* area_ = nullptr;
  bool dropped_ = false;
  int unwinding_ = std::uncaught_exceptions();
};

// Stops the run when the open table lacks a field the step works on; the
// message names the file as the system has it, not as the step spells it.
inline void need(const Open& t, const std::string& /*file*/, std::initializer_list<const char*> fields) {
  for (const char* f : fields)
    if (t->fieldPos(f) == 0) throw UpgradeError("Niewl`as`ciwa struktura bazy " + t.path() + ": brak pola " + f);
}

inline dbf::Structure structureOfFile(UpgradeContext& context, const std::string& file,
                                      const std::string& alias = "_STRUCT") {
  Open t(context, file, alias);
  dbf::Structure s = t->table().structure();
  t.close();  // before the return: a close failing in the destructor would lose the copy
  return s;
}

inline int fieldAt(const dbf::Structure& s, std::string_view name) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (upper(s[i].name) == upper(std::string(name))) return static_cast<int>(i);
  return -1;
}

// Rebuilds the table file into structure s (records marked deleted left out;
// adjust runs on each copied record). The file must not be open.
// The old table (as it is while the records are copied) is passed to adjust.
// The step's wait box shows `box` during the copy; with kStepsBox the box the
// step opened itself stays alone.
using Adjust = std::function<void(dbf::Table& old, const char* oldRecord, dbf::Table& nt, char* newRecord)>;
using Keep = std::function<bool(dbf::Table& old, const char* oldRecord)>;
inline constexpr const char* kStepsBox = "";
inline void rebuild(UpgradeContext& context, const std::string& file, const dbf::Structure& s, const std::string& box,
                    const Adjust& adjust = {}, const Keep& keep = {}) {
  std::optional<WaitBox> shown;
  if (!box.empty()) shown.emplace(context, box);
  dropProductionIndex(context, file);
  Open t(context, file, "_REBUILD");
  dbf::Table& old = t->table();
  dbf::Table::RecordAdjust a;
  if (adjust) a = [&](const char* o, dbf::Table& nt, char* n) { adjust(old, o, nt, n); };
  try {
    dbf::rebuildTable(
        old, s, [&](const char* rec) { return rec[0] != '*' && (!keep || keep(old, rec)); }, a);
  } catch (const std::exception& e) {
    throw UpgradeError("Nie mox`na przebudowac` " + context.file(file).string() + ": " + core::errorText(e));
  }
  t.close();
  context.rebuilt(file);
}

// Field text of a raw record of table t ("" when the field is absent).
inline std::string rawText(dbf::Table& t, const char* rec, std::string_view name) {
  const int i = t.fieldIndex(name);
  if (i < 0) return {};
  const auto& f = t.fields()[static_cast<std::size_t>(i)];
  return std::string(rec + f.offset, static_cast<std::size_t>(f.len));
}
inline void rawPut(dbf::Table& t, char* rec, std::string_view name, std::string_view bytes) {
  const int i = t.fieldIndex(name);
  if (i < 0) return;
  const auto& f = t.fields()[static_cast<std::size_t>(i)];
  std::string v(bytes.substr(0, static_cast<std::size_t>(f.len)));
  v.resize(static_cast<std::size_t>(f.len), ' ');
  std::copy(v.begin(), v.end(), rec + f.offset);
}

// The visible records in the order of a key (equal keys in record order):
// what a temporary index on that key gives.
template <class KeyFn>
std::vector<std::pair<std::string, std::uint32_t>> keyOrder(dbf::Area& a, KeyFn key) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (a.goTop(); !a.eof(); a.skip()) out.emplace_back(key(a), a.recno());
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return out;
}

// The first visible record whose key equals k, 0 when none.
inline std::uint32_t seek(const std::vector<std::pair<std::string, std::uint32_t>>& order, std::string_view k) {
  auto it = std::lower_bound(order.begin(), order.end(), k,
                             [](const auto& e, std::string_view v) { return std::string_view(e.first) < v; });
  return it != order.end() && it->first == k ? it->second : 0;
}

// Replaces the table file `installed` by a table of structure s that fill
// writes into the area given (open exclusive under the alias "_BUILT"): the
// new table is made as `work` in the work folder, then copied beside the
// installed file, flushed and renamed over it (replaceFile), and the work
// file removed. Nothing is replaced when the records come out as they are
// (so a second run changes no byte). The installed file must not be open.
// Tables built this way have no memo fields (the memo file would have to be
// replaced with the table in one step): such a structure stops the run.
// Returns whether the table was replaced.
bool replaceBuilt(UpgradeContext& context, const std::string& installed, const std::string& work, const dbf::Structure& s,
                  const std::function<void(dbf::Area& out)>& fill);

// The file without its directory, in upper case ("MERVO\\x.dbf" -> "X.DBF").
std::string baseUpper(std::string_view file);

}  // namespace upgrade::step
