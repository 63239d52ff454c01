/*
 * Edits the print settings: characters per line, kind of emphasis, and what separates rows on the
 * time card. PAR_WYD copies the _p_ variables, shows and edits the copies in a form, and writes
 * them back when runForm returns true. It then sets wyr_on and wyr_off to the printer sequences of
 * the chosen kind and saves the _p_ values to ZUNTA_pd. The tables of kinds and sequences run in
 * parallel, so a stored choice serves as an index into both.
 */
#include <algorithm>
#include <vector>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/params.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/form.hpp"
#include "ui/param.hpp"

namespace shell {

using core::Value;

namespace {

constexpr const char* kLabels[] = {"Liczba znako`w w wierszu:", "Rodzaj wyro`x`nienia:",
                                   "Pomie`dzy wierszami w karcie czasu pracy:"};
constexpr const char* kKinds[] = {"wytl`uszczony   ",   "    poszerzony    ", "   powie`kszony   ",
                                  "   pomniejszony   ", "   podkres`lony   ", "     pochyl`y     ",
                                  "brak wyro`x`nienia"};
constexpr const char* kSeparations[] = {"brak rozdzielenia", "zwykl`a linia", "znaki podkres`lenia"};
// Pairs in the order of the first six kKinds, so inserting or moving a kind means changing both
// tables, and kNoEmphasis with them.
constexpr const char* kSequences[][2] = {{"dev_b_on", "dev_b_off"}, {"dev_e_on", "dev_e_off"},
                                         {"dev_d_on", "dev_d_off"}, {"dev_s_on", "dev_s_off"},
                                         {"dev_u_on", "dev_u_off"}, {"dev_i_on", "dev_i_off"}};
constexpr int kNoEmphasis = 7;

}  // namespace

void PAR_WYD(context::App& app) {
  // Copies, so leaving the form without accepting changes none of the three variables.
  Value ilZn = app.get("_p_il_zn"), wytl = app.get("_p_wytl"), rozdz = app.get("_p_rozdz");
  if (app.rt.BLOKADA(3)) return;
  vars::Store::Frame frame(app.vars);
  const int ilOpcji = 3, wiersz = 12, width = 62;
  app.vars.declarePrivate("opcja") = Value(1);
  app.vars.declarePrivate("il_opcji") = Value(ilOpcji);

  std::vector<std::string> labels, kinds, seps;
  for (const char* l : kLabels) labels.push_back(core::P_(l, core::CodePage::Cp852));
  for (const char* k : kKinds) kinds.push_back(core::P_(k, core::CodePage::Cp852));
  for (const char* s : kSeparations) seps.push_back(core::P_(s, core::CodePage::Cp852));
  std::vector<std::pair<Value, Value>> pairs;
  for (const auto& s : kSequences) pairs.push_back({app.get(s[0]), app.get(s[1])});

  ui::Screen screen(app.ui);
  const int left = (80 - width) / 2;
  screen.openWindow(ui::kStyleDialog, wiersz - 1, left, wiersz + ilOpcji + 1, left + width, "Parametry wydruku",
                    ui::kSetDialog);
  screen.useColours(ui::kSetDialog);
  for (int n = 1; n <= ilOpcji; ++n)
    app.ui.say(wiersz + n, left + 2, labels[n - 1], app.ui.color(ui::kSetDialog, 1));

  ui::ParamForm form(app.reader);
  // Labels start at left + 2, so + 3 leaves one blank before the field. The size is taken from the
  // converted text, as the literals carry extra backquotes.
  auto col = [&](int n) { return left + static_cast<int>(labels[static_cast<std::size_t>(n - 1)].size()) + 3; };
  // every value shown before the first is edited
  auto chosen = [](const Value& v, const std::vector<std::string>& texts) {
    // Out-of-range values show the nearest text: 0 gives the first, 9 among three gives the third.
    // A non-number shows the first.
    const int i = v.isNumber() ? static_cast<int>(v.num()) : 1;
    return texts[static_cast<std::size_t>(std::clamp(i, 1, static_cast<int>(texts.size())) - 1)];
  };
  app.ui.screen().write(wiersz + 1, col(1), core::toCodePoints(core::STR(ilZn.isNumber() ? ilZn.num() : 0, 3)),
                        app.reader.fieldColor);
  app.ui.screen().write(wiersz + 2, col(2), core::toCodePoints(chosen(wytl, kinds)), app.reader.fieldColor);
  app.ui.screen().write(wiersz + 3, col(3), core::toCodePoints(chosen(rozdz, seps)), app.reader.fieldColor);
  form.field(wiersz + 1, col(1), ilZn, "999");
  form.choice(wiersz + 2, col(2), wytl, kinds);
  form.choice(wiersz + 3, col(3), rozdz, seps);
  form.afterEdit = [&app](int n) { app.var("opcja") = Value(n); };
  ui::FormKeys keys;
  keys.moves = "Opcja";
  keys.change = "Zmiana";
  if (ui::runForm(screen, app.reader, [&form] { form.run(); }, keys)) {
    app.var("_p_il_zn") = ilZn;
    app.var("_p_wytl") = wytl;
    app.var("_p_rozdz") = rozdz;
    // Choice 2 takes pairs[1], dev_e_on and dev_e_off; 7 or a non-number clears both sequences.
    const int k = wytl.isNumber() ? static_cast<int>(wytl.num()) : kNoEmphasis;
    if (k != kNoEmphasis && k >= 1 && k <= 6) {
      app.vars.assign("wyr_on", pairs[static_cast<std::size_t>(k - 1)].first);
      app.vars.assign("wyr_off", pairs[static_cast<std::size_t>(k - 1)].second);
    } else {
      app.vars.assign("wyr_on", Value(""));
      app.vars.assign("wyr_off", Value(""));
    }
    // wyr_on and wyr_off are outside this mask; setEmphasis derives them again at the next start.
    app.saveMem("ZUNTA_pd", "_p_*");
  }
}

}  // namespace shell
