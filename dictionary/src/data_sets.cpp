/*
 * Keeps named, numbered sets of personnel data items in two tables, ZESTAWY for the sets and
 * ZEST_DK for their items, and runs the screens that edit, review or choose them. The table
 * functions keep item positions running 1, 2, 3 and so on within a set, and the screens call them
 * rather than renumbering themselves. ZESTAW_D opens the set list, which leads to the header form,
 * the item list and the picker. These screens share table cursors: the current ZESTAWY record
 * decides which set is worked on, so helpers that scan a table put its cursor back.
 */
#include "dictionary/data_sets.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "term/keys.hpp"
#include "ui/guards.hpp"
#include "ui/dialogs.hpp"
#include "ui/param.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace dictionary {

using core::Value;
namespace key = term::key;

namespace {

// A field that holds no number reads as 0, which is neither a set code nor a position, since both
// start at 1.
int numOf(const dbf::Area& a, std::string_view field) {
  const Value v = a.get(field);
  return v.isNumber() ? static_cast<int>(v.num()) : 0;
}

std::string nameKey(std::string_view stored) { return core::PL_(core::RTRIM(stored)); }

// Records of the table that are not deleted, whatever the filter.
std::vector<std::uint32_t> liveRecords(dbf::Area& a) {
  // The walk goes by record number and leaves the table's cursor wherever it stopped, so callers
  // that need their place save recno() first and restore it afterwards.
  std::vector<std::uint32_t> out;
  const std::uint32_t n = a.recCount();
  for (std::uint32_t r = 1; r <= n; ++r) {
    a.goTo(r);
    if (!a.deleted()) out.push_back(r);
  }
  return out;
}

// The records of one set with their positions.
std::vector<std::pair<std::uint32_t, int>> setItems(dbf::Area& zestDk, int setCode) {
  // The result is in record order, not position order. It is a snapshot, so a caller may change or
  // delete records while looping over it without upsetting the walk.
  std::vector<std::pair<std::uint32_t, int>> out;
  for (std::uint32_t r : liveRecords(zestDk))
    if (zestDk.goTo(r), numOf(zestDk, "kod_zs") == setCode) out.emplace_back(r, numOf(zestDk, "np"));
  return out;
}

// Both parts are right-aligned to a fixed width so that text order equals numeric order: set 7,
// position 12 gives " 7 12". The set part alone is a prefix shared by the whole set, which the
// item list uses to find and limit its rows.
std::string setKey(int setCode) { return core::STR(setCode, 2, 0); }
std::string positionKey(int setCode, int np) { return setKey(setCode) + core::STR(np, 3, 0); }

// The key belongs to order 1, so that order is active just for the seek. The record found is
// remembered by number, because the cursor has to be placed again once the caller's order is back.
void seekPosition(dbf::Area& zestDk, int setCode, int np) {
  const int order = zestDk.order();
  zestDk.setOrder(1);
  zestDk.seek(Value(positionKey(setCode, np)));
  const std::uint32_t r = zestDk.recno();
  zestDk.setOrder(order);
  zestDk.goTo(r);
}

}  // namespace

// Gives the lowest free code from 1 up: with 1, 2 and 4 in use it returns 3, and for an empty
// table 1. Codes of deleted sets come back into use, so a set's items must be deleted with it or a
// later set would inherit them.
int nextSetCode(dbf::Area& zestawy) {
  const std::uint32_t here = zestawy.recno();
  std::set<int> used;
  for (std::uint32_t r : liveRecords(zestawy)) {
    zestawy.goTo(r);
    used.insert(numOf(zestawy, "kod_zs"));
  }
  zestawy.goTo(here);
  int code = 1;
  while (used.count(code)) ++code;
  return code;
}

// Scans past any filter, so a name used by a set hidden from the operator counts as taken too.
// Pass the record being edited as `except`, or 0 for a new set: record numbers start at 1, so 0
// excludes nothing.
bool setNameTaken(dbf::Area& zestawy, std::string_view stored, std::uint32_t except) {
  const std::uint32_t here = zestawy.recno();
  const std::string want = nameKey(stored);
  bool taken = false;
  for (std::uint32_t r : liveRecords(zestawy)) {
    zestawy.goTo(r);
    if (r != except && nameKey(zestawy.text("nazwa")) == want) taken = true;
  }
  zestawy.goTo(here);
  return taken;
}

// Does not check the name; the caller asks setNameTaken first. The cursor ends on the new record
// under order 1, which lets the item list opened next pick up the new set's code.
int createSet(dbf::Area& zestawy, std::string_view stored, int poziom) {
  const int code = nextSetCode(zestawy);
  zestawy.appendRecord([&] {
    zestawy.put("nazwa", Value(stored));
    zestawy.put("kod_zs", Value(code));
    zestawy.put("poziom_up", Value(poziom));
  });
  const std::uint32_t r = zestawy.recno();
  zestawy.setOrder(1);
  zestawy.goTo(r);
  return code;
}

int setItemCount(dbf::Area& zestDk, int setCode) {
  const std::uint32_t here = zestDk.recno();
  const int n = static_cast<int>(setItems(zestDk, setCode).size());
  zestDk.goTo(here);
  return n;
}

// Returns 0 when the set lacks the item, so the result doubles as a membership test. The code is
// padded to three characters to compare equal with the stored text.
int itemPosition(dbf::Area& zestDk, int setCode, std::string_view kodDk) {
  const std::uint32_t here = zestDk.recno();
  int np = 0;
  for (const auto& [r, pos] : setItems(zestDk, setCode)) {
    zestDk.goTo(r);
    if (zestDk.text("kod_dk") == core::PADR(kodDk, 3)) np = pos;
  }
  zestDk.goTo(here);
  return np;
}

// Adding an item already in the set does nothing. The new position is the item count plus one,
// which is free only while the existing positions run from 1 without gaps.
void addSetItem(dbf::Area& zestDk, int setCode, std::string_view kodDk) {
  if (itemPosition(zestDk, setCode, kodDk) != 0) return;
  const int np = setItemCount(zestDk, setCode) + 1;
  zestDk.appendRecord([&] {
    zestDk.put("kod_zs", Value(setCode));
    zestDk.put("kod_dk", Value(kodDk));
    zestDk.put("np", Value(np));
  });
}

// Works on the current record. With five items, removing position 2 turns 3, 4, 5 into 2, 3, 4 and
// leaves the cursor on the new 2; removing position 5 leaves it on 4.
void removeSetItem(dbf::Area& zestDk) {
  if (zestDk.eof()) return;
  // Both values are read before the deletion, as they steer the renumbering that follows.
  const int code = numOf(zestDk, "kod_zs");
  const int np = numOf(zestDk, "np");
  zestDk.deleteRecord();
  zestDk.commit();
  for (const auto& [r, pos] : setItems(zestDk, code))
    if (pos > np) {
      zestDk.goTo(r);
      zestDk.put("np", Value(pos - 1));
      zestDk.commit();
    }
  // the item that took the position, else the set's new last item
  const int last = setItemCount(zestDk, code);
  if (last > 0) seekPosition(zestDk, code, std::min(np, last));
  else seekPosition(zestDk, code, 1);
}

// Shifts the items between the two places by one to make room. Moving 4 to 2 turns 2 into 3, 3
// into 4 and 4 into 2; moving 2 to 4 turns 3 into 2, 4 into 3 and 2 into 4. Here `to` must lie
// within 1 and the item count, or a gap appears.
void moveSetItem(dbf::Area& zestDk, int setCode, int from, int to) {
  if (from == to) return;
  for (const auto& [r, pos] : setItems(zestDk, setCode)) {
    int np = pos;
    // Decisions rest on the positions read before the loop, so an item already renumbered is not
    // shifted a second time.
    if (pos == from) np = to;
    else if (to < from && pos >= to && pos < from) np = pos + 1;
    else if (to > from && pos > from && pos <= to) np = pos - 1;
    if (np == pos) continue;
    zestDk.goTo(r);
    zestDk.put("np", Value(np));
    zestDk.commit();
  }
  seekPosition(zestDk, setCode, to);
}

// Items go first, while the code that links them to the set can still be read from its record.
void deleteSet(dbf::Area& zestawy, dbf::Area& zestDk) {
  if (zestawy.eof()) return;
  const int code = numOf(zestawy, "kod_zs");
  for (const auto& item : setItems(zestDk, code)) {
    zestDk.goTo(item.first);
    zestDk.deleteRecord();
    zestDk.commit();
  }
  zestDk.goTop();
  zestawy.deleteRecord();
  zestawy.commit();
  // Leaves the deleted record for the next set, or for the last one when the deleted set stood at
  // the end, so the list has a current row unless it is empty.
  zestawy.skip();
  if (zestawy.eof()) zestawy.goBottom();
}

// ---- screens

namespace {

constexpr int kNameWidth = 26;
const char* const kEmptyList[] = {"Nie zdefiniowano zestawo`w danych kadrowych !",
                                  "(lub brak doste`pnych zestawo`w danych dla operatora)"};

// The guarded update and the lock of a set's record, both given back at
// the end of the scope.
class HeldSet {
public:
  explicit HeldSet(suite::Runtime& rt) : rt_(rt) {}
  ~HeldSet() { release(); }
  HeldSet(const HeldSet&) = delete;
  HeldSet& operator=(const HeldSet&) = delete;
  // The update guard is taken before the record lock. If the lock fails the guard is still held,
  // so the caller should release at once rather than keep it while a message is on screen.
  bool take(dbf::Area& zs) {
    guarded_ = rt_.SEMAF_T(false);
    if (!guarded_) return false;
    lock_ = std::make_unique<suite::RecordLock>(zs, zs.recno());
    return lock_->held();
  }
  // Gives things back in reverse order, lock before guard. Clearing the flag makes a second call
  // harmless, which matters because the destructor calls this again after an explicit release.
  void release() {
    lock_.reset();
    if (guarded_) rt_.SEMAF_F();
    guarded_ = false;
  }

private:
  suite::Runtime& rt_;
  std::unique_ptr<suite::RecordLock> lock_;
  bool guarded_ = false;
};

// One visit to the set screens. The mode fixes what is possible: 1 edits sets and items, 2 only
// shows them, and 3 chooses a set from tables that the caller already has open.
class DataSetScreens {
public:
  DataSetScreens(context::App& app, int mode)
      : app_(app), rt_(app.rt), ui_(app.ui), con_(app.ui.console()), mode_(mode) {}

  Value run();

private:
  void emptyListMessage() { app_.message(std::vector<std::string>{kEmptyList[0], kEmptyList[1]}, 3); }
  std::optional<Value> open();
  bool setList(ui::Screen& screen);
  void setKeys(ui::KeyTable& keys, ui::Browse& b, bool& chosen);
  void header(bool isNew);
  bool editHeader(bool isNew);
  void itemList();
  void itemKeys(ui::KeyTable& keys, ui::Browse& b, const std::function<void()>& again);
  void picker();
  void pickerKeys(ui::KeyTable& keys, ui::Browse& b, std::string& search);
  bool moveEntry(ui::Browse& b);
  bool trivanInstalled() const { return core::fileExists(app_.currentDir(), "exe\\trivan.exe"); }
  // Reads the current ZESTAWY record, so the answer changes when that cursor moves; screens that
  // need a steady code take it once at their start.
  int setCode() { return numOf(*zs_, "kod_zs"); }
  void refreshCount();
  // The set under the cursor removed (its items are gone already).
  void dropEmptySet() {
    zs_->deleteRecord();
    zs_->commit();
    zs_->skip();
    if (zs_->eof()) zs_->goBottom();
    --ilosc_;
  }

  context::App& app_;
  suite::Runtime& rt_;
  ui::Ui& ui_;
  term::Console& con_;
  int mode_;
  // Number of sets the list can show. It is counted once on opening and then adjusted by hand
  // wherever a set is added or removed.
  int ilosc_ = 0;
  // Number of items in the current set. It is the upper limit for a typed position, and zero is
  // the signal that the set must be filled or dropped.
  int maxDk_ = 0;
  // The four areas belong to the workspace and stay null until open() has found them.
  dbf::Area* bazy_ = nullptr;
  dbf::Area* dane_ = nullptr;
  dbf::Area* zs_ = nullptr;
  dbf::Area* zd_ = nullptr;
};

// Walks with goTop and skip, which obey the filter, so unlike liveRecords this counts just the
// sets the operator may see.
void DataSetScreens::refreshCount() {
  const std::uint32_t r = zs_->recno();
  ilosc_ = 0;
  for (zs_->goTop(); !zs_->eof(); zs_->skip()) ++ilosc_;
  zs_->goTo(r);
}

// The tables open, filtered and counted; the result to give when they are not.
std::optional<Value> DataSetScreens::open() {
  dbf::Workspace& ws = app_.ws;
  if (mode_ == 1 && app_.rt.BLOKADA(3)) return Value();
  // Mode 3 relies on tables opened beforehand, which is why opening here and closing later are
  // both skipped for it. Its failure result is false, while the other modes give an empty value.
  if (mode_ != 3 && !app_.rt.OPEN_SET_("BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", mode_ == 1 ? "SSEE" : "SSSS"))
    return Value();
  bazy_ = ws.find("BAZY_KD");
  dane_ = ws.find("DANE_KD");
  zs_ = ws.find("ZESTAWY");
  zd_ = ws.find("ZEST_DK");
  if (!bazy_ || !dane_ || !zs_ || !zd_) {
    if (mode_ != 3) app_.rt.CLOSE_SET_("BAZY_KD");
    return mode_ == 3 ? Value(false) : Value();
  }
  if (mode_ != 3) dane_->setRelation(*bazy_, "kod_b");
  ws.select(zs_->number());
  if (mode_ != 1) {
    // The operator's level is read once and copied into the filter. The filter captures the area
    // pointer instead of this object, because in mode 3 the table stays open with the filter on it
    // after the object is gone. Mode 1 sets no filter and edits sets of any level.
    const int level = rt_.QOXUPRAWN();
    dbf::Area* z = zs_;  // the filter outlives this screen
    zs_->setFilter(dbf::Expr{"poziom_up <= QOXUPRAWN()", [z, level] {
                               return Value(numOf(*z, "poziom_up") <= level);
                             }});
  }
  zs_->setOrder(1);
  zs_->goTop();
  refreshCount();
  return std::nullopt;
}

Value DataSetScreens::run() {
  dbf::Workspace& ws = app_.ws;
  const int selected = ws.selected();
  ui::Screen screen(ui_);
  screen.useColours(ui::kSetChoice);
  if (const std::optional<Value> failed = open()) return *failed;
  bool chosen = false;
  // An empty list ends modes 2 and 3 with a message. Mode 1 carries on, since Ins in the list is
  // the way to create the first set.
  if (mode_ != 1 && ilosc_ == 0) emptyListMessage();
  else chosen = setList(screen);
  // Deletions made in the list only mark records; packing removes them once the list is closed and
  // before the tables are.
  if (mode_ == 1) zs_->pack();
  if (mode_ != 3) app_.rt.CLOSE_SET_("BAZY_KD");
  else ws.setSelected(selected);
  return Value(chosen);
}

// The list of sets; true when one was chosen.
bool DataSetScreens::setList(ui::Screen& screen) {
  const bool wide = mode_ == 1;
  screen.openWindow(ui::kStyleDialog, 7, wide ? 16 : 23, 20, wide ? 61 : 53, "Wybierz zestaw", ui::kSetChoice);
  ui::Browse b(ui_, 9, wide ? 17 : 24, 19, wide ? 60 : 52);
  ui::attachTable(b, *zs_);
  b.boxSeparators();
  ui::Column name;
  name.heading = "Nazwa zestawu danych";
  name.block = [this] { return Value(core::PADR(zs_->text("nazwa"), kNameWidth)); };
  b.addColumn(name);
  if (wide) {
    ui::Column vis;
    vis.heading = "Widoczny w:";
    vis.block = [this] { return Value(numOf(*zs_, "poziom_up") == 1 ? "ZUNTA i TRIVAN" : "ZUNTA         "); };
    b.addColumn(vis);
  }
  if (mode_ == 3) {
    // The chooser opens on the set chosen earlier, if it is still visible. Order 2 finds it by
    // code, the list itself runs in order 1, so the record number carries the place across the
    // switch.
    const Value want = app_.get("kod_zestawu");
    zs_->setOrder(2);
    const bool found = want.isNumber() && zs_->seek(Value(static_cast<int>(want.num())));
    const std::uint32_t r = zs_->recno();
    zs_->setOrder(1);
    if (found) zs_->goTo(r);
    else zs_->goTop();
  } else {
    zs_->goTop();
  }
  bool chosen = false;
  // The handlers keep references to the browse and the flag, both of which live in this function
  // until the screen has run.
  setKeys(screen.keys(), b, chosen);
  screen.marks = false;
  screen.columnKeys = mode_ == 1;
  // the chooser names its row moves
  screen.rowKeys = mode_ != 3;
  screen.run(&b);
  return chosen;
}

void DataSetScreens::setKeys(ui::KeyTable& keys, ui::Browse& b, bool& chosen) {
  if (mode_ == 3) {
    auto move = [&b](int k) {
      ui::OBS_OBIEKT(k, b);
      return ui::Next::Go;
    };
    keys.add({key::Up, key::Down}, "\x18\x19", "Poruszanie", move)
        .quiet({key::PgDn, key::PgUp, key::CtrlPgDn, key::CtrlPgUp}, move)
        .add({key::Enter}, "Enter", "Wybo`r", [this, &chosen](int) {
          // A set can be visible and still be refused here, as this right is checked per set code.
          // The refusal keeps the list open, and the variable changes only after the check passes.
          if (!rt_.SPR_UPRAW(core::ALLTRIM(core::STR(numOf(*zs_, "kod_zs"))), "z", Value::array())) {
            app_.message("Brak uprawnien` do zestawu", 3);
            return ui::Next::Go;
          }
          app_.vars.assign("kod_zestawu", Value(numOf(*zs_, "kod_zs")));
          con_.setLastKey(key::Enter);
          chosen = true;
          return ui::Next::Stop;
        })
        .exit({key::Esc, key::CtrlW}, "Esc", "Rezygnacja");
    return;
  }
  keys.add({key::Enter}, "Enter", mode_ == 1 ? "Edycja" : "Wybo`r", [this, &b](int) {
    if (ilosc_ == 0) {
      emptyListMessage();
    } else {
      itemList();
      // The item list may have dropped the set because it became empty, so the rows are drawn
      // again.
      if (mode_ == 1) b.refreshAll();
    }
    return ui::Next::Go;
  });
  if (mode_ == 1) {
    // Builds the handler for both F4 and Ins. Renaming needs a current record, whereas adding must
    // also work on an empty list.
    auto form = [this, &b](bool isNew) {
      return [this, &b, isNew](int) {
        if (isNew || !zs_->eof()) {
          header(isNew);
          b.refreshAll();
        }
        return ui::Next::Go;
      };
    };
    keys.add({key::F4}, "F4", "Nazwa", form(false))
        .add({key::Ins}, "Ins", "Dopisanie", form(true))
        .add({key::Del}, "Del", "Usunie`cie", [this, &b](int) {
          if (ilosc_ == 0) {
            emptyListMessage();
          } else if (ui::MY_DECYZJA(ui_, false, "Czy usuna`c` zestaw danych ?", 0, 0)) {
            deleteSet(*zs_, *zd_);
            --ilosc_;
            b.refreshAll();
          }
          return ui::Next::Go;
        });
  }
  keys.exit({key::Esc, key::CtrlW}, "Esc", "Koniec");
}

// The header form of a new set or of the current one; a new set goes on to
// its items.
void DataSetScreens::header(bool isNew) {
  // Only a new set goes on to its items; a cancelled form or a rename returns to the list.
  if (editHeader(isNew) && isNew) {
    maxDk_ = 0;
    itemList();
  }
}

// True when the form was saved (a new set is created then).
bool DataSetScreens::editHeader(bool isNew) {
  // Excludes the edited record from the duplicate check, so saving a set under its unchanged name
  // is accepted.
  const std::uint32_t editing = isNew ? 0 : zs_->recno();
  ui::Screen screen(ui_);
  ui::choiceKeys(screen.keys());
  screen.showStatus();
  screen.openWindow(ui::kStyleDialog, 17, 14, 21, 70, "Wprowadz` dane", ui::kSetDialog);
  screen.useColours(ui::kSetDialog);
  // an existing set's record is held from here to its save
  HeldSet held(rt_);
  // The record is locked before its fields are read into the form, so the values shown cannot be
  // changed by another user before the save. A new set has no record to lock yet.
  if (!isNew) {
    app_.ws.select(zs_->number());
    if (!held.take(*zs_)) {
      held.release();
      app_.message(suite::kRecordInUse, 3);
      return false;
    }
  }
  const bool trivan = trivanInstalled();
  Value name(ui::editFromStored(core::PADR(isNew ? std::string() : zs_->text("nazwa"), kNameWidth)));
  // Clamping keeps the level usable as an index into the two labels: a stored 0 becomes 1 and
  // picks labels[0], a stored 5 becomes 2 and picks labels[1].
  Value level(isNew ? 2 : std::clamp(numOf(*zs_, "poziom_up"), 1, 2));
  const term::Attr c1 = ui_.color(ui::kSetDialog, 1);
  ui_.say(19, 16, "Podaj nazwe` zestawu danych:", c1);
  ui_.say(20, 16, "Widoczny w: ", c1);
  const std::vector<std::string> labels = {" TRIVAN ", " ZUNTA  "};
  auto showLevel = [&] { ui_.say(20, 28, trivan ? labels[static_cast<std::size_t>(level.num()) - 1] : labels[1], c1); };
  ui::ParamForm form(app_.reader);
  ui::Check named(std::function<bool()>([&] { return !core::ALLTRIM(name.str()).empty(); }));
  named.refusal = "Prosze` wpisac` nazwe` zestawu danych !";
  form.field(19, 44, name, std::string(kNameWidth, 'X'), named);
  if (trivan) form.choice(20, 28, level, labels);
  form.afterEdit = [&](int) { showLevel(); };
  for (;;) {
    showLevel();
    const int last = form.run();
    // Any other way out abandons the form with nothing written, and the destructor of `held` frees
    // the record.
    if (last != key::Enter && last != key::CtrlW) return false;
    const std::string stored = core::RTRIM(ui::storedFromEdit(name.str(), kNameWidth));
    if (core::ALLTRIM(stored).empty()) continue;
    // Where the level choice is not offered, 2 is saved, also for an existing set that had 1.
    const int poziom = trivan ? static_cast<int>(level.num()) : 2;
    // The check scans the table but restores its cursor, so the writes below still land on the
    // edited record. A duplicate name brings the form back with the typed values kept.
    if (setNameTaken(*zs_, stored, editing)) {
      app_.message("Zestaw o podanej nazwie jux` istnieje !", 3);
      // Drops keys typed ahead, which could otherwise confirm the same name again.
      con_.clearKeyboard();
      continue;
    }
    if (!isNew) {
      zs_->put("nazwa", Value(stored));
      zs_->put("poziom_up", Value(poziom));
      zs_->commit();
      return true;
    }
    ++ilosc_;
    createSet(*zs_, stored, poziom);
    return true;
  }
}

// The item list of the current set.
void DataSetScreens::itemList() {
  dbf::Workspace& ws = app_.ws;
  const int code = setCode();
  const std::string klucz = setKey(code);
  const int daneOrder = dane_->order();
  // Relations look up through the target's active order, so this must be the order keyed by the
  // item code. The orders found on entry are put back at the end.
  dane_->setOrder(2);
  ws.select(zd_->number());
  const int zdOrder = zd_->order();
  zd_->setOrder(1);
  // Chains item to data record to category, so moving through the set's rows brings the right name
  // and category text along. Old relations are cleared first because this runs again after each
  // visit to the picker.
  auto relate = [&] {
    zd_->clearRelations();
    zd_->setRelation(*dane_, "kod_dk");
    dane_->clearRelations();
    dane_->setRelation(*bazy_, "kod_b");
  };
  relate();
  {
    ui::Screen screen(ui_);
    // the review opens the same list without its edits
    screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, mode_ == 1 ? "Edycja zestawu danych" : "Przegla`d zestawu danych",
                      ui::kSetFull);
    screen.openWindow(ui::kStyleFrame, 2, 1, 21, 78, "", ui::kSetPane);
    screen.useColours(ui::kSetPane);
    ui::Browse b(ui_, 3, 2, 20, 77);
    ui::attachTable(b, *zd_, klucz);
    b.boxSeparators();
    ui::Column np;
    np.heading = "Numer";
    np.block = [this] { return Value(core::STR(numOf(*zd_, "np"), 3, 0)); };
    b.addColumn(np);
    ui::Column item;
    item.heading = "Nazwa danej kadrowej";
    item.block = [this] { return Value(core::STRTRAN(dane_->text("nazwa"), ";", " ")); };
    b.addColumn(item);
    ui::Column cat;
    cat.heading = "Nazwa kategorii";
    cat.block = [this] { return Value(bazy_->text("opis")); };
    b.addColumn(cat);

    maxDk_ = setItemCount(*zd_, code);
    // The set prefix alone lands on the set's first item.
    zd_->seek(Value(klucz));
    // the picker, then the list again over what it left
    auto again = [&] {
      // The picker browses DANE_KD itself while its membership checks move the ZEST_DK cursor.
      // With the relation still in place, each of those moves would drag the picker's own row
      // along.
      zd_->clearRelations();
      picker();
      relate();
      zd_->seek(Value(klucz));
      b.refreshAll();
    };
    itemKeys(screen.keys(), b, again);
    screen.marks = false;
    screen.columnKeys = false;
    // the review names its moves: its key table takes them
    screen.rowKeys = mode_ == 1;
    // an empty set takes its items from the picker first
    screen.prepare = [&] {
      // An empty set in review closes at once. When editing, zero items after the picker means
      // that the set was removed there, so the list must not open on whatever set is current now.
      if (maxDk_ != 0) return ui::Next::Go;
      if (mode_ != 1) return ui::Next::Stop;
      again();
      return maxDk_ == 0 ? ui::Next::Stop : ui::Next::Go;
    };
    screen.run(&b);
  }
  // Waits until the screen and its browse are gone, as packing renumbers the records they were
  // showing.
  if (mode_ == 1) zd_->pack();
  zd_->clearRelations();
  dane_->clearRelations();
  // Restores the relation that open() made in these modes, since the item list and the picker both
  // cleared it.
  if (mode_ != 3) dane_->setRelation(*bazy_, "kod_b");
  dane_->setOrder(daneOrder);
  zd_->setOrder(zdOrder);
  ws.select(zs_->number());
}

void DataSetScreens::itemKeys(ui::KeyTable& keys, ui::Browse& b, const std::function<void()>& again) {
  if (mode_ != 1) {
    // a list only read: its moves and the way out of it
    auto move = [&b](int k) {
      ui::OBS_OBIEKT(k, b);
      return ui::Next::Go;
    };
    keys.add({key::Up, key::Down}, "\x18\x19", "Poruszanie", move)
        .quiet({key::PgDn, key::PgUp, key::CtrlPgDn, key::CtrlPgUp}, move)
        .exit({key::Esc}, "Esc", "Koniec przegla`du");
    return;
  }
  keys.add({key::Enter, key::F4}, "Enter/F4", "Edycja", [this, &b](int) {
        if (!zd_->eof() && moveEntry(b)) b.refreshAll();
        return ui::Next::Go;
      })
      .add({key::Ins}, "Ins", "Dopisanie", [this, again](int) {
        again();
        // the set emptied there is gone
        return maxDk_ == 0 ? ui::Next::Stop : ui::Next::Go;
      })
      .add({key::Del}, "Del", "Usunie`cie", [this, &b](int) {
        if (zd_->eof()) return ui::Next::Go;
        removeSetItem(*zd_);
        --maxDk_;
        b.refreshAll();
        // Agreeing removes the set and closes the list. Refusing leaves an empty set on screen,
        // where Ins can fill it again.
        if (maxDk_ == 0 && ui::MY_DECYZJA(ui_, true, "Czy usuna`c` zestaw danych ?", 0, 0)) {
          dropEmptySet();
          return ui::Next::Stop;
        }
        return ui::Next::Go;
      })
      .exit({key::Esc}, "Esc", "Koniec");
}

// ZMIANA_NP: a new position typed over the current row's position cell.
bool DataSetScreens::moveEntry(ui::Browse& b) {
  const std::uint32_t r = zd_->recno();
  const int p = numOf(*zd_, "np");
  const int code = numOf(*zd_, "kod_zs");
  ui::Screen form(ui_);
  ui::readerKeys(form.keys(), app_.reader);
  form.showStatus();
  Value n(p);
  // Screen row of the current cell: two rows of heading lie above the data and rowPos counts from
  // 1, so a top of 3 and the first data row give 3 + 2 + 1 - 1 = 5.
  const int row = b.top() + 2 + b.rowPos() - 1;
  const int maxDk = maxDk_;
  ui::Check inRange(std::function<bool()>([&] { return n.isNumber() && n.num() >= 1 && n.num() <= maxDk; }));
  inRange.refusal = ui::rangeText(Value(1), Value(maxDk));
  ui::READ_PAR(app_.reader, row, b.left(), n, "999", inRange);
  // Returns to the edited item before anything is decided. Esc or an unchanged number reports
  // false, so the caller skips the redraw.
  zd_->goTo(r);
  if (con_.lastKey() == key::Esc || !n.isNumber() || static_cast<int>(n.num()) == p) return false;
  // Renumbering changes the item's position but not its record number, so `r` still finds it
  // afterwards.
  moveSetItem(*zd_, code, p, static_cast<int>(n.num()));
  zd_->goTo(r);
  return true;
}

// WYBOR: every item in name order; Enter or Ins puts an item into the set or
// takes it out.
void DataSetScreens::picker() {
  dbf::Workspace& ws = app_.ws;
  // The caller's area state is saved here and restored last, after the browse is closed and the
  // order of DANE_KD is back.
  const dbf::AreaState saved = ws.save();
  const int code = setCode();
  const int daneOrder = dane_->order();
  {
    ui::Screen screen(ui_);
    screen.useColours(ui::kSetDialog);
    screen.openWindow(ui::kStyleDialog, 7, 5, 20, 74, "Wskax` dane do zestawu", ui::kSetDialog);
    dane_->clearRelations();
    dane_->setRelation(*bazy_, "kod_b");
    dane_->setOrder(3);
    ws.select(dane_->number());
    dane_->goTop();
    ui::Browse b(ui_, 9, 6, 19, 73);
    ui::attachTable(b, *dane_);
    b.colorSpec = ui::K_SET_KOLOR(ui_, 0, ui::kSetDialog, 1) + "," + ui::K_SET_KOLOR(ui_, 0, ui::kSetDialog, 3) + "," +
                  ui::K_SET_KOLOR(ui_, 0, ui::kSetDialog, 7) + "," + ui::K_SET_KOLOR(ui_, 0, ui::kSetDialog, 3);
    b.boxSeparators();
    // Asked for each cell drawn, so colours follow a toggle as soon as the rows are refreshed.
    // itemPosition restores the ZEST_DK cursor, so drawing does not move it.
    auto member = [this, code] { return itemPosition(*zd_, code, dane_->text("kod_dk")) != 0; };
    auto colors = [member](const Value&) { return member() ? std::pair<int, int>{3, 4} : std::pair<int, int>{1, 2}; };
    ui::Column name;
    name.heading = "Nazwa danej";
    name.block = [this] { return Value(core::STRTRAN(dane_->text("nazwa"), ";", " ")); };
    name.colorBlock = colors;
    b.addColumn(name);
    ui::Column cat;
    cat.heading = "Kategoria danej";
    cat.block = [this] { return Value(bazy_->text("opis")); };
    cat.colorBlock = colors;
    b.addColumn(cat);
    std::string search;
    ui::DAJ_WZORZEC(ui_, search, "Tekst do szukania ");
    pickerKeys(screen.keys(), b, search);
    screen.marks = false;
    screen.columnKeys = false;
    screen.run(&b);
  }
  dane_->clearRelations();
  dane_->setOrder(daneOrder);
  ws.restore(saved);
}

void DataSetScreens::pickerKeys(ui::KeyTable& keys, ui::Browse& b, std::string& search) {
  const int code = setCode();
  auto typed = [this, &b, &search](int k) {
    if (k != key::Backspace) search += static_cast<char>(k);
    else if (search.empty()) con_.beep();  // the search line is shown again all the same
    else search.pop_back();
    ui::DAJ_WZORZEC(ui_, search, "Tekst do szukania ");
    // The typed text is converted the way names are before the search. Its width is twice the
    // typed length, 6 for three characters, leaving room for a longer stored form. A soft seek
    // stops at the next name when none matches, and past the end the last row is taken.
    dane_->seek(Value(core::PL_(core::RTRIM(ui::storedFromEdit(search, search.size() * 2)))), dbf::SeekMode::Soft);
    if (dane_->eof()) dane_->goBottom();
    b.refreshAll();
    return ui::Next::Go;
  };
  std::vector<int> letters{key::Backspace};
  // Codes above 127 are included so that national letters can be typed into the search. Enter, Ins
  // and Esc lie outside this range and keep their own handlers.
  for (int k = 32; k <= 254; ++k) letters.push_back(k);
  keys.add({key::Enter, key::Ins}, "Enter/Ins", "Wybo`r", [this, &b, code](int) {
        if (dane_->eof()) return ui::Next::Go;
        const std::string kod = dane_->text("kod_dk");
        const int pos = itemPosition(*zd_, code, kod);
        if (pos == 0) {
          addSetItem(*zd_, code, kod);
          ++maxDk_;
        } else {
          // removeSetItem deletes the current record, so the cursor must first be brought to this
          // item through its position.
          seekPosition(*zd_, code, pos);
          removeSetItem(*zd_);
          --maxDk_;
        }
        b.refreshAll();
        return ui::Next::Go;
      })
      .quiet(std::move(letters), typed)
      .exit({key::Esc, key::CtrlW}, "Esc", "Koniec", [this](int) {
        // The picker closes only with items in the set or with the set removed; refusing the
        // removal keeps it open. The item list depends on this when it reads a zero count as a
        // removed set.
        if (maxDk_ > 0) return ui::Next::Stop;
        if (ui::MY_DECYZJA(ui_, true, "Czy usuna`c` zestaw danych kadrowych?", 0, 0)) {
          dropEmptySet();
          return ui::Next::Stop;
        }
        return ui::Next::Go;
      });
}

}  // namespace

Value ZESTAW_D(context::App& app, int mode) {
  // A mode outside 1 to 3 is treated as editing. The result is true only when mode 3 ended with a
  // set chosen, its code then being in `kod_zestawu`.
  if (mode < 1 || mode > 3) mode = 1;
  DataSetScreens s(app, mode);
  return s.run();
}

}  // namespace dictionary
