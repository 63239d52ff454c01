#include "calendars/template_list.hpp"

#include <array>
#include <cctype>
#include <filesystem>
#include <optional>

#include "calendars/payroll_link.hpp"
#include "calendars/template_header.hpp"
#include "calendars/templates.hpp"
#include "calendars/year_grid.hpp"
#include "groups.hpp"
#include "core/error.hpp"
#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/holidays.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/group.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "suite/earlier_file.hpp"
#include "suite/dictionaries.hpp"
#include "suite/payroll_values.hpp"
#include "suite/record_lock.hpp"
#include "suite/services.hpp"
#include "term/console.hpp"
#include "ui/screen.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/period.hpp"
#include "ui/tbrowse.hpp"

namespace calendars {

using core::Value;
namespace key = term::key;

namespace {

// The letters and digits of the search text.
std::vector<int> searchKeys() {
  std::vector<int> codes;
  for (int k = '0'; k <= 'z'; ++k)
    if (std::isalnum(k)) codes.push_back(k);
  return codes;
}

constexpr const char* kTemplateInUse = "Wzorzec jest edytowany na innym stanowisku - spro`buj po`z`niej !";

// Widths of the list's columns; the first one stays when the others pan.
constexpr std::array<int, 6> kWidths = {30, 4, 15, 11, 11, 13};
constexpr int kSepWidth = 3;
constexpr int kTop = 3, kLeft = 2, kBottom = 20, kRight = 77;
constexpr int kSearchCol = 16;
constexpr std::size_t kSearchWidth = 50;

std::string twoDigits(int n) { return core::PADL(std::to_string(n), 2, '0'); }

class TemplateList {
public:
  // edit_ from the argument: gcc takes a read of the member just moved into as uninitialised
  TemplateList(context::App& app, const std::string& mode) : app_(app), mode_(mode), edit_(mode == "e") {}
  void run();

private:
  bool open();
  void buildBrowse();
  void declareKeys(ui::Screen& screen);
  void enter();
  void remove();
  void templateGrid();
  ui::Next typed(int k);
  void search();
  void showSearch();
  // Screen place of the current cell of a column.
  int cellRow() const { return b_->top() + 3 + b_->rowPos() - 1; }
  int cellCol(int column) const;
  bool lock();
  void unlock() { app_.rt.DB_UNLOCK_(); }
  // A template edited in its row or its grid stays locked while its row is
  // current, so that another workstation cannot change it under the clerk
  // between one edit and the next; keep() notes the current row as held,
  // letGoOfLeftRow() releases it once the cursor stands elsewhere.
  void keep();
  void letGoOfLeftRow();
  void grid(bool isNew);
  void insert();
  void copyOne();
  void copyAll();
  void select() { app_.ws.select(wz_->number()); }

  context::App& app_;
  std::string mode_;
  bool edit_ = false;
  dbf::Area* wz_ = nullptr;
  std::unique_ptr<ui::Browse> b_;
  std::string search_;
  bool declined_ = false;
  std::uint32_t kept_ = 0;  // the template held while its row is current
};

int TemplateList::cellCol(int column) const {
  int x = kLeft;
  if (column <= 1) return x;
  x += kWidths[0] + kSepWidth;
  for (int c = std::max(b_->leftVisible(), 2); c < column; ++c) x += kWidths[static_cast<std::size_t>(c - 1)] + kSepWidth;
  return x;
}

bool TemplateList::lock() {
  select();
  if (wz_->eof()) return false;
  if (recLock(app_)) return true;
  app_.message(kTemplateInUse, 3);
  return false;
}

void TemplateList::keep() {
  select();
  if (wz_->eof()) {
    unlock();
    kept_ = 0;
    return;
  }
  // taken again: an editor that let it go on closing must not leave it free
  kept_ = wz_->lock(wz_->recno()) ? wz_->recno() : 0;
}

void TemplateList::letGoOfLeftRow() {
  if (!kept_) return;
  select();
  if (!wz_->eof() && wz_->recno() == kept_) return;
  wz_->unlock(kept_);
  kept_ = 0;
}

void TemplateList::grid(bool isNew) {
  select();
  try {
    EDYCJA_WZ(app_, app_.rt, isNew);
  } catch (const core::Error& e) {
    // the grid wrote nothing it had not saved: the template stands as last saved
    app_.message({core::errorText(e), "Edycja wzorca zostal`a przerwana."}, 5);
  }
  select();
}

void TemplateList::run() {
  if (!open()) return;
  {
    ui::Screen screen(app_.ui);
    declareKeys(screen);
    screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Edycja kalendarzy wzorcowych", ui::kSetFull);
    screen.openWindow(ui::kStyleDialog, 2, 1, 21, 78, "Wybierz kalendarz", ui::kSetPane);
    if (edit_)
      app_.ui.say(21, 2, " F8-Kopia wzorca, Ctrl+F8-Kopie z poprzedniego roku, Bcs/F10-Nowe szukanie ",
                  app_.ui.color(ui::kSetPane, 4), 77);
    screen.useColours(ui::kSetPane);
    // the whole row, so that nothing left by the menu reads as search text
    screen.title(core::padRightDisplay("Tekst szukania: ", 80));
    buildBrowse();
    const Value qox = app_.get("QOX_data");
    select();
    if (!wz_->seek(Value(yearKey(core::YEAR(qox.isDate() ? qox.date() : app_.today()))))) wz_->goTop();
    screen.prepare = [this] {
      letGoOfLeftRow();
      select();
      return ui::Next::Go;
    };
    // Every visible row is read again at each key, so that another
    // workstation's change shows on every row, not only on the current one.
    screen.afterKey = [this] {
      select();
      b_->refreshAll();
    };
    // an empty list in edit mode asks for the first template at once
    screen.pendingKey = [this]() -> std::optional<int> {
      if (edit_ && wz_->eof() && b_->stable() && !declined_) return key::Ins;
      return std::nullopt;
    };
    screen.run(b_.get());
    select();
  }
  if (mode_ == "p") app_.rt.CMFILTER("");
  app_.rt.CLOSE_SET_("DANEPLAC");
}

bool TemplateList::open() {
  const bool transfer = mode_ == "p";
  if (transfer) {
    if (!ui::WYB_OKRESU(app_.reader, app_.vars, 8, 37, app_.var("miesp"))) return false;
  }
  const std::string names = std::string("DANEPLAC | MAIN | SLOWNIK | ") + (transfer ? "DANE_WE| ARCHIW |" : "") +
                            "WZ_GODZ | WZ_GODZ2 | WZORCE";
  if (!app_.rt.OPEN_SET_(names, transfer ? "SSSSSSSS" : "SSSSSS")) return false;
  suite::PayrollValues(app_.rt).DANEPLAC(1);
  wz_ = app_.ws.find("WZORCE");
  if (!wz_) {
    app_.rt.CLOSE_SET_("DANEPLAC");
    return false;
  }
  select();
  // a change left by an earlier version of the system is settled now, when the table is free
  settleTemplates(app_);
  wz_->setOrder(3);
  if (transfer) {
    app_.rt.CMFILTER("!empty(wzorce->kod_godz) .OR. !empty(wzorce->kod_dni)");
    wz_->goTop();
    if (wz_->eof()) {
      app_.message("Brak wzorco`w kalendarzy z pol`a`czonymi danymi do przesl`ania!");
      app_.rt.CMFILTER("");
      app_.rt.CLOSE_SET_("DANEPLAC");
      return false;
    }
  }
  return true;
}

void TemplateList::buildBrowse() {
  b_ = std::make_unique<ui::Browse>(app_.ui, kTop, kLeft, kBottom, kRight);
  ui::attachTable(*b_, *wz_);
  b_->boxSeparators();
  dbf::Area& wz = *wz_;
  context::App& app = app_;
  auto column = [&](std::string heading, std::function<Value()> block, int n) {
    b_->addColumn(std::move(heading), std::move(block), kWidths[static_cast<std::size_t>(n)]);
  };
  column("Nazwa wzorca", [&wz] { return Value(wz.text("nazwa_wz")); }, 0);
  column("Rok", [&wz] { return Value(core::STR(static_cast<int>(wz.number("rok")), 4)); }, 1);
  const Value dict = Value(suite::Dictionaries(app.rt).DAJ_SL_KAL(app.text("wz_sl"), false, true));
  column(core::ALLTRIM(core::textOr(dict)) + ";(\"*\"-Wszyscy)", [&wz, &app] {
    const std::string word = wz.text("sl_kal");
    if (word == kEveryone) return Value("*");
    const Value v = Value(suite::Dictionaries(app.rt).DAJ_SL_KAL(word, true, true));
    return Value(core::textOr(v));
  }, 2);
  auto link = [&wz, &app](const char* field) {
    return [&wz, &app, field] {
      const Value v = Value(DAJ_DPL(app, wz.text(field)));
      return Value(core::textOr(v, std::string(11, ' ')));
    };
  };
  column("Pol`a`czenie;Dni", link("kod_dni"), 3);
  column("Pol`a`czenie;Godziny", link("kod_godz"), 4);
  column("Czas Pracy;od - do", [&wz] {
    return Value(core::STR(static_cast<int>(wz.number("godz_roz")), 2) + ":" + twoDigits(static_cast<int>(wz.number("min_roz"))) + " - " +
                 core::STR(static_cast<int>(wz.number("godz_zak")), 2) + ":" + twoDigits(static_cast<int>(wz.number("min_zak"))));
  }, 5);
  b_->freeze = 1;
  b_->setColPos(1);
}

// The search text in its field, blanks after it; a text longer than the
// field shows its end, the part the clerk is typing.
void TemplateList::showSearch() {
  const std::string shown = search_.size() > kSearchWidth ? search_.substr(search_.size() - kSearchWidth) : search_;
  app_.ui.say(ui::kTitleRow, kSearchCol, core::PADR(shown, static_cast<long>(kSearchWidth)), app_.ui.color(ui::kSetTitle, 2));
}

void TemplateList::search() {
  select();
  const std::string key = core::LEFT(search_, 4) + core::PL_(search_.size() > 4 ? search_.substr(4) : std::string());
  wz_->seek(Value(key), dbf::SeekMode::Soft);
  if (wz_->eof()) wz_->goBottom();
  b_->refreshAll();
}

void TemplateList::declareKeys(ui::Screen& screen) {
  auto go = [](auto fn) {
    return [fn](int) {
      fn();
      return ui::Next::Go;
    };
  };
  ui::KeyTable& keys = screen.keys();
  if (edit_) {
    keys.add({key::Enter}, "Enter", "Edycja", go([this] { enter(); }))
        .add({key::F4}, "F4", "Wzorzec", go([this] { templateGrid(); }))
        .add({key::Ins}, "Ins", "Nowy", go([this] { insert(); }))
        .add({key::Del}, "Del", "Kasowanie", go([this] { remove(); }))
        // the status row keeps whole words for the keys above; the copies
        // and the search keys are named in the list's bottom frame
        .quiet({key::F8}, go([this] { copyOne(); }))
        .quiet({key::CtrlF(8)}, go([this] { copyAll(); }));
  } else {
    keys.add({key::Enter}, "Enter", "Przesyl`", go([this] {
      if (mode_ == "p" && !wz_->eof()) PAR_DO_PL(app_, app_.rt);
    }));
  }
  auto newSearch = [this](int k) {
    if (!search_.empty()) {
      if (k == key::F10) search_.clear();
      else search_.pop_back();
      showSearch();
      search();
    }
    return ui::Next::Go;
  };
  if (edit_) keys.quiet({key::Backspace, key::F10}, newSearch);
  else keys.add({key::Backspace, key::F10}, "Bcs/F10", "Nowe szukanie", newSearch);
  keys.quiet(searchKeys(), [this](int k) { return typed(k); }).exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec");
}

// A letter or a digit goes to the search text.
ui::Next TemplateList::typed(int k) {
  if (k > 0 && k < 128 && std::isalnum(k)) {
    if (search_.empty() && std::isalpha(k)) {
      const Value qox = app_.get("QOX_data");
      search_ = yearKey(core::YEAR(qox.isDate() ? qox.date() : app_.today()));
    }
    search_ += static_cast<char>(k);
    showSearch();
    search();
  }
  return ui::Next::Go;
}

void TemplateList::templateGrid() {
  if (!lock()) return;
  grid(false);
  keep();
  if (wz_->eof()) wz_->goBottom();
  b_->refreshAll();
}

// The name, year or word keep the lock (see keep()); a payroll link and the
// working time let it go at once.
void TemplateList::enter() {
  if (!lock()) return;
  const int column = b_->colPos();
  if (column <= 3) {
    ED_GLOBAL(app_, column, cellRow(), cellCol(column));
    keep();
  } else {
    if (column <= 5) WSKAZ_DPL(app_, app_.rt, column);
    else ED_CZASPRAC(app_, cellRow(), cellCol(column));
    select();
    unlock();
    kept_ = 0;
  }
  b_->refreshAll();
}

void TemplateList::remove() {
  const int column = b_->colPos();
  if (column >= 4) {
    if (!lock()) return;
    KAS_WSK_DP(app_.rt, column);
    select();
    unlock();
    kept_ = 0;
    b_->refreshCurrent();
  } else if (KAS_WZ(app_)) {
    select();
    if (wz_->eof()) wz_->goBottom();
    b_->refreshAll();
  }
}

void TemplateList::insert() {
  select();
  const std::uint32_t before = wz_->eof() ? 0 : wz_->recno();
  if (!appendBlank(app_)) return;
  kept_ = wz_->recno();  // appended locked: held while its row is current
  if (ED_NEW_GLOBAL(app_)) {
    grid(true);
  } else {
    declined_ = true;
    select();
    if (before) wz_->goTo(before);
    else wz_->goTop();
  }
  select();
  b_->refreshAll();
}

void TemplateList::copyOne() {
  if (wz_->eof() || !ui::DECYZJA(app_.ui, true, "Czy stworzyc` kopie` wskazanego wzorca ?", 0, 0)) return;
  select();
  const std::uint32_t rec = wz_->recno();
  static constexpr const char* kCopied[] = {"nazwa_wz", "sl_kal", "kod_godz", "kod_dni",
                                            "godz_roz", "min_roz",  "godz_zak", "min_zak"};
  std::vector<Value> values;
  for (const char* f : kCopied) values.push_back(wz_->get(f));
  const int year = static_cast<int>(wz_->number("rok")) + 1;
  if (appendBlank(app_)) {
    std::uint32_t copy = 0;
    try {
      wz_->put("nr_wz", Value(std::string(3, ' ')));
      for (std::size_t i = 0; i < values.size(); ++i) wz_->put(kCopied[i], values[i]);
      wz_->put("rok", Value(year));
      // Written marked deleted: no list or reader takes it for a template
      // until copyTemplate has made it whole.
      wz_->deleteRecord();
      copy = wz_->recno();  // appended locked: held while its row is current
      kept_ = copy;
    } catch (const core::Error& e) {
      // The copy is not made: its lock goes and the list stands on the
      // template again.
      wz_->discard();
      if (copy) wz_->release(copy);
      kept_ = 0;
      select();
      wz_->goTo(rec);
      b_->refreshAll();
      app_.message({core::errorText(e), "Kopia wzorca nie zostal`a utworzona."}, 5);
      return;
    }
    if (ED_NEW_GLOBAL(app_, key::F8)) {
      grid(true);
    } else {
      select();
      wz_->goTo(rec);
    }
  }
  select();
  b_->refreshAll();
}

// An earlier version of the system marked a copy of last year's templates
// under way with the year it copies into, so that a copy killed part way
// was completed by the next one instead of being refused for the templates
// it made. A copy is now one group, whole or none; a mark left behind still
// lets the next copy complete what it made, and goes when that copy is done.
std::string copyMarkPath(context::App& app) { return core::resolvePath(app.pathKadr(), "kopia_wz.ary").string(); }

// The year of such a copy, 0 when no mark is there; a mark that cannot be
// read is thrown, naming it.
int copyUnderWay(context::App& app) {
  const std::string path = copyMarkPath(app);
  if (!core::pathExists(path)) return 0;
  const Value v = suite::ARYREAD(path);
  if (!v.isArray() || v.arr()->empty() || !v.arr()->front().isNumber()) throw core::FormatError("ARYREAD", path, "not a copy's mark");
  return static_cast<int>(v.arr()->front().num());
}

void TemplateList::copyAll() {
  select();
  const std::uint32_t rec = wz_->recno();
  const int year = core::YEAR(app_.today());
  // this year's templates refuse the copy, unless they are an unfinished one's
  auto refused = [&] {
    int underWay = 0;
    try {
      underWay = copyUnderWay(app_);
    } catch (const core::Error& e) {
      app_.message({core::errorText(e), "Brak mox`liwos`ci skopiowania wzorco`w kalendarzy."});
      return true;
    }
    const bool taken = underWay != year && wz_->seek(Value(yearKey(year)));
    wz_->goTo(rec);
    if (taken)
      app_.message(std::vector<std::string>{"Istnieje jux` kalendarz na biex`a`cy rok !",
                                            "Brak mox`liwos`ci skopiowania wzorco`w kalendarzy."});
    return taken;
  };
  if (refused()) return;
  if (!ui::DECYZJA(app_.ui, true, "Czy stworzyc` kopie` wzorco`w kalendarzy z poprzedniego roku ?", 0, 0)) return;
  select();
  // one station copies at a time: the table is held from the check to the end
  if (!app_.rt.FILE_LOCK_()) {
    app_.message("Tabela jest ux`ywana na innym stanowisku.", 3);
    return;
  }
  // the table lock goes on every way out; the guard writes nothing
  struct Release {
    dbf::Area& wz;
    ~Release() { suite::releaseAll(wz); }
  } release{*wz_};
  if (refused()) return;
  // a change left by an earlier version of the system is settled first
  settleTemplates(app_);
  wz_->goTop();
  const int listOrder = wz_->order();
  wz_->setOrder(1);
  wz_->seek(Value(yearKey(year - 1)));
  if (wz_->eof() || static_cast<int>(wz_->number("rok")) != year - 1) {
    app_.message("Nie ma x`adnych wzorco`w w poprzednim roku");
    wz_->setOrder(listOrder);
    wz_->goTo(rec);
    return;
  }
  ui::WaitBox box(app_.ui, "kopiowanie wzorco`w kalendarzy");
  static constexpr const char* kCopied[] = {"nr_wz",    "nazwa_wz", "sl_kal",   "kod_godz", "kod_dni",
                                            "godz_roz", "min_roz",  "godz_zak", "min_zak"};
  // Last year's templates are read first, then made in one group unless a
  // copy cut short by an earlier version made them: a copy that fails makes
  // none, and is told with its cause.
  std::optional<core::Error> failed;
  dbf::GroupOutcome done;
  NewRecordLocks appended(*wz_);  // held by the group until it ends
  try {
    std::vector<std::vector<Value>> sources;
    for (; !wz_->eof() && static_cast<int>(wz_->number("rok")) == year - 1; wz_->skip()) {
      sources.emplace_back();
      for (const char* f : kCopied) sources.back().push_back(wz_->get(f));
    }
    // the mark of an earlier version's copy goes with this one: taken aside
    // first, put back when the copy is not made
    suite::EarlierFile mark(copyMarkPath(app_));
    done = inOneGroup([&](dbf::GroupSteps& group) {
      for (const std::vector<Value>& values : sources) {
        if (wz_->seek(Value(yearKey(year) + values[0].str()))) continue;
        group.append(*wz_, [&] {
          for (std::size_t i = 0; i < values.size(); ++i) wz_->put(kCopied[i], values[i]);
          wz_->put("rok", Value(year));
          for (int m = 1; m <= 12; ++m) wz_->put("mies_" + std::to_string(m), Value(core::DAJ_ZAW(m, year)));
        });
      }
    });
    mark.applied();
  } catch (const core::Error& e) {
    failed = e;
  }
  box.close();
  // what was done is told before the list is read again
  if (failed) {
    app_.message({"Nie wszystkie wzorce zostal`y skopiowane !", "Skopiowano wzorco`w: 0.", core::errorText(*failed),
                  "Pozostal`e zostana` skopiowane przy ponownym kopiowaniu (Ctrl+F8)."},
                 5);
  } else {
    std::vector<std::string> lines{"Wzorce z poprzedniego roku zostal`y skopiowane.",
                                   "Nalex`y wypel`nic` skopiowane wzorce godzinami", "i zapisac` kax`dy wzorzec CTRL-W."};
    if (done.failure()) lines.push_back(done.failureText());
    app_.message(lines);
  }
  // the list on this year's first template, or where it stood when none was made
  if (!wz_->seek(Value(yearKey(year)))) wz_->goTo(rec);
  wz_->setOrder(listOrder);
  b_->refreshAll();
}

}  // namespace

bool KAS_WZ(context::App& app) {
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  // held elsewhere: said before anything is asked
  {
    const int sel = app.ws.selected();
    app.ws.select(wz->number());
    const bool held = wz->table().isLocked(wz->recno());
    const bool free = recLock(app);
    if (free && !held) wz->unlock(wz->recno());
    app.ws.select(sel);
    if (!free) {
      app.message("Wzorzec jest ux`ywany na innym stanowisku - nie zostal` skasowany.", 3);
      return false;
    }
  }
  if (!ui::DECYZJA(app.ui, false,
                   "Czy dokonac` kasowania wzorca \"" + core::ALLTRIM(wz->text("nazwa_wz")) + "\" ?", 0, 0))
    return false;
  bool tableInUse = false;
  try {
    std::string after;
    if (deleteTemplate(app, &tableInUse, &after)) {
      tellMade(app, kTemplateDeleted, after);
      return true;
    }
  } catch (const core::Error& e) {
    // the template stays whole; the list goes on
    app.message({core::errorText(e), "Wzorzec nie zostal` skasowany."}, 5);
    return false;
  }
  if (tableInUse)
    app.message(std::vector<std::string>{"Baza wzorco`w kalendarzy jest zaje`ta na innym stanowisku.",
                                         "Wzorzec nie zostal` skasowany - spro`buj ponownie."},
                3);
  else
    app.message("Wzorzec jest ux`ywany na innym stanowisku - nie zostal` skasowany.", 3);
  return false;
}

void ED_WZORCE(context::App& app, const Value& mode) {
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("miesp") = Value(0);
  if (core::ALLTRIM(app.text("wz_sl")).empty()) {
    app.message("Nalex`y wskazac` sl`ownik kalendarzowy !");
    return;
  }
  TemplateList(app, core::textOr(mode, "e")).run();
}

void registerListFunctions(context::App& app) {
  app.registry.add("ED_WZORCE", [&app](expr::CallContext& c) {
    ED_WZORCE(app, c.arg(0));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("KAS_WZ", [&app](expr::CallContext&) { return Value(KAS_WZ(app)); }, expr::Access::ProgramOnly);
}

}  // namespace calendars
