/*
 * Checks how item codes are given out and what a new item writes. A code has three characters: the
 * first two count upwards and the third marks a payroll archive item. NAST_KOD steps to the next
 * code, SZUKAJ_KODU looks for the first free one in DANE_KD, and columnName turns a code into a
 * column name. NOWY_ATR adds a row and its column; addPayrollItem adds a row alone, under the
 * payroll item's own code.
 */
#include <string>
#include <vector>

#include "dictionary/items.hpp"
#include "dictionary/restructure.hpp"
#include "suite/runtime.hpp"
#include "dictionary_fixture.hpp"

namespace dicttest {
namespace {

using dictionary::columnName;
using dictionary::NAST_KOD;
using dictionary::SZUKAJ_KODU;

std::string code(char a, int b, char c = ' ') { return std::string{a, static_cast<char>(b), c}; }

// The successor drops the third character and raises the second. After 255 the first goes up and
// the second starts again at the exclamation mark, 33, so 0 with 255 is followed by 1!. When both
// are 255 the result is empty.
TEST(ItemCodes, SuccessorAndColumnName) {
  EXPECT_EQ(NAST_KOD("05 "), "06 ");
  EXPECT_EQ(NAST_KOD("05!"), "06 ");
  EXPECT_EQ(NAST_KOD(code('0', 255)), "1! ");
  EXPECT_EQ(NAST_KOD(code('0', 255, '!')), "1! ");
  EXPECT_EQ(NAST_KOD(std::string("\xff\xff ")), "");  // nothing after the last code
  // The name is DK and the three bytes in hexadecimal: 0 is 30, character 34 is 22 and the space
  // is 20.
  EXPECT_EQ(columnName(code('0', 34)), "DK302220");
  EXPECT_EQ(columnName("!!!"), "DK212121");
  EXPECT_EQ(columnName(code('1', 255, '!')), "DK31FF21");
}

class CodeAllocation : public DictionaryTest {};

// The search begins after 0!, so the first code given out is 0 with 34. A code with and without
// the exclamation mark at the end counts once, and 1! counts as a normal code after the roll-over.
TEST_F(CodeAllocation, FirstGapInCodeOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> codes;
    std::string expected;
  };
  std::vector<std::string> full;
  for (int c = 34; c <= 255; ++c) full.push_back(code('0', c));
  std::vector<std::string> fullAndNext = full;
  fullAndNext.push_back("1! ");
  const std::vector<Case> cases = {
      {"empty table", {}, code('0', 34)},
      {"gap between", {code('0', 34), code('0', 36)}, code('0', 35)},
      {"after the last", {code('0', 34), code('0', 35)}, code('0', 36)},
      {"first of two gaps", {code('0', 34), code('0', 35), code('0', 37), code('0', 40), code('0', 42)}, code('0', 36)},
      {"roll-over after 255", full, "1! "},
      {"1! is no gap", fullAndNext, code('1', 34)},
      {"payroll pair is one code", {code('0', 34), code('0', 34, '!'), code('0', 35)}, code('0', 36)},
      {"codes below 0! are not walked", {"!AB", "!! "}, code('0', 34)},
      {"gap before a payroll code", {code('0', 34), "10 ", "10!"}, code('0', 35)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "E"));
    // Rows of the previous case would otherwise fill the gaps of this one.
    area("DANE_KD").zap();
    int n = 0;
    for (const auto& k : c.codes) addItem(k, "Dana " + std::to_string(++n));
    EXPECT_EQ(SZUKAJ_KODU(rt().workspace()), c.expected);
    rt().CLOSE_SET_("DANE_KD");
  }
}

// Callers can search while a list is on screen: the selected area, the order and the record are
// those from before the call. The codes 34, 35 and 37 leave 36 free.
TEST_F(CodeAllocation, LeavesAreaOrderAndRecordAsTheyWere) {
  openItemSet();
  addItem(code('0', 34), "Beta");
  addItem(code('0', 35), "Alfa");
  addItem(code('0', 37), "Gamma");
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(3);
  dk.goTo(2);
  rt().workspace().select("ZESTAWY");
  const int sel = rt().workspace().selected();
  EXPECT_EQ(SZUKAJ_KODU(rt().workspace()), code('0', 36));
  EXPECT_EQ(rt().workspace().selected(), sel);
  EXPECT_EQ(dk.order(), 3);
  EXPECT_EQ(dk.recno(), 2u);
}

class NewItems : public DictionaryTest {
protected:
  struct Column {
    bool exists = false;
    char type = ' ';
    int len = 0, dec = 0;
    int pos = 0, count = 0;
  };
  // Reads the structure from the table's file, not through a work area, so the selected area and
  // its record stay put. A missing table is reported by EXPECT and an empty Column, because ASSERT
  // cannot be used in a function that returns a value.
  Column columnOf(const std::string& table, const std::string& name) {
    const suite::CatalogueEntry* e = rt().catalogue().find(table);
    EXPECT_NE(e, nullptr);
    Column c;
    if (!e) return c;
    auto t = dbf::Table::open(rt().catalogue().tableFile(*e), dbf::Share::Shared);
    c.count = static_cast<int>(t->fields().size());
    // fieldIndex counts from 0 and is negative for a missing column, unlike fieldPos of an area,
    // which counts from 1 and gives 0.
    const int i = t->fieldIndex(name);
    if (i < 0) return c;
    const auto& f = t->fields()[static_cast<std::size_t>(i)];
    return {true, f.type, f.len, f.dec, i + 1, c.count};
  }
  std::uint32_t records(const std::string& table) {
    const suite::CatalogueEntry* e = rt().catalogue().find(table);
    auto t = dbf::Table::open(rt().catalogue().tableFile(*e), dbf::Share::Shared);
    return t->recordCount();
  }
};

// The cases share one DANE_KD and so depend on their order: the codes run from 34 to 37. For a
// dictionary item the column is C with length 3, whatever length the item asks for.
TEST_F(NewItems, EachKindGetsItsCodeAndColumn) {
  openItemSet();
  addUserCategory(10, "Jezyki");
  const std::uint32_t employees = records("MAIN_2");
  struct Case {
    const char* what;
    dictionary::NewItem item;
    std::string table;
    std::string code;
    char type;
    int len, dec;
  };
  auto item = [](const char* name, const char* typ, int len, int dec, int kod_b, const char* slow) {
    dictionary::NewItem i;
    i.nazwa = name;
    i.typ = typ;
    i.dlugosc = len;
    i.po_kropce = dec;
    i.kod_b = kod_b;
    i.kod_slow = slow;
    return i;
  };
  const std::vector<Case> cases = {
      {"single", item("Badanie lekarskie", "D", 8, 0, 2, ""), "MAIN_2", code('0', 34), 'D', 8, 0},
      {"single dictionary", item("Miejsce pracy", "C", 14, 0, 1, "D"), "MAIN", code('0', 35), 'C', 3, 0},
      {"multiple", item("Kwota", "N", 10, 2, 10, ""), "KDR_10", code('0', 36), 'N', 10, 2},
      {"multiple dictionary", item("Je`zyk", "C", 14, 0, 10, "J"), "KDR_10", code('0', 37), 'C', 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dictionary::NOWY_ATR(app(), c.item));
    dbf::Area& dk = area("DANE_KD");
    // The checks below read the new row without a seek, so NOWY_ATR must leave DANE_KD selected
    // and on that row.
    EXPECT_EQ(rt().workspace().current(), &dk);
    EXPECT_EQ(dk.get("kod_dk").str(), c.code);
    EXPECT_EQ(core::TRIM(dk.get("atrybut").str()), columnName(c.code));
    EXPECT_EQ(dk.get("kod_b").num(), c.item.kod_b);
    EXPECT_EQ(dk.get("slownik").logical(), !c.item.kod_slow.empty());
    EXPECT_EQ(dk.get("typ_sl").str(), "1");
    EXPECT_TRUE(dk.get("zmiana").logical());
    const Column col = columnOf(c.table, columnName(c.code));
    EXPECT_TRUE(col.exists);
    EXPECT_EQ(col.type, c.type);
    EXPECT_EQ(col.len, c.len);
    EXPECT_EQ(col.dec, c.dec);
  }
  EXPECT_EQ(records("MAIN_2"), employees);
}

// The picture comes from a form field 40 characters wide. Trailing blanks are cut before the
// quotes are added, and a blank picture is stored as blank, not as a pair of quotes.
TEST_F(NewItems, PictureIsStoredQuoted) {
  openItemSet();
  dictionary::NewItem i;
  i.nazwa = "Stawka";
  i.typ = "N";
  i.dlugosc = 8;
  i.po_kropce = 2;
  i.kod_b = 2;
  i.szablon = "99.99" + std::string(35, ' ');
  ASSERT_TRUE(dictionary::NOWY_ATR(app(), i));
  EXPECT_EQ(core::TRIM(area("DANE_KD").get("szablon").str()), "'99.99'");
  i.nazwa = "Stawka 2";
  i.szablon = std::string(40, ' ');
  ASSERT_TRUE(dictionary::NOWY_ATR(app(), i));
  EXPECT_EQ(core::TRIM(area("DANE_KD").get("szablon").str()), "");
}

// The name is cut to 30 characters, which with the ending /W and its space makes 33. A second row
// with the same code is refused.
TEST_F(NewItems, PayrollItemsOwnNoColumnAndAreAddedOnce) {
  openItemSet();
  dictionary::PayrollItem p{"AB", "Dodatek za prace` w godzinach nadliczbowych i nocnych", 0, 500};
  ASSERT_TRUE(dictionary::addPayrollItem(app(), p, false));
  dbf::Area& dk = area("DANE_KD");
  EXPECT_EQ(dk.get("kod_dk").str(), "AB ");
  EXPECT_EQ(core::TRIM(dk.get("nazwa").str()), core::LEFT(p.nazwa, 30) + " /W");
  EXPECT_EQ(core::TRIM(dk.get("atrybut").str()), "");
  EXPECT_EQ(dk.get("dlugosc").num(), 0);
  EXPECT_EQ(dk.get("kod_b").num(), 3);
  EXPECT_EQ(dk.get("zakres_g").num(), 500);
  EXPECT_EQ(dk.order(), 3);

  std::string seen;
  keys->then([&] { seen = screen(); });
  EXPECT_FALSE(dictionary::addPayrollItem(app(), p, false));
  EXPECT_NE(seen.find("Wybrana dana płacowa istnieje już w zbiorze danych kadrowych !"), std::string::npos) << seen;

  // As an archive item the same payroll code is accepted once more, because its third character
  // differs. Its row has length -1 and category 4, where the input item has 0 and 3.
  p.zakres_d = 3;
  p.zakres_g = 1;
  ASSERT_TRUE(dictionary::addPayrollItem(app(), p, true));
  EXPECT_EQ(dk.get("kod_dk").str(), "AB!");
  EXPECT_EQ(dk.get("dlugosc").num(), -1);
  EXPECT_EQ(dk.get("kod_b").num(), 4);
  EXPECT_FALSE(dk.get("edycja").logical());
  EXPECT_FALSE(dictionary::addPayrollItem(app(), p, true));
  // the pair takes one code: the next HR item skips nothing
  EXPECT_EQ(SZUKAJ_KODU(rt().workspace()), code('0', 34));
}

}  // namespace
}  // namespace dicttest
