// The scheme editors: the service-length scheme (STAZ_DATY) and the copy
// schemes (SCHEM_PRZEP). A list of rows with a panel naming the items of the
// current row, and a row editor whose fields step through the items that may
// stand there.
#include "service/editors.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "service/copy.hpp"
#include "service/schemes.hpp"
#include "shell/app.hpp"
#include "term/console.hpp"
#include "ui/browse_loop.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/param.hpp"
#include "ui/tbrowse.hpp"

namespace service {

using core::Value;
namespace key = term::key;

namespace {

constexpr const char* kStatus = "Enter/F4-Edycja,Ins-Dodanie,Del-Usunie`cie,Esc-Koniec";
constexpr const char* kNoItems = "Brak danych kadrowych wielokrotnych do podl`a`czenia";
constexpr const char* kIncomplete = "Nie wszystkie dane zostal`y poprawnie wybrane !";
constexpr int kName = 33;

struct Pos {
  int row = 0, col = 0;
};

// One choice list of a row editor: labels shown, codes stored, the chosen
// position (1-based).
struct Choice {
  std::vector<std::string> labels{std::string(kName, ' ')};
  std::vector<std::string> codes{kBlankCode};
  int pos = 1;
  std::string code() const { return codes[static_cast<std::size_t>(pos - 1)]; }
  std::string label() const { return labels[static_cast<std::size_t>(pos - 1)]; }
  void reset() { *this = Choice{}; }
  void add(const Item& i) {
    labels.push_back(core::padRightDisplay(i.name, kName));
    codes.push_back(i.code);
  }
  // The position of a code, or the blank entry.
  void choose(const std::string& c) {
    const auto it = std::find(codes.begin(), codes.end(), c);
    pos = it == codes.end() ? 1 : static_cast<int>(it - codes.begin()) + 1;
  }
};

// The operator's pick of a choice list at a panel position.
void pick(ui::Reader& reader, const Pos& at, Choice& c) {
  Value v(c.pos);
  ui::WYBOR_OP(reader, at.row, at.col, v, c.labels);
  if (v.isNumber()) c.pos = std::clamp(static_cast<int>(v.num()), 1, static_cast<int>(c.labels.size()));
}

// The rows a row editor works on; positions are 1-based, 0 a new row.
struct RowsAt {
  Scheme& rows;
  int pos;
  bool existing() const { return pos >= 1 && pos <= static_cast<int>(rows.size()); }
  // The row's codes over `codes` (the blanks of a new row).
  template <std::size_t N>
  std::array<std::string, N> codes(std::array<std::string, N> codes) const {
    if (existing()) {
      const SchemeRow& r = rows[static_cast<std::size_t>(pos - 1)];
      for (std::size_t l = 0; l < N && l < r.size(); ++l) codes[l] = r[l];
    }
    return codes;
  }
  // Whether another row has `source` for its first item.
  bool taken(const std::string& source) const {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (static_cast<int>(i) + 1 != pos && !rows[i].empty() && rows[i][0] == source) return true;
    return false;
  }
  void store(SchemeRow row) const {
    if (existing()) rows[static_cast<std::size_t>(pos - 1)] = std::move(row);
    else rows.push_back(std::move(row));
  }
};

// The stored form of a chosen code: the placeholders are empty.
std::string stored(const std::string& code) { return code == kBlankCode || code == "XXX" ? std::string() : code; }

struct ColumnDef {
  const char* heading;
  int cell;
  int width;
};

struct ListScreen {
  const char* title;
  const char* exitQuestion;
  int listBottom;  // last row of the list's pane
  std::vector<ColumnDef> columns;
};

// The list screen shared by both editors.
void runList(shell::App& app, const ListScreen& s, Scheme& rows, int& poz,
             const std::function<std::string(int pos, int cell)>& cellText, const std::function<void(int pos)>& panel,
             const std::function<void(int ktory)>& edit) {
  ui::KeepStatus status(app.ui);
  ui::ScopedWindow full(app.ui, ui::kStyleTitled, 0, 0, 22, 79, s.title, ui::kSetFull);
  ui::ROZWIN_(app.ui, ui::kStyleFrame, 2, 1, s.listBottom, 78, "", ui::kSetPane);
  ui::ROZWIN_(app.ui, ui::kStyleFrame, s.listBottom + 1, 1, 21, 78, "", ui::kSetDialog);
  ui::ScopedColourSet paneSet(app.ui, ui::kSetPane);
  ui::STATLINE(app.ui, kStatus);
  ui::Browse b(app.ui, 3, 2, s.listBottom - 1, 77);
  ui::attachArray(b, [&rows] { return rows.size(); }, poz);
  b.boxSeparators();
  for (const ColumnDef& d : s.columns) {
    ui::Column c;
    c.heading = d.heading;
    c.width = d.width;
    const int cell = d.cell;
    c.block = [&cellText, &poz, cell] { return Value(cellText(poz, cell)); };
    b.addColumn(std::move(c));
  }
  ui::BrowseLoop loop(b);
  loop.exitKeys = {key::CtrlW, key::Close};
  loop.marks = false;
  loop.idle = [&] { panel(poz); };
  loop.run([&](int k) {
    switch (k) {
      case key::Ins:
        edit(0);
        if (rows.size() == 1) {
          poz = 1;
          b.goTop();
        }
        b.refreshAll();
        break;
      case key::Enter:
      case key::F4:
        edit(rows.empty() ? 0 : poz);  // on an empty list: a new row
        b.refreshAll();
        break;
      case key::Del:
        if (poz >= 1 && poz <= static_cast<int>(rows.size()) &&
            ui::DECYZJA(app.ui, true, "Czy chcesz usuna`c pozycje` ?")) {
          rows.erase(rows.begin() + (poz - 1));
          if (poz > static_cast<int>(rows.size())) --poz;
          if (poz <= 0) poz = 1;
          b.refreshAll();
        }
        break;
      case key::Esc:
        if (!ui::DECYZJA(app.ui, false, s.exitQuestion)) return ui::Next::Stop;
        break;
      default: break;
    }
    return ui::Next::Go;
  });
}

// Writes the labels of a panel from column 3 and returns where each value
// begins; values in the highlight colour of set 38.
std::vector<Pos> drawPanel(shell::App& app, int x, const std::vector<std::pair<std::string, std::string>>& lines) {
  ui::ScopedColourSet set(app.ui, ui::kSetDialog);
  const term::Attr norm = app.ui.color(ui::kSetDialog, 1), hi = app.ui.color(ui::kSetDialog, 2);
  std::vector<Pos> pos;
  int row = x;
  for (const auto& [label, value] : lines) {
    ++row;
    const int col = app.ui.say(row, 3, label, norm);
    pos.push_back({row, col});
    app.ui.say(row, col, value, hi);
  }
  return pos;
}

// The service-length scheme: the panel and the row editor.
class StazEditor {
public:
  StazEditor(shell::App& app, Items items, Scheme& rows) : app_(app), items_(std::move(items)), rows_(rows) {}

  std::vector<Pos> panel(int x, bool show, int pos) {
    const bool inside = show && pos >= 1 && pos <= static_cast<int>(rows_.size());
    auto v = [&](int cell) { return inside ? dekdane(items_, rows_, pos, cell) : std::string(kName, ' '); };
    return drawPanel(app_, x,
                     {{"Stax`: ", v(1)}, {"Status naliczania: ", v(4)}, {"Data pocza`tkowa: ", v(2)},
                      {"Data kon`cowa: ", v(3)}, {"Dni bezpl`atne: ", v(5)}});
  }

  // Lists 1-5 rebuilt for the codes chosen: list 1 the numeric candidates,
  // the others the items of list 1's category.
  void rebuild(const std::array<std::string, 5>& codes) {
    for (Choice& c : lists_) c.reset();
    for (const Item& i : items_)
      if (i.typ == "N" && i.kodB > 9) lists_[0].add(i);
    lists_[0].choose(codes[0]);
    const std::string source = lists_[0].code();
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.code == source; });
    if (source != kBlankCode && it != items_.end()) {
      for (const Item& i : items_) {
        if (i.kodB != it->kodB) continue;
        if (i.typ == "D") {
          lists_[1].add(i);
          lists_[2].add(i);
        } else if (i.typ == "N") {
          lists_[4].add(i);
        } else if (i.typ == "L") {
          lists_[3].add(i);
        }
      }
    }
    for (std::size_t l = 1; l < 5; ++l) lists_[l].choose(codes[l]);
  }
  std::array<std::string, 5> chosen() const {
    std::array<std::string, 5> c;
    for (std::size_t l = 0; l < 5; ++l) c[l] = lists_[l].code();
    return c;
  }

  void edit(int ktory, int y) {
    ui::ScopedColourSet set(app_.ui, ui::kSetDialog);
    ui::ScopedWindow win(app_.ui, ui::kStyleTitled, y - 1, 1, y + 6, 78,
                         ktory == 0 ? "Nowy schemat podl`a`czenia danych do obliczania stax`u"
                                    : "Edycja schematu podl`a`czenia danych do obliczania stax`u",
                         ui::kSetDialog);
    const std::vector<Pos> at = panel(y, false, ktory);
    const RowsAt target{rows_, ktory};
    std::array<std::string, 5> blank;
    blank.fill(kBlankCode);
    rebuild(target.codes(blank));
    static constexpr std::size_t kListOf[5] = {0, 3, 1, 2, 4};  // field -> list
    term::Console& con = app_.ui.console();
    int opcja = 1;
    bool store = true;
    auto showChosen = [&] {
      const term::Attr chosenColour = app_.ui.color(ui::kSetDialog, 5);
      for (std::size_t f = 0; f < 5; ++f) app_.ui.say(at[f].row, at[f].col, lists_[kListOf[f]].label(), chosenColour);
    };
    showChosen();  // an edited row shows its values before the first key
    for (;;) {
      rebuild(chosen());
      pick(app_.reader, at[static_cast<std::size_t>(opcja - 1)], lists_[kListOf[opcja - 1]]);
      showChosen();
      if (!ui::INC_OPCJE(con, opcja, 5)) continue;
      const int k = con.lastKey();
      if (k == key::Enter || k == key::CtrlW || k == key::Close) {
        if (std::any_of(lists_.begin(), lists_.begin() + 4, [](const Choice& l) { return l.pos == 1; })) {
          app_.message(kIncomplete);
        } else if (target.taken(lists_[0].code())) {
          app_.message({"Brak mox`liwos`ci zapisu schematu !", "Dla danej: " + lists_[0].label(),
                        "istnieje jux` schemat podl`a`czenia danych do obliczania stax`u !"});
        } else {
          break;
        }
      } else if (k == key::Esc) {
        if (!ui::DECYZJA(app_.ui, false, "Czy chcesz kontynuowac` edycje` ?")) {
          store = false;
          break;
        }
      }
      term::CLEAR_KEYBOARD(con);
    }
    if (!store) return;
    SchemeRow codes;
    for (const Choice& l : lists_) codes.push_back(stored(l.code()));
    target.store(std::move(codes));
  }

  const Items& items() const { return items_; }

private:
  shell::App& app_;
  Items items_;
  Scheme& rows_;
  std::array<Choice, 5> lists_;
};

// A copy scheme: the panel and the row editor.
class CopyEditor {
public:
  CopyEditor(shell::App& app, Items items, Scheme& rows, Scheme staz)
      : app_(app), items_(std::move(items)), rows_(rows), staz_(std::move(staz)) {}

  std::vector<Pos> panel(int x, bool show, int pos) {
    const bool inside = show && pos >= 1 && pos <= static_cast<int>(rows_.size());
    auto v = [&](int cell) { return inside ? dekdane(items_, rows_, pos, cell) : std::string(kName, ' '); };
    return drawPanel(app_, x,
                     {{"Dana wielokrotna: ", v(1)}, {"Dana aktualna: ", v(2)}, {"Data zmiany: ", v(5)},
                      {"Dodatkowa dana aktualna: ", v(3)}, {"Dodatkowa dana jednokrotna: ", v(4)},
                      {"Dana do obliczania terminu jubileuszu ",
                       inside ? dekdane(items_, rows_, pos, 6, &staz_) : std::string(3, ' ')}});
  }
  std::string cell(int pos, int c) { return dekdane(items_, rows_, pos, c, c == 6 ? &staz_ : nullptr); }

  // Lists 1-6 rebuilt for the codes chosen (ustal_otab).
  void rebuild(const std::array<std::string, 6>& codes) {
    for (Choice& c : lists_) c.reset();
    for (const Item& i : items_)
      if (i.kodB > 9) lists_[0].add(i);
    lists_[0].choose(codes[0]);
    const std::string source = lists_[0].code();
    const auto src = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.code == source; });
    if (source != kBlankCode && src != items_.end()) {
      const bool stazSource =
          std::any_of(staz_.begin(), staz_.end(), [&](const SchemeRow& r) { return !r.empty() && r[0] == source; });
      for (const Item& i : items_) {
        if (i.typ == src->typ && i.kodB <= 3) lists_[1].add(i);
        if (i.kodB == src->kodB && i.typ == "D") lists_[4].add(i);
        if (stazSource && i.typ == src->typ && i.kodB <= 3) lists_[2].add(i);
        if (src->kodB > 9 && src->typ == "N" && i.typ == "N" && (i.kodB == 1 || i.kodB == 2)) lists_[3].add(i);
      }
    }
    lists_[5].labels = {"Nie", "Tak"};
    lists_[5].codes = {"Nie", "Tak"};
    for (std::size_t l = 1; l < 6; ++l) lists_[l].choose(codes[l]);
  }
  std::array<std::string, 6> chosen() const {
    std::array<std::string, 6> c;
    for (std::size_t l = 0; l < 6; ++l) c[l] = lists_[l].code();
    return c;
  }

  void edit(int p, int x) {
    ui::ScopedColourSet set(app_.ui, ui::kSetDialog);
    ui::ScopedWindow win(app_.ui, ui::kStyleTitled, x - 1, 1, x + 7, 78,
                         p == 0 ? "Nowy schemat podl`a`czenia danych wielokrotnych"
                                : "Edycja schematu podl`a`czenia danych wielokrotnych",
                         ui::kSetDialog);
    const std::vector<Pos> at = panel(x, false, p);
    const RowsAt target{rows_, p};
    std::array<std::string, 6> blank;
    blank.fill(kBlankCode);
    blank[5] = "XXX";
    rebuild(target.codes(blank));
    term::Console& con = app_.ui.console();
    int opcja = 1;
    bool store = true;
    auto showChosen = [&] {
      const bool staz = czy_staz(items_, lists_[0].code(), staz_), numeric = czy_numer(items_, lists_[0].code());
      const term::Attr chosenColour = app_.ui.color(ui::kSetDialog, 5), blankColour = app_.ui.color(ui::kSetDialog, 1);
      auto show = [&](int ln, bool on, const Choice& c, int width) {
        const Pos& w = at[static_cast<std::size_t>(ln - 1)];
        if (on) app_.ui.say(w.row, w.col, c.label(), chosenColour);
        else app_.ui.say(w.row, w.col, std::string(static_cast<std::size_t>(width), ' '), blankColour);
      };
      show(1, true, lists_[0], kName);
      show(2, true, lists_[1], kName);
      show(3, true, lists_[4], kName);
      show(4, staz, lists_[2], kName);
      show(5, numeric, lists_[3], kName);
      show(6, staz, lists_[5], 3);
      return staz ? 6 : numeric ? 4 : 3;
    };
    int fields = showChosen();  // an edited row shows its values before the first key
    for (;;) {
      rebuild(chosen());
      const std::string source = lists_[0].code();
      const bool staz = czy_staz(items_, source, staz_), numeric = czy_numer(items_, source);
      // field -> list and the panel line where it is edited
      int list = -1, line = opcja;
      switch (opcja) {
        case 1: list = 0; break;
        case 2: list = 1; break;
        case 3: list = 4; break;
        case 4:
          if (staz) list = 2;
          else if (numeric) list = 3, line = 5;
          break;
        case 5: if (staz) list = 3; break;
        case 6: if (staz) list = 5; break;
        default: break;
      }
      if (list >= 0) pick(app_.reader, at[static_cast<std::size_t>(line - 1)], lists_[static_cast<std::size_t>(list)]);
      rebuild(chosen());
      fields = showChosen();
      if (opcja > fields) opcja = fields;
      if (!ui::INC_OPCJE(con, opcja, fields)) continue;
      const int k = con.lastKey();
      if (k == key::Enter || k == key::CtrlW || k == key::Close) {
        if (lists_[0].pos > 1 && lists_[1].pos > 1) {
          if (!target.taken(lists_[0].code())) break;
          app_.message({"Brak mox`liwos`ci zapisu schematu !", "Dla danej: " + lists_[0].label(),
                        "istnieje jux` schemat podl`a`czenia danych wielokrotnych !"});
        } else {
          app_.message(kIncomplete);
        }
      } else if (k == key::Esc) {
        if (!ui::DECYZJA(app_.ui, false, "Czy chcesz kontynuowac` z edycje` ?")) {
          store = false;
          break;
        }
      }
      term::CLEAR_KEYBOARD(con);
    }
    if (!store) return;
    const std::string source = lists_[0].code();
    const bool staz = czy_staz(items_, source, staz_), numeric = czy_numer(items_, source);
    SchemeRow row;
    for (std::size_t l = 0; l < 6; ++l) row.push_back(stored(lists_[l].code()));
    if (!staz) row[2] = "";
    if (!numeric) row[3] = "";
    target.store(std::move(row));
  }

private:

  shell::App& app_;
  Items items_;
  Scheme& rows_;
  Scheme staz_;
  std::array<Choice, 6> lists_;
};

}  // namespace

void STAZ_DATY(shell::App& app) {
  if (app.rt.BLOKADA(3)) return;
  const std::optional<SchemeFile> file = loadScheme(app, kStazFile);
  if (!file) return;
  Scheme rows = widenStaz(file->rows);
  Items items = wczytaj_dane_kd(app);
  if (items.empty()) {
    app.message(kNoItems, 5);
    return;
  }
  StazEditor ed(app, std::move(items), rows);
  int poz = 1;
  const ListScreen s{"Schemat podl`a`czenia danych do obliczania stax`u",
                     "Czy chcesz kontynuowac` wprowadzanie schemato`w do obl. stax`u ?",
                     14,
                     {{"Stax`", 1, kName},
                      {"Data pocza`tkowa", 2, kName},
                      {"Data kon`cowa", 3, kName},
                      {"Status naliczania", 4, kName},
                      {"Dni bezpl`atne", 5, kName}}};
  runList(
      app, s, rows, poz, [&](int pos, int cell) { return dekdane(ed.items(), rows, pos, cell); },
      [&](int pos) { ed.panel(15, true, pos); }, [&](int ktory) { ed.edit(ktory, 15); });
  saveEditedScheme(app, *file, rows);
}

void SCHEM_PRZEP(shell::App& app) {
  if (app.rt.BLOKADA(3)) return;
  const std::string name = chooseCopyScheme(app, "Wybierz tabele` podl`a`czen` do edycji");
  const std::optional<SchemeFile> file = loadScheme(app, name);
  if (!file) return;
  const std::optional<SchemeFile> staz = loadScheme(app, kStazFile);
  if (!staz) return;
  Scheme rows = KONW_TABPRZEP(file->rows);
  Items items = wczytaj_obl_kd(app);
  if (std::none_of(items.begin(), items.end(), [](const Item& i) { return i.kodB > 9; })) {
    app.message(kNoItems, 5);
    return;
  }
  CopyEditor ed(app, std::move(items), rows, staz->rows);
  int poz = 1;
  const ListScreen s{"Schemat podl`a`czenia danych wielokrotnych",
                     "Czy chcesz kontynuowac` wprowadzanie schemato`w podl`a`czenia danych ?",
                     13,
                     {{"Dana wielokrotna", 1, kName},
                      {"Dana aktualna", 2, kName},
                      {"Data zmiany", 5, kName},
                      {"Dodatkowa dana aktualna", 3, kName},
                      {"Dodatkowa dana jednokrotna", 4, kName},
                      {"Obl. term. jubil.", 6, 3}}};
  runList(
      app, s, rows, poz, [&](int pos, int cell) { return ed.cell(pos, cell); }, [&](int pos) { ed.panel(14, true, pos); },
      [&](int p) { ed.edit(p, 14); });
  saveEditedScheme(app, *file, rows);
}

}  // namespace service
