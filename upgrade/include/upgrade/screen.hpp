// DORVEL's text screen during an upgrade: a message box for every message of
// the run, the archive period question as a choice among buttons, and a wait
// box while a table is rebuilt. The ui must outlive the context's use.
#pragma once

#include "ui/ui.hpp"
#include "upgrade/table_access.hpp"

namespace upgrade {

void attachScreen(UpgradeContext& context, ui::Ui& ui);

}  // namespace upgrade
