#include "calendars/template_header.hpp"

#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employees.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/form_hot_keys.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"

namespace calendars {

using core::Value;
namespace key = term::key;

namespace {

constexpr const char* kNameRefusal = "Prosze` wpisac` nazwe` wzorca !";
// A template's year is after 1994.
std::string yearRefusal() { return ui::rangeText(Value(1995), Value(9999)); }

std::string varText(context::App& app, std::string_view name) { return app.text(name); }

bool noWord(std::string_view code) { return core::ALLTRIM(code).empty() || code.front() == '\xFF'; }

// Short symbol of a word for the entry fields: "*" for everyone.
std::string symbolOf(context::App& app, std::string_view code) {
  if (code == kEveryone) return "*";
  if (core::ALLTRIM(code).empty()) return {};
  const Value v = Value(suite::Dictionaries(app.rt).DAJ_SL_KAL(code, false, false));
  return core::TRIM(core::textOr(v));
}

// The template of `code` in `year` other than record `self`, shown as taken.
bool wordTaken(context::App& app, dbf::Area& wz, int year, std::string_view code, std::string_view symbol) {
  const std::uint32_t self = wz.recno();
  const int order = wz.order();
  wz.setOrder(2);
  const bool taken = wz.seek(Value(yearKey(year) + std::string(code))) && wz.recno() != self;
  wz.setOrder(order);
  wz.goTo(self);
  if (taken)
    ui::KOM3(app.ui,
             code == kEveryone ? "Jux` zdefiniowano wzorzec dla wszystkich w roku " + yearKey(year)
                               : "Jux` zdefiniowano wzorzec dla sl`owa " + core::TRIM(symbol) + " w roku " + yearKey(year),
             0, 0, 3);
  return taken;
}

// A word of the calendar dictionary whose short symbol begins with the text;
// SLOWNIK is left on it.
bool seekWord(context::App& app, dbf::Area& sl, std::string_view symbol) {
  const std::string dict = varText(app, "wz_sl");
  const char letter = dict.empty() ? ' ' : dict[0];
  for (sl.seek(Value(std::string(symbol))); !sl.eof() && sl.text("skrot").starts_with(symbol); sl.skip()) {
    const std::string kod = sl.text("kod");
    if (kod.size() >= 3 && kod[0] == letter && kod.substr(1, 2) != "  ") return true;
  }
  return false;
}

// The keys of a header entry: F2 (when `f2`) chooses for the field being
// read, from the dictionary or, in the name field, from the employees; its
// label says which (`f2Label`).
void declareKeys(context::App& app, ui::Screen& screen, bool f2, const char* f2Label = "wybo`r ze sl`ownika") {
  ui::KeyTable& keys = screen.keys();
  keys.add({key::Enter}, "Enter", "potwierdzenie", [](int) { return ui::Next::Go; });
  if (f2)
    keys.add({key::F2}, "F2", f2Label, [&app](int) {
      O_SLOWNIKU(app, app.reader.readVar());
      return ui::Next::Go;
    });
  keys.exit({key::Esc}, "Esc", "rezygnacja");
}

ui::Get nameGet(context::App& app, dbf::Area& wz, int row, int col) {
  const int width = wz.field(wz.fieldPos("nazwa_wz")).len;
  ui::Get field = ui::Get::field(wz, "nazwa_wz", row, col, std::string(static_cast<std::size_t>(width), 'X'));
  field.name = "WZORCE->NAZWA_WZ";
  (void)app;
  field.valid = ui::Check(std::function<bool()>([&wz] { return !core::ALLTRIM(wz.text("nazwa_wz")).empty(); }));
  field.valid.refusal = kNameRefusal;
  return field;
}

// The word field over _sl; its validation puts the chosen code into _kod_s.
ui::Get wordGet(context::App& app, int row, int col, std::size_t width, bool& checked) {
  ui::Get field = ui::Get::variable(app.vars, "_SL", row, col, std::string(width, 'X'));
  field.valid = ui::Check(std::function<bool()>([&app, &checked] {
    std::string code = varText(app, "_kod_s");
    checked = OK_SL(app, code);
    if (checked) app.var("_kod_s") = Value(code);
    return checked;
  }));
  return field;
}

// Reads the form with the screen's keys bound.
void readForm(context::App& app, ui::Screen& screen, ui::GetList& list) {
  ui::FormHotKeys bound(screen);
  screen.showStatus();
  term::Console& con = app.ui.console();
  const int cursor = term::SETCURSOR(con, ui::READINSERT(app.reader) ? 2 : 1);
  ui::READMODAL(app.reader, list);
  term::SETCURSOR(con, 0);
  (void)cursor;
}

// F2 off while a pick list is open; its binding back at the end of the scope.
class F2Off {
public:
  explicit F2Off(term::Console& con) : con_(con), old_(con.setKey(key::F2, Value())) {}
  ~F2Off() { con_.setKey(key::F2, old_); }
  F2Off(const F2Off&) = delete;
  F2Off& operator=(const F2Off&) = delete;

private:
  term::Console& con_;
  Value old_;
};

bool escaped(context::App& app) { return app.ui.console().lastKey() == key::Esc; }

void lockMessage(context::App& app) {
  ui::KOM3(app.ui, ui::Lines{"Baza wzorco`w kalendarzy jest zaje`ta na innym stanowisku.", "Spro`buj ponownie."}, 0, 0, 3);
}

}  // namespace

bool OK_SL(context::App& app, std::string& code, std::string* symbol) {
  dbf::Area* wz = app.ws.find("WZORCE");
  Value* slVar = app.vars.find("_sl");
  if (!wz || !slVar) return false;
  const int sel = app.ws.selected();
  const int year = static_cast<int>(wz->number("rok"));
  Value kept;
  if (symbol) {
    kept = *slVar;
    *slVar = Value(*symbol);
  }
  std::string sl = core::textOr(*slVar);
  bool refused = false;
  if (sl.starts_with("*")) {
    if (ui::DECYZJA(app.ui, true, "Czy przypisac` wzorzec dla wszystkich ?", 0, 0) &&
        !wordTaken(app, *wz, year, kEveryone, "*"))
      code = std::string(kEveryone);
    else
      refused = true;
  } else if (dbf::Area* dict = app.ws.find("SL")) {
    app.ws.select(dict->number());
    const int order = dict->order();
    dict->setOrder(2);
    const std::string typed = core::TRIM(sl);
    std::string chosen;
    if (!typed.empty() && seekWord(app, *dict, typed)) {
      chosen = dict->text("kod");
    } else {
      dict->setOrder(order);
      const Value v = Value(suite::Dictionaries(app.rt).POBSLOWO(8, 30, 10, varText(app, "wz_sl"), sl));
      chosen = core::textOr(v);
    }
    dict->setOrder(order);
    if (noWord(chosen) || chosen == varText(app, "PustyKod")) {
      refused = true;
    } else {
      code = chosen;
      sl = core::PADR(core::TRIM(dict->text("skrot")), static_cast<long>(std::max<std::size_t>(sl.size(), 1)));
      *slVar = Value(sl);
      refused = wordTaken(app, *wz, year, code, sl);
    }
  } else {
    refused = true;
  }
  if (symbol) {
    *symbol = core::textOr(*slVar);
    *slVar = kept;
  }
  app.ws.select(sel);
  return !refused;
}

void O_SLOWNIKU(context::App& app, std::string_view variable) {
  const std::string var = core::UPPER(variable);
  term::Console& con = app.ui.console();
  if (var == "_SL") {
    F2Off off(con);
    const int sel = app.ws.selected();
    if (dbf::Area* dict = app.ws.find("SL")) {
      app.ws.select(dict->number());
      const std::string sl = varText(app, "_sl");
      const Value v = Value(suite::Dictionaries(app.rt).POBSLOWO(8, 30, 10, varText(app, "wz_sl"), sl));
      const std::string code = core::textOr(v);
      if (!noWord(code) && code != varText(app, "PustyKod")) {
        app.var("_kod_s") = Value(code);
        app.var("_sl") = Value(core::PADR(core::TRIM(dict->text("skrot")),
                                          static_cast<long>(std::max<std::size_t>(sl.size(), 1))));
      }
    }
    app.ws.select(sel);
  } else if (var == "WZORCE->NAZWA_WZ") {
    F2Off off(con);
    const std::string name = WZ_WYB_PRAC(app);
    if (con.lastKey() != key::Esc)
      if (dbf::Area* wz = app.ws.find("WZORCE")) wz->put("nazwa_wz", Value(name));
  }
}

std::string WZ_WYB_PRAC(context::App& app) {
  dbf::Area* main = app.ws.find("MAIN");
  if (!main) return {};
  const int sel = app.ws.selected();
  const int order = main->order();
  app.ws.select(main->number());
  suite::WYB_PRAC(app.rt, "", 12);
  main->setOrder(order);
  app.ws.select(sel);
  if (main->eof()) return {};
  return core::TRIM(main->text("nazwisko")) + " " + core::TRIM(main->text("imie"));
}

bool ED_NEW_GLOBAL(context::App& app, int keyCode) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  const bool copy = keyCode == key::F8;
  const std::uint32_t rec = wz->recno();
  ui::Screen screen(app.ui);
  screen.useColours(ui::kSetDialog);
  // inside the list's two frames (columns 0-1 and 78-79)
  constexpr int kLeft = 2, kRight = 77;
  screen.openWindow(ui::kStyleFrame, 18, kLeft, 20, kRight, "", ui::kSetDialog);
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("_sl") = Value(std::string(7, ' '));
  app.vars.declarePrivate("_kod_s") = Value(wz->text("sl_kal"));
  declareKeys(app, screen, true);
  if (!copy && static_cast<int>(wz->number("rok")) == 0) {
    const Value qox = app.get("QOX_data");
    wz->put("rok", Value(core::YEAR(qox.isDate() ? qox.date() : app.today())));
  }
  std::size_t wordWidth = 7;
  if (copy) {
    const std::string symbol = symbolOf(app, wz->text("sl_kal"));
    wordWidth = std::max<std::size_t>(symbol.size(), 1);
    app.var("_sl") = Value(core::PADR(symbol, static_cast<long>(wordWidth)));
  }
  const term::Attr normal = app.ui.color(ui::kSetDialog, 1);
  const int row = 19;
  int col = app.ui.say(row, kLeft + 2, "Nazwa wzorca:", normal) + 1;
  const int nameCol = col;
  col += wz->field(wz->fieldPos("nazwa_wz")).len + 1;
  col = app.ui.say(row, col, "Rok:", normal) + 1;
  const int yearCol = col;
  const Value dictName = Value(suite::Dictionaries(app.rt).DAJ_SL_KAL(varText(app, "wz_sl"), false, true));
  col = app.ui.say(row, col + 5, core::ALLTRIM(core::textOr(dictName)) + ":", normal) + 1;
  const int wordCol = std::min(col, kRight - static_cast<int>(wordWidth));

  bool wordChecked = false;
  bool result = true;
  for (;;) {
    ui::GetList list;
    list.push_back(nameGet(app, *wz, row, nameCol));
    ui::Get year = ui::Get::field(*wz, "rok", row, yearCol, "9999");
    int yearChecked = wordChecked ? static_cast<int>(wz->number("rok")) : 0;
    year.valid = ui::Check(std::function<bool()>([&] {
      const int y = static_cast<int>(wz->number("rok"));
      if (y != yearChecked) wordChecked = false;
      return y > 1994;
    }));
    year.valid.refusal = yearRefusal();
    list.push_back(std::move(year));
    list.push_back(wordGet(app, row, wordCol, wordWidth, wordChecked));
    readForm(app, screen, list);
    wz->goTo(rec);
    if (escaped(app)) {
      // a copy's record is marked deleted until it is made: its entries go
      if (copy) wz->discard();
      else if (recLock(app)) wz->deleteRecord();
      result = false;
      break;
    }
    // the form stays until a word is checked for the template's year
    if (!wordChecked || noWord(varText(app, "_kod_s"))) continue;
    wz->put("sl_kal", Value(varText(app, "_kod_s")));
    bool numbered = false;
    std::string after;
    if (copy) {
      try {
        wz->save();
        numbered = copyTemplate(app, &after);
      } catch (const core::Error& e) {
        app.message({core::errorText(e), "Kopia wzorca nie zostal`a utworzona."}, 5);
        result = false;
        break;
      }
    } else {
      wz->commit();
      numbered = numberTemplate(app, &after);
    }
    if (numbered) tellMade(app, copy ? kTemplateCopied : kTemplateNumbered, after);
    if (!wz->table().mayWrite(rec)) {
      result = false;  // held elsewhere now: told
      break;
    }
    if (numbered) break;
    lockMessage(app);
  }
  return result;
}

void ED_GLOBAL(context::App& app, int column, int row, int col) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return;
  const std::uint32_t rec = wz->recno();
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("_sl") = Value(std::string(5, ' '));
  const std::string word = wz->text("sl_kal");
  app.vars.declarePrivate("_kod_s") = Value(word);
  if (word == kEveryone)
    app.var("_sl") = Value("*    ");
  else if (!core::ALLTRIM(word).empty())
    app.var("_sl") = Value(core::PADR(symbolOf(app, word), 5));
  // F2 acts in the name field (the employees) and the word field (the
  // dictionary)
  ui::Screen screen(app.ui);
  declareKeys(app, screen, column != 2, column == 1 ? "wybo`r pracownika" : "wybo`r ze sl`ownika");
  ui::GetList list;
  bool checked = false;
  int year = static_cast<int>(wz->number("rok"));
  const int oldYear = year;
  if (column == 1) {
    list.push_back(nameGet(app, *wz, row, col));
  } else if (column == 2) {
    ui::Get field = ui::Get::accessor(
        "ROK", [&year] { return Value(year); },
        [&year](const Value& v) { year = v.isNumber() ? static_cast<int>(v.num()) : 0; }, row, col, "9999");
    field.valid = ui::Check(std::function<bool()>([&] {
      if (!ui::RANGECHECK(app.reader, Value(year), Value(1995), Value(9999))) return false;
      return year == oldYear || noWord(word) || !wordTaken(app, *wz, year, word, symbolOf(app, word));
    }));
    list.push_back(std::move(field));
  } else {
    list.push_back(wordGet(app, row, col, 5, checked));
  }
  readForm(app, screen, list);
  wz->goTo(rec);
  if (!escaped(app)) {
    if (column == 2 && year != oldYear) {
      // the template moves with its number and month rows, or stays as it was
      try {
        std::string after;
        if (moveTemplate(app, year, &after)) tellMade(app, kTemplateMoved, after);
        else if (wz->table().mayWrite(rec)) lockMessage(app);
      } catch (const core::Error& e) {
        app.message({core::errorText(e), "Wzorzec pozostal` bez zmian."}, 5);
      }
    } else if (column >= 3 && checked && !noWord(varText(app, "_kod_s"))) {
      wz->put("sl_kal", Value(varText(app, "_kod_s")));
      wz->commit();
    }
  }
  wz->goTo(rec);
}

void ED_GLOBAL(context::App& app, int column) {
  const term::Screen& s = app.ui.screen();
  ED_GLOBAL(app, column, s.cursorRow(), s.cursorCol());
}

void ED_CZASPRAC(context::App& app, int row, int col) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return;
  ui::Screen screen(app.ui);
  screen.useColours(ui::kSetDialog);
  declareKeys(app, screen, false);
  int v[4] = {static_cast<int>(wz->number("godz_roz")), static_cast<int>(wz->number("min_roz")), static_cast<int>(wz->number("godz_zak")), static_cast<int>(wz->number("min_zak"))};
  static constexpr const char* kNames[4] = {"GODZ_ROZ", "MIN_ROZ", "GODZ_ZAK", "MIN_ZAK"};
  static constexpr int kCols[4] = {0, 3, 8, 11};
  const term::Attr sep = app.ui.color(ui::kSetDialog, 5);
  app.ui.say(row, col + 2, ":", sep);
  app.ui.say(row, col + 5, " - ", sep);
  app.ui.say(row, col + 10, ":", sep);
  ui::GetList list;
  for (int i = 0; i < 4; ++i) {
    ui::Get field = ui::Get::accessor(
        kNames[i], [&v, i] { return Value(v[i]); },
        [&v, i](const Value& x) { v[i] = x.isNumber() ? static_cast<int>(x.num()) : 0; }, row, col + kCols[i],
        "99");
    field.valid = ui::rangeCheck(app.reader, Value(0), Value(i % 2 == 0 ? 23 : 59));
    list.push_back(std::move(field));
  }
  const std::uint32_t rec = wz->recno();
  readForm(app, screen, list);
  wz->goTo(rec);
  if (!escaped(app)) {
    for (int i = 0; i < 4; ++i) wz->put(kNames[i], Value(v[i]));
    wz->commit();
  }
}

void ED_CZASPRAC(context::App& app) {
  const term::Screen& s = app.ui.screen();
  ED_CZASPRAC(app, s.cursorRow(), s.cursorCol());
}

void registerHeaderFunctions(context::App& app) {
  auto& r = app.registry;
  using C = expr::CallContext;
  auto num = [](C& c, std::size_t i, int def) { return c.arg(i).isNumber() ? static_cast<int>(c.arg(i).num()) : def; };
  r.add("ED_NEW_GLOBAL", [&app, num](C& c) { return Value(ED_NEW_GLOBAL(app, num(c, 0, -1))); },
        expr::Access::ProgramOnly);
  r.add("ED_GLOBAL", [&app, num](C& c) {
    ED_GLOBAL(app, num(c, 0, 3));
    return Value();
  }, expr::Access::ProgramOnly);
  r.add("ED_CZASPRAC", [&app](C&) {
    ED_CZASPRAC(app);
    return Value();
  }, expr::Access::ProgramOnly);
  r.add("OK_SL", [&app](C& c) {
    std::string code = core::textOr(c.ref(0));
    bool ok;
    if (c.arg(1).isString()) {
      std::string symbol = c.arg(1).str();
      ok = OK_SL(app, code, &symbol);
      if (c.byRef(1)) c.ref(1) = Value(symbol);
    } else {
      ok = OK_SL(app, code);
    }
    if (c.byRef(0)) c.ref(0) = Value(code);
    return Value(ok);
  }, expr::Access::ProgramOnly);
  r.add("O_SLOWNIKU", [&app](C& c) {
    O_SLOWNIKU(app, c.text(2));
    return Value();
  }, expr::Access::ProgramOnly);
  r.add("WZ_WYB_PRAC", [&app](C&) { return Value(WZ_WYB_PRAC(app)); }, expr::Access::ProgramOnly);
}

}  // namespace calendars
