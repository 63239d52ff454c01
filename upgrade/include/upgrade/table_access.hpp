// Table access of the upgrade run: opening and closing one table file under an
// alias, the loaded catalogue through which every stage finds a table's
// directory, the empty-table test and the company list.
//
// File names are relative to the suite root (the run's current directory) and
// go through the path layer (backslashes, any case). Every open is checked:
// a table that cannot be opened ends the run with an UpgradeError naming the
// file (the run never goes on working in another table than the one it
// means). The run holds every table exclusive and takes no record locks.
#pragma once

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/value.hpp"
#include "dbf/workspace.hpp"

namespace upgrade {

// One row of the loaded catalogue (mervo_dbn), values as stored.
struct LoadedRow {
  std::string name;   // BASE_NAME
  double path = 0;    // BASE_PATH
  std::string alias;  // BASE_ALIAS
  double priority = 0;
};

// mervo_dbn and mervo_dbp; filled by the catalogue stage, gone with the run.
struct LoadedCatalogue {
  std::vector<LoadedRow> dbn;
  std::vector<std::string> dbp;  // PATH_TEXT of mervo.dbp, in record order
};

// A step of the run that cannot go on; what() names the file.
class UpgradeError : public core::ToldError {
public:
  explicit UpgradeError(const std::string& m) : core::ToldError(m) {}
};

// What the run and its steps share: the suite root, the workspace, the loaded
// catalogue and the messages shown to the operator (kept for tests).
struct UpgradeContext {
  UpgradeContext(std::filesystem::path r, dbf::Workspace& w) : root(std::move(r)), ws(w) {}
  std::filesystem::path root;
  dbf::Workspace& ws;
  LoadedCatalogue catalogue;
  std::vector<std::string> messages;  // every line shown, in order
  std::vector<std::string> log;       // notes of the run for the operator (skipped files, replaced tables)
  // MODYFIK\ holds a release package (module catalogues, table copies); false
  // when the run made the folder itself, so that nothing can be missing from it.
  bool package = true;
  std::vector<std::string> reindex;   // tables whose production index was removed
  std::function<void(const std::vector<std::string>&)> show;  // message box; optional
  std::function<void()> afterStep;  // called after each file the run has replaced (tests stop here)
  // A choice among options (prompt, options, default option, explanation
  // lines): the number chosen, 0 on Esc. Without it the default is taken.
  std::function<int(const std::string&, const std::vector<std::string>&, int, const std::vector<std::string>&)>
      choose;
  // A wait box with a text while a table is changed: its handle, closed by closeWait.
  std::function<int(const std::string&)> openWait;
  std::function<void(int)> closeWait;
  int ask(const std::string& prompt, const std::vector<std::string>& options, int def,
          const std::vector<std::string>& lines) {
    return choose ? choose(prompt, options, def, lines) : def;
  }

  // A name relative to the root as a real path (found without regard to case).
  std::filesystem::path file(std::string_view name) const;
  bool exists(std::string_view name) const;
  void message(const std::vector<std::string>& lines);
  void note(std::string line) {
    log.push_back(std::move(line));
    step();
  }
  // The note of a rebuilt table (a catalogue name, told by its real path),
  // once per table however many steps rebuilt it.
  void rebuilt(const std::string& name) {
    const std::string line = "Przebudowano baze` " + file(name).string();
    if (std::find(log.begin(), log.end(), line) == log.end()) log.push_back(line);
    step();
  }
  void step() {
    throwUnclosed();
    if (afterStep) afterStep();
  }
  // A table close that failed where it could not be thrown (a destructor):
  // the run stops with it at the next point that checks.
  std::exception_ptr unclosed;
  void throwUnclosed() {
    if (!unclosed) return;
    std::exception_ptr e = std::exchange(unclosed, nullptr);
    std::rethrow_exception(e);
  }
};

// The wait box of the context (if it shows one) from here to the end of the scope.
class WaitBox {
public:
  WaitBox(UpgradeContext& context, const std::string& text)
      : c_(context), h_(context.openWait ? context.openWait(text) : 0) {}
  ~WaitBox() {
    if (h_ && c_.closeWait) c_.closeWait(h_);
  }
  WaitBox(const WaitBox&) = delete;
  WaitBox& operator=(const WaitBox&) = delete;

private:
  UpgradeContext& c_;
  int h_;
};

// _DB_OPEN: opens cFile (".dbf" when it has no extension) in the lowest free
// area, which becomes current; shared unless lshared is the logical false.
// The alias is cAlias when it is a non-empty text, else the file's own name
// without directory and extension. An empty cFile gives false and changes
// nothing. A failed open throws UpgradeError naming the file.
bool DB_OPEN_(UpgradeContext& context, std::string_view cFile, const core::Value& lshared = {},
              const core::Value& cAlias = {});

// _DB_CLOSE: closes the table open under cAlias (its relations cleared) and
// gives the caller back the area that was current; closing the current table
// leaves its empty area selected. An alias that is not open does nothing.
void DB_CLOSE_(dbf::Workspace& ws, std::string_view cAlias);

// _PATH_TO_DBF: the directory of a catalogue table ("MERVO\", trimmed, as the
// directory list stores it), or "" for the suite root: a name not in the
// catalogue, BASE_PATH 0, 1, -1, or a number beyond the directory list.
std::string PATH_TO_DBF_(const LoadedCatalogue& cat, std::string_view baza);

// czy_pusty: the table holds no record that is not marked deleted. The
// caller's area stays current. Throws UpgradeError when it cannot be opened.
bool czy_pusty(UpgradeContext& context, std::string_view plik);

// _DAJ_PRZEDSIEBIORSTWA: the company codes of path + "PRZEDS.DBF" in file
// order, leaving out deleted records and empty codes. A missing table shows
// the standard message and gives an empty list. Automatic index opening and
// the caller's area are restored on every way out.
std::vector<std::string> DAJ_PRZEDSIEBIORSTWA_(UpgradeContext& context, std::string_view path);

// Restores the workspace's automatic index opening and selected area.
class AreaGuard {
public:
  explicit AreaGuard(dbf::Workspace& ws) : ws_(ws), sel_(ws.selected()), auto_(ws.autoIndex()) {}
  ~AreaGuard() {
    ws_.setAutoIndex(auto_);
    ws_.setSelected(sel_);
  }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

private:
  dbf::Workspace& ws_;
  int sel_;
  bool auto_;
};

}  // namespace upgrade
