// dorvel [--root DIR] [--screen]: brings the suite directory (default: the
// current directory) to the current table structures. Runs alone on the
// directory: a second DORVEL is refused, and every table is opened exclusive.
// With --screen the run's questions, messages and wait boxes appear on the
// text screen; without it questions take their default answer.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "dbf/workspace.hpp"
#include "term/console.hpp"
#include "term/terminal.hpp"
#include "ui/ui.hpp"
#include "upgrade/screen.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/upgrade_run.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string rootArg = ".";
  bool screen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--root" && i + 1 < argc) rootArg = argv[++i];
    else if (a == "--screen") screen = true;
    else if (a.rfind("--root=", 0) == 0) rootArg = a.substr(7);
    else {
      std::fprintf(stderr, "usage: dorvel [--root DIR] [--screen]\n");
      return 2;
    }
  }
  const fs::path root = fs::absolute(rootArg);
  std::error_code ec;
  if (!fs::is_regular_file(root / "mervo.dbn", ec)) {
    std::fprintf(stderr, "dorvel: no suite catalogue mervo.dbn in %s\n", root.c_str());
    return 1;
  }
  try {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    std::unique_ptr<term::Console> con;
    std::unique_ptr<ui::Ui> u;
    if (screen) {
      con = std::make_unique<term::Console>(term::makeTerminalBackend());
      u = std::make_unique<ui::Ui>(*con);
    }
    auto r = upgrade::upgradeSuite(root, ws, [&](upgrade::UpgradeContext& c) {
      if (u) upgrade::attachScreen(c, *u);
    });
    u.reset();
    con.reset();
    for (const auto& m : r.messages) std::fprintf(stderr, "%s\n", m.c_str());
    for (const auto& l : r.log) std::printf("%s\n", l.c_str());
    if (!r.ok) {
      std::fprintf(stderr, "dorvel: %s\n", r.error.c_str());
      return 1;
    }
    std::printf("Upgrade of %s done; %zu indexes rebuilt.\n", root.c_str(), r.reindexed.size());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dorvel: %s\n", e.what());
    return 1;
  }
}
