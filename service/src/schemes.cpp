/*
 * Turns the DANE_KD dictionary into item lists and lookups, and loads, checks and stores the
 * schemes that link items by their codes. In memory a scheme is rows of text cells; in its file it
 * is a list of lists, converted by schemeFromValue and schemeToValue. SchemeFile keeps the raw
 * bytes it was read from. At saving, saveEditedScheme has changedSince compare those bytes with
 * the file, so that another workstation's change is overwritten only after a question.
 */
#include "service/schemes.hpp"

#include <algorithm>
#include <cerrno>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "context/app.hpp"
#include "suite/scoped.hpp"
#include "suite/services.hpp"
#include "ui/dialogs.hpp"

namespace service {

namespace fs = std::filesystem;
using core::Value;

namespace {

// Walks DANE_KD (opened shared for the call when it is not open) from its
// first record, leaving its order and record as they were.
template <class F>
void walkItems(context::App& app, F each) {
  suite::Runtime::QuietOpen quiet(app.rt);
  // The selection is noted before the table set can change it, and is put back on both ways out.
  const int sel = app.ws.selected();
  suite::TableSet set(app.rt, "DANE_KD", "S");
  if (!set) {
    app.ws.setSelected(sel);
    return;
  }
  dbf::Area* dk = app.ws.find("DANE_KD");
  if (dk) {
    // A table that stood at its end needs no goTo: the walk finishes at the end too.
    const std::uint32_t rec = dk->eof() ? 0 : dk->recno();
    for (dk->goTop(); !dk->eof(); dk->skip()) each(*dk);
    if (rec) dk->goTo(rec);
  }
  app.ws.setSelected(sel);
}

// The schemes show an item's name on one line: the ";" that breaks it in a
// column heading is a blank here.
Item itemOf(dbf::Area& dk, std::string code) {
  return Item{suite::CHARREPL(";", core::ALLTRIM(dk.text("nazwa")), " "), std::move(code),
              core::ALLTRIM(dk.text("typ")), static_cast<int>(dk.number("kod_b"))};
}

}  // namespace

Items wczytaj_dane_kd(context::App& app) {
  Items out;
  walkItems(app, [&](dbf::Area& dk) {
    const std::string typ = core::ALLTRIM(dk.text("typ"));
    if ((typ == "N" || typ == "D" || typ == "L") && dk.number("kod_b") > 9)
      out.push_back(itemOf(dk, core::ALLTRIM(dk.text("atrybut"))));
  });
  return out;
}

Items wczytaj_obl_kd(context::App& app) {
  Items out;
  walkItems(app, [&](dbf::Area& dk) {
    const double b = dk.number("kod_b");
    // Items with kod_b 3 go by a pay code of two characters, the others by their column name; 4 to
    // 9 are left out. PADR keeps the blank of a short code, so "A" is stored as "A ".
    if (b < 3 || b >= 10) out.push_back(itemOf(dk, core::ALLTRIM(dk.text("atrybut"))));
    else if (b == 3) out.push_back(itemOf(dk, core::PADR(dk.text("kod_dk"), 2).substr(0, 2)));
  });
  return out;
}

ItemCategories readCategories(context::App& app) {
  ItemCategories c;
  walkItems(app, [&](dbf::Area& dk) {
    const int b = static_cast<int>(dk.number("kod_b"));
    const std::string col = core::UPPER_(core::ALLTRIM(dk.text("atrybut")));
    if (!col.empty()) c.byColumn.emplace(col, b);
    // The key is padded and cut just as reference() does it. A record without a pay code goes in
    // under two blanks.
    c.byPayCode.emplace(core::PADR(dk.text("kod_dk"), 2).substr(0, 2), b);
  });
  return c;
}

std::optional<int> ItemCategories::column(std::string_view name) const {
  const auto it = byColumn.find(core::UPPER_(core::ALLTRIM(name)));
  if (it == byColumn.end()) return std::nullopt;
  return it->second;
}

std::optional<int> ItemCategories::reference(std::string_view ref) const {
  // "DK..." and anything longer than three characters is a column name, the rest a pay code:
  // "H_STAZ" is looked up by column, "D1" by pay code.
  if (ref.substr(0, 2) == "DK" || ref.size() > 3) return column(ref);
  const auto it = byPayCode.find(core::PADR(ref, 2).substr(0, 2));
  // An empty reference is padded to two blanks and could match a record without a pay code, hence
  // the extra test.
  if (it == byPayCode.end() || ref.empty()) return std::nullopt;
  return it->second;
}

// Column names are trimmed, but a short code is kept as it stands, because its trailing blank
// belongs to the pay code: "A " has to match the "A " that wczytaj_obl_kd stores.
std::string codeKey(std::string_view code) {
  if (code.substr(0, 2) == "DK" || code.size() > 3) return core::ALLTRIM(code);
  return std::string(code);
}

const Item* findItem(const Items& items, std::string_view code) {
  const std::string k = codeKey(code);
  for (const Item& i : items)
    if (i.code == k) return &i;
  return nullptr;
}

// The text is 33 columns wide for an unknown code too, so that table columns stay aligned.
std::string dekdane(const Items& items, std::string_view cell) {
  const Item* i = findItem(items, cell);
  return i ? core::padRightDisplay(i->name, 33) : std::string(33, ' ');
}

// pos and cell count from 1. With staz given, cell 6 is a three-character Tak/Nie flag, shown only
// when the row's source is itself a result of the service-length scheme; a row too short to have
// the flag reads "Nie". Other cells are codes shown by item name, and a position outside the
// scheme or the row gives blanks.
std::string dekdane(const Items& items, const Scheme& scheme, int pos, int cell, const Scheme* staz) {
  const bool inside = pos >= 1 && pos <= static_cast<int>(scheme.size());
  if (cell == 6 && staz) {
    if (!inside) return "   ";
    const SchemeRow& r = scheme[static_cast<std::size_t>(pos - 1)];
    if (r.empty() || !czy_staz(items, r[0], *staz)) return "   ";
    return r.size() >= 6 && r[5] == "Tak" ? "Tak" : "Nie";
  }
  if (!inside || cell < 1) return std::string(33, ' ');
  const SchemeRow& r = scheme[static_cast<std::size_t>(pos - 1)];
  if (static_cast<std::size_t>(cell) > r.size()) return std::string(33, ' ');
  return dekdane(items, r[static_cast<std::size_t>(cell - 1)]);
}

bool czy_numer(const Items& items, std::string_view code) {
  // The code is compared exactly, without codeKey, so a cell with extra blanks does not match.
  return std::any_of(items.begin(), items.end(),
                     [&](const Item& i) { return i.kodB > 9 && i.typ == "N" && i.code == code; });
}

bool czy_staz(const Items& items, std::string_view code, const Scheme& staz) {
  if (!czy_numer(items, code)) return false;
  return std::any_of(staz.begin(), staz.end(), [&](const SchemeRow& r) { return !r.empty() && r[0] == code; });
}

// Brings rows to exactly six cells, the sixth being the Tak/Nie flag. {a, b, c, d} becomes {a, b,
// c, d, "", "Nie"}; a row of eight loses its last two cells, and one of six is unchanged.
Scheme KONW_TABPRZEP(const Scheme& scheme) {
  Scheme out;
  out.reserve(scheme.size());
  for (SchemeRow r : scheme) {
    if (r.size() < 6) {
      if (r.size() < 5) r.resize(5);
      r.push_back("Nie");
    } else {
      r.resize(6);
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Only lengthens: the added fifth cell is empty, which rowColumns takes as a row without unpaid
// days.
Scheme widenStaz(const Scheme& scheme) {
  Scheme out = scheme;
  for (SchemeRow& r : out)
    if (r.size() < 5) r.resize(5);
  return out;
}

Scheme schemeFromValue(const Value& v) {
  Scheme out;
  if (!v.isArray()) return out;
  for (const Value& row : *v.arr()) {
    SchemeRow r;
    if (row.isArray())
      for (const Value& c : *row.arr()) r.push_back(core::textOr(c));
    // A row that is not a list still adds an empty row, so the positions of the rows after it do
    // not shift.
    out.push_back(std::move(r));
  }
  return out;
}

Value schemeToValue(const Scheme& s) {
  core::Array rows;
  rows.reserve(s.size());
  for (const SchemeRow& r : s) {
    core::Array cells;
    for (const std::string& c : r) cells.emplace_back(c);
    rows.push_back(Value::array(std::move(cells)));
  }
  return Value::array(std::move(rows));
}

fs::path schemePath(context::App& app, std::string_view file) {
  return core::resolvePath(app.currentDir(), core::joinPath(app.pathKadr(), file));
}

namespace {

bool readBytes(const fs::path& path, std::string& out) {
  std::string bytes;
  if (core::fio::readAll(path.c_str(), bytes) != 0) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace

// A missing file is a success with exists false and no rows; false is kept for a file that cannot
// be read or parsed. The path is set before anything can fail, since loadScheme puts it in its
// message.
bool readScheme(const fs::path& path, SchemeFile& out, std::string& error) {
  out = SchemeFile{};
  out.path = path;
  const int found = core::fio::exists(path.c_str());
  if (found == 0) return true;
  if (found < 0 || !readBytes(path, out.bytes)) {
    error = core::errorText(core::IoError("ARYREAD", path.string(), errno));
    return false;
  }
  out.exists = true;
  try {
    const Value v = suite::arrayFromBytes(out.bytes);
    if (!v.isArray()) throw core::FormatError("ARYREAD", "not a list");
    // Checked before the conversion, because schemeFromValue would quietly turn such an entry into
    // an empty row.
    for (const Value& row : *v.arr())
      if (!row.isArray()) throw core::FormatError("ARYREAD", "not a list of rows");
    out.rows = schemeFromValue(v);
  } catch (const core::Error&) {
    error = "Plik jest uszkodzony !";
    return false;
  }
  return true;
}

std::optional<SchemeFile> loadScheme(context::App& app, std::string_view file) {
  SchemeFile f;
  std::string error;
  if (readScheme(schemePath(app, file), f, error)) return f;
  app.message({"Nie mox`na odczytac` schematu " + f.path.string() + " :", error});
  return std::nullopt;
}

// Compares contents, not file times, and counts every doubt as a change: a file that appeared,
// vanished or cannot be read gives true, so the user is asked.
bool changedSince(const SchemeFile& loaded) {
  const int found = core::fio::exists(loaded.path.c_str());
  if (found < 0) return true;
  const bool now = found == 1;
  if (now != loaded.exists) return true;
  if (!now) return false;
  std::string bytes;
  if (!readBytes(loaded.path, bytes)) return true;
  return bytes != loaded.bytes;
}

bool writeScheme(const fs::path& path, const Scheme& rows, std::string& error) {
  try {
    suite::ARYWRITE(path.string(), schemeToValue(rows));
    return true;
  } catch (const std::exception& e) {
    error = core::errorText(e);
    return false;
  }
}

// True means nothing is left to save, false that the user declined or the write failed. For a file
// that did not exist, an empty list counts as unchanged and creates no file; a list emptied from
// an existing file is written.
bool saveEditedScheme(context::App& app, const SchemeFile& loaded, const Scheme& rows) {
  // unchanged here: nothing to write (a change made elsewhere stays)
  if (loaded.exists ? rows == loaded.rows : rows.empty()) return true;
  if (changedSince(loaded) &&
      !ui::DECYZJA(app.ui, false, "Schemat zostal` zmieniony na innym stanowisku. Zapisac` zmiany ?", 0, 0,
                   {"Zapis zasta`pi zmiany wprowadzone na innym stanowisku."}))
    return false;
  std::string error;
  if (writeScheme(loaded.path, rows, error)) return true;
  app.message({"Nie zapisano schematu " + loaded.path.string() + " :", error});
  return false;
}

}  // namespace service
