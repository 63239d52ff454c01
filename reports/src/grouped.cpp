// The grouped HR report: the choice of the division dictionary, its column
// catalogue and the dictionary text columns.
#include <algorithm>
#include <optional>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "reports/catalogue.hpp"
#include "option_parts.hpp"
#include "report/generuj.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employees.hpp"
#include "suite/payroll_values.hpp"
#include "suite/reports.hpp"
#include "suite/services.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/pick_list.hpp"
#include "ui/ui.hpp"
#include "vars/store.hpp"

namespace reports {

using core::Value;
using detail::blanks;
using detail::fieldOf;

namespace {

// Blanks around the code are ignored. Besides "1", the values "0", "" and any unknown code also
// fall to the name.
suite::WordText kindOf(std::string_view k) {
  const std::string t = core::ALLTRIM(k);
  if (t == "2") return suite::WordText::Description;
  if (t == "3") return suite::WordText::ZusCode;
  if (t == "4") return suite::WordText::Short;
  return suite::WordText::Name;
}

// SLOWNIK's order, record and filter kept around one library call.
template <class F>
auto aroundDictionary(context::App& app, F f) {
  // Runs f with the dictionary unfiltered and at its top, then restores it. The result of f is
  // complete before the destructors run: back first, as it was declared last, then keep.
  dbf::Area* sl = app.ws.find("SL");
  dbf::KeepPlace keep(app.ws);
  // Without the dictionary area there is no place to save, but f is still called.
  if (!sl) return f();
  const int order = sl->order();
  const std::uint32_t rec = sl->recno();
  const bool eof = sl->eof();
  const std::string filter = sl->filterText();
  // A filter such as the one buildGenZest2 sets would hide rows that f has to find, among them a
  // dictionary's header row.
  sl->clearFilter();
  sl->goTop();
  struct Back {
    dbf::Area* sl;
    int order;
    std::uint32_t rec;
    bool eof;
    std::string filter;
    ~Back() {
      try {
        // The filter is set again from its text alone, so that text must express the whole
        // condition.
        if (!filter.empty()) sl->setFilter(filter);
        // The end-of-file state is reached again by stepping past the last record. Any other place
        // is found by record number, whichever order f left active.
        if (eof) {
          sl->goBottom();
          sl->skip();
        } else {
          sl->goTo(rec);
        }
        sl->setOrder(order);
      } catch (...) {
        // a place that cannot be read back is left where it is
      }
    }
  } back{sl, order, rec, eof, filter};
  return f();
}

}  // namespace

// ---- dictionary text columns

std::string POM_ZAS(context::App& app, std::string_view code, bool full) {
  return aroundDictionary(app, [&] { return suite::Dictionaries(app.rt).NAZ_ZAS(code, full); });
}

// The code comes from POBSLOWO and goes straight to NAZ_ZAS, inside one saved place, so the
// dictionary is restored once after both calls.
std::string GET_ZAS(context::App& app, std::string_view letter) {
  return aroundDictionary(app, [&] {
    suite::Dictionaries d(app.rt);
    return d.NAZ_ZAS(d.POBSLOWO(5, 37, 10, letter), true);
  });
}

std::string POM_ZAS_1(context::App& app, std::string_view code, std::string_view kind, long width) {
  return aroundDictionary(app, [&] { return suite::Dictionaries(app.rt).SLOW_OPIS(code, kindOf(kind), width); });
}

// Like POM_ZAS_1, but the code is first obtained from POBSLOWO for the given dictionary letter.
// The kind goes through kindOf, so an unknown one yields the name.
std::string GET_ZAS_1(context::App& app, std::string_view letter, std::string_view kind, long width) {
  return aroundDictionary(app, [&] {
    suite::Dictionaries d(app.rt);
    return d.SLOW_OPIS(d.POBSLOWO(5, 37, 10, letter), kindOf(kind), width);
  });
}

// ---- SLPOLE

namespace {

// Screen edges in the order top, left, bottom, right. The brace lists passed to pickFrom depend on
// this order.
struct Box {
  int top, left, bottom, right;
};

// A pick list in its window (frame), the texts in the list's rectangle;
// the item chosen, 0 on Esc.
int pickFrom(context::App& app, const Box& frame, int style, const char* title, const Box& list,
             const std::vector<std::string>& texts) {
  ui::TextChoice c;
  c.style = style;
  c.top = frame.top;
  c.left = frame.left;
  c.bottom = frame.bottom;
  c.right = frame.right;
  c.title = title;
  c.set = ui::kSetChoice;
  c.listTop = list.top;
  c.listLeft = list.left;
  c.listBottom = list.bottom;
  c.listRight = list.right;
  c.rows = texts;
  return ui::pickText(app.ui, c);
}

}  // namespace

// Returns the kind of dictionary text as a code that kindOf understands, or "0" when the list is
// left with Esc.
std::string SLPOLE(context::App& app) {
  std::vector<std::string> labels;
  for (const char* l : {"Skro`t      ", "Nazwe`      ", "Pel`ny opis ", "Kod ZUS     "}) labels.emplace_back(l);
  // two columns wider on each side than the list needs, so that the title
  // fits the frame
  const int k = pickFrom(app, {12, 19, 18, 53}, ui::kStyleDialog, "Dla sl`ownika podzial`u drukowac`:", {14, 23, 17, 49},
                         labels);
  // The list order differs from the code order, so the row is translated here: row 1, the short
  // name, gives "4" and row 2, the name, gives "1". A change to the labels must be matched here
  // and in kindOf.
  static const char* const kinds[] = {"4", "1", "2", "3"};
  if (k >= 1 && k <= 4) return kinds[k - 1];
  ui::KOM3(app.ui, " W zestawieniu be`dzie ux`yte ustawienie zapisane w bazie danych kadrowych !", 0, 0, 4);
  // With "0" addDictionaryText uses each item's own kind from typ_sl instead of one common kind
  // for the division.
  return "0";
}

// ---- PrzygTabGen

namespace {

// One DANE_KD item as the catalogue needs it.
struct GenItem {
  // baza and atrybut keep their field padding, while tb and col are the trimmed forms of the same
  // names.
  int kodB = 0;
  std::string baza, atrybut, tb, col, nazwa, typ, letter, typSl, kodDk, codeText;
  bool bound = false, isDivision = false;
  int len = 0, dec = 0;
  int zakresD = 0, zakresG = 0;  // kod_b 4: the range of months
};

// Where an item's first column goes: among the leading-dictionary columns
// (once per dictionary), or among the main ones at mainHeading.
struct GenPlace {
  // When shared is set the dictionary already has its column and the item adds no second one.
  // mainHeading has a meaning just when leading is false.
  bool leading = false, shared = false;
  std::size_t mainHeading = 0;
};

// Collects the columns in four parallel lists: value, descriptor, heading and children. Main
// columns go straight into cat_, leading ones into lead_, and an index must mean the same column
// in all four lists. Call addStatus, then addItem for each item, then addSignature; sortColumns
// merges the two sets and runs once, as lead_ is not emptied.
class TabGen {
public:
  TabGen(context::App& app, Catalogue& cat, dbf::Area& sl, dbf::Area* dp, std::string_view slownik,
         std::string_view kind)
      : app_(app), cat_(cat), sl_(sl), dp_(dp), dict_(app.rt),
        division_(slownik.empty() ? ' ' : slownik[0]), chosen_(core::ALLTRIM(kind)), etat_(app.text("kod_etat")) {}

  char division() const { return division_; }
  void addStatus();
  void addItem(const GenItem& it);
  void addSignature();
  void sortColumns();
  void publishPayrollCodes();

private:
  GenPlace placeHeading(const GenItem& it);
  void addFirst(const GenItem& it, const GenPlace& at, Value& leadList, Value& mainList, Value v);
  void addPayrollValue(const GenItem& it, const GenPlace& at);
  bool addDictionaryText(const GenItem& it, const GenPlace& at);
  bool addPlainValue(const GenItem& it, const GenPlace& at);
  std::string descriptor(const GenItem& it, bool leave);

  context::App& app_;
  Catalogue& cat_;
  Catalogue lead_;  // leading-dictionary columns
  dbf::Area& sl_;
  dbf::Area* dp_;
  suite::Dictionaries dict_;
  const char division_;
  const std::string chosen_, etat_;
  // These three grow together, one entry for each kod_b 3 item, and are published as parallel
  // arrays.
  std::vector<Value> kod_, kwota_, dlug_;  // payroll items taken
};

GenItem readItem(dbf::Area& dk, int kodB, std::string baza, char division) {
  GenItem it;
  it.kodB = kodB;
  it.baza = std::move(baza);
  it.atrybut = dk.text("atrybut");
  it.tb = core::ALLTRIM(it.baza);
  it.col = core::ALLTRIM(it.atrybut);
  it.nazwa = dk.text("nazwa");
  it.typ = core::ALLTRIM(dk.text("typ"));
  it.bound = core::flagOr(dk.get("slownik"));
  it.letter = dk.text("kod_slow").substr(0, 1);
  it.typSl = core::ALLTRIM(dk.text("typ_sl"));
  // An item belongs to the division when it is bound to a dictionary and its letter equals the
  // division's. An empty letter is ruled out before its first character is read.
  it.isDivision = it.bound && !it.letter.empty() && it.letter[0] == division;
  it.len = static_cast<int>(dk.number("dlugosc"));
  it.dec = static_cast<int>(dk.number("po_kropce"));
  it.kodDk = dk.text("kod_dk");
  it.codeText = it.kodDk;
  // Each quote is replaced by one control character, so codeText keeps the length of kodDk. kodDk
  // stays as read, since it is the one used for seeking.
  std::replace(it.codeText.begin(), it.codeText.end(), '"', '\x1e');
  std::replace(it.codeText.begin(), it.codeText.end(), '\'', '\x1f');
  if (kodB == 4) {
    it.zakresD = static_cast<int>(dk.number("zakres_d"));
    it.zakresG = static_cast<int>(dk.number("zakres_g"));
  }
  return it;
}

void TabGen::addStatus() {
  cat_.add(nativeBlock("{|| alltrim (str (main->status, 3))}",
                       [&app = app_] {
                         const Value s = fieldOf(app.ws, "MAIN", "status");
                         // A status that is not a number is shown as 0.
                         return Value(core::ALLTRIM(core::STR(s.isNumber() ? s.num() : 0, 3, 0)));
                       }),
           "0S1", core::PADR(" Status", 35));
}

// The item's heading: a dictionary whose WART ends in 1 or 3 leads, its
// heading once, the division's first; any other item heads a main column.
GenPlace TabGen::placeHeading(const GenItem& it) {
  GenPlace at;
  if (it.bound) {
    // The item loop continues after this, so the dictionary's place is kept around the seek.
    dbf::KeepPlace keep(sl_);
    // The letter followed by two blanks is the key of the dictionary's header row. The seek relies
    // on the SLKOD order that PrzygTabGen sets.
    if (sl_.seek(Value(it.letter + "  "))) {
      const std::string wart = core::TRIM(sl_.text("wart"));
      // For example "21" leads because it ends in 1, while "2" or an empty WART does not.
      at.leading = !wart.empty() && (wart.back() == '1' || wart.back() == '3');
      if (at.leading) {
        // The heading is built from the dictionary's own row, not from the item, so a second item
        // of the same dictionary yields the same text and is found as shared.
        const std::string h = " " + sl_.text("skrot") + " - " + blanks(sl_.text("nazwa")) + " ";
        const auto& heads = *lead_.naglowki.arr();
        at.shared = std::any_of(heads.begin(), heads.end(), [&](const Value& v) { return v.str() == h; });
        if (!at.shared) {
          auto ins = [&](Value& l, Value v) {
            if (it.isDivision) l.arr()->insert(l.arr()->begin(), std::move(v));
            else l.arr()->push_back(std::move(v));
          };
          ins(lead_.naglowki, Value(h));
          ins(lead_.dzieci, Value(" 0|"));
        }
      }
    }
  }
  if (!at.leading) {
    // The heading goes in before the value and the descriptor. Its index is remembered because
    // addPlainValue may have to rewrite it: with 5 headings already there, the new one has index
    // 5.
    cat_.naglowki.arr()->push_back(Value(" " + blanks(it.nazwa) + " "));
    cat_.dzieci.arr()->push_back(Value(" 0|"));
    at.mainHeading = cat_.naglowki.arr()->size() - 1;
  }
  return at;
}

// A part of the item's first column where its heading went: nothing for a
// leading dictionary already shown.
void TabGen::addFirst(const GenItem& it, const GenPlace& at, Value& leadList, Value& mainList, Value v) {
  if (at.leading && !at.shared) {
    // The same front or back choice as for the heading in placeHeading; if the two differed,
    // values and headings would no longer line up.
    if (it.isDivision) leadList.arr()->insert(leadList.arr()->begin(), std::move(v));
    else leadList.arr()->push_back(std::move(v));
  } else if (!at.leading) {
    mainList.arr()->push_back(std::move(v));
  }
}

// A payroll value (kod_b 3) or a range of months of it (kod_b 4); the
// single values are listed for the report.
void TabGen::addPayrollValue(const GenItem& it, const GenPlace& at) {
  std::optional<std::pair<int, int>> months;
  if (it.kodB == 4) {
    months.emplace(it.zakresD, it.zakresG);
  } else {
    // Listed even when the column itself is dropped as shared, because the list is of payroll
    // items and not of columns.
    kod_.emplace_back(it.kodDk);
    bool amount = false;
    // DANEPLAC is optional; without it, or without a matching record, the flag is false. The seek
    // uses the first two characters of the code and needs the order on that code, which GEN_ZEST2
    // sets.
    if (dp_) {
      dbf::KeepPlace dpPlace(*dp_);
      amount = dp_->seek(Value(it.kodDk.substr(0, 2))) && core::flagOr(dp_->get("kwota_p"));
    }
    kwota_.emplace_back(amount);
    dlug_.emplace_back(false);
  }
  addFirst(it, at, lead_.pola, cat_.pola, detail::payrollBlock(app_, it.kodDk, it.codeText, months));
}

// A dictionary item's text of the chosen kind; the work-time fraction's
// dictionary adds its decimal form. True when it did.
bool TabGen::addDictionaryText(const GenItem& it, const GenPlace& at) {
  // The kind the operator chose applies to the division's own items. With "2" chosen, a division
  // item shows its description while an item of another dictionary keeps its typ_sl.
  const bool own = chosen_ == "0" || !it.isDivision;
  const std::string k = own ? it.typSl : chosen_;
  // the item's own kind is fitted to the dictionary's usual width
  const std::string width = own ? dict_.SLOW_DLUGOSC() : dict_.SLOW_DLUGOSC(kindOf(k));
  addFirst(it, at, lead_.pola, cat_.pola, detail::dictionaryValue(app_, it.baza, it.atrybut, k, width));
  // The extra column is added just when kod_etat is a single character equal to the item's letter.
  if (etat_.size() != 1 || etat_ != it.letter) return false;
  // The decimal column goes among the main ones even if the text column leads. Three lists are
  // extended here; addItem adds the matching descriptor when this returns true.
  cat_.naglowki.arr()->push_back(Value(" " + blanks(core::ALLTRIM(it.nazwa)) + "(dziesie`tnie)"));
  cat_.dzieci.arr()->push_back(Value(" 0|"));
  cat_.pola.arr()->push_back(detail::fieldValue(app_, detail::FieldForm::Fraction, it.tb, it.col));
  return true;
}

// A field's value; a leave item's minutes are shown in hours, then in days.
// True for a leave item.
bool TabGen::addPlainValue(const GenItem& it, const GenPlace& at) {
  // Values are pushed straight into the main list, since an item not bound to a dictionary never
  // leads.
  const std::string &baza = it.baza, &atrybut = it.atrybut;
  using detail::FieldForm;
  bool leave = false;
  Value b;
  const std::size_t paren = atrybut.find('(');
  // The block's text still shows the call, with the item's length as its argument: a column "F("
  // of length 8 gives "{|| F( 8)}".
  if (paren != std::string::npos) {
    // a call written in the item's column name is not run: the value is empty
    b = nativeBlock("{|| " + core::ALLTRIM(atrybut.substr(0, paren + 1) + core::STR(it.len, 2, 0) + ")") + "}",
                    [] { return Value(); });
  } else if (core::ALLTRIM(it.nazwa) == "Numer") {
    b = detail::fieldValue(app_, FieldForm::Number, baza, atrybut);
  } else if (it.typ == "L") {
    b = detail::fieldValue(app_, FieldForm::Plain, baza, atrybut);
  } else if (suite::CZY_U_WYPOCZ(app_.rt, it.tb, it.col)) {
    // One item becomes two columns. The heading already placed is renamed for the hours, and a
    // second heading is added for the days.
    leave = true;
    b = detail::fieldValue(app_, FieldForm::Hours, baza, atrybut);
    const std::string base = " " + blanks(core::ALLTRIM(it.nazwa));
    cat_.naglowki.arr()->at(at.mainHeading) = Value(base + " (Godz) ");
  } else {
    b = detail::fieldValue(app_, FieldForm::Plain, baza, atrybut);
  }
  // The hours go in before the days, the order in which addItem adds their two descriptors.
  cat_.pola.arr()->push_back(b);
  if (leave) {
    cat_.pola.arr()->push_back(detail::fieldValue(app_, FieldForm::Days, baza, atrybut));
    cat_.naglowki.arr()->push_back(Value(" " + blanks(core::ALLTRIM(it.nazwa)) + " (Dni) "));
    cat_.dzieci.arr()->push_back(Value(" 0|"));
  }
  return leave;
}

// The column's descriptor: division flag, type and width, the picking
// function of the employee's number and name.
std::string TabGen::descriptor(const GenItem& it, bool leave) {
  // Builds strings such as "0N6 2": no division, numeric, width 6, 2 decimals. A dictionary item
  // is of type C whatever its own type is.
  std::string d = std::string(it.isDivision ? "1" : "0") + (it.bound ? "C" : it.typ);
  if (it.bound) {
    const std::string k = it.isDivision ? chosen_ : "";
    const std::string w1 = core::ALLTRIM(it.isDivision ? dict_.SLOW_DLUGOSC(kindOf(k)) : dict_.SLOW_DLUGOSC());
    // The letter is written as a character code, so A becomes chr(65) and a quote needs no
    // escaping. The kind stands without quotes and so arrives as a number, which the registered
    // get_zas_1 turns back into text.
    d += w1 + " ;get_zas_1( chr(" +
         std::to_string(static_cast<unsigned char>(it.letter.empty() ? ' ' : it.letter[0])) + "), " + it.typSl +
         ", " + w1 + " )";
  } else if (it.kodB == 3 || it.kodB == 4) {
    // Width 12 with 2 decimals, in the same layout as the numeric fields below.
    d += "122";
  } else if (it.typ == "N" || it.typ == "C") {
    // Leave shown in hours needs more room: length 4 without decimals becomes "0N9 2". A two-digit
    // width fills the padding, so width 12 gives "0N122".
    d += core::ALLTRIM(core::STR(it.len + (leave ? 5 : 0), 2, 0));
    if (it.typ == "N") d = core::PADR(d, 4) + std::to_string(std::clamp(it.dec + (leave ? 2 : 0), 0, 9));
  }
  const std::string tn = core::ALLTRIM(it.nazwa);
  // These three are recognised by the item's name. Both number columns replace the whole
  // descriptor, while the surname keeps its own and gains a picker. The functions named must stay
  // registered under these names.
  if (tn == "Numer") d = "0N5 0 \"99999\"; wyb_prac_1 ( ) $";
  else if (tn == "Nazwisko") d += " ; wyb_prac_2 ( )";
  else if (tn == "Numer dodatkowy")
    d = "0C" + core::PADR(std::to_string(suite::nrPseudoWidth(app_.rt)), 2) + "0; wyb_nr_ps ( ) $";
  return d;
}

void TabGen::addItem(const GenItem& it) {
  // The heading comes first because the value methods need to know where the column goes.
  const GenPlace at = placeHeading(it);
  bool leave = false, fraction = false;
  // A payroll item is tested first, so it is handled as one even if it is also bound to a
  // dictionary.
  if (it.kodB == 3 || it.kodB == 4) addPayrollValue(it, at);
  else if (it.bound) fraction = addDictionaryText(it, at);
  else leave = addPlainValue(it, at);
  addFirst(it, at, lead_.typy, cat_.typy, Value(descriptor(it, leave)));
  // The days column and the decimal column each get their own descriptor here, after the first
  // one, which keeps the descriptors level with the values and headings.
  if (leave) cat_.typy.arr()->push_back(Value(std::string("0") + it.typ + "8" + (it.typ == "N" ? " 2" : "")));
  if (fraction) cat_.typy.arr()->push_back(Value("0N102 "));
}

void TabGen::addSignature() { detail::addSignature(cat_); }

// The main columns sorted by heading (display form, plain byte comparison),
// the leading ones first.
void TabGen::sortColumns() {
  struct Col {
    Value p, t;
    std::string h;
    Value c;
  };
  // Each column is gathered into one record so that its four parts move together. This needs all
  // four lists to be of equal length.
  std::vector<Col> cols;
  for (std::size_t i = 0; i < cat_.size(); ++i)
    cols.push_back({cat_.pola.arr()->at(i), cat_.typy.arr()->at(i), cat_.naglowki.arr()->at(i).str(),
                    cat_.dzieci.arr()->at(i)});
  // Stable, so columns with equal headings keep the order in which they were added.
  std::stable_sort(cols.begin(), cols.end(), [](const Col& a, const Col& b) {
    return core::P_(a.h, core::CodePage::Cp852) < core::P_(b.h, core::CodePage::Cp852);
  });
  Catalogue out;
  // Leading columns are not sorted; they keep the order built in placeHeading, with the division's
  // first.
  for (std::size_t i = 0; i < lead_.pola.arr()->size(); ++i)
    out.add(lead_.pola.arr()->at(i), lead_.typy.arr()->at(i).str(), lead_.naglowki.arr()->at(i).str(),
            lead_.dzieci.arr()->at(i).str());
  for (const Col& c : cols) out.add(c.p, c.t.str(), c.h, c.c.str());
  // The contents are exchanged inside the existing arrays, so cat_ keeps its own array objects.
  cat_.pola.arr()->swap(*out.pola.arr());
  cat_.typy.arr()->swap(*out.typy.arr());
  cat_.naglowki.arr()->swap(*out.naglowki.arr());
  cat_.dzieci.arr()->swap(*out.dzieci.arr());
}

void TabGen::publishPayrollCodes() {
  // The count equals the length of each of the three arrays that follow.
  app_.vars.assign("maxfaceta", Value(static_cast<int>(kod_.size())));
  app_.vars.assign("dplac_kod", Value::array(kod_));
  app_.vars.assign("dplac_kwota", Value::array(kwota_));
  app_.vars.assign("dplac_dlug", Value::array(dlug_));
}

}  // namespace

void PrzygTabGen(context::App& app, Catalogue& cat, std::string_view slownik, std::string_view kind) {
  dbf::KeepPlace keep(app.ws);
  dbf::Area* sl = app.ws.find("SL");
  dbf::Area* dk = app.ws.find("DANE_KD");
  dbf::Area* bk = app.ws.find("BAZY_KD");
  dbf::Area* dp = app.ws.find("DANEPLAC");
  // DANEPLAC is not required here. If one of the other three is not open, the catalogue and T_Glob
  // stay untouched.
  if (!sl || !dk || !bk) return;
  dbf::KeepPlace slPlace(*sl);
  sl->setOrder("SLKOD");
  TabGen gen(app, cat, *sl, dp, slownik, kind);
  suite::PayrollValues pv(app.rt);

  // T_Glob is made an array on first use and gains one entry per call. buildGenZest2 later hands
  // it to the report as its lists.
  Value& tglob = app.var("T_Glob");
  if (!tglob.isArray()) tglob = Value::array();
  tglob.arr()->push_back(app.get("tbl_stat"));

  gen.addStatus();
  dk->setOrder(3);
  bk->setOrder("BK_KOD");
  detail::WaitBox wait(app);
  // the items of single values; those of several values are left out
  for (dk->goTop(); !dk->eof(); dk->skip()) {
    const int kodB = static_cast<int>(dk->number("kod_b"));
    // A kod_b with no entry in BAZY_KD does not drop the item; it is added with an empty baza.
    const bool haveCat = bk->seek(Value(kodB));
    if (haveCat && core::flagOr(bk->get("wiele"))) continue;
    gen.addItem(readItem(*dk, kodB, haveCat ? bk->text("baza") : std::string(), gen.division()));
  }
  // The signature is added before the sort, so whatever it puts into the catalogue is sorted with
  // the main columns. The status column added first is sorted as well.
  gen.addSignature();
  gen.sortColumns();
  gen.publishPayrollCodes();
}

// ---- division dictionaries

std::vector<Division> divisionDictionaries(context::App& app) {
  // The dictionaries are found through MAIN's index tags: one that begins with SL_ names a
  // dictionary by its short name. Tag "SL_ABC" leads to a search for "ABC" in the SLSKROT order.
  std::vector<Division> out;
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* sl = app.ws.find("SL");
  if (!main || !sl) return out;
  dbf::KeepPlace keep(*sl);
  sl->setOrder("SLSKROT");
  const int count = app.rt.INDEX_COUNT_("MAIN");
  for (int n = 1; n <= count; ++n) {
    const std::string tag = app.rt.INDEX_NAME_("MAIN", n);
    if (core::UPPER(tag).rfind("SL_", 0) != 0) continue;
    const std::string skrot = tag.substr(3);
    Division d;
    d.order = main->orderOf(tag);
    // A soft seek may stop at the next higher key, so just a search that runs off the end is
    // refused. The code and field name below are taken from the record found, not from the tag.
    if (d.order <= 0 || !sl->seek(Value(skrot), dbf::SeekMode::Soft) || sl->eof()) continue;
    d.kod = sl->text("kod");
    d.field = "SL_" + core::ALLTRIM(sl->text("skrot"));
    out.push_back(d);
  }
  return out;
}

void buildGenZest2(context::App& app, const Division& div, std::string_view kind, ReportCall& call) {
  Catalogue& cat = call.cat;
  PrzygTabGen(app, cat, div.kod, kind);
  // the operator's rights are read while the dictionaries' header rows are
  // still visible: the filter below hides them
  auto rights = std::make_shared<suite::DivisionRights>(suite::divisionRights(app.rt, app.rt.operatorName()));
  dbf::Area& sl = app.ws.select("SL");
  sl.setOrder(2);
  const char letter = div.kod.empty() ? ' ' : div.kod[0];
  // The letter may itself be an apostrophe; the text is then quoted with double quotes.
  const char q = letter == '\'' ? '"' : '\'';
  // For letter A this accepts "A12" and rejects "A  ", the header row. The function below makes
  // the same test on the record directly, so a change to one must be made to both.
  const std::string text = std::string("left( sl->kod, 1 ) == ") + q + letter + q + " .and. !( right( sl->kod, 2 ) == " + q +
                           "  " + q + " )";
  dbf::Expr filter;
  filter.text = text;
  filter.fn = [&sl, letter] {
    const std::string k = sl.text("kod");
    return Value(!k.empty() && k[0] == letter && !(k.size() >= 3 && k.substr(1, 2) == "  "));
  };
  sl.setFilter(filter);
  sl.goTop();
  dbf::Area* main = app.ws.find("MAIN");
  // MAIN must be open here. A division from divisionDictionaries implies that, as it returns none
  // without MAIN.
  main->setOrder(div.order);
  main->goTop();
  dbf::Area* m2 = app.ws.find("MAIN_2");
  if (m2) m2->setOrder(1);
  // The field name and the order are copied for the blocks, which run later and must not depend on
  // div.
  const std::string field = div.field;
  report::Source& s = call.source;
  s.area = sl.number();
  s.title = "Drukowanie zestawien` kadrowych";
  // The blocks pair with the names below by position: the first name goes with order 2, the second
  // with order 1.
  s.orderBlocks = {nativeBlock("{|| 2}", [] { return Value(2); }), nativeBlock("{|| 1}", [] { return Value(1); })};
  s.orderNames = {"Wg skro`tu sl`ownika", "Wg kodu sl`ownika"};
  using detail::FieldForm;
  s.listBlocks = {detail::fieldValue(app, FieldForm::Plain, "sl", "skrot"),
                  detail::fieldValue(app, FieldForm::Plain, "sl", "nazwa"),
                  detail::fieldValue(app, FieldForm::Plain, "sl", "mnemo")};
  s.listHeadings = {"Skro`t", "Nazwa", "Opis"};
  s.startBlock = nativeBlock("{|| ''}", [] { return Value(""); });
  s.endBlock = nativeBlock("{|| .T.}", [] { return Value(true); });
  call.initial.columns = {{1, 0, false, {}}};  // the first column alone
  const int order = div.order;
  // przygsl: an entry is printed when its first employee has a MAIN_2 record
  s.rowFunction = nativeBlock("{|| przygsl()}", [&app, order, field] {
    dbf::Area* m = app.ws.find("MAIN");
    dbf::Area* m2 = app.ws.find("MAIN_2");
    const Value kod = fieldOf(app.ws, "SL", "kod");
    // "T" means the entry is left out and NIL means it is printed; the employee test below uses
    // the same convention.
    if (!m || !m2 || !kod.isString()) return Value("T");
    m->setOrder(order);
    // The field is compared after the seek, so a key that matches just in part does not count as
    // an employee of this entry.
    if (!m->seek(kod) || m->text(field) != kod.str()) return Value("T");
    return m2->seek(m->get("nr_prac")) ? Value() : Value("T");
  });
  // przygmain: an employee is printed when he has a MAIN_2 record (which the
  // seek makes current) and the operator may see him
  s.childFunction = nativeBlock("{|| przygmain()}", [&app, rights] {
    dbf::Area* m = app.ws.find("MAIN");
    dbf::Area* m2 = app.ws.find("MAIN_2");
    if (!m || !m2 || m->eof()) return Value("T");
    if (!m2->seek(m->get("nr_prac"))) return Value("T");
    return suite::SPRMAINUPR(app.rt, *rights) ? Value() : Value("T");
  });
  // the employees as the rows, grouped by their division's entry
  s.childRows = true;
  // The link between the levels: the employee's division field on one side, the dictionary code on
  // the other.
  s.children.push_back({"main", detail::fieldValue(app, FieldForm::Plain, "main", field),
                        detail::fieldValue(app, FieldForm::Plain, "sl", "kod")});
  // Read after PrzygTabGen, which has added its entry to T_Glob by then.
  s.lists = app.get("T_Glob");
  call.extension = ".kd2";
}

namespace {

// wyb_slownik: the division dictionary chosen in a list ("" none).
std::string chooseDivision(context::App& app, const std::vector<Division>& divs, Division& chosen) {
  // An empty result covers both no dictionaries and Esc; chosen is changed just when a row was
  // picked.
  if (divs.empty()) {
    app.message("Brak slowniko`w podzial`u !");
    return {};
  }
  dbf::KeepPlace keep(app.ws);
  std::vector<std::string> texts;
  dbf::Area* sl = app.ws.find("SL");
  for (const Division& d : divs) {
    // Place and order are restored after each division, so one search does not affect the next.
    dbf::KeepPlace at(*sl);
    sl->setOrder("SLKOD");
    sl->seek(Value(d.kod));
    // the short name as wide on the screen as its field
    const std::string skrot = sl->text("skrot");
    // Padding by display width rather than by bytes keeps the dashes in one column when the name
    // holds accented letters.
    texts.push_back(core::padRightDisplay(skrot, static_cast<long>(skrot.size())) + " - " + sl->text("nazwa"));
  }
  // The list starts at row 15, so 3 dictionaries end at row 17. From six on it stays at row 20 and
  // shows six rows at a time; the frame is one row lower.
  const int bound = std::min(14 + static_cast<int>(divs.size()), 20);
  const int k = pickFrom(app, {13, 17, bound + 1, 62}, -2, "Wskax` sl`ownik podzial`u", {15, 19, bound, 61}, texts);
  if (k < 1) return {};
  chosen = divs[static_cast<std::size_t>(k - 1)];
  return chosen.kod;
}

}  // namespace

void GEN_ZEST2(context::App& app) {
  // Opened before reportVariables, so that the variables created during the report belong to this
  // frame.
  vars::Store::Frame frame(app.vars);
  detail::reportVariables(app, Value(3), Value(".kd2"));
  dbf::KeepPlace keep(app.ws);
  if (app.rt.BLOKADA(1)) return;
  detail::OptionScope scope(app);
  scope.dictionaryFilter = true;
  // One mode letter for each of the ten names; both strings must be changed together.
  if (!app.rt.OPEN_SET_(" DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | BAZY_KD | DANE_KD | URLOPY | MAIN_2 | SKARBOWY ",
                        "SSSSSSSSSS"))
    return;
  // Set just after all files have opened, so the return above leaves it unset.
  scope.opened = true;
  // addPayrollValue seeks by payroll code and depends on this order.
  app.ws.at("DANEPLAC").setOrder("DP_KOD");
  scope.wait.close();
  Division div;
  if (chooseDivision(app, divisionDictionaries(app), div).empty()) return;
  // Esc here does not cancel the report; it goes on with kind "0".
  const std::string kind = SLPOLE(app);
  ReportCall call;
  buildGenZest2(app, div, kind, call);
  app.ws.select("SL");
  report::Host host = suite::reportHost(app.rt);
  // The lambda refers to the local call, which must therefore live until GENERUJ returns. The
  // blocks inside it likewise use the areas opened above.
  report::GENERUJ(host, [&call] { return call.request(); });
}

}  // namespace reports
