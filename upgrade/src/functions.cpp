#include "upgrade/functions.hpp"

#include "core/paths.hpp"
#include "expr/context.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade/mem_conversion.hpp"
#include "upgrade/upgrade_run.hpp"
#include "vars/store.hpp"

namespace upgrade {

namespace {

std::string text(const expr::CallContext& c, std::size_t i) {
  return c.text(i);
}

}  // namespace

void registerFunctions(expr::Registry& r, UpgradeContext& u, const Extractor& ex) {
  using C = expr::CallContext;
  using expr::Access;
  UpgradeContext* c = &u;

  r.add("_DB_OPEN", [c](C& cc) {
    try {
      return core::Value(DB_OPEN_(*c, text(cc, 0), cc.arg(1), cc.arg(2)));
    } catch (const UpgradeError& e) {
      c->message({core::errorText(e)});
      return core::Value(false);
    }
  });
  r.add("_DB_CLOSE", [c](C& cc) {
    DB_CLOSE_(c->ws, text(cc, 0));
    return core::Value();
  });
  r.add("_PATH_TO_DBF", [c](C& cc) { return core::Value(PATH_TO_DBF_(c->catalogue, text(cc, 0))); }, Access::Stored);
  r.add("_DAJ_PRZEDSIEBIORSTWA", [c](C& cc) {
    core::Array out;
    for (auto& p : DAJ_PRZEDSIEBIORSTWA_(*c, text(cc, 0))) out.emplace_back(std::move(p));
    return core::Value::array(std::move(out));
  });
  r.add("UZUP_BAZY", [c, ex](C& cc) {
    const core::Value* rob = cc.ctx().vars.find("_rob");
    return core::Value(uzup_bazy(*c, rob ? core::textOr(*rob) : std::string(), ex));
  });
  r.add("MOD_VALDRIMMEM", [c](C& cc) {
    MOD_VALDRIMMEM(*c, text(cc, 0));
    return core::Value();
  });
  r.add("SPR_DOK_TRIV", [c](C&) {
    SPR_DOK_TRIV(*c);
    return core::Value();
  });
  r.add("MODYFIK", [c](C&) { return core::Value(MODYFIK_(*c)); });
  // Started by name only; the run does not call them.
  r.add("MOD_FELDOPIS", [c](C&) {
    MOD_FELDOPIS(*c);
    return core::Value();
  });
  r.add("MOD_DEKL", [c](C&) {
    MOD_DEKL(*c);
    return core::Value();
  });
  auto conversion = [c] {
    MemConversion m;
    m.base = c->root;
    m.show = [c](const std::vector<std::string>& lines) { c->message(lines); };
    return m;
  };
  r.add("M2X_E", [conversion](C& cc) {
    MemConversion m = conversion();
    return core::Value(M2X_E(m, cc.arg(0)));
  });
  r.add("KONQVRM2X", [conversion](C& cc) {
    MemConversion m = conversion();
    return core::Value(KONQVRM2X(m, core::resolvePath(m.base, text(cc, 0))));
  });
  r.add("KONWMAIN", [conversion](C& cc) {
    MemConversion m = conversion();
    KONWMAIN(m, text(cc, 0), text(cc, 1), !cc.arg(2).isLogical() || cc.arg(2).logical());
    return core::Value();
  });
}

}  // namespace upgrade
