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
void mod_main(UpgradeContext& context);      // six new fields of MAIN; DNI_POZA filled when added
bool akt_main(UpgradeContext& context);      // DNI_POZA of every employee from the day-count item
void naz_main(UpgradeContext& context);      // NAZWISKO of MAIN 25 wide
void main2_konto0(UpgradeContext& context);  // KONTO0, KONTO0_2, KONTO0_3 in front of the account numbers
void bank_rename(UpgradeContext& context);   // OPISY\*.PKO, .001, .IMP, .TXT renamed to .EBP

// ---- payroll archive: asks the operator for the archive period (context.choose)
void mod_archiw(UpgradeContext& context);
// The period options for a WARTOSCI width: {text, width}; empty from 480 on.
std::vector<std::pair<std::string, int>> archivePeriods(int width);

// ---- HR item definitions
void mod_dane_kd(UpgradeContext& context);
void zmien_danekd(UpgradeContext& context);

// ---- KEDU tables
void popr_kdane(UpgradeContext& context);
void zmien_k_form(UpgradeContext& context);
void napr_keduplac(UpgradeContext& context);
void spr_keduform(UpgradeContext& context);

// ---- function tables and dictionaries
void mod_fun_dict(UpgradeContext& context);
void mod_function(UpgradeContext& context);
void mod_slownik(UpgradeContext& context);
// The stored empty value of ptrup1..3 from any value (three 0xFF bytes for a
// value of blanks and 0xFF only; other values with 0xFF read as blanks).
std::string normalPtrup(std::string_view v);

// ---- versions, memory files, document templates
// The version variable of a module letter ("" for none); 0 gives ver_PRAXEL.
std::string_view versionVariable(char letter);
void MOD_VALDRIMMEM(UpgradeContext& context, std::string_view moduly);
void mod_mems(UpgradeContext& context);
void SPR_DOK_TRIV(UpgradeContext& context);
// UPR_OPC2 taken over as UPR_OPC when the payroll menu setting QOX_MENU is
// on: once (marked by UPR_OPC.KNV), the former UPR_OPC kept as UPR_OPC.BAK.
void mod_upr_opc(UpgradeContext& context);

// ---- spreadsheet, declaration and civil-contract tables
// Rows of employee "    0" removed from the sheet tables whose description
// has obl_pion set, and from every table of the alias TRIVAN.
void FeldUsun0Prac(UpgradeContext& context);
void UzUsun0Prac(UpgradeContext& context);
void COPYFELD_NAG(UpgradeContext& context);   // the release's FELD_NAG.DBT when the table has none
void MOD_FELDXX(UpgradeContext& context);     // SL_KOSZT3 after SL_KOSZT2 in every sheet table
void MOD_FELDOPIS(UpgradeContext& context);   // obl_pion cleared in every sheet description
void MOD_DEKL(UpgradeContext& context);       // DEKL_A and DEKL_X brought in line with the release's copies

// ---- employees, transfer tables, payroll tables
void MOD_MAIN_UR(UpgradeContext& context);    // birth dates of MAIN_2 into MAIN (non-empty ones)
void MOD_TRANS_KD(UpgradeContext& context);   // header rows of the transfer tables
void MOD_DANE_WE(UpgradeContext& context);    // marks of the packed layout 18 wide
void NEW_DANE_WE(UpgradeContext& context);    // packed layout unpacked into one record per item
void NEW2_DANE_WE(UpgradeContext& context);   // archive-value fields
void MOD_DPLAC(UpgradeContext& context);      // the release's payroll items the table lacks
void UZUP_ARCHIW(UpgradeContext& context);    // nr_list and nr_biez of the archive
void MOD_STRARCHIW(UpgradeContext& context);  // NR_KL of the archive
void MOD_DOKUMENT_DBF(UpgradeContext& context);  // civil-contract header documents
// The 6-byte slots of a packed DANE_WE record as per-item rows: {code, value
// bytes, slot index from 0}; long(code) tells a long item (10 value bytes).
struct PackedItem {
  std::string kod, wartosc;
  int slot = 0;
};
std::vector<PackedItem> unpackSlots(std::string_view wartosci, int offKon,
                                    const std::function<bool(std::string_view code)>& isLong);

// ---- KEDU tables
void MOD_KEDUDANE(UpgradeContext& context);
void FORM_XML(UpgradeContext& context);
void KDU_KODDBL(UpgradeContext& context);

// ---- MAIN_2 counters and jubilee fields, the configuration module's file
void KONW_URLOP(UpgradeContext& context);
void MAIN2_POLA(UpgradeContext& context);
void MOD_PAR_INST(UpgradeContext& context);

// The steps of stage 5 in the order the run calls them.
struct RunStep {
  std::string_view name;
  void (*run)(UpgradeContext&);
};
std::span<const RunStep> conversionSteps();

}  // namespace upgrade
