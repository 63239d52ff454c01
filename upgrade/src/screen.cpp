/*
 * Connects an upgrade context to the text screen by filling its message, choice and wait-box
 * callbacks with dialog calls.
 */
#include "upgrade/screen.hpp"

#include "ui/dialogs.hpp"

namespace upgrade {

void attachScreen(UpgradeContext& context, ui::Ui& ui) {
  // The callbacks keep this bare pointer, so the Ui must outlive their use.
  ui::Ui* u = &ui;
  context.show = [u](const std::vector<std::string>& lines) { ui::KOM3(*u, lines, 0, 0, 3); };
  context.choose = [u](const std::string& prompt, const std::vector<std::string>& options, int def,
                 const std::vector<std::string>& lines) { return ui::ALERT_(*u, prompt, options, def, false, lines); };
  context.openWait = [u](const std::string& text) { return ui::KOM4(*u, text, 9); };
  context.closeWait = [u](int h) { u->close(h); };
}

}  // namespace upgrade
