/*
 * Fills one registry from three function lists at construction, then runs its entries by name
 * through a single shared context.
 */
#include "dorvel/names.hpp"

#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "installer/screens.hpp"
#include "upgrade/functions.hpp"

namespace dorvel {

Names::Names(installer::Operator& op, const upgrade::Extractor& tables, const installer::DriveMap* drives) {
  expr::registerBuiltins(reg_);
  installer::registerFunctions(reg_, op, drives);
  // The lambda reads open_ when invoked, so one registration follows later open() calls and their
  // restores.
  upgrade::registerFunctions(reg_, std::function<upgrade::UpgradeContext*()>([this] { return open_; }), tables);
  ctx_ = std::make_unique<expr::Context>(store_, reg_);
}

core::Value Names::call(std::string_view name, std::vector<core::Value> args) {
  return expr::call(*ctx_, name, args);
}

}  // namespace dorvel
