// The list of vacation types (ED_URLOPY).
#include <algorithm>

#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/dictionaries.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "vacations/balances.hpp"
#include "vacations/screens.hpp"
#include "vacations/types.hpp"

namespace vacations {

using core::Value;
namespace key = term::key;

// Shows the vacation types as a list in which, depending on tryb, they can be added, edited and
// deleted, or one can be chosen. ED_URLOPY opens the tables, insists on at least one type and runs
// TypeList, whose keys call DODAJ_URL and USUN_URL. The codes are not cached: typeCodes is asked
// again wherever they are needed. The private wiersz_tab carries the row between the parts, so
// ED_URLOPY declares it before anything else uses it.
bool DODAJ_URL(context::App& app) {
  dbf::KeepPlace keep(app.ws);
  if (!ui::DECYZJA(app.ui, true, "Czy dodac` nowa` dana` typu URLOP ?")) return false;
  suite::Dictionaries dict(app.rt);
  const std::string header = dict.POBSLOWNIK(3, 20);
  if (header.empty()) return false;
  const std::string kod = dict.POBSLOWO(3, 20, 15, header);
  if (core::TRIM(kod).empty() || core::TRIM(kod).size() < 2) return false;
  switch (addType(app, kod)) {
    case AddResult::Added: break;
    case AddResult::Duplicate: app.message(kDuplicateType, 3); return false;
    case AddResult::SaveFailed: app.message("Nie zapisano listy typo`w urlopu !", 3); return false;
  }
  // The new type is taken to be the last one, so the count is its one-based row: after a third
  // type is added this stores 3.
  if (Value* w = app.vars.find("wiersz_tab")) *w = Value(static_cast<double>(typeCodes(app).size()));
  return true;
}

bool USUN_URL(context::App& app, int row) {
  dbf::KeepPlace keep(app.ws);
  if (typeCodes(app).size() < 2) {
    app.message(std::vector<std::string>{"Program wymaga obecnos`ci przynajmniej jednej pozycji.",
                                         "Wskazana pozycja jest jedyna - chca`c ja` wykasowac` nalex`y",
                                         "uprzednio wprowadzic` nowa`."},
                5);
    return false;
  }
  if (!ui::DECYZJA(app.ui, false, "Czy usuna`c` wskazana` dana` typu URLOP ?")) return false;
  switch (deleteType(app, row)) {
    case DeleteResult::Deleted: return true;
    case DeleteResult::Locked: app.message(kTypeRowsInUse, 3); return false;
    case DeleteResult::SaveFailed: app.message("Nie zapisano listy typo`w urlopu !", 3); return false;
    // Other results give no message; false also keeps the list from refreshing.
    default: return false;
  }
}

namespace {

// row_ counts from 1 and is what the columns, the keys and the return value use; wiersz_tab is a
// copy that syncRow renews.
class TypeList {
public:
  TypeList(context::App& app, int tryb, PickerSlot* picker) : app_(app), tryb_(tryb), picker_(picker) {}
  int run();

private:
  int& row() { return row_; }
  void syncRow() { app_.var("wiersz_tab") = Value(row_); }
  void panel(bool label);
  // tryb 1 keeps the list, 0 chooses from it, any other only shows it
  void keys(ui::KeyTable& table);

  context::App& app_;
  int tryb_;
  PickerSlot* picker_;
  int row_ = 1;
  std::unique_ptr<ui::Browse> b_;
};

// Prints mnemo from the record the dictionary area stands on, so the caller must place it first.
// At the end of the file the padded blank text still wipes the previous description.
void TypeList::panel(bool label) {
  ui::Ui& u = app_.ui;
  if (label) u.say(19, 4, "Opis:", u.color(ui::kSetDialog, 1));
  std::string mnemo;
  if (dbf::Area* s = dictionaryArea(app_); s && !s->eof() && s->fieldPos("mnemo") > 0) mnemo = s->text("mnemo");
  u.say(19, 10, core::PADR(mnemo, 60), u.color(ui::kSetDialog, 2), 76);
}

void TypeList::keys(ui::KeyTable& table) {
  const auto count = [this] { return static_cast<int>(typeCodes(app_).size()); };
  auto go = [this](auto f) {
    return [this, f](int) {
      f();
      syncRow();
      return ui::Next::Go;
    };
  };
  if (tryb_ == 1) {
    table.add({key::Enter}, "Enter", "Wybo`r", go([this, count] {
          if (row_ >= 1 && row_ <= count()) {
            EDYC_URL(app_, typeCodes(app_)[static_cast<std::size_t>(row_ - 1)], picker_);
            b_->refreshAll();
          }
        }))
        .add({key::Ins}, "Ins", "Dodaj", go([this] {
          if (DODAJ_URL(app_)) {
            // DODAJ_URL left the new row in wiersz_tab. It must be read here, before go calls
            // syncRow and writes row_ over it.
            row_ = static_cast<int>(app_.num("wiersz_tab"));
            b_->refreshAll();
          }
        }))
        .add({key::Del}, "Del", "Kasuj", go([this, count] {
          if (USUN_URL(app_, row_)) {
            // Deleting row 3 of 3 leaves two types, and the clamp moves the row to 2. std::max
            // keeps the upper bound from falling below 1, where std::clamp is undefined.
            row_ = std::clamp(row_, 1, std::max(count(), 1));
            b_->refreshAll();
          }
        }));
  } else if (tryb_ == 0) {
    table.add({key::Enter}, "Enter", "Wybo`r", [](int) { return ui::Next::Stop; });
  }
  table.exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec");
}

int TypeList::run() {
  ui::Screen screen(app_.ui);
  screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Dane typu URLOPY", ui::kSetFull);
  screen.openWindow(ui::kStyleFrame, 2, 2, 18, 77, "", ui::kSetPane);
  screen.openWindow(ui::kStyleFrame, 18, 2, 21, 77, "", ui::kSetDialog);
  screen.useColours(ui::kSetPane);
  b_ = std::make_unique<ui::Browse>(app_.ui, 3, 4, 16, 75);
  ui::attachArray(*b_, [this] { return typeCodes(app_).size(); }, row_);
  b_->boxSeparators();
  auto code = [this] {
    const auto codes = typeCodes(app_);
    return row_ >= 1 && static_cast<std::size_t>(row_) <= codes.size() ? codes[static_cast<std::size_t>(row_ - 1)]
                                                                        : std::string();
  };
  ui::Column skrot;
  skrot.heading = "Skro`t";
  skrot.block = [this, code] { return Value(DAJ_O_SL(app_, code(), 1)); };
  b_->addColumn(std::move(skrot));
  ui::Column nazwa;
  nazwa.heading = "Nazwa czasu pracy";
  nazwa.block = [this, code] { return Value(DAJ_O_SL(app_, code(), 2)); };
  b_->addColumn(std::move(nazwa));
  b_->freeze = 1;
  panel(true);
  keys(screen.keys());
  // The returned text is dropped: the call serves to place the dictionary on the row's entry,
  // which panel then reads, so it has to come first.
  screen.idle = [this] {
    DAJ_O_SL(app_, typeCodes(app_).empty() ? std::string() : typeCodes(app_)[static_cast<std::size_t>(std::max(row_, 1) - 1)], 1);
    syncRow();
    panel(false);
  };
  screen.afterKey = [this] { syncRow(); };
  screen.run(b_.get());
  syncRow();
  // b_ is a member and would outlive screen, a local, so it is released here.
  b_.reset();
  return row_;
}

}  // namespace

// Returns the one-based row the list ended on, whichever key closed it, or 0 when BLOKADA stops
// it, the tables are not opened or there is still no type.
int ED_URLOPY(context::App& app, int tryb, PickerSlot* picker) {
  dbf::KeepPlace keep(app.ws);
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("wiersz_tab") = Value(1);
  if (app.rt.BLOKADA(3)) return 0;
  // One mode letter per table in the same order, eight of each; the final E belongs to MAIN_2.
  // Both strings must change together.
  suite::TableSet set(app.rt, "MAIN | SLOWNIK | KODY_NO | BAZY_KD | DANE_KD | URLOPY | FUNCTION | MAIN_2", "SSSSSSSE");
  if (!set) return 0;
  if (typeCodes(app).empty() && !DODAJ_URL(app)) {
    app.message("Brak wskazania urlopu", 4);
    return 0;
  }
  dbf::Area* dk = app.ws.find("DANE_KD");
  dk->clearRelations();
  if (dbf::Area* bk = app.ws.find("BAZY_KD")) dk->setRelation(*bk, "dane_kd->kod_b");
  dk->setFilter("dane_kd->kod_b = 2 .AND. dane_kd->typ == 'N'");
  dk->goTop();
  // Declared after set and keep, so it is destroyed before them: the relation and filter are
  // cleared first, also when an exception leaves the function.
  struct Clear {
    dbf::Area* dk;
    ~Clear() {
      dk->clearRelations();
      dk->clearFilter();
    }
  } clear{dk};
  const int row = TypeList(app, tryb, picker).run();
  return row;
}

}  // namespace vacations
