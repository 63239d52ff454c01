// The menu engine: a menu tree from a definition file, a bar of top-level
// entries with pull-down lists, and each leaf starting a public function by
// name.
//
// Definition file (texts in stored form; a line starting with # is a comment):
//   title System VALDRIM - program ZUNTA
//   Kartoteki                                  <- an entry with a sub-menu
//     Dane kadrowe pracowniko`w | DANE_KADR    <- a leaf: label | function
//     Zestawy danych | ZESTAWY(1, "A")         <- with literal arguments
//     -                                        <- a separator line
//     Dalsze                                   <- nested sub-menu
//       Parametry | PARAMETRY
// Children are indented deeper than their parent (spaces; a tab counts 8).
// Arguments: numbers, quoted texts, .T., .F., NIL.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "ui/ui.hpp"

namespace ui {

struct MenuNode {
  std::string label;     // stored text
  std::string function;  // leaf: the public function's name; empty for a sub-menu
  std::vector<core::Value> args;
  std::vector<MenuNode> children;
  bool separator = false;
};

struct MenuTree {
  std::string title;
  std::vector<MenuNode> items;
};

// Throws std::runtime_error naming the line on a malformed definition.
MenuTree parseMenu(std::string_view text);
MenuTree loadMenu(const std::filesystem::path& file);

// Starts a leaf's function by name with its arguments (the runtime's registry).
using LeafRunner = std::function<void(const std::string& function, std::span<const core::Value> args)>;

// Runs the menu until the operator leaves: Esc on the bar asks
// "Czy zakon`czyc` prace` z programem ?" and leaves on yes. The console's
// close (term::ConsoleClosed, from the menu or from a leaf) goes through to
// the caller at once. Windows a leaf leaves open are closed when it returns;
// an error from a leaf is shown in a message box and the menu goes on.
void FEKRAN(Ui& ui, const MenuTree& tree, const LeafRunner& run);

}  // namespace ui
