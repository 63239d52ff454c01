// A composed report: its columns (with width, heading and sum), the sort
// choice, the selection and the title; and the store that keeps definitions
// as files under a name with the caller's extension.
//
// File layout (text, one item a line, LF ends): the header line, then
//   tytul=<title>
//   sort=<n>
//   kolumna=<catalogue no>;<width>;<sum 0/1>;<heading>
//   warunek=<I|L>;<catalogue no>;<relation>;<stored value text>
// and last "suma=" with the checksum of everything before it. Saving what was
// loaded gives the same bytes. A file that does not read back exactly this
// way (damaged, cut short, changed by hand, naming a column the catalogue
// lacks or a function not allowed in a stored text) is refused with the
// reason and nothing of it is used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/selection.hpp"

namespace expr {
class Registry;
}

namespace report {

struct ChosenColumn {
  int column = 0;       // 1-based catalogue position
  int width = 0;        // on paper
  bool sum = false;     // numbers only
  std::string heading;  // as printed
  friend bool operator==(const ChosenColumn&, const ChosenColumn&) = default;
};

struct Definition {
  std::string title;
  int sort = 1;  // 1-based among the caller's sort choices
  std::vector<ChosenColumn> columns;
  std::vector<Condition> conditions;
  friend bool operator==(const Definition&, const Definition&) = default;
};

// What a loaded definition is checked against.
struct Limits {
  int catalogueSize = 0;
  int sortCount = 1;
};

// A saved definition of this name, when it reads back, is the layout a
// report starts from instead of the caller's initial choice.
inline constexpr const char* kStartingDefinition = "DOMYSLNA";

std::string serialize(const Definition& d);
// The definition, or nullopt with the reason in *why.
std::optional<Definition> parse(std::string_view bytes, const expr::Registry& reg, const Limits& lim,
                                std::string* why);

class DefinitionStore {
public:
  // Files "<name><extension>" in dir; the extension as the caller gives it
  // (".kyd"), matched without regard to case when reading.
  DefinitionStore(std::filesystem::path dir, std::string extension);

  // A name is 1 to 8 letters, digits or "_" (no path can be formed from it).
  static bool validName(std::string_view name);
  // Names of the definitions present, sorted.
  std::vector<std::string> names() const;
  // False with the reason in *why (an invalid name, a write that failed).
  bool save(std::string_view name, const Definition& d, std::string* why) const;
  std::optional<Definition> load(std::string_view name, const expr::Registry& reg, const Limits& lim,
                                 std::string* why) const;
  std::filesystem::path pathOf(std::string_view name) const;

private:
  std::filesystem::path dir_;
  std::string ext_;
};

}  // namespace report
