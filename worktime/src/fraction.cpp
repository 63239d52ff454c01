/*
 * Scales amounts by the employee's fraction of full time. The variable symbol_eta picks a SL_
 * field of MAIN, its code is sought in the dictionary area, and the word found gives the fraction;
 * if a step fails there is no word.
 */
#include "worktime/fraction.hpp"

#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "suite/dictionaries.hpp"

namespace worktime {

using core::Value;

namespace {

dbf::Area* slArea(context::App& app) {
  if (dbf::Area* a = app.ws.find("SL")) return a;
  return app.ws.find("SLOWNIK");
}

}  // namespace

std::optional<FractionWord> fractionWord(context::App& app) {
  const std::string eta = core::ALLTRIM(app.text("symbol_eta"));
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* sl = slArea(app);
  if (eta.empty() || !main || main->eof() || !sl) return std::nullopt;
  const int pos = main->fieldPos("SL_" + eta);
  if (pos <= 0) return std::nullopt;
  const Value code = main->get(pos);
  const std::string key = core::ALLTRIM(core::textOr(code));
  if (key.empty()) return std::nullopt;
  // The dictionary may be in use by the caller, so its place is kept across the seek.
  dbf::KeepPlace keep(app.ws, *sl);
  sl->setOrder(1);
  if (!sl->seek(Value(key))) return std::nullopt;
  FractionWord w;
  w.kodKedu = sl->text("kod_kedu");
  w.wart = suite::wartValue(sl->text("wart"));
  return w;
}

double scaleByWord(const FractionWord& w, double n) {
  std::string c;
  // The third and sixth characters mark exact thirds: 480 by "23" is 320, where a wart of 667
  // thousandths would give 320.16.
  c += w.kodKedu.size() > 2 ? w.kodKedu[2] : ' ';
  c += w.kodKedu.size() > 5 ? w.kodKedu[5] : ' ';
  if (c == "23") return n * 2 / 3;
  if (c == "13") return n * 1 / 3;
  return n * (w.wart / 1000.0);
}

double PRZEL_ETAT(context::App& app, double zwrot) {
  const auto w = fractionWord(app);
  return w ? scaleByWord(*w, zwrot) : zwrot;
}

double DZIES_ETAT(context::App& app) {
  const auto w = fractionWord(app);
  // No word gives 0 here, while PRZEL_ETAT then returns its amount unscaled.
  return w ? w->wart / 1000.0 : 0;
}

double minutesToDays(double minutes, double dayMinutes) { return dayMinutes == 0 ? 0 : minutes / dayMinutes; }

void registerFractionFunctions(context::App& app) {
  app.registry.add("PRZEL_ETAT", [&app](expr::CallContext& c) {
    const Value& v = c.arg(0);
    return Value(PRZEL_ETAT(app, v.isNumber() ? v.num() : 0));
  }, expr::Access::Stored);
  app.registry.add("DZIES_ETAT", [&app](expr::CallContext&) { return Value(DZIES_ETAT(app)); },
                   expr::Access::Stored);
}

}  // namespace worktime
