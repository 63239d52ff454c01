// demo [--old-layout] <dir>: builds the demo directory of a sample employer
// at <dir>, or completes one that exists there; with --old-layout it is then
// rewritten in the layout of an older release, for DORVEL to upgrade.
#include <cstdio>
#include <exception>
#include <string_view>

#include "dbf/workspace.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/demo_old.hpp"

int main(int argc, char** argv) {
  const bool old = argc == 3 && std::string_view(argv[1]) == "--old-layout";
  if (old) argv[1] = argv[2];
  if (argc != 2 && !old) {
    std::fprintf(stderr, "usage: demo [--old-layout] <directory>\n");
    return 2;
  }
  try {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::TreeOptions opts;
    auto rep = upgrade::demo::buildDemo(argv[1], ws, opts);
    std::printf("Demo directory %s: %zu tables created, %d kept", argv[1], rep.tree.tablesCreated.size(),
                rep.tree.tablesKept);
    if (rep.stepsRun.empty()) std::printf("; sample data already present.\n");
    else {
      std::printf("; added:");
      for (std::size_t i = 0; i < rep.stepsRun.size(); ++i)
        std::printf("%s %s", i ? "," : "", rep.stepsRun[i].c_str());
      std::printf(".\n");
    }
    if (old) {
      std::printf("Old layout written:");
      for (const auto& t : upgrade::demo::writeOldLayout(argv[1], ws)) std::printf(" %s", t.c_str());
      std::printf("\n");
    }
    std::printf("Workstation settings: %s (ZN_SETTINGS_DIR=%s)\n", upgrade::demo::settingsFile(argv[1]).c_str(),
                upgrade::demo::settingsDir(argv[1]).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo: %s\n", e.what());
    return 1;
  }
}
