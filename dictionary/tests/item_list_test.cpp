/*
 * Runs the item list (INST_DANYCH) and the import of link columns (SPROWADZ_S) through scripted
 * keys, then reopens the tables and checks the rows and columns they left. The keys and screen
 * captures are queued before the call, because it returns only when the user has left. Tables a
 * test has opened are closed first, as the list opens its own. One test forks a second process to
 * play another workstation.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/polish.hpp"
#include "dictionary/item_list.hpp"
#include "dictionary/items.hpp"
#include "dictionary/restructure.hpp"
#include "dictionary_fixture.hpp"
#include "suite/payroll_values.hpp"
#include "suite/runtime.hpp"
#include "upgrade/demo.hpp"

namespace dicttest {
namespace {

// Another workstation of the suite: a process registered for shared work
// until told to go.
class OtherStation {
public:
  // Returns once the child has reported one byte, r for registered or x for an exception, so
  // ready() is settled before the test goes on. If the child dies without a byte, read gives 0 and
  // ready_ stays false.
  OtherStation(const std::filesystem::path& root) {
    // up carries the child's report. down carries no data: its end of file is the signal to leave.
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    // Both processes close the pipe ends they do not use. If the child kept its copy of down[1],
    // its read would not see end of file and it would wait for ever. It leaves through _exit so
    // that it does not run on into the copied test program or flush that program's buffers a
    // second time.
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      char c = 'x';
      try {
        auto other = testkit::makeProgram(root);
        other->runtime().NET_INI_("MERVO", false);
        c = 'r';
        // registered while the runtime lives
        if (::write(up[1], &c, 1) != 1) ::_exit(2);
        // Blocks until the parent closes its end; the 0 returned then is the normal case and just
        // a negative result is an error. The wait sits inside the try block to keep the runtime,
        // and with it the registration, alive.
        if (::read(down[0], &c, 1) < 0) ::_exit(2);
      } catch (...) {
        if (::write(up[1], &c, 1) != 1) ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    up_ = up[0];
    down_ = down[1];
    char c = 0;
    if (::read(up_, &c, 1) == 1) ready_ = c == 'r';
  }
  // The close has to come before waitpid: the child is waiting for it, and the two processes would
  // otherwise wait for each other.
  ~OtherStation() {
    ::close(down_);  // end of file: the station leaves
    int st = 0;
    ::waitpid(pid_, &st, 0);
    ::close(up_);
  }
  bool ready() const { return ready_; }

private:
  pid_t pid_ = -1;
  // up_ is the reading end of the child's report, down_ the writing end whose closing sends the
  // child away.
  int up_ = -1, down_ = -1;
  bool ready_ = false;
};

class ItemList : public DictionaryTest {
protected:
  // A number item of MAIN_2 eight digits long (column DK302220), the item
  // list's tables closed again.
  void addHeight() {
    openItemSet();
    dictionary::NewItem n;
    n.nazwa = "Wzrost";
    n.typ = "N";
    n.dlugosc = 8;
    n.kod_b = 2;
    // A failed ASSERT returns from this helper alone, not from the test, which is why the callers
    // wrap addHeight in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(dictionary::NOWY_ATR(app(), n));
    rt().CLOSE_SET_("DANEPLAC");
  }
};

TEST_F(ItemList, RefusesWhileAnotherWorkstationWorks) {
  OtherStation other(root);
  ASSERT_TRUE(other.ready());
  std::string seen;
  keys->then([&] { seen = screen(); });
  dictionary::INST_DANYCH(app());
  EXPECT_NE(seen.find("Operacja wymaga zakończenia pracy na pozostałych stanowiskach !"), std::string::npos) << seen;
  // nothing of the item set was opened, the libraries' tables are open again
  EXPECT_FALSE(rt().TEST_OPEN_("DANE_KD"));
  EXPECT_TRUE(rt().TEST_OPEN_("RAPORT"));
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(ItemList, ShowsTheItemsAndPacksOnLeaving) {
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "E"));
  // Names are stored with a backquote after the letter that takes the Polish mark, and the
  // semicolon shows as a space, so the screen is searched for the plain Polish spelling.
  addItem("0\" ", "Znajomos`c`;je`zyka", 2, "DK302220", 20);
  addItem("0# ", "Usunie`ta", 2, "DK302320", 20);
  area("DANE_KD").goTo(2);
  area("DANE_KD").deleteRecord();
  rt().CLOSE_SET_("DANE_KD");
  std::string seen;
  keys->then([&] { seen = screen(); }).script("Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_NE(seen.find("Edycja danych kadrowych"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Znajomość języka"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Usunięta"), std::string::npos) << seen;
  EXPECT_FALSE(rt().TEST_OPEN_("DANE_KD"));
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "S"));
  EXPECT_EQ(area("DANE_KD").recCount(), 1u);
}

// Enter takes the first kind, then come the name and the type. The length 8 is not typed; it
// follows from the type D. In the empty list the new item gets the first free code, 0 and
// character 34, the double quote.
TEST_F(ItemList, InsAddsAnItemThroughTheForm) {
  keys->script("Ins Enter \"Data badania\" Enter \"D\" Enter Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD | MAIN_2", "SS"));
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(2);
  ASSERT_TRUE(dk.seek(Value("0\" ")));
  EXPECT_EQ(core::TRIM(dk.get("nazwa").str()), "Data badania");
  EXPECT_EQ(dk.get("typ").str(), "D");
  EXPECT_EQ(dk.get("dlugosc").num(), 8);
  EXPECT_EQ(dk.get("kod_b").num(), 2);
  EXPECT_EQ(core::TRIM(dk.get("atrybut").str()), "DK302220");
  dbf::Area& m2 = area("MAIN_2");
  ASSERT_GT(m2.fieldPos("DK302220"), 0);
  EXPECT_EQ(m2.field(m2.fieldPos("DK302220")).type, 'D');
}

TEST_F(ItemList, RenamedItemIsStoredInBackquoteNotation) {
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "E"));
  addItem("0\" ", "Stara nazwa", 2, "DK302220", 20);
  rt().CLOSE_SET_("DANE_KD");
  keys->script("Enter #25 \"Łódź\" Enter Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "S"));
  dbf::Area& dk = area("DANE_KD");
  EXPECT_EQ(core::TRIM(dk.get("nazwa").str()), "L`o`dz`");
  // found by the key of the stored form
  dk.setOrder(3);
  // Order 3 is keyed on the upper-case name in backquote notation, padded to 33 characters and
  // passed through PL_, so the seek needs the same steps.
  EXPECT_TRUE(dk.seek(Value(core::PL_(core::PADR("L`O`DZ`", 33)))));
}

TEST_F(ItemList, TheDictionaryChoiceSitsInsideTheListAndTheSearchLineGoesWithIt) {
  bool nest = false;
  std::string during;
  // kind 2: the dictionary choice over the list; Esc there, Esc the list
  keys->script("\"Zn\" Ins Down Enter").then([&] {
    // The windows exist only while the call runs, so they are examined in the callback. Every
    // window must lie strictly inside the one before it on all four sides.
    const auto& w = ui->windows();
    nest = w.size() >= 2;
    for (std::size_t i = 1; i < w.size(); ++i)
      nest = nest && w[i].top > w[i - 1].top && w[i].bottom < w[i - 1].bottom && w[i].left > w[i - 1].left &&
             w[i].right < w[i - 1].right;
    during = con->screen().line(ui::kTitleRow);
  });
  keys->script("Esc Esc");
  const std::string before = con->screen().line(ui::kTitleRow);
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(nest) << screen();
  EXPECT_EQ(during.rfind("Tekst do szukania Zn", 0), 0u) << during;
  EXPECT_EQ(con->screen().line(ui::kTitleRow), before);
}

TEST_F(ItemList, DictionaryItemGoesIntoMainBeforeTheLinkColumns) {
  ASSERT_TRUE(rt().OPEN_SET_("MAIN", "S"));
  const int before = area("MAIN").fieldCount();
  rt().CLOSE_SET_("MAIN");
  // main_const is the number of columns in front of the three link columns at the end of MAIN.
  // With 20 columns it is 17; the new column goes to position 18, the links move to 19 to 21 and
  // main_const becomes 18.
  app().var("main_const") = Value(before - 3);
  // kind 2, the first dictionary, the name; only the name is entered
  keys->script("Ins Down Enter Enter \"Miejsce pracy\" Enter Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(app().num("main_const"), before - 2);
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD | MAIN", "SS"));
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(2);
  ASSERT_TRUE(dk.seek(Value("0\" ")));
  EXPECT_EQ(dk.get("kod_b").num(), 1);
  EXPECT_TRUE(dk.get("slownik").logical());
  EXPECT_FALSE(core::TRIM(dk.get("kod_slow").str()).empty());
  EXPECT_EQ(dk.get("dlugosc").num(), 14);
  dbf::Area& m = area("MAIN");
  ASSERT_EQ(m.fieldCount(), before + 1);
  EXPECT_EQ(m.fieldPos("DK302220"), before - 2);
  // The column holds a link three characters wide, while dlugosc in the item's row is 14.
  EXPECT_EQ(m.field(before - 2).len, 3);
  EXPECT_EQ(core::UPPER(m.field(before + 1).name), "SL_KALEND");
}

TEST_F(ItemList, ImportOffersLinkColumnsWithoutItems) {
  ASSERT_TRUE(rt().OPEN_SET_("MAIN", "S"));
  const int columns = area("MAIN").fieldCount();
  rt().CLOSE_SET_("MAIN");
  app().var("main_const") = Value(columns - 3);  // SL_DZIAL, SL_ETAT, SL_KALEND
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "E"));
  // Just this row covers a link column of MAIN. The next one names SL_KALEND but belongs to
  // category 2, so it does not count, and two of the three columns are still to be added. They get
  // the codes after the three used here, 0% and 0&.
  addItem("0\" ", "Etat", 1, "SL_ETAT", 3);
  addItem("0# ", "Kalendarz w innej kategorii", 2, "SL_KALEND", 3);
  addItem("0$ ", "DZIAL`Y", 2, "DK302420", 3);
  rt().CLOSE_SET_("DANE_KD");
  std::string seen;
  keys->script("Enter Enter Enter").then([&] { seen = screen(); });
  dictionary::SPROWADZ_S(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(seen.find("Liczba danych słownikowych pojedynczych :   3"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Liczba danych kadrowych dopisanych      :   2"), std::string::npos) << seen;
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "S"));
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(4);
  ASSERT_TRUE(dk.seek(Value(core::PADR("SL_DZIAL", 10))));
  // The item DZIAL`Y already has this name apart from case, so the imported one gets a number
  // after it.
  EXPECT_EQ(core::TRIM(dk.get("nazwa").str()), "Dzial`y   1");
  EXPECT_EQ(dk.get("kod_b").num(), 1);
  EXPECT_EQ(dk.get("kod_dk").str(), "0% ");
  EXPECT_EQ(dk.get("dlugosc").num(), 3);
  EXPECT_TRUE(dk.get("slownik").logical());
  dk.setOrder(2);
  ASSERT_TRUE(dk.seek(Value("0& ")));
  EXPECT_EQ(core::TRIM(dk.get("atrybut").str()), "SL_KALEND");
  EXPECT_EQ(core::TRIM(dk.get("nazwa").str()), "Kalendarze");
  EXPECT_EQ(dk.get("kod_b").num(), 1);
}

TEST_F(ItemList, PayrollInputItemFromThePayrollItems) {
  app().var("sa_MERVO") = Value(true);
  // The expected code and name are taken from the payroll library itself, so the test does not
  // depend on which item comes first in the demo data.
  const auto items = suite::PayrollValues(rt()).items(suite::kListInput);
  rt().CLOSE_SET_("DANEPLAC");  // the library leaves it open
  ASSERT_FALSE(items.empty());
  const std::string kod = items[0].kod, nazwa = items[0].nazwa;
  // without user categories the cursor goes from the second kind to the sixth
  keys->script("Ins Down Down Enter Enter Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "S"));
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(2);
  // The third character tells the two payroll kinds apart: a space for an input item, an
  // exclamation mark for an archive item.
  ASSERT_TRUE(dk.seek(Value(kod + " ")));
  EXPECT_EQ(dk.get("kod_b").num(), 3);
  EXPECT_EQ(core::TRIM(dk.get("nazwa").str()), core::LEFT(nazwa, 30) + " /W");
  EXPECT_EQ(core::TRIM(dk.get("atrybut").str()), "");
}

TEST_F(ItemList, PayrollArchiveItemTakesAMonthRange) {
  app().var("sa_MERVO") = Value(true);
  rt().vars().declarePublic("zaglarch") = Value(24);
  const auto items = suite::PayrollValues(rt()).items(suite::kListArchive);
  rt().CLOSE_SET_("DANEPLAC");  // the library leaves it open
  ASSERT_FALSE(items.empty());
  const std::string kod = items[0].kod;
  std::string refused;
  // 1 to 3 is refused (a key takes the message away), then Esc and No:
  // nothing is written
  keys->script("Ins Down Down Down Enter Enter \"1\" Enter \"3\" Enter")
      .then([&] { refused = screen(); })
      .script("Esc Esc \"N\" Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  // The range runs from the larger number to the smaller: 1 to 3 is refused here, 3 to 1 is
  // accepted below.
  EXPECT_NE(refused.find("Błędnie określone miesiące względne !"), std::string::npos) << refused;
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "S"));
  area("DANE_KD").setOrder(2);
  EXPECT_FALSE(area("DANE_KD").seek(Value(kod + "!")));
  rt().CLOSE_SET_("DANE_KD");

  // 3 to 1 is accepted
  keys->script("Ins Down Down Down Enter Enter \"3\" Enter \"1\" Enter Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "S"));
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder(2);
  ASSERT_TRUE(dk.seek(Value(kod + "!")));
  EXPECT_EQ(dk.get("kod_b").num(), 4);
  EXPECT_EQ(dk.get("dlugosc").num(), -1);
  EXPECT_EQ(dk.get("zakres_d").num(), 3);
  EXPECT_EQ(dk.get("zakres_g").num(), 1);
}

TEST_F(ItemList, LengthChangeRebuildsTheColumnAndFixedColumnsAreRefused) {
  ASSERT_NO_FATAL_FAILURE(addHeight());
  std::string refused;
  // The first Right reaches a column that may not be edited, and Esc clears the message. Two more
  // reach the length, the fourth column, where T confirms the rebuild.
  keys->script("Right Enter")
      .then([&] { refused = screen(); })
      .script("Esc Right Right");
  // two digits fill the field, Enter leaves it
  keys->script("Enter \"10\" Enter \"T\" Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(refused.find("Edycja tego pola jest zabroniona !"), std::string::npos) << refused;
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD | MAIN_2", "SS"));
  EXPECT_EQ(area("DANE_KD").get("dlugosc").num(), 10);
  dbf::Area& m2 = area("MAIN_2");
  ASSERT_GT(m2.fieldPos("DK302220"), 0);
  EXPECT_EQ(m2.field(m2.fieldPos("DK302220")).len, 10);
}

// A column left at another length than its row (a rebuild cut short) is
// rebuilt when the row's own figure is entered again.
TEST_F(ItemList, TheSameLengthAgainMendsAColumnThatDisagrees) {
  ASSERT_NO_FATAL_FAILURE(addHeight());
  // The column is now 12 wide while the row still says 8. Entering 8 changes nothing in the row,
  // so the rebuild must depend on the table's real width and not on a changed figure.
  ASSERT_TRUE(dictionary::changeItemColumn(rt(), 2, "DK302220", 12, 0));
  keys->script("Right Right Right Enter \"8\" Enter \"T\" Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD | MAIN_2", "SS"));
  EXPECT_EQ(area("DANE_KD").get("dlugosc").num(), 8);
  dbf::Area& m2 = area("MAIN_2");
  ASSERT_GT(m2.fieldPos("DK302220"), 0);
  EXPECT_EQ(m2.field(m2.fieldPos("DK302220")).len, 8);
}

}  // namespace
}  // namespace dicttest
