// zunta [--root DIR] [--settings FILE]: the HR program on a suite directory.
// Without --root the suite root is the executables directory of the
// workstation settings, else the current directory. Without --settings the
// workstation's default settings file is read.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "core/paths.hpp"
#include "shell/program.hpp"
#include "shell/startup.hpp"
#include "suite/runtime.hpp"
#include "suite/settings.hpp"
#include "term/terminal.hpp"
#include "zunta/registry.hpp"

namespace fs = std::filesystem;

namespace {

fs::path exeDir() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : p.parent_path();
}

fs::path menuFile() {
  fs::path beside = exeDir() / "zunta.menu";
  std::error_code ec;
  if (fs::is_regular_file(beside, ec)) return beside;
  return ZN_SHELL_MENU;
}

int usage() {
  std::fprintf(stderr, "usage: zunta [--root DIR] [--settings FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rootArg, settingsArg;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--root" || a == "--settings") && i + 1 < argc) {
      (a == "--root" ? rootArg : settingsArg) = argv[++i];
    } else if (a.rfind("--root=", 0) == 0) {
      rootArg = a.substr(7);
    } else if (a.rfind("--settings=", 0) == 0) {
      settingsArg = a.substr(11);
    } else {
      return usage();
    }
  }

  suite::RuntimeOptions opt;
  fs::path root = rootArg.empty() ? fs::path() : fs::absolute(rootArg);
  if (!settingsArg.empty()) {
    fs::path s = fs::absolute(settingsArg);
    opt.settingsDir = s.parent_path();
    opt.settingsFile = s.filename().string();
  }
  if (root.empty()) {
    const fs::path dir = opt.settingsDir.empty() ? suite::defaultSettingsDir() : opt.settingsDir;
    const auto ws = suite::WorkstationSettings::read(dir, opt.settingsFile);
    root = ws.QVR_EXE.empty() ? fs::current_path() : fs::path(core::toSlashes(ws.QVR_EXE));
  }
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::fprintf(stderr, "zunta: no suite directory at %s\n", root.c_str());
    return 1;
  }
  opt.root = root;

  try {
    shell::ProgramOptions po;
    po.runtime = std::move(opt);
    po.runtime.title = std::string(shell::kTitle);
    po.backend = term::makeTerminalBackend();
    po.menuFile = menuFile();
    po.registerSubsystems = zunta::registerSubsystems;
    shell::Program program(std::move(po));
    shell::App& app = program.app();
    try {
      shell::APPSYS(app);
      return shell::MAIN(app);
    } catch (const suite::ProgramEnd& end) {
      return end.code;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zunta: %s\n", e.what());
    return 1;
  }
}
