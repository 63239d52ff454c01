#include "calendars/day_hours.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "calendars/hours.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "context/app.hpp"
#include "suite/company.hpp"
#include "month_rows.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/form_hot_keys.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/pick_list.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"

namespace calendars {

namespace key = term::key;
using core::Value;

namespace {

const std::string kNoKind(3, ' ');
constexpr int kCtrlF4 = key::CtrlF(4);
constexpr int kFirstRow = 3;  // day numbers of the first week

std::string twoDigits(double v) { return core::PADL(std::to_string(static_cast<long>(std::abs(v))), 2, '0'); }

int weekday(int y, int m, int d) {
  const int dow = core::DOW(core::makeDate(y, m, d));
  return dow == 1 ? 7 : dow - 1;
}

std::string monthName(const context::App& app, int m) {
  return core::ALLTRIM(ui::monthName(app.vars, m).value_or(""));
}

// One month form of one position.
struct Position {
  std::vector<std::string> gdz, kd;  // hours text and kind of each day
};

// The editors of one month while the basic form is open.
struct Editor {
  Editor(context::App& a, suite::Runtime& r, YearGrid& grid) : app(a), rt(r), g(grid) {}
  context::App& app;
  suite::Runtime& rt;
  YearGrid& g;
  int rok = 0, month = 0, days = 0;
  std::string nr;
  int ktora_tab = 1;
  const int kk = 10, szer = 5, odst = 3;
  Position basic, extra;
  bool extraOpen = false;

  Position& pos() { return ktora_tab == 1 ? basic : extra; }
  // The grid's month rows: the forms load from them, and a form's save,
  // written at once, is held there as stored.
  MonthRows& rows() { return *g.rows; }
  MonthRows::Position table() const { return ktora_tab == 1 ? MonthRows::kBasic : MonthRows::kExtra; }
  bool twoPositions() const { return app.flag("wz_2poz1dz"); }
  bool kindsShown() const { return !core::ALLTRIM(app.text("symbol_obd")).empty(); }
  std::string symbol(std::string_view kind) {
    return suite::ROWNAJ_L(suite::Dictionaries(rt).DAJ_SL_KAL(kind, false, false), 5);
  }
  // Screen place of day d's field.
  int fieldRow(int d) const {
    const int first = weekday(rok, month, 1);
    return kFirstRow + 3 * ((d - 1 + first - 1) / 7) + 1;
  }
  int fieldCol(int d) const { return kk + (weekday(rok, month, d) - 1) * (szer + odst) + 3; }
  int activeDay() const {
    const ui::Get* a = app.reader.active();
    return a && a->cargo.isNumber() ? static_cast<int>(a->cargo.num()) : 0;
  }
};

void AKT_KD_GDZ(Editor& e, int n, const std::string& kind) {
  if (!e.kindsShown() || n < 1 || n > e.days) return;
  e.app.ui.say(e.fieldRow(n) + 1, e.fieldCol(n), e.symbol(kind), e.app.ui.color(ui::kSetDialog, 1));
}

bool KOD_OK(Editor& e, int n, const std::vector<std::string>& b, const std::vector<std::string>* a) {
  std::vector<std::string> stored;
  if (!a) {
    if (!e.rows().has(MonthRows::kExtra, e.month)) return true;
    for (std::size_t d = 1; d <= b.size(); ++d)
      stored.push_back(core::textOr(e.rows().get(MonthRows::kExtra, e.month, "kod_" + std::to_string(d))));
    a = &stored;
  }
  const auto i = static_cast<std::size_t>(n - 1);
  if (n < 1 || i >= b.size() || i >= a->size()) return true;
  const std::string& x = b[i];
  const std::string& y = (*a)[i];
  if (!core::ALLTRIM(x).empty() && !core::ALLTRIM(y).empty() && x == y) {
    e.app.message("Rodzaj godzin dodatkowych musi byc` ro`x`ny od godzin podstawowych !", 3);
    return false;
  }
  return true;
}

std::string WSKAZ_K_G(Editor& e, const std::string& k1, const std::string& k2, const std::string& k3) {
  const std::string ob = e.app.text("symbol_ob");
  auto set = [](const std::string& k) { return !core::ALLTRIM(k).empty(); };
  if (!set(k1) && !set(k2) && !set(k3)) return ob;
  suite::Dictionaries dict(e.rt);
  std::vector<std::string> codes{ob};
  std::vector<std::string> texts{core::ALLTRIM(dict.DAJ_SL_KAL(ob, false, true)) + "  <Godz.podstawowe>"};
  if (set(k1)) {
    codes.push_back(k1);
    if (set(k2)) {
      codes.push_back(k2);
      if (set(k3)) codes.push_back(k3);
    }
  }
  for (std::size_t i = 1; i < codes.size(); ++i) texts.push_back(core::ALLTRIM(dict.DAJ_SL_KAL(codes[i], false, true)));
  ui::Ui& ui = e.app.ui;
  term::Screen& s = ui.screen();
  const int cr = s.cursorRow(), cc = s.cursorCol();
  const std::string title = "Wybierz godziny pracy";
  int width = ui::shownWidth(title);
  for (const auto& t : texts) width = std::max(width, ui::shownWidth(t));
  width += 2;
  const int count = static_cast<int>(texts.size());
  const int top = std::min(cr + 1, 22 - count), left = std::min(cc, 78 - width);
  const int pick = ui::pickText(ui, title, texts, top, left, width);
  s.setCursor(cr, cc);
  return pick > 0 ? codes[static_cast<std::size_t>(pick - 1)] : ob;
}

// What a refused hours entry says.
std::string hoursRefusal(bool checkHours) {
  return checkHours ? "Dozwolony czas: od 00:00 do 24:00, minuty od 00 do 59 !" : "Dozwolone minuty: od 00 do 59 !";
}

bool okGdzForm(Editor& e, const std::string& t, bool h, bool k) {
  bool valid = OK_GDZ(t, h);
  if (!valid) e.app.message(hoursRefusal(h), 3);
  const int n = e.activeDay();
  if (k && valid && n >= 1 && n <= e.days) {
    std::string& kind = e.pos().kd[static_cast<std::size_t>(n - 1)];
    const double minutes = ZAM_MIN(t);
    if (minutes == 0) kind = kNoKind;
    AKT_KD_GDZ(e, n, kind);
    if (minutes > 0 && core::ALLTRIM(kind).empty() && (e.ktora_tab != 1 || e.twoPositions())) {
      e.app.message("Prosze` wypel`nic` rodzaj godzin pracy.", 3);
      valid = false;
    }
  }
  return valid;
}

void WYP_KD(Editor& e) {
  term::Console& con = e.app.ui.console();
  if (core::ALLTRIM(e.app.text("symbol_obd")).empty()) {
    e.app.message("Brak dodatkowych kodo`w dla godzin pracy!", 3);
    return;
  }
  const int n = e.activeDay();
  if (n >= 1 && n <= e.days) {
    const auto i = static_cast<std::size_t>(n - 1);
    if (ZAM_MIN(e.basic.gdz[i]) == 0) {
      if (e.ktora_tab != 1) {
        e.app.message("Podstawowe godziny pracy dla tego dnia sa` zerowe!", 3);
        e.extra.gdz[i] = "00:00";
      }
    } else if (e.ktora_tab != 1 && ZAM_MIN(e.extra.gdz[i]) == 0) {
      e.app.message("Dodatkowe godziny pracy dla tego dnia sa` zerowe!", 3);
    } else {
      Position& p = e.pos();
      const std::string before = p.kd[i];
      for (;;) {
        p.kd[i] = WSKAZ_K_G(e, e.g.symb1, e.g.symb2, e.g.symb3);
        if (!e.twoPositions()) break;
        if (e.ktora_tab == 1 ? KOD_OK(e, n, e.basic.kd, nullptr) : KOD_OK(e, n, e.basic.kd, &e.extra.kd)) break;
      }
      if (con.lastKey() == key::Esc) p.kd[i] = before;
      else AKT_KD_GDZ(e, n, p.kd[i]);
    }
  }
}

void WYP_KL(Editor& e) {
  ui::Ui& ui = e.app.ui;
  term::Console& con = ui.console();
  if (!ui::DECYZJA(ui, true, "Czy dokonac` wste`pnego wypel`nienia liczby godzin nominalnych ?")) return;
  dbf::Workspace& ws = e.rt.workspace();
  const int keepArea = ws.selected();
  ui::ScopedColourSet colours(ui, ui.currentSet());
  std::array<std::string, 7> values;
  const std::string nomin = e.app.text("wz_nomin");
  for (int w = 0; w < 7; ++w) values[static_cast<std::size_t>(w)] = w < 5 ? nomin : std::string("00:00");
  static constexpr const char* kDays[7] = {"Poniedzial`ek", "Wtorek", "S`roda", "Czwartek",
                                           "Pia`tek",       "Sobota", "Niedziela"};
  auto saved = ui::SAVEGETS(e.app.reader);
  const int top = 7, left = 25;
  std::optional<ui::Screen> dialog(std::in_place, ui);
  dialog->keys()
      .add({key::Enter}, "Enter", "Dalej", [](int) { return ui::Next::Go; })
      .exit({key::CtrlW}, "Ctrl_W", "Zatwierdzenie")
      .exit({key::Esc}, "Esc", "Rezygnacja");
  dialog->openWindow(ui::kStyleDialog, top, left, top + 8, left + 26, "Wpisz liczbe` godzin", ui::kSetDialog);
  dialog->showStatus();
  ui::GetList list;
  for (int w = 0; w < 7; ++w) {
    const int row = top + 1 + w;
    ui.say(row, left + 2, suite::ROWNAJ_L(kDays[w], 15), ui.color(ui::kSetDialog, 1));
    std::string& v = values[static_cast<std::size_t>(w)];
    ui::Get get = ui::Get::accessor(
        "WARTOSC[" + std::to_string(w + 1) + "]", [&v] { return Value(v); },
        [&v](const Value& x) { v = core::textOr(x); }, row, left + 18, "99:99");
    get.valid = ui::Check(core::makeBlock([](std::span<Value> a) {
      return Value(!a.empty() && a[0].isString() ? OK_GDZ(a[0].str()) : true);
    }));
    get.valid.refusal = hoursRefusal(true);
    list.push_back(std::move(get));
  }
  ui::READMODAL(e.app.reader, list);
  const bool escaped = con.lastKey() == key::Esc;
  ui::RESTGETS(e.app.reader, std::move(saved));
  dialog.reset();
  if (!escaped) {
    const std::string kind = WSKAZ_K_G(e, e.g.symb1, e.g.symb2, e.g.symb3);
    if (e.rows().make(e.table(), e.month)) {
      Position& p = e.pos();
      const term::Attr filled = ui.color(ui::kSetDialog, 5);
      for (int d = 1; d <= e.days; ++d) {
        const auto i = static_cast<std::size_t>(d - 1);
        const std::string& v = values[static_cast<std::size_t>(weekday(e.rok, e.month, d) - 1)];
        p.gdz[i] = v;
        p.kd[i] = ZAM_MIN(v) > 0 ? kind : kNoKind;
        ui.say(e.fieldRow(d), e.fieldCol(d), v, filled);
        if (e.kindsShown()) ui.say(e.fieldRow(d) + 1, e.fieldCol(d), e.symbol(p.kd[i]), ui.color(ui::kSetDialog, 1));
      }
    }
  }
  ws.select(keepArea);
  con.clearKeyboard();
}

bool ED_NOM_DOD(Editor& e);

// The keys of an hours form: Ctrl+F4 opens the additional form when the
// basic one is in front and a day has two positions.
void declareFormKeys(Editor& e, ui::Screen& screen, bool extraKey) {
  auto go = [&e](void (*fn)(Editor&)) {
    return [&e, fn](int) {
      fn(e);
      return ui::Next::Go;
    };
  };
  ui::KeyTable& keys = screen.keys();
  keys.add({key::Enter}, "Enter", "Edycja", [](int) { return ui::Next::Go; })
      .add({key::F7}, "F7", "wskax` godziny", go(WYP_KD))
      .add({key::F8}, "F8", "wypel`nianie", go(WYP_KL));
  if (extraKey)
    keys.add({kCtrlF4}, "Ctrl+F4", "tabela dodatkowa", [&e](int) {
      auto saved = ui::SAVEGETS(e.app.reader);
      ED_NOM_DOD(e);
      ui::RESTGETS(e.app.reader, std::move(saved));
      return ui::Next::Go;
    });
  keys.exit({key::CtrlW, key::Esc}, "Ctrl_W/Esc", "Wyjs`cie");
}

// Runs the form of the current position over its loaded arrays in the
// window open; true unless it ended with Esc. Its keys are those of the
// screen given, bound while the form reads.
bool runForm(Editor& e, ui::Screen& screen) {
  ui::Ui& ui = e.app.ui;
  ui::FormHotKeys bound(screen);
  screen.showStatus();
  const term::Attr norm = ui.color(ui::kSetDialog, 1), bold = ui.color(ui::kSetDialog, 2);
  static constexpr const char* kHeads[7] = {"Pn", "Wt", "S`r", "Czw", "Pt", "Sb", "Nd"};
  for (int w = 0; w < 7; ++w) ui.say(kFirstRow - 1, e.kk + w * (e.szer + e.odst) + 3, suite::CENTR(kHeads[w], 5), bold);
  Position& p = e.pos();
  ui::GetList list;
  for (int d = 1; d <= e.days; ++d) {
    const int row = e.fieldRow(d), col = e.fieldCol(d);
    ui.say(row - 1, col, core::STR(d, 5), norm);
    std::string& v = p.gdz[static_cast<std::size_t>(d - 1)];
    ui::Get get = ui::Get::accessor(
        (e.ktora_tab == 1 ? "TAB_GDZ[" : "TAB_GDZ2[") + std::to_string(d) + "]", [&v] { return Value(v); },
        [&v](const Value& x) { v = core::textOr(x); }, row, col, "99:99");
    get.cargo = Value(d);
    get.valid = ui::Check(core::makeBlock([&e](std::span<Value> a) {
      return Value(okGdzForm(e, !a.empty() ? core::textOr(a[0]) : std::string(), true, true));
    }));
    list.push_back(std::move(get));
    if (e.kindsShown()) ui.say(row + 1, col, e.symbol(p.kd[static_cast<std::size_t>(d - 1)]), norm);
  }
  term::Console& con = ui.console();
  const int cursor = term::SETCURSOR(con, 1);
  ui::READMODAL(e.app.reader, list);
  term::SETCURSOR(con, cursor);
  return con.lastKey() != key::Esc;
}

// Loads the month's row of the form's table into the position's arrays.
void load(Editor& e, Position& p) {
  p.gdz.assign(static_cast<std::size_t>(e.days), "00:00");
  p.kd.assign(static_cast<std::size_t>(e.days), kNoKind);
  for (int d = 1; d <= e.days; ++d) {
    const auto i = static_cast<std::size_t>(d - 1);
    const Value minutes = e.rows().get(e.table(), e.month, "dzien_" + std::to_string(d));
    p.gdz[i] = hoursText(minutes.isNumber() ? minutes.num() : 0);
    p.kd[i] = core::PADR(core::textOr(e.rows().get(e.table(), e.month, "kod_" + std::to_string(d))), 3);
  }
}

// The form's days into the month row of its position.
void store(Editor& e, MonthRows& rows, const Position& p) {
  for (int d = 1; d <= e.days; ++d) {
    const auto i = static_cast<std::size_t>(d - 1);
    const double minutes = ZAM_MIN(p.gdz[i]);
    rows.put(e.table(), e.month, "dzien_" + std::to_string(d), Value(minutes));
    rows.put(e.table(), e.month, "kod_" + std::to_string(d), Value(minutes > 0 ? p.kd[i] : kNoKind));
  }
}

// Writes the form's month row with the nominal hours that follow from it
// (the basic form: of both positions; the additional one: its own) as one
// group of its own, over the rows as stored now: what the grid holds unsaved
// stays the grid's. Then the grid holds them as stored, with the form's
// days. False after the message when nothing was written.
bool saveMonth(Editor& e, const Position& p) {
  const bool basic = e.ktora_tab == 1;
  try {
    MonthRows stored(e.rt, e.rok, e.nr);
    if (!stored.make(e.table(), e.month)) return false;
    store(e, stored, p);
    YearArrays totals;
    totals.rows = &stored;
    WYP_NOMIN2(e.rt, totals);
    if (basic) WYP_NOMIN(e.rt, totals);
    if (stored.write(true) == MonthRows::Written::InUse) {
      e.app.message(suite::kRecordInUse, 3);
      return false;
    }
    e.rows().takeStored(stored);
    if (!stored.failedAfter().empty())
      e.app.message(std::vector<std::string>{"Godziny zostal`y zapisane.", stored.failedAfter()}, 5);
  } catch (const core::Error& err) {
    e.app.message({core::errorText(err), "Godziny nie zostal`y zapisane."}, 5);
    return false;
  }
  store(e, e.rows(), p);
  WYP_NOMIN2(e.rt, e.g);
  if (basic) WYP_NOMIN(e.rt, e.g);
  return true;
}

// Runs the position's form until it is left with Esc (false) or saved
// (true); a save not written is told and the form goes on with what was
// typed.
bool editAndSave(Editor& e, Position& p, bool extraKey) {
  for (;;) {
    {
      ui::Screen screen(e.app.ui);
      declareFormKeys(e, screen, extraKey);
      if (!runForm(e, screen)) return false;
    }
    if (saveMonth(e, p)) return true;
  }
}

bool ED_NOM_DOD(Editor& e) {
  ui::Ui& ui = e.app.ui;
  const int before = e.ktora_tab;
  e.ktora_tab = 2;
  ui::ScopedColourSet colours(ui, ui::kSetDialog);
  dbf::Workspace& ws = e.rt.workspace();
  struct Back {
    Editor& e;
    dbf::Workspace& ws;
    int area, tab;
    ~Back() {
      ws.select(area);
      e.ktora_tab = tab;
    }
  } back{e, ws, ws.selected(), before};
  if (!e.rows().make(MonthRows::kExtra, e.month)) return false;
  load(e, e.extra);
  ui::ScopedWindow win(ui, ui::kStyleTitled, 0, 0, 23, 79,
                       "Nominalne ( dodatkowe ) godziny pracy w miesia`cu: " + monthName(e.app, e.month), ui::kSetDialog);
  editAndSave(e, e.extra, false);
  return true;
}

}  // namespace

bool OK_GDZ(std::string_view t, bool checkHours, bool withKinds, const HoursEditorSlot& editor) {
  if (withKinds && editor.open) return editor.open(std::string(t), checkHours);
  return OK_GDZ(t, checkHours);
}

std::string hoursText(double minutes) { return twoDigits(IL_GDZ(minutes)) + ":" + twoDigits(IL_MIN(minutes)); }

bool OK_GDZ(std::string_view t, bool checkHours) {
  const std::size_t colon = t.find(':');
  const double h = core::VAL(colon == std::string_view::npos ? t : t.substr(0, colon)).v;
  const double m = core::VAL(t.size() > 2 ? t.substr(t.size() - 2) : t).v;
  if (m < 0 || m >= 60) return false;
  if (!checkHours) return true;
  return h >= 0 && h * 60 + m <= 24 * 60;
}

void ZM_ST_MIES(suite::Runtime& rt, YearGrid& g, int month) {
  dbf::Workspace& ws = rt.workspace();
  const int keep = ws.selected();
  dbf::Area* rows = ws.find("WZ_GODZ");
  const bool held = g.rows && g.rows->has(MonthRows::kBasic, month);
  if (month >= 1 && month <= 12 && (held || (!g.rows && rows && !rows->eof()))) {
    const int days = core::daysInMonth(g.rok, month);
    std::string zaw = g.zaw_pola[static_cast<std::size_t>(month - 1)];
    if (zaw.size() < static_cast<std::size_t>(days)) zaw.resize(static_cast<std::size_t>(days), ' ');
    for (int d = 1; d <= days; ++d) {
      const std::string f = "dzien_" + std::to_string(d);
      const Value v = held ? g.rows->get(MonthRows::kBasic, month, f) : rows->get(f);
      zaw[static_cast<std::size_t>(d - 1)] = v.isNumber() && v.num() > 0 ? '0' : '1';
    }
    setMonthStatuses(g, month, std::move(zaw));
  }
  DNI_NOM(rt, g);
  ws.select(keep);
}

bool ED_NOMIN(context::App& app, suite::Runtime& rt, YearGrid& g, int month) {
  ui::Ui& ui = app.ui;
  dbf::Workspace& ws = rt.workspace();
  dbf::Area* wz = ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  ui::ScopedColourSet colours(ui, ui::kSetDialog);
  struct KeepArea {
    dbf::Workspace& ws;
    int area;
    ~KeepArea() { ws.select(area); }
  } keepArea{ws, ws.selected()};
  (void)month;  // the month edited is the grid's row
  Editor e(app, rt, g);
  // open for OK_GDZ with kinds and the editor's steps by name until the editor is left
  struct Open {
    HoursEditorSlot& slot;
    HoursEditorSlot before;
    Open(HoursEditorSlot& s, Editor& now) : slot(s), before(s) {
      slot.open = [&now](const std::string& t, bool h) { return okGdzForm(now, t, h, true); };
      slot.extra = [&now] {
        if (now.ktora_tab != 1) return true;  // the additional form is the one in front
        auto saved = ui::SAVEGETS(now.app.reader);
        const bool ok = ED_NOM_DOD(now);
        ui::RESTGETS(now.app.reader, std::move(saved));
        return ok;
      };
      slot.kindsDiffer = [&now](int n, const std::vector<std::string>& b, const std::vector<std::string>* a) {
        return KOD_OK(now, n, b, a);
      };
      slot.chooseKind = [&now](const std::string& k1, const std::string& k2, const std::string& k3) {
        return WSKAZ_K_G(now, k1, k2, k3);
      };
      slot.showKind = [&now](int n, const std::string& kind) { AKT_KD_GDZ(now, n, kind); };
      slot.dayKind = [&now] { WYP_KD(now); };
      slot.fillByWeekday = [&now] { WYP_KL(now); };
    }
    ~Open() { slot = std::move(before); }
  } open(app.slot<HoursEditorSlot>(), e);
  e.month = std::clamp(g.wiersz_tab, 1, 12);
  e.rok = static_cast<int>(wz->get("rok").num());
  e.nr = wz->get("nr_wz").str();
  e.days = core::daysInMonth(e.rok, e.month);
  // outside a grid the editor holds the rows itself and writes what the
  // statuses change as it closes
  std::optional<MonthRows> own;
  if (!g.rows) own.emplace(rt, e.rok, e.nr);
  struct Held {
    YearGrid& g;
    MonthRows* before;
    ~Held() { g.rows = before; }
  } held{g, g.rows};
  if (own) g.rows = &*own;
  if (!e.rows().make(MonthRows::kBasic, e.month)) return false;
  load(e, e.basic);
  {
    ui::ScopedWindow win(ui, ui::kStyleTitled, 0, 0, 23, 79,
                         "Nominalne godziny pracy w miesia`cu: " + monthName(app, e.month), ui::kSetDialog);
    if (editAndSave(e, e.basic, e.twoPositions()) &&
        ui::DECYZJA(ui, true, "Czy uaktualnic` statusy dni w miesia`cu wg wpisanych godzin ?"))
      ZM_ST_MIES(rt, g, e.month);
  }
  if (own && own->write(true) == MonthRows::Written::InUse) app.message(suite::kRecordInUse, 3);
  showMonthFigures(app, g);
  return true;
}

}  // namespace calendars
