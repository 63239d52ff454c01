#include "dictionary/data_sets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "dictionary/functions.hpp"
#include "suite_fixture.hpp"
#include "term/keys.hpp"
#include "zntest/child_station.hpp"

namespace dicttest {
namespace {

using core::Value;

// Appends records given as field -> value.
void append(dbf::Area& a, const std::vector<std::map<std::string, Value>>& rows) {
  for (const auto& row : rows) {
    a.appendBlank();
    for (const auto& [f, v] : row) a.put(f, v);
    a.commit();
  }
}

// kod_dk -> np of one set, read in the table's natural order.
std::map<std::string, int> positions(dbf::Area& zd, int code) {
  std::map<std::string, int> out;
  const std::uint32_t n = zd.recCount();
  for (std::uint32_t r = 1; r <= n; ++r) {
    zd.goTo(r);
    if (!zd.deleted() && zd.get("kod_zs").num() == code) out[zd.get("kod_dk").str()] = static_cast<int>(zd.get("np").num());
  }
  return out;
}

class DataSetTables : public SuiteTest {
protected:
  void SetUp() override {
    SuiteTest::SetUp();
    ASSERT_TRUE(rt().OPEN_SET_("ZESTAWY | ZEST_DK", "EE"));
    zs = &ws().select("ZESTAWY");
    zd = &ws().select("ZEST_DK");
  }
  void setOfFour(int code) {
    append(*zd, {{{"kod_zs", Value(code)}, {"kod_dk", Value("A1 ")}, {"np", Value(1)}},
                 {{"kod_zs", Value(code)}, {"kod_dk", Value("A2 ")}, {"np", Value(2)}},
                 {{"kod_zs", Value(code)}, {"kod_dk", Value("A3 ")}, {"np", Value(3)}},
                 {{"kod_zs", Value(code)}, {"kod_dk", Value("A4 ")}, {"np", Value(4)}}});
  }
  dbf::Area* zs = nullptr;
  dbf::Area* zd = nullptr;
};

TEST_F(DataSetTables, NewCodeIsTheSmallestFreeNumber) {
  struct Case {
    std::vector<int> used;
    int next;
  } cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{2, 3}, 1}, {{1, 2, 3}, 4}};
  for (const auto& c : cases) {
    zs->zap();
    for (int code : c.used)
      append(*zs, {{{"kod_zs", Value(code)}, {"nazwa", Value("Z" + std::to_string(code))}, {"poziom_up", Value(1)}}});
    EXPECT_EQ(dictionary::nextSetCode(*zs), c.next);
  }
  // a set created now takes it
  EXPECT_EQ(dictionary::createSet(*zs, "Nowy", 2), 4);
  EXPECT_EQ(zs->get("kod_zs").num(), 4);
  EXPECT_EQ(zs->order(), 1);
}

TEST_F(DataSetTables, NamesCompareByTheirKey) {
  dictionary::createSet(*zs, "Zestaw z`o`l`ty", 1);
  const std::uint32_t own = zs->recno();
  dictionary::createSet(*zs, "Inny", 1);
  EXPECT_TRUE(dictionary::setNameTaken(*zs, "ZESTAW Z`O`L`TY"));
  EXPECT_TRUE(dictionary::setNameTaken(*zs, "Zestaw z`o`l`ty   "));
  EXPECT_FALSE(dictionary::setNameTaken(*zs, "Zestaw z`o`l`ty", own));
  EXPECT_FALSE(dictionary::setNameTaken(*zs, "Zestaw"));
}

TEST_F(DataSetTables, RemovingAnItemClosesTheGap) {
  setOfFour(1);
  setOfFour(2);
  zd->setOrder(1);
  ASSERT_TRUE(zd->seek(Value(" 1  2")));
  dictionary::removeSetItem(*zd);
  // the item that took the position is current
  EXPECT_EQ(zd->get("kod_dk").str(), "A3 ");
  EXPECT_EQ(positions(*zd, 1), (std::map<std::string, int>{{"A1 ", 1}, {"A3 ", 2}, {"A4 ", 3}}));
  EXPECT_EQ(positions(*zd, 2).size(), 4u);
  // removing the last one: the new last item
  ASSERT_TRUE(zd->seek(Value(" 1  3")));
  dictionary::removeSetItem(*zd);
  EXPECT_EQ(zd->get("kod_dk").str(), "A3 ");
  EXPECT_EQ(dictionary::setItemCount(*zd, 1), 2);
}

TEST_F(DataSetTables, MovingAnItemShiftsTheOthers) {
  struct Case {
    int from, to;
    std::map<std::string, int> after;
  } cases[] = {
      {4, 2, {{"A1 ", 1}, {"A4 ", 2}, {"A2 ", 3}, {"A3 ", 4}}},
      {2, 4, {{"A1 ", 1}, {"A3 ", 2}, {"A4 ", 3}, {"A2 ", 4}}},
      {3, 3, {{"A1 ", 1}, {"A2 ", 2}, {"A3 ", 3}, {"A4 ", 4}}},
  };
  for (const auto& c : cases) {
    zd->zap();
    setOfFour(1);
    dictionary::moveSetItem(*zd, 1, c.from, c.to);
    EXPECT_EQ(positions(*zd, 1), c.after) << c.from << "->" << c.to;
  }
}

TEST_F(DataSetTables, AnItemIsInASetOnceAndDeletingASetTakesItsItems) {
  setOfFour(1);
  dictionary::addSetItem(*zd, 1, "A2 ");
  dictionary::addSetItem(*zd, 1, "B1 ");
  EXPECT_EQ(positions(*zd, 1).size(), 5u);
  EXPECT_EQ(dictionary::itemPosition(*zd, 1, "B1 "), 5);
  setOfFour(2);
  append(*zs, {{{"kod_zs", Value(1)}, {"nazwa", Value("A")}, {"poziom_up", Value(1)}},
               {{"kod_zs", Value(2)}, {"nazwa", Value("B")}, {"poziom_up", Value(1)}}});
  zs->setOrder(1);
  zs->goBottom();  // B: the last by name
  dictionary::deleteSet(*zs, *zd);
  EXPECT_TRUE(positions(*zd, 2).empty());
  EXPECT_EQ(positions(*zd, 1).size(), 5u);
  EXPECT_EQ(zs->get("kod_zs").num(), 1);  // the new last set
}

// A set and a set's item appended with file call k failing (a full disk, a
// failing device) for every k: one that returned is in the table after a
// reopen; one that failed is not written by a later move either.
TEST_F(DataSetTables, AnAppendThatFailedIsNotWrittenByALaterMove) {
  namespace fio = core::fio;
  const std::string files = fs::path(zs->table().path()).parent_path().string() + "/*";
  auto reopen = [&] {
    rt().CLOSE_ONLY_("ZESTAWY");
    rt().CLOSE_ONLY_("ZEST_DK");
    ASSERT_TRUE(rt().OPEN_SET_("ZESTAWY | ZEST_DK", "EE"));
    zs = &ws().select("ZESTAWY");
    zd = &ws().select("ZEST_DK");
  };
  // whether a live record of the table has the field's value
  auto holds = [&](dbf::Area& a, const char* field, const Value& v) {
    for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
      a.goTo(r);
      if (!a.deleted() && a.get(field) == v) return true;
    }
    return false;
  };
  struct Case {
    const char* what;
    std::function<void()> run;
    std::function<bool()> made;
  } cases[] = {
      {"set", [&] { dictionary::createSet(*zs, "Nowy", 1); }, [&] { return holds(*zs, "kod_zs", Value(1)); }},
      {"item", [&] { dictionary::addSetItem(*zd, 1, "B1 "); }, [&] { return holds(*zd, "kod_dk", Value("B1 ")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto prepare = [&] {
      zs->zap();
      zd->zap();
    };
    prepare();
    long n = 0;
    {
      fio::FaultScope count({fio::kAnyOp, files, -1});
      c.run();
      n = count.calls();
    }
    ASSERT_GT(n, 2);
    for (int error : {ENOSPC, EIO}) {
      for (long k = 1; k <= n; ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(n) + ", " + std::strerror(error));
        prepare();
        bool done = false;
        std::string log;
        {
          fio::FaultScope fault({fio::kAnyOp, files, k, error});
          try {
            c.run();
            done = true;
          } catch (const std::exception&) {
          }
          log = fault.log();
        }
        try {
          zs->goTop();
          zd->goTop();
        } catch (const std::exception& e) {
          ADD_FAILURE() << "after the failure: " << e.what() << "\n" << log;
        }
        reopen();
        EXPECT_EQ(c.made(), done) << log;
        if (HasFailure()) return;
      }
    }
  }
}

// ---- the screens

class DataSets : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    emptyHrDictionary(rt());
    dictionary::registerFunctions(app());
    ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", "EEEE"));
    dbf::Workspace& w = rt().workspace();
    append(w.select("DANE_KD"), {{{"kod_dk", Value("A1 ")}, {"nazwa", Value("Adres")}, {"kod_b", Value(2)}},
                                 {{"kod_dk", Value("B1 ")}, {"nazwa", Value("Badanie")}, {"kod_b", Value(2)}},
                                 {{"kod_dk", Value("C1 ")}, {"nazwa", Value("Cel")}, {"kod_b", Value(2)}}});
    append(w.select("ZESTAWY"), {{{"kod_zs", Value(1)}, {"nazwa", Value("Alfa")}, {"poziom_up", Value(1)}},
                                 {{"kod_zs", Value(2)}, {"nazwa", Value("Beta")}, {"poziom_up", Value(2)}},
                                 {{"kod_zs", Value(4)}, {"nazwa", Value("Gamma")}, {"poziom_up", Value(9)}}});
    append(w.select("ZEST_DK"), {{{"kod_zs", Value(1)}, {"kod_dk", Value("A1 ")}, {"np", Value(1)}},
                                 {{"kod_zs", Value(2)}, {"kod_dk", Value("B1 ")}, {"np", Value(1)}}});
  }
  void closeTables() { rt().CLOSE_SET_("BAZY_KD"); }
  // code -> name of the sets, read after the screen closed the tables.
  std::map<int, std::string> sets() {
    std::map<int, std::string> out;
    EXPECT_TRUE(rt().OPEN_SET_("ZESTAWY", "S"));
    dbf::Area& z = rt().workspace().select("ZESTAWY");
    for (z.goTop(); !z.eof(); z.skip()) out[static_cast<int>(z.get("kod_zs").num())] = core::RTRIM(z.get("nazwa").str());
    rt().CLOSE_ONLY_("ZESTAWY");
    return out;
  }
  std::map<std::string, int> items(int code) {
    EXPECT_TRUE(rt().OPEN_SET_("ZEST_DK", "S"));
    auto p = positions(rt().workspace().select("ZEST_DK"), code);
    rt().CLOSE_ONLY_("ZEST_DK");
    return p;
  }
};

TEST_F(DataSets, ChoiceLeavesWhatItsCallersUse) {
  dbf::Workspace& w = rt().workspace();
  w.select("DANE_KD");
  app().vars.assign("kod_zestawu", Value(0));
  std::string list;
  keys->then([&] { list = screen(); });
  keys->script("Down Enter");
  const Value r = dictionary::ZESTAW_D(app(), 3);
  ASSERT_TRUE(r.isLogical());
  EXPECT_TRUE(r.logical());
  EXPECT_EQ(app().get("kod_zestawu").num(), 2);
  EXPECT_EQ(con->lastKey(), 13);
  dbf::Area& z = *w.find("ZESTAWY");
  EXPECT_EQ(z.get("kod_zs").num(), 2);
  EXPECT_FALSE(z.filterText().empty());
  // the visibility filter keeps Gamma (level 9) out of the list and of the walk
  EXPECT_NE(list.find("Wybierz zestaw"), std::string::npos) << list;
  EXPECT_NE(list.find("Beta"), std::string::npos);
  EXPECT_EQ(list.find("Gamma"), std::string::npos);
  int visible = 0;
  for (z.goTop(); !z.eof(); z.skip()) ++visible;
  EXPECT_EQ(visible, 2);
  EXPECT_EQ(w.current()->alias(), "DANE_KD");
  EXPECT_TRUE(ui->windows().empty());
  // the tables stay open
  EXPECT_NE(w.find("ZEST_DK"), nullptr);

  // again: it starts on the chosen set; Esc keeps kod_zestawu
  keys->script("Up Esc");
  const Value again = dictionary::ZESTAW_D(app(), 3);
  EXPECT_FALSE(again.logical());
  EXPECT_EQ(app().get("kod_zestawu").num(), 2);
  keys->script("Enter");
  EXPECT_TRUE(dictionary::ZESTAW_D(app(), 3).logical());
  EXPECT_EQ(app().get("kod_zestawu").num(), 2);
}

TEST_F(DataSets, ChoiceWithNothingVisible) {
  dbf::Area& z = rt().workspace().select("ZESTAWY");
  for (z.goTop(); !z.eof(); z.skip()) z.put("poziom_up", Value(9));
  z.commit();
  std::string box;
  keys->then([&] { box = screen(); });
  keys->script("Esc");  // taken by the message box
  const Value r = dictionary::ZESTAW_D(app(), 3);
  EXPECT_FALSE(r.logical());
  EXPECT_NE(box.find("Nie zdefiniowano zestawów danych kadrowych !"), std::string::npos) << box;
  EXPECT_EQ(box.find("Wybierz zestaw"), std::string::npos);
}

TEST_F(DataSets, MaintenanceCreatesASetWithTheSmallestFreeCode) {
  closeTables();
  // Ins, the name, Enter: the picker opens; Enter takes the first item (Adres),
  // Down Down Enter the third (Cel); Esc leaves the picker and the item list
  keys->script("Ins \"Delta\" Enter Enter Down Down Enter Esc Esc Esc");
  const Value r = dictionary::ZESTAW_D(app(), 1);
  EXPECT_TRUE(r.isLogical() && !r.logical());
  auto s = sets();
  ASSERT_TRUE(s.count(3)) << s.size();
  EXPECT_EQ(s[3], "Delta");
  EXPECT_EQ(items(3), (std::map<std::string, int>{{"A1 ", 1}, {"C1 ", 2}}));
  EXPECT_TRUE(ui->windows().empty());
  EXPECT_EQ(rt().workspace().find("ZESTAWY"), nullptr);
}

TEST_F(DataSets, DuplicateNameIsRefusedAndAnEmptyNewSetMayGo) {
  closeTables();
  std::string box;
  keys->script("Ins \"BETA\" Enter");
  keys->then([&] { box = screen(); });
  keys->script("Esc");  // the message box takes it
  keys->script("Ctrl+Y \"Nowy\" Enter Esc Enter Esc");  // picker left empty: Yes (default) removes it
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_NE(box.find("Zestaw o podanej nazwie już istnieje !"), std::string::npos) << box;
  const auto s = sets();
  EXPECT_EQ(s.size(), 3u);
  for (const auto& [code, name] : s) EXPECT_NE(name, "Nowy");
}

// A new set without a name is refused and said so; the name typed then goes.
TEST_F(DataSets, AnEmptySetNameIsSaidSo) {
  closeTables();
  bool told = false;
  keys->script("Ins Enter");
  keys->then([&] { told = shows("Proszę wpisać nazwę zestawu danych !"); });
  keys->script("Esc \"Delta\" Enter Enter Esc Esc Esc");
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_TRUE(told);
  const auto s = sets();
  ASSERT_TRUE(s.count(3)) << s.size();
  EXPECT_EQ(s.at(3), "Delta");
}

// The console closed in the picker of a new set: the picker and the set
// list end at once; nothing is asked or removed.
TEST_F(DataSets, TheConsoleClosedInThePickerEndsTheScreensWithoutAQuestion) {
  closeTables();
  keys->script("Ins \"Nowy\" Enter Close");
  const std::vector<std::string> before = rt().openAliases();
  EXPECT_THROW(dictionary::ZESTAW_D(app(), 1), term::ConsoleClosed);
  EXPECT_TRUE(keys->scriptDone());
  // the option's end closes the tables the screens left open
  for (const std::string& a : rt().openAliases())
    if (std::find(before.begin(), before.end(), a) == before.end()) rt().CLOSE_ONLY_(a);
  const auto s = sets();
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s.count(3), 1u);
  EXPECT_TRUE(items(3).empty());
}

TEST_F(DataSets, DeletingTheLastItemOfASetMayDeleteTheSet) {
  closeTables();
  // Enter on Alfa opens its item list; Del on its only item; Yes
  keys->script("Enter Del Enter Esc");
  dictionary::ZESTAW_D(app(), 1);
  const auto s = sets();
  EXPECT_EQ(s.count(1), 0u);
  EXPECT_TRUE(items(1).empty());
  EXPECT_EQ(s.size(), 2u);
}

// The set emptied in the picker of Ins and removed: its item list ends and
// the set list is back; no other set's picker opens.
TEST_F(DataSets, ASetRemovedFromThePickerOfInsLeavesItsItemList) {
  closeTables();
  bool back = false;
  // Alfa's items; Ins; Enter takes Adres, its only item, out; Esc, and Yes
  keys->script("Enter Ins Enter Esc Enter").then([&] { back = shows("Wybierz zestaw") && !shows("Wskaż dane do zestawu"); });
  keys->script("Esc");
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_TRUE(back) << screen();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(sets().count(1), 0u);
  EXPECT_EQ(items(2), (std::map<std::string, int>{{"B1 ", 1}}));
}

TEST_F(DataSets, ViewingChangesNothing) {
  closeTables();
  keys->script("Enter Del Ins Esc Esc");
  dictionary::ZESTAW_D(app(), 2);
  EXPECT_EQ(sets().size(), 3u);
  EXPECT_EQ(items(1).size(), 1u);
}

// The item list's window and row say whether the set is edited or only
// reviewed: the review names its moves and Esc as leaving it.
TEST_F(DataSets, TheItemListIsTitledAndKeyedByWhatItDoes) {
  closeTables();
  const struct {
    int mode;
    const char* title;
    const char* row;
  } cases[] = {{1, "Edycja zestawu danych", "Enter/F4-Edycja, Ins-Dopisanie, Del-Usunięcie, Esc-Koniec"},
               {2, "Przegląd zestawu danych", "↑↓-Poruszanie, Esc-Koniec przeglądu"}};
  for (const auto& c : cases) {
    std::string shown, row;
    keys->script("Enter").then([&] {
      shown = keys->line(0);
      row = core::TRIM(keys->line(24));
    });
    keys->script("Esc Esc");
    dictionary::ZESTAW_D(app(), c.mode);
    EXPECT_TRUE(keys->scriptDone()) << c.mode;
    EXPECT_NE(shown.find(c.title), std::string::npos) << shown;
    EXPECT_EQ(row, c.row);
  }
}

TEST_F(DataSets, MaintenanceListsEverySetWithItsVisibility) {
  closeTables();
  std::string list;
  keys->then([&] { list = screen(); });
  keys->script("Esc");
  EXPECT_FALSE(dictionary::ZESTAW_D(app(), 1).logical());
  EXPECT_NE(list.find("Alfa                       │ ZUNTA i TRIVAN"), std::string::npos) << list;
  EXPECT_NE(list.find("Beta                       │ ZUNTA         "), std::string::npos) << list;
  EXPECT_NE(list.find("Gamma"), std::string::npos);
  EXPECT_NE(list.find("Widoczny w:"), std::string::npos);
}

// The maintenance list names every key it takes, F4 among them.
TEST_F(DataSets, MaintenanceStatusLineNamesTheHeaderKey) {
  closeTables();
  std::string status;
  keys->then([&] { status = keys->line(24); });
  keys->script("Esc");
  dictionary::ZESTAW_D(app(), 1);
  for (const char* k : {"Enter-Edycja", "F4-Nazwa", "Ins-Dopisanie", "Del-Usunięcie", "Esc-Koniec"})
    EXPECT_NE(status.find(k), std::string::npos) << k << ": " << status;
}

TEST_F(DataSets, HeaderEditRefusesAnotherSetsNameAndKeepsItsOwn) {
  closeTables();
  std::string box;
  keys->script("Down F4 Ctrl+Y \"alfa\" Enter");
  keys->then([&] { box = screen(); });
  keys->script("Esc");                      // the message box takes it
  keys->script("Ctrl+Y \"Beta 2\" Enter");  // accepted
  keys->script("F4 Enter");                 // own name kept: accepted
  keys->script("Esc");
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_NE(box.find("Zestaw o podanej nazwie już istnieje !"), std::string::npos) << box;
  const auto s = sets();
  EXPECT_EQ(s.at(2), "Beta 2");
  EXPECT_EQ(s.at(1), "Alfa");
  EXPECT_EQ(items(2).size(), 1u);
}

TEST_F(DataSets, WithTrivanTheVisibilityIsChosen) {
  closeTables();
  fs::create_directories(root / "exe");
  std::ofstream(root / "exe" / "trivan.exe") << "x";
  // name, Enter to the visibility, a step to TRIVAN, Enter: the picker
  keys->script("Ins \"Eta\" Enter Left Enter Enter Esc Esc Esc");
  dictionary::ZESTAW_D(app(), 1);
  ASSERT_TRUE(rt().OPEN_SET_("ZESTAWY", "S"));
  dbf::Area& z = rt().workspace().select("ZESTAWY");
  z.setOrder(2);
  ASSERT_TRUE(z.seek(Value(3)));
  EXPECT_EQ(core::RTRIM(z.get("nazwa").str()), "Eta");
  EXPECT_EQ(z.get("poziom_up").num(), 1);
}

TEST_F(DataSets, EmptyMaintenanceListAndTheFirstSet) {
  {
    dbf::Workspace& w = rt().workspace();
    w.select("ZEST_DK").zap();
    w.select("ZESTAWY").zap();
  }
  closeTables();
  std::vector<std::string> boxes;
  keys->script("Enter");
  keys->then([&] { boxes.push_back(screen()); });
  keys->script("Esc Del");
  keys->then([&] { boxes.push_back(screen()); });
  keys->script("Esc Ins \"Pierwszy\" Enter Enter Esc Esc Esc");
  dictionary::ZESTAW_D(app(), 1);
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& b : boxes) EXPECT_NE(b.find("Nie zdefiniowano zestawów danych kadrowych !"), std::string::npos) << b;
  EXPECT_EQ(sets(), (std::map<int, std::string>{{1, "Pierwszy"}}));
  EXPECT_EQ(items(1).size(), 1u);
}

TEST_F(DataSets, ItemListMovesAnItem) {
  closeTables();
  // a new set with the three items, then the first moved to position 3
  keys->script("Ins \"Trzy\" Enter Enter Down Enter Down Enter Esc");
  keys->script("Enter Ctrl+Y \"3\" Enter Esc Esc");
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_EQ(items(3), (std::map<std::string, int>{{"B1 ", 1}, {"C1 ", 2}, {"A1 ", 3}}));
}

TEST_F(DataSets, F4MovesAnItemAndAPositionOutOfRangeIsSaidSo) {
  closeTables();
  std::string box;
  keys->script("Ins \"Trzy\" Enter Enter Down Enter Down Enter Esc");
  keys->script("Enter F4 Ctrl+Y \"99\" Enter");
  keys->then([&] { box = screen(); });
  keys->script("Esc Ctrl+Y \"3\" Enter Esc Esc");  // the message box takes the Esc
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_NE(box.find("Dozwolone wartości: od 1 do 3 !"), std::string::npos) << box;
  EXPECT_EQ(items(3), (std::map<std::string, int>{{"B1 ", 1}, {"C1 ", 2}, {"A1 ", 3}}));
}

TEST_F(DataSets, PickerBackspaceOnAnEmptySearchStartsTheSearchAgain) {
  closeTables();
  std::string line;
  // a new set; in the picker Down to the second item, Backspace on the empty
  // search goes back to the first, which Enter puts into the set
  keys->script("Ins \"Nowy\" Enter Down Bs");
  keys->then([&] { line = con->screen().line(ui::kTitleRow); });
  keys->script("Enter Esc Esc Esc");
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_EQ(line.rfind("Tekst do szukania", 0), 0u) << line;
  EXPECT_EQ(items(3), (std::map<std::string, int>{{"A1 ", 1}}));
}

TEST_F(DataSets, TheHeaderFormHoldsItsSetOrSaysItIsInUse) {
  closeTables();
  // another workstation in the middle of a guarded update
  zntest::ChildStation other([this]() -> zntest::ChildStation::Answer {
    auto program = std::shared_ptr<context::Program>(testkit::makeProgram(root).release());
    return [program](char c) {
      suite::Runtime& rt = program->runtime();
      if (c == 'h') return rt.SEMAF_T(false) ? 'y' : 'n';
      if (c == 'o') {  // can the sets be reached here?
        const bool ok = rt.OPEN_SET_("ZESTAWY", "S");
        if (ok) rt.CLOSE_SET_("ZESTAWY");
        return ok ? 'y' : 'n';
      }
      rt.SEMAF_F();
      return 'y';
    };
  });
  ASSERT_TRUE(other.ask('h'));
  std::string box;
  keys->script("Down F4");
  keys->then([&] { box = screen(); });
  keys->script("Esc Esc");  // the message box takes the first
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_NE(box.find("Pozycja jest używana na innym stanowisku"), std::string::npos) << box;
  EXPECT_TRUE(other.ask('f'));
  // the form holds the set from its start to its save
  bool reached = true;
  keys->script("Down F4").then([&] { reached = other.ask('o'); });
  keys->script("Ctrl+Y \"Beta 2\" Enter Esc");
  dictionary::ZESTAW_D(app(), 1);
  EXPECT_FALSE(reached);
  EXPECT_EQ(sets().at(2), "Beta 2");
  EXPECT_TRUE(other.ask('o'));
}

}  // namespace
}  // namespace dicttest
