#include "upgrade/functions.hpp"

#include "expr/context.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade/upgrade_run.hpp"
#include "vars/store.hpp"

namespace upgrade {

namespace {

std::string text(const expr::CallContext& c, std::size_t i) {
  const core::Value& v = c.arg(i);
  return v.isString() ? v.str() : std::string();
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
      c->message({e.what()});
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
    return core::Value(uzup_bazy(*c, rob && rob->isString() ? rob->str() : std::string(), ex));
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
}

}  // namespace upgrade
