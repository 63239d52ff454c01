/*
 * Shows two progress bars in dialog windows of their own, at rows 11 and 15, so both fit on the
 * screen at once. An INIT call opens the window, keeps its handle in the caller's Bars and draws
 * an empty bar; the matching GO call redraws it from a count and a total, and does nothing unless
 * that handle names an open window.
 */
#include "ui/bars.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ui {

namespace {

constexpr int kLeft = 12, kWidth = 50;
constexpr int kProgresTop = 15, kDbaseTop = 11;

int openBar(Ui& ui, int& handle, int top, std::string_view title) {
  if (handle != 0 && ui.isOpen(handle)) ui.close(handle);
  handle = ui.open(kStyleDialog, top, kLeft - 2, top + 2, kLeft + kWidth + 7, title, kSetDialog);
  return handle;
}

void drawBar(Ui& ui, int handle, int top, long n, long total) {
  if (handle == 0 || !ui.isOpen(handle)) return;
  // A total of 0 or less counts as 1, so the divisions below hold, and n is cut to 0..total: 30 of
  // 120 fills 12 of the 50 cells and shows 25%.
  total = std::max(total, 1L);
  n = std::clamp(n, 0L, total);
  const int full = static_cast<int>(n * kWidth / total);
  std::u32string cells(static_cast<std::size_t>(full), U'█');
  cells.append(static_cast<std::size_t>(kWidth - full), U'░');
  ui.screen().write(top + 1, kLeft, cells, ui.color(kSetDialog, 2));
  char pct[24];  // room for any long, though the share is 0 to 100
  std::snprintf(pct, sizeof pct, "%4ld%%", n * 100 / total);
  ui.screen().write(top + 1, kLeft + kWidth + 1, std::string_view(pct), ui.color(kSetDialog, 1));
  ui.console().refresh();
}

}  // namespace

int INITPROGRES(Ui& ui, Bars& b, std::string_view title) {
  const int h = openBar(ui, b.progres, kProgresTop, title);
  drawBar(ui, h, kProgresTop, 0, 1);
  return h;
}

void GOPROGRES(Ui& ui, const Bars& b, long n, long total) { drawBar(ui, b.progres, kProgresTop, n, total); }

int INITDBASE(Ui& ui, Bars& b, std::string_view title) {
  const int h = openBar(ui, b.dbase, kDbaseTop, title);
  drawBar(ui, h, kDbaseTop, 0, 1);
  return h;
}

void GODBASE(Ui& ui, const Bars& b, long n, long total) { drawBar(ui, b.dbase, kDbaseTop, n, total); }

}  // namespace ui
