/*
 * Checks how the program starts and ends, by running the real MAIN on a scripted keyboard and
 * simulated screen, and tests the functions it relies on one at a time. In the full runs the
 * script is queued first, because MAIN holds the thread until it leaves by throwing
 * suite::ProgramEnd; checks made at the menu are callbacks placed between the keys. Tests that
 * skip MAIN open their own variable frame and declare there the variables the tested function
 * reads or fills. Two tests fork a second process that holds a table exclusive while MAIN runs
 * here.
 */
#include "shell/startup.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/polish.hpp"
#include "fixture.hpp"
#include "ui/menu_engine.hpp"
#include "shell/absence_list.hpp"
#include "vars/memfile.hpp"

namespace shelltest {
namespace {

using core::Value;

// Falls back to the debug text for a value that is not a string, so a wrong type shows up as a
// readable mismatch in the comparison.
std::string str(const Value& v) { return v.isString() ? v.str() : v.debugString(); }

// Runs MAIN; `atMenu` looks at the program while the menu waits, then the
// program is left with Esc and yes.
struct MainRun {
  // Set by the callback from what the screen shows at that moment, so it stays false when the
  // program waits on a message instead of the menu.
  bool reachedMenu = false;
  // True only when MAIN left by ProgramEnd; a plain return leaves it false.
  bool ended = false;
};

class Startup : public ShellFixture {
protected:
  MainRun runMain(const std::function<void()>& atMenu = {}) {
    MainRun r;
    // Queued before MAIN is called and run from inside it, when the script reaches this point. The
    // captured references stay valid because MAIN is called from this same function.
    keys->then([&] {
      r.reachedMenu = shows("Parametry");
      if (atMenu) atMenu();
    });
    keys->key(27).type("T");
    try {
      shell::MAIN(*app);
    } catch (const suite::ProgramEnd&) {
      r.ended = true;
    }
    return r;
  }
};

TEST_F(Startup, ReachesTheMenuWithBothFiles) {
  // MAIN's private variables vanish when it ends, so the callback copies them out here and the
  // checks follow the run.
  Value nieob, tbl, dataBiez, wyrOn, obu, pathKadr;
  bool standalone = true;
  MainRun r = runMain([&] {
    pathKadr = app->get("_path_kadr");
    // Holds a disagreement, not the mode itself: it is true when standalone() differs from the
    // negated FILE_SIEC(). It starts as true, so the later EXPECT_FALSE also fails if the callback
    // never ran.
    standalone = rt().standalone() != !rt().FILE_SIEC();
    nieob = app->get("nieob");
    tbl = app->get("tbl_stat");
    dataBiez = app->get("data_biez");
    wyrOn = app->get("wyr_on");
    obu = app->get("symbol_obu");
    EXPECT_TRUE(shows("Parametry"));
    EXPECT_TRUE(shows("Sl\u0142owniki") || shows("Słowniki"));
  });
  EXPECT_TRUE(r.reachedMenu);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(rt().openSetCount(), 0u);
  ASSERT_TRUE(nieob.isArray());
  ASSERT_GE(nieob.arr()->size(), 2u);
  const auto& first = *(*nieob.arr())[0].arr();
  EXPECT_EQ(str(first[0]), "KAS  ");
  EXPECT_EQ(str(first[1]), "Kasow.nieobec.");
  EXPECT_EQ(str(first[2]), "   ");
  ASSERT_TRUE(tbl.isArray());
  EXPECT_FALSE(tbl.arr()->empty());
  ASSERT_TRUE(dataBiez.isDate());
  EXPECT_EQ(core::MONTH(dataBiez.date()), 2);
  EXPECT_EQ(str(wyrOn), "");  // _p_wytl 7
  EXPECT_EQ(str(obu), std::string(shell::kPresenceDefault));
  // the employer set up, the work mode as the network check gave it
  EXPECT_FALSE(str(pathKadr).empty());
  EXPECT_FALSE(standalone);
  // privates of MAIN are gone, publics stay
  EXPECT_FALSE(vars.exists("nieob"));
  EXPECT_TRUE(vars.exists("wz_pict"));
}

// The bar of the program's menu scrolls within the 80 columns: the group
// chosen is always whole and emphasised on it, the marks at the ends tell
// that groups lie beyond, and the last group opens its options.
TEST_F(Startup, MenuBarKeepsTheChosenGroupOnTheScreen) {
  namespace key = term::key;
  // The same menu is loaded here to learn the labels and their number, so the test follows changes
  // in the menu file.
  const ui::MenuTree menu = ui::loadMenu(ZN_SHELL_MENU);
  const int n = static_cast<int>(menu.items.size());
  ASSERT_GT(n, 1);
  // The bar's text and where the emphasised group starts on it.
  auto chosen = [&](const std::string& label) {
    // The line is decoded to code points so that the position found can serve as a screen column;
    // a byte offset in UTF-8 would drift after the first Polish letter or mark. The blanks around
    // the label make sure it is on the bar whole, and the +1 steps over the leading blank to the
    // label's first cell.
    const term::Screen& s = con->screen();
    const std::u32string bar = term::decodeUtf8(s.line(0));
    const std::u32string want = term::decodeUtf8(" " + ui::shown(label) + " ");
    auto at = bar.find(want);
    SCOPED_TRACE(s.line(0));
    ASSERT_NE(at, std::u32string::npos);
    EXPECT_EQ(s.cell(0, static_cast<int>(at) + 1).attr, ui->color(ui::kSetTitle, 2));
  };
  // Each group is counted as its shown width plus 3 columns. The sum must exceed the screen, or
  // the scrolling checks below would prove nothing.
  int width = 0;  // of the whole bar from column 1
  for (const auto& g : menu.items) width += ui::shownWidth(g.label) + 3;
  ASSERT_GT(width, term::Screen::kCols) << "the menu's groups fit: this test no longer scrolls the bar";
  for (int i = 0; i < n; ++i) {
    // The index is captured by value because the callback runs later, inside MAIN, when the loop
    // has already finished.
    keys->then([&, i] { chosen(menu.items[i].label); });
    keys->key(key::Right);
  }
  // After n presses of Right the choice has gone round from the last group to the first, so the
  // bar is back at its left end: no mark on the left, one on the right.
  keys->then([&] {
    chosen(menu.items[0].label);
    EXPECT_EQ(con->screen().cell(0, 0).ch, U' ');
    EXPECT_EQ(con->screen().cell(0, term::Screen::kCols - 1).ch, U'\u25BA');  // ►: groups beyond
  });
  // Left from the first group goes round to the last one, and Enter opens its options.
  keys->keys({key::Left, key::Enter});
  const ui::MenuNode& last = menu.items.back();
  keys->then([&] {
    chosen(last.label);
    EXPECT_EQ(con->screen().cell(0, 0).ch, U'\u25C4');  // ◄: groups before it
    for (const auto& o : last.children)
      if (!o.separator) { EXPECT_TRUE(shows(ui::shown(o.label))) << o.label << "\n" << screen(); }
  });
  // The first Esc closes the opened options, the second asks to leave, and T confirms.
  keys->keys({key::Esc, key::Esc}).type("T");
  EXPECT_THROW(shell::MAIN(*app), suite::ProgramEnd);
  EXPECT_TRUE(keys->scriptDone());
}

// Each file is moved aside alone and put back before the next turn, so each message is tied to one
// missing file. The tables are closed as well, so the second MAIN starts with none left open by
// the first.
TEST_F(Startup, MissingRequiredFileEndsBeforeTheMenu) {
  for (const char* name : {"ZUNTA_pd", "ZUNTA_pp"}) {
    SCOPED_TRACE(name);
    fs::path f = mem(name);
    fs::path keep = f.string() + ".keep";
    fs::rename(f, keep);
    MainRun r = runMain();
    EXPECT_FALSE(r.reachedMenu);
    EXPECT_TRUE(r.ended);
    EXPECT_NE(keys->text().find("Brak pliku " + std::string(name) + ".xpf !"), std::string::npos) << keys->text();
    fs::rename(keep, f);
    ws.closeAll();
  }
}

// The workstation's operator must log in: one the operator table does not
// know, or one whose password is not given, never reaches the menu.
TEST_F(Startup, AnOperatorWhoCannotLogInEndsBeforeTheMenu) {
  // KADRY gets a password so that the empty one below is refused, while NIKT fails for being
  // unknown. Both must end alike: a message naming the operator, then exit code 1.
  rt().setPassword("KADRY", "tajne1");
  for (const char* name : {"NIKT", "KADRY"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(rt().login(name, ""));
    keys->key(27);  // closes the message
    // Starts at 0 so that a MAIN that returns without throwing fails the check for 1.
    int code = 0;
    try {
      shell::MAIN(*app);
    } catch (const suite::ProgramEnd& end) {
      code = end.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_FALSE(shows("Parametry"));
    EXPECT_NE(keys->text().find("Nie mo\u017cna zalogowa\u0107 operatora " + std::string(name) + " !"),
              std::string::npos)
        << keys->text();
    EXPECT_EQ(rt().QOXUPRAWN(), 0);
    ws.closeAll();
  }
  // The counterpart: an operator who does log in reaches the menu in the same fixture, so the
  // refusals above come from the login and not from the setup.
  ASSERT_TRUE(rt().login("PODGLAD", ""));
  EXPECT_TRUE(runMain().reachedMenu);
  EXPECT_EQ(rt().QOXUPRAWN(), 1);
}

TEST_F(Startup, DefaultsStayWhereNoFileGivesAValue) {
  // With ZUNTA_wz gone and one value in each of the other two files, the remaining variables must
  // show their defaults. A missing ZUNTA_wz is tolerated, as restoreParameters still returns true,
  // unlike the two files the previous test of missing files removes.
  fs::remove(mem("ZUNTA_wz"));
  vars::writeMemFile(mem("ZUNTA_pd"), {{"_P_WYTL", Value(1)}});
  vars::writeMemFile(mem("ZUNTA_pp"), {{"SYMBOL_OB", Value("B01")}});
  vars::Store::Frame frame(vars);
  // The order matters: the employer is set up, then the shared variables are created with their
  // defaults, then the files are read over them.
  rt().INI_FIRM();
  shell::createSharedVariables(*app);
  ASSERT_TRUE(shell::restoreParameters(*app));
  const std::vector<std::pair<const char*, Value>> expected = {
      {"wz_sl", Value("   ")},      {"wz_stat", Value("")},       {"wz_bezwar", Value(false)},
      {"wz_pict", Value("999.99")}, {"wz_nomin", Value("00:00")}, {"wz_kalen", Value("  ")},
      {"wz_roz_ur", Value(1)},      {"wz_czy_pa", Value(false)},  {"wz_dwietab", Value(2)},
      {"wz_dnizz", Value("")},      {"wz_2poz1dz", Value(false)}, {"wz_zes_str", Value(true)},
      {"wz_jubil", Value(20)},      {"wz_rm_pict", Value("99")},  {"wz_rm_2str", Value(false)},
      {"wz_bezp", Value("  ")},     {"_p_il_zn", Value(110)},     {"_p_rozdz", Value(2)},
      {"_p_wytl", Value(1)},        {"symbol_u_1", Value("   ")}, {"symbol_ob", Value("B01")},
      {"symbol_ww", Value(0)},      {"symbol_eta", Value("")},    {"symbol_obd", Value("")},
      {"symbol_obu", Value(std::string(shell::kPresenceDefault))},
  };
  for (const auto& [name, v] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(vars.exists(name));
    EXPECT_TRUE(context::sameValue(*vars.find(name), v)) << vars.find(name)->debugString();
    EXPECT_EQ(vars.scopeOf(name), vars::Scope::Public);
  }
  // The default symbol_u_1 of three blanks yields one blank code, not an empty list.
  const Value ua = app->get("symb_ua");
  ASSERT_EQ(ua.arr()->size(), 1u);
  EXPECT_EQ((*ua.arr())[0].str(), "   ");
}

// The saved text is cut after five characters: "OBE  " becomes the code and the rest, trailing
// blanks included, the name in the first row of nieob.
TEST_F(Startup, SavedPresenceNameIsKept) {
  vars::updateMemFile(mem("ZUNTA_pp"), {{"SYMBOL_OBU", Value("OBE  Obecnos`c`    ")}});
  Value obu, first;
  runMain([&] {
    obu = app->get("symbol_obu");
    first = (*app->get("nieob").arr())[0];
  });
  EXPECT_EQ(str(obu), "OBE  Obecnos`c`    ");
  EXPECT_EQ(str((*first.arr())[0]), "OBE  ");
  EXPECT_EQ(str((*first.arr())[1]), "Obecnos`c`    ");
}

// DEF_TAB_U cuts symbol_u_1 into codes of three characters and drops a shorter rest: "U01U02U0"
// gives U01 and U02, and the final "U0" is lost. Three blanks still count as a code, while an
// empty text gives none.
TEST_F(Startup, VacationCodes) {
  struct Case {
    Value text;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {Value("   "), {"   "}}, {Value(""), {}}, {Value("U01U02U"), {"U01", "U02"}}, {Value("U01U02U0"), {"U01", "U02"}}};
  for (const auto& c : cases) {
    vars::Store::Frame frame(vars);
    vars.declarePrivate("symbol_u_1") = c.text;
    vars.declarePrivate("symb_ua") = Value::array();
    shell::DEF_TAB_U(*app);
    const Value ua = app->get("symb_ua");
    ASSERT_EQ(ua.arr()->size(), c.codes.size());
    for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ((*ua.arr())[i].str(), c.codes[i]);
  }
}

// Setting k takes its codes from rows 2k-1 and 2k of kody_druk: 3 gives seq5 and seq6, 6 gives
// seq11 and seq12. Setting 7 would need rows 13 and 14; both results are empty although row 13
// exists.
TEST_F(Startup, EmphasisFollowsThePrinterCodes) {
  vars::Store::Frame frame(vars);
  core::Array rows;
  for (int i = 1; i <= 13; ++i) rows.push_back(Value::array({Value("r"), Value("seq" + std::to_string(i))}));
  vars.declarePrivate("kody_druk") = Value::array(std::move(rows));
  vars.declarePrivate("wyr_on");
  vars.declarePrivate("wyr_off");
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
      {7, "", ""}, {1, "seq1", "seq2"}, {6, "seq11", "seq12"}, {3, "seq5", "seq6"}};
  for (const auto& [k, on, off] : cases) {
    vars.assign("_p_wytl", Value(k));
    shell::setEmphasis(*app);
    EXPECT_EQ(str(app->get("wyr_on")), on) << k;
    EXPECT_EQ(str(app->get("wyr_off")), off) << k;
  }
}

// Year and month come from the first date and the day from the second, lowered to the month's last
// day when it is too large: day 31 in February 2024 gives the 29th, day 30 in February 2023 the
// 28th, and day 5 stays the 5th.
TEST(WorkingDate, TodaysDayInTheWorkingMonth) {
  struct Case {
    core::Date qox, today, expected;
  };
  using core::makeDate;
  const std::vector<Case> cases = {
      {makeDate(2024, 2, 10), makeDate(2026, 7, 31), makeDate(2024, 2, 29)},
      {makeDate(2024, 2, 10), makeDate(2026, 7, 5), makeDate(2024, 2, 5)},
      {makeDate(2023, 2, 10), makeDate(2026, 1, 30), makeDate(2023, 2, 28)},
      {makeDate(2024, 4, 1), makeDate(2026, 3, 31), makeDate(2024, 4, 30)},
      {makeDate(2024, 12, 31), makeDate(2026, 3, 1), makeDate(2024, 12, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(core::DTOS(shell::workingDay(c.qox, c.today)), core::DTOS(c.expected));
}

// The number is left-aligned in two columns and followed by a blank, so texts line up: 1 gives two
// blanks before the text, 10 and -1 give one.
TEST(StatusList, Element) {
  EXPECT_EQ(shell::statusEntry(10, "Zwolniony"), "10 Zwolniony");
  EXPECT_EQ(shell::statusEntry(-1, "X"), "-1 X");
  EXPECT_EQ(shell::statusEntry(1, "Zatrudniony"), "1  Zatrudniony");
}

TEST_F(Startup, WorkingDateFromTheClock) {
  // Fixes the clock at local noon on 31 January 2026; tm counts years from 1900 and months from 0.
  // The working month here is February 2024, so day 31 has to become the 29th.
  ctx.clock = [] {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 31;
    tm.tm_hour = 12;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
  };
  Value d;
  runMain([&] { d = app->get("data_biez"); });
  EXPECT_EQ(core::DTOS(d.date()), "20240229");
}

// TWORZ_NIEOB fills variables its caller has declared, so they are set up in a frame first, and it
// must leave no table set open.
TEST_F(Startup, AbsenceListAndAttendanceLetter) {
  vars::Store::Frame frame(vars);
  vars.declarePrivate("nieob") = Value::array();
  vars.declarePrivate("kod_obec") = Value("");
  vars.declarePublic("symbol_obu") = Value(std::string(shell::kPresenceDefault));
  shell::TWORZ_NIEOB(*app);
  EXPECT_EQ(rt().openSetCount(), 0u);
  EXPECT_EQ(str(app->get("kod_obec")), "B");
  const Value nieob = app->get("nieob");
  ASSERT_GT(nieob.arr()->size(), 1u);
  std::string prev;
  // Starts at 1 because row 0 is the presence entry, which stands ahead of the sorted absences.
  // The order is checked on the PL_ key of the code, and equal neighbours are allowed.
  for (std::size_t i = 1; i < nieob.arr()->size(); ++i) {
    const auto& e = *(*nieob.arr())[i].arr();
    EXPECT_EQ(e[2].str()[0], 'A');
    EXPECT_NE(e[2].str().substr(1), "  ");
    const std::string key = core::PL_(e[0].str());
    EXPECT_LE(prev, key);
    prev = key;
  }
}

// What an option changed in the open tables, the libraries' own RAPORT and
// UPR_OPER aside: the tables it left open, and those open before it that it
// closed.
TEST(OptionRunner, TablesAnOptionLeftOrClosed) {
  using L = std::vector<std::string>;
  // Tables are compared without regard to case, so SL and sl are the same one. In the last case
  // CZAS_P is in both lists and RAPORT is ignored, which leaves KODY_NO as opened and SL as
  // closed.
  const struct {
    L before, after, open, closed;
  } cases[] = {
      {{}, {}, {}, {}},
      {{}, {"RAPORT", "UPR_OPER"}, {}, {}},
      {{"RAPORT", "UPR_OPER"}, {}, {}, {}},
      {{"MAIN"}, {"MAIN", "SL"}, {"SL"}, {}},
      {{"MAIN", "SL"}, {"MAIN"}, {}, {"SL"}},
      {{"SL"}, {"sl"}, {}, {}},
      {{"SL", "CZAS_P"}, {"KODY_NO", "CZAS_P", "RAPORT"}, {"KODY_NO"}, {"SL"}},
  };
  for (const auto& c : cases) {
    const shell::OptionTables t = shell::tablesLeft(c.before, c.after);
    EXPECT_EQ(t.open, c.open);
    EXPECT_EQ(t.closed, c.closed);
    EXPECT_EQ(t.empty(), c.open.empty() && c.closed.empty());
  }
}

// The runner closes what an option left open, so that the next option finds
// the tables as this one found them; where assertions are built it names the
// option and its tables and fails.
TEST_F(Startup, TheRunnerClosesWhatAnOptionLeftOpen) {
  rt().INI_FIRM();
  // A stand-alone option made for this test: it opens a dictionary table, whose alias is SL, and
  // returns without closing it.
  reg.add("ZOSTAW_SL", [this](expr::CallContext&) {
    rt().OPEN_SET_("SLOWNIK", "S");
    return Value();
  });
#ifdef NDEBUG
  // The result still names the table although it has been closed by then, as the empty alias list
  // shows.
  const shell::OptionTables left = shell::runOption(*app, "ZOSTAW_SL", {});
  EXPECT_EQ(left.open, std::vector<std::string>{"SL"});
  EXPECT_TRUE(left.closed.empty());
  EXPECT_TRUE(rt().openAliases().empty());
#else
  // The death test runs the option in a child process, so the abort and the table opened there do
  // not touch this one. The text is matched against what the child writes to its error stream.
  EXPECT_DEATH(shell::runOption(*app, "ZOSTAW_SL", {}), "opcja ZOSTAW_SL zostawia otwarte tabele: SL");
#endif
}

TEST_F(Startup, TableHeldExclusiveElsewhereIsNamedBeforeTheEnd) {
  // Shortens how long a refused open is retried, so the test does not wait out the usual time.
  app->openRetry = std::chrono::milliseconds(300);
  // another workstation holds KODY_NO exclusive, as the dictionary-role option does
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c = 0;
    try {
      dbf::Workspace other;
      other.setAutoIndex(false);
      other.open(upgrade::tableFile(root, *upgrade::findTable("KODY_NO")).string(), "KODY_NO",
                 dbf::Share::Exclusive);
      c = 1;
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
      // Blocks with the workspace still in scope, so the table stays held until the parent has
      // finished its run of MAIN.
      if (::read(done[0], &c, 1) < 0) ::_exit(2);
    } catch (...) {
      // Reports 0 when the open threw, so the parent fails its check at once instead of waiting
      // for a byte that would not come. The child leaves by _exit so that it does not run the
      // parent's exit handlers or flush its copied buffers.
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    }
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  MainRun r = runMain();
  // Sent only after MAIN has ended, so the table is held for the whole start.
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  EXPECT_FALSE(r.reachedMenu);
  EXPECT_TRUE(r.ended);
  EXPECT_NE(keys->text().find("KODY_NO"), std::string::npos) << keys->text();
}

// Another workstation works alone (the operators' table held exclusive, as
// an option run alone holds it): the start says so, not that the operator
// cannot log in, and ends.
TEST_F(Startup, AWorkstationWorkingAloneElsewhereIsToldSo) {
  // The same handshake as in the test above, this time over the operators' table, which the start
  // needs for the login.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c = 0;
    try {
      dbf::Workspace other;
      other.setAutoIndex(false);
      other.open(upgrade::tableFile(root, *upgrade::findTable("UPR_OPER")).string(), "UPR_OPER",
                 dbf::Share::Exclusive);
      c = 1;
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
      if (::read(done[0], &c, 1) < 0) ::_exit(2);
    } catch (...) {
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    }
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  // what each box says, as long as boxes come
  std::string told, next;
  // Takes the text at the first box and again after Esc has closed it. If no second box comes,
  // next may stay empty, which passes the check that no login message follows.
  keys->then([&] { told = keys->text(); }).key(27).then([&] { next = keys->text(); }).key(27);
  int code = 0;
  try {
    shell::MAIN(*app);
  } catch (const suite::ProgramEnd& end) {
    code = end.code;
  }
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  EXPECT_EQ(code, 1);
  EXPECT_NE(told.find("Na innym stanowisku trwa praca na wyłączność !"), std::string::npos) << told;
  EXPECT_NE(told.find("Proszę spróbować później."), std::string::npos) << told;
  // The user is told that someone works alone, not which table is held, so the table's name must
  // not appear.
  EXPECT_EQ(told.find("UPR_OPER"), std::string::npos) << told;
  EXPECT_EQ(next.find("zalogowa"), std::string::npos) << next;
  EXPECT_FALSE(shows("Parametry"));
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// Calls the functions through the expression evaluator, as formulas do, with names in either case.
// 7:30 is 7*60+30 = 450 minutes, and 90 minutes print as " 1:30". Minutes may go up to 60
// inclusive: 7:60 is accepted and counts as 480, while 7:61 is refused.
TEST_F(Startup, ConversionsCalledByName) {
  vars::Store::Frame frame(vars);
  vars.declarePrivate("wz_roz_ur") = Value(2);
  EXPECT_EQ(expr::evaluate(ctx, "NA_MINUTY('  7:30')").num(), 450);
  EXPECT_EQ(expr::evaluate(ctx, "na_godziny(90, '99:99')").str(), " 1:30");
  EXPECT_FALSE(expr::evaluate(ctx, "POPR_CZAS('  7:61', '99:99')").logical());
  EXPECT_TRUE(expr::evaluate(ctx, "POPR_CZAS('  7:60', '99:99') .AND. NA_MINUTY('  7:60') == 480").logical());
}

}  // namespace
}  // namespace shelltest
