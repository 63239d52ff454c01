// The suite's calls as functions of texts and code blocks.
#include <optional>

#include "core/strings.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employee_runs.hpp"
#include "suite/employees.hpp"
#include "suite/header_documents.hpp"
#include "suite/payroll_values.hpp"
#include "suite/reports.hpp"
#include "suite/runtime.hpp"
#include "suite/services.hpp"

namespace suite {

// ---- registration

namespace {

std::string text(const expr::CallContext& c, std::size_t i) {
  const core::Value& v = c.arg(i);
  return core::textOr(v);
}
double num(const expr::CallContext& c, std::size_t i, double def = 0) {
  const core::Value& v = c.arg(i);
  return v.isNumber() ? v.num() : def;
}
bool flag(const expr::CallContext& c, std::size_t i, bool def = false) {
  const core::Value& v = c.arg(i);
  return v.isLogical() ? v.logical() : def;
}

core::Value snapshotValue(const AreaSnapshot& s) {
  return core::Value::array({core::Value(s.selected), core::Value(s.alias), core::Value(s.order),
                             core::Value(static_cast<double>(s.recno))});
}

std::optional<AreaSnapshot> snapshotFrom(const core::Value& v) {
  if (!v.isArray() || v.arr()->size() != 4) return std::nullopt;
  const auto& a = *v.arr();
  if (!a[0].isNumber() || !a[1].isString() || !a[2].isNumber() || !a[3].isNumber()) return std::nullopt;
  return AreaSnapshot{static_cast<int>(a[0].num()), a[1].str(), static_cast<int>(a[2].num()),
                      static_cast<std::uint32_t>(a[3].num())};
}

}  // namespace

void Runtime::registerFunctions() {
  using expr::Access;
  using C = expr::CallContext;
  auto& r = registry_;
  const auto P = Access::ProgramOnly;

  // readers: callable from stored texts too
  r.add("QOXUPRAWN", [this](C&) { return core::Value(QOXUPRAWN()); }, expr::Access::Stored);
  r.add("SPR_UPRAW", [this](C& c) { return core::Value(SPR_UPRAW(text(c, 0), text(c, 1), c.arg(2))); }, expr::Access::Stored);
  r.add("NAZWA_PROCESU", [this](C&) { return core::Value(NAZWA_PROCESU()); }, expr::Access::Stored);
  r.add("FILE_SIEC", [this](C&) { return core::Value(FILE_SIEC()); }, expr::Access::Stored);
  r.add("_BASE_EXIST", [this](C& c) { return core::Value(BASE_EXIST_(text(c, 0))); }, expr::Access::Stored);
  r.add("_BASE_NUMBER", [this](C& c) { return core::Value(static_cast<double>(BASE_NUMBER_(text(c, 0)))); }, expr::Access::Stored);
  r.add("_PATH_TO_DBF", [this](C& c) {
    if (c.arg(0).isNumber()) return core::Value(PATH_TO_DBF_(static_cast<std::uint32_t>(c.arg(0).num())));
    return core::Value(PATH_TO_DBF_(std::string_view(text(c, 0))));
  }, expr::Access::Stored);
  r.add("_INDEX_NAME", [this](C& c) { return core::Value(INDEX_NAME_(text(c, 0), static_cast<int>(num(c, 1)))); }, expr::Access::Stored);
  r.add("_INDEX_COUNT", [this](C& c) { return core::Value(INDEX_COUNT_(text(c, 0))); }, expr::Access::Stored);
  r.add("_TEST_OPEN", [this](C& c) { return core::Value(TEST_OPEN_(text(c, 0))); }, expr::Access::Stored);
  r.add("_TEST_ALIAS", [this](C& c) { return core::Value(TEST_ALIAS_(text(c, 0))); }, expr::Access::Stored);
  r.add("CMXKEYCOUNT", [this](C&) { return core::Value(static_cast<double>(CMXKEYCOUNT())); }, expr::Access::Stored);
  r.add("READ_REKORD", [this](C&) { return READ_REKORD(); }, expr::Access::Stored);
  r.add("BLOKADA", [this](C& c) {
    std::optional<std::string> msg;
    if (c.arg(1).isString()) msg = c.arg(1).str();
    return core::Value(BLOKADA(static_cast<int>(num(c, 0)), msg));
  });

  // everything that opens, locks, writes or ends: program code only
  r.add("_OPEN_SET", [this](C& c) { return core::Value(OPEN_SET_(text(c, 0), text(c, 1))); }, P);
  r.add("_OPEN", [this](C& c) { return core::Value(OPEN_(text(c, 0), text(c, 1))); }, P);
  r.add("_CLOSE_SET", [this](C& c) { CLOSE_SET_(text(c, 0)); return core::Value(); }, P);
  r.add("_CLOSE_ONLY", [this](C& c) { CLOSE_ONLY_(text(c, 0)); return core::Value(); }, P);
  r.add("CMFILTER", [this](C& c) { return core::Value(CMFILTER(text(c, 0))); }, P);
  r.add("CMXAUTOOPEN", [this](C& c) {
    std::optional<bool> on;
    if (c.arg(0).isLogical()) on = c.arg(0).logical();
    return core::Value(CMXAUTOOPEN(on));
  }, P);
  r.add("CMXAUTOSHARE", [this](C& c) {
    std::optional<int> mode;
    if (c.arg(0).isNumber()) mode = static_cast<int>(c.arg(0).num());
    return core::Value(CMXAUTOSHARE(mode));
  }, P);
  r.add("CMXSETSCOPE", [this](C& c) { CMXSETSCOPE(static_cast<int>(num(c, 0)), c.arg(1)); return core::Value(); }, P);
  r.add("ZAP_OBSZAR", [this](C& c) {
    core::Value v = snapshotValue(ZAP_OBSZAR(text(c, 1)));
    if (c.byRef(0)) c.ref(0) = v;
    return v;
  }, P);
  r.add("ODTW_OBSZAR", [this](C& c) {
    if (auto s = snapshotFrom(c.arg(0))) ODTW_OBSZAR(*s);
    return core::Value();
  }, P);
  r.add("WRITE_REKORD", [this](C& c) { WRITE_REKORD(c.arg(0)); return core::Value(); }, P);
  r.add("APPE_FROM", [this](C& c) { APPE_FROM(text(c, 0)); return core::Value(); }, P);
  r.add("_DB_OPEN", [this](C& c) { return core::Value(DB_OPEN_(text(c, 0), c.arg(1), text(c, 2))); }, P);
  r.add("_DB_CLOSE", [this](C& c) { DB_CLOSE_(text(c, 0)); return core::Value(); }, P);
  r.add("_ADD_DBF", [this](C& c) {
    return core::Value(ADD_DBF_(text(c, 0), text(c, 1), num(c, 2), text(c, 3), text(c, 4), static_cast<int>(num(c, 5))));
  }, P);
  r.add("_DEL_DBF", [this](C& c) { return core::Value(DEL_DBF_(text(c, 0))); }, P);
  r.add("REINDEKS", [this](C& c) {
    return core::Value(REINDEKS(flag(c, 0), flag(c, 1), flag(c, 2), text(c, 3), text(c, 4)));
  }, P);
  r.add("_REC_LOCK", [this](C& c) {
    std::optional<std::uint32_t> rec;
    if (c.arg(0).isNumber()) rec = static_cast<std::uint32_t>(c.arg(0).num());
    return core::Value(REC_LOCK_(rec));
  }, P);
  r.add("_APPE_BLAN", [this](C&) { return core::Value(APPE_BLAN_()); }, P);
  r.add("_DB_UNLOCK", [this](C& c) { DB_UNLOCK_(static_cast<int>(num(c, 0))); return core::Value(); }, P);
  r.add("_FILE_LOCK", [this](C&) { return core::Value(FILE_LOCK_()); }, P);
  r.add("SEMAF_T", [this](C& c) { return core::Value(SEMAF_T(flag(c, 0))); }, P);
  r.add("SEMAF_F", [this](C& c) { SEMAF_F(flag(c, 0)); return core::Value(); }, P);
  r.add("_NET_INI", [this](C& c) { return core::Value(NET_INI_(text(c, 0), flag(c, 1))); }, P);
  r.add("RAPORT", [this](C& c) { return core::Value(RAPORT(static_cast<int>(num(c, 0)), text(c, 1))); }, P);
  r.add("INI_FIRM", [this](C&) { INI_FIRM(); return core::Value(); }, P);
  r.add("INICJUJ", [this](C& c) { INICJUJ(flag(c, 0)); return core::Value(); }, P);
  r.add("MAIN_SCR", [this](C& c) { MAIN_SCR(flag(c, 0, true)); return core::Value(); }, P);
  r.add("LAD_SCR", [this](C&) { return core::Value(LAD_SCR()); }, P);
  r.add("MFKONIEC", [this](C&) -> core::Value { MFKONIEC(0); }, P);

  registerCompanyFunctions(r);
  registerCompanyServices(*this);
  registerDictionaryFunctions(*this);
  registerEmployeeFunctions(*this);
  registerPayrollFunctions(*this);
  registerServiceFunctions(*this);
  registerRunFunctions(*this);
  registerHeaderDocumentFunctions(*this);
  registerReportFunctions(*this);
}

}  // namespace suite
