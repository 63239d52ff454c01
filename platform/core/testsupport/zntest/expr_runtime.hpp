// The bare expression runtime over a work-area set, without the suite:
// variables, the built-in functions, and key and filter texts of the tables
// compiled against them. For tests, fuzzers and benchmarks of the engine
// (link zn_dbf, zn_expr and zn_vars).
#pragma once

#include "dbf/workspace.hpp"
#include "expr/builtins.hpp"
#include "expr/context.hpp"
#include "expr/registry.hpp"
#include "vars/store.hpp"

namespace zntest {

struct ExprRuntime {
  vars::Store store;
  expr::Registry reg;
  dbf::Workspace ws;
  expr::Context ctx{store, reg, &ws, &ws.tableFunctions()};

  ExprRuntime() {
    expr::registerBuiltins(reg);
    ws.useExpressions(ctx);
  }
  ExprRuntime(const ExprRuntime&) = delete;
  ExprRuntime& operator=(const ExprRuntime&) = delete;
};

}  // namespace zntest
