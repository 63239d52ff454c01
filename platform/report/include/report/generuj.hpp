// GENERUJ: the report engine as its callers call it, with positional
// arguments (a position not passed is NIL):
//   1 the title (a text), or a number (then the title is argument 7)
//   2 dzieci: per column its table number "NN|" (NIL: every column on the row)
//   3 pola, 4 typy, 5 naglowki: the column catalogue
//   7 the title when argument 1 is not a text
//   8 sort blocks (an array, or one block), each returning an order number
//   9 names of the sort choices
//  10, 11 list-column blocks (array or one block) and their headings
//  12 start block (a text: the first key), 13 end block (rows while true)
//  14 the initial column choice: fields of three characters, each a
//     catalogue position ("  0" chooses nothing)
//  15 the row function, 16 the child-row function
//  17 child: one alias text (the rows are that table's records, grouped by
//     driving record) or an array of aliases (tables of the columns numbered
//     in dzieci), 18 child key blocks, 19 main key blocks (parallel to 17)
//   6, 20 to 35: accepted and not used.
// Variables read: extension (of the definition files), T_Glob (value lists
// of "S" columns), mk_dod_tyt (a second title line). ___nr_k is the number of
// the column whose selection call runs.
//
// The driving table is the area selected at the call. The operator composes
// the report on the screen (see Composer); without a screen nothing is done.
//
// Program callers build the Request by named fields and call the second
// GENERUJ below, which reads no variable; the positional form is for stored
// texts.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "report/columns.hpp"
#include "report/definition.hpp"
#include "report/engine.hpp"

namespace print {
class DeviceLayer;
}

namespace report {

// What a call hands to the composer.
struct Request {
  std::vector<Column> catalogue;  // the offered columns (buildCatalogue)
  Source source;                  // rows, orders, list columns, children
  Definition initial;             // the first layout: its columns, sort 1
  std::string extension;          // of the definition files, as extensionOf gives it
};

// The extension of definition files: a dot and 1 to 4 letters or digits
// (".zst" when none is given). Throws CatalogueError.
std::string extensionOf(std::string_view given);

// Reads the arguments and the variables; throws CatalogueError with the
// reason when the call cannot be used.
Request readCall(expr::Context& ctx, dbf::Workspace& ws, std::span<const core::Value> args);

struct Host {
  expr::Context& ctx;
  dbf::Workspace& ws;
  ui::Ui* ui = nullptr;
  print::DeviceLayer& device;
  std::filesystem::path definitionsDir;
  std::function<void(const std::vector<std::string>&)> message;
};

// The whole call: reads it, tells a bad call to the operator, runs the
// composer. The selected area is put back.
void GENERUJ(Host& host, std::span<const core::Value> args);
// The call of a program caller: `build` gives the request (its source.area is
// the driving area, selected while the composer runs). A request it cannot
// give (it throws) or whose area is not open is told as a bad call. The
// selected area is put back.
void GENERUJ(Host& host, const std::function<Request()>& build);

// A printout `width` characters wide against a page line of `line`
// characters (_p_il_zn; 0: not set): when wider, the operator is told both
// widths and asked "Drukowac` mimo to ?" (No preset). True to go on.
bool printAnyway(ui::Ui& ui, int width, int line);

// Characters a printed line of the definition takes (its columns and bars).
int printedWidth(const Definition& def, const std::vector<Column>& catalogue, const core::Value& lists);

// Prints a definition through the device layer (device chosen by the
// operator unless `preview`, which shows it on the screen). A printout wider
// than the page's line (_p_il_zn) is first told with both widths, and the
// operator goes on or back. A page length (p_licz_wie) shorter than
// leastPageLength is told once the device is chosen (pageTooShort), and
// nothing is opened or printed. False when the operator gave up, the page
// was too short or the device failed (already told).
bool printThrough(Host& host, const Request& req, const Definition& def, bool preview);

// The sink over the device layer.
class LayerSink : public Sink {
public:
  explicit LayerSink(print::DeviceLayer& d) : d_(d) {}
  void line(std::string_view stored) override;
  void eject() override;

private:
  print::DeviceLayer& d_;
};

}  // namespace report
