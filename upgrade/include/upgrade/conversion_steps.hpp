// The conversion steps of the upgrade run (its stage 5) and the version and
// memory-file steps of an update. Each step looks at the data itself and does
// nothing when it is current, so a second run changes no byte.
//
// Tables are opened exclusive without their production index; a table is
// changed in place record by record (an interrupted step is finished by the
// next run) or replaced whole through the table engine's safe rebuild, and a
// rebuilt table's production index is dropped for the re-index at the end of
// the run. Lookups that a step makes by key are made in memory, so no step
// leaves an index file behind. A table that exists but cannot be opened stops
// the run with an UpgradeError naming it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade/table_access.hpp"

namespace upgrade {

// ---- MAIN and MAIN_2
void mod_main(UpgradeContext& c);      // six new fields of MAIN; DNI_POZA filled when added
bool akt_main(UpgradeContext& c);      // DNI_POZA of every employee from the day-count item
void naz_main(UpgradeContext& c);      // NAZWISKO of MAIN 25 wide
void main2_konto0(UpgradeContext& c);  // KONTO0, KONTO0_2, KONTO0_3 in front of the account numbers
void bank_rename(UpgradeContext& c);   // OPISY\*.PKO, .001, .IMP, .TXT renamed to .EBP

// ---- payroll archive: asks the operator for the archive period (c.choose)
void mod_archiw(UpgradeContext& c);
// The period options for a WARTOSCI width w: {text, width}; empty when w >= 480.
std::vector<std::pair<std::string, int>> archivePeriods(int w);

// ---- HR item definitions
void mod_dane_kd(UpgradeContext& c);
void zmien_danekd(UpgradeContext& c);

// ---- KEDU tables
void popr_kdane(UpgradeContext& c);
void zmien_k_form(UpgradeContext& c);
void napr_keduplac(UpgradeContext& c);
void spr_keduform(UpgradeContext& c);

// ---- function tables and dictionaries
void mod_fun_dict(UpgradeContext& c);
void mod_function(UpgradeContext& c);
void mod_slownik(UpgradeContext& c);
// The stored empty value of ptrup1..3 from any value (three 0xFF bytes for a
// value of blanks and 0xFF only; other values with 0xFF read as blanks).
std::string normalPtrup(std::string_view v);

// ---- versions, memory files, document templates
// The version variable of a module letter ("" for none); 0 gives ver_PRAXEL.
std::string_view versionVariable(char letter);
void MOD_VALDRIMMEM(UpgradeContext& c, std::string_view moduly);
void mod_mems(UpgradeContext& c);
void SPR_DOK_TRIV(UpgradeContext& c);
// UPR_OPC2 taken over as UPR_OPC when the payroll menu setting QOX_MENU is
// on: once (marked by UPR_OPC.KNV), the former UPR_OPC kept as UPR_OPC.BAK.
void mod_upr_opc(UpgradeContext& c);

// The steps of stage 5 in the order the run calls them.
struct RunStep {
  std::string_view name;
  void (*run)(UpgradeContext&);
};
std::span<const RunStep> conversionSteps();

}  // namespace upgrade
