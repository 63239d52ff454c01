// The one-line progress bars of batch runs: INITPROGRES / GOPROGRES (the
// progress of one step) and INITDBASE / GODBASE (the overall progress over
// tables). Each INIT opens a small window and returns its handle, which ZWIN
// closes; a GO call draws the bar at n out of total (clamped) while that
// window is open and does nothing otherwise.
#pragma once

#include <string_view>

#include "ui/ui.hpp"

namespace ui {

struct Bars {
  int progres = 0;  // window of INITPROGRES
  int dbase = 0;    // window of INITDBASE
};

int INITPROGRES(Ui& ui, Bars& b, std::string_view title = "Poste`p operacji");
void GOPROGRES(Ui& ui, const Bars& b, long n, long total);
int INITDBASE(Ui& ui, Bars& b, std::string_view title = "Przetwarzanie danych");
void GODBASE(Ui& ui, const Bars& b, long n, long total);

}  // namespace ui
