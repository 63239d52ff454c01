// The printer definition of the suite: the control sequences of the six
// emphasis kinds and the printer reset, handed to the programs in two forms
// that always agree: the array kody_druk and the device variables dev_*.
#pragma once

#include <array>
#include <string>

namespace vars {
class Store;
}

namespace suite {

// Emphasis kinds in the order of kody_druk's row pairs.
enum class Emphasis : int { Bold = 0, Wide, Double, Small, Underline, Italic };
inline constexpr int kEmphasisKinds = 6;
inline constexpr int kPrinterCodeRows = 2 * kEmphasisKinds + 1;

struct PrinterDefinition {
  std::array<std::string, kEmphasisKinds> on, off;
  std::string reset;

  // ESC/P sequences, which every dot-matrix and most laser printers accept.
  static PrinterDefinition standard();
};

// Names of the device variables of an emphasis kind: dev_b_on / dev_b_off ...
std::string deviceOnName(Emphasis e);
std::string deviceOffName(Emphasis e);

// Fills kody_druk with 13 rows {name, sequence} (rows 2k-1 and 2k switch
// emphasis kind k on and off, row 13 resets the printer), kody_spec and
// kody_TRIV with empty arrays, and sets the publics dev_b_on .. dev_i_off to
// the same sequences. kody_* are assigned (a missing one becomes a private of
// the current frame).
void PRZYP_KODY(vars::Store& vars, const PrinterDefinition& def = PrinterDefinition::standard());

}  // namespace suite
