/*
 * Runs the dialogs that add an item to DANE_KD. DOP_DK asks for a kind, then for a dictionary
 * letter and a category where the kind needs them; kinds 1 to 4 go on to itemForm, kinds 6 and 7
 * to the payroll library's own list. The dialogs only collect values: NOWY_ATR and addPayrollItem
 * do the storing. Because those calls can reopen tables, the DANE_KD area is selected again after
 * them instead of being kept.
 */
#include <algorithm>
#include <optional>

#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/items.hpp"
#include "dictionary/validators.hpp"
#include "dictionary/item_forms.hpp"
#include "context/app.hpp"
#include "suite/payroll_values.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/pick_list.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace dictionary::detail {

using core::Value;
namespace key = term::key;

namespace {

// Anything that is not a number reads as 0, in asNum as well; this one also drops the fraction.
int asInt(const Value& v) { return v.isNumber() ? static_cast<int>(v.num()) : 0; }
double asNum(const Value& v) { return v.isNumber() ? v.num() : 0; }

// Binds Left and Right to nothing while a choice runs.
struct DeadArrows {
  term::Console& con;
  Value left, right;
  // setKey hands back the binding it replaces, and both are kept here for the destructor.
  explicit DeadArrows(term::Console& c) : con(c) {
    Value none(core::makeBlock([](std::span<Value>) { return Value(); }));
    left = con.setKey(key::Left, none);
    right = con.setKey(key::Right, none);
  }
  // Restoring here covers each way out of the scope, including an exception thrown by a choice.
  ~DeadArrows() {
    con.setKey(key::Left, left);
    con.setKey(key::Right, right);
  }
};

// Places left before the decimal point, which takes one place itself: length 8 with 2 decimals
// gives 8 - 3 = 5. The result is zero or negative when the decimals use up the length, as with
// length 3 and 3 decimals, which gives -1.
int digitLimit(const FormValues& f) { return f.po_kropce > 0 ? f.dlugosc - (f.po_kropce + 1) : f.dlugosc; }

// The form of the four HR kinds; true when the item was stored.
bool itemForm(context::App& app, const FormLists& l, int kind, int kod_b, const std::string& kod_slow) {
  dbf::Area* dk = &app.ws.select("DANE_KD");
  // Seeks below move the record pointer; this is the record to return to when nothing is stored.
  const std::uint32_t rec = dk->recno();
  const bool dict = kind == 2 || kind == 4;
  std::string nazwa(33, ' ');
  FormValues f;
  f.typ = "C";
  f.dlugosc = dict ? 14 : 10;
  // fieldPos counts from 1 and fields() from 0, hence the - 1. The template starts as blanks of
  // the full field width, so that the entry field can be edited over its whole length.
  f.szablon = std::string(static_cast<std::size_t>(dk->table().fields()[static_cast<std::size_t>(dk->fieldPos("szablon") - 1)].len), ' ');
  std::string opis;
  if (dbf::Area* bk = app.ws.find("BAZY_KD")) {
    bk->setOrder(1);
    // With no such category, or with BAZY_KD not open, opis stays empty and the form shows no
    // category name.
    if (bk->seek(Value(kod_b))) opis = bk->text("opis");
  }
  app.ws.select(dk->number());
  std::string slownik(5, ' ');
  // Only the first character of kod_slow counts. The loop does not stop at a match, so the last
  // entry with that letter is the one shown.
  if (dict)
    for (const auto& d : l.tbl_sl)
      if (!kod_slow.empty() && d.letter == kod_slow[0]) slownik = core::padRightDisplay(d.skrot, 5) + "  " + d.nazwa;
  // Needs lists already filled by fillLists, as tbl_dl[0] is read for each kind; the
  // non-dictionary kinds show blanks of the same length.
  const std::string shownName = dict ? l.tbl_dl[0] : std::string(l.tbl_dl[0].size(), ' ');

  // a dictionary item types only its name; the others move over their fields
  ui::Screen form(app.ui);
  if (dict) ui::readerKeys(form.keys(), app.reader);
  else ui::choiceKeys(form.keys());
  ui::ScopedWindow win(app.ui, ui::kStyleDialog, 3, 5, 19, 73, "Podaj parametry nowej danej kadrowej", ui::kSetDialog);
  ui::ScopedColourSet colours(app.ui, ui::kSetDialog);
  form.showStatus();
  static const char* labels[12] = {"Nazwa:                  ", "Kategoria:             ", "Typ:                   ",
                                   "Dl`ugos`c`:               ", "Liczba miejsc po kropce:", "Szablon:               ",
                                   "Zakres dolny:          ", "Zakres go`rny:          ", "Dana sl`ownikowa:       ",
                                   "Dana wielokrotna:      ", "Sl`ownik:               ", "Wys`wietlana nazwa:     "};
  // The labels contain backquote marks, so the column comes from the shown width and not from the
  // string length. A label shown 24 wide puts its value in column 7 + 24 + 2 = 33.
  auto valueCol = [](int i) { return 7 + ui::shownWidth(labels[i]) + 2; };
  const term::Attr normal = app.ui.color(ui::kSetDialog, 1), bold = app.ui.color(ui::kSetDialog, 2);
  bool stored = false;
  // A further pass happens only when the name is already taken. nazwa and f live outside the loop,
  // so the user finds the earlier entries still filled in.
  for (;;) {
    for (int i = 0; i < 12; ++i) app.ui.say(7 + i, 7, labels[i], normal);
    auto show = [&](int i, const std::string& v) { app.ui.say(7 + i, valueCol(i), v, bold); };
    show(1, opis);
    show(8, dict ? "Tak" : "Nie");
    show(9, kind == 3 || kind == 4 ? "Tak" : "Nie");
    show(10, slownik);
    show(11, shownName);
    // The context points at f, so a check of one field can see the others. c is declared before
    // gets because the validation lambdas refer to it while READMODAL runs.
    CheckContext c = itemChecks(app, *dk, &f);
    ui::GetList gets;
    gets.push_back(ui::Get::accessor("NAZWA", [&] { return Value(nazwa); }, [&](const Value& v) { nazwa = v.str(); }, 7,
                                     valueCol(0)));
    gets.back().valid = ui::Check(std::function<bool()>([&] { return TEST_NAZWA(c, nazwa, true); }));
    // For a dictionary item these values are fixed and shown as plain text, so the name is the
    // only entry field.
    if (dict) {
      show(2, f.typ);
      show(3, core::TRANSFORM(Value(f.dlugosc), "99"));
      show(4, core::TRANSFORM(Value(f.po_kropce), "99"));
      show(6, core::TRANSFORM(Value(f.zakres_d), "9 999 999 999"));
      show(7, core::TRANSFORM(Value(f.zakres_g), "9 999 999 999"));
    } else {
      // Tells whether the current type is one of the letters in set: "n" is raised to "N" and
      // found in "NC". It reads f.typ at each call, so changing the type opens or closes the later
      // fields at once. An empty type would match any set.
      auto typeIs = [&f](const char* set) { return std::string(set).find(core::UPPER(f.typ)) != std::string::npos; };
      gets.push_back(ui::Get::accessor("TYP", [&] { return Value(f.typ); }, [&](const Value& v) { f.typ = v.str(); }, 9,
                                       valueCol(2), "@KA !"));
      gets.back().valid = ui::Check(std::function<bool()>([&] { return TEST_TYP(c, f.typ, true); }));
      gets.push_back(ui::Get::accessor("DLUGOSC", [&] { return Value(f.dlugosc); },
                                       [&](const Value& v) { f.dlugosc = asInt(v); }, 10, valueCol(3), "@K 99"));
      gets.back().valid =
          ui::Check(std::function<bool()>([&] { return TEST_DLUGOSC(c, f.dlugosc, f.typ, f.po_kropce, true); }));
      // typeIs is captured by value because it belongs to this block, while the field is read
      // after the block has ended; the reference to f inside it stays valid.
      gets.back().when = ui::Check(std::function<bool()>([typeIs] { return typeIs("NC"); }));
      gets.push_back(ui::Get::accessor("PO_KROPCE", [&] { return Value(f.po_kropce); },
                                       [&](const Value& v) { f.po_kropce = asInt(v); }, 11, valueCol(4), "@K 99"));
      gets.back().valid = ui::Check(std::function<bool()>([&] { return TEST_PO_KROPCE(c, f.po_kropce, f.dlugosc, true); }));
      gets.back().when = ui::Check(std::function<bool()>([typeIs] { return typeIs("N"); }));
      gets.push_back(ui::Get::accessor("SZABLON", [&] { return Value(f.szablon); },
                                       [&](const Value& v) { f.szablon = v.str(); }, 12, valueCol(5), "@KS40"));
      // The limit is worked out when the check runs, so it follows the length and decimals entered
      // just before.
      gets.back().valid =
          ui::Check(std::function<bool()>([&] { return TEST_SZABLON(c, f.szablon, f.typ, digitLimit(f)); }));
      gets.back().when = ui::Check(std::function<bool()>([typeIs] { return typeIs("NC"); }));
      gets.push_back(ui::Get::accessor("ZAKRES_D", [&] { return Value(f.zakres_d); },
                                       [&](const Value& v) { f.zakres_d = asNum(v); }, 13, valueCol(6),
                                       "@K 9 999 999 999"));
      gets.back().valid = ui::Check(std::function<bool()>([&] { return TEST_ZAKRES(c, f.zakres_d, true, true); }));
      gets.back().when = ui::Check(std::function<bool()>([typeIs] { return typeIs("N"); }));
      gets.push_back(ui::Get::accessor("ZAKRES_G", [&] { return Value(f.zakres_g); },
                                       [&](const Value& v) { f.zakres_g = asNum(v); }, 14, valueCol(7),
                                       "@K 9 999 999 999"));
      gets.back().valid = ui::Check(std::function<bool()>([&] { return TEST_ZAKRES(c, f.zakres_g, false, true); }));
      gets.back().when = ui::Check(std::function<bool()>([typeIs] { return typeIs("N"); }));
    }
    ui::READMODAL(app.reader, gets);
    // Leaving the form with a key other than Enter drops the entries and returns false.
    if (app.ui.console().lastKey() != key::Enter) break;
    // The seek uses the order current on DANE_KD, which must be the name order. A hit moves the
    // pointer onto the other item, so the old record is restored before the form runs again.
    if (dk->seek(Value(nameKey(nazwa)))) {
      app.message("Dana kadrowa o podanej nazwie jux` istnieje !", 3);
      dk->goTo(rec);
      continue;
    }
    NewItem item;
    item.nazwa = nazwa;
    // The type may still be in lower case here, since typeIs compares an upper-case copy and
    // leaves f.typ alone.
    item.typ = core::UPPER(f.typ);
    item.dlugosc = f.dlugosc;
    item.po_kropce = f.po_kropce;
    item.szablon = dict ? std::string() : f.szablon;
    item.zakres_d = f.zakres_d;
    item.zakres_g = f.zakres_g;
    item.kod_b = kod_b;
    item.kod_slow = kod_slow;
    stored = NOWY_ATR(app, item);
    if (!stored) {
      // NOWY_ATR may have reopened the table, so the old pointer is replaced before it is used to
      // restore the record.
      dk = &app.ws.select("DANE_KD");
      dk->goTo(rec);
    }
    break;
  }
  colours.restore();
  win.close();
  return stored;
}

// A payroll item picked from the payroll library's list (DANEPLAC(n),
// SEL_SKL(n)); nullopt when none was picked.
std::optional<PayrollItem> pickPayrollItem(context::App& app, bool archive) {
  suite::PayrollValues pay(app.rt);
  // DANEPLAC has to run first: SEL_SKL offers the list it prepares, and the dplac_ variables are
  // read after that.
  if (!pay.DANEPLAC(archive ? suite::kListArchive : suite::kListInput)) return std::nullopt;
  const int n = pay.SEL_SKL(archive ? 7 : 4);
  if (n <= 0) return std::nullopt;
  // Reads element n of a variable that holds an array. n counts from 1, so n = 3 reads index 2; a
  // variable that is no array, or one that is too short, gives an empty Value.
  auto at = [&app, n](std::string_view name) {
    const Value a = app.get(name);
    if (!a.isArray() || static_cast<std::size_t>(n) > a.arr()->size()) return Value();
    return (*a.arr())[static_cast<std::size_t>(n - 1)];
  };
  const Value kod = at("dplac_kod"), nazwa = at("dplac_nazwa"), d = at("dplac_zk1d"), g = at("dplac_zk1g");
  // The code is the one value an item cannot do without; limits that are missing simply become 0.
  if (!kod.isString()) return std::nullopt;
  return PayrollItem{kod.str(), core::textOr(nazwa), asNum(d), asNum(g)};
}

}  // namespace

// Packs what the TEST_ checks need. The result keeps the addresses of dk and form and a reference
// to app, so it must not outlive them; itemForm builds a fresh one for each pass.
CheckContext itemChecks(context::App& app, dbf::Area& dk, FormValues* form) {
  CheckContext c;
  c.say = [&app](std::string_view t) { app.message(std::string(t), 3); };
  c.daneKd = &dk;
  c.form = form;
  c.zaglarch = zaglarch(app);
  term::Console& con = app.ui.console();
  // The saved cursor shape is shared, because the lambda outlives this function and copies of it
  // must see the same value. Call it with false first: a call with true sets the shape last saved,
  // which is 0 until then.
  auto saved = std::make_shared<int>(0);
  c.cursor = [&con, saved](bool on) {
    if (!on) *saved = term::SETCURSOR(con, 0);
    else term::SETCURSOR(con, *saved);
  };
  return c;
}

// Asks for two relative archive months and returns true once they are accepted. Both arguments are
// written while the user types, so after a false result they may hold changed values.
bool ZAKR_ARCH(context::App& app, double& zakr_d, double& zakr_g) {
  ui::ScopedWindow win(app.ui, ui::kStyleDialog, 12, 17, 16, 62, "Wprowadz` dane", ui::kSetDialog);
  ui::ScopedColourSet colours(app.ui, ui::kSetDialog);
  const term::Attr normal = app.ui.color(ui::kSetDialog, 1);
  const int limit = zaglarch(app);
  bool result = false;
  for (;;) {
    const char* l1 = "Wczes`niejszy miesia`c wzgle`dny archiwum:";
    const char* l2 = "Po`zniejszy miesia`c wzgle`dny archiwum:  ";
    const int c1 = app.ui.say(14, 19, l1, normal) + 1;
    const int c2 = app.ui.say(15, 19, l2, normal) + 1;
    ui::GetList gets;
    gets.push_back(ui::Get::accessor("_ZAKR_D", [&] { return Value(zakr_d); }, [&](const Value& v) { zakr_d = asNum(v); },
                                     14, c1, "99"));
    gets.back().valid = ui::rangeCheck(app.reader, Value(0), Value(limit));
    gets.push_back(ui::Get::accessor("_ZAKR_G", [&] { return Value(zakr_g); }, [&](const Value& v) { zakr_g = asNum(v); },
                                     15, c2, "99"));
    gets.back().valid = ui::rangeCheck(app.reader, Value(0), Value(limit));
    ui::READMODAL(app.reader, gets);
    if (app.ui.console().lastKey() != key::Esc) {
      // Months are counted back from the present, so the earlier one has the larger number: 5 and
      // 2 pass, 2 and 5 are refused, and equal numbers give a single month.
      if (zakr_d >= zakr_g) {
        result = true;
        break;
      }
      app.message("Bl`e`dnie okres`lone miesia`ce wzgle`dne !", 3);
      continue;
    }
    if (!ui::DECYZJA(app.ui, true, "Czy kontynuowac` wprowadzanie danych ?", 0, 0)) break;
  }
  return result;
}

// Returns true when an item was added. Kinds are row numbers in tbl_rd counted from 1, so they
// depend on the order in which fillLists adds the rows; row 5 is the separator line.
bool DOP_DK(context::App& app, const FormLists& l) {
  dbf::Area& dk = app.ws.select("DANE_KD");
  const std::uint32_t rec = dk.recno();
  const int rows = static_cast<int>(l.tbl_rd.size());
  int kind = 0;
  std::string kod_slow;
  int kod_b = 0;
  {
    // columns 11 to 67, widened (to the left, then to the right) for a long
    // category name so that no row is cut at the frame
    int widest = 0;
    for (const std::string& r : l.tbl_rd) widest = std::max(widest, ui::shownWidth(r));
    // The list normally has 53 columns. A widest row of 70 needs 17 more: 11 go to the left and 6
    // to the right, so the list runs from column 2 to 71. Each side stops at 11, which keeps the
    // frame on the screen.
    const int wider = std::max(0, widest - (65 - 13 + 1));
    const int extra = std::min(wider, 11), right = std::min(wider - extra, 11);
    ui::TextChoice c;
    c.style = ui::kStyleDialog;
    c.top = 11;
    c.left = 11 - extra;
    c.bottom = 13 + rows;
    c.right = 67 + right;
    c.title = "Wybierz rodzaj danej";
    c.set = ui::kSetChoice;
    c.listTop = 13;
    c.listLeft = 13 - extra;
    c.listBottom = 12 + rows;
    c.listRight = 65 + right;
    c.rows = l.tbl_rd;
    c.available = l.tbl_od;
    // Lives to the end of the block, so the arrows are also dead in the dictionary and category
    // choices that follow.
    DeadArrows arrows(app.ui.console());
    kind = ui::pickText(app.ui, c);
    // Kind 4 needs both choices. Giving up the first sets kind to 0, which skips the second and
    // makes the function return false.
    if (kind > 0 && (kind == 2 || kind == 4)) {
      kod_slow = WYBOR_SL(app, l);
      if (kod_slow.empty()) kind = 0;
    }
    if (kind > 0 && (kind == 3 || kind == 4)) {
      kod_b = WYBOR_DW(app, l);
      if (kod_b == 0) kind = 0;
    }
  }
  app.ws.select("DANE_KD");
  if (kind >= 1 && kind <= 4) {
    // Single items have a fixed category, and the numbers are crossed: kind 1 is category 2 and
    // kind 2 is category 1, matching the names fillLists puts in those rows.
    if (kind == 1) kod_b = 2;
    if (kind == 2) kod_b = 1;
    return itemForm(app, l, kind, kod_b, kod_slow);
  }
  if (kind == 6 || kind == 7) {
    const bool archive = kind == 7;
    std::optional<PayrollItem> p = pickPayrollItem(app, archive);
    dbf::Area& d = app.ws.select("DANE_KD");
    if (!p) return false;
    if (archive) {
      // the item must be new before the months are asked
      d.setOrder(2);
      // Order 2 is searched by the code padded to two characters plus "!", so code "5" is looked
      // up as "5 !". The pointer goes back to rec whether or not it was found.
      const bool exists = d.seek(Value(core::PADR(p->kod, 2) + "!"));
      d.goTo(rec);
      if (exists) {
        app.message("Wybrana dana pl`acowa istnieje jux` w zbiorze danych kadrowych !", 3);
        d.setOrder(3);
        return false;
      }
      double zd = 0, zg = 0;
      if (!ZAKR_ARCH(app, zd, zg)) {
        // Giving up the months must also put back order 3, as the refusal above does.
        d.setOrder(3);
        return false;
      }
      p->zakres_d = zd;
      p->zakres_g = zg;
    }
    return addPayrollItem(app, *p, archive);
  }
  return false;
}

}  // namespace dictionary::detail
