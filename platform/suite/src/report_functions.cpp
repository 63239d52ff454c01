/*
 * Connects the report generator to the running program: reports work with the runtime's own
 * context, workspace, screen and device, and are started from expressions through GENERUJ.
 */
#include "suite/reports.hpp"

#include <filesystem>

#include "core/strings.hpp"
#include "report/generuj.hpp"
#include "suite/runtime.hpp"

namespace suite {

report::Host reportHost(Runtime& rt) {
  const core::Value* dir = rt.vars().find("_path_kadr");
  std::filesystem::path where = dir && dir->isString() && !core::ALLTRIM(dir->str()).empty()
                                    ? std::filesystem::path(core::ALLTRIM(dir->str()))
                                    : rt.root();
  // The message callback holds rt by reference, so the Runtime must outlive the host.
  return report::Host{rt.context(), rt.workspace(), rt.ui(), rt.device(), where,
                      [&rt](const std::vector<std::string>& lines) { rt.message(lines); }};
}

void registerReportFunctions(Runtime& rt) {
  rt.registry().add("GENERUJ", [&rt](expr::CallContext& c) {
    report::Host host = reportHost(rt);
    report::GENERUJ(host, c.args());
    return core::Value();
  });
}

}  // namespace suite
