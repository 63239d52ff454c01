// DORVEL's names called by name: one registry assembled at the program's
// start from the built-in functions, the installer's list (KLAW_MEN,
// EXTRACT_NAME, GET_SZUK_FIR, SZUKAJ_FIRMY, SCAN_DRIVE) and the upgrade's
// list (_DB_OPEN ... KONQVRM2X). The installer's update steps and the checklist's
// key handler go through it. The upgrade's names work on the suite that a
// step has open (open() for the step's length); while none is open they do
// nothing and give their default result. The run-state variables the names
// read (_rob) live in its store. One thread; the operator outlives it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "expr/context.hpp"
#include "expr/registry.hpp"
#include "installer/install.hpp"
#include "installer/operator.hpp"
#include "upgrade/package_merge.hpp"
#include "upgrade/table_access.hpp"
#include "vars/store.hpp"

namespace dorvel {

class Names {
public:
  // tables: the extractor UZUP_BAZY unpacks the table package with; drives:
  // the drive map of the search's names (none: no drive is mapped), which
  // outlives the names.
  Names(installer::Operator& op, const upgrade::Extractor& tables, const installer::DriveMap* drives = nullptr);
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;

  expr::Registry& registry() { return reg_; }
  vars::Store& vars() { return store_; }
  // The name's function with the arguments (throws what it throws; an
  // unknown name is an error).
  core::Value call(std::string_view name, std::vector<core::Value> args = {});
  // fn with c as the open suite; the one before is open again afterwards.
  template <class Fn>
  auto open(upgrade::UpgradeContext& c, Fn fn) {
    struct Back {
      upgrade::UpgradeContext*& at;
      upgrade::UpgradeContext* before;
      ~Back() { at = before; }
    } back{open_, open_};
    open_ = &c;
    return fn();
  }

private:
  vars::Store store_;
  expr::Registry reg_;
  std::unique_ptr<expr::Context> ctx_;
  upgrade::UpgradeContext* open_ = nullptr;
};

}  // namespace dorvel
