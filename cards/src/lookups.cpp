/*
 * Lets the user pick an employee's surname or a status name from a window. surnameRows and
 * statusRows read their table into rows that hold the label shown, the value returned and a key
 * for typed search; pickLookup shows such rows and returns the chosen value, or an empty one when
 * there is no choice. The tables are read in full before the window opens, so browsing works on
 * the rows alone.
 */
#include "cards/lookups.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "context/app.hpp"
#include "suite/employees.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/list_keys.hpp"
#include "ui/screen.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/tbrowse.hpp"

namespace cards {

using core::Value;

namespace {

std::string fieldText(dbf::Area& a, const char* name) {
  // A field the table lacks, or one that is neither text nor number, reads as empty text.
  if (a.fieldPos(name) <= 0) return {};
  const Value v = a.get(name);
  return v.isString() ? v.str() : v.isNumber() ? core::ALLTRIM(core::STR(v.num())) : std::string();
}

}  // namespace

std::vector<LookupRow> surnameRows(context::App& app) {
  std::vector<LookupRow> rows;
  dbf::Area* main = app.ws.find("MAIN");
  if (!main) return rows;
  dbf::KeepPlace keep(app.ws, *main);
  suite::DivisionRights rights;
  main->setOrder(0);
  for (main->goTop(); !main->eof(); main->skip()) {
    // The check is made with MAIN standing on the employee in question, so those who fail it are
    // left out of the list.
    if (!suite::SPRMAINUPR(app.rt, rights)) continue;
    const std::string surname = fieldText(*main, "nazwisko"), name = fieldText(*main, "imie");
    // The surname is padded to 25 in the key so that first names are compared only among equal
    // surnames, and a short surname sorts before a longer one that begins with it.
    rows.push_back({core::padRightDisplay(core::RTRIM(surname), 25) + " " + core::padRightDisplay(core::RTRIM(name), 12) +
                        " " + core::padLeftDisplay(core::ALLTRIM(fieldText(*main, "nr_prac")), 5),
                    core::RTRIM(surname), core::PL_(core::PADR(surname, 25) + name)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const LookupRow& a, const LookupRow& browse) { return a.key < browse.key; });
  return rows;
}

std::vector<LookupRow> statusRows(context::App& app) {
  std::vector<LookupRow> rows;
  // Declared before keep, so keep is destroyed first, while a table opened here is still open.
  std::optional<suite::TableSet> set;
  if (!app.ws.find("STATUS")) {
    set.emplace(app.rt, "STATUS", "S");
    if (!*set) return rows;
  }
  dbf::Area& st = *app.ws.find("STATUS");
  dbf::KeepPlace keep(app.ws, st);
  st.setOrder(0);
  std::vector<std::pair<double, LookupRow>> found;
  for (st.goTop(); !st.eof(); st.skip()) {
    const Value code = st.fieldPos("kod_stat") > 0 ? st.get("kod_stat") : Value();
    const std::string name = fieldText(st, "nazwa_stat");
    if (!code.isNumber() || core::TRIM(name).empty()) continue;
    // The key is the name, so typed letters match the name although the label begins with the
    // code.
    found.push_back({code.num(), {core::STR(code.num(), 3, 0) + "  " + core::RTRIM(name), core::RTRIM(name), core::PL_(name)}});
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
  for (auto& f : found) rows.push_back(std::move(f.second));
  return rows;
}

Value pickLookup(context::App& app, const std::string& title, const std::vector<LookupRow>& rows) {
  if (rows.empty()) return Value();
  std::size_t width = core::displayWidth(title) + 2;
  for (const LookupRow& r : rows) width = std::max(width, core::displayWidth(r.label));
  const int w = static_cast<int>(std::min<std::size_t>(width, 76));
  const int top = 5, bottom = std::min(top + 1 + static_cast<int>(rows.size()), top + 13);
  const int left = std::max(1, (80 - w - 2) / 2), right = left + w + 1;
  int chosen = 0;
  {
    ui::Screen screen(app.ui);
    screen.openWindow(ui::kStyleTitled, top, left, bottom, right, title, ui::kSetChoice);
    int pos = 1;
    ui::Browse browse(app.ui, top + 1, left + 1, bottom - 1, right - 1);
    ui::attachArray(browse, [&rows] { return rows.size(); }, pos);
    browse.addColumn({"", [&] { return Value(rows[static_cast<std::size_t>(pos - 1)].label); }, w, "", {}, "", ""});
    ui::TypeAhead typing([&rows](const std::string& typed) {
      // The typed text goes through PL_ as the keys did, so both sides compare alike. The index
      // returned counts from zero, while pos counts from one.
      const std::string want = core::PL_(typed);
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key.compare(0, want.size(), want) == 0) return static_cast<int>(i);
      return -1;
    });
    // the letters typed find a row
    std::vector<int> typed{term::key::Backspace};
    for (int k = 32; k <= 255; ++k) typed.push_back(k);
    screen.keys()
        .quiet(std::move(typed),
               [&](int k) {
                 if (typing.key(k, pos)) browse.refreshAll();
                 return ui::Next::Go;
               })
        .add({term::key::Enter}, "Enter", "wybo`r",
             [&](int) {
               chosen = pos;
               return ui::Next::Stop;
             })
        .exit({term::key::Esc}, "Esc", "rezygnacja");
    screen.marks = false;
    screen.run(&browse);
  }
  // Leaves Enter or Esc as the last key for the caller, set once the window's Screen is gone.
  app.ui.console().setLastKey(chosen ? term::key::Enter : term::key::Esc);
  return chosen ? Value(rows[static_cast<std::size_t>(chosen - 1)].value) : Value();
}

Value my_wyb_prac(context::App& app) { return pickLookup(app, "Pracownicy wg nazwiska", surnameRows(app)); }

Value daj_st(context::App& app) { return pickLookup(app, "Status pracownika", statusRows(app)); }

}  // namespace cards
