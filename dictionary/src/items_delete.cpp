/*
 * Removes a personnel item together with what hangs on it: its rows in the ZEST_DK lists, its
 * column in the category table and its DANE_KD row. The column goes first, so a failed rebuild
 * leaves the item whole. The same code resizes a column and compares its real size with the wanted
 * one for the edit form. Because a rebuild may close and reopen DANE_KD, values are copied out
 * beforehand, and the record and selection are found again afterwards.
 */
#include <optional>

#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/items.hpp"
#include "dictionary/restructure.hpp"
#include "item_tables.hpp"
#include "context/app.hpp"
#include "suite/runtime.hpp"
#include "ui/dialogs.hpp"

namespace dictionary {

using core::Value;

namespace detail {

// Old relations are cleared first, so the function can be called again after a reopen. BAZY_KD and
// SL are put in order 1 because the relations look their keys up in the active index; a table that
// is not open is left out.
void relateItems(dbf::Workspace& ws) {
  dbf::Area* dk = ws.find("DANE_KD");
  dbf::Area* bk = ws.find("BAZY_KD");
  dbf::Area* sl = ws.find("SL");
  if (!dk) return;
  dk->clearRelations();
  if (bk) {
    bk->setOrder(1);
    dk->setRelation(*bk, "kod_b");
  }
  if (sl) {
    sl->setOrder(1);
    dk->setRelation(*sl, "kod_slow + '  '");
  }
}

}  // namespace detail

namespace {

bool flag(const dbf::Area& a, std::string_view field) {
  const Value v = a.get(field);
  return v.isLogical() && v.logical();
}

// Selects again the table selected at the start (by alias: the item
// tables may be reopened in other areas meanwhile).
struct Reselect {
  dbf::Workspace& ws;
  int area;
  std::string alias;
  explicit Reselect(dbf::Workspace& w) : ws(w), area(w.selected()), alias(w.current() ? w.current()->alias() : "") {}
  // The area number serves only when no alias was noted or its table is no longer open.
  ~Reselect() {
    if (dbf::Area* a = alias.empty() ? nullptr : ws.find(alias)) ws.select(a->number());
    else ws.setSelected(area);
  }
};

// The columns of a category's table and whether it has `column`; nullopt
// when the table cannot be read (the rebuild then tells why).
struct Columns {
  std::size_t count = 0;
  bool has = false;
  int len = 0, dec = 0;  // of the column when it has it
};
// An unknown category, a table missing from the catalogue and a failed open give the same nullopt.
// A table that was read but lacks the column gives has = false, and callers treat the two cases
// differently.
std::optional<Columns> columnsOf(suite::Runtime& rt, int kod_b, const std::string& column) {
  try {
    const std::string name = categoryTable(rt, kod_b);
    const suite::CatalogueEntry* e = name.empty() ? nullptr : rt.catalogue().find(name);
    if (!e) return std::nullopt;
    auto t = dbf::Table::open(rt.catalogue().tableFile(*e), dbf::Share::Shared);
    Columns c;
    c.count = t->fields().size();
    const int at = t->fieldIndex(column);
    c.has = at >= 0;
    if (c.has) {
      c.len = t->fields()[static_cast<std::size_t>(at)].len;
      c.dec = t->fields()[static_cast<std::size_t>(at)].dec;
    }
    return c;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Empties a user category table left with nr_prac alone.
void emptyTable(suite::Runtime& rt, int kod_b) {
  const suite::CatalogueEntry* e = rt.catalogue().find(categoryTable(rt, kod_b));
  if (!e) return;
  try {
    auto t = dbf::Table::open(rt.catalogue().tableFile(*e), dbf::Share::Exclusive);
    t->zap();
  } catch (const std::exception&) {
    return;
  }
  rt.REINDEKS(false, false, true, e->name, e->name);
}

}  // namespace

// Takes an item out of each list that holds it and closes the gap in np. Order 4 finds rows by
// item code; order 1 walks one list by kod_zs and np. With np 1, 2, 3 and the second row deleted,
// the third becomes 2.
void USUN_Z_ZEST(dbf::Workspace& ws, std::string_view kod_danej) {
  const int selected = ws.selected();
  dbf::Area& zd = ws.select("ZEST_DK");
  dbf::Area* zs = ws.find("ZESTAWY");
  const Value key(core::PADR(kod_danej, 3));
  zd.setOrder(4);
  zd.seek(key);
  while (zd.found() && !zd.eof()) {
    const double set = zd.number("kod_zs");
    zd.setOrder(1);
    zd.deleteRecord();
    zd.skip();
    // Record numbers are gathered before np is changed: np is part of the key in order 1, so
    // renumbering during the walk would move rows under it.
    std::vector<std::uint32_t> after;
    for (; !zd.eof() && zd.number("kod_zs") == set; zd.skip()) after.push_back(zd.recno());
    for (std::uint32_t r : after) {
      zd.goTo(r);
      zd.put("np", Value(zd.number("np") - 1));
      zd.skip(0);
    }
    zd.skip(0);
    // No row with np 1 after renumbering means the list is empty, so its ZESTAWY header goes too.
    // For list 5 the key is " 5" followed by "  1".
    if (!zd.seek(Value(core::STR(set, 2) + core::STR(1, 3))) && zs) {
      zs->setOrder(2);
      if (zs->seek(Value(set))) {
        zs->deleteRecord();
        zs->skip(0);
      }
    }
    zd.setOrder(4);
    zd.seek(key);
  }
  zd.pack();
  ws.setSelected(selected);
}

// Gives the current item's column the size len, dec. True also covers the cases where there is no
// column to change, so the caller may go on to write the row; false means the row must stay as it
// was.
bool rebuildItemColumn(context::App& app, int len, int dec) {
  const Reselect back(app.ws);
  dbf::Area* dk = app.ws.find("DANE_KD");
  if (!dk || dk->eof()) return false;
  const std::uint32_t rec = dk->recno();
  const int kod_b = static_cast<int>(dk->number("kod_b"));
  const std::string atrybut = core::ALLTRIM(dk->text("atrybut"));
  if (core::UPPER(core::LEFT(atrybut, 3)) == "SL_") return false;  // a dictionary link keeps its width
  if (static_cast<int>(dk->number("dlugosc")) <= 0 && len <= 0) return true;
  // An unreadable table does not stop here: the rebuild is still tried, so that it reports the
  // reason.
  const std::optional<Columns> cols = columnsOf(app.rt, kod_b, atrybut);
  // a column the table lacks leaves the table as it is
  if (cols && !cols->has) return true;
  const bool done = changeItemColumn(app.rt, kod_b, atrybut, len, dec);
  // Looked up anew, since a MAIN rebuild reopens DANE_KD and dk may no longer be valid.
  if (dbf::Area* d = app.ws.find("DANE_KD")) d->goTo(rec);
  return done;
}

// Answers true when there is nothing to compare, so MOD_DK does not offer a rebuild for an
// unchanged figure.
bool itemColumnIs(context::App& app, int len, int dec) {
  dbf::Area* dk = app.ws.find("DANE_KD");
  if (!dk || dk->eof()) return true;
  const std::optional<Columns> cols =
      columnsOf(app.rt, static_cast<int>(dk->number("kod_b")), core::ALLTRIM(dk->text("atrybut")));
  return !cols || !cols->has || (cols->len == len && cols->dec == dec);
}

// With modyfikacja set nothing is deleted: the column is rebuilt to the length and decimals
// already stored in the row, without a question.
bool USUN_DK(context::App& app, bool modyfikacja) {
  const Reselect back(app.ws);
  dbf::Area* dk = app.ws.find("DANE_KD");
  if (!dk || dk->eof()) return false;
  const unsigned long rec = dk->recno();
  const int kod_b = static_cast<int>(dk->number("kod_b"));
  const std::string atrybut = core::ALLTRIM(dk->text("atrybut"));
  const std::string kod_dk = dk->text("kod_dk");
  const int dlugosc = static_cast<int>(dk->number("dlugosc"));
  const int po_kropce = static_cast<int>(dk->number("po_kropce"));
  // zmiana protects only items that have a length. Payroll rows, with dlugosc 0 or -1, pass this
  // test, while SL_ columns are refused in both modes.
  if ((!modyfikacja && !flag(*dk, "zmiana") && dlugosc > 0) || core::UPPER(core::LEFT(atrybut, 3)) == "SL_") {
    app.message("Usunie`cie tej danej kadrowej jest zabronione !", 3);
    return false;
  }
  if (!modyfikacja && !ui::DECYZJA(app.ui, false, "Czy chcesz usuna`c` dana` kadrowa` ?", 0, 0)) return false;

  // The code was copied earlier, and the row is looked up again by number because a rebuild may
  // have reopened or moved DANE_KD.
  auto dropItem = [&] {
    USUN_Z_ZEST(app.ws, kod_dk);
    dbf::Area& d = app.ws.select("DANE_KD");
    d.goTo(static_cast<std::uint32_t>(rec));
    d.deleteRecord();
    d.skip();
  };
  // Such an item has no column of its own, so removing its rows is enough.
  if (dlugosc <= 0) {
    if (modyfikacja) return false;
    dropItem();
    return true;
  }
  if (modyfikacja) return rebuildItemColumn(app, dlugosc, po_kropce);
  suite::Runtime& rt = app.rt;
  const std::optional<Columns> cols = columnsOf(rt, kod_b, atrybut);
  // a column the table lacks leaves the table as it is
  if (!cols || cols->has) {
    const bool done = dropItemColumn(rt, kod_b, atrybut);
    if (dbf::Area* d = app.ws.find("DANE_KD")) d->goTo(static_cast<std::uint32_t>(rec));
    if (!done) return false;
    // the last item of a user category takes its records with it
    if (kod_b >= 10 && cols && cols->count <= 2) emptyTable(rt, kod_b);
  }
  dropItem();
  return true;
}

}  // namespace dictionary
