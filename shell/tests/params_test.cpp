#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "fixture.hpp"
#include "shell/absence_list.hpp"
#include "shell/dictionaries.hpp"
#include "shell/params.hpp"
#include "shell/payroll_helpers.hpp"
#include "shell/startup.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"
#include "vars/memfile.hpp"
#include "zntest/child_station.hpp"

namespace shelltest {
namespace {

using core::Value;
namespace key = term::key;

std::string bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Value stored(const fs::path& file, const std::string& name) {
  for (const auto& mv : vars::readMemFile(file))
    if (core::UPPER(mv.name) == core::UPPER(name)) return mv.value;
  return {};
}

class Params : public ShellFixture {
protected:
  std::unique_ptr<vars::Store::Frame> frame;
  std::string pd, pp, wz;

  void SetUp() override {
    frame = std::make_unique<vars::Store::Frame>(vars);
    rt().INI_FIRM();
    shell::createSharedVariables(*app);
    ASSERT_TRUE(shell::restoreParameters(*app));
    vars.declarePrivate("wyr_on") = Value("");
    vars.declarePrivate("wyr_off") = Value("");
    shell::PRZYP_KODY(*app);
    shell::TWORZ_NIEOB(*app);
    pd = bytes(mem("ZUNTA_pd"));
    pp = bytes(mem("ZUNTA_pp"));
    wz = bytes(mem("ZUNTA_wz"));
  }
  void TearDown() override { frame.reset(); }
};

TEST_F(Params, ProgramParametersSavedOnEscOnlyIntoTheirFile) {
  std::string status;
  keys->then([&] { status = keys->line(ui::kStatusRow); });
  keys->type("T").key(key::Enter).key(key::Esc);
  shell::ED_PAR2(*app);
  // the row says that Esc saves
  EXPECT_NE(status.find("Esc-Zapis i wyjście"), std::string::npos) << status;
  EXPECT_TRUE(app->flag("wz_bezwar"));
  const Value v = stored(mem("ZUNTA_wz"), "wz_bezwar");
  ASSERT_TRUE(v.isLogical());
  EXPECT_TRUE(v.logical());
  EXPECT_EQ(bytes(mem("ZUNTA_pd")), pd);
  EXPECT_EQ(bytes(mem("ZUNTA_pp")), pp);
  EXPECT_TRUE(ui->windows().empty());
}

TEST_F(Params, ProgramParametersKeepOtherWorkstationsChanges) {
  // another workstation saved a parameter after this one started
  vars::updateMemFile(mem("ZUNTA_wz"), {{"WZ_JUBIL", Value(25)}});
  keys->type("T").key(key::Enter).key(key::Esc);
  shell::ED_PAR2(*app);
  EXPECT_EQ(stored(mem("ZUNTA_wz"), "wz_jubil").num(), 25);
  EXPECT_TRUE(stored(mem("ZUNTA_wz"), "wz_bezwar").logical());
}

// Another workstation in a child process: told through a pipe, it saves the
// jubilee years it is given into the parameter file, then answers.
class OtherWorkstation : public zntest::ChildStation {
public:
  explicit OtherWorkstation(fs::path file)
      : ChildStation([file]() -> Answer {
          return [file](char c) {
            vars::updateMemFile(file, {{"WZ_JUBIL", Value(static_cast<int>(c))}});
            return c;
          };
        }) {}
  bool saveJubilee(char years) { return send(years) == years; }
};

TEST_F(Params, ProgramParametersShowTheFileAndSaveOnlyThisOperatorsChanges) {
  OtherWorkstation other(mem("ZUNTA_wz"));
  // saved elsewhere after this workstation started: the list shows it
  ASSERT_TRUE(other.saveJubilee(25));
  bool shown = false, savedMeanwhile = false;
  keys->type("T").key(key::Enter);
  for (int i = 0; i < 5; ++i) keys->key(key::Down);
  keys->then([&] { shown = keys->line(12 + 7).find("25") != std::string::npos; })
      .then([&] { savedMeanwhile = other.saveJubilee(30); })
      .key(key::Esc);
  shell::ED_PAR2(*app);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(savedMeanwhile);
  // this operator changed only wz_bezwar: the other's 30 stays
  EXPECT_EQ(stored(mem("ZUNTA_wz"), "wz_jubil").num(), 30);
  EXPECT_TRUE(stored(mem("ZUNTA_wz"), "wz_bezwar").logical());
}

TEST_F(Params, HourFormatOfTheMonthlyYearlyCardSavedWithoutBlanks) {
  for (int i = 0; i < 7; ++i) keys->key(key::Down);
  keys->type(" 99:99").key(key::Enter).key(key::Esc);
  shell::ED_PAR2(*app);
  EXPECT_EQ(app->text("wz_rm_pict"), "99:99");
  EXPECT_EQ(stored(mem("ZUNTA_wz"), "wz_rm_pict").str(), "99:99");
}

TEST_F(Params, TimeFormatValidation) {
  for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
           {"999.99", true}, {"999:99", true}, {"999,99", false}, {"99.99 ", false}, {"      ", false}}) {
    app->var("wz_pict") = Value(text);
    EXPECT_EQ(shell::SPR_WZ_P(*app), ok) << text;
  }
}

TEST_F(Params, MonthlyYearlyFormatValidation) {
  for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{{"99    ", true},
                                                                         {"99:99 ", true},
                                                                         {"999.9 ", true},
                                                                         {"9 9   ", true},
                                                                         {"      ", false},
                                                                         {"9:9:  ", false},
                                                                         {"9.9.  ", false},
                                                                         {"9.9:  ", false},
                                                                         {"9:9.  ", false},
                                                                         {"9a    ", false}})
    EXPECT_EQ(shell::OK_RM_PICT(*app, text), ok) << text;
}

TEST_F(Params, NominalHoursValidationRefuses24) {
  std::string told;
  keys->key(key::Down).key(key::Down).type("2400").key(key::Enter);
  keys->then([&] {
    for (int n = 0; n < 25; ++n) told += keys->line(n) + "\n";
  });
  keys->key(key::Enter).type("0830").key(key::Enter).key(key::Esc);
  shell::ED_PAR2(*app);
  EXPECT_EQ(app->text("wz_nomin"), "08:30");
  EXPECT_NE(told.find("Dozwolony czas"), std::string::npos) << told;
}

// Esc saves as the row says, the field being typed too: checked as the
// field checks it, a value it refuses told and kept for mending.
TEST_F(Params, EscSavesTheFieldBeingTyped) {
  keys->key(key::Down).key(key::Down).type("0800").key(key::Esc);
  shell::ED_PAR2(*app);
  EXPECT_EQ(app->text("wz_nomin"), "08:00");
  EXPECT_EQ(stored(mem("ZUNTA_wz"), "wz_nomin").str(), "08:00");
  std::string told;
  bool open = false;
  keys->key(key::Down).key(key::Down).type("2500").key(key::Esc);
  keys->then([&] {
    for (int n = 0; n < 25; ++n) told += keys->line(n) + "\n";
  });
  keys->key(key::Enter).then([&] { open = !ui->windows().empty(); }).type("0730").key(key::Esc);
  shell::ED_PAR2(*app);
  EXPECT_NE(told.find("Dozwolony czas"), std::string::npos) << told;
  EXPECT_TRUE(open);
  EXPECT_EQ(app->text("wz_nomin"), "07:30");
  EXPECT_EQ(stored(mem("ZUNTA_wz"), "wz_nomin").str(), "07:30");
  EXPECT_TRUE(ui->windows().empty());
}

TEST_F(Params, PrintParametersAppliedAndSaved) {
  keys->type("080").key(key::Enter).key(key::Right).key(key::Enter).key(key::Enter);
  shell::PAR_WYD(*app);
  EXPECT_EQ(app->num("_p_il_zn"), 80);
  EXPECT_EQ(app->num("_p_wytl"), 1);
  EXPECT_EQ(app->text("wyr_on"), app->text("dev_b_on"));
  EXPECT_EQ(app->text("wyr_off"), app->text("dev_b_off"));
  EXPECT_EQ(stored(mem("ZUNTA_pd"), "_p_il_zn").num(), 80);
  EXPECT_EQ(bytes(mem("ZUNTA_wz")), wz);
  EXPECT_EQ(bytes(mem("ZUNTA_pp")), pp);
}

// Every value stands beside its label from the start; the status line names
// the keys that change a value and the one that moves on.
TEST_F(Params, PrintParametersShowEveryValueAtOnce) {
  std::string rows[3], status;
  keys->then([&] {
    for (int n = 0; n < 3; ++n) rows[n] = keys->line(13 + n);
    status = keys->line(24);
  });
  keys->key(key::Esc);
  shell::PAR_WYD(*app);
  EXPECT_NE(rows[0].find("Liczba znaków w wierszu: 110"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("Rodzaj wyróżnienia: brak wyróżnienia"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("Pomiędzy wierszami w karcie czasu pracy: zwykła linia"), std::string::npos) << rows[2];
  EXPECT_NE(status.find("Spacja/Cyfry-Zmiana"), std::string::npos) << status;
  EXPECT_NE(status.find("Enter-Dalej"), std::string::npos) << status;
  EXPECT_EQ(status.find("Enter-Zmiana"), std::string::npos) << status;
}

TEST_F(Params, PrintParametersEscDiscards) {
  keys->type("080").key(key::Enter).key(key::Right).key(key::Esc);
  shell::PAR_WYD(*app);
  EXPECT_EQ(app->num("_p_il_zn"), 110);
  EXPECT_EQ(app->num("_p_wytl"), 7);
  EXPECT_EQ(bytes(mem("ZUNTA_pd")), pd);
}

TEST_F(Params, PrintParametersBehindTheRightsGate) {
  ASSERT_TRUE(rt().login("KADRY", ""));
  shell::PAR_WYD(*app);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(bytes(mem("ZUNTA_pd")), pd);
}

TEST_F(Params, PresenceEntrySavedAndKeptAcrossStarts) {
  keys->type("OBE  ").type("Obecnosc").key(25).key(key::Enter);
  shell::WK_OBECNY(*app);
  EXPECT_EQ(app->text("symbol_obu"), "OBE  Obecnosc      ");
  const Value first = (*app->get("nieob").arr())[0];
  EXPECT_EQ((*first.arr())[0].str(), "OBE  ");
  EXPECT_EQ((*first.arr())[1].str(), "Obecnosc      ");
  EXPECT_EQ(stored(mem("ZUNTA_pp"), "symbol_obu").str(), "OBE  Obecnosc      ");
  EXPECT_EQ(bytes(mem("ZUNTA_wz")), wz);
  // a new start keeps the saved name
  vars::Store::Frame again(vars);
  shell::createSharedVariables(*app);
  ASSERT_TRUE(shell::restoreParameters(*app));
  EXPECT_EQ(app->text("symbol_obu"), "OBE  Obecnosc      ");
}

// An empty short name is refused and said so; the field stays to be filled.
TEST_F(Params, PresenceEntryWithoutAShortNameIsSaidSo) {
  bool told = false;
  keys->key(25).key(key::Enter).then([&] { told = shows("Proszę wpisać skrót obecności !"); });
  keys->key(key::Esc).type("OB").key(key::Enter).key(key::Enter);
  shell::WK_OBECNY(*app);
  EXPECT_TRUE(told);
  EXPECT_EQ(app->text("symbol_obu").substr(0, 5), "OB   ");
}

// The forms' status lines list exactly their key tables within the row, and
// the listed keys act: the moves between fields, a change of a choice, the
// insert mode, Ctrl+W taking the form (Enter and Esc have their own tests).
TEST_F(Params, EachFormListsItsKeysAndTheyAct) {
  const struct {
    const char* name;
    void (*run)(context::App&);
    std::vector<std::string> keys;
  } cases[] = {{"WK_OBECNY", shell::WK_OBECNY, {"↑↓", "Enter", "Ins", "Ctrl_W", "Esc"}},
               {"PAR_WYD", shell::PAR_WYD, {"↑↓", "Spacja/Cyfry", "Enter", "Ctrl_W", "Esc"}},
               {"ED_PAR2", shell::ED_PAR2, {"↑↓", "Enter", "Esc"}}};
  for (const auto& c : cases) {
    std::string status, mismatch = "no key table";
    keys->then([&] {
      status = keys->line(ui::kStatusRow);
      if (const ui::KeyTable* t = ui->activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
    });
    bool insertBefore = false, insertAfter = false;
    const std::string name = c.name;
    if (name == "WK_OBECNY") {
      keys->key(key::Down).type("Nazwa").key(key::Up).type("XY");
      keys->then([&] { insertBefore = ui::READINSERT(app->reader); }).key(key::Ins);
      keys->then([&] { insertAfter = ui::READINSERT(app->reader); }).key(key::CtrlW);
    } else if (name == "PAR_WYD") {
      keys->key(key::Down).key(' ').key(key::Up).key(key::CtrlW);
    } else {
      keys->key(key::Down).key(key::Up).key(key::Esc);
    }
    c.run(*app);
    EXPECT_TRUE(keys->scriptDone()) << c.name;
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(ui::statusKeys(status), c.keys) << status;
    EXPECT_EQ(ui->activeKeys(), nullptr) << c.name;
    EXPECT_TRUE(ui->windows().empty()) << c.name;
    if (name == "WK_OBECNY") {
      EXPECT_NE(insertBefore, insertAfter);
      EXPECT_EQ(app->text("symbol_obu").substr(0, 2), "XY");
      EXPECT_EQ(app->text("symbol_obu").substr(5, 5), "Nazwa");
      ui::READINSERT(app->reader, insertBefore);
    } else if (name == "PAR_WYD") {
      EXPECT_EQ(app->num("_p_wytl"), 1);
      EXPECT_EQ(stored(mem("ZUNTA_pd"), "_p_wytl").num(), 1);
    }
  }
}

TEST_F(Params, PresenceEntryEscChangesNothing) {
  keys->type("XYZ").key(key::Esc);
  shell::WK_OBECNY(*app);
  EXPECT_EQ(app->text("symbol_obu"), std::string(shell::kPresenceDefault));
  EXPECT_EQ(bytes(mem("ZUNTA_pp")), pp);
}

TEST_F(Params, AbsenceKindChosenWithEnterSavedAndEscKeeps) {
  const Value nieob = app->get("nieob");
  ASSERT_GT(nieob.arr()->size(), 2u);
  const std::string second = (*(*nieob.arr())[1].arr())[2].str();
  const std::string third = (*(*nieob.arr())[2].arr())[2].str();
  keys->key(key::Down).key(key::Esc);
  EXPECT_TRUE(shell::DAJ_NIEOBEC(*app));
  EXPECT_EQ(app->text("wz_dnizz"), "");
  EXPECT_EQ(bytes(mem("ZUNTA_wz")), wz);
  keys->key(key::Down).key(key::Enter);
  shell::DAJ_NIEOBEC(*app);
  EXPECT_EQ(app->text("wz_dnizz"), third);
  EXPECT_EQ(stored(mem("ZUNTA_wz"), "wz_dnizz").str(), third);
  // opens on the stored kind; Up goes back to entry 2, not to the pseudo-entry
  keys->key(key::Up).key(key::Up).key(key::Enter);
  shell::DAJ_NIEOBEC(*app);
  EXPECT_EQ(app->text("wz_dnizz"), second);
}

// The picker's status line comes from its key table: it lists exactly the
// keys that act, within 80 columns, and each listed key does what it says.
TEST_F(Params, AbsenceKindPickerListsExactlyItsKeys) {
  std::string status, mismatch = "no key table";
  Value rowAfterDown, rowAfterUp;
  keys->then([&] {
    status = keys->line(ui::kStatusRow);
    if (const ui::KeyTable* t = ui->activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
  });
  keys->key(key::Down).then([&] { rowAfterDown = app->get("wiersz_tab"); });
  keys->key(key::Up).then([&] { rowAfterUp = app->get("wiersz_tab"); });
  keys->key(key::Esc);
  EXPECT_TRUE(shell::DAJ_NIEOBEC(*app));
  EXPECT_EQ(mismatch, "") << status;
  EXPECT_EQ(ui::statusKeys(status), (std::vector<std::string>{"↑↓", "Enter", "Esc"})) << status;
  EXPECT_EQ(core::TRIM(status), "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja");
  EXPECT_EQ(core::numberOr(rowAfterDown), 3);
  EXPECT_EQ(core::numberOr(rowAfterUp), 2);
  EXPECT_EQ(ui->activeKeys(), nullptr);
  EXPECT_EQ(app->text("wz_dnizz"), "");
}

TEST_F(Params, DictionaryRoleToggleRebuildsTheList) {
  const std::size_t before = app->get("nieob").arr()->size();
  // the first dictionary's mark in the absence role toggled, and back
  keys->key(key::Enter).key(key::Esc);
  shell::WYBOR_KN(*app, false);
  EXPECT_EQ(rt().openSetCount(), 0u);
  const std::size_t after = app->get("nieob").arr()->size();
  EXPECT_NE(before, after);
  keys->key(key::Enter).key(key::Esc);
  shell::WYBOR_KN(*app, false);
  EXPECT_EQ(app->get("nieob").arr()->size(), before);
}

// The roles' status lines list exactly their key tables within the row (the
// hours words only in the presence role), and every listed key acts:
// Enter and Ins turn the first dictionary's mark, F3 and Ctrl+F3 open their
// choice (or say why not) over the list.
TEST_F(Params, DictionaryRolesListTheirKeysAndEachActs) {
  const struct {
    bool role;
    std::vector<std::string> keys;
  } cases[] = {{false, {"Enter/Ins", "Esc/Ctrl_W"}}, {true, {"Enter/Ins", "F3", "Ctrl_F3", "Esc/Ctrl_W"}}};
  app->var("symbol_obd") = Value("         ");  // Ctrl+F3 asks nothing first
  for (const auto& c : cases) {
    std::string status, mismatch = "no key table";
    std::size_t open = 0, f3 = 0, ctrlF3 = 0;
    // the first row's colour tells its mark once the second is current
    term::Attr first = 0, turned = 0, back = 0;
    keys->then([&] {
      status = keys->line(ui::kStatusRow);
      if (const ui::KeyTable* t = ui->activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
      open = ui->windows().size();
    });
    keys->key(key::Down).then([&] { first = con->screen().cell(8, 30).attr; }).key(key::Up);
    keys->key(key::Enter).key(key::Down).then([&] { turned = con->screen().cell(8, 30).attr; }).key(key::Up);
    if (c.role) {
      keys->key(key::F3).then([&] { f3 = ui->windows().size(); }).key(key::Esc);
      keys->key(key::CtrlF(3)).then([&] { ctrlF3 = ui->windows().size(); }).key(key::Esc);
    }
    const std::size_t before = app->get("nieob").arr()->size();
    keys->key(key::Ins).key(key::Down).then([&] { back = con->screen().cell(8, 30).attr; }).key(key::CtrlW);
    shell::WYBOR_KN(*app, c.role);
    EXPECT_TRUE(keys->scriptDone()) << c.role;
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(ui::statusKeys(status), c.keys) << status;
    // whole words: the two hours keys read apart
    if (c.role) {
      EXPECT_NE(status.find("F3-Godziny pracy,Ctrl_F3-Godziny dodatkowe,"), std::string::npos) << status;
    }
    EXPECT_NE(turned, first) << c.role;
    EXPECT_EQ(back, first) << c.role;
    EXPECT_EQ(app->get("nieob").arr()->size(), before) << c.role;
    if (c.role) {
      EXPECT_GT(f3, open);
      EXPECT_GT(ctrlF3, open);
    }
    EXPECT_EQ(ui->activeKeys(), nullptr);
    EXPECT_TRUE(ui->windows().empty());
  }
}

// Each window lies inside the one opened just before it, frames apart.
bool framesNest(const ui::Ui& u) {
  const auto& w = u.windows();
  for (std::size_t i = 1; i < w.size(); ++i)
    if (!(w[i].top > w[i - 1].top && w[i].bottom < w[i - 1].bottom && w[i].left > w[i - 1].left &&
          w[i].right < w[i - 1].right))
      return false;
  return true;
}

TEST_F(Params, DictionaryRolesShowTheCurrentRowAndKeepTheirFramesApart) {
  for (bool role : {false, true}) {
    bool nest = false;
    term::Attr current = 0, next = 0;
    char32_t cross = 0;
    keys->then([&] {
      nest = framesNest(*ui);
      current = con->screen().cell(8, 30).attr;
      next = con->screen().cell(9, 30).attr;
      cross = con->screen().cell(7, 34).ch;
    });
    keys->key(key::Esc);
    shell::WYBOR_KN(*app, role);
    EXPECT_TRUE(nest) << role;
    EXPECT_NE(current, next) << role;
    EXPECT_EQ(cross, U'┼') << role;  // under the heading's column line
  }
}

TEST_F(Params, AbsenceKindListHomeEndAndABlankStoredKind) {
  const Value nieob = app->get("nieob");
  const std::size_t n = nieob.arr()->size();
  ASSERT_GT(n, 2u);
  const std::string second = (*(*nieob.arr())[1].arr())[2].str();
  const std::string last = (*(*nieob.arr())[n - 1].arr())[2].str();
  app->var("wz_dnizz") = Value("   ");  // blanks: nothing chosen yet
  keys->key(key::Enter);
  shell::DAJ_NIEOBEC(*app);
  EXPECT_EQ(app->text("wz_dnizz"), second);
  keys->key(key::End).key(key::Enter);
  shell::DAJ_NIEOBEC(*app);
  EXPECT_EQ(app->text("wz_dnizz"), last);
  keys->key(key::Home).key(key::Enter);
  shell::DAJ_NIEOBEC(*app);
  EXPECT_EQ(app->text("wz_dnizz"), second);
}

TEST_F(Params, BlankHoursSymbolsCountAsNone) {
  // attendance role, Ctrl+F3 with blank additional symbols: no question first
  app->var("symbol_obd") = Value("         ");
  bool asked = true;
  keys->key(-22).then([&] { asked = shows("wykasowa"); }).key(key::Esc).key(key::Esc);
  shell::WYBOR_KN(*app, true);
  EXPECT_FALSE(asked);
  // the fraction dictionary with blank symbol: nothing said about a former one
  app->var("symbol_eta") = Value("     ");
  std::string box;
  keys->then([&] { box = screen(); }).key(key::Esc);
  shell::DAJ_ETAT(*app);
  EXPECT_EQ(box.find("Poprzednio"), std::string::npos) << box;
  EXPECT_EQ(box.find("odłączyć"), std::string::npos) << box;
}

TEST_F(Params, CalendarDictionaryChosenAndSaved) {
  const std::string before = app->text("wz_sl");
  keys->key(key::Esc);
  shell::ED_PAR1(*app);
  EXPECT_EQ(bytes(mem("ZUNTA_wz")), wz);
  keys->type("T").key(key::Up).key(key::Enter);
  shell::ED_PAR1(*app);
  EXPECT_NE(app->text("wz_sl"), before);
  EXPECT_EQ(stored(mem("ZUNTA_wz"), "wz_sl").str(), app->text("wz_sl"));
  EXPECT_EQ(bytes(mem("ZUNTA_pp")), pp);
  EXPECT_EQ(rt().openSetCount(), 0u);
  // Esc in the list keeps the dictionary, and the file is still written
  const std::string chosen = app->text("wz_sl");
  keys->type("T").key(key::Esc);
  shell::ED_PAR1(*app);
  EXPECT_EQ(app->text("wz_sl"), chosen);
}

TEST_F(Params, FractionDictionaryUnlinkedWithF8) {
  app->var("symbol_eta") = Value("ETAT");
  keys->type("T").key(key::F8).type("T");
  shell::DAJ_ETAT(*app);
  EXPECT_EQ(app->text("symbol_eta"), "");
  EXPECT_EQ(stored(mem("ZUNTA_pp"), "symbol_eta").str(), "");
  EXPECT_EQ(rt().openSetCount(), 0u);
}

// An option that opens SLOWNIK inside another's set closes only what it
// opened: the owner's SLOWNIK, and the tables the owner opened after it, stay
// open for the owner.
TEST_F(Params, DictionaryOptionsLeaveTheOwnersTablesOpen) {
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"ED_PAR1, a choice left with Esc", [&] { keys->type("T").key(key::Esc); shell::ED_PAR1(*app); }},
      {"DAJ_ETAT, a choice left with Esc", [&] { keys->type("T").key(key::Esc); shell::DAJ_ETAT(*app); }},
      {"WYBOR_KN, absence role", [&] { keys->key(key::Esc); shell::WYBOR_KN(*app, false); }},
      {"WYBOR_KN, presence role, a mark changed",
       [&] { keys->keys({key::Enter, key::Esc}); shell::WYBOR_KN(*app, true); }},
      {"TWORZ_NIEOB opening its own set", [&] { shell::TWORZ_NIEOB(*app); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(rt().OPEN_SET_("SLOWNIK | CZAS_P", "SS"));
    c.run();
    EXPECT_EQ(rt().openAliases(), (std::vector<std::string>{"SL", "CZAS_P"})) << c.name;
    EXPECT_TRUE(keys->scriptDone()) << c.name;
    rt().CLOSE_SET_("SL");
    EXPECT_TRUE(rt().openAliases().empty()) << c.name;
  }
}

}  // namespace
}  // namespace shelltest
