#include <algorithm>
#include <functional>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/absence_list.hpp"
#include "shell/dictionaries.hpp"
#include "shell/payroll_helpers.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/screen.hpp"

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

// The dictionaries of SLOWNIK (their header records), by short name.
std::vector<Dict> dictionaryList(dbf::Area& sl) {
  std::vector<Dict> dicts;
  for (sl.goTop(); !sl.eof(); sl.skip()) {
    const std::string kod = sl.text("kod");
    if (kod.size() >= 3 && core::RIGHT(kod, 2) == "  ")
      dicts.push_back({core::P_(sl.text("skrot"), core::CodePage::Cp852),
                       core::P_(sl.text("nazwa"), core::CodePage::Cp852), kod[0]});
  }
  std::stable_sort(dicts.begin(), dicts.end(),
                   [](const Dict& a, const Dict& browse) { return core::PL_(a.skrot) < core::PL_(browse.skrot); });
  return dicts;
}

// The choice of the dictionaries in a role (presence or absence), with the
// hours words of the presence role shown under the list.
class RoleChoice {
public:
  RoleChoice(context::App& app, bool czyOb, dbf::Area& kody, dbf::Area& sl)
      : app_(app), czyOb_(czyOb), kody_(kody), sl_(sl) {}

  void readPanelTexts();
  // True when a mark changed.
  bool choose();

private:
  std::string skrotOf(const std::string& kod) {
    sl_.seek(Value(kod));
    return sl_.found() ? sl_.text("skrot") : std::string(7, ' ');
  }
  void drawBasic() {
    app_.ui.say(18, 27, "Skro`t l.godz:", c1_);
    app_.ui.say(18, 42, basic_, bold_);
  }
  void drawExtra() {
    for (int k = 0; k < 3; ++k) {
      app_.ui.say(19 + k, 27, "Skro`t l.godz dod." + std::to_string(k + 1) + ":", c1_);
      app_.ui.say(19 + k, 47, core::PADR(extra_[k], 7), bold_);
    }
  }
  bool marked(std::size_t row) {
    app_.ws.select(kody_.number());
    const bool m = findMark(kody_, dicts_[row].letter, czyOb_);
    app_.ws.select(sl_.number());
    return m;
  }
  void notAttendance() { app_.message("Operacja mox`liwa tylko dla sl`owniko`w zwia`zanych z obecnos`cia` !", 3); }
  void openWindows(ui::Screen& screen);
  void declareKeys(ui::KeyTable& keys, ui::Browse& browse, bool& changed);
  void addColumn(ui::Browse& browse, const char* heading, std::string Dict::*text, int width);
  void toggleMark(std::size_t cur);
  bool pickBasic(std::size_t cur);
  bool pickExtra(std::size_t cur);

  context::App& app_;
  const bool czyOb_;
  dbf::Area& kody_;
  dbf::Area& sl_;
  std::vector<Dict> dicts_;
  std::string basic_;
  std::string extra_[3];
  term::Attr c1_{}, bold_{};
  int row_ = 1;
};

// Panel texts: short names of the hours words.
void RoleChoice::readPanelTexts() {
  basic_ = skrotOf(app_.text("symbol_ob"));
  const std::string obd = app_.text("symbol_obd");
  for (int k = 0; k < 3; ++k) {
    const std::string code = core::SUBSTR(obd, 3 * k + 1, 3);
    if (!core::ALLTRIM(code).empty()) extra_[k] = skrotOf(code);
  }
  dicts_ = dictionaryList(sl_);
}

void RoleChoice::openWindows(ui::Screen& screen) {
  // down to row 23: the choice window reaches row 22 and keeps off this frame
  screen.openWindow(ui::kStyleTitled, 0, 0, 23, 79,
                    std::string("Wskazanie sl`owniko`w ") + (czyOb_ ? "" : "nie") + "obecnos`ci", ui::kSetFull);
  screen.openWindow(ui::kStyleDialog, 4, 25, czyOb_ ? 22 : 17, 54, "Wskax` sl`owniki", ui::kSetPane);
  screen.useColours(ui::kSetPane);
  c1_ = app_.ui.color(ui::kSetPane, 1);
  bold_ = app_.ui.color(ui::kSetPane, 2);
  if (czyOb_ && !core::ALLTRIM(basic_).empty()) {
    app_.ui.say(17, 26, ui::hLine(28), c1_);
    drawBasic();
    drawExtra();
  }
}

// A column coloured by the dictionary's mark: pairs 1-2 for a dictionary not
// marked in the role, 3-4 for a marked one.
void RoleChoice::addColumn(ui::Browse& browse, const char* heading, std::string Dict::*text, int width) {
  ui::Column c;
  c.heading = heading;
  c.width = width;
  c.block = [this, text] { return Value(dicts_[static_cast<std::size_t>(row_ - 1)].*text); };
  c.colorBlock = [this](const Value&) {
    return marked(static_cast<std::size_t>(row_ - 1)) ? std::pair{3, 4} : std::pair{1, 2};
  };
  browse.addColumn(std::move(c));
}

// The dictionary marked in the role, or its mark taken away.
void RoleChoice::toggleMark(std::size_t cur) {
  app_.ws.select(kody_.number());
  if (!findMark(kody_, dicts_[cur].letter, czyOb_)) {
    kody_.appendRecord([&] {
      kody_.put("kod", Value(std::string(1, dicts_[cur].letter)));
      kody_.put("czy_ob", Value(czyOb_));
    });
  } else {
    kody_.deleteRecord();
  }
  app_.ws.select(sl_.number());
}

// The word for the hours of work, from a marked dictionary. False when the
// dictionary is not marked.
bool RoleChoice::pickBasic(std::size_t cur) {
  if (!marked(cur)) {
    notAttendance();
    return false;
  }
  const std::string w = POBSLOWO(app_, 12, 45, 10, std::string(1, dicts_[cur].letter));
  if (!core::EMPTY(Value(w)) && w != app_.text("PustyKod")) {
    app_.var("symbol_ob") = Value(w);
    basic_ = sl_.text("skrot");
    app_.saveMem("ZUNTA_pp", "symbol_*");
  }
  if (!core::ALLTRIM(basic_).empty()) drawBasic();
  return true;
}

// A further word for the hours of work (three at most, the newest first),
// the earlier ones wiped first when the operator wants. False when the
// dictionary is not marked.
bool RoleChoice::pickExtra(std::size_t cur) {
  if (!core::ALLTRIM(app_.text("symbol_obd")).empty() &&
      ui::DECYZJA(app_.ui, false, "Czy przed wskazaniem pozycji sl`ownika wykasowac` poprzednie wskazania?", 0, 0)) {
    app_.var("symbol_obd") = Value("");
    for (auto& e : extra_) e = std::string(7, ' ');
    for (int j = 0; j < 3; ++j) app_.ui.say(19 + j, 47, extra_[j], bold_);
    app_.saveMem("ZUNTA_pp", "symbol_*");
  }
  if (!marked(cur)) {
    notAttendance();
    return false;
  }
  const std::string w = POBSLOWO(app_, 12, 45, 10, std::string(1, dicts_[cur].letter));
  if (!core::EMPTY(Value(w)) && w != app_.text("PustyKod")) {
    app_.var("symbol_obd") = Value(core::LEFT(app_.text("symbol_obd") + w, 9));
    extra_[2] = extra_[1];
    extra_[1] = extra_[0];
    extra_[0] = sl_.text("skrot");
    app_.saveMem("ZUNTA_pp", "symbol_*");
  }
  if (!core::ALLTRIM(basic_).empty()) drawExtra();
  return true;
}

// The keys of the choice; the hours words only in the presence role.
void RoleChoice::declareKeys(ui::KeyTable& keys, ui::Browse& browse, bool& changed) {
  auto onDict = [this, &browse](std::function<bool(std::size_t)> act) {
    return [this, &browse, act](int) {
      if (!dicts_.empty() && act(static_cast<std::size_t>(row_ - 1))) browse.refreshAll();
      return ui::Next::Go;
    };
  };
  // whole words for every key: in the presence role the hours words leave
  // room for a shorter first label only
  keys.add({key::Enter, key::Ins}, "Enter/Ins", czyOb_ ? "Wskazanie" : "Wskazanie sl`ownika",
           onDict([this, &changed](std::size_t cur) {
             changed = true;
             toggleMark(cur);
             return true;
           }));
  if (czyOb_)
    keys.add({key::F3}, "F3", "Godziny pracy", onDict([this](std::size_t cur) { return pickBasic(cur); }))
        .add({key::CtrlF(3)}, "Ctrl_F3", "Godziny dodatkowe",
             onDict([this](std::size_t cur) { return pickExtra(cur); }));
  keys.exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec");
}

bool RoleChoice::choose() {
  ui::Screen screen(app_.ui);
  openWindows(screen);
  ui::Browse browse(app_.ui, 6, 26, 16, 53);
  ui::attachArray(browse, [this] { return dicts_.size(); }, row_);
  browse.boxSeparators();
  browse.colorSpec = app_.ui.colorText(ui::kSetPane, 1) + "," + app_.ui.colorText(ui::kSetPane, 3) + "," +
                app_.ui.colorText(ui::kSetPane, 7) + "," + app_.ui.colorText(ui::kSetPane, 3);
  addColumn(browse, "Skro`t", &Dict::skrot, 7);
  addColumn(browse, "Nazwa", &Dict::nazwa, 14);
  bool changed = false;
  declareKeys(screen.keys(), browse, changed);
  screen.columnKeys = false;
  screen.marks = false;
  screen.run(&browse);
  return changed;
}

}  // namespace

void WYBOR_KN(context::App& app, bool czyOb) {
  if (app.rt.BLOKADA(3)) return;
  // closes, at every way out, the tables it opened
  suite::TableSet set(app.rt, "SLOWNIK | KODY_NO", "SE");
  if (!set) return;
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("_czy_ob") = Value(czyOb);
  dbf::Area* kody = app.ws.find("KODY_NO");
  dbf::Area* sl = app.ws.find("SL");
  if (!kody || !sl) return;
  // KODY_NO shows the role's marks only
  app.ws.select(kody->number());
  app.rt.CMFILTER("kody_no->czy_ob == ( _czy_ob )");
  kody->goTop();
  app.ws.select(sl->number());
  sl->goTop();
  if (sl->eof()) {
    app.message("Baza sl`owniko`w jest pusta!", 3);
    return;
  }
  RoleChoice choice(app, czyOb, *kody, *sl);
  choice.readPanelTexts();
  const bool changed = choice.choose();
  // marks taken away go; the absence list follows a change
  app.ws.select(kody->number());
  kody->pack();
  app.rt.CMFILTER("");
  if (changed) TWORZ_NIEOB(app, Value(false));
}

}  // namespace shell
