#include "calendars/templates.hpp"

#include <chrono>
#include <thread>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"

namespace calendars {

using core::Value;

namespace {

constexpr std::string_view kRowTables[] = {"WZ_GODZ", "WZ_GODZ2"};
// How long the numbering waits for the template table.
constexpr std::chrono::milliseconds kTableLockWait{3000};

std::string monthKey(int year, std::string_view nr, int month) {
  return yearKey(year) + std::string(nr) + core::STR(month, 2);
}

using RowRefs = std::vector<std::pair<dbf::Area*, std::uint32_t>>;

// The month rows of a template in the open row tables, added to `rows`.
void collectMonthRows(context::App& app, int year, std::string_view nr, RowRefs& rows) {
  for (std::string_view alias : kRowTables) {
    dbf::Area* a = app.ws.find(alias);
    if (!a) continue;
    a->setOrder(1);
    for (int m = 1; m <= 12; ++m) {
      const Value key(monthKey(year, nr, m));
      for (a->seek(key); !a->eof() && a->keyValue() == key; a->skip()) rows.emplace_back(a, a->recno());
    }
  }
}

// Locks every row, each waited for a while; when one cannot be had, those
// locked are let go: false. A lock call that fails lets them go too.
bool lockRows(const RowRefs& rows) {
  struct Taken {
    const RowRefs& rows;
    std::size_t n = 0;
    ~Taken() {
      for (std::size_t i = 0; i < n; ++i) rows[i].first->release(rows[i].second);
    }
  } taken{rows};
  for (; taken.n < rows.size(); ++taken.n) {
    auto [a, r] = rows[taken.n];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    bool ok = false;
    while (!(ok = a->lock(r, true)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ok) return false;
  }
  taken.n = 0;  // all held: the caller gives them back
  return true;
}

// The rows locked by lockRows, given back on every way out; a row's change
// not written (a write that failed) is given up, never written here.
struct HeldRows {
  const RowRefs& rows;
  ~HeldRows() {
    for (auto [a, r] : rows) a->release(r);
  }
};

// The table lock taken by tableLock, given back on every way out, writing
// nothing: a change of the template not written is given up first.
struct HeldTable {
  dbf::Area& wz;
  ~HeldTable() {
    wz.discard();
    try {
      wz.unlockAll();
    } catch (...) {
      // no bulk section is open here: nothing is left to write
    }
  }
};

// The table lock of the selected WZORCE, waited for a while.
bool tableLock(context::App& app) {
  const auto until = std::chrono::steady_clock::now() + kTableLockWait;
  for (;;) {
    if (app.rt.FILE_LOCK_()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool numberTaken(dbf::Area& wz, int year, std::string_view nr, std::uint32_t self) {
  const int order = wz.order();
  wz.setOrder(1);
  bool taken = false;
  for (wz.seek(Value(yearKey(year) + std::string(nr))); !taken && !wz.eof(); wz.skip()) {
    if (static_cast<int>(wz.number("rok")) != year || wz.text("nr_wz") != nr) break;
    taken = wz.recno() != self;
  }
  wz.setOrder(order);
  return taken;
}

}  // namespace

std::string wordName(context::App& app, std::string_view code) {
  if (code == kEveryone) return "*";
  return core::ALLTRIM(suite::Dictionaries(app.rt).DAJ_SL_KAL(code, true, true));
}

std::string yearKey(int year) { return core::STR(year, 4); }
std::string numberText(int n) { return core::STR(n, 3); }

bool recLock(context::App& app) { return app.rt.REC_LOCK_(); }

bool appendBlank(context::App& app) { return app.rt.APPE_BLAN_(); }

std::string nextNumber(dbf::Area& wz, int year, std::uint32_t self) {
  const int order = wz.order();
  wz.setOrder(1);
  int high = 0;
  for (wz.seek(Value(yearKey(year)), dbf::SeekMode::Soft); !wz.eof() && static_cast<int>(wz.number("rok")) == year; wz.skip())
    if (wz.recno() != self) high = std::max(high, static_cast<int>(core::VAL(wz.text("nr_wz")).v));
  wz.setOrder(order);
  return numberText(high + 1);
}

bool numberTemplate(context::App& app) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  dbf::KeepPlace keep(app.ws, *wz);
  const std::uint32_t rec = wz->recno();
  const int year = static_cast<int>(wz->number("rok"));
  app.ws.select(wz->number());
  const bool locked = tableLock(app);
  if (locked) {
    HeldTable held{*wz};
    const std::string nr = nextNumber(*wz, year, rec);
    wz->goTo(rec);
    wz->put("nr_wz", Value(nr));
    wz->save();
  }
  wz->goTo(rec);
  // the record was free meanwhile: another workstation may have it now
  if (!recLock(app)) app.message(suite::kRecordInUse, 3);
  return locked;
}

bool moveTemplate(context::App& app, int toYear) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  dbf::KeepPlace keep(app.ws, *wz);
  const std::uint32_t rec = wz->recno();
  const int fromYear = static_cast<int>(wz->number("rok"));
  const std::string fromNr = wz->text("nr_wz");
  app.ws.select(wz->number());
  bool moved = false;
  if (tableLock(app)) {
    HeldTable heldTable{*wz};
    wz->goTo(rec);
    std::string nr = fromNr;
    if (core::ALLTRIM(nr).empty() || numberTaken(*wz, toYear, nr, rec)) nr = nextNumber(*wz, toYear, rec);
    // rows already under the new key go; every row is locked before anything is written
    RowRefs stale, rows;
    if (!core::ALLTRIM(fromNr).empty()) {
      collectMonthRows(app, toYear, nr, stale);
      collectMonthRows(app, fromYear, fromNr, rows);
    }
    RowRefs all = stale;
    all.insert(all.end(), rows.begin(), rows.end());
    if (lockRows(all)) {
      {
        HeldRows held{all};
        for (auto [a, r] : stale) {
          a->goTo(r);
          a->deleteRecord();
        }
        for (auto [a, r] : rows) {
          a->goTo(r);
          a->put("rok", Value(toYear));
          a->put("nr_wz", Value(nr));
          a->save();
        }
      }
      wz->goTo(rec);
      wz->put("rok", Value(toYear));
      wz->put("nr_wz", Value(nr));
      wz->save();
      moved = true;
    }
    app.ws.select(wz->number());
  }
  wz->goTo(rec);
  // the record was free meanwhile: another workstation may have it now
  if (!recLock(app)) app.message(suite::kRecordInUse, 3);
  return moved;
}

bool deleteTemplate(context::App& app) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  const int sel = app.ws.selected();
  app.ws.select(wz->number());
  const std::uint32_t rec = wz->recno();
  const int year = static_cast<int>(wz->number("rok"));
  const std::string nr = wz->text("nr_wz");
  const bool had = wz->table().isLocked(rec);
  if (!recLock(app)) {
    app.ws.select(sel);
    return false;
  }
  // The template's lock taken here goes back on every way out.
  struct Held {
    dbf::Area& wz;
    std::uint32_t rec;
    bool had;
    ~Held() {
      if (!had) wz.release(rec);
    }
  } heldTemplate{*wz, rec, had};
  // every month row locked before anything goes
  RowRefs rows;
  collectMonthRows(app, year, nr, rows);
  const bool all = lockRows(rows);
  if (all) {
    {
      HeldRows held{rows};
      // a delete told failed leaves the template whole
      RowRefs records = rows;
      records.emplace_back(wz, rec);
      try {
        dbf::deleteAllOrNone(records);
      } catch (...) {
        app.ws.select(sel);
        throw;
      }
    }
    wz->skip(1);
  }
  app.ws.select(sel);
  return all;
}

bool SPR_NR_WZ(context::App& app) {
  dbf::Area* wz = app.ws.current();
  if (!wz || wz->eof()) return true;
  const std::uint32_t rec = wz->recno();
  const int order = wz->order();
  wz->setOrder(1);
  bool result = true;
  if (core::ALLTRIM(wz->text("nr_wz")).empty()) {
    const bool yes = ui::DECYZJA(app.ui, true, "Czy nadac` brakujacy numer wzorca` ?", 0, 0,
                                 {"Dla wzorca " + core::ALLTRIM(wz->text("nazwa_wz")),
                                  "nie istnieje w bazie WZORCE numer wzorca!"});
    wz->goTo(rec);
    if (yes && app.ui.console().lastKey() != term::key::Esc)
      numberTemplate(app);
    else
      result = false;
  }
  wz->setOrder(order);
  wz->goTo(rec);
  return result;
}

std::string ZNAJDZ_ST(context::App& app, core::Date date, bool message) {
  const int sel = app.ws.selected();
  std::string result = " ";
  const Value sym(suite::Dictionaries(app.rt).DAJ_SL_KAL(app.text("wz_sl"), false, false));
  const std::string symbol = core::TRIM(core::textOr(sym));
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* wz = app.ws.find("WZORCE");
  if (symbol.empty() || !main || !wz || main->fieldPos("SL_" + symbol) <= 0) return result;
  const std::string word = main->text("SL_" + symbol);
  app.ws.select(wz->number());
  wz->setOrder(2);
  const int year = core::YEAR(date);
  bool missing = true;
  bool search = true;
  if (!core::ALLTRIM(word).empty() && wz->seek(Value(yearKey(year) + word))) {
    search = false;
    missing = !SPR_NR_WZ(app);
  }
  if (search) {
    if (wz->seek(Value(yearKey(year) + std::string(kEveryone)))) {
      missing = !SPR_NR_WZ(app);
    } else {
      if (message)
        ui::KOM5(app.ui,
                 {"Pracownik nr " + core::ALLTRIM(main->text("nr_prac")) + " nie jest przypisany do x`adnego ",
                  "wzorca kalendarza lub brak wzorca na wybrany rok."},
                 std::nullopt, std::nullopt, "Uwaga !", 0.0, ui::kSetWarning);
      wz->setOrder(1);
      wz->seek(Value(yearKey(year)));
      missing = true;
    }
  }
  if (core::Value* brak = app.vars.find("brak_kalen")) *brak = Value(missing);
  if (!missing) {
    const std::string days = wz->text("mies_" + std::to_string(core::MONTH(date)));
    const auto d = static_cast<std::size_t>(core::DAY(date));
    result = d >= 1 && d <= days.size() ? days.substr(d - 1, 1) : " ";
  }
  app.ws.select(sel);
  return result;
}

void registerTemplateFunctions(context::App& app) {
  app.registry.add("ZNAJDZ_ST", [&app](expr::CallContext& c) {
    const Value& d = c.arg(0);
    const Value& m = c.arg(1);
    return Value(ZNAJDZ_ST(app, d.isDate() ? d.date() : core::Date{}, !m.isLogical() || m.logical()));
  });
}

}  // namespace calendars
