#include "calendars/functions.hpp"

#include "calendars/hours.hpp"
#include "calendars/statuses.hpp"
#include "core/holidays.hpp"
#include "expr/context.hpp"

namespace calendars {

namespace {

double num(const expr::CallContext& c, std::size_t i) {
  const core::Value& v = c.arg(i);
  return v.isNumber() ? v.num() : 0;
}
int whole(const expr::CallContext& c, std::size_t i) {
  const double v = num(c, i);
  return v > -1e6 && v < 1e6 ? static_cast<int>(v) : 0;
}

}  // namespace

void registerFunctions(expr::Registry& r) {
  using C = expr::CallContext;
  r.add("DAJ_SWIETA", [](C& c) {
    const core::Value& name = c.arg(3);
    return core::DAJ_SWIETA(whole(c, 0), whole(c, 1), whole(c, 2), name.isLogical() && name.logical());
  }, expr::Access::Stored);
  r.add("DAJ_ZAW", [](C& c) { return core::Value(core::DAJ_ZAW(whole(c, 0), whole(c, 1))); }, expr::Access::Stored);
  r.add("IL_GDZ", [](C& c) { return core::Value(IL_GDZ(num(c, 0))); }, expr::Access::Stored);
  r.add("IL_MIN", [](C& c) { return core::Value(IL_MIN(num(c, 0))); }, expr::Access::Stored);
  r.add("ZAM_MIN", [](C& c) {
    const core::Value& v = c.arg(0);
    return core::Value(ZAM_MIN(core::textOr(v)));
  }, expr::Access::Stored);
  r.add("MDWP", [](C& c) { return core::Value(core::MDWP(whole(c, 0))); }, expr::Access::Stored);
  r.add("MDBC", [](C& c) { return core::Value(core::MDBC(whole(c, 0))); }, expr::Access::Stored);
  r.add("ZCZYT_STAT", [](C& c) {
    const core::Value* setting = c.ctx().vars.find("wz_stat");
    const StatusList list = ZCZYT_STAT(setting ? core::textOr(*setting) : std::string());
    core::Array names, codes;
    for (const auto& n : list.names) names.emplace_back(n);
    for (const auto& k : list.codes) codes.emplace_back(k);
    if (c.byRef(0)) c.ref(0) = core::Value(static_cast<double>(names.size()));
    return core::Value::array({core::Value::array(std::move(names)), core::Value::array(std::move(codes))});
  }, expr::Access::Stored);
}

}  // namespace calendars
