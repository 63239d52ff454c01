/*
 * Checks how data categories are numbered, added, renamed and deleted, first by direct calls on an
 * open BAZY_KD area, then by scripted keys fed to the INST_BAZ editor. The direct calls work on
 * the area's current record, so a test seeks or appends the row it means before a delete or
 * rename. The editor tests queue keys and screen captures first, then run INST_BAZ, which consumes
 * them, and read the table back after it has returned. Outcomes are compared in the table rows,
 * the runtime's catalogue and the files on disk, because a category lives in all three.
 */
#include "dictionary/categories.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/paths.hpp"
#include "core/polish.hpp"
#include "dictionary/functions.hpp"
#include "dictionary/restructure.hpp"
#include "suite_fixture.hpp"
#include "term/keys.hpp"

namespace dicttest {
namespace {

using core::Value;
using dictionary::CategoryResult;

class Categories : public SuiteTest {
protected:
  // The base set-up comes first because the next lines use rt() and ws(). A failed open is fatal
  // here and keeps the test body from running, so no test meets bazy while it is null.
  void SetUp() override {
    SuiteTest::SetUp();
    ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD", "E"));
    bazy = &ws().select("BAZY_KD");
    bazy->setOrder(2);
    bazy->goTop();
  }
  // Writes just the BAZY_KD row: no catalogue entry and no table file come with it. The new record
  // stays current, so a test may change or delete it straight away. The table name follows the
  // code, 10 giving KDR_10.
  void row(int code, const std::string& opis, bool wiele) {
    bazy->appendBlank();
    bazy->put("kod_b", Value(code));
    bazy->put("baza", Value("KDR_" + std::to_string(code)));
    bazy->put("opis", Value(opis));
    bazy->put("wiele", Value(wiele));
    bazy->put("usuwalna", Value(true));
    bazy->commit();
  }
  // Walks the whole area and leaves it at its end, so the caller has to position it again before
  // using the current record.
  int visibleRows() {
    int n = 0;
    for (bazy->goTop(); !bazy->eof(); bazy->skip()) ++n;
    return n;
  }
  fs::path hr() { return upgrade::suitePath(root, "ZUNTA"); }
  dbf::Area* bazy = nullptr;
};

// The cases cover an empty range (10), a hole in the middle (10, 11, 13 give 12), no hole (10, 11
// give 12) and a free start (11, 12 give 10).
TEST_F(Categories, CodeIsTheSmallestFreeFromTen) {
  struct Case {
    std::vector<int> used;
    int next;
  } cases[] = {{{}, 10}, {{10, 11, 13}, 12}, {{10, 11}, 12}, {{11, 12}, 10}, {{10, 12, 14}, 11}};
  for (const auto& c : cases) {
    // Clears what the previous case added. Rows with codes below 10 stay in the table and must not
    // influence the result.
    for (bazy->goTop(); !bazy->eof(); bazy->skip())
      if (bazy->get("kod_b").num() >= 10) bazy->deleteRecord();
    for (int code : c.used) row(code, "K" + std::to_string(code), true);
    EXPECT_EQ(dictionary::nextCategoryCode(*bazy), c.next) << c.used.size();
  }
}

TEST_F(Categories, AddCreatesRegistersAndIndexesTheTableFirst) {
  ASSERT_EQ(dictionary::addCategory(rt(), *bazy, "Szkolenia z`o`l`te"), CategoryResult::Done) << shown();
  EXPECT_EQ(bazy->order(), 2);
  EXPECT_EQ(bazy->get("kod_b").num(), 10);
  EXPECT_EQ(core::RTRIM(bazy->get("baza").str()), "KDR_10");
  EXPECT_EQ(core::RTRIM(bazy->get("opis").str()), "Szkolenia z`o`l`te");
  EXPECT_TRUE(bazy->get("wiele").logical());
  EXPECT_TRUE(bazy->get("usuwalna").logical());
  EXPECT_EQ(bazy->get("priorytet").num(), 73);
  // The catalogue entry has to agree with the row just checked: same name, same priority 73. The
  // table is later opened by this alias.
  const suite::CatalogueEntry* e = rt().catalogue().find("KDR_10");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->alias, "KDR_10");
  EXPECT_EQ(e->priority, 73);
  EXPECT_EQ(e->pathNumber, 7);
  EXPECT_EQ(e->tags, std::vector<std::string>{"KDR_10"});
  EXPECT_EQ(e->keys, std::vector<std::string>{"nr_prac"});
  ASSERT_TRUE(fs::exists(tableFile("KDR_10")));
  EXPECT_EQ(fs::path(tableFile("KDR_10")).parent_path(), hr());
  // Opening by alias shows that the new entry is usable, not merely present. The table starts with
  // one field and one index, and holds no item columns yet.
  ASSERT_TRUE(rt().OPEN_SET_("KDR_10", "S"));
  EXPECT_EQ(ws().select("KDR_10").fieldCount(), 1);
  EXPECT_EQ(ws().select("KDR_10").orderCount(), 1);
  rt().CLOSE_ONLY_("KDR_10");
  // the next one gets 11, a name with the same key is refused
  ws().select("BAZY_KD");
  // Differs from the first name in letter case alone, so the two share a key. The refusal uses up
  // no code: the next accepted name still gets 11.
  EXPECT_EQ(dictionary::addCategory(rt(), *bazy, "SZKOLENIA Z`O`L`TE"), CategoryResult::NameExists);
  EXPECT_EQ(dictionary::addCategory(rt(), *bazy, "Kursy"), CategoryResult::Done);
  EXPECT_EQ(bazy->get("kod_b").num(), 11);
}

// A failed add must leave no trace: the same number of rows as before and no catalogue entry. The
// reasons come back in the vector, a general sentence first and then one naming the file.
TEST_F(Categories, AddIsUndoneWhenTheTableCannotBeMade) {
  const int rows = visibleRows();
  fs::create_directory(hr() / "kdr_10.dbf");  // the file cannot be created
  std::vector<std::string> why;
  EXPECT_EQ(dictionary::addCategory(rt(), *bazy, "Kursy", &why), CategoryResult::Failed);
  EXPECT_EQ(visibleRows(), rows);
  EXPECT_EQ(rt().catalogue().find("KDR_10"), nullptr);
  ASSERT_EQ(why.size(), 2u);
  EXPECT_EQ(why[0], "Nie udal`o sie` utworzyc` tabeli kategorii KDR_10 !");
  EXPECT_NE(why[1].find("kdr_10.dbf"), std::string::npos) << why[1];
  // an orphan table file is never overwritten
  fs::remove(hr() / "kdr_10.dbf");
  // The name is in capitals while an add creates kdr_10.dbf, so on a case-sensitive file system a
  // lookup by exact name would miss this file and the add would go through.
  std::ofstream(hr() / "KDR_10.DBF") << "data";
  EXPECT_EQ(dictionary::addCategory(rt(), *bazy, "Kursy"), CategoryResult::Failed);
  EXPECT_EQ(fileBytes(hr() / "KDR_10.DBF"), "data");
  EXPECT_EQ(visibleRows(), rows);
}

TEST_F(Categories, LimitOfMultiValuedCategories) {
  const int already = dictionary::multiValuedCount(*bazy);
  // Fills up to the limit with codes from 20 on, which leaves 10 free, so the refusal can come
  // from the count alone. With 2 present and a limit of 17, i runs from 2 to 16 and the codes from
  // 22 to 36.
  for (int i = already; i < dictionary::kMaxMultiValued; ++i) row(20 + i, "K" + std::to_string(i), true);
  EXPECT_EQ(dictionary::addCategory(rt(), *bazy, "Jeszcze"), CategoryResult::Limit);
  EXPECT_EQ(rt().catalogue().find("KDR_10"), nullptr);
  EXPECT_FALSE(fs::exists(hr() / "kdr_10.dbf"));
}

TEST_F(Categories, DeleteOnlyAnEmptyUserTableAndOnlyItsFiles) {
  ASSERT_EQ(dictionary::addCategory(rt(), *bazy, "A"), CategoryResult::Done);
  ASSERT_EQ(dictionary::addCategory(rt(), *bazy, "B"), CategoryResult::Done);
  ASSERT_EQ(dictionary::addCategory(rt(), *bazy, "C"), CategoryResult::Done);  // KDR_12
  fs::create_directories(root / "XOPISY");
  // The extension is the category code. Files ending in 12 must go with category 12, while 13 and
  // 1 are near misses that a loose match would take along. The KDR_ files below play the same part
  // for the table name.
  for (const char* f : {"OPIS.12", "X.12", "OPIS.13", "OPIS.1"}) std::ofstream(root / "XOPISY" / f) << "x";
  for (const char* f : {"KDR_12.TXT", "KDR_120.DBF", "KDR_1.DBF"}) std::ofstream(hr() / f) << "x";
  // Closing the table ends the use of the old pointer. After each reopening bazy is fetched again,
  // and the order and position are set anew.
  rt().CLOSE_ONLY_("BAZY_KD");
  // Gives KDR_12 a character column for the item "AB ", so the category counts as having items and
  // the delete has to refuse.
  ASSERT_TRUE(dictionary::MOD_BAZE(rt(), "AB ", 12, {'C', 5, 0, false}));
  ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD", "E"));
  bazy = &ws().select("BAZY_KD");
  bazy->setOrder(1);
  // Order 1 is keyed by the numeric code. The seek matters because deleteCategory takes no code
  // and acts on the record it finds current.
  ASSERT_TRUE(bazy->seek(Value(12)));
  EXPECT_EQ(dictionary::deleteCategory(rt(), *bazy), CategoryResult::HasItems);
  EXPECT_TRUE(fs::exists(tableFile("KDR_12")));
  rt().CLOSE_ONLY_("BAZY_KD");
  // The column name is DK followed by the item code's characters in hexadecimal: A is 41, B is 42
  // and the blank is 20. With it gone the table is empty again and may be deleted.
  ASSERT_TRUE(dictionary::dropItemColumn(rt(), 12, "DK414220"));
  ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD", "E"));
  bazy = &ws().select("BAZY_KD");
  bazy->setOrder(1);
  ASSERT_TRUE(bazy->seek(Value(12)));
  EXPECT_EQ(dictionary::deleteCategory(rt(), *bazy), CategoryResult::Done) << shown();
  EXPECT_EQ(rt().catalogue().find("KDR_12"), nullptr);
  EXPECT_TRUE(core::findFiles(hr(), "KDR_12.*").empty());
  for (const char* f : {"KDR_120.DBF", "KDR_1.DBF", "kdr_11.dbf", "kdr_10.dbf"}) EXPECT_TRUE(fs::exists(hr() / f)) << f;
  EXPECT_FALSE(fs::exists(root / "XOPISY" / "OPIS.12"));
  EXPECT_FALSE(fs::exists(root / "XOPISY" / "X.12"));
  EXPECT_TRUE(fs::exists(root / "XOPISY" / "OPIS.13"));
  EXPECT_TRUE(fs::exists(root / "XOPISY" / "OPIS.1"));
  // the code is free again
  EXPECT_EQ(dictionary::nextCategoryCode(*bazy), 12);
}

TEST_F(Categories, DeleteRefusesFixedRowsAndForeignTableNames) {
  bazy->setOrder(1);
  ASSERT_TRUE(bazy->seek(Value(1)));
  EXPECT_EQ(dictionary::deleteCategory(rt(), *bazy), CategoryResult::Fixed);
  // a user row whose table name is not its own KDR_<code>
  for (const char* baza : {"MAIN", "KDR_11", "KDR_1*", "..\\MAIN"}) {
    row(10, "X", true);
    bazy->put("baza", Value(baza));
    bazy->commit();
    std::vector<std::string> why;
    EXPECT_EQ(dictionary::deleteCategory(rt(), *bazy, &why), CategoryResult::Failed) << baza;
    ASSERT_EQ(why.size(), 2u);
    EXPECT_EQ(why[0], "Nie mox`na usuna`c` kategorii " + std::string(baza) + " !");
    EXPECT_TRUE(messages.empty());  // the logic shows nothing
    EXPECT_FALSE(bazy->deleted());
    // The refused row is removed by hand so that the next name can use code 10 again.
    bazy->deleteRecord();
  }
  EXPECT_TRUE(fs::exists(tableFile("MAIN")));
  dictionary::USUN_Z_GEN(root, 4);  // small codes erase nothing
}

TEST_F(Categories, CatalogueDirectoryLeadingOutIsNeverTouched) {
  ASSERT_EQ(dictionary::addCategory(rt(), *bazy, "A"), CategoryResult::Done);  // KDR_10
  const fs::path outside = root.parent_path() / (root.filename().string() + "_out");
  fs::create_directories(outside);
  // Real copies are placed outside, so that a delete following the changed directory would find
  // something to erase.
  for (const char* f : {"kdr_10.dbf", "kdr_10.cdx"}) fs::copy_file(hr() / f, outside / f);
  // directory 7 (the HR data) now points out of the suite tree
  {
    // The inner block closes the table before the category functions run. Records are counted from
    // zero here, so directory 7 is record 6.
    auto dbp = dbf::Table::open((root / "mervo.dbp").string(), dbf::Share::Exclusive);
    std::vector<char> rec(dbp->recordLength());
    ASSERT_TRUE(dbp->readRecord(6, rec.data()));
    // One step up from the suite root and into the sibling directory made above.
    dbp->putField(rec.data(), 0, Value("..\\" + outside.filename().string() + "\\"));
    dbp->writeRecord(6, rec.data());
  }
  bazy->setOrder(1);
  ASSERT_TRUE(bazy->seek(Value(10)));
  std::vector<std::string> why;
  EXPECT_EQ(dictionary::deleteCategory(rt(), *bazy, &why), CategoryResult::Failed);
  EXPECT_EQ(why.size(), 2u);
  why.clear();
  EXPECT_EQ(dictionary::addCategory(rt(), *bazy, "B", &why), CategoryResult::Failed);
  EXPECT_EQ(why.size(), 2u);
  for (const char* f : {"kdr_10.dbf", "kdr_10.cdx"}) EXPECT_TRUE(fs::exists(outside / f)) << f;
  EXPECT_FALSE(fs::exists(outside / "kdr_11.dbf"));
  // The error_code form keeps a failed clean-up from throwing and failing the test.
  std::error_code ec;
  fs::remove_all(outside, ec);
}

TEST_F(Categories, RenameComparesOneKeyForm) {
  row(10, "Kursy", true);
  row(11, "Szkolenia", true);
  bazy->setOrder(1);
  // row() left record 11 current, so the search goes back to the category to be renamed.
  ASSERT_TRUE(bazy->seek(Value(10)));
  const std::uint32_t at = bazy->recno();
  EXPECT_EQ(dictionary::renameCategory(*bazy, "Kursy"), CategoryResult::Unchanged);
  // Equal by key to its own old name, hence Unchanged even though the letter case differs. A match
  // with another row's key gives NameExists instead.
  EXPECT_EQ(dictionary::renameCategory(*bazy, "kursy"), CategoryResult::Unchanged);
  EXPECT_EQ(dictionary::renameCategory(*bazy, "SZKOLENIA"), CategoryResult::NameExists);
  // The search for duplicates must put the area back on its record, or the next rename would
  // change another category.
  EXPECT_EQ(bazy->recno(), at);
  EXPECT_EQ(dictionary::renameCategory(*bazy, "Kursy ja`zykowe"), CategoryResult::Done);
  EXPECT_EQ(core::RTRIM(bazy->get("opis").str()), "Kursy ja`zykowe");
}

// ---- the editor on the screen

class CategoryEditor : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    emptyHrDictionary(rt());
    dictionary::registerFunctions(app());
  }
  // BAZY_KD rows as code -> name, read after the editor closed it.
  std::map<int, std::string> rows() {
    std::map<int, std::string> out;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(rt().OPEN_SET_("BAZY_KD", "S"));
    dbf::Area& b = rt().workspace().select("BAZY_KD");
    for (b.goTop(); !b.eof(); b.skip()) out[static_cast<int>(b.get("kod_b").num())] = core::RTRIM(b.get("opis").str());
    rt().CLOSE_ONLY_("BAZY_KD");
    return out;
  }
};

TEST_F(CategoryEditor, InsAddsACategoryWithItsTable) {
  std::string list;
  keys->script("Ins \"Kursy j\" #169 \"zykowe\" Enter");  // 169: e-ogonek in code page 852
  // Runs after Enter has been taken and before Esc, while the list is still drawn. Once INST_BAZ
  // returns its windows are gone.
  keys->then([&] { list = screen(); });
  keys->script("Esc");
  dictionary::INST_BAZ(app());
  EXPECT_NE(list.find("Kursy językowe"), std::string::npos) << list;
  EXPECT_NE(list.find("Kategoria danych"), std::string::npos);
  auto r = rows();
  // Checked first because r[10] would insert an empty name for a missing code.
  ASSERT_TRUE(r.count(10));
  EXPECT_EQ(r[10], "Kursy je`zykowe");
  EXPECT_TRUE(fs::exists(hrDir() / "kdr_10.dbf"));
  EXPECT_NE(rt().catalogue().find("KDR_10"), nullptr);
  EXPECT_TRUE(ui->windows().empty());
  // shared work again, the operator tables open shared
  ASSERT_NE(rt().workspace().find("RAPORT"), nullptr);
  EXPECT_FALSE(rt().workspace().find("RAPORT")->table().exclusive());
}

TEST_F(CategoryEditor, EscWritesNothingAndBlankNamesAreNotAccepted) {
  std::string box;
  keys->script("Ins \"   \" Enter");
  keys->then([&] { box = screen(); });
  keys->script("Esc Esc Esc");  // the message box takes the first
  dictionary::INST_BAZ(app());
  EXPECT_NE(box.find("Nazwa kategorii danych nie może być pusta !"), std::string::npos) << box;
  // The prepared dictionary starts with four categories, so an unchanged count means nothing was
  // appended.
  EXPECT_EQ(rows().size(), 4u);
  EXPECT_EQ(rt().catalogue().find("KDR_10"), nullptr);
}

TEST_F(CategoryEditor, RenameStoresTheBackquoteForm) {
  // the first row in name order is renamed; Enter Enter keeps it
  const auto before = rows();
  keys->script("Enter Enter");
  keys->script("Enter \"Nowa nazwa \" #134 Enter Esc");  // 134: c-acute in code page 852
  dictionary::INST_BAZ(app());
  const auto after = rows();
  // The test does not assume which row comes first; it demands exactly one difference. A code that
  // was not there before makes before.at throw, so an added row fails the test too.
  int changed = 0;
  for (const auto& [code, name] : after)
    if (before.at(code) != name) {
      ++changed;
      EXPECT_EQ(name, "Nowa nazwa c`");
    }
  EXPECT_EQ(changed, 1);
}

TEST_F(CategoryEditor, LimitShownBeforeAnyNameIsAsked) {
  {
    ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD", "E"));
    dbf::Area& b = rt().workspace().select("BAZY_KD");
    for (int i = dictionary::multiValuedCount(b); i < dictionary::kMaxMultiValued; ++i) {
      b.appendBlank();
      b.put("kod_b", Value(20 + i));
      b.put("opis", Value("K" + std::to_string(20 + i)));
      b.put("wiele", Value(true));
      b.commit();
    }
    // Closed again so that the editor can open the table itself.
    rt().CLOSE_ONLY_("BAZY_KD");
  }
  std::string box;
  keys->script("Ins");
  keys->then([&] { box = screen(); });
  keys->script("Esc Esc");  // the message box takes the first
  dictionary::INST_BAZ(app());
  EXPECT_NE(box.find("Nie można stworzyć więcej niż 17 kategorii danych wielokrotnych !"), std::string::npos) << box;
  // The refusal has to come before the name prompt, so the user does not type a name in vain.
  EXPECT_EQ(box.find("Podaj nazwę"), std::string::npos);
  EXPECT_EQ(rt().catalogue().find("KDR_10"), nullptr);
}

TEST_F(CategoryEditor, DelRemovesAnEmptyCategoryWhenConfirmed) {
  keys->script("Ins \"Zzz\" Enter");   // KDR_10, the last row by name
  // No key moves the cursor after Ins, so Del acts on the new row. Enter alone accepts No and
  // keeps it for the second Del.
  keys->script("Del Enter");            // the default answer is No
  keys->script("Del Left Enter Esc");   // Yes
  dictionary::INST_BAZ(app());
  EXPECT_EQ(rows().count(10), 0u);
  EXPECT_EQ(rt().catalogue().find("KDR_10"), nullptr);
  EXPECT_TRUE(core::findFiles(hrDir(), "KDR_10.*").empty());
}

TEST_F(CategoryEditor, F4RenamesAsEnterDoes) {
  const auto before = rows();
  std::string status;
  // Captured while the name field is open, before any letter is typed.
  keys->script("F4").then([&] { status = con->screen().line(ui::kStatusRow); });
  keys->script("\"Zmieniona\" Enter Esc");  // "@K": the first letter clears the old name
  dictionary::INST_BAZ(app());
  // while a name is typed the status line says how to end the entry
  EXPECT_NE(status.find("Enter-Zatwierdzenie"), std::string::npos) << status;
  const auto after = rows();
  int changed = 0;
  for (const auto& [code, name] : after)
    if (before.at(code) != name) {
      ++changed;
      EXPECT_EQ(name, "Zmieniona");
    }
  EXPECT_EQ(changed, 1);
}

TEST_F(CategoryEditor, TheNewNameFieldStaysInsideItsWindow) {
  const std::string name = "Szkolenia okresowe pracownikow";  // the whole width of opis
  std::string frame, tail;
  keys->script("Ins");
  keys->type(name);
  keys->then([&] {
    const term::Screen& s = con->screen();
    // This cell belongs to the window's right frame. A field one column too wide would overwrite
    // it once all 30 characters are typed.
    frame = term::encodeUtf8(std::u32string(1, s.cell(20, 72).ch));
    tail = s.line(20).substr(0, 80);
  });
  keys->script("Enter Esc");
  dictionary::INST_BAZ(app());
  EXPECT_EQ(frame, "║") << tail;
  EXPECT_EQ(rows().at(10), name);
}

TEST_F(CategoryEditor, RefusedWhileAnotherWorkstationWorks) {
  // The child reports on up that it is working; the parent releases it through down.
  int up[2], down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child drops its own copy of down's write end. Otherwise its read would not see the end of
  // the pipe when the parent closes its copy.
  if (child == 0) {
    ::close(up[0]);
    ::close(down[1]);
    // Stays 1 unless the program started, the report was written and the read ended without an
    // error. The child leaves through _exit, so it does not run the test program's own clean-up.
    int code = 1;
    try {
      auto other = testkit::makeProgram(root);
      other->runtime().NET_INI_("MERVO", false);
      char c = 'r';
      if (::write(up[1], &c, 1) == 1 && ::read(down[0], &c, 1) >= 0) code = 0;
    } catch (...) {
    }
    ::_exit(code);
  }
  ::close(up[1]);
  ::close(down[0]);
  char c = 0;
  // Blocks until the other station is in. The parent has closed its write end, so a child that
  // dies early gives 0 bytes here instead of a hang.
  ASSERT_EQ(::read(up[0], &c, 1), 1);
  std::string box;
  keys->then([&] { box = screen(); });
  keys->script("Esc");
  dictionary::INST_BAZ(app());
  ::close(down[1]);
  // Closing down lets the child's read return 0, which it takes as the signal to finish. A status
  // of 0 means it exited normally with code 0.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(up[0]);
  EXPECT_EQ(status, 0);
  EXPECT_NE(box.find("Operacja wymaga zakończenia pracy na pozostałych stanowiskach !"), std::string::npos) << box;
  EXPECT_EQ(box.find("Kategoria danych"), std::string::npos);
  ASSERT_NE(rt().workspace().find("UPR_OPER"), nullptr);
  // After the refusal the operator table must be open shared again and BAZY_KD closed, as if the
  // editor had not been called.
  EXPECT_FALSE(rt().workspace().find("UPR_OPER")->table().exclusive());
  EXPECT_EQ(rt().workspace().find("BAZY_KD"), nullptr);
}

}  // namespace
}  // namespace dicttest
