#include "calendars/templates.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/holidays.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "groups.hpp"
#include "dbf/group.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/dictionaries.hpp"
#include "suite/earlier_file.hpp"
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

// The month rows of a template in the open row tables, added to `rows`.
void collectMonthRows(context::App& app, int year, std::string_view nr, RowRefs& rows) {
  for (std::string_view alias : kRowTables) {
    dbf::Area* a = app.ws.find(alias);
    if (!a) continue;
    dbf::KeepPlace keep(*a);
    a->setOrder(1);
    for (int m = 1; m <= 12; ++m) {
      const Value key(monthKey(year, nr, m));
      for (a->seek(key); !a->eof() && a->keyValue() == key; a->skip()) rows.emplace_back(a, a->recno());
    }
  }
}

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

// A live template of the key; WZORCE keeps its order and record.
bool liveKey(dbf::Area& wz, int year, std::string_view nr) {
  dbf::KeepPlace keep(wz);
  wz.setOrder(1);
  return wz.seek(Value(yearKey(year) + std::string(nr)));
}

// The month rows under a key that no live template has (left by a change
// of an earlier version of the system, or by a hand), added to `rows`: they
// go before the key is given to a template, so that they never join it.
void strayRows(context::App& app, dbf::Area& wz, int year, std::string_view nr, RowRefs& rows) {
  if (!liveKey(wz, year, nr)) collectMonthRows(app, year, nr, rows);
}

// An earlier version of the system noted in "wz_zmiana.ary" the keys of a
// change of a template under way, and the next change took the rows of
// those keys that no live template had. Under the table lock, such a file
// is settled by that rule once (suite::EarlierFile), as one group: a
// failure is thrown with the file put back (settled again by the next
// change), a damaged one named; false when a row is held elsewhere.
std::string earlierChangeFile(context::App& app) {
  return core::resolvePath(app.pathKadr(), "wz_zmiana.ary").string();
}

bool settleEarlierChange(context::App& app, dbf::Area& wz) {
  const std::string path = earlierChangeFile(app);
  const int found = core::fio::exists(path.c_str());
  if (found < 0) throw core::IoError("exists", path, errno);
  if (found == 0) return true;
  suite::EarlierFile file(path);
  if (!file) return true;  // another station's
  const Value v = file.array();
  // the keys, as the rule took them (an entry of another shape passed over)
  const auto keys = file.parse([&] {
    std::vector<std::pair<int, std::string>> out;
    for (const Value& k : *v.arr())
      if (k.isArray() && k.arr()->size() == 2 && k.arr()->at(0).isNumber() && k.arr()->at(1).isString())
        out.emplace_back(static_cast<int>(k.arr()->at(0).num()), k.arr()->at(1).str());
    return out;
  });
  RowRefs rows;
  for (const auto& [year, nr] : keys) strayRows(app, wz, year, nr, rows);
  if (!lockRows(rows)) return false;
  {
    HeldRows held{rows};
    dbf::deleteAllOrNone(rows);
  }
  file.applied();
  return true;
}

// Takes the current WZORCE record's lock again after the table lock went;
// told when another workstation took it meanwhile. Never throws: a record
// that cannot be read again is not locked (nothing more is written to it),
// and what failed is returned.
std::exception_ptr lockAgain(context::App& app, dbf::Area& wz, std::uint32_t rec) noexcept {
  try {
    wz.goTo(rec);
    if (!recLock(app)) app.message(suite::kRecordInUse, 3);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The end of a change under the table lock: the change's failure thrown
// (made is then false); a step after it that failed (`after`) thrown when
// nothing was made, else kept with the group's own failure after its done
// point, for the clerk to read with the change made.
bool ended(bool made, const std::exception_ptr& failed, dbf::GroupOutcome& done, const std::exception_ptr& after,
           std::string* failedAfter) {
  if (failed) std::rethrow_exception(failed);
  if (!made) {
    if (after) std::rethrow_exception(after);
    return false;
  }
  if (after) done.failedAfter(after);
  if (failedAfter) *failedAfter = done.failureText();
  return true;
}

// Runs change under the template table's lock (false: the lock was not
// had), a change left by an earlier version settled first; what change (or
// that settling) throws is kept in failed for the caller, who puts its place
// back first.
template <class F>
bool underTableLock(context::App& app, dbf::Area& wz, std::exception_ptr& failed, F change) {
  if (!tableLock(app)) return false;
  HeldTable heldTable{wz};
  try {
    if (settleEarlierChange(app, wz)) change();
  } catch (...) {
    failed = std::current_exception();
  }
  app.ws.select(wz.number());
  return true;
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

void tellMade(context::App& app, const char* made, const std::string& failedAfter) {
  if (!failedAfter.empty()) app.message(std::vector<std::string>{made, failedAfter}, 5);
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

bool numberTemplate(context::App& app, std::string* failedAfter) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  dbf::KeepPlace keep(app.ws, *wz);
  const std::uint32_t rec = wz->recno();
  const int year = static_cast<int>(wz->number("rok"));
  app.ws.select(wz->number());
  std::exception_ptr failed;
  bool numbered = false;
  dbf::GroupOutcome done;
  underTableLock(app, *wz, failed, [&] {
    const std::string nr = nextNumber(*wz, year, rec);
    // rows left under the number go with the number's write; held
    // elsewhere, they stay (the template's grid writes over them)
    RowRefs stray;
    strayRows(app, *wz, year, nr, stray);
    if (!lockRows(stray)) stray.clear();
    HeldRows held{stray};
    done = inOneGroup([&](dbf::GroupSteps& g) {
      for (auto [a, r] : stray) g.remove(*a, r);
      wz->goTo(rec);
      wz->put("nr_wz", Value(nr));
      g.save(*wz);
    });
    numbered = true;
  });
  // the record was free meanwhile: another workstation may have it now
  const std::exception_ptr again = lockAgain(app, *wz, rec);
  return ended(numbered, failed, done, again, failedAfter);
}

bool moveTemplate(context::App& app, int toYear, std::string* failedAfter) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  dbf::KeepPlace keep(app.ws, *wz);
  const std::uint32_t rec = wz->recno();
  const int fromYear = static_cast<int>(wz->number("rok"));
  const std::string fromNr = wz->text("nr_wz");
  app.ws.select(wz->number());
  bool moved = false;
  std::exception_ptr failed;
  dbf::GroupOutcome done;
  underTableLock(app, *wz, failed, [&] {
    wz->goTo(rec);
    std::string nr = fromNr;
    if (core::ALLTRIM(nr).empty() || numberTaken(*wz, toYear, nr, rec)) nr = nextNumber(*wz, toYear, rec);
    // rows already under the new key go; every row is locked before anything is written
    RowRefs stale, rows;
    if (!core::ALLTRIM(fromNr).empty()) {
      strayRows(app, *wz, toYear, nr, stale);
      collectMonthRows(app, fromYear, fromNr, rows);
    }
    RowRefs all = stale;
    all.insert(all.end(), rows.begin(), rows.end());
    if (!lockRows(all)) return;
    HeldRows held{all};
    // the template, its rows and the rows it replaces, one group
    done = inOneGroup([&](dbf::GroupSteps& g) {
      std::vector<dbf::Group::Record> taken{{wz, rec}};
      for (auto [a, r] : all) taken.push_back({a, r});
      g.add(taken);
      for (auto [a, r] : stale) g.remove(*a, r);
      for (auto [a, r] : rows) {
        a->goTo(r);
        a->put("rok", Value(toYear));
        a->put("nr_wz", Value(nr));
        g.save(*a);
      }
      wz->goTo(rec);
      wz->put("rok", Value(toYear));
      wz->put("nr_wz", Value(nr));
      g.save(*wz);
    });
    moved = true;
  });
  const std::exception_ptr again = lockAgain(app, *wz, rec);
  return ended(moved, failed, done, again, failedAfter);
}

bool copyTemplate(context::App& app, std::string* failedAfter) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  dbf::KeepPlace keep(app.ws, *wz);
  const std::uint32_t rec = wz->recno();
  const int year = static_cast<int>(wz->number("rok"));
  app.ws.select(wz->number());
  bool made = false;
  std::exception_ptr failed;
  dbf::GroupOutcome done;
  underTableLock(app, *wz, failed, [&] {
    wz->goTo(rec);
    const std::string nr = nextNumber(*wz, year, rec);
    // rows left under the number go first; locked elsewhere, the copy waits
    RowRefs stray;
    strayRows(app, *wz, year, nr, stray);
    if (!lockRows(stray)) return;
    HeldRows held{stray};
    std::optional<NewRecordLocks> appended;  // held by the group until it ends
    if (dbf::Area* rows = app.ws.find("WZ_GODZ")) appended.emplace(*rows);
    // the number, the twelve rows and the recall of the copy, one group
    done = inOneGroup([&](dbf::GroupSteps& g) {
      std::vector<dbf::Group::Record> taken{{wz, rec}};
      for (auto [a, r] : stray) taken.push_back({a, r});
      g.add(taken);
      for (auto [a, r] : stray) g.remove(*a, r);
      wz->goTo(rec);
      wz->put("nr_wz", Value(nr));
      g.save(*wz);
      if (dbf::Area* rows = app.ws.find("WZ_GODZ")) {
        for (int m = 1; m <= 12; ++m) {
          const std::string days = core::DAJ_ZAW(m, year);
          const auto working = static_cast<double>(std::count(days.begin(), days.end(), '0'));
          g.append(*rows, [&] {
            rows->put("rok", Value(year));
            rows->put("nr_wz", Value(nr));
            rows->put("mies", Value(m));
            rows->put("nom_dni", Value(working));
          });
        }
      }
      g.recall(*wz, rec);
    });
    made = true;
  });
  const std::exception_ptr again = lockAgain(app, *wz, rec);
  return ended(made, failed, done, again, failedAfter);
}

void settleTemplates(context::App& app) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz) return;
  if (core::fio::exists(earlierChangeFile(app).c_str()) == 0) return;
  dbf::KeepPlace keep(app.ws, *wz);
  auto settle = [&] {
    try {
      settleEarlierChange(app, *wz);
    } catch (const std::exception&) {
      // the file stays: the next change of a template settles it, or is told why not
    }
  };
  if (wz->table().fileLocked()) {
    settle();
    return;
  }
  try {
    if (!wz->lockFile()) return;  // another workstation's change: it settles
  } catch (const std::exception&) {
    return;
  }
  HeldTable held{*wz};
  settle();
}

bool deleteTemplate(context::App& app, bool* tableInUse, std::string* failedAfter) {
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
  dbf::GroupOutcome done;
  const bool locked = underTableLock(app, *wz, failed, [&] {
    // every month row locked before anything goes
    RowRefs rows;
    collectMonthRows(app, year, nr, rows);
    if (!lockRows(rows)) return;
    HeldRows held{rows};
    // the template and its rows, one group (a row deleted already is passed over)
    RowRefs all = rows;
    all.emplace_back(wz, rec);
    done = inOneGroup([&](dbf::GroupSteps& g) {
      std::vector<dbf::Group::Record> taken;
      for (auto [a, r] : all) taken.push_back({a, r});
      g.add(taken);
      for (auto [a, r] : all) {
        a->goTo(r);
        if (!a->deleted()) g.remove(*a, r);
      }
    });
    deleted = true;
  });
  if (!locked && tableInUse) *tableInUse = true;
  std::exception_ptr after;
  if (deleted) {
    try {
      wz->goTo(rec);
      wz->skip(1);
    } catch (...) {
      after = std::current_exception();
    }
  } else if (had) {
    // the lock the caller held goes back to it with the template kept
    after = lockAgain(app, *wz, rec);
  }
  app.ws.select(sel);
  return ended(deleted, failed, done, after, failedAfter);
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
    if (yes && app.ui.console().lastKey() != term::key::Esc) {
      std::string after;
      if (numberTemplate(app, &after)) tellMade(app, kTemplateNumbered, after);
    } else {
      result = false;
    }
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
