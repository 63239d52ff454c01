// Parameter forms: a list of options, each edited at its own row. Each edit
// ends on a key that INC_OPCJE then turns into a move between options.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "ui/read.hpp"

namespace ui {

// Edits one value with a picture; the check must be true to leave the field
// (Esc leaves without it and gives the old value back). The ending key is
// LASTKEY (a field filled to its end reads as Enter).
void READ_PAR(Reader& r, int row, int col, core::Value& value, std::string_view picture, Check valid = {});

// Value chooser. Without labels a logical shown as "Tak"/"Nie"; with labels a
// number, the position of the chosen label. Space, Left and Right step the
// value (T, Y, N answer a yes/no at once; a label's first letter chooses it);
// Enter, Up, Down, Tab, Ctrl+W and Esc end it (Esc gives the old value back,
// as the console's close does before term::ConsoleClosed goes on).
void WYBOR_OP(Reader& r, int row, int col, core::Value& value, const std::vector<std::string>& labels = {});

// Moves `opcja` by LASTKEY within 1..count: Up and Shift+Tab back, Down, Tab
// and Enter on; PgUp and PgDn to the first and last option. True when the
// form is finished: Enter on the last option, Ctrl+W, Esc or the close key
// (a LASTKEY of key::Close).
// The third argument is passed as 0 by every caller and has no effect.
bool INC_OPCJE(term::Console& con, int& opcja, int count, int mode = 0);

// A parameter form: options edited one at a time, the key that ends an edit
// moving between them (INC_OPCJE) until the form is finished.
class ParamForm {
public:
  explicit ParamForm(Reader& r) : r_(r) {}
  // An entry field (READ_PAR), a value chooser (WYBOR_OP) or an editor of
  // the screen's own, as the next option.
  void field(int row, int col, core::Value& value, std::string picture, Check valid = {});
  void choice(int row, int col, core::Value& value, std::vector<std::string> labels = {});
  void custom(std::function<void()> edit) { edits_.push_back(std::move(edit)); }
  int count() const { return static_cast<int>(edits_.size()); }
  // Told the option just edited, before the move.
  std::function<void(int option)> afterEdit;
  // Edits from option `first` until the form is finished; the key that
  // finished it (Esc: given up).
  int run(int first = 1);

private:
  Reader& r_;
  std::vector<std::function<void()>> edits_;
};

}  // namespace ui
