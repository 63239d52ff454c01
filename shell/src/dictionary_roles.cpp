#include <algorithm>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/absence_list.hpp"
#include "shell/dictionaries.hpp"
#include "shell/payroll_helpers.hpp"
#include "term/keys.hpp"
#include "ui/browse_loop.hpp"
#include "ui/dialogs.hpp"

namespace shell {

using core::Value;
namespace key = term::key;

namespace {

struct Dict {
  std::string skrot, nazwa;
  char letter;
};

// KODY_NO on the record of the letter in the role; false when there is none.
bool findMark(dbf::Area& kody, char letter, bool czyOb) {
  const std::string l(1, letter);
  for (kody.seek(Value(l)); !kody.eof() && kody.text("kod") == l; kody.skip()) {
    const Value c = kody.get("czy_ob");
    if ((c.isLogical() && c.logical()) == czyOb) return true;
  }
  return false;
}

}  // namespace

void WYBOR_KN(App& app, bool czyOb) {
  if (app.rt.BLOKADA(3)) return;
  if (!app.rt.OPEN_SET_("SLOWNIK | KODY_NO", "SE")) return;
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("_czy_ob") = Value(czyOb);
  dbf::Area* kody = app.ws.find("KODY_NO");
  dbf::Area* sl = app.ws.find("SL");
  if (!kody || !sl) {
    app.rt.CLOSE_SET_("SL");
    return;
  }
  app.ws.select(kody->number());
  app.rt.CMFILTER("kody_no->czy_ob == ( _czy_ob )");
  kody->goTop();
  app.ws.select(sl->number());
  sl->goTop();
  if (sl->eof()) {
    app.message("Baza sl`owniko`w jest pusta!", 3);
    app.rt.CLOSE_SET_("SL");
    return;
  }
  // panel texts: short names of the hours words
  auto skrotOf = [&](const std::string& kod) {
    sl->seek(Value(kod));
    return sl->found() ? sl->text("skrot") : std::string(7, ' ');
  };
  std::string basic = skrotOf(app.text("symbol_ob"));
  std::string extra[3];
  const std::string obd = app.text("symbol_obd");
  for (int k = 0; k < 3; ++k) {
    const std::string code = core::SUBSTR(obd, 3 * k + 1, 3);
    if (!core::ALLTRIM(code).empty()) extra[k] = skrotOf(code);
  }
  std::vector<Dict> dicts;
  for (sl->goTop(); !sl->eof(); sl->skip()) {
    const std::string kod = sl->text("kod");
    if (kod.size() >= 3 && core::RIGHT(kod, 2) == "  ")
      dicts.push_back({core::P_(sl->text("skrot"), core::CodePage::Cp852),
                       core::P_(sl->text("nazwa"), core::CodePage::Cp852), kod[0]});
  }
  std::stable_sort(dicts.begin(), dicts.end(),
                   [](const Dict& a, const Dict& b) { return core::PL_(a.skrot) < core::PL_(b.skrot); });

  ui::STATLINE(app.ui, std::string("Enter/Ins-Wskazanie sl`ownika, ") +
                           (czyOb ? "F3-Wskaz.godz.pracy, Ctrl_F3-Wskaz.g.pracy dod., Esc/Ctrl_W-Koniec"
                                  : "Esc/Ctrl_W-Koniec"));
  // down to row 23: the choice window reaches row 22 and keeps off this frame
  const int tlo = ui::ROZWIN_(app.ui, ui::kStyleTitled, 0, 0, 23, 79,
                              std::string("Wskazanie sl`owniko`w ") + (czyOb ? "" : "nie") + "obecnos`ci",
                              ui::kSetFull);
  ui::ROZWIN_(app.ui, ui::kStyleDialog, 4, 25, czyOb ? 22 : 17, 54, "Wskax` sl`owniki", ui::kSetPane);
  const int prev = ui::K_SET_ZESTAW(app.ui, ui::kSetPane);
  const term::Attr c1 = app.ui.color(ui::kSetPane, 1), bold = app.ui.color(ui::kSetPane, 2);

  auto drawBasic = [&] {
    app.ui.say(18, 27, "Skro`t l.godz:", c1);
    app.ui.say(18, 42, basic, bold);
  };
  auto drawExtra = [&] {
    for (int k = 0; k < 3; ++k) {
      app.ui.say(19 + k, 27, "Skro`t l.godz dod." + std::to_string(k + 1) + ":", c1);
      app.ui.say(19 + k, 47, core::PADR(extra[k], 7), bold);
    }
  };
  if (czyOb && !core::ALLTRIM(basic).empty()) {
    app.ui.say(17, 26, ui::hLine(28), c1);
    drawBasic();
    drawExtra();
  }
  auto marked = [&](std::size_t row) {
    app.ws.select(kody->number());
    const bool m = findMark(*kody, dicts[row].letter, czyOb);
    app.ws.select(sl->number());
    return m;
  };
  auto notAttendance = [&] {
    app.message("Operacja mox`liwa tylko dla sl`owniko`w zwia`zanych z obecnos`cia` !", 3);
  };

  int row = 1;
  ui::Browse b(app.ui, 6, 26, 16, 53);
  ui::attachArray(b, [&] { return dicts.size(); }, row);
  b.boxSeparators();
  // pairs 1-2 for a dictionary not marked in the role, 3-4 for a marked one
  b.colorSpec = app.ui.colorText(ui::kSetPane, 1) + "," + app.ui.colorText(ui::kSetPane, 3) + "," +
                app.ui.colorText(ui::kSetPane, 7) + "," + app.ui.colorText(ui::kSetPane, 3);
  auto column = [&](const char* heading, std::string Dict::*text, int width) {
    ui::Column c;
    c.heading = heading;
    c.width = width;
    c.block = [&, text] { return Value(dicts[static_cast<std::size_t>(row - 1)].*text); };
    c.colorBlock = [&](const Value&) {
      return marked(static_cast<std::size_t>(row - 1)) ? std::pair{3, 4} : std::pair{1, 2};
    };
    b.addColumn(std::move(c));
  };
  column("Skro`t", &Dict::skrot, 7);
  column("Nazwa", &Dict::nazwa, 14);
  bool changed = false;
  ui::BrowseLoop loop(b);
  loop.exitKeys = {key::Esc, key::CtrlW, key::Close};
  loop.columnKeys = false;
  loop.marks = false;
  loop.run([&](int k) {
    if (dicts.empty()) return ui::Next::Go;
    const std::size_t cur = static_cast<std::size_t>(row - 1);
    switch (k) {
      case key::Enter:
      case key::Ins: {
        changed = true;
        app.ws.select(kody->number());
        if (!findMark(*kody, dicts[cur].letter, czyOb)) {
          kody->appendBlank();
          kody->put("kod", Value(std::string(1, dicts[cur].letter)));
          kody->put("czy_ob", Value(czyOb));
          kody->skip(0);
        } else {
          kody->deleteRecord();
        }
        app.ws.select(sl->number());
        break;
      }
      case key::F3: {
        if (!czyOb) return ui::Next::Go;
        if (!marked(cur)) {
          notAttendance();
          return ui::Next::Go;
        }
        const std::string w = POBSLOWO(app, 12, 45, 10, std::string(1, dicts[cur].letter));
        if (!core::EMPTY(Value(w)) && w != app.text("PustyKod")) {
          app.var("symbol_ob") = Value(w);
          basic = sl->text("skrot");
          app.saveMem("ZUNTA_pp", "symbol_*");
        }
        if (!core::ALLTRIM(basic).empty()) drawBasic();
        break;
      }
      case key::CtrlF(3): {
        if (!czyOb) return ui::Next::Go;
        if (!core::ALLTRIM(app.text("symbol_obd")).empty() &&
            ui::DECYZJA(app.ui, false,
                        "Czy przed wskazaniem pozycji sl`ownika wykasowac` poprzednie wskazania?", 0, 0)) {
          app.var("symbol_obd") = Value("");
          for (auto& e : extra) e = std::string(7, ' ');
          for (int j = 0; j < 3; ++j) app.ui.say(19 + j, 47, extra[j], bold);
          app.saveMem("ZUNTA_pp", "symbol_*");
        }
        if (!marked(cur)) {
          notAttendance();
          return ui::Next::Go;
        }
        const std::string w = POBSLOWO(app, 12, 45, 10, std::string(1, dicts[cur].letter));
        if (!core::EMPTY(Value(w)) && w != app.text("PustyKod")) {
          app.var("symbol_obd") = Value(core::LEFT(app.text("symbol_obd") + w, 9));
          extra[2] = extra[1];
          extra[1] = extra[0];
          extra[0] = sl->text("skrot");
          app.saveMem("ZUNTA_pp", "symbol_*");
        }
        if (!core::ALLTRIM(basic).empty()) drawExtra();
        break;
      }
      default: return ui::Next::Go;
    }
    b.refreshAll();
    return ui::Next::Go;
  });
  ui::ZWIN(app.ui, tlo);
  ui::K_SET_ZESTAW(app.ui, prev);
  app.ws.select(kody->number());
  kody->pack();
  app.rt.CMFILTER("");
  if (changed) TWORZ_NIEOB(app, Value(false));
  app.rt.CLOSE_SET_("SL");
}

}  // namespace shell
