// The program's context every subsystem works with.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "expr/registry.hpp"
#include "suite/runtime.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"
#include "vars/store.hpp"

namespace shell {

// The program's context: the suite runtime (work areas, variables, function
// registry, table sets, locks, rights), the screen and the entry-form reader.
// Every subsystem receives it; vars .. ws are the runtime's own.
class App {
public:
  App(suite::Runtime& rt, ui::Ui& ui, ui::Reader& reader, std::filesystem::path currentDir,
      std::filesystem::path menuFile);

  suite::Runtime& rt;
  vars::Store& vars;
  expr::Registry& registry;
  expr::Context& ctx;
  dbf::Workspace& ws;
  ui::Ui& ui;
  ui::Reader& reader;

  // How long a table set held by another workstation is tried again at start.
  std::chrono::milliseconds openRetry{3000};

  const std::filesystem::path& currentDir() const { return cwd_; }
  const std::filesystem::path& menuFile() const { return menu_; }

  // Extension of memory files, dot included (MEMORXPF).
  static constexpr std::string_view memExt = ".xpf";

  // A variable that must exist (core::Error naming it otherwise).
  core::Value& var(std::string_view name);
  // Value of a variable, NIL when unknown.
  core::Value get(std::string_view name) const;
  std::string text(std::string_view name) const;
  double num(std::string_view name) const;
  bool flag(std::string_view name) const;

  int wzRozUr() const { return static_cast<int>(num("wz_roz_ur")); }
  std::string pathKadr() const { return text("_path_kadr"); }
  core::Date today() const;

  // Message box at row 0, column 0.
  void message(const std::vector<std::string>& lines, double time = 0);
  void message(std::string_view line, double time = 0) { message(std::vector<std::string>{std::string(line)}, time); }

  // ---- memory files of the HR data directory
  std::filesystem::path memFile(std::string_view base) const;
  // Restores a memory file; false when it does not exist.
  bool restore(const std::filesystem::path& file);
  // Remembers the values of the variables matching mask as this workstation
  // holds them now: later saves write only what changed since.
  void markSaved(std::string_view mask);
  // Saves the variables matching mask into the file: those changed since
  // they were loaded or last saved, and those the file lacks; the rest of
  // the file (another workstation's changes) is kept.
  void saveMem(std::string_view base, std::string_view mask);

private:
  std::filesystem::path cwd_;
  std::filesystem::path menu_;
  std::map<std::string, core::Value> saved_;  // upper-case name -> value as loaded or saved
};

// Runtime comparison used for saved values: same type and same content.
bool sameValue(const core::Value& a, const core::Value& b);

}  // namespace shell
