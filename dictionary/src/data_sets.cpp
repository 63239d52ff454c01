#include "dictionary/data_sets.hpp"

#include <algorithm>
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
#include "ui/browse_loop.hpp"
#include "ui/dialogs.hpp"
#include "ui/param.hpp"
#include "ui/read.hpp"
#include "ui/tbrowse.hpp"

namespace dictionary {

using core::Value;
namespace key = term::key;

namespace {

int numOf(const dbf::Area& a, std::string_view field) {
  const Value v = a.get(field);
  return v.isNumber() ? static_cast<int>(v.num()) : 0;
}

std::string nameKey(std::string_view stored) { return core::PL_(core::RTRIM(stored)); }

// Records of the table that are not deleted, whatever the filter.
std::vector<std::uint32_t> liveRecords(dbf::Area& a) {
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
  std::vector<std::pair<std::uint32_t, int>> out;
  for (std::uint32_t r : liveRecords(zestDk))
    if (zestDk.goTo(r), numOf(zestDk, "kod_zs") == setCode) out.emplace_back(r, numOf(zestDk, "np"));
  return out;
}

std::string setKey(int setCode) { return core::STR(setCode, 2, 0); }
std::string positionKey(int setCode, int np) { return setKey(setCode) + core::STR(np, 3, 0); }

void seekPosition(dbf::Area& zestDk, int setCode, int np) {
  const int order = zestDk.order();
  zestDk.setOrder(1);
  zestDk.seek(Value(positionKey(setCode, np)));
  const std::uint32_t r = zestDk.recno();
  zestDk.setOrder(order);
  zestDk.goTo(r);
}

}  // namespace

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

int createSet(dbf::Area& zestawy, std::string_view stored, int poziom) {
  const int code = nextSetCode(zestawy);
  zestawy.appendBlank();
  zestawy.put("nazwa", Value(stored));
  zestawy.put("kod_zs", Value(code));
  zestawy.put("poziom_up", Value(poziom));
  zestawy.commit();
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

void addSetItem(dbf::Area& zestDk, int setCode, std::string_view kodDk) {
  if (itemPosition(zestDk, setCode, kodDk) != 0) return;
  const int np = setItemCount(zestDk, setCode) + 1;
  zestDk.appendBlank();
  zestDk.put("kod_zs", Value(setCode));
  zestDk.put("kod_dk", Value(kodDk));
  zestDk.put("np", Value(np));
  zestDk.commit();
}

void removeSetItem(dbf::Area& zestDk) {
  if (zestDk.eof()) return;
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

void moveSetItem(dbf::Area& zestDk, int setCode, int from, int to) {
  if (from == to) return;
  for (const auto& [r, pos] : setItems(zestDk, setCode)) {
    int np = pos;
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
  zestawy.skip();
  if (zestawy.eof()) zestawy.goBottom();
}

// ---- screens

namespace {

constexpr int kNameWidth = 26;
const char* const kEmptyList[] = {"Nie zdefiniowano zestawo`w danych kadrowych !",
                                  "(lub brak doste`pnych zestawo`w danych dla operatora)"};

class DataSetScreens {
public:
  DataSetScreens(context::App& app, int mode)
      : app_(app), rt_(app.rt), ui_(app.ui), con_(app.ui.console()), mode_(mode) {}

  Value run();

private:
  void emptyListMessage() { app_.message(std::vector<std::string>{kEmptyList[0], kEmptyList[1]}, 3); }
  void header(bool isNew);
  void itemList();
  void picker();
  bool moveEntry(ui::Browse& b);
  bool trivanInstalled() const { return core::fileExists(app_.currentDir(), "exe\\trivan.exe"); }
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
  int ilosc_ = 0;
  int maxDk_ = 0;
  dbf::Area* bazy_ = nullptr;
  dbf::Area* dane_ = nullptr;
  dbf::Area* zs_ = nullptr;
  dbf::Area* zd_ = nullptr;
};

void DataSetScreens::refreshCount() {
  const std::uint32_t r = zs_->recno();
  ilosc_ = 0;
  for (zs_->goTop(); !zs_->eof(); zs_->skip()) ++ilosc_;
  zs_->goTo(r);
}

Value DataSetScreens::run() {
  dbf::Workspace& ws = app_.ws;
  const int selected = ws.selected();
  const int prevSet = ui::K_SET_ZESTAW(ui_, ui::kSetChoice);
  if (mode_ == 1 && app_.rt.BLOKADA(3)) {
    ui::K_SET_ZESTAW(ui_, prevSet);
    return Value();
  }
  if (mode_ != 3 && !app_.rt.OPEN_SET_("BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", mode_ == 1 ? "SSEE" : "SSSS")) {
    ui::K_SET_ZESTAW(ui_, prevSet);
    return Value();
  }
  bazy_ = ws.find("BAZY_KD");
  dane_ = ws.find("DANE_KD");
  zs_ = ws.find("ZESTAWY");
  zd_ = ws.find("ZEST_DK");
  if (!bazy_ || !dane_ || !zs_ || !zd_) {
    ui::K_SET_ZESTAW(ui_, prevSet);
    if (mode_ != 3) app_.rt.CLOSE_SET_("BAZY_KD");
    return mode_ == 3 ? Value(false) : Value();
  }
  if (mode_ != 3) dane_->setRelation(*bazy_, "kod_b");
  ws.select(zs_->number());
  if (mode_ != 1) {
    const int level = rt_.QOXUPRAWN();
    dbf::Area* z = zs_;  // the filter outlives this screen
    zs_->setFilter(dbf::Expr{"poziom_up <= QOXUPRAWN()", [z, level] {
                               return Value(numOf(*z, "poziom_up") <= level);
                             }});
  }
  zs_->setOrder(1);
  zs_->goTop();
  refreshCount();

  bool result = false;
  int win = 0;
  auto exit = [&] {
    if (mode_ == 1) zs_->pack();
    if (mode_ != 3) {
      app_.rt.CLOSE_SET_("BAZY_KD");
      ui::STATLINE(ui_, -1);
    } else {
      ws.setSelected(selected);
    }
    if (win) ui::ZWIN(ui_, win);
    ui::K_SET_ZESTAW(ui_, prevSet);
    return Value(result);
  };
  if (mode_ != 1 && ilosc_ == 0) {
    emptyListMessage();
    return exit();
  }
  if (mode_ != 3) {
    ui::STATLINE(ui_, 0);
    ui::STATLINE(ui_, mode_ == 1 ? 310 : 319);
  }
  const bool wide = mode_ == 1;
  win = ui::ROZWIN_(ui_, ui::kStyleDialog, 7, wide ? 16 : 23, 20, wide ? 61 : 53, "Wybierz zestaw", ui::kSetChoice);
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

  ui::BrowseLoop loop(b);
  loop.exitKeys = {key::Esc, key::CtrlW};
  loop.marks = false;
  loop.columnKeys = mode_ == 1;
  loop.run([&](int k) {
    switch (k) {
      case key::Enter:
        if (ilosc_ == 0) {
          emptyListMessage();
        } else if (mode_ == 3) {
          if (!rt_.SPR_UPRAW(core::ALLTRIM(core::STR(numOf(*zs_, "kod_zs"))), "z", Value::array())) {
            app_.message("Brak uprawnien` do zestawu", 3);
          } else {
            app_.vars.assign("kod_zestawu", Value(numOf(*zs_, "kod_zs")));
            con_.setLastKey(key::Enter);
            result = true;
            return ui::Next::Stop;
          }
        } else {
          itemList();
          ui::STATLINE(ui_, mode_ == 1 ? 310 : 319);
          if (mode_ == 1) b.refreshAll();
        }
        break;
      case key::Ins:
        if (mode_ == 1) {
          header(true);
          ui::STATLINE(ui_, 310);
          b.refreshAll();
        }
        break;
      case key::F4:
        if (mode_ == 1 && !zs_->eof()) {
          header(false);
          ui::STATLINE(ui_, 310);
          b.refreshAll();
        }
        break;
      case key::Del:
        if (mode_ != 1) break;
        if (ilosc_ == 0) {
          emptyListMessage();
        } else if (ui::MY_DECYZJA(ui_, false, "Czy usuna`c` zestaw danych ?", 0, 0)) {
          deleteSet(*zs_, *zd_);
          --ilosc_;
          b.refreshAll();
        }
        break;
      default: break;
    }
    return ui::Next::Go;
  });
  return exit();
}

// The header form of a new set or of the current one.
void DataSetScreens::header(bool isNew) {
  const std::uint32_t editing = isNew ? 0 : zs_->recno();
  ui::STATLINE(ui_, 308);
  const int win = ui::ROZWIN_(ui_, ui::kStyleDialog, 17, 14, 21, 70, "Wprowadz` dane", ui::kSetDialog);
  const int prevSet = ui::K_SET_ZESTAW(ui_, ui::kSetDialog);
  // an existing set's record is held from here to its save
  std::optional<suite::RecordLock> held;
  auto close = [&](bool locked) {
    if (locked) {
      held.reset();
      rt_.SEMAF_F();
    }
    ui::STATLINE(ui_, 310);
    ui::ZWIN(ui_, win);
    ui::K_SET_ZESTAW(ui_, prevSet);
  };
  if (!isNew) {
    if (!rt_.SEMAF_T(false)) {
      app_.message(suite::kRecordInUse, 3);
      return close(false);
    }
    app_.ws.select(zs_->number());
    held.emplace(*zs_, zs_->recno());
    if (!held->held()) {
      held.reset();
      rt_.SEMAF_F();
      app_.message(suite::kRecordInUse, 3);
      return close(false);
    }
  }
  const bool trivan = trivanInstalled();
  Value name(ui::editFromStored(core::PADR(isNew ? std::string() : zs_->text("nazwa"), kNameWidth)));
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
    if (last != key::Enter && last != key::CtrlW && last != key::Close) return close(!isNew);
    const std::string stored = core::RTRIM(ui::storedFromEdit(name.str(), kNameWidth));
    if (core::ALLTRIM(stored).empty()) continue;
    const int poziom = trivan ? static_cast<int>(level.num()) : 2;
    if (setNameTaken(*zs_, stored, editing)) {
      app_.message("Zestaw o podanej nazwie jux` istnieje !", 3);
      con_.clearKeyboard();
      continue;
    }
    if (!isNew) {
      zs_->put("nazwa", Value(stored));
      zs_->put("poziom_up", Value(poziom));
      zs_->commit();
      return close(true);
    }
    ui::K_SET_ZESTAW(ui_, prevSet);
    ui::ZWIN(ui_, win);
    ++ilosc_;
    createSet(*zs_, stored, poziom);
    maxDk_ = 0;
    itemList();
    return;
  }
}

// The item list of the current set.
void DataSetScreens::itemList() {
  dbf::Workspace& ws = app_.ws;
  const int code = setCode();
  const std::string klucz = setKey(code);
  const int daneOrder = dane_->order();
  dane_->setOrder(2);
  ws.select(zd_->number());
  const int zdOrder = zd_->order();
  zd_->setOrder(1);
  auto relate = [&] {
    zd_->clearRelations();
    zd_->setRelation(*dane_, "kod_dk");
    dane_->clearRelations();
    dane_->setRelation(*bazy_, "kod_b");
  };
  relate();
  ui::STATLINE(ui_, mode_ == 1 ? 312 : 45);
  // the review opens the same list without its edits
  const int win = ui::ROZWIN_(ui_, ui::kStyleTitled, 0, 0, 22, 79,
                              mode_ == 1 ? "Edycja zestawu danych" : "Przegla`d zestawu danych", ui::kSetFull);
  ui::ROZWIN_(ui_, ui::kStyleFrame, 2, 1, 21, 78, "", ui::kSetPane);
  const int prevSet = ui::K_SET_ZESTAW(ui_, ui::kSetPane);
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
  zd_->seek(Value(klucz));
  ui::BrowseLoop loop(b);
  loop.marks = false;
  loop.columnKeys = false;
  // an empty set takes its items from the picker first
  loop.prepare = [&] {
    if (maxDk_ != 0) return ui::Next::Go;
    if (mode_ != 1) return ui::Next::Stop;
    zd_->clearRelations();
    picker();
    if (maxDk_ == 0) return ui::Next::Stop;
    ui::STATLINE(ui_, 312);
    relate();
    zd_->seek(Value(klucz));
    b.refreshAll();
    return ui::Next::Go;
  };
  loop.run([&](int k) {
    switch (k) {
      case key::Ins:
        if (mode_ != 1) break;
        zd_->clearRelations();
        picker();
        ui::STATLINE(ui_, 312);
        relate();
        zd_->seek(Value(klucz));
        b.refreshAll();
        break;
      case key::Del:
        if (mode_ != 1 || zd_->eof()) break;
        removeSetItem(*zd_);
        --maxDk_;
        b.refreshAll();
        if (maxDk_ == 0 && ui::MY_DECYZJA(ui_, true, "Czy usuna`c` zestaw danych ?", 0, 0)) {
          dropEmptySet();
          return ui::Next::Stop;
        }
        break;
      case key::Enter:
      case key::F4:
        if (mode_ != 1 || zd_->eof()) break;
        if (moveEntry(b)) b.refreshAll();
        ui::STATLINE(ui_, 312);
        break;
      default: break;
    }
    return ui::Next::Go;
  });
  if (mode_ == 1) zd_->pack();
  zd_->clearRelations();
  dane_->clearRelations();
  if (mode_ != 3) dane_->setRelation(*bazy_, "kod_b");
  dane_->setOrder(daneOrder);
  zd_->setOrder(zdOrder);
  ui::ZWIN(ui_, win);
  ui::K_SET_ZESTAW(ui_, prevSet);
  ws.select(zs_->number());
}

// ZMIANA_NP: a new position typed over the current row's position cell.
bool DataSetScreens::moveEntry(ui::Browse& b) {
  const std::uint32_t r = zd_->recno();
  const int p = numOf(*zd_, "np");
  const int code = numOf(*zd_, "kod_zs");
  ui::STATLINE(ui_, 5);
  Value n(p);
  const int row = b.top() + 2 + b.rowPos() - 1;
  const int maxDk = maxDk_;
  ui::Check inRange(std::function<bool()>([&] { return n.isNumber() && n.num() >= 1 && n.num() <= maxDk; }));
  inRange.refusal = ui::rangeText(Value(1), Value(maxDk));
  ui::READ_PAR(app_.reader, row, b.left(), n, "999", inRange);
  zd_->goTo(r);
  if (con_.lastKey() == key::Esc || !n.isNumber() || static_cast<int>(n.num()) == p) return false;
  moveSetItem(*zd_, code, p, static_cast<int>(n.num()));
  zd_->goTo(r);
  return true;
}

// WYBOR: every item in name order; Enter or Ins puts an item into the set or
// takes it out.
void DataSetScreens::picker() {
  dbf::Workspace& ws = app_.ws;
  const dbf::AreaState saved = ws.save();
  const int code = setCode();
  const int daneOrder = dane_->order();
  ui::STATLINE(ui_, 313);
  const int prevSet = ui::K_SET_ZESTAW(ui_, ui::kSetDialog);
  const int win = ui::ROZWIN_(ui_, ui::kStyleDialog, 7, 5, 20, 74, "Wskax` dane do zestawu", ui::kSetDialog);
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
  ui::BrowseLoop loop(b);
  loop.exitKeys = {};
  loop.marks = false;
  loop.columnKeys = false;
  loop.run([&](int k) {
    switch (k) {
      case key::Esc:
      case key::CtrlW:
        if (maxDk_ > 0) return ui::Next::Stop;
        if (ui::MY_DECYZJA(ui_, true, "Czy usuna`c` zestaw danych kadrowych?", 0, 0)) {
          dropEmptySet();
          return ui::Next::Stop;
        }
        ui::STATLINE(ui_, 313);
        break;
      case key::Enter:
      case key::Ins: {
        if (dane_->eof()) break;
        const std::string kod = dane_->text("kod_dk");
        const int pos = itemPosition(*zd_, code, kod);
        if (pos == 0) {
          addSetItem(*zd_, code, kod);
          ++maxDk_;
        } else {
          seekPosition(*zd_, code, pos);
          removeSetItem(*zd_);
          --maxDk_;
        }
        b.refreshAll();
        break;
      }
      case key::Backspace:
        if (search.empty()) con_.beep();  // the search line is shown again all the same
        else search.pop_back();
        [[fallthrough]];
      default:
        if (k != key::Backspace && (k < 32 || k > 254)) break;
        if (k != key::Backspace) search += static_cast<char>(k);
        ui::DAJ_WZORZEC(ui_, search, "Tekst do szukania ");
        dane_->seek(Value(core::PL_(core::RTRIM(ui::storedFromEdit(search, search.size() * 2)))), dbf::SeekMode::Soft);
        if (dane_->eof()) dane_->goBottom();
        b.refreshAll();
        break;
    }
    return ui::Next::Go;
  });
  dane_->clearRelations();
  dane_->setOrder(daneOrder);
  ui::ZWIN(ui_, win);
  ui::K_SET_ZESTAW(ui_, prevSet);
  ws.restore(saved);
}

}  // namespace

Value ZESTAW_D(context::App& app, int mode) {
  if (mode < 1 || mode > 3) mode = 1;
  DataSetScreens s(app, mode);
  return s.run();
}

}  // namespace dictionary
