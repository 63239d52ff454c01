/*
 * Lets the user change one column of the current DANE_KD row, with pozycja naming the column. The
 * column is first checked against the item's type, category and flags. Typed columns then go
 * through a one-field READMODAL whose check comes from the validators, while the dictionary and
 * its display kind are picked from lists. A new length or number of decimals also rebuilds the
 * category table, and the row is written only after that rebuild has succeeded. The result is true
 * when the row was written.
 */
#include <optional>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/items.hpp"
#include "dictionary/validators.hpp"
#include "dictionary/item_forms.hpp"
#include "context/app.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/pick_list.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace dictionary::detail {

using core::Value;
namespace key = term::key;

namespace {

// A value that is not logical counts as false instead of failing.
bool flag(const dbf::Area& a, std::string_view field) {
  const Value v = a.get(field);
  return v.isLogical() && v.logical();
}

// True when column p may not be edited on this row. Columns 2, 3, 9 and 10 are refused and column
// 1 is the one that ignores zmiana. Length is closed for L, D and dictionary items, decimals and
// ranges are for N only, and columns 11 and 12 need a dictionary item.
bool forbidden(const dbf::Area& dk, int p) {
  const std::string typ = core::UPPER(core::ALLTRIM(dk.text("typ")));
  const int kod_b = static_cast<int>(dk.number("kod_b"));
  const bool slownik = flag(dk, "slownik");
  const bool ld = typ == "L" || typ == "D";
  bool no = (p != 1 && !flag(dk, "zmiana")) || kod_b == 3 || kod_b == 4 || p == 2 || p == 3 || p == 9 || p == 10 ||
            (p == 4 && (ld || slownik)) || (p == 5 && typ != "N") || (p == 6 && ld) ||
            ((p == 7 || p == 8) && typ != "N") || ((p == 11 || p == 12) && !slownik);
  // The two lines from here overrule all of the tests above, zmiana included. A payroll row with
  // kod_b 3 and dlugosc 0 is refused by its category, yet its picture opens here; the ranges open
  // only for kod_b 4.
  if (p == 6 && dk.number("dlugosc") <= 0) no = false;
  if ((p == 7 || p == 8) && kod_b == 4) no = false;
  return no;
}

}  // namespace

bool MOD_DK(context::App& app, const FormLists& l, int pozycja, int kolumna) {
  dbf::Area& dk = app.ws.select("DANE_KD");
  if (dk.eof()) return false;
  if (forbidden(dk, pozycja)) {
    app.message("Edycja tego pola jest zabroniona !", 3);
    return false;
  }
  const bool typed = pozycja == 1 || (pozycja >= 4 && pozycja <= 8);
  // Optional so that the screen is set up for typed columns only, yet lives until the function
  // returns.
  std::optional<ui::Screen> form;
  if (typed) {
    form.emplace(app.ui);
    ui::readerKeys(form->keys(), app.reader);
    form->showStatus();
  }
  const int row = app.ui.screen().cursorRow();
  const CheckContext c = itemChecks(app, dk, nullptr);
  bool result = false;
  if (typed) {
    // The accessor, the check and the code that writes the row share this variable, so the check
    // sees what the reader has just stored in it.
    Value value;
    std::string picture;
    ui::Check valid;
    int col = kolumna;
    switch (pozycja) {
      case 1:
        // the name is edited and written back in its stored form
        value = Value(dk.text("nazwa"));
        picture = "@K";
        col = 2;
        valid = ui::Check(std::function<bool()>([&] { return TEST_NAZWA(c, value.str(), false); }));
        break;
      case 4:
        value = Value(dk.number("dlugosc"));
        picture = "@K 99";
        valid = ui::Check(std::function<bool()>([&] {
          return TEST_DLUGOSC(c, static_cast<int>(value.num()), dk.text("typ"), static_cast<int>(dk.number("po_kropce")));
        }));
        break;
      case 5:
        value = Value(dk.number("po_kropce"));
        picture = "@K 9";
        valid = ui::Check(std::function<bool()>([&] {
          return TEST_PO_KROPCE(c, static_cast<int>(value.num()), static_cast<int>(dk.number("dlugosc")));
        }));
        break;
      case 6: {
        const std::string s = core::STRTRAN(dk.text("szablon"), "'");
        // Two less than the field's width, which leaves room for the quotes put back around the
        // picture on saving.
        value = Value(core::PADR(s, static_cast<long>(dk.text("szablon").size()) - 2));
        picture = "@KS40";
        const int len = static_cast<int>(dk.number("dlugosc")), dec = static_cast<int>(dk.number("po_kropce"));
        // Digits allowed before the point: length 8 with 2 decimals gives 8 - 3 = 5, the point
        // taking one place. An item without a length is given 10.
        const int par1 = (len > 0 ? len : 10) - (dec > 0 ? dec + 1 : 0);
        // par1 is captured by value because it belongs to this case block, which has ended by the
        // time READMODAL calls the check; the same holds for lower in the range case.
        valid = ui::Check(std::function<bool()>([&c, &value, &dk, par1] {
          return TEST_SZABLON(c, value.str(), dk.text("typ"), par1);
        }));
        break;
      }
      default: {  // 7, 8
        const bool lower = pozycja == 7;
        value = Value(dk.number(lower ? "zakres_d" : "zakres_g"));
        picture = "@K 9 999 999 999";
        valid = ui::Check(std::function<bool()>([&c, &value, lower] { return TEST_ZAKRES(c, value.num(), lower); }));
        break;
      }
    }
    const Value before = value;
    // Follows the row to write. A MAIN rebuild can close and reopen DANE_KD, after which dk must
    // not be relied on.
    dbf::Area* item = &dk;
    ui::GetList gets;
    gets.push_back(ui::Get::accessor("WARTOSC", [&] { return value; }, [&](const Value& v) { value = v; }, row, col,
                                     picture));
    gets.back().valid = valid;
    ui::READMODAL(app.reader, gets);
    // Nothing has been written to the row yet, so leaving with Esc needs no undoing.
    if (app.ui.console().lastKey() == key::Esc) return false;
    switch (pozycja) {
      case 1:
        if (value.str() != before.str()) {
          dk.put("nazwa", Value(core::PADR(value.str(), 33)));
          result = true;
        }
        break;
      case 4:
      case 5: {
        // the column first, then the row: the same figure again mends a
        // column a break left otherwise
        const int len = static_cast<int>(pozycja == 4 ? value.num() : dk.number("dlugosc"));
        const int dec = static_cast<int>(pozycja == 5 ? value.num() : dk.number("po_kropce"));
        if ((value.num() != before.num() || !itemColumnIs(app, len, dec)) &&
            ui::DECYZJA(app.ui, false, "Czy chcesz zmodyfikowac` parametr danej kadrowej ?", 0, 0) &&
            rebuildItemColumn(app, len, dec)) {
          item = &app.ws.select("DANE_KD");  // reopened when MAIN was rebuilt
          item->put(pozycja == 4 ? "dlugosc" : "po_kropce", value);
          result = true;
        }
        break;
      }
      case 6:
        dk.put("szablon", Value("'" + core::ALLTRIM(value.str()) + "'"));
        result = true;
        break;
      default:
        if (value.num() != before.num()) {
          dk.put(pozycja == 7 ? "zakres_d" : "zakres_g", value);
          result = true;
        }
        break;
    }
    if (result) item->skip(0);
  } else if (pozycja == 11) {
    const std::string was = core::ALLTRIM(dk.text("kod_slow"));
    const std::string got = WYBOR_SL(app, l, was);
    // The picker may leave another table selected.
    app.ws.select("DANE_KD");
    if (!got.empty() && got != was) {
      dk.put("kod_slow", Value(got));
      dk.skip(0);
      result = true;
    }
  } else if (pozycja == 12) {
    const int n = static_cast<int>(l.tbl_dl.size());
    const int left = (80 - 11) / 2, right = left + 11 - 1;
    const std::string t = core::ALLTRIM(dk.text("typ_sl"));
    const int was = t.empty() ? 0 : static_cast<int>(core::VAL(t).v);
    // Without a typ_sl the list starts on 2 for mnemo items and on 1 otherwise, the same defaults
    // PODAJ_DL uses.
    const int first = !t.empty() ? was : (flag(dk, "mnemo") ? 2 : 1);
    ui::TextChoice c;
    c.style = ui::kStyleFrame;
    c.top = 14;
    c.left = left;
    c.bottom = 14 + n + 2;
    c.right = right;
    c.title = "Wybierz";
    c.set = ui::kSetDialog;
    c.listTop = 16;
    c.listLeft = 36;
    c.listBottom = 19;
    c.listRight = 42;
    c.rows = l.tbl_dl;
    c.first = first < 1 || first > n ? 1 : first;
    const int got = ui::pickText(app.ui, c);
    // was is 0 when typ_sl is blank, so confirming the suggested row still writes it.
    if (got > 0 && got != was) {
      dk.put("typ_sl", Value(std::to_string(got)));
      dk.skip(0);
      result = true;
    }
  }
  return result;
}

}  // namespace dictionary::detail
