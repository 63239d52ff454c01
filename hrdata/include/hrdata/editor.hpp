// The HR data editor option: the employee pick list, the data-set choice
// and the data-set screen, over one table set opened here and closed on
// every way out.
#pragma once

#include <functional>

#include "context/app.hpp"

namespace hrdata {

// The menu option. Opens DANEPLAC, MAIN, KEDUMAIN (when its file exists),
// SLOWNIK, DANE_WE, ARCHIW, BAZY_KD, DANE_KD, ZESTAWY, ZEST_DK, URLOPY (when
// its file exists), STATUS, the multi-valued category tables and MAIN_2, all
// shared; MAIN is related to MAIN_2 and the category tables by employee
// number. An empty MAIN ends it with "Baza pracowniko`w jest pusta !".
void EDYCJA_P(context::App& app);

// ZCZYT_KDU: the MAIN fields of the identity-card and passport numbers
// (KEDUDANE rows "03---3" and "03---4") into kdu_dok1 and kdu_dok2.
void ZCZYT_KDU(context::App& app);

// The calls the HR data make into the working-time register above them.
// Every hook is set at start: registerFunctions refuses a hook left empty.
struct Hooks {
  // Minutes of a full-time day scaled by the employee's fraction of a full
  // time (the employee on MAIN).
  std::function<double(double dayMinutes)> fractionOfDay;
  // The register's absence list for the day in week wk, column kk; the row
  // of nieob chosen, 0 when none.
  std::function<int(int wk, int kk, bool selectionOnly)> absenceList;
};

// The subsystem's public functions.
void registerFunctions(context::App& app, Hooks hooks);

}  // namespace hrdata
