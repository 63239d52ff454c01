// An open order of a work area: one tag of an index file with its compiled
// key and FOR expressions, a cursor and the scope.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbf/workspace.hpp"
#include "index/index_file.hpp"

namespace dbf {

// A change of a shared table's records and indexes, seen by other
// processes' looks (Table::beginChange).
struct Change {
  Table& t;
  explicit Change(Table& table, bool fresh = false) : t(table) { t.beginChange(fresh); }
  ~Change() { t.endChange(); }
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
};

// A move of the area: one look at the table (Area::beginLook).
struct Area::LookScope {
  Area& a;
  explicit LookScope(Area& area, bool walking = false, bool holding = false) : a(area) {
    a.beginLook(walking, holding);
  }
  ~LookScope() { a.endLook(); }
  LookScope(const LookScope&) = delete;
  LookScope& operator=(const LookScope&) = delete;
};

template <class F>
void Area::move(bool walking, F&& body) {
  // a table held alone (an exclusive open, a bulk section) changes under nobody
  if (lookDepth_ > 0 || table_->cached()) {
    LookScope look(*this, walking);
    body();
    return;
  }
  const std::uint32_t recno = recno_;
  const bool eof = eof_, bof = bof_, found = found_;
  before_.assign(buf_.begin(), buf_.end());
  for (int tries = 1;; ++tries) {
    {
      LookScope look(*this, walking, tries >= kMoveTries);
      body();
      if (lookHolds()) return;
    }
    // the table changed under the move: again from where it started (the
    // next look meets a group's flag it read)
    recno_ = recno;
    eof_ = eof;
    bof_ = bof;
    found_ = found;
    buf_.assign(before_.begin(), before_.end());
    dirty_ = isNew_ = pending_ = false;
    outOfSync();
  }
}

class Order {
public:
  std::shared_ptr<idx::IndexFile> file;
  idx::Tag tag;
  std::string name;
  Expr key, forCond;
  char type = 'C';  // type of the key expression's value
  std::size_t len = 0;
  std::size_t storedLen = 0;  // the tag's key length in the file, as read at open
  bool temporary = false;
  idx::Cursor cur;
  bool inSync = false;  // cur stands on the area's current record
  bool hasTop = false, hasBottom = false;
  std::string top, bottom;

  // Key bytes of the area's current record buffer.
  std::string makeKey(Area& a) const;
  void makeKey(Area& a, std::string& out) const;  // reusing out's storage
  bool inFor(Area& a) const;
  // Key bytes of a value: full length for storing, as given (a prefix) for seeking.
  std::string encode(const core::Value& v, bool prefix) const;
  void encode(const core::Value& v, bool prefix, std::string& out) const;

  // Walks in key order within the scope, loading visible records into the area.
  bool first(Area& a);
  bool last(Area& a);
  bool step(Area& a, int dir);
  void sync(Area&) { inSync = false; }
  // First visible record whose key starts with k (true), or with soft the
  // next visible one after it (false, area loaded); false and not loaded = none.
  bool seek(Area& a, const std::string& k, bool soft, bool& loaded);

  // Runs an index operation; a file left damaged by a killed process is
  // rebuilt and the operation tried again.
  template <class F>
  static auto repairing(Area& a, F f) -> decltype(f());

private:
  bool firstImpl(Area& a);
  bool lastImpl(Area& a);
  bool stepImpl(Area& a, int dir);
  bool seekImpl(Area& a, const std::string& k, bool soft, bool& loaded);
  bool inScope() const;
  // walking: more steps are likely to follow (records ahead are prefetched)
  bool scan(Area& a, int dir, bool walking = true);
};

}  // namespace dbf
