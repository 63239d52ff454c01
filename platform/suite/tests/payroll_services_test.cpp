// The dictionary editor, the printer codes, the array skip, the employee
// services and the tax-office list over the demo employer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/dictionary_editor.hpp"
#include "suite/employees.hpp"
#include "suite/printer_codes.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "ui/ui.hpp"

#include "suitetest/demo_suite.hpp"
#include "vars/memfile.hpp"
#include "zntest/child_station.hpp"

namespace {

namespace fs = std::filesystem;
namespace key = term::key;
using core::Value;

class PayrollServices : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    DemoSuite::SetUp();
    ASSERT_TRUE(rt_->login("ADMIN", ""));
  }
  // A new runtime on the same directory, logged in again.
  void restart(std::optional<core::Date> workingDate = std::nullopt) {
    start(workingDate);
    ASSERT_TRUE(rt_->login("ADMIN", ""));
  }
  Value eval(std::string_view text) { return expr::evaluate(rt_->context(), text); }
  std::string word(char letter, const char* code) {
    suite::Word w;
    return suite::readWord(*rt_, letter, code, w) ? core::TRIM(w.skrot) + "|" + core::TRIM(w.nazwa) + "|" +
                                                       std::to_string(w.wart)
                                                 : std::string("-");
  }
  bool screenHas(std::string_view text) const { return hb_->text().find(text) != std::string::npos; }

};

TEST(ArraySkip, MovesWithinTheRange) {
  struct Case {
    long n, row, last, first, moved, after;
  } cases[] = {
      {1, 1, 5, 1, 1, 2},  {3, 4, 5, 1, 1, 5},   {-2, 2, 5, 1, -1, 1}, {-1, 3, 5, 2, -1, 2},
      {5, 2, 5, 2, 3, 5},  {0, 3, 5, 1, 0, 3},   {1, 0, 0, 1, 0, 0},   {1, 9, 5, 1, 0, 5},
  };
  for (const auto& c : cases) {
    long row = c.row;
    EXPECT_EQ(suite::PRZESUNIECIE(c.n, row, c.last, c.first), c.moved) << c.n << " from " << c.row;
    EXPECT_EQ(row, c.after) << c.n << " from " << c.row;
  }
}

TEST_F(PayrollServices, ArraySkipByNameMovesTheCallersRow) {
  rt_->vars().declarePublic("wiersz_tab") = Value(11);
  EXPECT_EQ(eval("PRZESUNIECIE(3, @wiersz_tab, 12)").num(), 1);
  EXPECT_EQ(eval("wiersz_tab").num(), 12);
  EXPECT_EQ(eval("PRZESUNIECIE(-20, @wiersz_tab, 12, 2)").num(), -10);
  EXPECT_EQ(eval("wiersz_tab").num(), 2);
}

TEST_F(PayrollServices, PrinterCodesAgreeInBothForms) {
  vars::Store::Frame frame(rt_->vars());
  rt_->vars().declarePrivate("kody_druk") = Value::array(13);
  eval("PRZYP_KODY()");
  Value kody = eval("kody_druk");
  ASSERT_TRUE(kody.isArray());
  ASSERT_EQ(kody.arr()->size(), 13u);
  const char* dev[][2] = {{"dev_b_on", "dev_b_off"}, {"dev_e_on", "dev_e_off"}, {"dev_d_on", "dev_d_off"},
                          {"dev_s_on", "dev_s_off"}, {"dev_u_on", "dev_u_off"}, {"dev_i_on", "dev_i_off"}};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const std::string on = eval("kody_druk[" + std::to_string(2 * k - 1) + ", 2]").str();
    const std::string off = eval("kody_druk[" + std::to_string(2 * k) + ", 2]").str();
    EXPECT_FALSE(on.empty());
    EXPECT_NE(on, off);
    EXPECT_EQ(eval(dev[k - 1][0]).str(), on);
    EXPECT_EQ(eval(dev[k - 1][1]).str(), off);
  }
  EXPECT_EQ(eval("LEN(kody_spec)").num(), 0);
  EXPECT_EQ(eval("LEN(kody_TRIV)").num(), 0);
  // a definition of its own reaches both forms alike
  suite::PrinterDefinition def = suite::PrinterDefinition::standard();
  def.on[4] = "\x1b[4m";
  suite::PRZYP_KODY(rt_->vars(), def);
  EXPECT_EQ(eval("kody_druk[9, 2]").str(), "\x1b[4m");
  EXPECT_EQ(eval("dev_u_on").str(), "\x1b[4m");
}

TEST_F(PayrollServices, WordOperationsKeepTheDictionaryRules) {
  suite::Word w{"15", "BHP", "Szkolenie BHP", "", "", 1234};
  EXPECT_EQ(suite::addWord(*rt_, 'A', w), suite::WordResult::Done);
  EXPECT_EQ(word('A', "15"), "BHP|Szkolenie BHP|1234");
  // the value is four little-endian bytes
  dbf::Area& sl = *rt_->workspace().find("SL");
  EXPECT_EQ(sl.get("wart").str(), std::string("\xd2\x04\x00\x00", 4));
  // the same code again, a blank code, a dictionary that does not exist
  EXPECT_EQ(suite::addWord(*rt_, 'A', w), suite::WordResult::Duplicate);
  w.code = "  ";
  EXPECT_EQ(suite::addWord(*rt_, 'A', w), suite::WordResult::BadCode);
  // a blank short name, for a new word and for a change
  EXPECT_EQ(suite::addWord(*rt_, 'A', suite::Word{"17", "  ", "Bez skro`tu", "", "", 0}), suite::WordResult::NoSkrot);
  EXPECT_EQ(suite::changeWord(*rt_, 'A', "15", suite::Word{"15", "", "", "", "", 0}), suite::WordResult::NoSkrot);
  EXPECT_EQ(word('A', "17"), "-");
  w.code = "01";
  EXPECT_EQ(suite::addWord(*rt_, 'Z', w), suite::WordResult::BadCode);
  // the same code in another dictionary is another word
  EXPECT_EQ(suite::addWord(*rt_, 'B', suite::Word{"15", "X", "Inna", "", "", -7}), suite::WordResult::Done);
  EXPECT_EQ(word('B', "15"), "X|Inna|-7");
  // a change to a taken code is refused; to a free one moves the word
  w = {"01", "BHP", "Szkolenie BHP", "", "", 1};
  EXPECT_EQ(suite::changeWord(*rt_, 'A', "15", w), suite::WordResult::Duplicate);
  w.code = "16";
  EXPECT_EQ(suite::changeWord(*rt_, 'A', "15", w), suite::WordResult::Done);
  EXPECT_EQ(word('A', "15"), "-");
  EXPECT_EQ(word('A', "16"), "BHP|Szkolenie BHP|1");
  EXPECT_EQ(suite::changeWord(*rt_, 'A', "77", w), suite::WordResult::Missing);
  // delete; a division that employees carry stays
  EXPECT_EQ(suite::deleteWord(*rt_, 'A', "16"), suite::WordResult::Done);
  EXPECT_EQ(word('A', "16"), "-");
  EXPECT_EQ(suite::deleteWord(*rt_, 'A', "16"), suite::WordResult::Missing);
  EXPECT_EQ(suite::deleteWord(*rt_, 'D', "02"), suite::WordResult::InUse);
  EXPECT_NE(word('D', "02"), "-");
  // the header row is never a word
  EXPECT_EQ(suite::deleteWord(*rt_, 'A', "  "), suite::WordResult::BadCode);
  EXPECT_EQ(core::TRIM(suite::Dictionaries(*rt_).NAZWA("A  ")), "Nieobecnos`ci");
}

TEST_F(PayrollServices, EditorAddsChangesAndDeletesWordsAndFlagsTheLists) {
  vars::Store::Frame frame(rt_->vars());
  rt_->vars().declarePrivate("pyt_z_kadr") = Value(false);
  // the first dictionary (absences); a new word 15
  hb_->script("Enter Ins \"15\" \"SZKBHP\" Enter \"Szkolenie BHP\" Enter Enter Enter \"250\" Enter");
  bool listed = false;
  hb_->then([&] { listed = screenHas("SZKBHP"); });
  // the word 01 gets another name (Ctrl+W writes the form)
  hb_->script("Ctrl+PgUp Enter Enter Enter \"Wypoczynkowy   \" Ctrl+W");
  // the word 02 goes (the question answered yes)
  hb_->script("Ctrl+PgUp Down Del T");
  bool gone = false;
  hb_->then([&] { gone = !screenHas("Urlop na żą"); });
  // back through both lists: no question
  hb_->script("Esc Esc");
  suite::MODISLOW(*rt_, 3);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(gone);
  EXPECT_EQ(word('A', "15"), "SZKBHP|Szkolenie BHP|250");
  EXPECT_EQ(word('A', "01"), "UW|Wypoczynkowy|0");
  EXPECT_EQ(word('A', "02"), "-");
  EXPECT_TRUE(eval("pyt_z_kadr").logical());
  EXPECT_TRUE(hb_->scriptDone());
}

TEST_F(PayrollServices, EditorRefusesADuplicateCode) {
  vars::Store::Frame frame(rt_->vars());
  rt_->vars().declarePrivate("pyt_z_kadr") = Value(false);
  bool told = false;
  // 03 is taken: the message (a key ends it), the code field does not let
  // go; Esc leaves the form
  hb_->script("Enter Ins \"03\"");
  hb_->then([&] { told = screenHas("już istnieje");});
  hb_->script("Enter Esc Esc Esc");
  suite::MODISLOW(*rt_, 3);
  EXPECT_TRUE(told);
  EXPECT_EQ(word('A', "03"), "L4|Zwol.lekarskie|0");
  // nothing changed: no question, pyt_z_kadr stays false
  EXPECT_FALSE(eval("pyt_z_kadr").logical());
  EXPECT_TRUE(hb_->scriptDone());
}

TEST_F(PayrollServices, EditorSaysAnEmptyCodeIsNotAllowed) {
  vars::Store::Frame frame(rt_->vars());
  rt_->vars().declarePrivate("pyt_z_kadr") = Value(false);
  bool told = false;
  hb_->script("Enter Ins Enter").then([&] { told = screenHas("Kod słowa nie może być pusty !"); });
  hb_->script("Esc Esc Esc Esc");  // the message, the form, both lists
  suite::MODISLOW(*rt_, 3);
  EXPECT_TRUE(told);
  EXPECT_FALSE(eval("pyt_z_kadr").logical());
  EXPECT_TRUE(hb_->scriptDone());
}

// A second workstation in a child process, on the same directory, holding
// SLOWNIK open shared; told through a pipe to lock ('l'), release ('u') or
// try ('t') the record of one word, it answers 'y' or 'n'.
class Workstation : public zntest::ChildStation {
public:
  Workstation(const std::function<std::unique_ptr<suite::Runtime>()>& start, const std::string& kod)
      : ChildStation([start, kod]() -> Answer {
          std::shared_ptr<suite::Runtime> rt = start();
          if (!rt->OPEN_SET_("SLOWNIK", "S")) throw std::runtime_error("SLOWNIK");
          dbf::Area& sl = *rt->workspace().find(rt->catalogue().find("SLOWNIK")->alias);
          sl.setOrder(1);
          const std::uint32_t rec = sl.seek(Value(kod)) ? sl.recno() : 0;
          return [rt, &sl, rec](char c) {
            bool ok = true;
            if (c == 'l') ok = sl.lock(rec, true);
            if (c == 'u') sl.unlockAll();
            if (c == 't') {
              ok = sl.lock(rec, true);
              if (ok) sl.unlockAll();
            }
            return ok ? 'y' : 'n';
          };
        }) {}
};

TEST_F(PayrollServices, EditorHoldsTheWordFromTheFormToItsSave) {
  Workstation other([this] { return runtime(); }, "A01");
  // while the form of 01 is open the other workstation cannot lock it
  bool heldHere = false;
  hb_->script("Enter Ctrl+PgUp Enter").then([&] { heldHere = !other.ask('t'); });
  hb_->script("Enter Enter \"Wypoczynkowy   \" Ctrl+W Esc Esc");
  suite::MODISLOW(*rt_, 3);
  EXPECT_TRUE(hb_->scriptDone());
  EXPECT_TRUE(heldHere);
  EXPECT_EQ(word('A', "01"), "UW|Wypoczynkowy|0");
  // released after the save
  EXPECT_TRUE(other.ask('t'));
}

// The word list follows another workstation at the next key: a word renamed
// there shows its new name, a word added there appears (at the list's end).
TEST_F(PayrollServices, EditorListFollowsAnotherWorkstationAtTheNextKey) {
  zntest::ChildStation other([this]() -> zntest::ChildStation::Answer {
    std::shared_ptr<suite::Runtime> rt = runtime();
    return [rt](char c) {
      suite::Word w;
      if (c == 'r') {
        if (!suite::readWord(*rt, 'A', "03", w)) return 'n';
        w.nazwa = "Chorobowe";
        return suite::changeWord(*rt, 'A', "03", w) == suite::WordResult::Done ? 'y' : 'n';
      }
      w.code = "16";
      w.skrot = "S`W";
      w.nazwa = "S`wie`to firmy";
      return suite::addWord(*rt, 'A', w) == suite::WordResult::Done ? 'y' : 'n';
    };
  });
  bool renamed = false, added = false;
  std::string before, afterRename, afterAdd;
  hb_->script("Enter").then([&] {
    before = hb_->text();
    renamed = other.ask('r');
  });
  hb_->script("Down").then([&] {
    afterRename = hb_->text();
    added = other.ask('a');
  });
  hb_->script("Ctrl+PgDn").then([&] { afterAdd = hb_->text(); });
  hb_->script("Esc Esc");
  suite::MODISLOW(*rt_, 3);
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(added);
  EXPECT_NE(before.find("Zwol.lekarskie"), std::string::npos) << before;
  EXPECT_EQ(afterRename.find("Zwol.lekarskie"), std::string::npos) << afterRename;
  EXPECT_NE(afterRename.find("Chorobowe"), std::string::npos) << afterRename;
  EXPECT_EQ(afterRename.find("Święto firmy"), std::string::npos) << afterRename;
  EXPECT_NE(afterAdd.find("Święto firmy"), std::string::npos) << afterAdd;
  EXPECT_TRUE(hb_->scriptDone());
}

TEST_F(PayrollServices, EditorSaysTheWordIsInUseElsewhere) {
  Workstation other([this] { return runtime(); }, "A01");
  ASSERT_TRUE(other.ask('l'));
  const std::string before = word('A', "01");
  // Enter and Del on the held word: the message, no form and no question
  bool toldEdit = false, toldDel = false;
  hb_->script("Enter Ctrl+PgUp Enter").then([&] { toldEdit = screenHas("używana na innym stanowisku"); });
  hb_->script("Esc Del").then([&] { toldDel = screenHas("używana na innym stanowisku") && !screenHas("Czy usun"); });
  hb_->script("Esc Esc Esc");
  suite::MODISLOW(*rt_, 3);
  EXPECT_TRUE(hb_->scriptDone());
  EXPECT_TRUE(toldEdit);
  EXPECT_TRUE(toldDel);
  EXPECT_EQ(word('A', "01"), before);
}

TEST_F(PayrollServices, EditorRefusesAValueOutsideFourBytes) {
  const std::string before = word('A', "01");
  bool told = false;
  hb_->script("Enter Ctrl+PgUp Enter Down Down Down Down Down \"9999999999\" Enter")
      .then([&] { told = screenHas("od -2147483648 do 2147483647"); });
  hb_->script("Esc Esc Esc Esc");
  suite::MODISLOW(*rt_, 3);
  EXPECT_TRUE(told);
  EXPECT_EQ(word('A', "01"), before);
}

TEST_F(PayrollServices, MainConstCountsTheColumnsBeforeTheLinkColumns) {
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
  dbf::Area& main = *rt_->workspace().find("MAIN");
  int links = 0;
  for (int i = 1; i <= main.fieldCount(); ++i)
    if (core::UPPER(core::LEFT(main.field(i).name, 3)) == "SL_") ++links;
  ASSERT_GT(links, 0);
  EXPECT_EQ(eval("main_const").num(), main.fieldCount() - links);
  EXPECT_EQ(core::UPPER(core::LEFT(main.field(static_cast<int>(eval("main_const").num()) + 1).name, 3)), "SL_");
}

TEST_F(PayrollServices, EditorChangeSetsTheFlagWithoutAQuestion) {
  vars::Store::Frame frame(rt_->vars());
  rt_->vars().declarePrivate("pyt_z_kadr") = Value(false);
  bool asked = true;
  hb_->script("Enter Ins \"20\" \"NEW\" Enter Ctrl+W Esc").then([&] { asked = screenHas("Czy uwzgl"); });
  hb_->script("Esc");
  suite::MODISLOW(*rt_, 3);
  EXPECT_EQ(word('A', "20"), "NEW||0");
  EXPECT_FALSE(asked);
  EXPECT_TRUE(eval("pyt_z_kadr").logical());
  EXPECT_TRUE(hb_->scriptDone());
}

// Employees whose division (SL_DZIAL) is `code`, by number.
std::vector<std::string> inDivision(dbf::Area& main, const std::string& code) {
  std::vector<std::string> out;
  main.setOrder(1);
  for (main.goTop(); !main.eof(); main.skip())
    if (main.get("SL_DZIAL").str() == code) out.push_back(main.get("nr_prac").str());
  return out;
}

TEST_F(PayrollServices, OperatorRestrictedToADivisionSeesOnlyItsEmployees) {
  {
    ASSERT_TRUE(rt_->OPEN_SET_("UPR_OPER", "S"));
    dbf::Area& op = *rt_->workspace().find("UPR_OPER");
    for (op.goTop(); !op.eof(); op.skip())
      if (core::TRIM(op.get("operator").str()) == "KADRY") break;
    ASSERT_FALSE(op.eof());
    ASSERT_TRUE(op.lock());
    op.put("dzialy", Value("D02D05"));
    op.commit();
    op.unlockAll();
    rt_->CLOSE_SET_("UPR_OPER");
  }
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
  dbf::Area& main = *rt_->workspace().find("MAIN");
  std::vector<std::string> want = inDivision(main, "D02");
  for (const auto& nr : inDivision(main, "D05")) want.push_back(nr);
  std::sort(want.begin(), want.end());
  ASSERT_FALSE(want.empty());
  ASSERT_LT(want.size(), static_cast<std::size_t>(main.recCount()));

  auto visible = [&] {
    std::vector<std::string> seen;
    vars::Store::Frame frame(rt_->vars());
    rt_->vars().declarePrivate("bufor") = Value::array();
    main.setOrder(1);
    for (main.goTop(); !main.eof(); main.skip())
      if (eval("SPRMAINUPR(@bufor, .T.)").logical()) seen.push_back(main.get("nr_prac").str());
    return seen;
  };
  ASSERT_TRUE(rt_->login("KADRY", ""));
  EXPECT_EQ(visible(), want);
  // the buffer holds the operator's rights after the first call
  suite::DivisionRights cache;
  main.goTop();
  suite::SPRMAINUPR(*rt_, cache);
  ASSERT_EQ(cache.limits.size(), 1u);
  EXPECT_EQ(cache.limits[0].column, "SL_DZIAL");
  EXPECT_EQ(cache.limits[0].codes, (std::vector<std::string>{"D02", "D05"}));
  // another operator without a list sees everybody
  ASSERT_TRUE(rt_->login("PODGLAD", ""));
  EXPECT_EQ(visible().size(), static_cast<std::size_t>(main.recCount()));
  // no employee under MAIN: nobody to see
  main.goBottom();
  main.skip();
  EXPECT_FALSE(suite::SPRMAINUPR(*rt_, cache));
}

TEST_F(PayrollServices, GroupScopeLimitsMainToTheChosenWord) {
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
  dbf::Area& main = *rt_->workspace().find("MAIN");
  const auto want = inDivision(main, "D03");
  ASSERT_FALSE(want.empty());
  vars::Store::Frame frame(rt_->vars());
  rt_->vars().declarePrivate("kod_sw") = Value("wszyscy");
  EXPECT_FALSE(eval("WSKAZ_GRUPY(10, 10, 3, .F.)").logical());
  rt_->vars().assign("kod_sw", Value("D03"));
  EXPECT_TRUE(eval("WSKAZ_GRUPY(10, 10, 3, .F.)").logical());
  EXPECT_EQ(rt_->CMXKEYCOUNT(), want.size());
  std::size_t n = 0;
  for (main.goTop(); !main.eof(); main.skip(), ++n) EXPECT_EQ(main.get("SL_DZIAL").str(), "D03");
  EXPECT_EQ(n, want.size());
  // chosen by the operator: the division list, then the word Magazyn (D03)
  rt_->CMXSETSCOPE(0, Value());
  rt_->CMXSETSCOPE(1, Value());
  hb_->script("Down Down Enter Down Down Enter");
  rt_->vars().assign("kod_sw", Value("wszyscy"));
  EXPECT_TRUE(suite::WSKAZ_GRUPY(*rt_, 10, 10, 3, true));
  EXPECT_EQ(eval("kod_sw").str(), "D03");
  EXPECT_EQ(rt_->CMXKEYCOUNT(), want.size());
}

TEST_F(PayrollServices, CategoryTablesOpenAndFollowTheEmployee) {
  // a multi-valued category KDR_10 with two rows for the first employee
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN | MAIN_2 | BAZY_KD", "SSS"));
  dbf::Area& main = *rt_->workspace().find("MAIN");
  main.setOrder(1);
  main.goTop();
  const std::string first = main.get("nr_prac").str();
  {
    dbf::Area& b = *rt_->workspace().find("BAZY_KD");
    b.appendBlank();
    b.put("kod_b", Value(10));
    b.put("baza", Value("KDR_10"));
    b.put("wiele", Value(true));
    b.put("usuwalna", Value(true));
    b.commit();
    b.unlockAll();
    const fs::path file = fs::path(eval("_path_kadr").str()) / "KDR_10.dbf";
    dbf::Table::create(file.string(), {{"nr_prac", 'C', 5, 0}, {"DK000001", 'N', 5, 0}});
    auto t = dbf::Table::open(file.string(), dbf::Share::Exclusive);
    std::vector<char> rec(t->recordLength());
    for (int v : {7, 8}) {
      t->blankRecord(rec.data());
      t->putField(rec.data(), 0, Value(first));
      t->putField(rec.data(), 1, Value(v));
      t->appendRecord(rec.data(), false);
    }
    ASSERT_TRUE(rt_->ADD_DBF_("KDR_10", "KDR_10", 73, "KDR_10", "nr_prac", 7));
  }
  rt_->workspace().select("MAIN");
  EXPECT_TRUE(eval("OTWARCIE_BW('S')").logical());
  ASSERT_TRUE(rt_->TEST_OPEN_("KDR_10"));
  EXPECT_EQ(rt_->workspace().current()->alias(), "MAIN");
  eval("ZAKLADANIE_REL()");
  dbf::Area& kdr = *rt_->workspace().find("KDR_10");
  dbf::Area& m2 = *rt_->workspace().find("MAIN_2");
  main.goTop();
  EXPECT_EQ(kdr.get("DK000001").num(), 7);
  EXPECT_EQ(m2.get("nr_prac").str(), first);
  main.skip();
  EXPECT_TRUE(kdr.eof());
  EXPECT_EQ(m2.get("nr_prac").str(), main.get("nr_prac").str());
  // a category table that cannot be opened: false, nothing left open by the call
  rt_->CLOSE_ONLY_("KDR_10");
  fs::remove(fs::path(eval("_path_kadr").str()) / "KDR_10.dbf");
  EXPECT_FALSE(suite::OTWARCIE_BW(*rt_, "S"));
  EXPECT_FALSE(rt_->TEST_OPEN_("KDR_10"));
}

TEST_F(PayrollServices, AdditionalNumberIsKnownByItsType) {
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
  EXPECT_EQ(eval("TYPE(\"main->nr_pseudo\")").str(), "C");
  EXPECT_EQ(suite::nrPseudoWidth(*rt_), 10);
  rt_->CLOSE_SET_("MAIN");
  EXPECT_EQ(suite::nrPseudoWidth(*rt_), 0);
}

TEST_F(PayrollServices, TaxOfficeListChoosesByNumberOrName) {
  ASSERT_TRUE(rt_->OPEN_SET_("SKARBOWY", "S"));
  dbf::Area& sk = *rt_->workspace().find("SKARBOWY");
  for (auto [nr, name] : {std::pair{"1435", "US Warszawa-S`ro`dmies`cie"},
                          std::pair{"1206", "Urza`d Skarbowy Krako`w-Podgo`rze"}, std::pair{"1431", "Pierwszy Urza`d Skarbowy Warszawa"},
                          std::pair{"3011", "L`o`dz`-Bal`uty"}}) {
    sk.appendBlank();
    sk.put("nr_skarb", Value(nr));
    sk.put("nazwa", Value(name));
    sk.commit();
  }
  sk.unlockAll();
  sk.goTop();
  const auto before = sk.recno();
  // by number
  hb_->script("\"143\" \"5\" Enter");
  EXPECT_EQ(eval("FIND_SKARB()").str(), "1435");
  EXPECT_EQ(core::TRIM(sk.get("nazwa").str()), "US Warszawa-S`ro`dmies`cie");
  EXPECT_EQ(con_->lastKey(), key::Enter);
  // by name, in Polish order: Ł after L
  hb_->script("\"Ł\" Enter");
  EXPECT_EQ(suite::FIND_SKARB(*rt_), "3011");
  // Esc: nothing, SKARBOWY where it was
  sk.goTo(before);
  hb_->script("Down Esc");
  EXPECT_EQ(suite::FIND_SKARB(*rt_), "");
  EXPECT_EQ(con_->lastKey(), key::Esc);
  EXPECT_EQ(sk.recno(), before);
}

// SKARBOWY not open: opened for the list and closed again.
TEST_F(PayrollServices, TaxOfficeListClosesTheTableItOpened) {
  {
    suite::TableSet set(*rt_, "SKARBOWY", "S");
    ASSERT_TRUE(set);
    dbf::Area& sk = *rt_->workspace().find("SKARBOWY");
    sk.appendBlank();
    sk.put("nr_skarb", Value("1435"));
    sk.put("nazwa", Value("US Warszawa-S`ro`dmies`cie"));
    sk.commit();
    sk.unlockAll();
  }
  ASSERT_FALSE(rt_->TEST_OPEN_("SKARBOWY"));
  hb_->script("\"143\" \"5\" Enter");
  EXPECT_EQ(suite::FIND_SKARB(*rt_), "1435");
  EXPECT_FALSE(rt_->TEST_OPEN_("SKARBOWY"));
}

TEST_F(PayrollServices, CompanySetUpFromThePayrollProgramsMemoryFile) {
  EXPECT_EQ(eval("QOX_firma").str(), "");
  const core::Date d = core::makeDate(2026, 3, 31);
  vars::writeMemFile(root_ / "mervo.xpf", {{"QOX_DATA", Value(d)}, {"QOX_ALFA", Value(false)},
                                           {"QOX_FIRMA", Value("Przedsie`biorstwo Demo Sp. z o.o.")}});
  restart();
  EXPECT_EQ(eval("QOX_data").date(), d);
  EXPECT_FALSE(eval("QOX_alfa").logical());
  EXPECT_EQ(eval("QOX_firma").str(), "Przedsie`biorstwo Demo Sp. z o.o.");
  // a working date given to the runtime wins
  const core::Date given = core::makeDate(2026, 5, 15);
  restart(given);
  EXPECT_EQ(eval("QOX_data").date(), given);
  // a damaged file: reported, the defaults stay
  { std::ofstream(root_ / "mervo.xpf", std::ios::binary) << "rubbish"; }
  messages_.clear();
  restart();
  EXPECT_EQ(eval("QOX_firma").str(), "");
  EXPECT_TRUE(eval("QOX_alfa").logical());
  EXPECT_FALSE(messages_.empty());
}

TEST_F(PayrollServices, PickListGroupSetsKodSwForTheGroupScope) {
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
  dbf::Area& main = *rt_->workspace().find("MAIN");
  rt_->vars().declarePublic("p_status") = Value(false);
  const auto want = inDivision(main, "D03");
  ASSERT_FALSE(want.empty());
  // F2: the division dictionary (third), the word Magazyn (third); then the
  // first employee of the group
  hb_->script("F2 Down Down Enter Down Down Enter Enter");
  const std::string nr = suite::WYB_PRAC(*rt_);
  EXPECT_NE(std::find(want.begin(), want.end(), nr), want.end()) << nr;
  EXPECT_EQ(main.get("SL_DZIAL").str(), "D03");
  EXPECT_EQ(eval("kod_sw").str(), "D03");
  EXPECT_TRUE(eval("WSKAZ_GRUPY(10, 10, 3, .F.)").logical());
  EXPECT_EQ(rt_->CMXKEYCOUNT(), want.size());
  rt_->CMXSETSCOPE(0, Value());
  rt_->CMXSETSCOPE(1, Value());
  // the next list starts in the group; F2 and Esc in the dictionary list: all
  hb_->script("F2 Esc Esc");
  EXPECT_EQ(suite::WYB_PRAC(*rt_), "");
  EXPECT_EQ(eval("kod_sw").str(), "wszyscy");
}

}  // namespace
