// The program's context every subsystem works with.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "expr/registry.hpp"
#include "suite/runtime.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"
#include "vars/store.hpp"

namespace context {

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

  // ---- what a subsystem needs from the subsystems above it: its own struct
  // of hooks, given once at start.
  template <class Hooks>
  void setHooks(Hooks h) {
    hooks_[std::type_index(typeid(Hooks))] = std::make_shared<const Hooks>(std::move(h));
  }
  // The hooks given at start; core::Error when none were.
  template <class Hooks>
  const Hooks& hooks() const {
    const auto it = hooks_.find(std::type_index(typeid(Hooks)));
    if (it == hooks_.end()) noHooks(typeid(Hooks).name());
    return *static_cast<const Hooks*>(it->second.get());
  }

  // A subsystem's slot (its own struct) for the screen or run it has open
  // now, for the functions called by name; made empty on first use. The
  // screen fills it and empties it again on leaving (a scope guard).
  template <class Slot>
  Slot& slot() {
    std::shared_ptr<void>& p = slots_[std::type_index(typeid(Slot))];
    if (!p) p = std::make_shared<Slot>();
    return *static_cast<Slot*>(p.get());
  }

private:
  [[noreturn]] static void noHooks(const char* type);
  std::unordered_map<std::type_index, std::shared_ptr<const void>> hooks_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
  std::filesystem::path cwd_;
  std::filesystem::path menu_;
  std::map<std::string, core::Value> saved_;  // upper-case name -> value as loaded or saved
};

// Start check of a subsystem's hooks: core::Error naming the first one left
// empty (name, set).
void requireHooks(std::string_view subsystem, std::initializer_list<std::pair<std::string_view, bool>> hooks);

// Runtime comparison used for saved values: same type and same content.
bool sameValue(const core::Value& a, const core::Value& b);

}  // namespace context
