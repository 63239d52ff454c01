// The link editor of one vacation type (EDYC_URL).
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/browse_loop.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/tbrowse.hpp"
#include "vacations/balances.hpp"
#include "vacations/screens.hpp"
#include "vacations/types.hpp"

namespace vacations {

using core::Value;
namespace key = term::key;

std::string O_TYP(std::string_view typ) {
  const char* caption = typ == "C" ? "Znakowy" : typ == "N" ? "Numeryczny" : typ == "L" ? "Logiczny" : typ == "D" ? "Data" : "";
  return core::padRightDisplay(caption, 10);
}

void EDYC_URL(shell::App& app, const std::string& kod) {
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u) return;
  dbf::KeepPlace keep(app.ws);
  u->setOrder(1);
  if (!u->seek(Value(kod)) || u->text("kod_sl") != kod) {
    DOD_POZ(app, kod);
    WYP_POZ(app, kod);
  }
}

}  // namespace vacations
