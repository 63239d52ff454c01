#include "option_parts.hpp"

#include <algorithm>

#include "core/numbers.hpp"
#include "reports/birth_order.hpp"
#include "reports/catalogue.hpp"
#include "ui/dialogs.hpp"
#include "vars/store.hpp"

namespace reports::detail {

using core::Value;

std::string blanks(std::string s) {
  std::replace(s.begin(), s.end(), ';', ' ');
  return s;
}

Value fieldOf(dbf::Workspace& ws, const std::string& alias, const std::string& field) {
  dbf::Area* a = ws.find(alias);
  if (!a || a->fieldPos(field) <= 0) return Value();
  return a->get(field);
}

Value payrollBlock(shell::App& app, const std::string& code, const std::string& textCode,
                   std::optional<std::pair<int, int>> months) {
  if (!months)
    return nativeBlock("{|| odczyt_dp (\"" + textCode + "\")}",
                       [&app, code] { return Value::number(ODCZYT_DP(app, code), 12, 2); });
  const int from = months->first, to = months->second;
  return nativeBlock("{|| odczyt_dp (\"" + textCode + "\" ," + core::STR(from, 3, 0) + "," + core::STR(to, 3, 0) + ")}",
                     [&app, code, from, to] { return Value::number(ODCZYT_DP(app, code, from, to), 12, 2); });
}

void reportVariables(shell::App& app, Value kod, Value extension) {
  auto priv = [&](const char* name, Value v = Value()) { app.vars.declarePrivate(name) = std::move(v); };
  priv("kod", std::move(kod));
  priv("T_Glob", Value::array());
  priv("extension", std::move(extension));
  priv("p_query", Value(3));
  priv("nazwa_pliku", Value(""));
  priv("kod_etat", Value(""));
  priv("wybor", Value(1));
  priv("maxfaceta", Value(0));
  priv("dplac_kod", Value::array());
  priv("dplac_kwota", Value::array());
  priv("dplac_dlug", Value::array());
  priv("parwe", Value(""));
  priv("bufor", Value::array());
}

OptionScope::~OptionScope() {
  wait.close();
  if (dbf::Area* m = app.ws.find("MAIN")) m->clearRelations();
  if (dbf::Area* sl = app.ws.find("SL"); sl && dictionaryFilter) sl->clearFilter();
  if (birth) removeBirthOrder(app.rt);
  if (opened) app.rt.CLOSE_SET_("DANEPLAC");
}

}  // namespace reports::detail
