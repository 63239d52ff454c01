// The print device, the period chooser and the smaller services as
// functions of code blocks and texts.
#include <filesystem>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "print/layer.hpp"
#include "suite/runtime.hpp"
#include "suite/services.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"

#include "fspath.hpp"

namespace suite {

print::DeviceLayer& Runtime::device() {
  if (!device_) {
    print::LayerConfig cfg;
    cfg.defaultPrinter = settings_.QVR_LPT;
    cfg.pageLines = settings_.pageLines;
    cfg.queueOf = [this](int n) {
      return n >= 0 && n < static_cast<int>(settings_.printerQueues.size())
                 ? settings_.printerQueues[static_cast<std::size_t>(n)]
                 : std::string();
    };
    cfg.message = [this](const std::vector<std::string>& lines) { message(lines); };
    device_ = std::make_unique<print::DeviceLayer>(ctx_, opt_.ui, std::move(cfg));
  }
  return *device_;
}

namespace {

using C = expr::CallContext;
using core::Value;

double num(const C& c, std::size_t i, double def = 0) { return c.arg(i).isNumber() ? c.arg(i).num() : def; }

}  // namespace

void registerServiceFunctions(Runtime& rt) {
  auto& r = rt.registry();
  const auto P = expr::Access::ProgramOnly;
  const auto S = expr::Access::Stored;

  // print device: program code only (files, the printer queue)
  r.add("WYB_URZ", [&rt](C&) { return Value(rt.device().WYB_URZ()); }, P);
  r.add("DEV_OPEN", [&rt](C&) { rt.device().DEV_OPEN(); return Value(); }, P);
  r.add("DEV_LINIA", [&rt](C& c) { rt.device().DEV_LINIA(c.arg(0)); return Value(); }, P);
  r.add("DEV_EJECT", [&rt](C&) { rt.device().DEV_EJECT(); return Value(); }, P);
  r.add("DEV_CLOSE", [&rt](C&) { return Value(rt.device().DEV_CLOSE()); }, P);
  r.add("_PRNN", [&rt](C& c) { return Value(rt.device().PRNN_(c.text(0))); }, S);

  // months
  r.add("_ROK", [&rt](C& c) { return Value(ui::ROK_(c.arg(0), ui::workingDate(rt.vars()))); }, S);
  r.add("_MIESIAC", [&rt](C& c) { return Value(ui::MIESIAC_(c.arg(0), ui::workingDate(rt.vars()))); }, S);
  r.add("WYB_OKRESU", [&rt](C& c) {
    if (!rt.ui()) return Value(false);
    ui::Reader reader(*rt.ui(), ui::compilerFor(rt.context()));
    Value m = c.arg(2), m2 = c.arg(3);
    const bool two = c.count() > 3 && !c.arg(3).isBlock();
    if (!ui::WYB_OKRESU(reader, rt.vars(), static_cast<int>(num(c, 0, 8)), static_cast<int>(num(c, 1, 37)), m,
                        two ? &m2 : nullptr))
      return Value(false);
    if (c.byRef(2)) c.ref(2) = m;
    if (two && c.byRef(3)) c.ref(3) = m2;
    return Value(true);
  }, P);

  // texts, numbers, dates, arrays
  r.add("STRZER", [](C& c) { return Value(STRZER(num(c, 0), static_cast<int>(num(c, 1, 2)))); }, S);
  r.add("ASCAN_EXACT", [](C& c) {
    return Value(static_cast<double>(ASCAN_EXACT(c.arg(0), c.arg(1), static_cast<long>(num(c, 2, 1)))));
  }, S);
  r.add("NTOC", [](C& c) {
    const std::string pad = c.text(3);
    return Value(NTOC(num(c, 0), static_cast<int>(num(c, 1, 10)), static_cast<int>(num(c, 2, 0)),
                      pad.empty() ? ' ' : pad[0]));
  }, S);
  r.add("CHARREPL", [](C& c) { return Value(CHARREPL(c.text(0), c.text(1), c.text(2))); }, S);
  r.add("NUMAT", [](C& c) { return Value(static_cast<double>(NUMAT(c.text(0), c.text(1)))); }, S);
  r.add("BEFORATNUM", [](C& c) { return Value(BEFORATNUM(c.text(0), c.text(1), static_cast<long>(num(c, 2)))); }, S);
  r.add("AFTERATNUM", [](C& c) { return Value(AFTERATNUM(c.text(0), c.text(1), static_cast<long>(num(c, 2)))); }, S);
  r.add("LATA_DNI", [](C& c) {
    const core::Date a = c.arg(0).isDate() ? c.arg(0).date() : core::Date{};
    const core::Date b = c.arg(1).isDate() ? c.arg(1).date() : core::Date{};
    const YearsDays yd = LATA_DNI(a, b);
    return Value::array({Value(yd.years), Value(yd.days)});
  }, S);
  r.add("WEEK", [](C& c) { return Value(WEEK(c.arg(0).isDate() ? c.arg(0).date() : core::Date{})); }, S);
  r.add("E_DIRNAME", [](C&) { return Value(E_DIRNAME()); }, S);
  r.add("E_CRC_TBL", [](C&) { return Value(); }, S);  // the checksum table is built when first used
  r.add("DELSTRUCT", [](C& c) { return Value(DELSTRUCT(c.text(0))); }, P);
  r.add("NAME_ST", [&rt](C& c) { return Value(NAME_ST(rt, num(c, 0))); }, S);
  r.add("CZY_U_WYPOCZ", [&rt](C& c) {
    if (c.count() >= 2 && c.arg(1).isString()) return Value(CZY_U_WYPOCZ(rt, c.text(0), c.text(1)));
    return Value(CZY_U_WYPOCZ(rt, c.text(0)));
  }, S);
  r.add("WYK_R_SELEKCJI", [&rt](C& c) { return Value(WYK_R_SELEKCJI(rt, c.text(0))); }, S);
  r.add("FMEMORXPF", [](C& c) { return Value(FMEMORXPF(c.text(0))); }, S);
  r.add("COPYFILE", [](C& c) {
    return Value(COPYFILE(c.text(0), c.text(1), c.arg(2).isLogical() && c.arg(2).logical()));
  }, P);
  r.add("ARYWRITE", [&rt](C& c) {
    const std::string name = c.text(0);
    try {
      ARYWRITE(detail::resolve(std::filesystem::current_path(), name).string(), c.arg(1));
      return Value(true);
    } catch (const core::Error& e) {
      rt.message({"Nie mox`na zapisac` pliku " + name, core::errorText(e)});
      return Value(false);
    }
  }, P);
  r.add("ARYREAD", [&rt](C& c) {
    const std::string name = c.text(0);
    try {
      return ARYREAD(detail::resolve(std::filesystem::current_path(), name).string());
    } catch (const core::Error& e) {
      rt.message({"Nie mox`na odczytac` pliku " + name, core::errorText(e)});
      return Value();
    }
  }, P);
}

}  // namespace suite
