// The daily time card: one employee's register entries of one month, a row
// per entry, composed by the operator through the report engine GENERUJ.
// Started from the register's day list, which has MAIN on the employee and
// the register (CZAS_P, or the archive CZAS_PA) and TRANS_KD open; it opens
// nothing and gives back the selected area and the register's order and
// record.
#pragma once

#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/value.hpp"
#include "suite/employees.hpp"

namespace context {
class App;
}

namespace cards {

// SZUK_DANE(co): the working time of the register entry where the table
// `registerAlias` stands: its minutes when its kind has a row in the transfer
// table "T   1" that is summed into working time, else nothing. co 2: decimal
// hours (a number); otherwise "hh:mm". No TRANS_KD: nothing. TRANS_KD's
// place and the selected area are kept.
core::Value SZUK_DANE(context::App& app, int co, const std::string& registerAlias);

struct DailyCardCall {
  core::Value wartosci = core::Value::array();
  core::Value typy = core::Value::array();
  core::Value naglowki = core::Value::array();
  std::vector<core::Value> args;  // the 15 arguments of GENERUJ
  suite::DivisionRights rights;   // bufor
};

// The catalogue (PRZG_GEN) and the call; MAIN on the employee.
void buildDailyCard(context::App& app, core::Date day, const std::string& registerAlias, DailyCardCall& call);

// GEN_DZIENNA(_data, czy_pa): the card of the month of `day`; czy_pa: the archive.
void GEN_DZIENNA(context::App& app, core::Date day, bool archive);

inline constexpr const char* kNoEntries = "Brak danych do wydruku !";

}  // namespace cards
