// The month rows of one template (WZ_GODZ and WZ_GODZ2, one a month) as a
// change holds them until it is written: read from the tables once, changed
// here, and written as one group with whatever else the change writes, so
// that no station reads a part of it, nor any of a change never written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "dbf/group_run.hpp"

namespace dbf {
class Area;
}  // namespace dbf
namespace suite {
class Runtime;
}

namespace calendars {

class MonthRows {
public:
  enum Position { kBasic = 0, kExtra = 1 };  // WZ_GODZ, WZ_GODZ2

  // The rows of the template of the year and number as the tables hold them
  // now (a table not open has none); the work areas keep their places.
  MonthRows(suite::Runtime& rt, int rok, std::string nr);

  int rok() const { return rok_; }
  const std::string& nr() const { return nr_; }

  // Whether the position has a row of month m (1..12), stored or made here.
  bool has(Position p, int m) const;
  // The row made when missing, with its year, number and month; false when
  // the position's table is not open.
  bool make(Position p, int m);
  // A field of the row as changed here, else as stored (a row made here: a
  // blank of the field's type); nil for a row or field that is not there.
  core::Value get(Position p, int m, std::string_view field) const;
  // Changes a field of the row (made first when missing); a value equal to
  // the one stored leaves no change held.
  void put(Position p, int m, std::string_view field, const core::Value& v);
  // The stored row goes when the change is written (a row made here is
  // forgotten).
  void drop(Position p, int m);
  bool changed() const;

  enum class Written {
    Done,        // every change written, or nothing to write
    InUse,       // a changed row is held elsewhere: nothing written
  };
  // Writes the changes as one group, with what `also` writes in it (records
  // it takes and holds itself). Each changed stored row is locked first,
  // waited for a while, and given back after. With `whole`, a row held
  // elsewhere leaves everything unwritten (InUse); otherwise the changes of
  // such rows are left out and the others written. A failure of the group is
  // thrown, with none of it written (and every area it touched as the file
  // holds it); once written, the rows hold the changes as stored, and
  // failedAfter() says what failed after the group was done.
  Written write(bool whole, const std::function<void(dbf::GroupSteps&)>& also = {});
  // The operator's sentence of what failed after the last write's group was
  // done (the write stands); empty when nothing did.
  const std::string& failedAfter() const { return failedAfter_; }
  // The rows another change wrote (`written`, after its write): held as
  // stored here too; a change held here that they already hold goes, the
  // others stay to be written.
  void takeStored(const MonthRows& written);

private:
  struct Row {
    bool stored = false;                     // in the table
    std::uint32_t recno = 0;                 // where, when known (else sought by its key)
    bool dropped = false;                    // to go when written
    std::vector<core::Value> values;         // as stored, by field position
    std::map<std::string, core::Value> puts; // changes, by lower-case field name
  };
  void load();
  // After a write: the changes held as stored, without reading the tables.
  void written();
  // The field as stored (a row made here: as its append leaves it).
  core::Value base(Position p, int m, std::string_view field) const;
  dbf::Area* area(Position p) const;
  std::optional<Row>& row(Position p, int m) { return rows_[static_cast<std::size_t>(p)][static_cast<std::size_t>(m - 1)]; }
  const std::optional<Row>& row(Position p, int m) const {
    return rows_[static_cast<std::size_t>(p)][static_cast<std::size_t>(m - 1)];
  }
  std::string key(int m) const;

  suite::Runtime& rt_;
  int rok_;
  std::string nr_;
  std::array<std::array<std::optional<Row>, 12>, 2> rows_;
  std::string failedAfter_;
};

}  // namespace calendars
