// The template list and the header entry, driven by keys on a headless console.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "calendars/functions.hpp"
#include "calendars/template_header.hpp"
#include "calendars/template_list.hpp"
#include "calendars/templates.hpp"
#include "calendars/year_grid.hpp"
#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/holidays.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "core/utf8.hpp"
#include "testkit/zunta_fixture.hpp"
#include "ui/menu_engine.hpp"
#include "ui/screen.hpp"
#include "zntest/child_station.hpp"
#include "zntest/fault_loop.hpp"

namespace {

using core::Value;

std::string text(const dbf::Area& a, std::string_view f) { return a.get(f).str(); }

struct Template {
  int year;
  std::string nr, name, word;
  int times[4];
};

class TemplateScreens : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    calendars::registerFunctions(app().registry);
    calendars::registerTemplateFunctions(app());
    calendars::registerHeaderFunctions(app());
    calendars::registerListFunctions(app());
    calendars::registerGridFunctions(app());
    app().var("QOX_data") = Value(core::makeDate(2026, 5, 4));
  }

  // Keys up to the year grid; what the grid shows is noted and Ctrl+W
  // leaves it.
  void throughGrid(std::string_view before) {
    keys->script(before).then([this] { noteGrid(); }).script("Ctrl+W");
  }
  void noteGrid() {
    const dbf::Area* wz = app().ws.find("WZORCE");
    const dbf::Area* main = app().ws.find("MAIN");
    ASSERT_TRUE(wz && !wz->eof());
    const std::string name = core::TRIM(text(*wz, "nazwa_wz"));
    EXPECT_TRUE(shows("Edycja kalendarza: " + core::P_(name, core::CodePage::Utf8))) << name;
    grids.push_back({core::ALLTRIM(text(*wz, "mies_1")).empty(), static_cast<int>(wz->get("rok").num()), name,
                     main && !main->eof() ? core::TRIM(text(*main, "nazwisko")) + " " + core::TRIM(text(*main, "imie"))
                                          : std::string()});
  }

  void list(std::string_view script, Value mode = Value("e")) {
    keys->script(script);
    calendars::ED_WZORCE(app(), mode);
    EXPECT_TRUE(keys->scriptDone());
  }

  // The live templates in order of year and number.
  std::vector<Template> templates() {
    std::vector<Template> out;
    EXPECT_TRUE(rt().OPEN_SET_("WZORCE", "S"));
    dbf::Area& wz = *app().ws.find("WZORCE");
    wz.setOrder(1);
    for (wz.goTop(); !wz.eof(); wz.skip())
      out.push_back({static_cast<int>(wz.get("rok").num()), text(wz, "nr_wz"), core::TRIM(text(wz, "nazwa_wz")),
                     text(wz, "sl_kal"),
                     {static_cast<int>(wz.get("godz_roz").num()), static_cast<int>(wz.get("min_roz").num()),
                      static_cast<int>(wz.get("godz_zak").num()), static_cast<int>(wz.get("min_zak").num())}});
    rt().CLOSE_SET_("WZORCE");
    return out;
  }
  const Template* find(int year, std::string_view name) {
    found_ = templates();
    for (const Template& t : found_)
      if (t.year == year && t.name == name) return &t;
    return nullptr;
  }
  int monthRows(std::string_view table, int year, std::string_view nr) {
    EXPECT_TRUE(rt().OPEN_SET_(table, "S"));
    dbf::Area& a = *app().ws.find(table);
    a.setOrder(1);
    int n = 0;
    const std::string key = calendars::yearKey(year) + std::string(nr);
    for (a.seek(Value(key), dbf::SeekMode::Soft); !a.eof() && core::LEFT(a.keyValue().str(), 7) == key; a.skip()) ++n;
    rt().CLOSE_SET_(table);
    return n;
  }

  struct Grid {
    bool isNew;
    int year;
    std::string name, employee;
  };
  std::vector<Grid> grids;
  std::vector<Template> found_;
};

// Another workstation in a child process on the same directory: told through
// a pipe, it locks ('l') or tries ('t') the first template of 2026, or
// renames the second template of 2027 to "Przemianowany" ('r'), and answers
// 'y' or 'n'.
class OtherStation : public zntest::ChildStation {
public:
  explicit OtherStation(const std::filesystem::path& root)
      : ChildStation([root]() -> Answer {
          auto rt = testkit::stationRuntime(root, "WZORCE", "S");
          dbf::Area& wz = *rt->workspace().find("WZORCE");
          wz.setOrder(1);
          const std::uint32_t rec = wz.seek(Value(std::string("2026"))) ? wz.recno() : 0;
          const std::uint32_t renamed = wz.seek(Value(std::string("2027  2"))) ? wz.recno() : 0;
          return [rt, &wz, rec, renamed](char c) {
            if (c == 'r') {
              if (!wz.lock(renamed)) return 'n';
              wz.goTo(renamed);
              wz.put("nazwa_wz", Value(std::string("Przemianowany")));
              wz.commit();
              wz.unlockAll();
              return 'y';
            }
            const bool ok = wz.lock(rec, true);
            if (ok && c == 't') wz.unlockAll();
            return ok ? 'y' : 'n';
          };
        }) {}
};

TEST_F(TemplateScreens, ATemplateHeldElsewhereIsSaidSoBeforeAnythingIsAsked) {
  OtherStation other(root);
  ASSERT_TRUE(other.ask('l'));
  bool toldF4 = false, toldDel = false;
  keys->script("F4").then([&] { toldF4 = shows("edytowany na innym stanowisku"); });
  keys->script("Esc Del").then([&] { toldDel = shows("używany na innym stanowisku") && !shows("Czy dokona"); });
  keys->script("Esc Esc");
  calendars::ED_WZORCE(app(), Value("e"));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(toldF4);
  EXPECT_TRUE(toldDel);
  EXPECT_TRUE(grids.empty());
}

// The template edited stays locked while its row is current: the other
// workstation cannot take it, the holder opens it again without a word;
// leaving the row lets it go.
TEST_F(TemplateScreens, TheTemplatesLockStaysWhileItsRowIsCurrent) {
  OtherStation other(root);
  bool takenAfterGrid = true, takenAfterName = true, freedOnLeaving = false;
  throughGrid("F4");
  keys->then([&] { takenAfterGrid = other.ask('t'); });
  throughGrid("F4");  // the holder's own row opens again
  keys->script("Enter Enter").then([&] { takenAfterName = other.ask('t'); });  // the name, kept as it is
  keys->script("Down").then([&] { freedOnLeaving = other.ask('t'); });
  keys->script("Esc");
  calendars::ED_WZORCE(app(), Value("e"));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(grids.size(), 2u);
  EXPECT_FALSE(takenAfterGrid);
  EXPECT_FALSE(takenAfterName);
  EXPECT_TRUE(freedOnLeaving);
}

// A template renamed on another workstation shows under its new name at the
// next key, on a row the cursor does not reach.
TEST_F(TemplateScreens, AnotherStationsRenameShowsOnEveryVisibleRowAtTheNextKey) {
  OtherStation other(root);
  bool before = true, after = false, renamed = false;
  keys->then([&] {
    before = shows("Przemianowany");
    renamed = other.ask('r');
  });
  keys->script("Down").then([&] { after = shows("Przemianowany"); });
  keys->script("Esc");
  calendars::ED_WZORCE(app(), Value("e"));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(renamed);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

TEST_F(TemplateScreens, EndAndHomeReachTheLastAndFirstColumnsAndARefusedTimeIsSaidSo) {
  std::string atEnd, atHome, box;
  keys->script("End").then([&] { atEnd = screen(); });
  keys->script("Home").then([&] { atHome = screen(); });
  // the working time in the last column: 25 hours are refused with a message
  keys->script("End Enter \"25\"").then([&] { box = screen(); });  // a full field is left at once
  keys->script("Esc Esc Esc");  // the message, the form, the list
  calendars::ED_WZORCE(app(), Value("e"));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(atEnd.find("Czas Pracy"), std::string::npos) << atEnd;
  EXPECT_EQ(atEnd.find("Rok"), std::string::npos) << atEnd;
  EXPECT_NE(atHome.find("Rok"), std::string::npos) << atHome;
  EXPECT_NE(box.find("Dozwolone wartości: od 0 do 23 !"), std::string::npos) << box;
}

TEST_F(TemplateScreens, InsertGivesTheNextNumberOfTheYearAndOpensTheGrid) {
  throughGrid("Ins \"Nowy\" Enter Enter \"NIEPEL\" Enter");
  keys->script("Esc");
  shell::runPublic(app(), "ED_WZORCE", {});  // no mode: editing
  EXPECT_TRUE(keys->scriptDone());
  const Template* t = find(2026, "Nowy");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->nr, "  3");
  EXPECT_EQ(t->word, "K03");
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_TRUE(grids[0].isNew);
  EXPECT_EQ(grids[0].year, 2026);
  EXPECT_EQ(grids[0].name, "Nowy");
}

TEST_F(TemplateScreens, EmptyListOpensTheFormOnceAndEscLeavesNothing) {
  ASSERT_TRUE(rt().OPEN_SET_("WZORCE", "S"));
  dbf::Area& wz = *app().ws.find("WZORCE");
  for (wz.goTop(); !wz.eof(); wz.skip()) {
    ASSERT_TRUE(wz.lock());
    wz.deleteRecord();
  }
  rt().CLOSE_SET_("WZORCE");
  bool form = false;
  keys->then([&] { form = shows("Nazwa wzorca:"); });
  throughGrid("Esc Ins \"Pierwszy\" Enter Enter \"*\" Enter Enter");
  keys->script("Esc");
  calendars::ED_WZORCE(app(), Value("e"));
  EXPECT_TRUE(form);
  const auto all = templates();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].nr, "  1");
  EXPECT_EQ(all[0].word, std::string(calendars::kEveryone));
}

// The new-template form lies inside the list's outer and inner frames.
TEST_F(TemplateScreens, NewTemplateFormKeepsTheListsFrames) {
  auto edges = [this] {
    std::vector<std::u32string> e;
    for (int r = 18; r <= 20; ++r) {
      std::u32string u = core::decodeUtf8(keys->line(r));
      u.resize(80, U' ');
      e.push_back(u.substr(0, 2) + u.substr(78, 2));
    }
    return e;
  };
  std::vector<std::u32string> listed, withForm;
  bool form = false;
  keys->then([&] { listed = edges(); });
  keys->script("Ins");
  keys->then([&] {
    withForm = edges();
    form = shows("Nazwa wzorca:");
  });
  list("Esc Esc");
  EXPECT_TRUE(form);
  ASSERT_EQ(listed.size(), 3u);
  for (const std::u32string& e : listed)
    for (char32_t c : e) EXPECT_NE(c, U' ');
  EXPECT_EQ(withForm, listed);
}

// The list's row reads in whole words for the keys a clerk needs first; the
// copies and the search keys are named in the list's bottom frame, and act.
TEST_F(TemplateScreens, TheListsKeysReadInWholeWords) {
  std::string row, frame, mismatch = "no key table";
  keys->then([&] {
    row = core::RTRIM(keys->line(ui::kStatusRow));
    frame = keys->line(21);
    if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, keys->line(ui::kStatusRow));
  });
  list("Esc");
  EXPECT_EQ(row, "Enter-Edycja, F4-Wzorzec, Ins-Nowy, Del-Kasowanie, Esc/Ctrl_W-Koniec");
  EXPECT_EQ(mismatch, "");
  EXPECT_NE(frame.find("F8-Kopia wzorca, Ctrl+F8-Kopie z poprzedniego roku, Bcs/F10-Nowe szukanie"),
            std::string::npos) << frame;
  // the transfer's list (of the templates linked to payroll data) has room
  // on its row for the search key
  ASSERT_TRUE(rt().OPEN_SET_("WZORCE", "S"));
  dbf::Area& wz = *app().ws.find("WZORCE");
  wz.setOrder(1);
  ASSERT_TRUE(wz.seek(Value(std::string("2026  1"))));
  ASSERT_TRUE(wz.lock());
  wz.put("kod_dni", Value("C5"));
  wz.commit();
  rt().CLOSE_SET_("WZORCE");
  keys->script("Enter Enter").then([&] {
    row = core::RTRIM(keys->line(ui::kStatusRow));
    mismatch = "no key table";
    if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, keys->line(ui::kStatusRow));
  });
  list("Esc", Value("p"));
  EXPECT_EQ(row, "Enter-Przesył, Bcs/F10-Nowe szukanie, Esc/Ctrl_W-Koniec");
  EXPECT_EQ(mismatch, "");
}

// An empty name and a year up to 1994 are refused and said so, in the new
// template's form and in the list's row.
TEST_F(TemplateScreens, AnEmptyNameAndAnEarlyYearAreSaidSo) {
  std::vector<std::string> told;
  auto note = [&](const char* text) {
    keys->then([&told, this, text] { told.push_back(shows(text) ? text : screen()); });
  };
  keys->script("Ins Enter");  // the name left empty
  note("Proszę wpisać nazwę wzorca !");
  keys->script("F12 \"Nowy\" Enter \"1994\"");  // four digits leave the year
  note("Dozwolone wartości: od 1995 do 9999 !");
  keys->script("F12 Esc");
  keys->script("Down Right Enter \"1990\" Enter");  // the year in the row
  note("Dozwolone wartości: od 1995 do 9999 !");
  list("F12 Esc Esc");
  EXPECT_EQ(told, (std::vector<std::string>{"Proszę wpisać nazwę wzorca !", "Dozwolone wartości: od 1995 do 9999 !",
                                            "Dozwolone wartości: od 1995 do 9999 !"}));
  EXPECT_FALSE(find(2026, "Nowy"));
  EXPECT_TRUE(find(2026, "Kalendarz zmianowy"));
}

TEST_F(TemplateScreens, EveryoneAndEachWordOncePerYear) {
  app().var("QOX_data") = Value(core::makeDate(2031, 1, 10));
  // a refusal's message box takes a key of its own
  throughGrid("Ins \"Wszyscy\" Enter Enter \"*\" Enter Enter");
  throughGrid("Ins \"Drudzy\" Enter Enter \"*\" Enter Enter Esc Esc "
              "Ins \"Zmiana\" Enter Enter \"ZMIAN\" Enter");
  list("Ins \"Zmiana 2\" Enter Enter \"ZMIAN\" Enter Esc Esc Esc");
  std::vector<std::string> in2031;
  for (const Template& t : templates())
    if (t.year == 2031) in2031.push_back(t.name + "/" + core::ALLTRIM(t.nr));
  EXPECT_EQ(in2031, (std::vector<std::string>{"Wszyscy/1", "Zmiana/2"}));
  EXPECT_EQ(grids.size(), 2u);
}

TEST_F(TemplateScreens, DeleteRemovesTheTemplateAndItsMonthRows) {
  ASSERT_EQ(monthRows("WZ_GODZ2", 2026, "  2"), 12);
  list("Down Del N Del T Esc");
  EXPECT_FALSE(find(2026, "Kalendarz zmianowy"));
  EXPECT_TRUE(find(2026, "Kalendarz ogo`lny"));
  EXPECT_EQ(monthRows("WZ_GODZ", 2026, "  2"), 0);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2026, "  2"), 0);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2026, "  1"), 12);
}

// A delete that cannot be written is told in the list, which goes on; the
// template and its month rows stay whole.
TEST_F(TemplateScreens, ADeleteOnAFullDiskIsToldAndTheTemplateStaysWhole) {
  std::optional<core::fio::FaultScope> full;
  bool told = false;
  keys->script("Down Del").then([&] {
    core::fio::Fault f;
    f.ops = core::fio::kWrite | core::fio::kSync | core::fio::kTruncate;
    f.path = (root / "*").string();
    f.nth = 2;
    f.error = ENOSPC;
    f.onward = true;
    full.emplace(f);
  });
  keys->script("T").then([&] {
    told = shows("Brak miejsca na dysku");
    full.reset();
  });
  list("Enter Down Esc");
  EXPECT_TRUE(told);
  EXPECT_TRUE(find(2026, "Kalendarz zmianowy"));
  EXPECT_EQ(monthRows("WZ_GODZ", 2026, "  2"), 12);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2026, "  2"), 12);
}

TEST_F(TemplateScreens, TheHeadingRuleSpansTheListInEveryView) {
  // the first view leaves room that the next column does not fit into
  std::vector<std::string> rules;
  auto note = [&] { rules.push_back(core::encodeUtf8(core::decodeUtf8(keys->line(5)).substr(2, 76))); };
  keys->script("").then(note);
  keys->script("Right Right Right Right").then(note);
  keys->script("End").then(note);
  keys->script("Esc");
  calendars::ED_WZORCE(app(), Value("e"));
  ASSERT_EQ(rules.size(), 3u);
  for (const std::string& r : rules) {
    EXPECT_EQ(r.find(' '), std::string::npos) << r;
    EXPECT_NE(r.find("┼"), std::string::npos) << r;
  }
}

TEST_F(TemplateScreens, SearchByYearAndNameAndPastTheEnd) {
  bool shown = false, alone = false;
  app().ui.say(23, 60, "ZUNTA", app().ui.color(1, 1));  // what the menu left on the row
  keys->script("\"2027\"").then([&] {
    shown = shows("Tekst szukania: 2027");
    alone = keys->line(23).find("ZUNTA") == std::string::npos;  // the search text stands alone on its row
  });
  throughGrid("F4");
  throughGrid("Bs \"5\" F4");
  throughGrid("F10 \"2099\" F4");
  throughGrid("F10 \"K\" F4");
  list("Esc");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(alone);
  ASSERT_EQ(grids.size(), 4u);
  EXPECT_EQ(grids[0].year, 2027);
  EXPECT_EQ(grids[0].name, "Kalendarz ogo`lny");
  EXPECT_EQ(grids[1].year, 2025);
  EXPECT_EQ(grids[2].year, 2027);  // past the last template: the last one
  EXPECT_EQ(grids[2].name, "Kalendarz zmianowy");
  EXPECT_EQ(grids[3].year, 2026);  // a letter first: the working year
  EXPECT_EQ(grids[3].name, "Kalendarz ogo`lny");
  for (const Grid& g : grids) EXPECT_FALSE(g.isNew);
}

// Letters typed ahead while the list opens are its search text, the first
// one too; a search text longer than its field shows its end inside the
// field, and F10 blanks the whole field.
TEST_F(TemplateScreens, KeysTypedAheadAndALongSearchTextStayInTheField) {
  bool typedAhead = false;
  std::string longRow, clearedRow;
  keys->typedAhead("\"Kal\"");
  keys->then([&] { typedAhead = shows("Tekst szukania: 2026Kal"); });
  keys->script("\"endarzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\"").then([&] { longRow = keys->line(23); });
  keys->script("F10").then([&] { clearedRow = keys->line(23); });
  keys->script("Esc");
  calendars::ED_WZORCE(app(), Value("e"));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(typedAhead) << keys->line(23);
  // the field ends at column 65: nothing of the text beyond it
  EXPECT_EQ(core::RTRIM(longRow).size(), 66u) << longRow;
  EXPECT_EQ(core::RTRIM(clearedRow), "Tekst szukania:") << clearedRow;
}

// Every key typed ahead through the menu, before the list opens, reaches the
// screen that is open when it is read: Enter on the bar opens the group, and
// a letter in the pull-down chooses the option it begins, as its row says.
TEST_F(TemplateScreens, KeysTypedAheadThroughTheMenuReachTheList) {
  const ui::MenuTree menu = ui::parseMenu(R"(title T
Kalendarze
  Kalendarze wzorcowe | ED_WZORCE
  Przesl`anie nominal`u do pl`ac | INNE
)");
  const struct {
    const char* typed;
    const char* search;
  } cases[] = {
      {"Enter Enter \"Kalendarz\"", "Tekst szukania: 2026Kalendarz"},
      {"Enter \"Kalendarz\"", "Tekst szukania: 2026alendarz"},
  };
  for (const auto& c : cases) {
    std::string started, search;
    keys->typedAhead(c.typed);
    keys->then([&] { search = core::TRIM(keys->line(ui::kTitleRow)); });
    keys->script("Esc Esc Esc t");
    ui::FEKRAN(app().ui, menu, [&](const std::string& name, std::span<const Value>) {
      started += name;
      calendars::ED_WZORCE(app(), Value("e"));
    });
    EXPECT_TRUE(keys->scriptDone()) << c.typed;
    EXPECT_EQ(started, "ED_WZORCE") << c.typed;
    EXPECT_EQ(search, c.search) << c.typed;
  }
}

TEST_F(TemplateScreens, CopyToTheNextYearChecksTheWordThere) {
  // 2026's shift template to 2027, which has one: refused, the copy goes
  list("Down F8 T Enter Enter Enter Esc Esc Esc");
  EXPECT_EQ(templates().size(), 6u);
  EXPECT_TRUE(grids.empty());
  // 2027's to 2028: the copy takes name, word, working time and number 1
  throughGrid("\"2027\" Down F8 T Enter Enter Enter");
  list("Esc");
  const Template* t = find(2028, "Kalendarz zmianowy");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->nr, "  1");
  EXPECT_EQ(t->word, "K02");
  EXPECT_EQ(t->times[0], 6);
  EXPECT_EQ(t->times[2], 14);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_TRUE(grids[0].isNew);
}

// A copy that cannot be written on a full disk is told, makes no template,
// and nothing of it is written by the list's later moves once the disk has
// room again.
TEST_F(TemplateScreens, ACopyOnAFullDiskIsToldAndMakesNothing) {
  // the disk full from the copy's first write (its place), second or third on
  for (long from : {1, 2, 3}) {
    SCOPED_TRACE("full from write " + std::to_string(from));
    std::optional<core::fio::FaultScope> full;
    bool told = false;
    grids.clear();
    keys->script("\"2027\" Down F8").then([&] {
      core::fio::Fault f;
      f.ops = core::fio::kWrite | core::fio::kSync | core::fio::kTruncate;
      f.path = (root / "*").string();
      f.nth = from;
      f.error = ENOSPC;
      f.onward = true;
      full.emplace(f);
    });
    keys->script("T").then([&] {
      told = shows("Brak miejsca na dysku");
      full.reset();
    });
    list("Enter Down Up Esc");
    EXPECT_TRUE(told);
    EXPECT_TRUE(grids.empty());
    EXPECT_EQ(templates().size(), 6u);
    EXPECT_FALSE(find(2028, "Kalendarz zmianowy"));
  }
}

TEST_F(TemplateScreens, YearChangeInTheRowMovesTheMonthRowsAndRenumbers) {
  // 2027 already has the shift word: the year cannot be left there
  // four digits fill the year, Enter tries to leave it
  // four digits fill the year, Enter tries to leave it: the message takes a key
  list("Down Right Enter \"2027\" Enter Enter Esc Esc");
  EXPECT_TRUE(find(2026, "Kalendarz zmianowy"));
  // 2031 has a template numbered 2 of its own: the moved one becomes 3
  ASSERT_TRUE(rt().OPEN_SET_("WZORCE", "S"));
  app().ws.select("WZORCE");
  ASSERT_TRUE(calendars::appendBlank(app()));
  dbf::Area& wz = *app().ws.find("WZORCE");
  wz.put("rok", Value(2031));
  wz.put("nr_wz", Value("  2"));
  wz.put("nazwa_wz", Value("Inny"));
  wz.put("sl_kal", Value("K01"));
  wz.commit();
  rt().CLOSE_SET_("WZORCE");
  list("Down Right Enter \"2031\" Enter Esc");
  const Template* t = find(2031, "Kalendarz zmianowy");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->nr, "  3");
  EXPECT_EQ(monthRows("WZ_GODZ", 2026, "  2"), 0);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2026, "  2"), 0);
  EXPECT_EQ(monthRows("WZ_GODZ", 2031, "  3"), 12);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2031, "  3"), 12);
}

TEST_F(TemplateScreens, F2InTheNameFieldTakesAnEmployeesName) {
  throughGrid("Ins F2 Enter Enter Enter \"NIEPEL\" Enter");
  list("Esc");
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_FALSE(grids[0].employee.empty());
  EXPECT_EQ(grids[0].name, grids[0].employee);
}

TEST_F(TemplateScreens, WorkingTimeInTheRow) {
  // 22:00 - 06:00 is taken; an hour of 24 is not
  list("Right Right Right Right Right Enter \"22\" \"00\" \"06\" \"00\" Enter "
       "Enter \"24\" Esc Esc Esc");  // the refusal's message takes the first Esc
  const Template* t = find(2026, "Kalendarz ogo`lny");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->times[0], 22);
  EXPECT_EQ(t->times[1], 0);
  EXPECT_EQ(t->times[2], 6);
  EXPECT_EQ(t->times[3], 0);
}

TEST_F(TemplateScreens, TransferModeOffersNoEditing) {
  ASSERT_TRUE(rt().OPEN_SET_("WZORCE", "S"));
  dbf::Area& wz = *app().ws.find("WZORCE");
  wz.setOrder(1);
  ASSERT_TRUE(wz.seek(Value(std::string("2026  1"))));
  ASSERT_TRUE(wz.lock());
  wz.put("kod_dni", Value("C5"));
  wz.commit();
  rt().CLOSE_SET_("WZORCE");
  list("Enter Enter F4 Ins F8 Del Esc", Value("p"));  // the month chooser takes the working month
  EXPECT_TRUE(grids.empty());
  EXPECT_EQ(templates().size(), 6u);
  EXPECT_EQ(app().num("miesp"), 0);  // released with the screen
}

}  // namespace

namespace {

TEST_F(TemplateScreens, CopyOfAllTemplatesOfThePreviousYear) {
  rt().context().clock = [] {
    std::tm t{};
    t.tm_year = 2028 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = 12;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
  };
  // 2028 has a template once the first copy is made: the second is refused
  list("\"2027\" Ctrl+F8 T Enter Ctrl+F8 Enter Esc");
  std::vector<std::string> in2028;
  for (const Template& t : templates())
    if (t.year == 2028) in2028.push_back(t.name + "/" + core::ALLTRIM(t.nr) + "/" + t.word);
  EXPECT_EQ(in2028, (std::vector<std::string>{"Kalendarz ogo`lny/1/\x10  ", "Kalendarz zmianowy/2/K02"}));
  ASSERT_TRUE(rt().OPEN_SET_("WZORCE", "S"));
  dbf::Area& wz = *app().ws.find("WZORCE");
  wz.setOrder(1);
  ASSERT_TRUE(wz.seek(Value(std::string("2028  2"))));
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(core::TRIM(text(wz, "mies_" + std::to_string(m))), core::DAJ_ZAW(m, 2028));
  EXPECT_TRUE(grids.empty());
}

}  // namespace

namespace {

// The model screen runs on the screen base: its status line
// lists exactly its keys within 80 columns, and each listed key reaches its
// action.
TEST_F(TemplateScreens, TheListsStatusLineListsExactlyItsKeys) {
  std::string why = "not seen", line;
  keys->then([&] {
    const ui::KeyTable* t = ui->activeKeys();
    line = keys->line(ui::kStatusRow);
    why = t ? ui::keyTableMismatch(*t, line) : "no key table";
  });
  keys->script("Ctrl+W");
  calendars::ED_WZORCE(app(), Value("e"));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(why, "") << line;
  EXPECT_EQ(ui->activeKeys(), nullptr);
}

}  // namespace

namespace {

// What a second process finds of the copy of 2027's shift template into
// 2028, once the next opener has taken what a copy cut short left: 'w' the
// copy live with its twelve month rows, 'a' absent with no rows under its
// key, 'h' anything else (a half copy).
class CopyProbe : public zntest::ChildStation {
public:
  explicit CopyProbe(const std::filesystem::path& root)
      : ChildStation([root]() -> Answer {
          return [root](char) {
            testkit::StationProgram program(root);
            context::App& app = program.app();
            if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE", "SSSSS")) return 'h';
            calendars::settleTemplates(app);
            dbf::Area& wz = *app.ws.find("WZORCE");
            dbf::Area& rows = *app.ws.find("WZ_GODZ");
            wz.setOrder(2);
            const bool live = wz.seek(Value(std::string("2028K02")));
            rows.setOrder(1);
            int n = 0;
            for (rows.seek(Value(std::string("2028  1")), dbf::SeekMode::Soft);
                 !rows.eof() && rows.get("rok").num() == 2028 && rows.get("nr_wz").str() == "  1"; rows.skip())
              ++n;
            const char seen = live && n == 12 && wz.get("nr_wz").str() == "  1" ? 'w' : !live && n == 0 ? 'a' : 'h';
            app.rt.shutdown();
            return seen;
          };
        }) {}
};

// The copy of 2027's shift template into 2028 with the month rows' table
// refusing each of its writes in turn: no write right from that write on,
// or a full disk at that write alone. The clerk is told the copy was not
// made, the list goes on standing on the template, and a second process
// finds no part of the copy.
TEST_F(TemplateScreens, ACopyWhoseMonthRowsCannotBeWrittenIsToldAndMakesNothing) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const char* t : {"wzorce", "wz_godz", "wz_godz2"})
    for (const char* ext : {".dbf", ".cdx"}) files.push_back(root / "zunta" / (std::string(t) + ext));
  const fs::path saved = root / "saved_tables";
  fs::create_directories(saved);
  for (const fs::path& f : files) fs::copy_file(f, saved / f.filename());
  const std::string rowFiles = (root / "zunta" / "wz_godz.*").string();
  std::optional<core::fio::FaultScope> fault;
  long n = 0;
  // the writes of a copy that is made
  keys->script("\"2027\" Down").then([&] { fault.emplace(core::fio::Fault{core::fio::kWrite, rowFiles, -1}); });
  keys->script("F8 T Enter Enter Enter").then([&] {
    n = fault->calls();
    fault.reset();
  });
  keys->script("Ctrl+W");
  list("Esc");
  ASSERT_GE(n, 12);
  EXPECT_EQ(CopyProbe(root).send('c'), 'w');
  const struct {
    int error;
    bool onward;
    const char* told;
  } faults[] = {{EPERM, true, "Brak prawa zapisu"}, {ENOSPC, false, "Brak miejsca na dysku"}};
  for (const auto& f : faults) {
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(n) + (f.onward ? " on, " : ", ") +
                   std::strerror(f.error));
      for (const fs::path& p : files) fs::copy_file(saved / p.filename(), p, fs::copy_options::overwrite_existing);
      fs::remove(root / "zunta" / "wz_zmiana.ary");
      bool told = false, made = false, stands = false, fired = false, over = false;
      keys->script("\"2027\" Down").then([&] {
        core::fio::Fault failing{core::fio::kWrite, rowFiles, k, f.error};
        failing.onward = f.onward;
        fault.emplace(failing);
      });
      // what follows the copy: a message is taken and the grid saved by
      // Ctrl+W, then the list, back on the template, is left
      std::function<void()> answer = [&] {
        if (over) return;
        const bool message = !ui->windows().empty() && ui->windows().back().set == ui::kSetWarning;
        if (message || shows("Edycja kalendarza:")) {
          keys->script("Ctrl+W").then(answer);
          return;
        }
        const dbf::Area* wz = app().ws.find("WZORCE");
        stands = wz && !wz->eof() && wz->get("rok").num() == 2027 && core::TRIM(text(*wz, "nazwa_wz")) == "Kalendarz zmianowy";
        keys->script("Esc");
      };
      keys->script("F8 T Enter Enter Enter").then([&] {
        told = shows(f.told) && shows("Kopia wzorca nie zosta");
        // the copy made: the grid opened, or its end told, or the copy told
        // made with what failed after its done mark
        made = shows("Edycja kalendarza") || shows("Edycja wzorca została przerwana") ||
               shows("Kopia wzorca została utworzona.");
        fired = fault->injected() > 0;
        fault.reset();
        answer();
      });
      list("");
      over = true;
      if (made) {
        // a write the copy can do without (its index left to be made
        // again), or one past the copy's writes
        EXPECT_EQ(CopyProbe(root).send('c'), 'w');
        if (!fired) break;
        continue;
      }
      EXPECT_TRUE(told);
      EXPECT_TRUE(stands);
      EXPECT_EQ(CopyProbe(root).send('c'), 'a');
      if (HasFailure()) return;
    }
  }
}

}  // namespace

namespace {

// The number of this year's (2028) live templates a second process finds
// once it has taken what a copy cut short left.
class TemplatesOf2028 : public zntest::ChildStation {
public:
  explicit TemplatesOf2028(const std::filesystem::path& root)
      : ChildStation([root]() -> Answer {
          return [root](char) {
            testkit::StationProgram program(root);
            context::App& app = program.app();
            if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE", "SSSSS")) return '?';
            calendars::settleTemplates(app);
            dbf::Area& wz = *app.ws.find("WZORCE");
            wz.setOrder(0);
            char n = '0';
            for (wz.goTop(); !wz.eof(); wz.skip()) n = static_cast<char>(n + (wz.get("rok").num() == 2028 ? 1 : 0));
            app.rt.shutdown();
            return n;
          };
        }) {}
};

// Whether text is one or more standard sentences of a full disk or a
// failing device, each naming a file under root.
bool faultSentences(const std::string& text, const std::string& root) {
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find(" !", from);
    if (end == std::string::npos) return false;
    const std::string one = text.substr(from, end + 2 - from);
    bool known = false;
    for (const zntest::FaultSentence& s : zntest::kFaultSentences) {
      const std::string p = core::P_(s.sentence);
      const std::size_t at = p.find('@');
      const std::string pre = p.substr(0, at) + root + "/", post = p.substr(at + 1);
      known = known || (one.size() > pre.size() + post.size() && one.starts_with(pre) && one.ends_with(post));
    }
    if (!known) return false;
    from = end + 2;
    if (from < text.size() && text[from] == ' ') ++from;
  }
  return from > 0;
}

// The copy of 2027's two templates into 2028 with each call on the
// template table failing once, a disk full and a device gone from that call
// on. A copy cut short says how many templates it made and why it stopped;
// a failure before it began is told by the option; what was said is what a
// second process finds.
TEST_F(TemplateScreens, ACopyOfTheTemplatesCutShortSaysHowManyItMadeAndWhy) {
  namespace fs = std::filesystem;
  namespace fio = core::fio;
  rt().context().clock = [] {
    std::tm t{};
    t.tm_year = 2028 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = 12;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
  };
  std::vector<fs::path> files;
  for (const char* ext : {".dbf", ".cdx"}) files.push_back(root / "zunta" / (std::string("wzorce") + ext));
  const fs::path saved = root / "saved_tables";
  fs::create_directories(saved);
  for (const fs::path& f : files) fs::copy_file(f, saved / f.filename());
  auto reset = [&] {
    for (const fs::path& p : files) fs::copy_file(saved / p.filename(), p, fs::copy_options::overwrite_existing);
    for (const char* mark : {"kopia_wz.ary", "wz_zmiana.ary"}) fs::remove(root / "zunta" / mark);
  };
  const std::string table = (root / "zunta" / "wzorce.*").string();
  struct Round {
    std::string box, escaped;
    long calls = 0;
  };
  auto copy = [&](const fio::Fault& f) {
    Round r;
    std::optional<fio::FaultScope> fault;
    bool over = false;  // the list has ended: a look not reached does nothing
    // after the copy's message: any that follows is taken, then the list left
    std::function<void()> settle = [&] {
      if (over) return;
      if (!ui->windows().empty() && ui->windows().back().set == ui::kSetWarning) {
        keys->script("Enter").then(settle);
      } else {
        keys->script("Esc");
      }
    };
    keys->script("\"2027\" Ctrl+F8").then([&] {
      if (!over) fault.emplace(f);
    });
    keys->script("T").then([&] {
      if (over) return;
      r.box = !ui->windows().empty() && ui->windows().back().set == ui::kSetWarning ? boxText() : std::string();
      r.calls = fault->calls();
      fault.reset();
      if (r.box.empty()) keys->script("Esc");
      else keys->script("Enter").then(settle);
    });
    try {
      calendars::ED_WZORCE(app(), Value("e"));
    } catch (const core::Error& e) {
      r.escaped = core::P_(core::errorText(e));  // what the option's runner tells
    }
    if (fault) {
      r.calls = fault->calls();
      fault.reset();
    }
    over = true;
    while (!keys->scriptDone()) con->inkey(0.01);
    return r;
  };
  reset();
  const long n = copy({fio::kAnyOp, table, -1}).calls;
  ASSERT_EQ(TemplatesOf2028(root).send('c'), '2');
  ASSERT_GT(n, 10);
  const std::string cut = core::P_("Nie wszystkie wzorce zostal`y skopiowane ! Skopiowano wzorco`w: ");
  const std::string rest = core::P_(" Pozostal`e zostana` skopiowane przy ponownym kopiowaniu (Ctrl+F8).");
  int cutShort = 0;
  for (const zntest::FaultKind& kind : zntest::kEachFaultFullDiskAndDeadDevice) {
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + (kind.onward ? " and on" : "") + " of " + std::to_string(n) + ", " +
                   std::strerror(kind.error));
      reset();
      fio::Fault f{kind.ops, table, k, kind.error};
      f.onward = kind.onward;
      const Round r = copy(f);
      const int found = TemplatesOf2028(root).send('c') - '0';
      if (r.box.starts_with(cut)) {
        ++cutShort;
        // "N. <causes>"
        const std::string said = r.box.substr(cut.size());
        ASSERT_TRUE(said.size() > 3 && std::isdigit(static_cast<unsigned char>(said[0])) && said.substr(1, 2) == ". ")
            << r.box;
        EXPECT_EQ(found, said[0] - '0') << r.box;
        EXPECT_LT(found, 2) << r.box;  // not all made
        EXPECT_TRUE(said.ends_with(rest)) << r.box;
        EXPECT_TRUE(faultSentences(said.substr(3, said.size() - 3 - rest.size()), root.string())) << r.box;
      } else if (r.box.starts_with(core::P_("Wzorce z poprzedniego roku zostal`y skopiowane."))) {
        EXPECT_EQ(found, 2) << r.box;
      } else {
        // the copy never began: the option told why, or a message of its own
        EXPECT_EQ(found, 0) << r.box << r.escaped;
        EXPECT_TRUE(!r.box.empty() || faultSentences(r.escaped, root.string())) << r.escaped;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(cutShort, 0);
}

}  // namespace
