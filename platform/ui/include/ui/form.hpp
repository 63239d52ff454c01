// An entry form on the screen base. The form's reader (READMODAL, a
// parameter form) takes its keys itself; the screen's key table names them on
// the status line, and the key that ended a read goes through the table:
// Enter (past the last field) and Ctrl+W take the form, Esc gives it up,
// anything else reads again.
#pragma once

#include <functional>
#include <string>

#include "ui/screen.hpp"

namespace ui {

class Reader;

struct FormKeys {
  std::string moves = "Pole";          // the label of the moves between fields
  std::string change;                  // "Spacja/Cyfry" change a choice: its label; none when empty
  bool insert = false;                 // Ins switches the insert mode
  std::string enter = "Dalej";         // Enter: on to the next field, past the last one taken
  std::string write = "Zapis";         // Ctrl_W takes the form; unlisted when empty
  std::string escape = "Rezygnacja";   // Esc
  std::function<bool()> accept;        // asked when taken: false reads again
  std::function<bool()> giveUp;        // asked on Esc: false reads again
};

// Runs `read` under the screen, once a round, until the form is taken (true)
// or given up (false). The console's close raises term::ConsoleClosed.
bool runForm(Screen& screen, Reader& r, const std::function<void()>& read, const FormKeys& keys = {});


}  // namespace ui
