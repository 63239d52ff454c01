// Compiles arbitrary text and evaluates what compiles, against a small set of
// variables, fields and functions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "../tests/test_fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2000) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  vars::Store store;
  expr::Registry reg;
  expr::registerBuiltins(reg);
  reg.add("FERASE", [](expr::CallContext&) -> core::Value { __builtin_trap(); }, expr::Access::ProgramOnly);
  expr::test::MemTables tables;
  tables.open({"MAIN", {"NR_PRAC", "STATUS"}, {{core::Value("00001"), core::Value(1)}}});
  tables.selected = 1;
  store.declarePublic("x") = core::Value(1);
  store.declarePublic("s") = core::Value("x");
  store.declarePublic("a") = core::Value::array({core::Value(1), core::Value("b")});
  expr::Context ctx(store, reg, &tables, &tables);
  ctx.restricted = true;  // FERASE must never run
  try {
    expr::Expr e = expr::Expr::compile(text);
    core::Value v = e.eval(ctx);
    if (v.isBlock()) {
      core::Value args[] = {core::Value(1), core::Value("a")};
      v.block()->call(args);
    }
  } catch (const core::Error&) {
  } catch (const expr::Break&) {
  }
  return 0;
}
