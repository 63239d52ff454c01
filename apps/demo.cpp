// demo <dir>: builds the demo directory of a sample employer at <dir>, or
// completes one that exists there.
#include <cstdio>
#include <exception>

#include "dbf/workspace.hpp"
#include "upgrade/demo.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo <directory>\n");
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
    std::printf("Workstation settings: %s (ZN_SETTINGS_DIR=%s)\n", upgrade::demo::settingsFile(argv[1]).c_str(),
                upgrade::demo::settingsDir(argv[1]).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo: %s\n", e.what());
    return 1;
  }
}
