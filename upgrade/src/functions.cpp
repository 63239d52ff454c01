/*
 * Registers the upgrade operations by name so that expressions can call them. The wrappers ask for
 * the open suite at call time, so one registration serves whichever suite is open then, and with
 * none they return a default such as false, an empty string or NIL. Arguments are turned into text
 * or passed on as values, and the memory file conversions are set up afresh for a call.
 */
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

// Holds u by reference, so u must outlive the registered functions.
void registerFunctions(expr::Registry& r, UpgradeContext& u, const Extractor& ex) {
  registerFunctions(r, std::function<UpgradeContext*()>([&u] { return &u; }), ex);
}

// The wrappers keep their own copies of open and ex, so the arguments need not outlive this call.
void registerFunctions(expr::Registry& registry, std::function<UpgradeContext*()> open, const Extractor& ex) {
  using C = expr::CallContext;
  using expr::Access;
  using core::Value;
  // each name works on the suite open now; with none it does nothing and gives its default
  registry.add("_DB_OPEN", [open](C& cc) {
    UpgradeContext* c = open();
    if (!c) return Value(false);
    // An UpgradeError becomes a message and a false result here; the other wrappers do not catch
    // it.
    try {
      return Value(DB_OPEN_(*c, text(cc, 0), cc.arg(1), cc.arg(2)));
    } catch (const UpgradeError& e) {
      c->message({core::errorText(e)});
      return Value(false);
    }
  });
  registry.add("_DB_CLOSE", [open](C& cc) {
    if (UpgradeContext* c = open()) DB_CLOSE_(c->ws, text(cc, 0));
    return Value();
  });
  registry.add("_PATH_TO_DBF", [open](C& cc) {
    UpgradeContext* c = open();
    return Value(c ? PATH_TO_DBF_(c->catalogue, text(cc, 0)) : std::string());
  }, Access::Stored);
  registry.add("_DAJ_PRZEDSIEBIORSTWA", [open](C& cc) {
    core::Array out;
    if (UpgradeContext* c = open())
      for (auto& p : DAJ_PRZEDSIEBIORSTWA_(*c, text(cc, 0))) out.emplace_back(std::move(p));
    return Value::array(std::move(out));
  });
  registry.add("UZUP_BAZY", [open, ex](C& cc) {
    UpgradeContext* c = open();
    if (!c) return Value(false);
    // The input comes from the caller's variable _rob, not from an argument; when it is not found,
    // an empty string is passed.
    const Value* rob = cc.ctx().vars.find("_rob");
    return Value(uzup_bazy(*c, rob ? core::textOr(*rob) : std::string(), ex));
  });
  registry.add("MOD_VALDRIMMEM", [open](C& cc) {
    if (UpgradeContext* c = open()) MOD_VALDRIMMEM(*c, text(cc, 0));
    return Value();
  });
  registry.add("SPR_DOK_TRIV", [open](C&) {
    if (UpgradeContext* c = open()) SPR_DOK_TRIV(*c);
    return Value();
  });
  registry.add("MODYFIK", [open](C&) {
    UpgradeContext* c = open();
    return Value(c ? MODYFIK_(*c) : false);
  });
  // Started by name only; the run does not call them.
  registry.add("MOD_FELDOPIS", [open](C&) {
    if (UpgradeContext* c = open()) MOD_FELDOPIS(*c);
    return Value();
  });
  registry.add("MOD_DEKL", [open](C&) {
    if (UpgradeContext* c = open()) MOD_DEKL(*c);
    return Value();
  });
  // The show callback refers to the context, so the result must not be kept beyond that context's
  // life.
  auto conversion = [](UpgradeContext& c) {
    MemConversion m;
    m.base = c.root;
    m.show = [&c](const std::vector<std::string>& lines) { c.message(lines); };
    return m;
  };
  registry.add("M2X_E", [open, conversion](C& cc) {
    UpgradeContext* c = open();
    if (!c) return Value(false);
    MemConversion m = conversion(*c);
    return Value(M2X_E(m, cc.arg(0)));
  });
  registry.add("KONQVRM2X", [open, conversion](C& cc) {
    UpgradeContext* c = open();
    if (!c) return Value(false);
    MemConversion m = conversion(*c);
    // The file name is resolved against the suite's root.
    return Value(KONQVRM2X(m, core::resolvePath(m.base, text(cc, 0))));
  });
  registry.add("KONWMAIN", [open, conversion](C& cc) {
    if (UpgradeContext* c = open()) {
      MemConversion m = conversion(*c);
      // The third argument counts as true unless it is a logical false; a value of another type
      // also gives true.
      KONWMAIN(m, text(cc, 0), text(cc, 1), !cc.arg(2).isLogical() || cc.arg(2).logical());
    }
    return Value();
  });
}

}  // namespace upgrade
