// Keeps the rows of a transfer table in step with the dictionaries and the
// monthly items.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "monthly/records.hpp"
#include "payroll/editor.hpp"
#include "payroll/tables.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"

namespace payroll {

using core::Value;

namespace {

struct Areas {
  dbf::Area &trans, &sl, &kody, &ewDef;
};

Areas areas(context::App& app) {
  auto need = [&](std::string_view alias) -> dbf::Area& { return openArea(app.ws, alias); };
  return {need("TRANS_KD"), need("SL"), need("KODY_NO"), need("EW_DEF")};
}

bool hasRow(dbf::Area& trans, std::string_view idTab, std::string_view code) {
  trans.setOrder(kBySymbolKind);
  return trans.seek(Value(std::string(idTab) + std::string(code)));
}

void appendRow(dbf::Area& trans, std::string_view idTab, std::string_view code, bool alg) {
  // appendRecord leaves nothing of a row it could not write in the area and
  // gives the row's lock back on every way out.
  try {
    trans.appendRecord([&] {
      trans.put("symbol", Value(idTab));
      trans.put("kod_sl", Value(code));
      if (alg) trans.put("czy_alg", Value(true));
    });
  } catch (const core::Error& e) {
    // Another station holds the table. Going on is safe: the word gets its
    // row the next time the table is brought in line.
    if (e.cause() != core::Cause::InUse) throw;
  }
}

void deleteRow(dbf::Area& trans, std::uint32_t rec) {
  suite::RecordLock lock(trans, rec);
  if (!lock.held()) return;
  trans.goTo(rec);
  trans.deleteRecord();
}

// Returns the letters of the dictionaries KODY_NO lists, in its order. A
// code starting with a blank names no dictionary and is passed over.
std::vector<char> listed(dbf::Area& kody) {
  std::vector<char> out;
  dbf::KeepPlace keep(kody);
  kody.setOrder(1);
  for (kody.goTop(); !kody.eof(); kody.skip()) {
    const std::string k = kody.text("kod");
    if (!k.empty() && k[0] != ' ') out.push_back(k[0]);
  }
  return out;
}

// Returns the word codes of one dictionary. Its header record (the letter
// and two blanks) names the dictionary itself and is not a word.
std::vector<std::string> words(dbf::Area& sl, char letter) {
  std::vector<std::string> out;
  dbf::KeepPlace keep(sl);
  sl.setOrder(1);
  sl.seek(Value(std::string(1, letter)), dbf::SeekMode::Soft);
  for (; !sl.eof(); sl.skip()) {
    const std::string k = sl.text("kod");
    if (k.empty() || k[0] != letter) break;
    if (k.size() >= 3 && k[2] == ' ' && k[1] == ' ') continue;
    out.push_back(k);
  }
  return out;
}

bool wordExists(dbf::Area& sl, std::string_view code) {
  dbf::KeepPlace keep(sl);
  sl.setOrder(1);
  return sl.seek(Value(code));
}

// A row of a transfer table: its record, its kind, and whether it is the
// row of an item computed by a formula.
struct RowRef {
  std::uint32_t rec;
  std::string kind;
  bool alg;
};
// The rows are read before any is deleted, so that a delete never moves the
// walk over the table's order.
std::vector<RowRef> rows(dbf::Area& trans, std::string_view idTab) {
  std::vector<RowRef> out;
  trans.setOrder(kBySymbolKind);
  trans.seek(Value(idTab), dbf::SeekMode::Soft);
  for (; !trans.eof() && trans.text("symbol") == idTab; trans.skip())
    out.push_back({trans.recno(), trans.text("kod_sl"), trans.get("czy_alg").logical()});
  return out;
}

}  // namespace

void Z_KODY_NO(context::App& app, std::string_view kod, std::string_view idTab) {
  Areas a = areas(app);
  dbf::KeepPlace keep(app.ws, a.trans);
  std::vector<char> dicts;
  if (kod.empty())
    dicts = listed(a.kody);
  else
    dicts.push_back(kod[0]);
  for (char d : dicts)
    for (const std::string& w : words(a.sl, d)) appendRow(a.trans, idTab, w, false);
}

void Z_KODY_EW(context::App& app, std::string_view idTab) {
  Areas a = areas(app);
  dbf::KeepPlace keep(app.ws, a.trans);
  std::set<std::string> withFormula;
  for (const monthly::Item& it : monthly::readItems(a.ewDef, monthly::kByCode)) {
    if (!it.computed()) continue;
    withFormula.insert(it.kod);
    if (!hasRow(a.trans, idTab, it.kod)) appendRow(a.trans, idTab, it.kod, true);
  }
  for (const RowRef& r : rows(a.trans, idTab))
    if (!r.kind.empty() && r.kind[0] == 'X' && !withFormula.count(r.kind)) deleteRow(a.trans, r.rec);
}

bool bringInLine(context::App& app, std::string_view idTab, const AskDropDictionary& ask) {
  if (!app.rt.SEMAF_T(false)) return false;
  struct Release {
    suite::Runtime& rt;
    ~Release() { rt.SEMAF_F(); }
  } release{app.rt};
  Areas a = areas(app);
  dbf::KeepPlace keep(app.ws, a.trans);
  const std::vector<char> dicts = listed(a.kody);
  const std::vector<RowRef> existing = rows(a.trans, idTab);
  if (existing.empty()) {
    Z_KODY_NO(app, "", idTab);
  } else {
    // The operator is asked once for each dictionary KODY_NO no longer
    // lists; the answer holds for all of its rows.
    std::map<char, bool> drop;
    suite::Dictionaries dict(app.rt);
    for (const RowRef& r : existing) {
      if (r.alg || r.kind.empty()) continue;
      const char letter = r.kind[0];
      bool remove = false;
      if (std::find(dicts.begin(), dicts.end(), letter) == dicts.end()) {
        auto it = drop.find(letter);
        if (it == drop.end())
          it = drop.emplace(letter, ask && ask(letter, core::ALLTRIM(dict.SKROT(std::string(1, letter) + "  ")))).first;
        remove = it->second;
      }
      if (remove || !wordExists(a.sl, r.kind)) deleteRow(a.trans, r.rec);
    }
    for (char d : dicts)
      for (const std::string& w : words(a.sl, d))
        if (!hasRow(a.trans, idTab, w)) appendRow(a.trans, idTab, w, false);
  }
  Z_KODY_EW(app, idTab);
  return true;
}

}  // namespace payroll
