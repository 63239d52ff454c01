// Mavrico's window (FLTK): the four settings of one settings file, Save and
// Cancel. The logic lives in settings/editor.hpp; the window maps its
// controls to Values and its buttons to SettingsFile::save and
// confirmCancel, and closes once they say so. Closing with the title-bar
// button leaves without a question and without saving; Esc presses Cancel.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Repeat_Button.H>

#include <memory>
#include <string>
#include <string_view>

#include "settings/editor.hpp"

class Fl_Box;

namespace settings {

// Questions and messages as modal FLTK boxes: caption "Informacja", a warning
// sign, "&Tak" / "&Nie" or "OK". Esc or closing the box answers No.
class WindowPrompter : public Prompter {
public:
  bool ask(std::string_view text) override;
  void tell(std::string_view text) override;
};

// A whole number in a range with up and down buttons; typed text outside the
// range is held to it.
class SpinEdit : public Fl_Group {
public:
  SpinEdit(int x, int y, int w, int h, int lo, int hi);
  int value() const;
  void value(int v);
  Fl_Int_Input& input() { return input_; }

private:
  static void stepCb(Fl_Widget* w, void* self);
  Fl_Int_Input input_;
  Fl_Repeat_Button up_, down_;
  int lo_, hi_;
};

// An entry that takes letters (Polish ones too) and digits only.
class OperatorInput : public Fl_Input {
public:
  using Fl_Input::Fl_Input;
  int handle(int event) override;
};

// An entry that takes no control characters (a line break would break the file).
class PathInput : public Fl_Input {
public:
  using Fl_Input::Fl_Input;
  int handle(int event) override;
};

class MainWindow {
public:
  MainWindow(SettingsFile file, Prompter& prompter);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void show();  // centred on the screen, the printer list focused
  int run();    // show, then wait until the window closes
  bool shown() const;

  Values values() const;
  void saveClick();
  void cancelClick();

  // controls, for tests
  Fl_Double_Window& window() { return *win_; }
  SpinEdit& qvr() { return *qvr_; }
  Fl_Choice& printer() { return *printer_; }
  Fl_Input& oper() { return *oper_; }
  Fl_Input& exe() { return *exe_; }
  Fl_Button& saveButton() { return *save_; }
  Fl_Button& cancelButton() { return *cancel_; }
  Fl_Box& heading() { return *heading_; }

private:
  static void windowCb(Fl_Widget* w, void* self);
  static void browseCb(Fl_Widget* w, void* self);

  SettingsFile file_;
  Prompter& prompter_;
  Texts texts_;
  std::unique_ptr<Fl_Double_Window> win_;
  SpinEdit* qvr_ = nullptr;
  Fl_Choice* printer_ = nullptr;
  Fl_Input* oper_ = nullptr;
  Fl_Input* exe_ = nullptr;
  Fl_Button* save_ = nullptr;
  Fl_Button* cancel_ = nullptr;
  Fl_Box* heading_ = nullptr;
};

}  // namespace settings
