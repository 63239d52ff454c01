// What the monthly-yearly and the yearly card share in their set-up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/year_cards.hpp"
#include "core/value.hpp"
#include "suite/scoped.hpp"
#include "ui/guards.hpp"

namespace context {
class App;
}
namespace dbf {
class Area;
class Table;
class Workspace;
}  // namespace dbf

namespace cards::detail {

inline constexpr const char* kNoBenefits = "Nalex`y wskazac` sl`ownik dla zasil`ko`w w module LUMEKA";
inline constexpr const char* kNoLayout = "Konieczne uzupel`nienie danych w opcji Ewidencja miesie`czna\\Definicja bazy ewidencji miesie`cznej";
// Nothing numbered for the card ("miesie`czno-rocznej", "rocznej").
inline std::vector<std::string> noColumns(const std::string& card) {
  return {"Nie zdefiniowano danych czasu pracy do wydruku karty", card + " w opcji Ewidencja miesie`czna\\",
          "Definicja bazy ewidencji miesie`cznej!"};
}
inline constexpr const char* kOneYear = "Okres musi obejmowac` miesia`ce jednego roku !";

// Restores the benefits settings (zsx_slow1, created blank in the caller's
// frame); false, after the message, when the benefits dictionary is blank.
bool benefitsDictionary(context::App& app);

// The month range, asked again until both months lie in one year; false on Esc.
bool askPeriod(context::App& app, int row, int col, int& year, int& first, int& last);

// The header document chosen for the kind ("" none).
std::string chooseHeader(context::App& app, std::string_view kind);
// Prints the header document for the employee on MAIN and gives its lines,
// which the card's later pages repeat; none when the run is to stop.
// maxfaceta and dplac_kod are kept.
std::optional<std::vector<std::string>> printHeader(context::App& app, const std::string& name);

// data_biez on the first day of the period for a scope.
class WorkingDay {
public:
  WorkingDay(context::App& app, int year, int month);
  ~WorkingDay();
  WorkingDay(const WorkingDay&) = delete;
  WorkingDay& operator=(const WorkingDay&) = delete;

private:
  context::App& app_;
  core::Value kept_;
};

// Opens the cards' tables as one set, all shared (the archive register and
// the header documents' tables when asked), relates MAIN to MAIN_2 and puts
// MAIN on its first employee by number. Null when the set cannot be opened,
// or (after the message) when EW_DEF_P has no record; the wait box, when
// given, is closed first on those ways out.
std::unique_ptr<suite::TableSet> openCardTables(context::App& app, bool archive, bool headerDocument,
                                                struct WaitBox* wait = nullptr);

// The employee run of a card: card() prints the card of the employee on
// MAIN and returns false to stop the run.
void runCards(context::App& app, std::string_view title, const std::function<bool()>& card);

// The register's alias by wz_czy_pa.
std::string registerAlias(context::App& app);
// p_graf (graphic frames unless set false).
bool graphic(context::App& app);

std::string repeat(const std::string& s, int n);

// The wait box "przygotowanie danych..." for a scope.
struct WaitBox : ui::WaitBox {
  WaitBox(context::App& app, std::string_view text);
};

// The scope of an area's order for a C++ scope: set() bounds it, the end
// clears it again (on that order, whichever one controls the area then), so
// that the next reader of the open table walks it whole. An area closed
// meanwhile is left alone.
class OrderScope {
public:
  explicit OrderScope(dbf::Area& a);  // the controlling order
  ~OrderScope();
  OrderScope(const OrderScope&) = delete;
  OrderScope& operator=(const OrderScope&) = delete;
  void set(const core::Value& top, const core::Value& bottom);

private:
  dbf::Workspace& ws_;
  int area_;
  const dbf::Table* table_;
  int order_;
};

// Shows a run's card in the slot while it lives; the slot's previous card
// comes back at the end.
class ShownInSlot {
public:
  ShownInSlot(YearCardSlot* slot, std::function<bool()> open) : slot_(slot) {
    if (!slot_) return;
    before_ = std::move(slot_->open);
    slot_->open = std::move(open);
  }
  ~ShownInSlot() {
    if (slot_) slot_->open = std::move(before_);
  }
  ShownInSlot(const ShownInSlot&) = delete;
  ShownInSlot& operator=(const ShownInSlot&) = delete;

private:
  YearCardSlot* slot_;
  std::function<bool()> before_;
};

}  // namespace cards::detail
