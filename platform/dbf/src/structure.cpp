/*
 * Converts a table's field list between three forms: the Structure used in code, an array value
 * with one {name, type, len, dec} row per field, and a table holding one record per field. The
 * array and table readers both drop trailing blanks from names, raise the type to upper case and
 * keep the fields in the order they were met. A malformed array row throws, while an odd value in
 * a table record falls back to a default. The last function only hands a rebuild on to the table.
 */
#include <algorithm>

#include "core/error.hpp"
#include "dbf/workspace.hpp"

namespace dbf {

core::Value structToArray(const Structure& s) {
  core::Array rows;
  rows.reserve(s.size());
  for (auto& f : s)
    rows.push_back(core::Value::array(core::Array{core::Value(f.name), core::Value(std::string(1, f.type)),
                                                  core::Value(f.len), core::Value(f.dec)}));
  return core::Value::array(std::move(rows));
}

Structure structFromArray(const core::Value& a) {
  if (!a.isArray()) throw core::ArgumentError("create table", "structure is not an array");
  Structure s;
  for (auto& row : *a.arr()) {
    // The fourth element may be left out: {"NAME", "C", 10} passes and gets dec 0.
    if (!row.isArray() || row.arr()->size() < 3)
      throw core::ArgumentError("create table", "structure row is not {name, type, len, dec}");
    const auto& r = *row.arr();
    if (!r[0].isString() || !r[1].isString() || r[1].str().empty() || !r[2].isNumber())
      throw core::ArgumentError("create table", "structure row is not {name, type, len, dec}");
    FieldSpec f;
    f.name = r[0].str();
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    // Only the first character counts, so "numeric" gives 'N'. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(r[1].str()[0])));
    f.len = static_cast<int>(r[2].num());
    f.dec = r.size() > 3 && r[3].isNumber() ? static_cast<int>(r[3].num()) : 0;
    s.push_back(std::move(f));
  }
  return s;
}

void copyStructureExtended(const Structure& s, const std::string& path) {
  Table::create(path, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 5, 0},
                       {"FIELD_DEC", 'N', 3, 0}});
  auto t = Table::open(path, Share::Exclusive);
  std::vector<char> rec(t->recordLength());
  for (auto& f : s) {
    // One buffer serves all the records, so it is blanked before each field's values go in.
    t->blankRecord(rec.data());
    t->putField(rec.data(), 0, core::Value(f.name));
    t->putField(rec.data(), 1, core::Value(std::string(1, f.type)));
    t->putField(rec.data(), 2, core::Value(f.len));
    t->putField(rec.data(), 3, core::Value(f.dec));
    t->appendRecord(rec.data(), false);
  }
  t->flush();
}

Structure structureFromExtended(const std::string& path) {
  auto t = Table::open(path, Share::Shared);
  int n = t->fieldIndex("FIELD_NAME"), ty = t->fieldIndex("FIELD_TYPE"), l = t->fieldIndex("FIELD_LEN"),
      d = t->fieldIndex("FIELD_DEC");
  // FIELD_DEC is not required; without it each dec stays 0.
  if (n < 0 || ty < 0 || l < 0)
    throw core::FormatError("create from", path + ": not a structure table (FIELD_NAME, FIELD_TYPE, FIELD_LEN)");
  Structure s;
  std::vector<char> rec(t->recordLength());
  core::Value v;
  const std::uint32_t count = t->recordCount(true);
  for (std::uint32_t r = 1; r <= count; ++r) {
    // A record that cannot be read or carries the deletion mark '*' in its first byte adds no
    // field.
    if (!t->readRecord(r, rec.data()) || rec[0] == '*') continue;
    FieldSpec f;
    t->getField(rec.data(), n, v);
    f.name = core::textOr(v);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    t->getField(rec.data(), ty, v);
    f.type = v.isString() && !v.str().empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(v.str()[0]))) : ' ';
    t->getField(rec.data(), l, v);
    f.len = v.isNumber() ? static_cast<int>(v.num()) : 0;
    f.dec = 0;
    if (d >= 0) {
      t->getField(rec.data(), d, v);
      f.dec = v.isNumber() ? static_cast<int>(v.num()) : 0;
    }
    // Wide character fields written with a three-digit length keep the high
    // byte of the length in FIELD_DEC.
    if (f.type == 'C' && f.dec > 0) {
      // For example, FIELD_LEN 44 with FIELD_DEC 1 gives 44 + 1 * 256 = 300. A length stored whole
      // has FIELD_DEC 0 and does not come here.
      f.len += f.dec * 256;
      f.dec = 0;
    }
    s.push_back(std::move(f));
  }
  return s;
}

void rebuildTable(Table& t, const Structure& s, const std::function<bool(const char*)>& keep,
                  const Table::RecordAdjust& adjust) {
  t.rebuild(s, keep, adjust);
}

}  // namespace dbf
