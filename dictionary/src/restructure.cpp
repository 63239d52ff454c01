/*
 * Changes the columns of category tables as items are added, resized or dropped. Each operation
 * passes a small edit of the dbf structure to one shared routine, which finds the table through
 * BAZY_KD and the catalogue, rebuilds it under an exclusive open and reindexes it. For MAIN that
 * routine also closes and reopens the item tables, so references to DANE_KD taken before a call
 * must be looked up again after it.
 */
#include "dictionary/restructure.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"

namespace dictionary {

using core::Value;

namespace {

bool startsWithSl(const std::string& name) { return core::UPPER(core::LEFT(name, 3)) == "SL_"; }

// BAZY_KD's order and record, restored on the way out.
struct BazyPlace {
  bool open = false;
  int order = 0;
  std::uint32_t recno = 0;
};

BazyPlace rememberBazy(dbf::Workspace& ws) {
  BazyPlace p;
  if (dbf::Area* bazy = ws.find("BAZY_KD")) {
    p.open = true;
    p.order = bazy->order();
    p.recno = bazy->recno();
  }
  return p;
}

void restoreBazy(dbf::Workspace& ws, const BazyPlace& p) {
  if (!p.open) return;
  if (dbf::Area* bazy = ws.find("BAZY_KD")) {
    bazy->setOrder(p.order);
    bazy->goTo(p.recno);
  }
}

}  // namespace

// Each byte becomes two hex digits, so blanks and punctuation in a code still give a legal field
// name: "0! " becomes DK302120. The loop variable is unsigned so that bytes above 127 also print
// as two digits.
std::string columnName(std::string_view code) {
  std::string name = "DK";
  for (unsigned char c : code) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", c);
    name += hex;
  }
  return name;
}

// At least one digit must follow the prefix: KDR_7 passes, while KDR_ and KDR_7A do not.
bool isUserTableName(std::string_view name) {
  if (name.size() < 5 || core::UPPER(name.substr(0, 4)) != "KDR_") return false;
  return std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns the table name stored for the category, or an empty string when the category is unknown
// or BAZY_KD cannot be opened. BAZY_KD is closed again only if it was opened here; otherwise its
// order and record are put back.
std::string categoryTable(suite::Runtime& rt, int kodB) {
  dbf::Workspace& ws = rt.workspace();
  const dbf::AreaState saved = ws.save();
  dbf::Area* bazy = ws.find("BAZY_KD");
  const bool temp = bazy == nullptr;
  if (temp) {
    if (!rt.OPEN_SET_("BAZY_KD", "S")) return {};
    bazy = ws.find("BAZY_KD");
  }
  const int order = bazy->order();
  const std::uint32_t recno = bazy->recno();
  std::string name;
  bazy->setOrder(1);
  if (bazy->seek(Value(kodB))) name = core::ALLTRIM(bazy->text("baza"));
  if (temp) {
    rt.CLOSE_ONLY_("BAZY_KD");
  } else {
    bazy->setOrder(order);
    bazy->goTo(recno);
  }
  ws.restore(saved);
  return name;
}

// Runs change on a copy of the table's structure and rebuilds the table if it returns true; on
// false the file stays as it was and the user is told. mainStep is added to main_const after a
// successful rebuild of MAIN. The result tells whether the new structure is in place, which holds
// even if reindexing failed.
bool rebuildCategoryTable(suite::Runtime& rt, int kodB, const std::function<bool(dbf::Structure&)>& change,
                          int mainStep) {
  dbf::Workspace& ws = rt.workspace();
  const dbf::AreaState saved = ws.save();
  const BazyPlace bazy = rememberBazy(ws);
  const std::string name = core::UPPER(categoryTable(rt, kodB));
  const bool isMain = kodB == 1;
  auto fail = [&](const std::string& what, const std::string& detail) {
    rt.message({"Przebudowa tabeli " + what + " nie powiodl`a sie` !", detail});
    return false;
  };
  // Only the main tables and numbered user tables may be restructured; a category naming something
  // else stops before a file is touched.
  if (name.empty() || !(name == "MAIN" || name == "MAIN_2" || isUserTableName(name)))
    return fail(name.empty() ? std::to_string(kodB) : name, "Kategoria danych bez wl`asnej tabeli");
  const suite::CatalogueEntry* found = rt.catalogue().find(name);
  if (!found) return fail(name, "Tabela nie jest zarejestrowana w katalogu");
  std::string file;
  try {
    file = rt.catalogue().tableFile(*found);
  } catch (const core::Error& e) {
    return fail(name, core::errorText(e));
  }

  // MAIN: the item list's tables from SLOWNIK on are closed around the rebuild
  const bool reopen = isMain && rt.TEST_OPEN_("SL");
  if (reopen) rt.CLOSE_SET_("SL");

  bool ok = false;
  std::string error, notDurable;
  try {
    auto t = dbf::Table::open(file, dbf::Share::Exclusive);
    dbf::Structure s = t->structure();
    if (!change(s)) {
      error = file + ": kolumna nie istnieje lub jux` istnieje";
    } else {
      dbf::rebuildTable(*t, s);
      ok = true;
    }
  } catch (const dbf::NotDurableError& e) {
    // the new table is in place; a crash may still bring the old one back
    ok = true;
    notDurable = core::errorText(e);
  } catch (const std::exception& e) {
    error = core::errorText(e);
  }
  if (!notDurable.empty())
    rt.message({"Tabela " + name + " zostal`a przebudowana, ale zmiana mox`e nie byc` trwal`a !", notDurable});
  if (ok) {
    // A failed reindex is reported but leaves ok set: the columns have already changed, and the
    // caller must still bring the item's row into line with them.
    bool rebuilt = false;
    {
      suite::Runtime::QuietOpen quiet(rt);
      rebuilt = rt.REINDEKS(false, false, true, name, name);
    }
    if (!rebuilt) {
      // the library's reason under this option's own first line
      std::vector<std::string> lines = suite::openFailureText(rt.lastOpenFailure());
      if (lines.empty()) lines.push_back(file);
      lines[0] = "Nie odbudowano indekso`w tabeli " + name + " !";
      rt.message(lines);
    }
  }
  if (ok && isMain) {
    // A value that is not a number counts as 0, so the first added column makes it 1.
    Value& mc = rt.vars().declarePublic("main_const");
    mc = Value((mc.isNumber() ? mc.num() : 0) + mainStep);
  }
  if (reopen) {
    // Reopening starts with fresh areas, so the relations from DANE_KD are set again. If the
    // tables cannot be reopened, MFKONIEC is called.
    if (!rt.OPEN_SET_("SLOWNIK | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", "EEEEE")) rt.MFKONIEC();
    dbf::Area& dane = ws.select("DANE_KD");
    dane.setRelation(ws.select("BAZY_KD"), "kod_b");
    dane.setRelation(ws.select("SL"), "kod_slow + \"  \"");
  }
  // Comes after the reopening, because BAZY_KD may have been among the closed tables and its place
  // can only be set on an open one.
  restoreBazy(ws, bazy);
  ws.restore(saved);
  if (!ok) return fail(name, error);
  return true;
}

// Adds the column for a new item and returns its name, or nullopt when the rebuild failed. A
// dictionary item gets width 3 whatever its stated length.
std::optional<std::string> MOD_BAZE(suite::Runtime& rt, std::string_view code, int kodB, const ItemColumn& col) {
  const std::string column = columnName(code);
  dbf::FieldSpec f{column, col.type, col.dictionary ? 3 : col.len, col.dec};
  const bool done = rebuildCategoryTable(
      rt, kodB,
      [&](dbf::Structure& s) {
        const auto same = [&](const dbf::FieldSpec& x) { return core::UPPER(x.name) == column; };
        // the code is free, so the column is one an add cut short before its
        // item was written left: it is taken over, in the new item's form
        if (const auto it = std::find_if(s.begin(), s.end(), same); it != s.end()) {
          *it = f;
          return true;
        }
        if (kodB == 1) {
          // MAIN: the new column goes right before the dictionary-link columns
          auto at = std::stable_partition(s.begin(), s.end(), [](const dbf::FieldSpec& x) { return !startsWithSl(x.name); });
          s.insert(at, f);
        } else {
          s.push_back(f);
        }
        return true;
      },
      1);
  if (!done) return std::nullopt;
  return column;
}

// Changes length and decimals but not the type. A column that is not found makes the edit return
// false, so the table is not rebuilt. The step is 0 because the number of columns stays the same.
bool changeItemColumn(suite::Runtime& rt, int kodB, std::string_view column, int len, int dec) {
  const std::string want = core::UPPER(core::ALLTRIM(column));
  return rebuildCategoryTable(
      rt, kodB,
      [&](dbf::Structure& s) {
        for (auto& f : s)
          if (core::UPPER(f.name) == want) {
            f.len = len;
            f.dec = dec;
            return true;
          }
        return false;
      },
      0);
}

bool dropItemColumn(suite::Runtime& rt, int kodB, std::string_view column) {
  const std::string want = core::UPPER(core::ALLTRIM(column));
  return rebuildCategoryTable(
      rt, kodB,
      [&](dbf::Structure& s) {
        // the employee number and the dictionary-link columns are not items
        if (want == "NR_PRAC" || startsWithSl(want)) return false;
        const auto n = std::erase_if(s, [&](const dbf::FieldSpec& f) { return core::UPPER(f.name) == want; });
        // The erase has touched only the structure in memory, so returning false here still leaves
        // the table unchanged.
        return n == 1 && !s.empty();
      },
      -1);
}

// Gives the item's display width as two characters: 8 becomes " 8", zero or less " 0", and a width
// that does not fit "**". Dictionary items show the width of their display kind instead: 14 for
// kind 1, mnemoWidth for kind 2 and 10 for others.
std::string PODAJ_DL(const dbf::Area& daneKd, int mnemoWidth) {
  const Value d = daneKd.get("dlugosc");
  long value = d.isNumber() ? static_cast<long>(d.num()) : 0;
  if (value > 0) {
    const Value sl = daneKd.get("slownik");
    if (sl.isLogical() && sl.logical()) {
      const std::string typ = core::ALLTRIM(daneKd.text("typ_sl"));
      const Value mnemo = daneKd.get("mnemo");
      int kind = 1;
      // A stored kind takes precedence over mnemo, which decides only while typ_sl is blank.
      if (!typ.empty()) kind = std::atoi(typ.c_str());
      else if (mnemo.isLogical() && mnemo.logical()) kind = 2;
      value = kind == 1 ? 14 : kind == 2 ? mnemoWidth : 10;
    }
  } else {
    value = 0;
  }
  char buf[8];
  if (value < 0 || value > 99) return "**";
  std::snprintf(buf, sizeof buf, "%2ld", value);
  return buf;
}

}  // namespace dictionary
