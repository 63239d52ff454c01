// Scope guards of the screen: a window, the current colour set and the
// status line are put back on every way out of a scope (Esc, an error, an
// exception).
#pragma once

#include <string_view>

#include "ui/dialogs.hpp"
#include "ui/ui.hpp"

namespace ui {

// A framed window (ROZWIN_) open for a scope; closing it closes the windows
// opened inside it too.
class ScopedWindow {
public:
  ScopedWindow(Ui& ui, int style, int top, int left, int bottom, int right, std::string_view title, int set)
      : ui_(ui), handle_(ROZWIN_(ui, style, top, left, bottom, right, title, set)) {}
  // A window already open (a message or wait box), closed with the scope.
  ScopedWindow(Ui& ui, int handle) : ui_(ui), handle_(handle) {}
  ~ScopedWindow() { close(); }
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  int handle() const { return handle_; }
  void close() {
    if (handle_ && ui_.isOpen(handle_)) ZWIN(ui_, handle_);
    handle_ = 0;
  }

private:
  Ui& ui_;
  int handle_;
};

// Makes a colour set current for a scope; the previous one comes back.
class ScopedColourSet {
public:
  ScopedColourSet(Ui& ui, int set) : ui_(ui), prev_(K_SET_ZESTAW(ui, set)) {}
  ~ScopedColourSet() { restore(); }
  // The previous set current again now (once).
  void restore() {
    if (done_) return;
    done_ = true;
    K_SET_ZESTAW(ui_, prev_);
  }
  ScopedColourSet(const ScopedColourSet&) = delete;
  ScopedColourSet& operator=(const ScopedColourSet&) = delete;

private:
  Ui& ui_;
  int prev_;
  bool done_ = false;
};

// The status line as it is now, shown again at the end of the scope.
class KeepStatus {
public:
  explicit KeepStatus(Ui& ui) : ui_(ui), state_(ui.statusState()) {}
  ~KeepStatus() { ui_.restoreStatus(state_); }
  KeepStatus(const KeepStatus&) = delete;
  KeepStatus& operator=(const KeepStatus&) = delete;

private:
  Ui& ui_;
  Ui::StatusState state_;
};

// The wait box KOM4(text) open for a scope, or until close(); `keys` is its
// status row (stored form), empty when no key is taken meanwhile.
struct WaitBox : ScopedWindow {
  WaitBox(Ui& ui, std::string_view text, std::string_view keys = "")
      : ScopedWindow(ui, KOM4(ui, text, std::nullopt, keys)) {}
};

// The title row as it is now, put back at the end of the scope.
class KeepTitleRow {
public:
  explicit KeepTitleRow(Ui& ui) : ui_(ui), saved_(ui.screen().save(kTitleRow, 0, kTitleRow, 79)) {}
  ~KeepTitleRow() { ui_.screen().restore(saved_); }
  KeepTitleRow(const KeepTitleRow&) = delete;
  KeepTitleRow& operator=(const KeepTitleRow&) = delete;

private:
  Ui& ui_;
  term::SavedRegion saved_;
};

}  // namespace ui
