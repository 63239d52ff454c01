#include <cerrno>

#include "core/file_io.hpp"
#include "suite_fixture.hpp"

namespace {

using suitetest::SuiteDir;
namespace fs = std::filesystem;

class TableSets : public SuiteDir {
protected:
  void SetUp() override {
    SuiteDir::SetUp();
    makeSuite({"STATUS", "SLOWNIK", "RAPORT", "UPR_OPER"});
  }
  static std::vector<std::string> openAliases(suite::Runtime& rt) {
    std::vector<std::string> out;
    for (int i = 1; i < 20; ++i)
      if (auto* a = rt.workspace().area(i)) out.push_back(a->alias());
    return out;
  }
};

// A table that cannot be written out when the runtime ends is told with its
// cause, not dropped.
TEST_F(TableSets, ACloseThatFailsAtTheEndIsTold) {
  {
    auto rt = runtime();
    ASSERT_TRUE(rt->OPEN_SET_("STATUS", "E"));
    dbf::Area& status = *rt->workspace().find("STATUS");
    status.appendBlank();
    status.commit();
    core::fio::FaultScope full({core::fio::kWrite | core::fio::kSync, tableFile("STATUS").string(), 0, ENOSPC});
    rt.reset();
    EXPECT_GT(full.injected(), 0);
  }
  ASSERT_GE(messages_.size(), 2u);
  EXPECT_EQ(messages_[messages_.size() - 2], "Nie udal`o sie` zapisac` zmian przy zamykaniu tabel !");
  EXPECT_NE(messages_.back().find("Brak miejsca na dysku"), std::string::npos) << messages_.back();
}

TEST_F(TableSets, OpensEveryTableUnderItsAliasWithItsIndex) {
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_(" STATUS |SLOWNIK| RAPORT", "SsE"));
  EXPECT_EQ(openAliases(*rt), (std::vector<std::string>{"STATUS", "SL", "RAPORT"}));
  EXPECT_EQ(rt->workspace().current()->alias(), "STATUS");
  dbf::Area* sl = rt->workspace().find("sl");
  ASSERT_NE(sl, nullptr);
  EXPECT_FALSE(sl->table().exclusive());
  EXPECT_TRUE(rt->workspace().find("RAPORT")->table().exclusive());
  EXPECT_EQ(sl->orderCount(), 2);
  EXPECT_EQ(sl->order(), 1);
  EXPECT_EQ(sl->orderName(2), "SLSKROT");
  EXPECT_TRUE(fs::exists(root_ / "mervo" / "slownik.cdx") || fs::exists(root_ / "MERVO" / "SLOWNIK.cdx"));
}

TEST_F(TableSets, EmptyEntriesAndSurplusLetters) {
  auto rt = runtime();
  EXPECT_TRUE(rt->OPEN_SET_("STATUS||", "SSSS"));
  EXPECT_EQ(openAliases(*rt), std::vector<std::string>{"STATUS"});
  EXPECT_TRUE(rt->OPEN_SET_("| SLOWNIK |RAPORT", "SE"));
  EXPECT_TRUE(rt->workspace().find("RAPORT")->table().exclusive());
  // a missing letter opens shared
  EXPECT_TRUE(rt->OPEN_SET_("UPR_OPER", ""));
  EXPECT_FALSE(rt->workspace().find("UPR_OPER")->table().exclusive());
}

TEST_F(TableSets, AllOrNothing) {
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("UPR_OPER", "S"));
  rt->workspace().restore(dbf::AreaState{5, 0, 0});
  // the third table is not in the catalogue; the fourth's file is missing
  EXPECT_FALSE(rt->OPEN_SET_("STATUS|SLOWNIK|NOSUCH|RAPORT", "SSSS"));
  EXPECT_EQ(openAliases(*rt), std::vector<std::string>{"UPR_OPER"});
  EXPECT_EQ(rt->workspace().selected(), 5);
  fs::remove(tableFile("RAPORT"));
  EXPECT_FALSE(rt->OPEN_SET_("STATUS|SLOWNIK|RAPORT", "SSS"));
  EXPECT_EQ(openAliases(*rt), std::vector<std::string>{"UPR_OPER"});
  // open in another mode: refused, nothing else opened
  EXPECT_FALSE(rt->OPEN_SET_("STATUS|UPR_OPER", "SE"));
  EXPECT_EQ(openAliases(*rt), std::vector<std::string>{"UPR_OPER"});
  // open in the same mode: kept as it is
  EXPECT_TRUE(rt->OPEN_SET_("STATUS|UPR_OPER", "SS"));
  EXPECT_EQ(openAliases(*rt), (std::vector<std::string>{"UPR_OPER", "STATUS"}));
  EXPECT_EQ(rt->workspace().current()->alias(), "STATUS");
}

TEST_F(TableSets, CloseSetClosesTheTableAndThoseOpenedAfter) {
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("STATUS|SLOWNIK", "SS"));
  ASSERT_TRUE(rt->OPEN_SET_("RAPORT | UPR_OPER", "SS"));
  rt->CLOSE_SET_("sl");
  EXPECT_EQ(openAliases(*rt), std::vector<std::string>{"STATUS"});
  ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK|RAPORT|UPR_OPER", "SSS"));
  rt->CLOSE_ONLY_("RAPORT");
  EXPECT_EQ(openAliases(*rt), (std::vector<std::string>{"STATUS", "SL", "UPR_OPER"}));
  rt->CLOSE_SET_("STATUS");
  EXPECT_TRUE(openAliases(*rt).empty());
  rt->CLOSE_SET_("NOTOPEN");  // nothing happens
}

TEST_F(TableSets, FilterScopeAndRecordCopy) {
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("STATUS", "E"));
  dbf::Area& st = *rt->workspace().current();
  for (int k : {3, 1, 2, 1}) {
    st.appendBlank();
    st.put("kod_stat", k);
    st.put("nazwa_stat", "S" + std::to_string(k));
    st.commit();
  }
  rt->CMXSETSCOPE(0, core::Value(core::Value::number(1, 3, 0)));
  rt->CMXSETSCOPE(1, core::Value(core::Value::number(1, 3, 0)));
  EXPECT_EQ(rt->CMXKEYCOUNT(), 2u);
  rt->CMXSETSCOPE(0, {});
  rt->CMXSETSCOPE(1, {});
  EXPECT_EQ(rt->CMXKEYCOUNT(), 4u);

  st.goTop();
  suite::AreaSnapshot snap = rt->ZAP_OBSZAR("STATUS");
  core::Value rec = rt->READ_REKORD();
  ASSERT_TRUE(rec.isArray());
  st.appendBlank();
  rt->WRITE_REKORD(rec);
  st.commit();
  EXPECT_EQ(core::ALLTRIM(st.get("nazwa_stat").str()), "S1");
  rt->ODTW_OBSZAR(snap);
  EXPECT_EQ(st.recno(), snap.recno);

  EXPECT_TRUE(rt->CMFILTER("nazwa_stat"));
  EXPECT_EQ(rt->workspace().current()->filterText(), "nazwa_stat");
  EXPECT_TRUE(rt->CMFILTER(" "));
  EXPECT_EQ(rt->workspace().current()->filterText(), "");
}

TEST_F(TableSets, ReindexRequestRebuildsOnFirstOpen) {
  {
    auto rt = runtime();
    ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK", "E"));
    dbf::Area& sl = *rt->workspace().current();
    for (const char* k : {"B01", "A01", "C01"}) {
      sl.appendBlank();
      sl.put("kod", k);
      sl.put("skrot", std::string("x") + k);
      sl.commit();
    }
    rt->CLOSE_SET_("SL");
  }
  const fs::path dir = tableFile("SLOWNIK").parent_path();
  for (const auto& de : fs::directory_iterator(dir))
    if (core::UPPER(de.path().extension().string()) == ".CDX") fs::remove(de.path());
  {
    std::ofstream req(root_ / "indeks.ins");
    req << "STATUS\r\nslownik\r\n";
  }
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK", "S"));
  dbf::Area& sl = *rt->workspace().current();
  EXPECT_EQ(sl.orderCount(), 2);
  sl.goTop();
  EXPECT_EQ(sl.get("kod").str(), "A01");
  EXPECT_TRUE(sl.seek(core::Value("C01")));
  // only SLOWNIK is crossed off the request
  std::ifstream in(root_ / "indeks.ins");
  std::string rest((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(rest, "STATUS\n");
  rt->CLOSE_SET_("SL");
  ASSERT_TRUE(rt->OPEN_SET_("STATUS", "S"));
  EXPECT_FALSE(fs::exists(root_ / "indeks.ins"));
}

TEST_F(TableSets, EmptyRequestAsksForEveryTable) {
  { std::ofstream req(root_ / "indeks.ins"); }
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("STATUS", "S"));
  std::ifstream in(root_ / "indeks.ins");
  std::string rest((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(rest.find("STATUS"), std::string::npos);
  EXPECT_NE(rest.find("SLOWNIK"), std::string::npos);
  EXPECT_NE(rest.find("UPR_OPER"), std::string::npos);
}

TEST_F(TableSets, TagAddedToTheCatalogueIsBuiltAtTheNextOpen) {
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK", "S"));
  EXPECT_EQ(rt->workspace().current()->orderCount(), 2);
  rt->CLOSE_SET_("SL");
  const suite::CatalogueEntry e = *rt->catalogue().find("SLOWNIK");
  ASSERT_TRUE(rt->ADD_DBF_("SLOWNIK", "SL", e.priority, "SLKOD| SLSKROT |SLNAZWA", "kod|skrot| nazwa", e.pathNumber));
  ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK", "S"));
  dbf::Area& sl = *rt->workspace().current();
  EXPECT_EQ(sl.orderCount(), 3);
  EXPECT_EQ(sl.orderKey(3), "nazwa");
  EXPECT_EQ(sl.order(), 1);
}

TEST_F(TableSets, ReindeksRebuildsFromTheCatalogue) {
  auto rt = runtime();
  EXPECT_TRUE(rt->REINDEKS(false, false, true, "SLOWNIK", "SLOWNIK"));
  ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK", "S"));
  EXPECT_EQ(rt->workspace().current()->orderCount(), 2);
  // open shared here: it cannot be rebuilt
  EXPECT_FALSE(rt->REINDEKS(false, false, true, "SLOWNIK", "SLOWNIK"));
  rt->CLOSE_SET_("SL");
  ASSERT_TRUE(rt->OPEN_SET_("SLOWNIK", "E"));
  EXPECT_TRUE(rt->REINDEKS(false, false, true, "SLOWNIK", "SLOWNIK"));
  EXPECT_FALSE(rt->REINDEKS(false, false, true, "NOSUCH", "NOSUCH"));
}

TEST_F(TableSets, DbOpenAndClose) {
  auto rt = runtime();
  fs::create_directories(root_ / "MODYFIK");
  dbf::Table::create((root_ / "MODYFIK" / "ins__str.dbf").string(), {{"A", 'C', 5, 0}});
  EXPECT_FALSE(rt->DB_OPEN_("", core::Value(false)));
  ASSERT_TRUE(rt->DB_OPEN_("modyfik\\INS__STR.dbf", core::Value(false)));
  EXPECT_EQ(core::UPPER(rt->workspace().current()->alias()), "INS__STR");
  EXPECT_TRUE(rt->workspace().current()->table().exclusive());
  const int area = rt->workspace().selected();
  ASSERT_TRUE(rt->OPEN_SET_("STATUS", "S"));
  rt->workspace().select(area);
  rt->DB_CLOSE_("STATUS");
  EXPECT_EQ(rt->workspace().selected(), area);
  EXPECT_FALSE(rt->TEST_OPEN_("STATUS"));
  rt->DB_CLOSE_("ins__str");
  EXPECT_EQ(rt->workspace().selected(), area);
  EXPECT_EQ(rt->workspace().current(), nullptr);
}

TEST_F(TableSets, AutoOpenOffAndAppendFrom) {
  auto rt = runtime();
  EXPECT_TRUE(rt->CMXAUTOOPEN(false));
  ASSERT_TRUE(rt->OPEN_SET_("STATUS", "E"));
  EXPECT_EQ(rt->workspace().current()->orderCount(), 0);
  EXPECT_FALSE(rt->CMXAUTOOPEN(true));
  rt->CLOSE_SET_("STATUS");
  dbf::Table::create((root_ / "nowe.dbf").string(), {{"KOD_STAT", 'N', 3, 0}, {"INNE", 'C', 4, 0}});
  {
    auto t = dbf::Table::open((root_ / "nowe.dbf").string(), dbf::Share::Exclusive);
    std::vector<char> rec(t->recordLength());
    for (int k : {7, 8}) {
      t->blankRecord(rec.data());
      t->putField(rec.data(), 0, k);
      t->appendRecord(rec.data(), false);
    }
  }
  ASSERT_TRUE(rt->OPEN_SET_("STATUS", "E"));
  rt->APPE_FROM("NOWE");
  dbf::Area& st = *rt->workspace().current();
  EXPECT_EQ(st.recCount(), 2u);
  EXPECT_EQ(rt->CMXKEYCOUNT(), 2u);  // the index follows
  EXPECT_TRUE(st.seek(core::Value(8)));
}

TEST_F(TableSets, AppendBlankAndRaport) {
  auto rt = runtime();
  ASSERT_TRUE(rt->OPEN_SET_("RAPORT", "S"));
  EXPECT_TRUE(rt->APPE_BLAN_());
  dbf::Area& r = *rt->workspace().current();
  EXPECT_EQ(r.recno(), 1u);
  EXPECT_TRUE(r.table().isLocked(1));
  r.put("kod", 7);
  rt->DB_UNLOCK_(0);
  EXPECT_FALSE(r.table().isLocked(1));
  rt->CLOSE_SET_("RAPORT");
  EXPECT_TRUE(rt->RAPORT(12, "zmiana"));
  EXPECT_FALSE(rt->TEST_OPEN_("RAPORT"));
  ASSERT_TRUE(rt->OPEN_SET_("RAPORT", "S"));
  dbf::Area& r2 = *rt->workspace().current();
  r2.setOrder(0);
  r2.goBottom();
  EXPECT_EQ(r2.get("kod").num(), 12);
  EXPECT_EQ(core::ALLTRIM(r2.get("opis").str()), "zmiana");
  EXPECT_EQ(r2.get("data").date(), core::DATE());
}

}  // namespace
