// mavrico [BOREL.INI | KORTEX.INI | VALDRIM.INI]: the workstation settings
// editor. The settings file lies in the workstation's settings directory
// ($ZN_SETTINGS_DIR, else ~/.config/tarn_qvr); any other argument is ignored.
#include "settings/editor.hpp"
#include "settings/window.hpp"
#include "suite/settings.hpp"

int main(int argc, char** argv) {
  settings::WindowPrompter prompter;
  settings::MainWindow window(settings::SettingsFile(suite::defaultSettingsDir(), settings::fileNameFromArgs(argc, argv)),
                              prompter);
  return window.run();
}
