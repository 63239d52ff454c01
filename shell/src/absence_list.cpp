#include "shell/absence_list.hpp"

#include <algorithm>
#include <set>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/payroll_helpers.hpp"
#include "shell/startup.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"

namespace shell {

using core::Value;

namespace {

std::string fieldText(dbf::Area& a, std::string_view name) {
  Value v = a.get(name);
  return v.isString() ? v.str() : std::string();
}

}  // namespace

void TWORZ_NIEOB(App& app, const Value& otwierac) {
  const bool own = !otwierac.isLogical() || otwierac.logical();
  if (own) openSetOrEnd(app, "SLOWNIK | KODY_NO", "SS");
  dbf::Area* kody = app.ws.find("KODY_NO");
  dbf::Area* sl = app.ws.find("SL");
  auto nieob = std::make_shared<core::Array>();
  if (kody && sl) {
    app.ws.select(kody->number());
    app.lib.CMFILTER("");
    std::set<char> absence;
    bool obecFound = false;
    for (kody->goTop(); !kody->eof(); kody->skip()) {
      const Value czy = kody->get("czy_ob");
      const bool ob = czy.isLogical() && czy.logical();
      const std::string kod = fieldText(*kody, "kod");
      if (ob && !obecFound) {
        app.var("kod_obec") = Value(kod);
        obecFound = true;
      }
      if (!ob && !kod.empty()) absence.insert(kod[0]);
    }
    app.lib.CMFILTER("kody_no->czy_ob = .f.");
    app.ws.select(sl->number());
    sl->goTop();
    sl->setRelation(*kody, "LEFT(kod, 1)");
    sl->goTop();
    nieob->push_back(Value::array({Value(""), Value(""), Value("   ")}));
    for (; !sl->eof(); sl->skip()) {
      const std::string kod = fieldText(*sl, "kod");
      if (kod.empty()) continue;
      const bool header = kod == core::PADR(kod.substr(0, 1), static_cast<long>(kod.size()));
      if (header || !absence.count(kod[0])) continue;
      nieob->push_back(Value::array(
          {Value(core::P_(fieldText(*sl, "skrot"), core::CodePage::Cp852)),
           Value(core::P_(fieldText(*sl, "nazwa"), core::CodePage::Cp852)), Value(kod)}));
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
    app.lib.CMFILTER("");
  }
  app.var("nieob") = Value(nieob);
  if (own) app.lib.CLOSE_SET_("SL");
}

}  // namespace shell
