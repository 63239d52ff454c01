/*
 * Links the program to a dictionary by keeping its short code in symbol_eta, and unlinks it again.
 * DAJ_ETAT asks, opens its tables, binds F8 and runs the pick list; the code is stored when a row
 * of FUNCTIONS matches it. ODL_ETAT is what F8 runs while that list is up, so the two share
 * symbol_eta, the key binding and the ZUNTA_pp memory file.
 */
#include "core/strings.hpp"
#include "shell/dictionaries.hpp"
#include "shell/payroll_helpers.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"

namespace shell {

using core::Value;

namespace {

Value unlinkHandler(context::App& app) {
  return Value(core::makeBlock([&app](std::span<Value>) {
    ODL_ETAT(app);
    return Value();
  }));
}

}  // namespace

void DAJ_ETAT(context::App& app) {
  const std::string eta = core::ALLTRIM(app.text("symbol_eta"));  // blanks: none chosen
  const std::string expl = "Poprzednio wskazano sl`ownik: " + eta;
  const std::string question =
      std::string("Czy wskazac` ") + (eta.empty() ? "" : "lub odl`a`czyc` ") + "sl`ownik etato`w?";
  ui::Lines extra;
  if (!eta.empty()) extra.push_back(expl);
  if (!ui::DECYZJA(app.ui, false, question, 0, 0, extra)) return;
  // closes, at every way out, the tables it opened
  suite::TableSet set(app.rt, "SLOWNIK | FUNCTION", "Ss");
  if (!set) return;
  term::Console& con = app.ui.console();
  con.setKey(term::key::F8, unlinkHandler(app));
  const std::string kod =
      POBSLOWNIK(app, 10, 50, Value(), "1", "Enter-Wybo`r, F8-Odl`a`czenie, Esc-Powro`t");
  // The binding is meant for the pick list alone; left in place, F8 would still offer to unlink
  // from later screens.
  con.setKey(term::key::F8, Value());
  const std::string pusty = app.text("PustyKod");
  if (!core::EMPTY(Value(kod)) && kod != pusty) {
    dbf::Area* sl = app.ws.find("SL");
    dbf::Area* fn = app.ws.find("FUNCTIONS");
    if (sl && fn) {
      app.ws.select(sl->number());
      sl->seek(Value(kod));
      const std::string skrot = sl->text("skrot");
      app.ws.select(fn->number());
      bool found = false;
      // A prefix test: a skrot of AB matches a fun_dict of AB or ABC. Without a match the old
      // symbol_eta stays.
      for (fn->goTop(); !fn->eof(); fn->skip())
        if (core::LEFT(fn->text("fun_dict"), static_cast<long>(skrot.size())) == skrot) {
          found = true;
          break;
        }
      if (!found) {
        app.message("Wskazany sl`ownik musi byc` powia`zany z funkcja` sl`ownikowa`!", 5);
      } else {
        app.var("symbol_eta") = Value(skrot);
        app.saveMem("ZUNTA_pp", "symbol_*");
      }
    }
  }
}

void ODL_ETAT(context::App& app) {
  term::Console& con = app.ui.console();
  // F8 is off while the question is up, so a second press cannot start this handler inside itself.
  con.setKey(term::key::F8, Value());
  const std::string eta = core::ALLTRIM(app.text("symbol_eta"));
  if (!eta.empty() &&
      ui::DECYZJA(app.ui, false, "Czy odl`a`czyc` wskazany sl`ownik - " + core::ALLTRIM(eta) + "?", 0, 0)) {
    app.var("symbol_eta") = Value("");
    app.saveMem("ZUNTA_pp", "symbol_*");
  }
  // The queued Esc ends the pick list still waiting underneath; F8 is bound again for the time
  // until it does.
  con.keyboard("\x1b");
  con.setKey(term::key::F8, unlinkHandler(app));
}

}  // namespace shell
