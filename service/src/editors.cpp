// The scheme editors: the service-length scheme (STAZ_DATY) and the copy
// schemes (SCHEM_PRZEP). A list of rows with a panel naming the items of the
// current row, and a row editor whose fields step through the items that may
// stand there.
#include "service/editors.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "service/copy.hpp"
#include "service/schemes.hpp"
#include "context/app.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/param.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace service {

using core::Value;
namespace key = term::key;

namespace {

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
  std::vector<std::string> codes(std::vector<std::string> codes) const {
    if (existing()) {
      const SchemeRow& r = rows[static_cast<std::size_t>(pos - 1)];
      for (std::size_t l = 0; l < codes.size() && l < r.size(); ++l) codes[l] = r[l];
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
void runList(context::App& app, const ListScreen& s, Scheme& rows, int& poz,
             const std::function<std::string(int pos, int cell)>& cellText, const std::function<void(int pos)>& panel,
             const std::function<void(int ktory)>& edit) {
  ui::Screen screen(app.ui);
  screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, s.title, ui::kSetFull);
  screen.openWindow(ui::kStyleFrame, 2, 1, s.listBottom, 78, "", ui::kSetPane);
  screen.openWindow(ui::kStyleFrame, s.listBottom + 1, 1, 21, 78, "", ui::kSetDialog);
  screen.useColours(ui::kSetPane);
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
  screen.keys()
      .add({key::Enter, key::F4}, "Enter/F4", "Edycja",
           [&](int) {
             edit(rows.empty() ? 0 : poz);  // on an empty list: a new row
             b.refreshAll();
             return ui::Next::Go;
           })
      .add({key::Ins}, "Ins", "Dodanie",
           [&](int) {
             edit(0);
             if (rows.size() == 1) {
               poz = 1;
               b.goTop();
             }
             b.refreshAll();
             return ui::Next::Go;
           })
      .add({key::Del}, "Del", "Usunie`cie",
           [&](int) {
             if (poz >= 1 && poz <= static_cast<int>(rows.size()) &&
                 ui::DECYZJA(app.ui, true, "Czy chcesz usuna`c pozycje` ?")) {
               rows.erase(rows.begin() + (poz - 1));
               if (poz > static_cast<int>(rows.size())) --poz;
               if (poz <= 0) poz = 1;
               b.refreshAll();
             }
             return ui::Next::Go;
           })
      .exit({key::Esc}, "Esc", "Koniec",
            [&](int) { return ui::DECYZJA(app.ui, false, s.exitQuestion) ? ui::Next::Go : ui::Next::Stop; })
      .exit({key::CtrlW}, "", "");  // leaves without the question
  screen.marks = false;
  screen.idle = [&] { panel(poz); };
  screen.run(&b);
}

// Writes the labels of a panel from column 3 and returns where each value
// begins; values in the highlight colour of set 38.
std::vector<Pos> drawPanel(context::App& app, int x, const std::vector<std::pair<std::string, std::string>>& lines) {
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

// When a field of a row editor is shown and edited: always, or for a source
// that is a service length (of the service-length scheme) or a number.
enum class When { Always, Staz, Numeric };

// A panel line: its label, the row's cell it shows, the list it is edited
// with and the width of its value.
struct SchemeField {
  const char* label;
  int cell;
  std::size_t list;
  When when;
  int width;
};

// What makes a scheme editor: its texts, its panel and the rules of its
// lists. List 0 holds the sources; the others follow the source chosen.
struct SchemeKind {
  const char* newTitle;
  const char* editTitle;
  const char* takenLine;  // the last line of the message on a source already used
  const char* goOn;       // the question after Esc
  std::size_t lists;
  std::vector<SchemeField> fields;
  std::vector<std::size_t> required;  // lists that must be chosen
  bool (*source)(const Item&);
  void (*fill)(const Items& items, const Item& src, bool stazSource, std::vector<Choice>& lists);
  std::size_t answerList;  // a list of the answers Nie/Tak; lists when none
};

// The service-length scheme: list 0 the numeric candidates, the others the
// items of list 0's category (dates, a flag, a number).
const SchemeKind kStazKind{
    "Nowy schemat podl`a`czenia danych do obliczania stax`u",
    "Edycja schematu podl`a`czenia danych do obliczania stax`u",
    "istnieje jux` schemat podl`a`czenia danych do obliczania stax`u !",
    "Czy chcesz kontynuowac` edycje` ?",
    5,
    {{"Stax`: ", 1, 0, When::Always, kName},
     {"Status naliczania: ", 4, 3, When::Always, kName},
     {"Data pocza`tkowa: ", 2, 1, When::Always, kName},
     {"Data kon`cowa: ", 3, 2, When::Always, kName},
     {"Dni bezpl`atne: ", 5, 4, When::Always, kName}},
    {0, 1, 2, 3},
    [](const Item& i) { return i.typ == "N" && i.kodB > 9; },
    [](const Items& items, const Item& src, bool, std::vector<Choice>& lists) {
      for (const Item& i : items) {
        if (i.kodB != src.kodB) continue;
        if (i.typ == "D") {
          lists[1].add(i);
          lists[2].add(i);
        } else if (i.typ == "N") {
          lists[4].add(i);
        } else if (i.typ == "L") {
          lists[3].add(i);
        }
      }
    },
    5};

// A copy scheme (ustal_otab): list 1 the current items of the source's type,
// list 4 the dates of its category; a service-length source adds a second
// current item and the jubilee answer, a numeric one a single-valued number.
const SchemeKind kCopyKind{
    "Nowy schemat podl`a`czenia danych wielokrotnych",
    "Edycja schematu podl`a`czenia danych wielokrotnych",
    "istnieje jux` schemat podl`a`czenia danych wielokrotnych !",
    "Czy chcesz kontynuowac` z edycje` ?",
    6,
    {{"Dana wielokrotna: ", 1, 0, When::Always, kName},
     {"Dana aktualna: ", 2, 1, When::Always, kName},
     {"Data zmiany: ", 5, 4, When::Always, kName},
     {"Dodatkowa dana aktualna: ", 3, 2, When::Staz, kName},
     {"Dodatkowa dana jednokrotna: ", 4, 3, When::Numeric, kName},
     {"Dana do obliczania terminu jubileuszu ", 6, 5, When::Staz, 3}},
    {0, 1},
    [](const Item& i) { return i.kodB > 9; },
    [](const Items& items, const Item& src, bool stazSource, std::vector<Choice>& lists) {
      for (const Item& i : items) {
        if (i.typ == src.typ && i.kodB <= 3) lists[1].add(i);
        if (i.kodB == src.kodB && i.typ == "D") lists[4].add(i);
        if (stazSource && i.typ == src.typ && i.kodB <= 3) lists[2].add(i);
        if (src.kodB > 9 && src.typ == "N" && i.typ == "N" && (i.kodB == 1 || i.kodB == 2)) lists[3].add(i);
      }
    },
    5};

// A scheme editor: the panel and the row editor. The last argument is the
// service-length scheme a copy scheme's sources are checked against.
class SchemeEditor {
public:
  SchemeEditor(context::App& app, const SchemeKind& kind, Items items, Scheme& rows, const Scheme* staz = nullptr)
      : app_(app), kind_(kind), items_(std::move(items)), rows_(rows), staz_(staz), lists_(kind.lists) {}

  std::vector<Pos> panel(int x, bool show, int pos) {
    const bool inside = show && pos >= 1 && pos <= static_cast<int>(rows_.size());
    std::vector<std::pair<std::string, std::string>> lines;
    for (const SchemeField& f : kind_.fields)
      lines.emplace_back(f.label, inside ? cell(pos, f.cell) : std::string(static_cast<std::size_t>(f.width), ' '));
    return drawPanel(app_, x, lines);
  }
  std::string cell(int pos, int c) { return dekdane(items_, rows_, pos, c, staz_); }

  void edit(int p, int x);

private:
  bool shown(When w, const std::string& source) const {
    switch (w) {
      case When::Staz: return staz_ && czy_staz(items_, source, *staz_);
      case When::Numeric: return czy_numer(items_, source);
      default: return true;
    }
  }
  // The lists rebuilt for the codes chosen.
  void rebuild(const std::vector<std::string>& codes) {
    for (Choice& c : lists_) c.reset();
    for (const Item& i : items_)
      if (kind_.source(i)) lists_[0].add(i);
    lists_[0].choose(codes[0]);
    const std::string source = lists_[0].code();
    const auto src = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.code == source; });
    if (source != kBlankCode && src != items_.end()) {
      const bool stazSource = staz_ && std::any_of(staz_->begin(), staz_->end(), [&](const SchemeRow& r) {
                                return !r.empty() && r[0] == source;
                              });
      kind_.fill(items_, *src, stazSource, lists_);
    }
    if (kind_.answerList < lists_.size()) {
      lists_[kind_.answerList].labels = {"Nie", "Tak"};
      lists_[kind_.answerList].codes = {"Nie", "Tak"};
    }
    for (std::size_t l = 1; l < lists_.size(); ++l) lists_[l].choose(codes[l]);
  }
  std::vector<std::string> chosen() const {
    std::vector<std::string> c;
    for (const Choice& l : lists_) c.push_back(l.code());
    return c;
  }
  // The panel's values: a field the source shows in the highlight, any
  // other blank. Returns how many fields are edited.
  int showChosen(const std::vector<Pos>& at) {
    const std::string source = lists_[0].code();
    const term::Attr chosenColour = app_.ui.color(ui::kSetDialog, 5), blankColour = app_.ui.color(ui::kSetDialog, 1);
    int edited = 0;
    for (std::size_t f = 0; f < kind_.fields.size(); ++f) {
      const SchemeField& field = kind_.fields[f];
      const bool on = shown(field.when, source);
      if (on) app_.ui.say(at[f].row, at[f].col, lists_[field.list].label(), chosenColour);
      else app_.ui.say(at[f].row, at[f].col, std::string(static_cast<std::size_t>(field.width), ' '), blankColour);
      if (on) ++edited;
    }
    return edited;
  }
  bool complete() const {
    return std::all_of(kind_.required.begin(), kind_.required.end(), [&](std::size_t l) { return lists_[l].pos > 1; });
  }
  // The stored row: the items of fields not shown are left out, an answer
  // is kept.
  SchemeRow storedRow() const {
    const std::string source = lists_[0].code();
    SchemeRow row;
    for (const Choice& l : lists_) row.push_back(stored(l.code()));
    for (const SchemeField& f : kind_.fields)
      if (f.list != kind_.answerList && !shown(f.when, source)) row[f.list] = "";
    return row;
  }

  context::App& app_;
  const SchemeKind& kind_;
  Items items_;
  Scheme& rows_;
  const Scheme* staz_;
  std::vector<Choice> lists_;
};

// The row editor: each pass lets the operator change the current field
// (WYBOR_OP), and the key that ended the change goes through the key table.
void SchemeEditor::edit(int p, int x) {
  ui::Screen screen(app_.ui);
  screen.useColours(ui::kSetDialog);
  screen.openWindow(ui::kStyleTitled, x - 1, 1, x + static_cast<int>(kind_.fields.size()) + 1, 78,
                    p == 0 ? kind_.newTitle : kind_.editTitle, ui::kSetDialog);
  const std::vector<Pos> at = panel(x, false, p);
  const RowsAt target{rows_, p};
  rebuild(target.codes(std::vector<std::string>(lists_.size(), kBlankCode)));
  term::Console& con = app_.ui.console();
  int opcja = 1, fields = 1;
  bool store = false;
  showChosen(at);  // an edited row shows its values before the first key
  // the list of the field edited: the opcja-th of those the source shows
  auto current = [&]() -> std::size_t {
    const std::string source = lists_[0].code();
    int seen = 0;
    for (std::size_t f = 0; f < kind_.fields.size(); ++f)
      if (shown(kind_.fields[f].when, source) && ++seen == opcja) return f;
    return kind_.fields.size();
  };
  screen.prepare = [&] {
    rebuild(chosen());
    if (const std::size_t f = current(); f < kind_.fields.size()) pick(app_.reader, at[f], lists_[kind_.fields[f].list]);
    // the other lists follow a source changed
    rebuild(chosen());
    fields = showChosen(at);
    if (opcja > fields) opcja = fields;
    return ui::Next::Go;
  };
  screen.pendingKey = [&con]() -> std::optional<int> { return con.lastKey(); };
  auto step = [&](int k) {
    if (const std::size_t f = current(); f < kind_.fields.size()) {
      Choice& c = lists_[kind_.fields[f].list];
      const int n = static_cast<int>(c.labels.size());
      c.pos = (c.pos - 1 + (k == key::Left ? n - 1 : 1)) % n + 1;
    }
    return ui::Next::Go;
  };
  auto move = [&](int) {
    ui::INC_OPCJE(con, opcja, fields);
    return ui::Next::Go;
  };
  auto accept = [&](int) {
    if (!complete()) {
      app_.message(kIncomplete);
    } else if (target.taken(lists_[0].code())) {
      app_.message({"Brak mox`liwos`ci zapisu schematu !", "Dla danej: " + lists_[0].label(), kind_.takenLine});
    } else {
      store = true;
      return ui::Next::Stop;
    }
    term::CLEAR_KEYBOARD(con);
    return ui::Next::Go;
  };
  screen.keys()
      .add({key::Up, key::Down}, "\x18\x19", "Opcja", move)
      .quiet({key::Tab, key::ShiftTab, key::PgUp, key::PgDn}, move)
      .add({' ', key::Right}, "Spacja", "Zmiana", step)
      .quiet({key::Left}, step)
      .add({key::Enter}, "Enter", "Dalej",
           [&](int k) { return ui::INC_OPCJE(con, opcja, fields) ? accept(k) : ui::Next::Go; })
      .add({key::CtrlW}, "Ctrl_W", "Zapis", accept)
      .exit({key::Esc}, "Esc", "Rezygnacja", [&](int) {
        if (!ui::DECYZJA(app_.ui, false, kind_.goOn)) return ui::Next::Stop;
        term::CLEAR_KEYBOARD(con);
        return ui::Next::Go;
      });
  // the close key ends it unasked, the row given up
  screen.run(nullptr);
  if (store) target.store(storedRow());
}

}  // namespace

void STAZ_DATY(context::App& app) {
  if (app.rt.BLOKADA(3)) return;
  const std::optional<SchemeFile> file = loadScheme(app, kStazFile);
  if (!file) return;
  Scheme rows = widenStaz(file->rows);
  Items items = wczytaj_dane_kd(app);
  if (items.empty()) {
    app.message(kNoItems, 5);
    return;
  }
  SchemeEditor ed(app, kStazKind, std::move(items), rows);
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
      app, s, rows, poz, [&](int pos, int cell) { return ed.cell(pos, cell); }, [&](int pos) { ed.panel(15, true, pos); },
      [&](int ktory) { ed.edit(ktory, 15); });
  saveEditedScheme(app, *file, rows);
}

void SCHEM_PRZEP(context::App& app) {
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
  SchemeEditor ed(app, kCopyKind, std::move(items), rows, &staz->rows);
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
