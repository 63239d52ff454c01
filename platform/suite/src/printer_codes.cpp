// The printer definition and its two forms.
#include "suite/printer_codes.hpp"

#include "core/value.hpp"
#include "vars/store.hpp"

namespace suite {

namespace {

struct Kind {
  const char* letter;  // of the device variables
  const char* on;      // names of the kody_druk rows
  const char* off;
};
// kind() indexes this table with the numeric value of Emphasis, so the rows must keep the order of
// that enumeration.
constexpr Kind kKinds[kEmphasisKinds] = {
    {"b", "pogrubienie wl`.", "pogrubienie wyl`."},   {"e", "poszerzenie wl`.", "poszerzenie wyl`."},
    {"d", "powie`kszenie wl`.", "powie`kszenie wyl`."}, {"s", "zage`szczenie wl`.", "zage`szczenie wyl`."},
    {"u", "podkres`lenie wl`.", "podkres`lenie wyl`."}, {"i", "kursywa wl`.", "kursywa wyl`."},
};

const Kind& kind(Emphasis e) { return kKinds[static_cast<int>(e)]; }

}  // namespace

PrinterDefinition PrinterDefinition::standard() {
  PrinterDefinition d;
  // Each literal is split after the escape byte because a hex escape swallows every hex digit that
  // follows: unsplit, the E, F, 4 and 5 would be read as part of the number. The positions follow
  // the same order as kKinds.
  d.on = {"\x1b" "E", "\x1b" "W1", "\x1b" "w1", "\x0f", "\x1b" "-1", "\x1b" "4"};
  d.off = {"\x1b" "F", "\x1b" "W0", "\x1b" "w0", "\x12", "\x1b" "-0", "\x1b" "5"};
  d.reset = "\x1b" "@";
  return d;
}

std::string deviceOnName(Emphasis e) { return std::string("dev_") + kind(e).letter + "_on"; }
std::string deviceOffName(Emphasis e) { return std::string("dev_") + kind(e).letter + "_off"; }

// Publishes one definition twice: as a pair of dev_ variables per emphasis (dev_b_on and dev_b_off
// for the first) and as name/code rows in kody_druk. The rows run on, off for each kind and end
// with the reset, 2 * kEmphasisKinds + 1 in all; the reset gets no dev_ variable.
void PRZYP_KODY(vars::Store& vars, const PrinterDefinition& def) {
  core::Array rows;
  for (int k = 0; k < kEmphasisKinds; ++k) {
    const auto e = static_cast<Emphasis>(k);
    const auto i = static_cast<std::size_t>(k);
    rows.push_back(core::Value::array({core::Value(kind(e).on), core::Value(def.on[i])}));
    rows.push_back(core::Value::array({core::Value(kind(e).off), core::Value(def.off[i])}));
    vars.declarePublic(deviceOnName(e));
    vars.assign(deviceOnName(e), core::Value(def.on[i]));
    vars.declarePublic(deviceOffName(e));
    vars.assign(deviceOffName(e), core::Value(def.off[i]));
  }
  rows.push_back(core::Value::array({core::Value("inicjalizacja"), core::Value(def.reset)}));
  vars.assign("kody_druk", core::Value::array(std::move(rows)));
  vars.assign("kody_spec", core::Value::array());
  vars.assign("kody_TRIV", core::Value::array());
}

}  // namespace suite
