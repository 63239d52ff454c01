#include "demo_payroll.hpp"

#include "demo_rows.hpp"

namespace upgrade::demo {

using core::Value;

bool demoPayroll(Context& c) {
  if (!c.empty("TRANS_KD")) return false;
  dbf::Area& t = c.open("TRANS_KD");
  appendRow(t, {{"symbol", Value("N   1")}, {"nazwa", Value("Tabela podstawowa")}});
  struct Row {
    char dict;
    const char* word;
    const char* dni;
    const char* godz;
  };
  const Row rows[] = {
      {absenceDict, "06", "B5", ""},     // unpaid leave: its days
      {attendanceDict, "01", "", "C1"},  // worked hours
      {attendanceDict, "02", "", "C2"},  // overtime
  };
  for (const Row& r : rows)
    appendRow(t, {{"symbol", Value("T   1")},
                  {"kod_sl", Value(std::string(1, r.dict) + r.word)},
                  {"kod_dni", Value(r.dni)},
                  {"kod_godz", Value(r.godz)}});
  c.ws.closeAll();
  return true;
}

}  // namespace upgrade::demo
