/*
 * Fills an empty TRANS_KD with one translation table for payroll: a heading record and rows that
 * map register codes to the payroll codes for their days or hours.
 */
#include "demo_payroll.hpp"

#include "demo_rows.hpp"

namespace upgrade::demo {

using core::Value;

bool demoPayroll(Context& context) {
  if (!context.empty("TRANS_KD")) return false;
  dbf::Area& transkd = context.open("TRANS_KD");
  appendRow(transkd, {{"symbol", Value("N   1")}, {"nazwa", Value("Tabela podstawowa")}});
  struct Row {
    char dict;
    const char* word;
    const char* dni;
    const char* godz;
  };
  // An empty dni or godz means that side is not passed on: absence "06" gives only days, as B5.
  const Row rows[] = {
      {absenceDict, "06", "B5", ""},     // unpaid leave: its days
      {attendanceDict, "01", "", "C1"},  // worked hours
      {attendanceDict, "02", "", "C2"},  // overtime
  };
  for (const Row& row : rows)
    appendRow(transkd, {{"symbol", Value("T   1")},
                  {"kod_sl", Value(std::string(1, row.dict) + row.word)},
                  {"kod_dni", Value(row.dni)},
                  {"kod_godz", Value(row.godz)}});
  context.ws.closeAll();
  return true;
}

}  // namespace upgrade::demo
