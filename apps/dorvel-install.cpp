// dorvel-install [ARGS...]: the installer. Its arguments are those of the
// installation medium's command line:
//   K S|B DIR - MODULES        unattended installation into DIR
//   KOPEXE - DIR - MODULES TMP the programs of the modules only, into DIR
//   second SOURCE              second stage of a diskette set (started by
//                              the first stage itself)
//   anything else              interactive installation on the terminal
// The medium is the current directory (or ZN_INSTALL_MEDIUM). A DOS drive
// letter X: stands for the directory in ZN_DRIVE_X (C: defaults to "/").
// Exit code 0: installed (or handed over), 1: broken off or failed.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbf/workspace.hpp"
#include "installer/install.hpp"
#include "installer/screens.hpp"
#include "term/console.hpp"
#include "term/terminal.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/upgrade_run.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  installer::Settings s;
  const char* medium = std::getenv("ZN_INSTALL_MEDIUM");
  std::string first = args.empty() ? std::string() : args[0];
  for (auto& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  s.startDir = medium && first != "SECOND" ? fs::path(medium) : fs::current_path();
  s.drives.set('C', "/");
  for (char c = 'A'; c <= 'Z'; ++c)
    if (const char* d = std::getenv((std::string("ZN_DRIVE_") + c).c_str())) s.drives.set(c, d);
  s.services = installer::defaultServices(s.extractor);
  s.services.upgrade = [](installer::Operator& op, const fs::path& root) {
    try {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      auto r = upgrade::upgradeSuite(root, ws);
      if (!r.ok) op.message(installer::Lines{"Aktualizacja bazy danych nie powiodl`a sie`:", r.error});
      return r.ok;
    } catch (const std::exception& e) {
      op.message(installer::Lines{"Aktualizacja bazy danych nie powiodl`a sie`:", e.what()});
      return false;
    }
  };
  const bool unattended = first == "K" || first == "KOPEXE";
  try {
    std::unique_ptr<term::Console> con;
    std::unique_ptr<ui::Ui> screen;
    std::unique_ptr<ui::Reader> reader;
    if (!unattended && isatty(0) && isatty(1)) {
      con = std::make_unique<term::Console>(term::makeTerminalBackend());
      con->setTitle("System VALDRIM - program instalacyjny");
      screen = std::make_unique<ui::Ui>(*con);
      reader = std::make_unique<ui::Reader>(*screen);
      ui::K_SET_ZESTAW(*screen, ui::kSetDialog);
      ui::K_CLEAR(*screen, 1);
    }
    installer::Operator op(screen.get(), reader.get());
    installer::Installer in(op, s);
    installer::attachScreens(in, op, s.drives);
    int code = in.MAIN(args);
    if (!screen)
      for (const auto& l : op.log()) std::fprintf(stderr, "%s\n", l.c_str());
    if (in.handedOver()) {
      // the second stage, in the target, as the restart batch would start it
      screen.reset();
      reader.reset();
      con.reset();
      const fs::path target = in.state().dokad;
      code = installer::runProgram({"/proc/self/exe", "second", in.handOverSource()}, nullptr, target, true);
      std::error_code ec;
      fs::remove(target / "$sh.exe", ec);
      code = code == 0 ? 0 : 1;
    }
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dorvel-install: %s\n", e.what());
    return 1;
  }
}
