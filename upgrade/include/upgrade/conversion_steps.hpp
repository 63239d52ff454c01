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

#include <functional>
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

// ---- spreadsheet, declaration and civil-contract tables
// Rows of employee "    0" removed from the sheet tables whose description
// has obl_pion set, and from every table of the alias TRIVAN.
void FeldUsun0Prac(UpgradeContext& c);
void UzUsun0Prac(UpgradeContext& c);
void COPYFELD_NAG(UpgradeContext& c);   // the release's FELD_NAG.DBT when the table has none
void MOD_FELDXX(UpgradeContext& c);     // SL_KOSZT3 after SL_KOSZT2 in every sheet table
void MOD_FELDOPIS(UpgradeContext& c);   // obl_pion cleared in every sheet description
void MOD_DEKL(UpgradeContext& c);       // DEKL_A and DEKL_X brought in line with the release's copies

// ---- employees, transfer tables, payroll tables
void MOD_MAIN_UR(UpgradeContext& c);    // birth dates of MAIN_2 into MAIN (non-empty ones)
void MOD_TRANS_KD(UpgradeContext& c);   // header rows of the transfer tables
void MOD_DANE_WE(UpgradeContext& c);    // marks of the packed layout 18 wide
void NEW_DANE_WE(UpgradeContext& c);    // packed layout unpacked into one record per item
void NEW2_DANE_WE(UpgradeContext& c);   // archive-value fields
void MOD_DPLAC(UpgradeContext& c);      // the release's payroll items the table lacks
void UZUP_ARCHIW(UpgradeContext& c);    // nr_list and nr_biez of the archive
void MOD_STRARCHIW(UpgradeContext& c);  // NR_KL of the archive
void MOD_DOKUMENT_DBF(UpgradeContext& c);  // civil-contract header documents
// The 6-byte slots of a packed DANE_WE record as per-item rows: {code, value
// bytes, slot index from 0}; long(code) tells a long item (10 value bytes).
struct PackedItem {
  std::string kod, wartosc;
  int slot = 0;
};
std::vector<PackedItem> unpackSlots(std::string_view wartosci, int offKon,
                                    const std::function<bool(std::string_view code)>& isLong);

// ---- KEDU tables
void MOD_KEDUDANE(UpgradeContext& c);
void FORM_XML(UpgradeContext& c);
void KDU_KODDBL(UpgradeContext& c);

// ---- MAIN_2 counters and jubilee fields, the configuration module's file
void KONW_URLOP(UpgradeContext& c);
void MAIN2_POLA(UpgradeContext& c);
void MOD_PAR_INST(UpgradeContext& c);

// The steps of stage 5 in the order the run calls them.
struct RunStep {
  std::string_view name;
  void (*run)(UpgradeContext&);
};
std::span<const RunStep> conversionSteps();

}  // namespace upgrade
