#include "suite/catalogue.hpp"

#include "suite_fixture.hpp"

namespace {

using suitetest::SuiteDir;
namespace fs = std::filesystem;

TEST(SplitList, BlanksAndEmptyEntries) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"MAIN | SLOWNIK | CZAS_P", {"MAIN", "SLOWNIK", "CZAS_P"}},
      {"A|B", {"A", "B"}},
      {"A| B|  C ", {"A", "B", "C"}},
      {"CZAS_P||", {"CZAS_P"}},
      {"", {}},
      {" | ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(suite::splitList(c.text), c.want) << c.text;
  EXPECT_EQ(suite::splitList("A||B", true), (std::vector<std::string>{"A", "", "B"}));
}

class CatalogueTest : public SuiteDir {};

TEST_F(CatalogueTest, FindsTablesByNameAnyCase) {
  makeSuite({"STATUS", "SLOWNIK", "RAPORT", "MAIN"}, false);
  suite::Catalogue cat(root_);
  const suite::CatalogueEntry* sl = cat.find("  slownik ");
  ASSERT_NE(sl, nullptr);
  EXPECT_EQ(sl->name, "SLOWNIK");
  EXPECT_EQ(sl->alias, "SL");
  EXPECT_EQ(cat.pathText(sl->pathNumber), "MERVO\\");
  EXPECT_EQ(sl->tags, (std::vector<std::string>{"SLKOD", "SLSKROT"}));  // written with "| "
  EXPECT_EQ(sl->keys, (std::vector<std::string>{"kod", "skrot"}));
  EXPECT_FALSE(sl->memo);
  ASSERT_NE(cat.find("main"), nullptr);
  EXPECT_TRUE(cat.find("main")->memo);
  EXPECT_EQ(cat.find("raport")->pathNumber, 1);
  EXPECT_EQ(cat.pathText(1), "");
  EXPECT_EQ(cat.find("NOSUCH"), nullptr);
  EXPECT_EQ(cat.find(""), nullptr);
}

TEST_F(CatalogueTest, DirectoryNumbers) {
  makeSuite({}, false);
  suite::Catalogue cat(root_);
  // record k of the directory list is directory k + 1; only |n| counts
  for (int n : {0, 1, -1}) EXPECT_EQ(cat.pathText(n), "") << n;
  EXPECT_EQ(cat.pathText(2), "MERVO\\");
  EXPECT_EQ(cat.pathText(3), "SPEC\\");
  EXPECT_EQ(cat.pathText(-3), "SPEC\\");
  EXPECT_EQ(cat.pathText(99), "");
  fs::create_directories(root_ / "Spec");
  EXPECT_EQ(cat.directory(3), (root_ / "Spec").string() + "/");
  EXPECT_EQ(cat.directory(1), root_.string() + "/");
}

TEST_F(CatalogueTest, MissingCatalogueIsEmpty) {
  suite::Catalogue cat(root_);
  EXPECT_TRUE(cat.entries().empty());
  EXPECT_EQ(cat.find("MAIN"), nullptr);
}

TEST_F(CatalogueTest, AddAndRemoveSeenByOtherReaders) {
  makeSuite({"STATUS"}, false);
  suite::Catalogue reader(root_);
  ASSERT_EQ(reader.find("KDR_12"), nullptr);
  auto rt = runtime();
  EXPECT_TRUE(rt->ADD_DBF_("KDR_12", "KDR_12", 75, "KDR_12", "nr_prac", 7));
  const suite::CatalogueEntry* e = reader.find("kdr_12");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->alias, "KDR_12");
  EXPECT_EQ(e->tags, std::vector<std::string>{"KDR_12"});
  EXPECT_EQ(e->keys, std::vector<std::string>{"nr_prac"});
  EXPECT_EQ(reader.pathText(e->pathNumber), "ZUNTA\\");
  EXPECT_EQ(e->priority, 75);
  EXPECT_EQ(rt->BASE_NUMBER_("KDR_12"), e->number);
  EXPECT_EQ(rt->PATH_TO_DBF_(e->number), (root_ / "zunta").string() + "/");
  EXPECT_EQ(rt->PATH_TO_DBF_(std::string_view(" kdr_12")), "ZUNTA\\");
  EXPECT_EQ(rt->INDEX_COUNT_("KDR_12"), 1);
  EXPECT_EQ(rt->INDEX_NAME_("KDR_12", 1), "KDR_12");
  EXPECT_EQ(rt->INDEX_NAME_("KDR_12", 2), "");

  // registering the name again updates its row
  EXPECT_TRUE(rt->ADD_DBF_("KDR_12", "KDR_12", 75, "KDR_12|KDR_12B", "nr_prac|nr_prac", 7));
  EXPECT_EQ(reader.find("KDR_12")->tags.size(), 2u);
  std::size_t rows = reader.entries().size();

  EXPECT_TRUE(rt->DEL_DBF_("kdr_12"));
  EXPECT_EQ(reader.find("KDR_12"), nullptr);
  EXPECT_EQ(reader.entries().size(), rows - 1);
  EXPECT_FALSE(rt->DEL_DBF_("KDR_12"));
  EXPECT_EQ(rt->BASE_NUMBER_("KDR_12"), 0u);
  EXPECT_EQ(rt->PATH_TO_DBF_(0u), root_.string() + "/");
}

TEST_F(CatalogueTest, AddRefusesMismatchedTags) {
  makeSuite({}, false);
  auto rt = runtime();
  EXPECT_FALSE(rt->ADD_DBF_("X", "X", 1, "A|B", "k", 1));
  EXPECT_FALSE(rt->ADD_DBF_("", "X", 1, "A", "k", 1));
}

TEST_F(CatalogueTest, BaseExistNeedsTheFile) {
  makeSuite({"STATUS"});
  addTable("SLOWNIK", false);
  auto rt = runtime();
  EXPECT_TRUE(rt->BASE_EXIST_("status"));
  EXPECT_FALSE(rt->BASE_EXIST_("SLOWNIK"));
  EXPECT_FALSE(rt->BASE_EXIST_("NOSUCH"));
}

}  // namespace
