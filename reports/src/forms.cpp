// The data-set forms: the set's items, the value texts, the payroll values
// and the option FORMULARZE over the employee-run engine.
#include <algorithm>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dictionary/data_sets.hpp"
#include "expr/error.hpp"
#include "print/layer.hpp"
#include "reports/catalogue.hpp"
#include "reports/forms.hpp"
#include "option_parts.hpp"
#include "shell/hours.hpp"
#include "suite/company.hpp"
#include "suite/employee_runs.hpp"
#include "suite/employees.hpp"
#include "suite/payroll_values.hpp"
#include "suite/services.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/ui.hpp"
#include "vars/store.hpp"

namespace reports {

using core::Value;

namespace {

// Prints data-set forms, one per employee, through the employee-run engine. FORMULARZE opens the
// tables, lets the operator choose a set and passes the engine blocks that share one FormRun. Its
// prepare() picks the device, loads the items with loadFormSet and opens the device; printOne()
// then reads the payroll values of the current employee and has printForm lay out the page, which
// calls valueText for each value. The ready flag links these steps: printing and closing the
// device depend on it.
std::string pictureOf(std::string_view szablon) {
  std::string s = core::ALLTRIM(szablon);
  // A picture stored as a quoted or bracketed literal loses its delimiters. The size check comes
  // first, so that a single quote character is not taken for both ends of a pair.
  if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) return s.substr(1, s.size() - 2);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return s.substr(1, s.size() - 2);
  return s;
}

// A semicolon breaks a heading into lines; where the name stands on one line it becomes a blank.
std::string semicolonsToBlanks(std::string s) {
  std::replace(s.begin(), s.end(), ';', ' ');
  return s;
}

}  // namespace

// Returns an empty set if ZEST_DK, DANE_KD or BAZY_KD is not open. DANEPLAC may be missing; the
// amount flags are then false.
FormSet loadFormSet(context::App& app, int setCode) {
  FormSet out;
  dbf::KeepPlace keep(app.ws);
  dbf::Area* zd = app.ws.find("ZEST_DK");
  dbf::Area* dk = app.ws.find("DANE_KD");
  dbf::Area* bk = app.ws.find("BAZY_KD");
  dbf::Area* dp = app.ws.find("DANEPLAC");
  if (!zd || !dk || !bk) return out;
  dbf::KeepPlace zdPlace(*zd), dkPlace(*dk), bkPlace(*bk);
  zd->setOrder("ZD_NP");
  dk->setOrder("DK_KOD");
  bk->setOrder("BK_KOD");
  std::vector<std::pair<std::string, bool>> inputs;
  // The soft seek stops at the next higher key when the set has no rows, and the loop condition
  // then ends the walk at once. The code is right-aligned in two places, so set 3 is sought as "
  // 3".
  for (zd->seek(Value(core::STR(setCode, 2)), dbf::SeekMode::Soft);
       !zd->eof() && static_cast<int>(zd->number("kod_zs")) == setCode; zd->skip()) {
    // A row that points to an item no longer in DANE_KD is passed over.
    if (!dk->seek(Value(zd->text("kod_dk")))) continue;
    FormItem it;
    it.kod_b = static_cast<int>(dk->number("kod_b"));
    const std::string typ = core::ALLTRIM(dk->text("typ"));
    const std::string nazwa = dk->text("nazwa");
    it.picture = pictureOf(dk->text("szablon"));
    if (it.kod_b != 3 && it.kod_b != 4) {
      // Without a category the table name stays empty and the item counts as single-valued.
      const bool haveCategory = bk->seek(Value(it.kod_b));
      // Type D gets two more columns, so a stored length of 8 becomes 10.
      it.width = static_cast<int>(dk->number("dlugosc")) + (typ == "D" ? 2 : 0);
      it.name = semicolonsToBlanks(nazwa);
      it.baza = haveCategory ? core::ALLTRIM(bk->text("baza")) : std::string();
      it.atrybut = core::ALLTRIM(dk->text("atrybut"));
      it.heading = core::TRIM(nazwa);
      // One line more than there are semicolons, in step with how the layout splits the heading.
      it.headingLines = static_cast<int>(std::count(it.heading.begin(), it.heading.end(), ';')) + 1;
      it.decimals = static_cast<int>(dk->number("po_kropce"));
      it.slownik = core::flagOr(dk->get("slownik"));
      it.typSl = dk->text("typ_sl");
      it.kodSlow = dk->text("kod_slow");
      it.wiele = haveCategory && core::flagOr(bk->get("wiele"));
    } else {
      it.width = static_cast<int>(dk->number("dlugosc"));
      it.name = semicolonsToBlanks(nazwa);
      it.payCode = dk->text("kod_dk").substr(0, 2);
      it.fromMonth = static_cast<int>(dk->number("zakres_d"));
      it.toMonth = static_cast<int>(dk->number("zakres_g"));
      if (it.kod_b == 3) {
        ++out.inputCount;
        bool amount = false;
        if (dp) {
          dbf::KeepPlace dpPlace(*dp);
          dp->setOrder("DP_KOD");
          // A code not found in DANEPLAC is treated as not being an amount.
          amount = dp->seek(Value(it.payCode)) && core::flagOr(dp->get("kwota_p"));
        }
        inputs.emplace_back(it.payCode, amount);
      } else {
        ++out.archiveCount;
      }
    }
    out.items.push_back(std::move(it));
  }
  // Code and flag are sorted as pairs and only then split, which keeps inputCodes and inputAmount
  // aligned by index. For equal codes "F" comes before "T".
  std::sort(inputs.begin(), inputs.end(),
            [](const auto& a, const auto& b) { return a.first + (a.second ? "T" : "F") < b.first + (b.second ? "T" : "F"); });
  for (const auto& [code, amount] : inputs) {
    out.inputCodes.push_back(code);
    out.inputAmount.push_back(amount);
  }
  // the names under which the payroll library finds the items to read
  if (app.vars.find("dplac_kod")) {
    // The three arrays have one element per input code, in the same sorted sequence. They are
    // assigned only to variables that already exist; FORMULARZE declares them before this runs.
    Value kod = Value::array(), kwota = Value::array(), dlug = Value::array();
    for (std::size_t i = 0; i < out.inputCodes.size(); ++i) {
      kod.arr()->push_back(Value(out.inputCodes[i]));
      kwota.arr()->push_back(Value(static_cast<bool>(out.inputAmount[i])));
      dlug.arr()->push_back(Value(false));
    }
    app.vars.assign("dplac_kod", kod);
    if (app.vars.find("dplac_kwota")) app.vars.assign("dplac_kwota", kwota);
    if (app.vars.find("dplac_dlug")) app.vars.assign("dplac_dlug", dlug);
    // A set without input items leaves maxfaceta as it was.
    if (out.inputCount > 0 && app.vars.find("maxfaceta")) app.vars.assign("maxfaceta", Value(out.inputCount));
  }
  return out;
}

// Fills in the payroll items for the current MAIN record; with no employee they all end up as 0.
void readPayrollValues(context::App& app, FormSet& set) {
  dbf::Area* main = app.ws.find("MAIN");
  const std::string nr = main && !main->eof() ? main->text("nr_prac") : std::string();
  suite::PayrollValues pv(app.rt);
  for (FormItem& it : set.items) {
    if (it.kod_b != 3 && it.kod_b != 4) continue;
    // The set is reused from one employee to the next, so the previous amount must be cleared in
    // case there is no value now.
    it.value = 0;
    if (it.kod_b == 4 && !nr.empty()) {
      const std::vector<double> months = pv.archive(nr, it.payCode);
      // Adds the months downwards with both ends included, so 5 to 3 takes indexes 5, 4 and 3.
      // Indexes the archive does not hold add nothing.
      for (int m = it.fromMonth; m >= it.toMonth; --m)
        if (m >= 0 && static_cast<std::size_t>(m) < months.size()) it.value += months[static_cast<std::size_t>(m)];
    }
  }
  if (set.inputCount > 0 && !nr.empty()) {
    // One call fetches the values for all input codes, and each is then matched to an item by its
    // code.
    for (const suite::InputValue& v : pv.inputValues(nr, &set.inputCodes))
      for (FormItem& it : set.items)
        if (it.kod_b == 3 && it.payCode == v.kod) {
          it.value = v.value;
          break;
        }
  }
}

// Reads the raw field first, then turns it into a value by kind (payroll, plain or dictionary),
// and finally formats that by its type.
std::string valueText(context::App& app, const FormItem& item) {
  dbf::KeepPlace keep(app.ws);
  Value raw;
  std::string hoursPicture;
  if (item.width > 0) {
    if (suite::CZY_U_WYPOCZ(app.rt, item.baza, item.atrybut)) {
      hoursPicture = item.picture;
      // With setting 1 only the part of the picture before the colon is used, so "999:99" becomes
      // "999".
      if (app.wzRozUr() == 1 && hoursPicture.find(':') != std::string::npos)
        hoursPicture = hoursPicture.substr(0, hoursPicture.find(':'));
    }
    // If the table is not open or has no such field, raw stays empty, and a plain item then prints
    // as an empty text.
    if (dbf::Area* a = app.ws.find(item.baza); a && a->fieldPos(item.atrybut) > 0) raw = a->get(item.atrybut);
  }
  Value v;
  if (item.payroll()) {
    v = Value(item.value);
  } else if (!item.slownik) {
    v = raw;
  } else {
    suite::PayrollValues pv(app.rt);
    const int n = pv.DAJ_DL_S(item.typSl);
    const std::string code = core::textOr(raw);
    const std::string trimmed = core::TRIM(code);
    // The emptiness test has to come first, as it guarantees that code[0] exists here and in the
    // next branch. A first byte of 255 also counts as no code.
    if (trimmed.empty() || static_cast<unsigned char>(code[0]) == 255) {
      v = Value(std::string(static_cast<std::size_t>(n), ' '));
    } else if (item.kodSlow.empty() || code[0] != item.kodSlow[0]) {
      // The fillers tell the cases apart: blanks for no code, "?" for a code whose first letter is
      // not the item's dictionary, "!" for one that cannot be looked up. All take the dictionary's
      // display width.
      v = Value(std::string(static_cast<std::size_t>(n), '?'));
    } else if (dbf::Area* sl = app.ws.find("SL"); !sl) {
      v = Value(std::string(static_cast<std::size_t>(n), '!'));
    } else {
      dbf::KeepPlace slPlace(*sl);
      sl->setOrder("SLKOD");
      if (!sl->seek(Value(code))) {
        v = Value(std::string(static_cast<std::size_t>(n), '!'));
      } else {
        const std::string kind = core::ALLTRIM(item.typSl);
        const Value lenMnemo = app.get("len_mnemo");
        // The kind selects the field and its width: "3" gives kod_kedu in 10 places, "2" gives
        // mnemo in len_mnemo places, anything else nazwa in 14.
        if (kind == "3") v = Value(suite::ROWNAJ_L(sl->text("kod_kedu"), 10));
        else if (kind == "2") v = Value(suite::ROWNAJ_L(sl->text("mnemo"), lenMnemo.isNumber() ? static_cast<long>(lenMnemo.num()) : 0));
        else v = Value(suite::ROWNAJ_L(sl->text("nazwa"), 14));
      }
    }
  }
  if (v.isString()) return item.picture.empty() ? v.str() : core::TRANSFORM(v, item.picture);
  if (v.isNumber()) {
    if (!item.picture.empty()) {
      // Leave balances go through the hours conversion, but only when the item has a picture;
      // without one they are printed like other numbers.
      if (!hoursPicture.empty()) {
        const Value h = shell::NA_GODZINY(v, Value(hoursPicture), Value(), app.wzRozUr());
        return h.isString() ? h.str() : core::STR(h.num());
      }
      return core::TRANSFORM(v, item.picture);
    }
    // Payroll amounts without a picture get 12 places and 2 decimals; other numbers use the item's
    // own width and decimals.
    if (item.payroll()) return core::STR(v.num(), 12, 2);
    return core::STR(v.num(), item.width, item.decimals);
  }
  if (v.isDate()) return core::DTOC(v.date());
  if (v.isLogical()) return v.logical() ? "T" : "N";
  return std::string();
}

FormHeader formHeader(context::App& app, std::string_view setName) {
  FormHeader h;
  dbf::Area* m = app.ws.find("MAIN");
  if (m && !m->eof()) {
    h.nrPrac = m->text("nr_prac");
    h.nazwisko = m->text("nazwisko");
    h.imie = m->text("imie");
    // The code is padded to three characters to match the start of the table's entries: 5 becomes
    // "5  " and so cannot match an entry starting with "51 ". The rest of the entry is the
    // description.
    const std::string code = core::PADR(core::LTRIM(core::STR(m->number("status"), 3, 0)), 3);
    const Value tbl = app.get("tbl_stat");
    if (tbl.isArray())
      for (const Value& s : *tbl.arr())
        if (s.isString() && s.str().compare(0, 3, code) == 0) h.status = core::ALLTRIM(s.str().substr(3));
  }
  h.setName = std::string(setName);
  h.wyrOn = app.text("wyr_on");
  h.wyrOff = app.text("wyr_off");
  return h;
}

namespace {

// The device layer as the forms' output.
class DeviceOutput : public FormOutput {
public:
  explicit DeviceOutput(context::App& app) : app_(app) {}
  void line(const std::string& s) override { app_.rt.device().DEV_LINIA(Value(s)); }
  void eject() override { app_.rt.device().DEV_EJECT(); }
  // The line count lives in the variable dev_ll, not in this object, so a new DeviceOutput for
  // each form carries on with the same count.
  int ll() const override { return static_cast<int>(app_.num("dev_ll")); }
  // Prints nothing; the layout uses it to mark a page as full.
  void setLl(int n) override { app_.vars.assign("dev_ll", Value(n)); }

private:
  context::App& app_;
};

}  // namespace

std::unique_ptr<FormOutput> deviceOutput(context::App& app) { return std::make_unique<DeviceOutput>(app); }

namespace {

int lastKey(context::App& app) { return app.ui.console().lastKey(); }

// The state of one run of FORMULARZE.
struct FormRun {
  context::App& app;
  FormSet set;
  std::string setName;
  suite::DivisionRights rights;
  // Becomes true only once the device is open. printOne() and the closing block check it, so
  // neither touches a device that was not opened.
  bool ready = false;

  // przygotuj: the data set; true when one was chosen with Enter
  bool choose() {
    dbf::Area* bk = app.ws.find("BAZY_KD");
    if (bk) bk->setOrder("BK_KOD");
    suite::ZAKLADANIE_REL(app.rt);
    app.ws.select("MAIN");
    dbf::Area* zs = app.ws.find("ZESTAWY");
    if (!zs || zs->recCount() == 0) {
      // without any set there is nothing to print: the option ends
      app.message("Brak dokumento`w !");
      return false;
    }
    // the title belongs to the choice of the set, not to the steps after it
    ui::KeepTitleRow title(app.ui);
    app.ui.say(ui::kTitleRow, 0, suite::ROWNAJ_L("Wybo`r zestawo`w danych kadrowych", 65),
               app.ui.color(ui::kSetTitle, 1));
    const Value r = dictionary::ZESTAW_D(app, 3);
    // Both are needed: the chooser must report success and the last key must be Enter (13).
    return lastKey(app) == 13 && r.isLogical() && r.logical();
  }

  // gotuj_urz: the device, then the set's items
  bool prepare() {
    dbf::KeepPlace keep(app.ws);
    app.vars.assign("dev_lp", Value(0));
    app.vars.assign("urzadzenie", Value(0));
    app.vars.assign("rap_file", app.get("nazwa_pliku"));
    app.vars.assign("dane", Value::array());
    try {
      print::DeviceLayer& dev = app.rt.device();
      if (!dev.WYB_URZ()) return false;
      set = loadFormSet(app, static_cast<int>(app.num("kod_zestawu")));
      setName = currentSetName();
      const int w = static_cast<int>(app.num("_p_il_zn"));
      const int p = pageLength();
      // Checked before the device is opened, because the layout relies on this minimum to find
      // room for a box on a fresh page. A table with four heading lines, for example, needs 12
      // lines.
      const int least = minPageLength(set, w);
      if (p < least) {
        app.message({"Strona wydruku ma za mal`o wierszy dla formularza:",
                     "potrzeba co najmniej " + std::to_string(least) + ", ustawiono " + std::to_string(p) + "."});
        return false;
      }
      dev.DEV_OPEN();
      ready = true;
    } catch (const expr::Break&) {
      // the device layer told the operator already
    }
    // After Esc (27) this returns false although ready may be true, so the closing block can still
    // close the device.
    return ready && lastKey(app) != 27;
  }

  // Lines per page; a printer without a page length set gets 60.
  int pageLength() const {
    const int p = static_cast<int>(app.num("p_licz_wie"));
    return p > 0 ? p : 60;
  }

  std::string currentSetName() {
    dbf::Area* zs = app.ws.find("ZESTAWY");
    if (!zs) return {};
    // The scan moves through ZESTAWY from the top, so its place is guarded. A code that is not
    // found gives an empty name.
    dbf::KeepPlace keep(*zs);
    const int code = static_cast<int>(app.num("kod_zestawu"));
    for (zs->goTop(); !zs->eof(); zs->skip())
      if (static_cast<int>(zs->number("kod_zs")) == code) return core::ALLTRIM(zs->text("nazwa"));
    return {};
  }

  // drukuj_f
  Value printOne() {
    // Without an open device the answer is "T", the same as after Esc below.
    if (!ready) return Value("T");
    if (!suite::SPRMAINUPR(app.rt, rights)) return Value(false);
    readPayrollValues(app, set);
    // The layout marks the members of a printed group. Without this reset the next employee's form
    // would skip those groups.
    for (FormItem& it : set.items)
      if (it.width > 0) it.printed = false;
    FormLayout lay;
    lay.width = static_cast<int>(app.num("_p_il_zn"));
    lay.pageLength = pageLength();
    const Value g = app.get("p_graf");
    // Frame graphics are on unless p_graf is a logical false; a variable of another type counts as
    // on.
    lay.graphic = !g.isLogical() || g.logical();
    DeviceOutput out(app);
    try {
      printForm(app, set, formHeader(app, setName), lay, out);
    } catch (const expr::Break&) {
      // the device failed: the form ends where it stands
    }
    // "T" reports that Esc was the last key, a blank that the run may go on.
    return Value(lastKey(app) == 27 ? "T" : " ");
  }
};

Value block(std::function<Value()> f) {
  return Value(core::makeBlock([f = std::move(f)](std::span<Value>) { return f(); }));
}

}  // namespace

void FORMULARZE(context::App& app) {
  vars::Store::Frame frame(app.vars);
  auto priv = [&](const char* name, Value v = Value()) { app.vars.declarePrivate(name) = std::move(v); };
  priv("kod");
  priv("T_Glob", Value::array());
  priv("extension");
  priv("p_query", Value(3));
  priv("rap_file");
  priv("nazwa_pliku", Value(""));
  priv("il_dpw", Value(0));
  priv("il_dpa", Value(0));
  priv("dane", Value::array());
  // This and the next three variables have to exist before prepare() runs, because loadFormSet
  // fills only those it finds.
  priv("dplac_kod", Value::array());
  priv("dplac_kwota", Value::array());
  priv("dplac_dlug", Value::array());
  priv("maxfaceta", Value(0));
  priv("slbufor", Value::array());
  for (const char* n : {"dev_ss", "dev_ll", "dev_lp", "urzadzenie", "dev_druk_lp", "okno"}) priv(n);
  dbf::KeepPlace keep(app.ws);
  // the set chooser writes its title over the menu's line
  const ui::KeepTitleRow title(app.ui);

  detail::OptionScope close(app);
  // Eleven table names go with eleven letters in the second string, so the two must be changed
  // together.
  if (!app.rt.OPEN_SET_("DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | CZAS_P | BAZY_KD | DANE_KD | ZESTAWY | "
                        "ZEST_DK | URLOPY",
                        "SSSSSSSSSSS"))
    return;
  close.opened = true;
  if (!suite::OTWARCIE_BW(app.rt, "S")) return;
  if (!app.ws.find("MAIN_2") && !app.rt.OPEN_SET_("MAIN_2", "S")) return;
  app.ws.at("DANEPLAC").setOrder("DP_KOD");
  app.ws.at("CZAS_P").setOrder(2);
  dbf::Area& main = app.ws.select("MAIN");
  main.goTop();
  if (main.eof()) {
    close.wait.close();
    app.message("Baza pracowniko`w jest pusta !");
    return;
  }
  app.vars.assign("kod", Value(3));
  const int pseudoOrder = main.orderOf("NR_PSEUDO");
  const bool pseudo = suite::nrPseudoWidth(app.rt) > 0;
  Value keys = Value::array(), names = Value::array(), cols = Value::array(), heads = Value::array();
  // keys and names are filled in the same sequence: the position chosen in the list of names
  // selects the block that returns the order.
  keys.arr()->push_back(block([] { return Value(2); }));
  keys.arr()->push_back(block([] { return Value(1); }));
  names.arr()->push_back(Value("Alfabetycznie wedl`ug nazwisk"));
  names.arr()->push_back(Value("Rosna`co wedl`ug numero`w    "));
  if (pseudoOrder > 0) {
    keys.arr()->push_back(block([pseudoOrder] { return Value(pseudoOrder); }));
    names.arr()->push_back(Value("Wedl`ug numero`w dodatkowych"));
  }
  // The block keeps only the pointer to the field name, so callers must pass a string literal.
  // MAIN is looked up at each call, and the value comes from the record current at that time.
  auto field = [&app](const char* f) {
    return block([&app, f] {
      dbf::Area* m = app.ws.find("MAIN");
      return m ? m->get(f) : Value();
    });
  };
  cols.arr()->push_back(field("nr_prac"));
  heads.arr()->push_back(Value("Numer"));
  if (pseudo) {
    cols.arr()->push_back(field("nr_pseudo"));
    heads.arr()->push_back(Value("Nr dod."));
  }
  cols.arr()->push_back(field("nazwisko"));
  heads.arr()->push_back(Value("Nazwisko"));
  cols.arr()->push_back(field("imie"));
  heads.arr()->push_back(Value("Imie`"));

  app.ws.select("MAIN");
  Catalogue cat;
  // With no child list the catalogue holds single-valued items only. Multi-valued ones still
  // appear on the form, since loadFormSet reads them separately.
  PRZYG_T_KD(app, cat, nullptr);
  app.vars.assign("extension", Value(".kyc"));
  close.wait.close();

  // The blocks below hold references to this object, so it must outlive the call to GEN.
  FormRun run{app, {}, {}, {}, false};
  if (!run.choose()) return;
  // Drops keys left over from the choice before the next dialog can read them.
  app.ui.console().clearKeyboard();
  // The arguments go by position, and slot 1 is left empty. Slot 14 prepares the device and the
  // set, slot 12 prints one employee, slot 15 closes the device.
  std::vector<Value> args(17);
  args[0] = Value("Wydruk formularzy");
  args[2] = cat.pola;
  args[3] = cat.typy;
  args[4] = cat.naglowki;
  args[5] = keys;
  args[6] = names;
  args[7] = cols;
  args[8] = heads;
  args[9] = block([] { return Value(""); });
  args[10] = block([] { return Value(true); });
  args[11] = block([] { return Value(true); });
  args[12] = block([&run] { return run.printOne(); });
  args[13] = block([] { return Value(false); });
  args[14] = block([&run] { return Value(run.prepare()); });
  args[15] = block([&app, &run] {
    if (run.ready) app.rt.device().DEV_CLOSE();
    return Value();
  });
  args[16] = block([] { return Value(""); });
  // Makes MAIN the selected table again for GEN, whatever the set chooser left selected.
  app.ws.select("MAIN");
  suite::GEN(app.rt, args);
}

}  // namespace reports
