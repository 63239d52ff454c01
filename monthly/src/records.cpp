/*
 * Turns the item definitions and the monthly values tables into records in memory, and keeps the
 * tables' structure in step with the items. An item's code ties everything together: its second
 * and third characters name the days and minutes fields, the whole code keys a month's values in
 * memory, and it finds the item's layout records. Readers put the area's place back through
 * KeepPlace, so callers keep their position and order. Layout records change as a group under
 * record locks, while a structure change closes the table, rebuilds it exclusively, reindexes it
 * and then reopens it. The checks at the end return a message to show, or nothing when the entry
 * is accepted.
 */
#include "monthly/records.hpp"

#include <algorithm>
#include <cmath>

#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"

namespace monthly {

using core::Value;

std::string valuesTable(std::string_view kind) { return kind == "M1" ? kValues1 : kValues; }

bool Item::counts() const { return kodSl.find_first_not_of(' ') != std::string::npos; }
bool Item::computed() const { return algorytm.find_first_not_of(' ') != std::string::npos; }

// Code "X07" gives "D07", and minutesField gives "G07". The min keeps substr from throwing on an
// empty code, which yields the bare letter.
std::string daysField(std::string_view kod) { return "D" + std::string(kod.substr(std::min<std::size_t>(1, kod.size()), 2)); }
std::string minutesField(std::string_view kod) { return "G" + std::string(kod.substr(std::min<std::size_t>(1, kod.size()), 2)); }

// Tells whether the value, rounded to the field's decimals, can be written in the field's width.
// With length 6 and 2 decimals 999.99 takes six characters and fits, while 1000 needs seven and
// does not. A position of 0 or less means no such field, so nothing limits the value.
bool fitsField(const dbf::Area& a, int pos, double value) {
  if (pos <= 0) return true;
  const dbf::Field& f = a.field(pos);
  double scale = 1;
  for (int i = 0; i < f.dec; ++i) scale *= 10;
  const double r = std::round(std::fabs(value) * scale);
  int width = 1;  // digits of r
  // The width test ends the loop one past the field's length, which is already enough to refuse
  // the value.
  for (double ten = 10; ten <= r && width <= f.len; ten *= 10) ++width;
  // At least one digit stands before the point: 0.05 has r = 5, yet counts as four characters.
  if (f.dec > 0) width = std::max(width, f.dec + 1) + 1;  // the point
  // A negative value that rounds to zero needs no room for a sign.
  if (value < 0 && r != 0) ++width;
  return width <= f.len;
}

// The caller's order decides the sequence of the items, and so the columns built from them.
std::vector<Item> readItems(dbf::Area& ewDef, int order) {
  dbf::KeepPlace keep(ewDef);
  ewDef.setOrder(order);
  std::vector<Item> out;
  for (ewDef.goTop(); !ewDef.eof(); ewDef.skip()) {
    Item i;
    i.kod = ewDef.text("kod");
    i.nazwa = ewDef.text("nazwa");
    i.kodSl = ewDef.text("kod_sl");
    i.algorytm = ewDef.text("algorytm");
    i.kolej = static_cast<int>(ewDef.number("kolej"));
    // A value that is not logical counts as false.
    const Value a = ewDef.get("czy_all"), d = ewDef.get("czy_dziu");
    i.czyAll = a.isLogical() && a.logical();
    i.czyDziu = d.isLogical() && d.logical();
    i.recno = ewDef.recno();
    out.push_back(std::move(i));
  }
  return out;
}

// A code the month does not hold gives a default ItemValue, not an error.
ItemValue MonthRecord::value(std::string_view kod) const {
  auto it = values.find(std::string(kod));
  return it == values.end() ? ItemValue{} : it->second;
}

// The month is padded to two characters with a blank, so March 2024 ends the key with "2024 3".
// The employee number goes in untrimmed, as the caller read it.
std::string monthKey(std::string_view nrPrac, int year, int month) {
  return std::string(nrPrac) + core::STR(year, 4) + core::STR(month, 2);
}

// Returns nothing when the employee has no record for that month. With an empty item list it
// serves as a plain test that the month exists, which is how the grid uses it before moving.
std::optional<MonthRecord> readMonth(dbf::Area& values, const std::vector<Item>& items, std::string_view nrPrac,
                                     int year, int month) {
  dbf::KeepPlace keep(values);
  values.setOrder(1);
  if (!values.seek(Value(monthKey(nrPrac, year, month)))) return std::nullopt;
  MonthRecord r;
  r.recno = values.recno();
  r.nrPrac = values.text("nr_prac");
  r.rok = static_cast<int>(values.number("rok"));
  r.mies = static_cast<int>(values.number("mies"));
  for (const Item& i : items) {
    ItemValue v;
    // A table that lacks an item's field leaves that value at its default, so items defined before
    // the table is rebuilt can still be read.
    if (values.fieldPos(daysField(i.kod)) > 0) v.days = values.number(daysField(i.kod));
    if (values.fieldPos(minutesField(i.kod)) > 0) v.minutes = values.number(minutesField(i.kod));
    r.values[i.kod] = v;
  }
  return r;
}

// Proposes the code after the last one in code order: "X07" gives "X08", and an empty table gives
// "X01". After 99 there is no two-digit number left, so nothing is returned.
std::optional<std::string> DAJ_KOD(dbf::Area& ewDef) {
  dbf::KeepPlace keep(ewDef);
  ewDef.setOrder(kByCode);
  ewDef.goBottom();
  if (ewDef.eof()) return std::string("X01");
  const std::string kod = ewDef.text("kod");
  const int n = static_cast<int>(core::VAL(core::SUBSTR(kod, 2)).v);
  if (n >= 99 || n < 0) return std::nullopt;
  return "X" + core::PADL(std::to_string(n + 1), 2, '0');
}

// Returns the code of the first item whose formula contains the given code as text, in whatever
// order the area has at the time. The item's own formula is searched too.
std::optional<std::string> formulaNaming(dbf::Area& ewDef, std::string_view kod) {
  dbf::KeepPlace keep(ewDef);
  const std::string code = core::TRIM(kod);
  if (code.empty()) return std::nullopt;
  for (ewDef.goTop(); !ewDef.eof(); ewDef.skip()) {
    const std::string alg = ewDef.text("algorytm");
    if (!core::TRIM(alg).empty() && alg.find(code) != std::string::npos) return ewDef.text("kod");
  }
  return std::nullopt;
}

std::vector<std::string> cannotDeleteText(std::string_view kod, std::string_view referrer) {
  return {"Kod " + core::TRIM(kod) + " wyste`puje w algorytmie danej o kodzie: " + std::string(referrer),
          "Kasowanie nie nasta`pi !"};
}

namespace {

// The record locks a change took, given back when it ends (it writes nothing).
struct Released {
  dbf::Area& a;
  std::vector<std::uint32_t> recs;
  ~Released() {
    for (std::uint32_t r : recs) a.release(r);
  }
};

}  // namespace

// Returns true only when both records, "T" and "N", have been written and recalled. A core::Error
// on the way becomes false; other exceptions pass through to the caller.
bool addLayoutRecords(dbf::Area& ewDefP, std::string_view kod, std::string_view hoursPicture, bool hoursMonthly) {
  // Both records are written marked deleted, then recalled as one group, so
  // that an item has both records or neither as every later open sees it. A
  // record left deleted by a failure is never read. The new records' locks
  // go back on every way out.
  Released held{ewDefP, {}};
  // A table opened exclusively needs no record locks, so none are taken or given back.
  const bool shared = !ewDefP.table().exclusive();
  std::vector<std::pair<dbf::Area*, std::uint32_t>> group;
  auto add = [&](const char* which, std::string_view mies, std::string_view rokmie) {
    ewDefP.appendBlank();
    try {
      ewDefP.put("kod", Value(std::string(kod)));
      ewDefP.put("czy_dzien", Value(which));
      ewDefP.put("f_mies", Value(std::string(mies)));
      ewDefP.put("f_rokmie", Value(std::string(rokmie)));
    } catch (...) {
      // Drops the pending blank record, so that a refused field value leaves nothing to be written
      // later.
      ewDefP.discard();
      throw;
    }
    // The new record's one write, marked deleted; a failed one makes nothing.
    ewDefP.deleteRecord();
    group.emplace_back(&ewDefP, ewDefP.recno());
    if (shared) held.recs.push_back(ewDefP.recno());
  };
  try {
    add("T", "999", "999");
    // The monthly picture stays empty unless the hours are wanted by month too; the yearly one is
    // set either way.
    add("N", hoursMonthly ? hoursPicture : std::string_view(), hoursPicture);
    // Both held for the recall (an append's lock lets the one before go);
    // nobody else reads a deleted record.
    for (auto [area, rec] : group)
      if (shared && !area->table().isLocked(rec) && !area->lock(rec, true)) return false;
    dbf::recallAllOrNone(group);
  } catch (const core::Error&) {
    return false;
  }
  return true;
}

// Fills the layout table only when it has no records, and returns how many were added. An item
// that fails adds 0 and the loop goes on, so three items with one failure return 4.
int LADUJ_EW_P(dbf::Area& ewDef, dbf::Area& ewDefP, std::string_view hoursPicture) {
  {
    dbf::KeepPlace keep(ewDefP);
    ewDefP.goTop();
    if (!ewDefP.eof()) return 0;
  }
  int n = 0;
  for (const Item& i : readItems(ewDef, kByCode)) n += addLayoutRecords(ewDefP, i.kod, hoursPicture, false) ? 2 : 0;
  return n;
}

// Collects the record numbers first, then locks them all, and only then deletes. One lock refused
// returns false with nothing deleted.
bool deleteLayoutRecords(dbf::Area& ewDefP, std::string_view kod) {
  dbf::KeepPlace keep(ewDefP);
  ewDefP.setOrder(1);
  std::vector<std::uint32_t> recs;
  // The comparison is exact, so the code must be passed just as the field's text reads.
  for (ewDefP.seek(Value(std::string(kod))); !ewDefP.eof() && ewDefP.text("kod") == kod; ewDefP.skip())
    recs.push_back(ewDefP.recno());
  const bool shared = !ewDefP.table().exclusive();
  // The locks taken here go back on every way out, a failed delete's too.
  Released locked{ewDefP, {}};
  for (std::uint32_t r : recs) {
    // A lock held before the call belongs to the caller and is not given back here.
    const bool had = shared && ewDefP.table().isLocked(r);
    if (shared && !had && !ewDefP.lock(r, true)) return false;
    if (shared && !had) locked.recs.push_back(r);
  }
  // a delete told failed leaves the item's layout whole
  std::vector<std::pair<dbf::Area*, std::uint32_t>> records;
  for (std::uint32_t r : recs) records.emplace_back(&ewDefP, r);
  dbf::deleteAllOrNone(records);
  return true;
}

// Lists the field names the items need and the table lacks, days before minutes for each item.
std::vector<std::string> missingFields(dbf::Area& values, const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& i : items)
    for (const std::string& f : {daysField(i.kod), minutesField(i.kod)})
      if (values.fieldPos(f) <= 0) out.push_back(f);
  return out;
}

namespace {

bool sameName(std::string_view a, std::string_view b) { return core::UPPER(core::TRIM(a)) == core::UPPER(core::TRIM(b)); }

// The new structure, or false when nothing changes.
bool adjust(dbf::Structure& s, const std::vector<Item>& items, std::string_view drop) {
  auto has = [&](const std::string& name) {
    return std::any_of(s.begin(), s.end(), [&](const dbf::FieldSpec& f) { return sameName(f.name, name); });
  };
  bool changed = false;
  // An empty drop adds the missing fields of the items; otherwise drop is the code without its
  // first letter, and "07" removes D07 and G07 while the items are ignored.
  if (drop.empty()) {
    for (const Item& i : items) {
      // A shorter code cannot give a full two-character field suffix.
      if (i.kod.size() < 3) continue;
      const std::string d = daysField(i.kod), g = minutesField(i.kod);
      if (!has(d)) {
        s.push_back({d, 'N', 6, 2});
        changed = true;
      }
      if (!has(g)) {
        s.push_back({g, 'N', 8, 0});
        changed = true;
      }
    }
  } else {
    const std::string d = "D" + std::string(drop), g = "G" + std::string(drop);
    const auto before = s.size();
    std::erase_if(s, [&](const dbf::FieldSpec& f) { return sameName(f.name, d) || sameName(f.name, g); });
    changed = s.size() != before;
  }
  return changed;
}

}  // namespace

// Handles the two values tables in turn and stops at the first failure, so a table already rebuilt
// stays rebuilt and is listed in the result. The caller's selected area is restored either way,
// and a failure is shown as well as returned.
SyncResult syncValueTables(suite::Runtime& rt, const std::vector<Item>& items, std::string_view drop, bool reopen) {
  SyncResult res;
  dbf::Workspace& ws = rt.workspace();
  const dbf::AreaState saved = ws.save();
  for (const char* name : {kValues, kValues1}) {
    const suite::CatalogueEntry* e = rt.catalogue().find(name);
    if (!e) continue;
    std::string file;
    try {
      file = rt.catalogue().tableFile(*e);
    } catch (const core::Error& err) {
      res = {false, {}, name, core::errorText(err)};
      break;
    }
    const bool wasOpen = ws.find(e->alias) != nullptr;
    // The exclusive open below cannot share the table with this program's own open area.
    if (wasOpen) rt.CLOSE_SET_(e->alias);
    std::string error;
    bool changed = false;
    try {
      auto t = dbf::Table::open(file, dbf::Share::Exclusive);
      dbf::Structure s = t->structure();
      if (adjust(s, items, drop)) {
        changed = true;
        dbf::rebuildTable(*t, s);
      }
    } catch (const dbf::NotDurableError& err) {
      // The rebuild did take place, so the table still has to be reindexed; the doubt is told
      // without counting as a failure.
      changed = true;
      rt.message({"Tabela " + std::string(name) + " zostal`a przebudowana, ale zmiana mox`e nie byc` trwal`a !",
                  core::errorText(err)});
    } catch (const std::exception& err) {
      error = core::errorText(err);
    }
    if (changed && error.empty()) {
      res.changed.push_back(name);
      suite::Runtime::QuietOpen quiet(rt);
      if (!rt.REINDEKS(false, false, true, name, name)) error = "Nie odbudowano indekso`w tabeli " + std::string(name);
    }
    // The reopening is tried even after an error, since it stands before the error test; the
    // earlier error is then the one kept.
    if (wasOpen && reopen && !rt.OPEN_SET_(name, "E") && error.empty())
      error = "Tabela " + std::string(name) + " nie zostal`a ponownie otwarta";
    if (!error.empty()) {
      res = {false, res.changed, name, error};
      break;
    }
  }
  ws.setSelected(saved.area);
  if (!res.ok) rt.message({"Przebudowa tabeli " + res.table + " nie powiodl`a sie` !", res.reason});
  return res;
}

}  // namespace monthly

namespace monthly {

// Accepts "999:99" or "99.9" and refuses "9.9.9" for its second separator. Blanks are allowed, and
// an entirely blank format is refused only when the column is not 0.
std::optional<std::vector<std::string>> formatProblem(std::string_view format, double column) {
  int separators = 0;
  bool ok = true;
  for (char c : format) {
    if (c != '9' && c != '.' && c != ':' && c != ' ') {
      ok = false;
      break;
    }
    separators += c == '.' || c == ':';
  }
  if (!ok || separators > 1)
    return std::vector<std::string>{"Niepoprawny format. Moga` wysta`pic` znaki \"9\" i znak \".\" lub \":\""};
  if (core::TRIM(format).empty() && column != 0) return std::vector<std::string>{"Pusty format!"};
  return std::nullopt;
}

// A days heading requires an hours heading, but not the other way round.
std::optional<std::vector<std::string>> headingProblem(bool daysHeadingFilled, std::string_view hoursHeading) {
  if (!daysHeadingFilled || !core::TRIM(hoursHeading).empty()) return std::nullopt;
  return std::vector<std::string>{"W przypadku wypel`nienia pola:", "\"Mies.roczna  karta. DNI - Skro`t\",",
                                  "pole \"Mies.roczna  karta.GODZINY - Skro`t\"", "tex` powinno byc` wypel`nione!"};
}

std::optional<std::vector<std::string>> hoursFormatProblem(std::string_view format, double column,
                                                            std::string_view heading) {
  // Without an hours heading the format is not checked at all.
  if (core::TRIM(heading).empty()) return std::nullopt;
  if (core::TRIM(format).empty() && column != 0)
    return std::vector<std::string>{"Jex`eli jest wypel`nione pole:", "\"Mies. roczna karta.Godziny - Skro`t\",",
                                    "oraz kolejnos`c` dla tego pola,", "wo`wczas format nie mox`e byc` pusty!"};
  // Column 0 is passed because a blank format has been dealt with above, leaving only the
  // characters and separators to check.
  return formatProblem(format, 0);
}

}  // namespace monthly
