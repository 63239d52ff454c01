#include "upgrade/screen.hpp"

#include "ui/dialogs.hpp"

namespace upgrade {

void attachScreen(UpgradeContext& c, ui::Ui& ui) {
  ui::Ui* u = &ui;
  c.show = [u](const std::vector<std::string>& lines) { ui::KOM3(*u, lines, 0, 0, 3); };
  c.choose = [u](const std::string& prompt, const std::vector<std::string>& options, int def,
                 const std::vector<std::string>& lines) { return ui::ALERT_(*u, prompt, options, def, false, lines); };
  c.openWait = [u](const std::string& text) { return ui::KOM4(*u, text, 9); };
  c.closeWait = [u](int h) { u->close(h); };
}

}  // namespace upgrade
