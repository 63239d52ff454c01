/*
 * Checks what deleting an item does to the item list, the data sets and the category tables.
 * USUN_Z_ZEST is given a code, while USUN_DK works on the current record of DANE_KD and asks
 * through the keyboard, so the answer is queued before the call. The tests open the item tables,
 * add rows, delete, and read the tables back.
 */
#include <string>
#include <vector>

#include "dictionary/items.hpp"
#include "dictionary_fixture.hpp"
#include "suite/runtime.hpp"

namespace dicttest {
namespace {

using Items = std::vector<std::string>;

class ItemDeletion : public DictionaryTest {};

// The four sets hold B1 in the middle, alone, in front and not at all. In set 1 the positions 1,
// 3, 4 left after the removal become 1, 2, 3; set 2 goes because nothing is left in it.
TEST_F(ItemDeletion, DataSetsCloseTheGapAndLoseEmptySets) {
  openItemSet();
  addSet(1, "Cztery", {"A1", "B1", "C1", "D1"});
  addSet(2, "Tylko B", {"B1"});
  addSet(3, "Dwie", {"B1", "C1"});
  addSet(4, "Bez B", {"A1", "C1"});
  rt().workspace().select("DANE_KD");
  const int sel = rt().workspace().selected();
  dictionary::USUN_Z_ZEST(rt().workspace(), "B1");
  EXPECT_EQ(rt().workspace().selected(), sel);
  EXPECT_EQ(setItems(1), (Items{"A1:1", "C1:2", "D1:3"}));
  EXPECT_EQ(setItems(2), Items{});
  EXPECT_EQ(setItems(3), (Items{"C1:1"}));
  EXPECT_EQ(setItems(4), (Items{"A1:1", "C1:2"}));
  EXPECT_TRUE(setExists(1));
  EXPECT_FALSE(setExists(2));
  EXPECT_TRUE(setExists(3));
  EXPECT_EQ(area("ZEST_DK").recCount(), 6u);  // packed
}

// zmiana is false here, as for the first refused item in the next test, but atrybut is empty, so
// there is no column to take out and the deletion goes through.
TEST_F(ItemDeletion, ItemWithoutColumnGoesWithItsDataSetRows) {
  openItemSet();
  addItem("AB ", "Premia /W", 3, "", 0, false, "N");
  addItem("0\" ", "Badanie", 2, "DK302220", 8, true, "D");
  addSet(1, "Jedna", {"AB "});
  addSet(2, "Dwie", {"0\" ", "AB "});
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(2);
  ASSERT_TRUE(dk.seek(Value("AB ")));
  rt().workspace().select("DANE_KD");
  keys->script("\"T\"");
  ASSERT_TRUE(dictionary::USUN_DK(app()));
  dk.setOrder(2);
  EXPECT_FALSE(dk.seek(Value("AB ")));
  EXPECT_FALSE(setExists(1));
  EXPECT_EQ(setItems(2), (Items{"0\":1"}));
}

// The first item has zmiana false, the second a column that is not a DK one; both are refused with
// a message. The third passes, so there the answer N is what keeps the record.
TEST_F(ItemDeletion, RefusedItemsAndTheQuestion) {
  openItemSet();
  addItem("0\" ", "Stala", 2, "DK302220", 8, false, "D");
  addItem("0# ", "Link", 1, "sl_dzial", 3, true);
  addItem("0$ ", "Zwykla", 2, "DK302420", 8, true, "D");
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(2);
  for (const char* kod : {"0\" ", "0# "}) {
    SCOPED_TRACE(kod);
    ASSERT_TRUE(dk.seek(Value(kod)));
    std::string seen;
    keys->then([&] { seen = screen(); });
    EXPECT_FALSE(dictionary::USUN_DK(app()));
    EXPECT_NE(seen.find("Usunięcie tej danej kadrowej jest zabronione !"), std::string::npos) << seen;
    EXPECT_FALSE(dk.deleted());
  }
  ASSERT_TRUE(dk.seek(Value("0$ ")));
  keys->script("\"N\"");
  EXPECT_FALSE(dictionary::USUN_DK(app()));
  EXPECT_FALSE(dk.deleted());
}

TEST_F(ItemDeletion, ColumnLeavesItsTableAndTheRecordsStay) {
  openItemSet();
  dictionary::NewItem a;
  a.nazwa = "Liczba dzieci";
  a.typ = "N";
  a.dlugosc = 2;
  a.kod_b = 2;
  ASSERT_TRUE(dictionary::NOWY_ATR(app(), a));
  dictionary::NewItem b = a;
  b.nazwa = "Wzrost";
  b.dlugosc = 3;
  ASSERT_TRUE(dictionary::NOWY_ATR(app(), b));  // code 0#, column DK302320
  ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "E"));
  dbf::Area& m2 = area("MAIN_2");
  const std::uint32_t count = m2.recCount();
  ASSERT_GT(count, 0u);
  for (m2.goTop(); !m2.eof(); m2.skip()) {
    // Values tied to the record number, 101 in record 1, reveal a rebuild that mixes up rows or
    // columns.
    m2.put("DK302320", Value(static_cast<int>(m2.recno()) + 100));
    // skip(0) writes the changed record out without moving, as in xBase; the loop's own skip then
    // goes on.
    m2.skip(0);
  }
  rt().CLOSE_ONLY_("MAIN_2");
  addSet(1, "Dzieci", {"0\" ", "0# "});

  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(2);
  ASSERT_TRUE(dk.seek(Value("0\" ")));
  rt().workspace().select("DANE_KD");
  keys->script("\"T\"");
  ASSERT_TRUE(dictionary::USUN_DK(app()));
  EXPECT_EQ(setItems(1), (Items{"0#:1"}));

  ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "S"));
  dbf::Area& after = area("MAIN_2");
  EXPECT_EQ(after.fieldPos("DK302220"), 0);
  EXPECT_EQ(after.recCount(), count);
  for (after.goTop(); !after.eof(); after.skip())
    EXPECT_EQ(after.get("DK302320").num(), after.recno() + 100.0);
}

// With its one item column gone the table keeps nr_prac alone and loses its records, unlike MAIN_2
// above. No seek is needed before USUN_DK, since NOWY_ATR leaves DANE_KD on the new row.
TEST_F(ItemDeletion, LastItemOfAUserCategoryEmptiesItsTable) {
  openItemSet();
  addUserCategory(10, "Je`zyki");
  dictionary::NewItem a;
  a.nazwa = "Je`zyk";
  a.typ = "C";
  a.dlugosc = 20;
  a.kod_b = 10;
  ASSERT_TRUE(dictionary::NOWY_ATR(app(), a));
  ASSERT_TRUE(rt().OPEN_SET_("KDR_10", "E"));
  area("KDR_10").appendBlank();
  area("KDR_10").put("nr_prac", Value("00001"));
  area("KDR_10").skip(0);
  rt().CLOSE_ONLY_("KDR_10");
  keys->script("\"T\"");
  ASSERT_TRUE(dictionary::USUN_DK(app()));
  ASSERT_TRUE(rt().OPEN_SET_("KDR_10", "S"));
  EXPECT_EQ(area("KDR_10").fieldCount(), 1);
  EXPECT_EQ(area("KDR_10").recCount(), 0u);
}

}  // namespace
}  // namespace dicttest
