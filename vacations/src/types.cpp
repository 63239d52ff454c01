/*
 * Keeps the leave types in step between two places: the list of three-character codes saved as
 * symbol_u_1 and the URLOPY rows, which link a code and a kind to a counter field. Adding a type
 * saves the list first and then makes the rows; deleting locks and removes the rows first and then
 * shortens the list. Both go through changeList, which edits the list in the memory file and then
 * refreshes the workstation's copy. The links themselves are filled in separately by WYP_POZ, and
 * the remaining functions are lookups by code or kind.
 */
#include "vacations/types.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "shell/startup.hpp"
#include "suite/catalogue.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "vacations/balances.hpp"
#include "vars/memfile.hpp"

namespace vacations {

using core::Value;

// Uses the alias from the catalogue, or the plain name when there is no entry. The result can be
// null, so callers test it.
dbf::Area* dictionaryArea(context::App& app) {
  const suite::CatalogueEntry* e = app.rt.catalogue().find("SLOWNIK");
  return app.ws.find(e ? std::string_view(e->alias) : std::string_view("SLOWNIK"));
}

// A co of 1 gives the short name, other values the full one. A blank or unknown code gives blanks
// as wide as the field, so columns stay aligned; without the dictionary the result is empty. The
// area is left on the record found, and a change of order made here stays in force.
std::string DAJ_O_SL(context::App& app, std::string_view kod, int co) {
  const char* field = co == 1 ? "skrot" : "nazwa";
  dbf::Area* s = dictionaryArea(app);
  if (!s) return {};
  const int pos = s->fieldPos(field);
  const int width = pos > 0 ? s->field(pos).len : 0;
  if (core::TRIM(kod).empty()) return std::string(static_cast<std::size_t>(width), ' ');
  // the callers leave the order by code active; another order is not searched by code
  if (core::UPPER(core::TRIM(s->orderKey(s->order()))) != "KOD") s->setOrder("SLKOD");
  if (!s->seek(Value(std::string(kod))) || pos <= 0) return std::string(static_cast<std::size_t>(width), ' ');
  return s->text(field);
}

// The result takes 19 columns on the screen in either case, and an unknown kind gives blanks.
// Padding goes by display width, because Polish letters may take more bytes than columns.
std::string O_RODZ(std::string_view rodzaj) {
  for (int i = 0; i < kKinds; ++i)
    if (rodzaj == kKindCodes[static_cast<std::size_t>(i)])
      return core::padRightDisplay(kindCaption(static_cast<Kind>(i)), 19);
  return std::string(19, ' ');
}

// Adds a row for each kind, with the link fields still unset. It does not look for existing rows;
// addType has ruled out a known code before calling it.
void DOD_POZ(context::App& app, std::string_view kod) {
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u) return;
  dbf::KeepPlace keep(app.ws);
  for (const char* kind : kKindCodes) {
    // a row that could not be written is not made, and its lock goes back
    try {
      u->appendRecord([&] {
        u->put("kod_sl", Value(std::string(kod)));
        u->put("rodzaj", Value(kind));
      });
    } catch (const core::Error& e) {
      // Only a lock held elsewhere is passed over. Another error leaves the function, and the rows
      // added before it stay.
      if (e.cause() != core::Cause::InUse) throw;
      continue;  // held elsewhere: that kind is skipped
    }
  }
}

// Links one row of a type to the counter field described in DANE_KD. If the row, a fitting item or
// the lock cannot be had, it returns without a message and the row keeps its old link.
void ZAPISZ_POZ(context::App& app, std::string_view kod, std::string_view rodzaj, std::string_view item) {
  dbf::Area* u = app.ws.find("URLOPY");
  dbf::Area* dk = app.ws.find("DANE_KD");
  dbf::Area* bk = app.ws.find("BAZY_KD");
  if (!u || !dk) return;
  dbf::KeepPlace keep(app.ws);
  dbf::KeepPlace keepU(*u), keepDk(*dk);
  u->setOrder(2);
  const std::string key = std::string(kod) + std::string(rodzaj);
  if (!u->seek(Value(key)) || u->text("kod_sl") + u->text("rodzaj") != key) return;
  // the first numeric item of category 2 whose code begins with `item`
  dk->setOrder("DK_KOD");
  bool found = false;
  // The soft seek stops at the first code not below the item, and codes with the same beginning
  // follow one another in this order. The walk can therefore end at the first code that begins
  // differently.
  for (dk->seek(Value(std::string(item)), dbf::SeekMode::Soft); !dk->eof(); dk->skip()) {
    if (dk->text("kod_dk").compare(0, item.size(), item) != 0) break;
    if (dk->number("kod_b") == 2 && core::TRIM(dk->text("typ")) == "N") {
      found = true;
      break;
    }
  }
  if (!found) return;
  std::string baza;
  if (bk) {
    dbf::KeepPlace keepBk(*bk);
    bk->setOrder(1);
    if (bk->seek(Value(dk->number("kod_b")))) baza = bk->text("baza");
  }
  suite::RecordLock lock(*u, u->recno());
  if (!lock.held()) return;
  u->put("kod_dk", Value(dk->text("kod_dk")));
  // MAIN_2 stands in when BAZY_KD is not open or gives no name for the base.
  u->put("n_bazy", Value(baza.empty() ? std::string("MAIN_2") : baza));
  u->put("n_pola", Value(dk->text("atrybut")));
  u->commit();
}

void WYP_POZ(context::App& app, std::string_view kod) {
  // Paired by position with kKindCodes: a new or moved kind needs its item in the same place here.
  const char* items[kKinds] = {"a1", "b1", "c1", "d1", "e1"};
  for (int i = 0; i < kKinds; ++i) ZAPISZ_POZ(app, kod, kKindCodes[static_cast<std::size_t>(i)], items[i]);
}

namespace {

// Cuts the text into threes, skips blank groups and drops a shorter rest: ABCDEFGH gives ABC and
// DEF. Codes keep their padding, so a code compared with them must be padded to three as well.
std::vector<std::string> splitCodes(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 3 <= s.size(); i += 3) {
    std::string c = s.substr(i, 3);
    if (!core::TRIM(c).empty()) out.push_back(c);
  }
  return out;
}

std::string joinCodes(const std::vector<std::string>& codes) {
  std::string s;
  for (const auto& c : codes) s += c;
  // An empty list is stored as three blanks, which splitCodes reads back as no codes.
  return s.empty() ? std::string("   ") : s;
}

// Changes the saved list under the memory file's lock: `change` edits the
// codes as the file holds them (false: nothing to write). The workstation's
// own list follows the file.
bool changeList(context::App& app, const std::function<bool(std::vector<std::string>&)>& change) {
  std::vector<std::string> now;
  bool wrote = false;
  try {
    vars::modifyMemFile(app.memFile("ZUNTA_pp"), [&](std::vector<vars::MemVar>& vars) {
      vars::MemVar* var = nullptr;
      for (auto& v : vars)
        if (core::UPPER(v.name) == "SYMBOL_U_1") var = &v;
      // The list in the file comes first, since another workstation may have changed it; the local
      // one serves only when the file has no text under that name.
      now = splitCodes(var && var->value.isString() ? var->value.str() : app.text("symbol_u_1"));
      if (!change(now)) return false;
      if (var)
        var->value = Value(joinCodes(now));
      else
        vars.push_back({"SYMBOL_U_1", Value(joinCodes(now))});
      wrote = true;
      return true;
    });
  } catch (const core::Error&) {
    // The workstation's list is untouched here, so it still agrees with what was last read or
    // saved.
    return false;
  }
  // Also reached when the change was declined, so a code found only in the file becomes known to
  // this workstation too.
  app.var("symbol_u_1") = Value(joinCodes(now));
  app.var("symb_ua") = Value::array();
  shell::DEF_TAB_U(app);
  app.markSaved("symbol_u_1");
  return wrote;
}

}  // namespace

// The code is looked for twice: in the workstation's list and then, under the lock, in the file,
// where another workstation may have added it meanwhile. The rows are made only after the list is
// saved, so a failed save leaves none behind.
AddResult addType(context::App& app, const std::string& kod) {
  if (typePosition(app, kod) > 0) return AddResult::Duplicate;
  bool duplicate = false;
  const bool wrote = changeList(app, [&](std::vector<std::string>& codes) {
    for (const auto& c : codes)
      if (c == kod) duplicate = true;
    if (duplicate) return false;
    codes.push_back(kod);
    return true;
  });
  if (duplicate) return AddResult::Duplicate;
  if (!wrote) return AddResult::SaveFailed;
  DOD_POZ(app, kod);
  return AddResult::Added;
}

// Positions count from 1, and the last remaining type cannot be deleted.
DeleteResult deleteType(context::App& app, int position) {
  const auto codes = typeCodes(app);
  if (codes.size() < 2) return DeleteResult::OnlyOne;
  if (position < 1 || static_cast<std::size_t>(position) > codes.size()) return DeleteResult::BadPosition;
  const std::string kod = codes[static_cast<std::size_t>(position - 1)];
  if (dbf::Area* u = app.ws.find("URLOPY")) {
    dbf::KeepPlace keep(app.ws, *u);
    u->setOrder(1);
    std::vector<std::uint32_t> rows;
    // The record numbers are gathered before the first deletion, so that deleting cannot disturb
    // the walk along the order.
    for (u->seek(Value(kod)); !u->eof() && u->text("kod_sl") == kod; u->skip()) rows.push_back(u->recno());
    // every row locked first: a type is deleted whole or not at all; the
    // locks taken here go back on every way out
    std::vector<std::uint32_t> lockedHere;
    struct Release {
      dbf::Area& u;
      const std::vector<std::uint32_t>& taken;
      ~Release() {
        for (std::uint32_t rec : taken) u.release(rec);
      }
    } release{*u, lockedHere};
    bool all = true;
    for (std::uint32_t rec : rows) {
      // A row already locked here, or a table opened exclusively, needs no new lock. Such a row is
      // not noted in lockedHere, so a lock the caller holds is not released.
      if (u->table().exclusive() || u->table().isLocked(rec)) continue;
      bool got = false;
      for (int t = 0; !got && t < kDeleteLockTries; ++t) {
        // Waits before each try except the first: three tries would mean 100 ms at most for one
        // row.
        if (t) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = u->lock(rec, true);
      }
      if (!got) {
        all = false;
        break;
      }
      lockedHere.push_back(rec);
    }
    if (!all) return DeleteResult::Locked;
    for (std::uint32_t rec : rows) {
      u->goTo(rec);
      u->deleteRecord();
    }
  }
  // The rows are already deleted at this point, so SaveFailed tells only about the list. A code
  // that another workstation has already removed still counts as deleted.
  const bool wrote = changeList(app, [&](std::vector<std::string>& list) {
    std::erase(list, kod);
    return true;
  });
  return wrote ? DeleteResult::Deleted : DeleteResult::SaveFailed;
}

bool CZY_URLOP(context::App& app, std::string_view kod) {
  if (core::TRIM(kod).empty()) return false;
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u) return false;
  dbf::KeepPlace keep(*u);
  u->setOrder(1);
  // The code is compared again because a seek can also succeed on a partial match.
  return u->seek(Value(std::string(kod))) && u->text("kod_sl") == kod;
}

bool CZY_UR_WYPOCZ(context::App& app, std::string_view kod) {
  if (core::TRIM(kod).empty()) return false;
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u) return false;
  dbf::KeepPlace keep(*u);
  u->setOrder(1);
  if (!u->seek(Value(std::string(kod))) || u->text("kod_sl") != kod) return false;
  // Read from the first row of the type in this order, not from the row of each kind; a value that
  // is not logical counts as no.
  const Value v = u->get("czy_wypocz");
  return v.isLogical() && v.logical();
}

}  // namespace vacations
