#include "shell/absence_list.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/payroll_helpers.hpp"
#include "shell/startup.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/form.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"

namespace shell {

using core::Value;


void TWORZ_NIEOB(context::App& app, const Value& otwierac) {
  const bool own = !otwierac.isLogical() || otwierac.logical();
  // its own set: the tables it opened close at every way out
  std::optional<suite::TableSet> set;
  if (own) set.emplace(app.rt, [&app] {
    openSetOrEnd(app, "SLOWNIK | KODY_NO", "SS");
    return true;
  });
  dbf::Area* kody = app.ws.find("KODY_NO");
  dbf::Area* sl = app.ws.find("SL");
  auto nieob = std::make_shared<core::Array>();
  if (kody && sl) {
    app.ws.select(kody->number());
    app.rt.CMFILTER("");
    std::set<char> absence;
    bool obecFound = false;
    for (kody->goTop(); !kody->eof(); kody->skip()) {
      const Value czy = kody->get("czy_ob");
      const bool ob = czy.isLogical() && czy.logical();
      const std::string kod = kody->text("kod");
      if (ob && !obecFound) {
        app.var("kod_obec") = Value(kod);
        obecFound = true;
      }
      if (!ob && !kod.empty()) absence.insert(kod[0]);
    }
    app.rt.CMFILTER("kody_no->czy_ob = .f.");
    app.ws.select(sl->number());
    sl->goTop();
    sl->setRelation(*kody, "LEFT(kod, 1)");
    sl->goTop();
    nieob->push_back(Value::array({Value(""), Value(""), Value("   ")}));
    for (; !sl->eof(); sl->skip()) {
      const std::string kod = sl->text("kod");
      if (kod.empty()) continue;
      const bool header = kod == core::PADR(kod.substr(0, 1), static_cast<long>(kod.size()));
      if (header || !absence.count(kod[0])) continue;
      nieob->push_back(Value::array(
          {Value(core::P_(sl->text("skrot"), core::CodePage::Cp852)),
           Value(core::P_(sl->text("nazwa"), core::CodePage::Cp852)), Value(kod)}));
    }
    std::stable_sort(nieob->begin(), nieob->end(), [](const Value& a, const Value& b) {
      return core::PL_((*a.arr())[0].str()) < core::PL_((*b.arr())[0].str());
    });
  } else {
    nieob->push_back(Value::array({Value(""), Value(""), Value("   ")}));
  }
  const std::string obu = app.text("symbol_obu");
  (*(*nieob)[0].arr())[0] = Value(core::LEFT(obu, 5));
  (*(*nieob)[0].arr())[1] = Value(core::RIGHT(obu, 14));
  if (kody) {
    app.ws.select(kody->number());
    app.rt.CMFILTER("");
  }
  app.var("nieob") = Value(nieob);
  // SLOWNIK, left open for its owner, follows KODY_NO no more
  if (own && sl) sl->clearRelations();
}

}  // namespace shell

namespace shell {

std::vector<AbsenceKind> absenceKinds(const context::App& app) {
  std::vector<AbsenceKind> out;
  const core::Value v = app.get("nieob");
  if (!v.isArray()) return out;
  for (const core::Value& row : *v.arr()) {
    if (!row.isArray() || row.arr()->size() < 3) {
      out.push_back({});
      continue;
    }
    const auto& r = *row.arr();
    out.push_back({core::textOr(r[0]), core::textOr(r[1]), core::textOr(r[2])});
  }
  return out;
}

void WK_OBECNY(context::App& app) {
  const std::string obu = app.text("symbol_obu");
  core::Value skrot(core::PADR(core::LEFT(obu, 5), 5));
  core::Value nazwa(core::PADR(core::RIGHT(obu, 14), 14));
  if (app.rt.BLOKADA(2)) return;
  ui::Screen screen(app.ui);
  screen.openWindow(ui::kStyleDialog, 13, 19, 17, 60, "Wprowadz` dane", ui::kSetDialog);
  screen.useColours(ui::kSetDialog);
  const std::string l1 = "Podaj skro`t obecnos`ci: ", l2 = "Podaj nazwe` obecnos`ci: ";
  const int c1 = app.ui.say(15, 21, l1, app.ui.color(ui::kSetDialog, 1));
  const int c2 = app.ui.say(16, 21, l2, app.ui.color(ui::kSetDialog, 1));
  ui::GetList& list = app.reader.getList();
  list.clear();
  auto g1 = ui::Get::accessor(
      "SKROT_OBU", [&] { return skrot; }, [&](const core::Value& v) { skrot = v; }, 15, c1 + 1, "XXXXX");
  g1.valid = ui::Check(std::function<bool()>([&] { return !core::EMPTY(skrot); }));
  g1.valid.refusal = "Prosze` wpisac` skro`t obecnos`ci !";
  list.push_back(std::move(g1));
  list.push_back(ui::Get::accessor(
      "NAZWA_OBU", [&] { return nazwa; }, [&](const core::Value& v) { nazwa = v; }, 16, c2 + 1,
      "XXXXXXXXXXXXXX"));
  term::Console& con = app.ui.console();
  const int oldCursor = term::SETCURSOR(con, ui::READINSERT(app.reader) ? 2 : 1);
  const core::Value oldIns = con.setKey(term::key::Ins, core::Value(core::makeBlock([&app](std::span<core::Value>) {
    const bool on = !ui::READINSERT(app.reader);
    ui::READINSERT(app.reader, on);
    term::SETCURSOR(app.ui.console(), on ? 2 : 1);
    return core::Value();
  })));
  ui::FormKeys keys;
  keys.insert = true;
  const bool taken = ui::runForm(screen, app.reader, [&app] { ui::READMODAL(app.reader); }, keys);
  app.reader.getList().clear();
  term::SETCURSOR(con, oldCursor);
  con.setKey(term::key::Ins, oldIns);
  if (taken) {
    const std::string s = core::PADR(core::textOr(skrot), 5) +
                          core::PADR(core::textOr(nazwa), 14);
    app.var("symbol_obu") = core::Value(s);
    core::Value nieob = app.get("nieob");
    if (nieob.isArray() && !nieob.arr()->empty() && (*nieob.arr())[0].isArray()) {
      auto& first = *(*nieob.arr())[0].arr();
      first[0] = core::Value(core::LEFT(s, 5));
      first[1] = core::Value(core::RIGHT(s, 14));
    }
    app.saveMem("ZUNTA_pp", "symbol_*");
  }
}

void ED_SLOWA(context::App& app) {
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("pyt_z_kadr") = core::Value(false);
  MODISLOW(app, 3);
  if (app.flag("pyt_z_kadr")) {
    ui::WaitBox box(app.ui, "odtwarzanie danych.");
    TWORZ_NIEOB(app, core::Value(true));
  }
}

}  // namespace shell
