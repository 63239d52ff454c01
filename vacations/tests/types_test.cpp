// Vacation types: the list kept in the symbols file (changed from the file's
// own value, so another workstation's addition stays), their five URLOPY rows
// with the default links, deletion all or nothing, the list screen, the
// year-end carry-over and its refusal of a repeat.
#include <filesystem>
#include <map>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "ui/screen.hpp"
#include "vacations/carry_over.hpp"
#include "vacations/screens.hpp"
#include "vars/memfile.hpp"

namespace {

using namespace vactest;
using vacations::Counters;
namespace fs = std::filesystem;

const std::string kSpecial = std::string(1, upgrade::demo::absenceDict) + "05";

class Types : public VacationTest {
protected:
  std::string savedList() {
    for (const auto& v : vars::readMemFile(mem("ZUNTA_pp")))
      if (core::UPPER(v.name) == "SYMBOL_U_1") return v.value.str();
    return {};
  }
  // The rows of a type: rodzaj and n_pola.
  std::vector<std::pair<std::string, std::string>> rows(const std::string& type) {
    std::vector<std::pair<std::string, std::string>> out;
    dbf::Area& u = area("URLOPY");
    u.setOrder(1);
    for (u.seek(Value(type)); !u.eof() && u.text("kod_sl") == type; u.skip())
      out.emplace_back(u.text("rodzaj"), core::TRIM(u.text("n_pola")));
    return out;
  }
};

TEST_F(Types, AddedFromTheSavedListRefusingDuplicates) {
  EXPECT_EQ(savedList(), kAnnual);
  // another workstation added a type after this one started
  vars::updateMemFile(mem("ZUNTA_pp"), {{"SYMBOL_U_1", Value(kAnnual + kSick)}});
  EXPECT_EQ(vacations::addType(app(), kSpecial), vacations::AddResult::Added);
  EXPECT_EQ(savedList(), kAnnual + kSick + kSpecial);
  EXPECT_EQ(app().text("symbol_u_1"), kAnnual + kSick + kSpecial);
  EXPECT_EQ(vacations::typeCodes(app()), (std::vector<std::string>{kAnnual, kSick, kSpecial}));
  EXPECT_EQ(vacations::addType(app(), kAnnual), vacations::AddResult::Duplicate);
  EXPECT_EQ(vacations::addType(app(), kSick), vacations::AddResult::Duplicate);
  EXPECT_EQ(savedList(), kAnnual + kSick + kSpecial);
  // five unlinked rows in their fixed order
  const auto r = rows(kSpecial);
  ASSERT_EQ(r.size(), 5u);
  const char* kinds[] = {"NOM", "ZDP", "ZP ", "BDP", "BP "};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r[i].first, kinds[i]);
    EXPECT_EQ(r[i].second, "");
  }
  // other variables of the file are kept
  bool other = false;
  for (const auto& v : vars::readMemFile(mem("ZUNTA_pp"))) other = other || core::UPPER(v.name) == "SYMBOL_OB";
  EXPECT_TRUE(other);
}

TEST_F(Types, DeletedWholeOrNotAtAll) {
  ASSERT_EQ(vacations::addType(app(), kSpecial), vacations::AddResult::Added);
  EXPECT_EQ(vacations::deleteType(app(), 3), vacations::DeleteResult::BadPosition);
  // a row held by another workstation: nothing is deleted
  dbf::Area& u = area("URLOPY");
  dbf::Workspace other;
  other.setAutoIndex(false);
  dbf::Area& theirs = other.open(u.table().path(), "URLOPY2");
  theirs.goTop();
  while (!theirs.eof() && theirs.get("kod_sl").str() != kSpecial) theirs.skip();
  ASSERT_FALSE(theirs.eof());
  theirs.skip(2);
  ASSERT_TRUE(theirs.lock(theirs.recno(), true));
  EXPECT_EQ(vacations::deleteType(app(), 2), vacations::DeleteResult::Locked);
  EXPECT_EQ(rows(kSpecial).size(), 5u);
  EXPECT_EQ(savedList(), kAnnual + kSpecial);
  theirs.unlock(theirs.recno());
  EXPECT_EQ(vacations::deleteType(app(), 2), vacations::DeleteResult::Deleted);
  EXPECT_TRUE(rows(kSpecial).empty());
  EXPECT_EQ(savedList(), kAnnual);
  EXPECT_EQ(vacations::deleteType(app(), 1), vacations::DeleteResult::OnlyOne);
}

TEST_F(Types, NamesCaptionsAndTests) {
  EXPECT_EQ(vacations::DAJ_O_SL(app(), kAnnual, 1), core::PADR("UW", area("SL").field(area("SL").fieldPos("skrot")).len));
  EXPECT_EQ(core::TRIM(vacations::DAJ_O_SL(app(), kAnnual, 2)), "Urlop wypocz.");
  EXPECT_EQ(core::TRIM(vacations::DAJ_O_SL(app(), kAnnual, 0)), "Urlop wypocz.");
  EXPECT_EQ(core::TRIM(vacations::DAJ_O_SL(app(), "   ", 1)), "");
  EXPECT_EQ(core::TRIM(vacations::DAJ_O_SL(app(), "Z99", 2)), "");
  EXPECT_EQ(vacations::O_RODZ("ZP "), "Zalegl`y pobrany    ");
  EXPECT_EQ(vacations::O_RODZ("BDP"), "Biex`a`cy do pobrania");
  EXPECT_EQ(vacations::O_RODZ("XYZ"), std::string(19, ' '));
  EXPECT_EQ(vacations::O_TYP("N"), "Numeryczny");
  EXPECT_EQ(vacations::O_TYP("D"), "Data      ");
  EXPECT_EQ(vacations::O_TYP("n"), std::string(10, ' '));
  EXPECT_TRUE(vacations::CZY_URLOP(app(), kAnnual));
  EXPECT_FALSE(vacations::CZY_URLOP(app(), kSick));
  EXPECT_FALSE(vacations::CZY_URLOP(app(), "   "));
  EXPECT_TRUE(vacations::CZY_UR_WYPOCZ(app(), kAnnual));
  EXPECT_FALSE(vacations::CZY_UR_WYPOCZ(app(), kSick));
  // the caller's place in URLOPY is kept
  dbf::Area& u = area("URLOPY");
  u.setOrder(2);
  u.goBottom();
  const auto rec = u.recno();
  vacations::CZY_UR_WYPOCZ(app(), kAnnual);
  EXPECT_EQ(u.recno(), rec);
  EXPECT_EQ(u.order(), 2);
}

TEST_F(Types, TheLinkEditorNamesEveryKeyWithinTheRow) {
  ASSERT_EQ(vacations::addType(app(), kSpecial), vacations::AddResult::Added);
  std::string status;
  keys->then([&] { status = keys->line(24); });
  keys->script("Esc");
  vacations::EDYC_URL(app(), kSpecial);
  EXPECT_EQ(core::TRIM(status), "Enter-Połącz,F4-Wypełnij,Ctrl+F4-Zeruj,Del-Odłącz,F10-Przelicz,Esc/Ctrl_W-Koniec");
}

// Ctrl+F4's choice of the vacation kind is a list of its own: its row names
// its keys, and the link editor's row comes back when it closes.
TEST_F(Types, TheVacationKindChoiceNamesItsOwnKeys) {
  ASSERT_EQ(vacations::addType(app(), kSpecial), vacations::AddResult::Added);
  std::string editor, choice, mismatch = "no key table", back;
  bool titled = false;
  keys->then([&] { editor = keys->line(ui::kStatusRow); });
  keys->script("Ctrl+F4").then([&] {
    titled = shows("Wybierz urlop");
    choice = core::TRIM(keys->line(ui::kStatusRow));
    if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, keys->line(ui::kStatusRow));
  });
  keys->script("Esc").then([&] { back = keys->line(ui::kStatusRow); });
  keys->script("Esc");
  vacations::EDYC_URL(app(), kSpecial);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(titled);
  EXPECT_EQ(choice, "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja");
  EXPECT_EQ(mismatch, "");
  EXPECT_EQ(back, editor);
}

TEST_F(Types, DefaultLinksToTheItemsThatExist) {
  addBalanceItems();
  // no item begins with "c1": the ZP row stays unlinked
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder("DK_KOD");
  ASSERT_TRUE(dk.seek(Value("c1 ")));
  ASSERT_TRUE(dk.lock(dk.recno(), true));
  dk.put("kod_dk", Value("x1 "));
  dk.commit();
  dk.unlock(dk.recno());
  ASSERT_EQ(vacations::addType(app(), kSpecial), vacations::AddResult::Added);
  // rows there: the editor keeps them unlinked
  keys->script("Esc");
  vacations::EDYC_URL(app(), kSpecial);
  for (const auto& [kind, field] : rows(kSpecial)) EXPECT_EQ(field, "") << kind;
  // a type of the list without rows gets them with the default links
  vacations::deleteType(app(), 2);
  vars::updateMemFile(mem("ZUNTA_pp"), {{"SYMBOL_U_1", Value(kAnnual + kSpecial)}});
  ASSERT_EQ(vacations::addType(app(), kSick), vacations::AddResult::Added);  // the list follows the file
  ASSERT_EQ(vacations::typeCodes(app()), (std::vector<std::string>{kAnnual, kSpecial, kSick}));
  EXPECT_TRUE(rows(kSpecial).empty());
  keys->script("Esc");
  vacations::EDYC_URL(app(), kSpecial);
  const auto r = rows(kSpecial);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].second, "U_NOM_1");
  EXPECT_EQ(r[1].second, "U_ZDP_1");
  EXPECT_EQ(r[2].second, "");
  EXPECT_EQ(r[3].second, "U_BDP_1");
  EXPECT_EQ(r[4].second, "U_BP_1");
}

class CarryOver : public Types {
protected:
  void SetUp() override {
    Types::SetUp();
    app().var("QOX_data") = Value(day(2026, 12, 31));
  }
  // The option with its question answered yes; the summary seen.
  std::string run() {
    rt().CLOSE_SET_("MAIN");
    std::string summary;
    keys->script("Left Enter");
    look([&] { summary = screen(); });
    keys->script("F12");
    shell::runPublic(app(), "URLOPY", {});
    EXPECT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | URLOPY | MAIN_2", "SSSS"));
    main = &area("MAIN");
    main2 = &area("MAIN_2");
    main->setRelation(*main2, "main->nr_prac");
    return summary;
  }
};

TEST_F(CarryOver, OncePerYearForEmployedOnly) {
  setBalances(1, {26, 3, 2, 4, 22});
  setBalances(2, {26, 0, 0, -2, 28});
  employee(3);
  ASSERT_TRUE(main->lock(main->recno(), true));
  main->put("STATUS", Value(0));
  main->commit();
  main->unlock(main->recno());
  setBalances(3, {26, 1, 0, 5, 0});
  int employed = 0;
  for (main->goTop(); !main->eof(); main->skip()) employed += main->number("status") > 0;
  const std::string summary = run();
  EXPECT_NE(summary.find("Koniec operacji. Przeniesiono urlopy dla " + std::to_string(employed) + " pozycji"),
            std::string::npos)
      << summary;
  EXPECT_EQ(balances(1), (Counters{26, 7, 0, 26, 0}));
  EXPECT_EQ(balances(2), (Counters{26, 0, 0, 24, 2}));
  EXPECT_EQ(balances(3), (Counters{26, 1, 0, 5, 0}));  // status 0: untouched
  // a second run in the same working year is refused
  setBalances(1, {26, 7, 0, 26, 0});
  rt().CLOSE_SET_("MAIN");
  std::string refused;
  look([&] { refused = screen(); });
  keys->script("F12");
  shell::runPublic(app(), "URLOPY", {});
  EXPECT_NE(refused.find("Urlopy zostały już przeniesione w roku 2026 !"), std::string::npos) << refused;
  ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | URLOPY | MAIN_2", "SSSS"));
  main = &area("MAIN");
  main2 = &area("MAIN_2");
  main->setRelation(*main2, "main->nr_prac");
  EXPECT_EQ(balances(1), (Counters{26, 7, 0, 26, 0}));
}

// Without the vacation-type table the option carries the fixed counters of
// the first type over for the demo's whole staff, dismissed employees too,
// and counts each.
TEST_F(CarryOver, TheFixedFieldRunTakesEveryEmployee) {
  setBalances(1, {26, 3, 2, 4, 22});
  setBalances(2, {26, 0, 0, -2, 0});
  employee(7);
  ASSERT_EQ(main->number("status"), 0);
  setBalances(7, {20, 1, 0, 5, 0});
  std::map<std::string, Counters> before;
  int dismissed = 0;
  for (main->goTop(); !main->eof(); main->skip()) {
    dismissed += main->number("status") == 0;
    before[main->text("nr_prac")] = vacations::readCounters(*main2, vacations::fixedMapping());
  }
  ASSERT_EQ(before.size(), 60u);
  ASSERT_EQ(dismissed, 6);
  rt().CLOSE_SET_("MAIN");
  const fs::path types = core::resolvePath(hrDir(), "urlopy.dbf");
  const fs::path aside = hrDir() / "urlopy.odl";
  fs::rename(types, aside);
  std::string summary;
  keys->script("Left Enter");
  look([&] { summary = boxText(); });
  keys->script("F12");
  shell::runPublic(app(), "URLOPY", {});
  fs::rename(aside, types);
  EXPECT_EQ(summary, "Koniec operacji. Przeniesiono urlopy dla 60 pracowników.");
  ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | MAIN_2", "SSS"));
  main = &area("MAIN");
  main2 = &area("MAIN_2");
  main->setRelation(*main2, "main->nr_prac");
  const std::map<std::string, Counters> set = {
      {nr(1), {26, 7, 0, 26, 0}},  // what was left of the year goes to the overdue balance
      {nr(2), {26, 0, 0, 24, 2}},  // taken beyond the balance: taken from the new year
      {nr(7), {20, 6, 0, 20, 0}},  // dismissed, carried over as well
  };
  for (const auto& [n, was] : before) {
    const auto s = set.find(n);
    // the demo's balances: nothing taken beyond them
    const Counters want = s != set.end() ? s->second
                                         : Counters{was[vacations::NOM], was[vacations::BDP] + was[vacations::ZDP], 0,
                                                    was[vacations::NOM], 0};
    main->setOrder(1);
    ASSERT_TRUE(main->seek(Value(n)));
    EXPECT_EQ(vacations::readCounters(*main2, vacations::fixedMapping()), want) << n;
  }
}

TEST_F(CarryOver, TypeRulesWithoutANominalLinkAndTheZeroing) {
  vacations::Mapping m = vacations::fixedMapping();
  m.kinds[vacations::NOM] = {};
  m.stala = 20;
  setBalances(1, {26, 1, 0, 5, 3});
  vacations::RunCount n;
  employee(1);
  vacations::WYP_MAIN_2(app(), m, n, true, false);
  EXPECT_EQ(n.done, 1);
  // one employee: the overdue balance stays, the year opens with the constant
  EXPECT_EQ(balances(1), (Counters{26, 1, 0, 20, 0}));
  employee(1);
  vacations::UR0_MAIN_2(app(), vacations::fixedMapping(), n, true, 1);
  EXPECT_EQ(balances(1), (Counters{26, 0, 0, 20, 0}));
  employee(1);
  vacations::UR0_MAIN_2(app(), vacations::fixedMapping(), n, true, 0);
  EXPECT_EQ(balances(1), (Counters{0, 0, 0, 0, 0}));
  EXPECT_EQ(n.done, 3);
  bool told = false;
  look([&] { told = shows("Parametr nCoZero ma wartość rozną od 0 i 1!"); });
  keys->script("F12");
  setBalances(1, {26, 1, 0, 5, 3});
  employee(1);
  vacations::UR0_MAIN_2(app(), vacations::fixedMapping(), n, true, 9);
  EXPECT_TRUE(told);
  EXPECT_EQ(balances(1), (Counters{26, 1, 0, 5, 3}));
}

}  // namespace

namespace {

using namespace vactest;

class TypeScreen : public VacationTest {
protected:
  void SetUp() override {
    VacationTest::SetUp();
    rt().CLOSE_SET_("MAIN");  // the option opens MAIN_2 exclusive
  }
};

TEST_F(TypeScreen, AddAndDeleteThroughTheList) {
  std::string added, asked;
  keys->script("Ins Enter Enter");     // yes, the absence dictionary
  keys->script("Down Down Down Down Enter");  // UO
  keys->then([&] { added = screen(); });
  keys->script("Del");
  keys->then([&] { asked = screen(); });
  keys->script("Left Enter");  // yes
  keys->script("Esc");
  EXPECT_EQ(vacations::ED_URLOPY(app(), 1), 1);  // back on the only row left
  EXPECT_NE(added.find("│ UO      │ Url.okolicz."), std::string::npos) << added;
  EXPECT_NE(added.find("│ UW      │ Urlop wypocz."), std::string::npos) << added;  // the list from its top
  EXPECT_NE(added.find("Opis:"), std::string::npos);
  EXPECT_NE(asked.find("Czy usunąć wskazaną daną typu URLOP ?"), std::string::npos) << asked;
  EXPECT_EQ(app().text("symbol_u_1"), kAnnual);
  // the same code twice is refused
  bool refused = false;
  keys->script("Ins Enter Enter Enter");
  keys->then([&] { refused = shows("Ten kod jest już typem URLOPU !"); });
  keys->script("F12 Esc");
  vacations::ED_URLOPY(app(), 1);
  EXPECT_TRUE(refused);
  EXPECT_EQ(app().text("symbol_u_1"), kAnnual);
  EXPECT_FALSE(rt().TEST_OPEN_("MAIN_2"));
}

TEST_F(TypeScreen, ChoosingAndShowingModes) {
  ASSERT_EQ(vacations::addType(app(), kSick), vacations::AddResult::Added);
  keys->script("Down Ins Del Enter");
  EXPECT_EQ(vacations::ED_URLOPY(app(), 0), 2);
  keys->script("Ctrl+PgDn Enter Ins Del Ctrl+W");
  EXPECT_EQ(vacations::ED_URLOPY(app(), 2), 2);
  EXPECT_EQ(vacations::typeCodes(app()).size(), 2u);
  // the only type is never deleted
  bool told = false;
  keys->script("Ctrl+PgUp Del");
  keys->then([&] { told = shows("Program wymaga obecności przynajmniej jednej pozycji."); });
  keys->script("F12 Esc");
  ASSERT_EQ(vacations::deleteType(app(), 2), vacations::DeleteResult::Deleted);
  EXPECT_EQ(vacations::ED_URLOPY(app(), 1), 1);
  EXPECT_TRUE(told);
}

// The list's status line comes from its key table: each mode names only
// the keys that act in it, within 80 columns.
TEST_F(TypeScreen, EachModeListsExactlyItsKeys) {
  const struct {
    int tryb;
    const char* line;
  } modes[] = {{1, "Enter-Wybór, Ins-Dodaj, Del-Kasuj, Esc/Ctrl_W-Koniec"},
               {0, "Enter-Wybór, Esc/Ctrl_W-Koniec"},
               {2, "Esc/Ctrl_W-Koniec"}};
  for (const auto& m : modes) {
    std::string status, mismatch = "no key table";
    keys->then([&] {
      status = keys->line(ui::kStatusRow);
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
    });
    keys->script("Esc");
    vacations::ED_URLOPY(app(), m.tryb);
    EXPECT_EQ(mismatch, "") << m.tryb << ": " << status;
    EXPECT_EQ(core::TRIM(status), m.line) << m.tryb;
    EXPECT_EQ(app().ui.activeKeys(), nullptr) << m.tryb;
    EXPECT_TRUE(keys->scriptDone()) << m.tryb;
  }
}

TEST_F(TypeScreen, TheConsoleClosedEndsTheListAndFreesItsTables) {
  keys->script("Down Close");
  EXPECT_THROW(vacations::ED_URLOPY(app(), 1), term::ConsoleClosed);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(vacations::typeCodes(app()).size(), 1u);
  EXPECT_FALSE(rt().TEST_OPEN_("MAIN_2"));
}

TEST_F(TypeScreen, AnEmptyListAsksForATypeFirst) {
  vars::updateMemFile(mem("ZUNTA_pp"), {{"SYMBOL_U_1", Value("   ")}});
  app().var("symbol_u_1") = Value("   ");
  app().var("symb_ua") = Value::array();
  shell::DEF_TAB_U(app());
  bool told = false;
  keys->script("Right Enter");  // no
  keys->then([&] { told = shows("Brak wskazania urlopu"); });
  keys->script("F12");
  EXPECT_EQ(vacations::ED_URLOPY(app(), 1), 0);
  EXPECT_TRUE(told);
  EXPECT_FALSE(rt().TEST_OPEN_("MAIN"));
}

}  // namespace

namespace {

using namespace vactest;

class LinkEditor : public VacationTest {
protected:
  void SetUp() override {
    VacationTest::SetUp();
    rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | KODY_NO | BAZY_KD | DANE_KD | URLOPY | FUNCTION | MAIN_2", "SSSSSSSE"));
    main = &area("MAIN");
    main2 = &area("MAIN_2");
    main->setRelation(*main2, "main->nr_prac");
  }
  void edit() {
    try {
      vacations::EDYC_URL(app(), kAnnual);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << screen();
    }
  }
  // The range of one employee: employee 1, ninth in the pick list by name
  // (a run over one employee reads no key between employees).
  static constexpr const char* kEmployee1 = "Down Down Enter Down Down Down Down Down Down Down Down Enter";
  std::string summary;
  void expectSummary() {
    keys->then([this] { summary = screen(); });
    keys->script("F12 Esc");
  }
};

TEST_F(LinkEditor, FillZeroAndConvertWithTheirSummaries) {
  setBalances(1, {26, 2, 1, 10, 3});
  // F4: yes, write the constant (208 hours), one employee
  keys->script("F4 Left Enter Left Enter").script(kEmployee1);
  expectSummary();
  edit();
  EXPECT_NE(summary.find("Liczba pracowników, dla których wypełniono dane:    1"), std::string::npos) << summary;
  // one employee at a time: the overdue balance stays
  EXPECT_EQ(balances(1), (Counters{12480, 2, 0, 12480, 0}));

  // Ctrl+F4: the overdue vacation, yes
  keys->script("Ctrl+F4 Down Enter Left Enter").script(kEmployee1);
  expectSummary();
  edit();
  EXPECT_NE(summary.find("Liczba pracowników, dla których wyzerowano dane:    1"), std::string::npos) << summary;
  EXPECT_EQ(balances(1), (Counters{12480, 0, 0, 12480, 0}));
  // Esc in the choice does nothing
  keys->script("Ctrl+F4 Esc Esc");
  edit();
  EXPECT_EQ(balances(1), (Counters{12480, 0, 0, 12480, 0}));

  // F10: days to minutes by the full-time day of 8 hours
  setBalances(1, {26, 2, 1, 10, 3});
  app().var("symbol_eta") = Value(std::string("ETAT"));
  keys->script("F10 Left Enter").script(kEmployee1).script("Enter");
  expectSummary();
  edit();
  EXPECT_NE(summary.find("Liczba przeliczonych pracowników:    1"), std::string::npos) << summary;
  EXPECT_EQ(balances(1), (Counters{12480, 960, 480, 4800, 1440}));
  EXPECT_TRUE(main2->get("czy_prz_ur").logical());
  // a second run asks at the employee converted before; no stops it
  bool asked = false;
  keys->script("F10 Left Enter").script(kEmployee1).script("Enter");
  keys->then([&] { asked = shows("Czy kontynuować przeliczanie urlopów ?"); });
  keys->script("Enter");
  expectSummary();
  edit();
  EXPECT_TRUE(asked);
  EXPECT_NE(summary.find("Liczba przeliczonych pracowników:    0"), std::string::npos) << summary;
  EXPECT_EQ(balances(1), (Counters{12480, 960, 480, 4800, 1440}));
}

TEST_F(LinkEditor, LinksFlagsAndConstantOnTheirRowsOnly) {
  addBalanceItems();
  // the picker on the BDP row: the first item by name, typed to "Urlop U_BD"
  keys->script("Down Down Down Enter \"Urlop U_BD\" Enter");
  // the constant on a ZDP row is refused
  bool refused = false;
  keys->script("Up Up Right Right Enter");
  keys->then([&] { refused = shows("Przypisanie stałej możliwe jedynie dla wartości nominalnej !"); });
  keys->script("F12");
  // on the NOM row: 20 hours; control off; hours off with Esc
  keys->script("Up Enter \"20\" Enter Right Enter Right Enter Right Enter Esc");
  // Del in column 2 of the linked BDP row unlinks it after the question
  keys->script("Esc");
  vacations::EDYC_URL(app(), kAnnual);
  EXPECT_TRUE(refused);
  dbf::Area& u = area("URLOPY");
  u.setOrder(2);
  ASSERT_TRUE(u.seek(Value(kAnnual + "BDP")));
  EXPECT_EQ(core::TRIM(u.text("kod_dk")), "d1");
  EXPECT_EQ(core::TRIM(u.text("n_pola")), "U_BDP_1");
  EXPECT_EQ(core::TRIM(u.text("n_bazy")), "MAIN_2");
  dbf::Area& dk = area("DANE_KD");
  dk.setOrder("DK_KOD");
  ASSERT_TRUE(dk.seek(Value("d1 ")));
  EXPECT_FALSE(dk.get("edycja").logical());
  ASSERT_TRUE(u.seek(Value(kAnnual + "NOM")));
  EXPECT_EQ(u.number("stala"), 20);
  EXPECT_FALSE(u.get("kontrola").logical());
  EXPECT_FALSE(u.get("czy_wypocz").logical());
}

}  // namespace

namespace {

using namespace vactest;

// The picker is titled by the type's name and the row's kind.
TEST_F(LinkEditor, ThePickerIsTitledByTheTypesNameAndTheKind) {
  std::string title;
  keys->script("Right Enter");
  keys->then([&] { title = keys->line(0); });
  keys->script("Esc Esc");
  edit();
  const std::string name = core::TRIM(core::P_(vacations::DAJ_O_SL(app(), kAnnual, 2)));
  EXPECT_NE(title.find("Połączenie danej: \"" + name + " - Wartość nominalna\" z daną kadrową"), std::string::npos)
      << title;
}

// The demo's annual leave: each of its five rows shows the HR item of its balance.
TEST_F(LinkEditor, TheDemosRowsShowTheirItems) {
  const char* names[vacations::kKinds] = {"Urlop nominalny", "Urlop zaległy do po", "Urlop zaległy pobra",
                                          "Urlop bieżący do po", "Urlop bieżący pobra"};
  std::string shown;
  keys->then([&] { shown = screen(); });
  keys->script("Esc");
  edit();
  for (int i = 0; i < vacations::kKinds; ++i) {
    const std::string caption = core::P_(vacations::kindCaption(static_cast<vacations::Kind>(i)));
    const auto at = shown.find(caption);
    ASSERT_NE(at, std::string::npos) << caption << "\n" << shown;
    const std::string line = shown.substr(at, shown.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.find("│ ") + std::string("│ ").size(), std::string(names[i]).size()), names[i]) << line;
  }
}

// The link editor's columns: an unlinked row shows an empty item name, the
// two flags are "Tak" or three blanks.
TEST_F(LinkEditor, ColumnsOfUnlinkedRowsAndFlags) {
  dbf::Area& u = area("URLOPY");
  u.setOrder(2);
  ASSERT_TRUE(u.seek(Value(kAnnual + "ZDP")));
  ASSERT_TRUE(u.lock(u.recno(), true));
  u.put("kod_dk", Value(std::string()));
  u.put("kontrola", Value(true));
  u.put("czy_wypocz", Value(false));
  u.commit();
  u.unlock(u.recno());
  std::string shown;
  keys->then([&] { shown = screen(); });
  keys->script("Esc");
  edit();
  const auto at = shown.find("Zaległy do pobrania");
  ASSERT_NE(at, std::string::npos) << shown;
  const std::string line = shown.substr(at, shown.find('\n', at) - at);
  // kind │ empty item name │ constant │ "Tak" │ three blanks
  EXPECT_NE(line.find("│                "), std::string::npos) << line;
  EXPECT_NE(line.find("│ Tak      │     "), std::string::npos) << line;
}

}  // namespace
