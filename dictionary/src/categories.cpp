#include "dictionary/categories.hpp"

#include <algorithm>
#include <exception>
#include <set>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/restructure.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/tbrowse.hpp"

namespace dictionary {

using core::Value;
namespace fs = std::filesystem;
namespace key = term::key;

namespace {

constexpr int kNameOrder = 2;

int codeOf(const dbf::Area& a) {
  const Value v = a.get("kod_b");
  return v.isNumber() ? static_cast<int>(v.num()) : 0;
}

bool flagOf(const dbf::Area& a, std::string_view field) {
  const Value v = a.get(field);
  return v.isLogical() && v.logical();
}

std::string nameKey(std::string_view stored) { return core::PL_(core::RTRIM(stored)); }

// Files of the directory named `table` + "." + any extension.
void eraseTableFiles(const fs::path& dir, const std::string& table) {
  if (!isUserTableName(table)) return;
  for (const fs::path& p : core::findFiles(dir, table + ".*")) core::fio::unlink(p.c_str());
}

// Whether the table file of `name` in dir holds nothing but nr_prac.
bool leftOver(const fs::path& dir, const std::string& name) {
  try {
    for (const fs::path& p : core::findFiles(dir, name + ".dbf")) {
      auto t = dbf::Table::open(p.string(), dbf::Share::Exclusive);
      const auto& f = t->fields();
      return f.size() == 1 && core::UPPER(f[0].name) == "NR_PRAC";
    }
  } catch (const core::Error&) {
  }
  return false;
}

}  // namespace

int multiValuedCount(dbf::Area& bazy) {
  const std::uint32_t recno = bazy.recno();
  int n = 0;
  for (bazy.goTop(); !bazy.eof(); bazy.skip())
    if (flagOf(bazy, "wiele")) ++n;
  bazy.goTo(recno);
  return n;
}

int nextCategoryCode(dbf::Area& bazy) {
  const std::uint32_t recno = bazy.recno();
  std::set<int> used;
  for (bazy.goTop(); !bazy.eof(); bazy.skip()) used.insert(codeOf(bazy));
  bazy.goTo(recno);
  int code = kFirstUserCode;
  while (used.count(code)) ++code;
  return code;
}

std::uint32_t findCategoryName(dbf::Area& bazy, std::string_view stored) {
  const std::uint32_t recno = bazy.recno();
  const std::string want = nameKey(stored);
  std::uint32_t found = 0;
  for (bazy.goTop(); !bazy.eof() && found == 0; bazy.skip())
    if (nameKey(bazy.text("opis")) == want) found = bazy.recno();
  bazy.goTo(recno);
  return found;
}

CategoryResult addCategory(suite::Runtime& rt, dbf::Area& bazy, std::string_view stored,
                           std::vector<std::string>* why) {
  if (multiValuedCount(bazy) >= kMaxMultiValued) return CategoryResult::Limit;
  if (findCategoryName(bazy, stored) != 0) return CategoryResult::NameExists;
  const int code = nextCategoryCode(bazy);
  const std::string name = "KDR_" + std::to_string(code);
  auto failed = [&](const std::string& detail) {
    if (why) *why = {"Nie udal`o sie` utworzyc` tabeli kategorii " + name + " !", detail};
    return CategoryResult::Failed;
  };
  fs::path dir;
  try {
    dir = rt.catalogue().directory(7);
  } catch (const core::Error& e) {
    return failed(core::errorText(e));
  }
  const std::string file = (dir / (core::LOWER(name) + ".dbf")).string();
  if (!core::findFiles(dir, name + ".dbf").empty()) {
    // no row names the code: a table of nothing but nr_prac is what an add or
    // a delete cut short left, and goes; one with items is kept
    if (!leftOver(dir, name)) return failed("Plik " + file + " jux` istnieje !");
    if (rt.catalogue().find(name)) rt.DEL_DBF_(name);
    eraseTableFiles(dir, name);
  }
  // the table first: created, registered and indexed; undone on failure.
  // Not a group (dbf::Group): a group writes back records of tables that
  // stand, while most of this makes files (the table, its index) and the
  // catalogue's entry through the runtime, which a journal of records cannot
  // take back. The order does that work instead: the table first and the
  // row of bazy that names its code last, so that what an add cut short
  // leaves (a table of nothing but nr_prac that no row names) is known for a
  // leftover and cleared by the next add above, and a failure here undoes
  // what it made.
  try {
    dbf::Table::create(file, {{"nr_prac", 'C', 5, 0}});
  } catch (const core::Error& e) {
    return failed(core::errorText(e));
  }
  auto undo = [&](bool registered) {
    if (registered) rt.DEL_DBF_(name);
    eraseTableFiles(dir, name);
  };
  if (!rt.ADD_DBF_(name, name, 63 + code, name, "nr_prac", 7)) {
    undo(false);
    return failed("mervo.dbn: nie zarejestrowano tabeli");
  }
  bool indexed = false;
  {
    suite::Runtime::QuietOpen quiet(rt);  // told below, with the category
    indexed = rt.REINDEKS(false, false, true, name, name);
  }
  if (!indexed) {
    undo(true);
    const std::vector<std::string> cause = suite::openFailureText(rt.lastOpenFailure());
    return failed(cause.size() > 1 ? cause[1] : file + ": nie zbudowano indeksu");
  }
  try {
    bazy.appendRecord([&] {
      bazy.put("kod_b", Value(code));
      bazy.put("baza", Value(name));
      bazy.put("opis", Value(stored));
      bazy.put("wiele", Value(true));
      bazy.put("usuwalna", Value(true));
      bazy.put("priorytet", Value(63 + code));
      bazy.put("kod_sl", Value(""));
    });
  } catch (const core::Error& e) {
    if (!bazy.eof() && codeOf(bazy) == code) {
      bazy.deleteRecord();
      bazy.commit();
    }
    undo(true);
    return failed(core::errorText(e));
  }
  const std::uint32_t recno = bazy.recno();
  bazy.setOrder(kNameOrder);
  bazy.goTo(recno);
  return CategoryResult::Done;
}

void USUN_Z_GEN(const fs::path& base, int code) {
  if (code < kFirstUserCode) return;
  for (const fs::path& p : core::findFiles(base, "XOPISY\\*." + std::to_string(code))) core::fio::unlink(p.c_str());
}

CategoryResult deleteCategory(suite::Runtime& rt, dbf::Area& bazy, std::vector<std::string>* why) {
  if (bazy.eof()) return CategoryResult::Failed;
  if (!flagOf(bazy, "usuwalna")) return CategoryResult::Fixed;
  const int code = codeOf(bazy);
  const std::string name = core::ALLTRIM(bazy.text("baza"));
  auto refuse = [&](const std::string& detail) {
    if (why) *why = {"Nie mox`na usuna`c` kategorii " + name + " !", detail};
    return CategoryResult::Failed;
  };
  // only the files of a user table named after its own code
  if (code < kFirstUserCode || !isUserTableName(name) || core::UPPER(name) != "KDR_" + std::to_string(code))
    return refuse("Nieprawidl`owa nazwa tabeli kategorii");
  const suite::CatalogueEntry* e = rt.catalogue().find(name);
  if (!e) return refuse("Tabela nie jest zarejestrowana w katalogu");
  fs::path dir;
  try {
    // a directory or name that leads out of the suite tree is refused here
    const std::string file = rt.catalogue().tableFile(*e);
    dir = rt.catalogue().directory(e->pathNumber);
    auto t = dbf::Table::open(file, dbf::Share::Exclusive);
    const auto& f = t->fields();
    if (f.size() != 1 || core::UPPER(f[0].name) != "NR_PRAC") return CategoryResult::HasItems;
  } catch (const core::Error& err) {
    return refuse(core::errorText(err));
  }
  // the row first: what a delete cut short leaves is cleared by the next add
  bazy.deleteRecord();
  bazy.commit();
  USUN_Z_GEN(rt.root(), code);
  rt.DEL_DBF_(name);
  bazy.skip();
  if (bazy.eof()) bazy.goBottom();
  eraseTableFiles(dir, name);
  return CategoryResult::Done;
}

CategoryResult renameCategory(dbf::Area& bazy, std::string_view stored) {
  const std::uint32_t here = bazy.recno();
  const std::uint32_t found = findCategoryName(bazy, stored);
  if (found == here) return CategoryResult::Unchanged;
  if (found != 0) return CategoryResult::NameExists;
  bazy.put("opis", Value(stored));
  bazy.commit();
  return CategoryResult::Done;
}

// ---- the editor

namespace {

constexpr int kOpisWidth = 30;

void showCategoryMessage(context::App& app, CategoryResult r) {
  switch (r) {
    case CategoryResult::Limit: app.message(kCategoryLimitMsg, 3); break;
    case CategoryResult::NameExists: app.message(kCategoryExistsMsg, 3); break;
    case CategoryResult::HasItems: app.message(kCategoryHasItemsMsg, 3); break;
    case CategoryResult::Fixed: app.message(kCategoryFixedMsg, 3); break;
    default: break;
  }
}

// A name entry: the edit buffer in edit form, not left while blank, Ins
// toggling insert mode. False on Esc.
bool enterName(context::App& app, std::string& buf, int row, int col, const std::string& picture) {
  ui::Get g = ui::Get::accessor(
      "NAZWA", [&] { return Value(buf); }, [&](const Value& v) { buf = core::textOr(v, buf); }, row, col,
      picture);
  g.valid = ui::Check(std::function<bool()>([&] { return !core::ALLTRIM(buf).empty(); }));
  g.valid.refusal = "Nazwa kategorii danych nie mox`e byc` pusta !";
  app.reader.editField(g);
  return app.reader.lastExit() != ui::ReadExit::Escape && app.reader.lastExit() != ui::ReadExit::Killed;
}

bool DOP_BK(context::App& app, suite::Runtime& rt, dbf::Area& bazy) {
  const std::uint32_t recno = bazy.recno();
  if (multiValuedCount(bazy) >= kMaxMultiValued) {
    bazy.goTo(recno);
    showCategoryMessage(app, CategoryResult::Limit);
    return false;
  }
  bazy.goTo(recno);
  ui::Screen form(app.ui);
  ui::readerKeys(form.keys(), app.reader);
  form.showStatus();
  ui::ScopedWindow win(app.ui, ui::kStyleDialog, 18, 7, 21, 72, "Podaj nazwe`", ui::kSetDialog);
  ui::K_NORM(app.ui, -1, ui::kSetDialog);
  const std::string prompt = "Podaj nazwe` nowej kategorii danych: ";
  std::string buf(kOpisWidth, ' ');
  bool added = false;
  for (;;) {
    const int end = app.ui.say(20, 9, prompt, app.ui.color(ui::kSetDialog, 1));
    if (!enterName(app, buf, 20, end + 1, "")) break;
    const std::string stored = core::RTRIM(ui::storedFromEdit(buf, kOpisWidth));
    std::vector<std::string> why;
    const CategoryResult r = addCategory(rt, bazy, stored, &why);
    if (r == CategoryResult::Failed) app.message(why);
    if (r == CategoryResult::NameExists) {
      showCategoryMessage(app, r);
      bazy.goTo(recno);
      continue;
    }
    if (r != CategoryResult::Done) bazy.goTo(recno);
    added = r == CategoryResult::Done;
    break;
  }
  ui::K_NORM(app.ui);
  return added;
}

bool USUN_BK(context::App& app, suite::Runtime& rt, dbf::Area& bazy) {
  if (!flagOf(bazy, "usuwalna")) {
    showCategoryMessage(app, CategoryResult::Fixed);
    return false;
  }
  if (!ui::DECYZJA(app.ui, false, "Czy ostatecznie usuna`c` wskazana` kategorie` danych ?", 0, 0)) return false;
  std::vector<std::string> why;
  const CategoryResult r = deleteCategory(rt, bazy, &why);
  if (r == CategoryResult::Failed) app.message(why);
  showCategoryMessage(app, r);
  return r == CategoryResult::Done;
}

bool MOD_BK(context::App& app, dbf::Area& bazy, int row, int col) {
  const std::uint32_t recno = bazy.recno();
  std::string buf = ui::editFromStored(core::PADR(bazy.text("opis"), kOpisWidth));
  ui::Screen form(app.ui);
  ui::readerKeys(form.keys(), app.reader);
  form.showStatus();
  for (;;) {
    if (!enterName(app, buf, row, col, "@K")) return false;
    // stored in the backquote notation, compared by its collation key
    const std::string stored = core::RTRIM(ui::storedFromEdit(buf, kOpisWidth));
    bazy.goTo(recno);
    const CategoryResult r = renameCategory(bazy, stored);
    bazy.goTo(recno);
    if (r == CategoryResult::NameExists) {
      showCategoryMessage(app, r);
      continue;
    }
    return r == CategoryResult::Done;
  }
}

}  // namespace

void INST_BAZ(context::App& app) {
  suite::Runtime& rt = app.rt;
  if (rt.BLOKADA(3)) return;
  // every way out returns to shared work with RAPORT and UPR_OPER shared
  suite::SingleStation station(rt, "MERVO");
  if (!station.held()) {
    app.message(std::string("Operacja wymaga zakon`czenia pracy na pozostal`ych stanowiskach !"), 3);
    if (!station.end()) rt.MFKONIEC();
    return;
  }
  if (!rt.OPEN_SET_("RAPORT|UPR_OPER", "EE")) rt.MFKONIEC();
  suite::TableSet tables(rt, "BAZY_KD", "E");
  if (!tables) rt.MFKONIEC();
  dbf::Area& bazy = *app.ws.find("BAZY_KD");
  app.ws.select(bazy.number());
  bazy.setOrder(kNameOrder);
  {
    ui::Screen screen(app.ui);
    screen.openWindow(ui::kStyleDialog, 11, 23, 21, 56, "Zmien`/Dodaj kategorie` danych", ui::kSetPane);
    screen.useColours(ui::kSetPane);
    ui::Browse b(app.ui, 13, 24, 20, 55);
    ui::attachTable(b, bazy);
    b.boxSeparators();
    ui::Column c;
    c.heading = "Kategoria danych";
    c.block = [&bazy] { return Value(core::PADR(bazy.text("opis"), kOpisWidth)); };
    b.addColumn(c);
    b.goTop();
    screen.keys()
        .add({key::Enter, key::F4}, "Enter/F4", "Edycja", [&](int) {
          if (bazy.eof()) return ui::Next::Go;
          const int row = b.top() + 2 + b.rowPos() - 1;
          if (MOD_BK(app, bazy, row, b.left())) b.refreshAll();
          else b.refreshCurrent();
          return ui::Next::Go;
        })
        .add({key::Ins}, "Ins", "Dopisanie", [&](int) {
          if (DOP_BK(app, rt, bazy)) b.refreshAll();
          return ui::Next::Go;
        })
        .add({key::Del}, "Del", "Usunie`cie", [&](int) {
          if (USUN_BK(app, rt, bazy)) b.refreshAll();
          return ui::Next::Go;
        })
        .exit({key::Esc}, "Esc", "Koniec");
    screen.marks = false;
    screen.run(&b);
    bazy.pack();
  }
  tables.close();
  if (!station.end()) rt.MFKONIEC();
}

}  // namespace dictionary
