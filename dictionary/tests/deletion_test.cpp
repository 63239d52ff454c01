#include <string>
#include <vector>

#include "dictionary/items.hpp"
#include "dictionary_fixture.hpp"
#include "suite/runtime.hpp"

namespace dicttest {
namespace {

using Items = std::vector<std::string>;

class ItemDeletion : public DictionaryTest {};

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

}  // namespace
}  // namespace dicttest
