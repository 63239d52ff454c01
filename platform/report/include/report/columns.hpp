// The column catalogue a caller hands to the report engine: per offered
// column a value (a block, or an expression text), a descriptor, a heading
// and the number of the table the column is read from.
//
// A descriptor is read by position: a flag digit ("0"/"1"); the type letter
// C N D L S (lower case passed as written); the width in one or two digits
// (for "S" the 1-based position of the column's value list in T_Glob); one
// digit of decimals; optionally a blank and a picture in double quotes;
// optionally ";" and the selection call (a text that lets the operator pick a
// value; blanks mean none); optionally a final "$".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/value.hpp"

namespace report {

// A catalogue that cannot be used; the text names the column and the fault.
// Its text is the operator's Polish message.
class CatalogueError : public core::ToldError {
public:
  explicit CatalogueError(std::string text) : core::ToldError(std::move(text)) {}
};

struct Descriptor {
  bool flag = false;
  char type = 'C';      // upper case
  bool lowerCase = false;
  int width = 0;        // 0: not given
  int listIndex = 0;    // type S: position in T_Glob (1-based)
  int decimals = 0;
  std::string picture;  // without the quotes
  std::string call;     // the selection call, trimmed; empty: none
  bool dollar = false;
};

// Throws CatalogueError for a descriptor that cannot be read.
Descriptor parseDescriptor(std::string_view text);

struct Column {
  core::Value value;   // block or expression text
  Descriptor desc;
  std::string heading;
  int table = 0;       // 0 the main row, k the k-th child table
};

// Builds the catalogue from the parallel lists; dzieci may be NIL (every
// column on the main row). Throws CatalogueError naming the bad column.
std::vector<Column> buildCatalogue(const core::Value& pola, const core::Value& typy, const core::Value& naglowki,
                                   const core::Value& dzieci);

// The width a column takes on paper (at least its heading's width).
int naturalWidth(const Column& c, const core::Value& lists);

}  // namespace report
