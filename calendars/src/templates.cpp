#include "calendars/templates.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <thread>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/holidays.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "suite/services.hpp"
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

// The keys (year and number) whose month rows a change of a template
// writes are noted in this file before anything else is written, under the
// table lock; settle() takes the rows of a noted key that no live template
// has, so that what a change cut short left is removed by the next one.
using Key = std::pair<int, std::string>;

std::string journalFile(context::App& app) {
  return core::resolvePath(app.pathKadr(), "wz_zmiana.ary").string();
}

std::vector<Key> readJournal(context::App& app) {
  const std::string path = journalFile(app);
  const int found = core::fio::exists(path.c_str());
  if (found < 0) throw core::IoError("exists", path, errno);
  std::vector<Key> keys;
  if (found == 0) return keys;
  const Value v = suite::ARYREAD(path);
  if (!v.isArray()) throw core::FormatError("ARYREAD", path);
  for (const Value& k : *v.arr())
    if (k.isArray() && k.arr()->size() == 2)
      keys.emplace_back(static_cast<int>(k.arr()->at(0).num()), k.arr()->at(1).str());
  return keys;
}

void writeJournal(context::App& app, const std::vector<Key>& keys) {
  const std::string path = journalFile(app);
  if (keys.empty()) {
    if (core::fio::unlink(path.c_str()) != 0 && errno != ENOENT) throw core::IoError("unlink", path, errno);
    return;
  }
  core::Array out;
  for (const auto& [year, nr] : keys) out.push_back(Value::array({Value(year), Value(nr)}));
  suite::ARYWRITE(path, Value::array(std::move(out)));
}

// Notes the keys of a change about to be written, with those noted before.
void note(context::App& app, const std::vector<Key>& keys) {
  std::vector<Key> all = readJournal(app);
  for (const Key& k : keys)
    if (std::find(all.begin(), all.end(), k) == all.end()) all.push_back(k);
  writeJournal(app, all);
}

// A live template of the key; WZORCE keeps its order and record.
bool liveKey(dbf::Area& wz, const Key& k) {
  dbf::KeepPlace keep(wz);
  wz.setOrder(1);
  return wz.seek(Value(yearKey(k.first) + k.second));
}

// The month rows of a key that no live template has are taken; false when
// one of them is locked elsewhere.
bool sweepKey(context::App& app, dbf::Area& wz, const Key& k) {
  if (liveKey(wz, k)) return true;
  RowRefs rows;
  collectMonthRows(app, k.first, k.second, rows);
  if (!lockRows(rows)) return false;
  HeldRows held{rows};
  for (auto [a, r] : rows) {
    a->goTo(r);
    a->deleteRecord();
  }
  return true;
}

// Under the table lock: the rows of the noted keys that no live template
// has go, and the keys done leave the journal. A file call that fails is
// tried once more; what is still left stays noted for the next opener.
void settle(context::App& app, dbf::Area& wz) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      std::vector<Key> left;
      for (const Key& k : readJournal(app))
        if (!sweepKey(app, wz, k)) left.push_back(k);
      writeJournal(app, left);
      return;
    } catch (const std::exception&) {
      // the journal stays as it was, or with fewer keys
    }
  }
}

// The rows under a key about to be given to a template, left by a change
// cut short or a template deleted elsewhere, go first, so that they never
// join it; false when they could not all be taken.
bool clearKey(context::App& app, dbf::Area& wz, const Key& k) {
  try {
    return sweepKey(app, wz, k);
  } catch (const std::exception&) {
    return false;
  }
}

// Takes the current WZORCE record's lock again after the table lock went;
// told when another workstation took it meanwhile. Never throws: a record
// that cannot be read again is not locked, and nothing more is written to it.
void lockAgain(context::App& app, dbf::Area& wz, std::uint32_t rec) {
  try {
    wz.goTo(rec);
    if (!recLock(app)) app.message(suite::kRecordInUse, 3);
  } catch (const std::exception&) {
    // the change told stands as told
  }
}

// Runs change under the template table's lock (false: the lock was not
// had), a change cut short before it settled first; what change throws is
// kept in failed for the caller, who puts its place back first.
template <class F>
bool underTableLock(context::App& app, dbf::Area& wz, std::exception_ptr& failed, F change) {
  if (!tableLock(app)) return false;
  HeldTable heldTable{wz};
  try {
    settle(app, wz);
    change();
  } catch (...) {
    failed = std::current_exception();
  }
  app.ws.select(wz.number());
  return true;
}

// Writes under the journal: the keys whose rows write touches are noted
// first, and the rows no live template has go right after, whether write
// went through or failed (its failure is thrown on).
template <class F>
void noted(context::App& app, dbf::Area& wz, const std::vector<Key>& keys, F write) {
  note(app, keys);
  try {
    write();
  } catch (...) {
    settle(app, wz);
    throw;
  }
  settle(app, wz);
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
    clearKey(app, *wz, {year, nr});  // rows that stay are the grid's to write over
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
  std::exception_ptr failed;
  underTableLock(app, *wz, failed, [&] {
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
      HeldRows held{all};
      noted(app, *wz, {{fromYear, fromNr}, {toYear, nr}}, [&] {
        for (auto [a, r] : stale) {
          a->goTo(r);
          a->deleteRecord();
        }
        // The rows are written anew under the new key while the old ones
        // stay the template's; the template is moved by the write of its
        // record, and the rows of the key it left go after it.
        for (const auto& [area, r] : rows) {
          dbf::Area& a = *area;
          a.goTo(r);
          std::vector<Value> values;
          for (int f = 1; f <= a.fieldCount(); ++f) values.push_back(a.get(f));
          a.appendRecord([&a, &values, toYear, &nr] {
            for (int f = 1; f <= a.fieldCount(); ++f) a.put(f, values[static_cast<std::size_t>(f - 1)]);
            a.put("rok", Value(toYear));
            a.put("nr_wz", Value(nr));
          });
        }
        wz->goTo(rec);
        wz->put("rok", Value(toYear));
        wz->put("nr_wz", Value(nr));
        wz->save();
      });
      moved = true;
    }
  });
  lockAgain(app, *wz, rec);
  if (failed) std::rethrow_exception(failed);
  return moved;
}

bool copyTemplate(context::App& app) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  dbf::KeepPlace keep(app.ws, *wz);
  const std::uint32_t rec = wz->recno();
  const int year = static_cast<int>(wz->number("rok"));
  app.ws.select(wz->number());
  bool made = false;
  std::exception_ptr failed;
  underTableLock(app, *wz, failed, [&] {
    wz->goTo(rec);
    const std::string nr = nextNumber(*wz, year, rec);
    // rows left under the number go first; locked elsewhere, the copy waits
    if (sweepKey(app, *wz, {year, nr})) {
      noted(app, *wz, {{year, nr}}, [&] {
        wz->goTo(rec);
        wz->put("nr_wz", Value(nr));
        wz->save();
        if (dbf::Area* rows = app.ws.find("WZ_GODZ")) {
          for (int m = 1; m <= 12; ++m) {
            const std::string days = core::DAJ_ZAW(m, year);
            const auto working = static_cast<double>(std::count(days.begin(), days.end(), '0'));
            rows->appendRecord([&] {
              rows->put("rok", Value(year));
              rows->put("nr_wz", Value(nr));
              rows->put("mies", Value(m));
              rows->put("nom_dni", Value(working));
            });
          }
        }
        // the copy is live from here, whole
        wz->goTo(rec);
        wz->recall();
      });
      made = true;
    }
  });
  lockAgain(app, *wz, rec);
  if (failed) std::rethrow_exception(failed);
  return made;
}

void settleTemplates(context::App& app) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz) return;
  const std::string path = journalFile(app);
  if (core::fio::exists(path.c_str()) == 0) return;
  dbf::KeepPlace keep(app.ws, *wz);
  if (wz->table().fileLocked()) {
    settle(app, *wz);
    return;
  }
  try {
    if (!wz->lockFile()) return;  // another workstation's change: it settles
  } catch (const std::exception&) {
    return;
  }
  HeldTable held{*wz};
  settle(app, *wz);
}

bool deleteTemplate(context::App& app, bool* tableInUse) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  const int sel = app.ws.selected();
  app.ws.select(wz->number());
  const std::uint32_t rec = wz->recno();
  const int year = static_cast<int>(wz->number("rok"));
  const std::string nr = wz->text("nr_wz");
  const bool had = wz->table().isLocked(rec);
  bool deleted = false;
  std::exception_ptr failed;
  const bool locked = underTableLock(app, *wz, failed, [&] {
    // every month row locked before anything goes
    RowRefs rows;
    collectMonthRows(app, year, nr, rows);
    if (lockRows(rows)) {
      HeldRows held{rows};
      // The template is gone with its record; its rows go after it.
      noted(app, *wz, {{year, nr}}, [&] {
        wz->goTo(rec);
        wz->deleteRecord();
      });
      deleted = true;
    }
  });
  if (!locked && tableInUse) *tableInUse = true;
  // the lock the caller held goes back to it with the template kept
  if (had && !deleted) lockAgain(app, *wz, rec);
  if (deleted) {
    try {
      wz->goTo(rec);
      wz->skip(1);
    } catch (const std::exception&) {
      // the delete stands as told
    }
  }
  app.ws.select(sel);
  if (failed) std::rethrow_exception(failed);
  return deleted;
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
