// demo [--old-layout] <dir>: builds the demo directory of a sample employer
// at <dir>, or completes one that exists there; with --old-layout it is then
// rewritten in the layout of an older release, for DORVEL to upgrade.
#include <cstdio>
#include <exception>
#include <string_view>

#include "dbf/workspace.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/demo_old.hpp"

namespace {
void usage(std::FILE* out) { std::fprintf(out, "usage: demo [--old-layout] <directory>\n"); }
}  // namespace

int main(int argc, char** argv) {
  // every argument is looked at before anything is written
  bool old = false;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    }
    if (a == "--old-layout" && !old) {
      old = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "demo: unknown option %s\n", argv[i]);
      usage(stderr);
      return 2;
    } else if (!dir && !a.empty()) {
      dir = argv[i];
    } else {
      usage(stderr);
      return 2;
    }
  }
  if (!dir) {
    usage(stderr);
    return 2;
  }
  try {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::TreeOptions opts;
    auto rep = upgrade::demo::buildDemo(dir, ws, opts);
    std::printf("Demo directory %s: %zu tables created, %d kept", dir, rep.tree.tablesCreated.size(),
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
      for (const auto& t : upgrade::demo::writeOldLayout(dir, ws)) std::printf(" %s", t.c_str());
      std::printf("\n");
    }
    std::printf("Workstation settings: %s (ZN_SETTINGS_DIR=%s)\n", upgrade::demo::settingsFile(dir).c_str(),
                upgrade::demo::settingsDir(dir).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo: %s\n", e.what());
    return 1;
  }
}
