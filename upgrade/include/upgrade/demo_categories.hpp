// The HR data dictionary of the demo steps: a multi-valued category with its
// table, and item definitions.
#pragma once

#include <filesystem>
#include <string>

#include "dbf/table.hpp"
#include "upgrade/demo.hpp"

namespace upgrade::demo {

// The table file of category `code` (kdr_<code>.dbf beside BAZY_KD).
std::filesystem::path categoryFile(const Context& context, int code);

// A multi-valued category KDR_<code>: its table (nr_prac and `fields`, with
// the tag on nr_prac) when missing, its catalogue entry beside BAZY_KD and
// its BAZY_KD row, with `kodSl` the absence codes that feed it ("" none).
void addCategory(Context& context, int code, const char* opis, const dbf::Structure& fields, const std::string& kodSl = "");

struct ItemDef {
  const char* kod;
  const char* nazwa;
  int kod_b;
  const char* atrybut;
  const char* typ;
  int dlugosc;
  int po_kropce = 0;
  const char* szablon = "";
  char slownik = 0;  // the dictionary letter of a dictionary item
  double zakresD = 0, zakresG = 0;
};

// Appends an item definition to DANE_KD, editable and changeable.
void appendItem(dbf::Area& dk, const ItemDef& d);

}  // namespace upgrade::demo
