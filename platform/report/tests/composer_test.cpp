#include <gtest/gtest.h>

#include <filesystem>

#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "demo_fixture.hpp"
#include "expr/compiler.hpp"
#include "suite/reports.hpp"
#include "term/screen.hpp"

namespace {

using reporttest::DemoReport;

class Composing : public DemoReport {
protected:
  void generuj(std::vector<core::Value> args) { expr::call(rt().context(), "GENERUJ", args); }
  std::optional<report::Definition> saved(const std::string& name) {
    report::DefinitionStore store(hrDir(), ".kyd");
    std::string why;
    auto d = store.load(name, rt().registry(), {5, 2}, &why);
    EXPECT_TRUE(d) << why;
    return d;
  }
};

TEST_F(Composing, ColumnsSortConditionPreviewAndSaveByKeys) {
  rt().vars().assign("extension", core::Value(".kyd"));
  std::string columns, conditions, preview;
  keys->script("K Ins End Enter F6 F3 Down Del");  // add Etat after Numer, move it down, sum it, drop Dzial`
  keys->then([&] { columns = screen(); });
  keys->script("Esc S Down Enter");                 // sort by surname
  keys->script("W Ins Down Enter Enter \"K\" Enter");  // Nazwisko = "K"
  keys->then([&] { conditions = screen(); });
  keys->script("Esc E");
  keys->then([&] { preview = screen(); });
  keys->script("Esc Z \"proba\" Enter Space Esc");  // a key ends the notice
  generuj(employeeCall());
  EXPECT_TRUE(keys->scriptDone());

  EXPECT_NE(columns.find("Nazwisko"), std::string::npos) << columns;
  EXPECT_NE(columns.find("suma"), std::string::npos) << columns;
  EXPECT_EQ(columns.find("Dzia"), std::string::npos) << columns;
  EXPECT_NE(conditions.find("Nazwisko             =  K "), std::string::npos) << conditions;
  EXPECT_NE(preview.find("Kowalski"), std::string::npos) << preview;
  EXPECT_EQ(preview.find("Nowak"), std::string::npos) << preview;
  EXPECT_NE(preview.find("Liczba pozycji:"), std::string::npos) << preview;

  const auto d = saved("PROBA");
  ASSERT_TRUE(d);
  report::Definition want;
  want.sort = 2;
  want.columns = {{1, 5, false, "Numer"}, {2, 25, false, "Nazwisko"}, {5, 6, true, "Etat"}};
  want.conditions = {{false, 2, "=", "\"K\""}};
  EXPECT_EQ(*d, want);
}

// The preview ends the report's last page as the printer does: the page-end
// line stands right under the report's last line.
TEST_F(Composing, ThePreviewEndsTheLastPageWithItsLine) {
  std::string preview;
  keys->script("E End").then([&] { preview = screen(); }).script("Esc Esc");
  generuj(employeeCall());
  EXPECT_TRUE(keys->scriptDone());
  const std::size_t last = preview.find("Liczba pozycji:");
  ASSERT_NE(last, std::string::npos) << preview;
  const std::size_t next = preview.find('\n', last);
  ASSERT_NE(next, std::string::npos) << preview;
  const std::string pageEnd = "\xe2\x95\x91" + std::string(78, '-') + "\xe2\x95\x91";  // inside the window's frame
  EXPECT_EQ(preview.compare(next + 1, pageEnd.size(), pageEnd), 0) << preview;
}

// A column's width outside 1..250 is refused and said so; the field stays.
TEST_F(Composing, AColumnWidthOutOfRangeIsSaidSo) {
  rt().vars().assign("extension", core::Value(".kyd"));
  std::vector<std::string> told;
  auto note = [&] { keys->then([&] { const std::string s = screen();
    told.push_back(s.find("Dozwolone wartości: od 1 do 250 !") != std::string::npos ? "said" : s); }); };
  keys->script("K F4 \"0\" Enter");
  note();
  keys->script("F12 \"999\" Enter");
  note();
  keys->script("F12 \"30\" Enter Esc Z \"proba3\" Enter Space Esc");
  generuj(employeeCall());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(told, (std::vector<std::string>{"said", "said"}));
  const auto d = saved("PROBA3");
  ASSERT_TRUE(d);
  ASSERT_FALSE(d->columns.empty());
  EXPECT_EQ(d->columns[0].width, 30);
}

// A saved definition that cannot even be looked for (a failing device) is
// told with its cause: at the start the composer goes on from the request's
// layout, and a save under that name saves nothing.
TEST_F(Composing, ADefinitionThatCannotBeLookedForIsToldWithItsCause) {
  namespace fio = core::fio;
  rt().vars().assign("extension", core::Value(".kyd"));
  const report::DefinitionStore store(hrDir(), ".kyd");
  const std::string told = core::P_("Bl`a`d odczytu lub zapisu pliku ");
  struct Case {
    const char* what;
    std::string file;
    const char* script;  // after the look at the screen
  } cases[] = {
      {"start", store.pathOf(report::kStartingDefinition).string(), "Space Esc"},
      {"save", store.pathOf("PROBA4").string(), "Space Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string seen;
    if (std::string(c.what) == "save") keys->script("Z \"proba4\" Enter");
    keys->then([&] { seen = screen(); });
    keys->script(c.script);
    {
      fio::FaultScope fault({fio::kStat, c.file, 0, EIO});
      generuj(employeeCall());
    }
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(seen.find(told), std::string::npos) << seen;
    EXPECT_NE(seen.find("(błąd systemu nr 5) !"), std::string::npos) << seen;
  }
  EXPECT_FALSE(std::filesystem::exists(store.pathOf("PROBA4")));
}

// The title's field stands one blank after its label, a Polish letter of the
// label taking one place.
TEST_F(Composing, TheTitleFieldStandsOneBlankAfterItsLabel) {
  rt().vars().assign("extension", core::Value(".kyd"));
  std::string line;
  keys->script("T");
  keys->then([&] { line = con_->screen().line(11); });
  keys->script("Esc Esc");
  generuj(employeeCall());
  EXPECT_TRUE(keys->scriptDone());
  const std::size_t at = line.find("Tytuł:");
  ASSERT_NE(at, std::string::npos) << line;
  const std::string after = line.substr(at + std::string("Tytuł:").size());
  EXPECT_EQ(after.substr(0, 1), " ") << line;
  EXPECT_NE(after.substr(1, 1), " ") << line;
}

// The lists' own keys: End and Home to the last and first line, F5 moves a
// column up, Del drops a column and a condition.
TEST_F(Composing, ListsReachBothEndsAndDropLines) {
  rt().vars().assign("extension", core::Value(".kyd"));
  keys->script("K End F5 Home Del Esc");                          // Dzial` up, Numer dropped
  keys->script("W Ins Down Enter Enter \"K\" Enter Home Del Esc");  // a condition added and dropped
  keys->script("Z \"proba2\" Enter Space Esc");
  generuj(employeeCall());
  EXPECT_TRUE(keys->scriptDone());
  const auto d = saved("PROBA2");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->columns, (std::vector<report::ChosenColumn>{{3, 14, false, "Dzial`"}, {2, 25, false, "Nazwisko"}}));
  EXPECT_TRUE(d->conditions.empty());
}

// A condition added after another: both stay in the list's view.
TEST_F(Composing, ConditionsAddedOneAfterAnotherAllStayInView) {
  std::string join, conditions;
  keys->script("W Ins Down Enter Enter \"K\" Enter Ins Enter Enter \"1\" Enter");
  keys->then([&] { join = screen(); });
  keys->script("Enter");
  keys->then([&] { conditions = screen(); });
  keys->script("Esc Esc");
  generuj(employeeCall());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(conditions.find("    Nazwisko             =  K "), std::string::npos) << conditions;
  EXPECT_NE(conditions.find("i   Numer                =  1 "), std::string::npos) << conditions;
  EXPECT_NE(join.find("Połączenie"), std::string::npos) << join;
}

// A date condition: a year the program's date fields do not take is refused
// and said so, the field staying; the list shows the date as typed, the
// definition keeps the value to evaluate.
TEST_F(Composing, ADateConditionIsShownAsTypedAndItsYearIsBounded) {
  rt().vars().assign("extension", core::Value(".kyd"));
  std::string refused, conditions;
  keys->script("W Ins Down Down Down Enter Enter \"01011899\" Enter");
  keys->then([&] { refused = screen(); });
  keys->script("Space Home \"01011950\" Enter");
  keys->then([&] { conditions = screen(); });
  keys->script("Esc Z \"proba3\" Enter Space Esc");
  generuj(employeeCall());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(refused.find("Dozwolone wartości: od 01.01.1901 do 31.12.2099 !"), std::string::npos) << refused;
  EXPECT_NE(conditions.find("    Data ur.             =  01.01.1950"), std::string::npos) << conditions;
  const auto d = saved("PROBA3");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->conditions, (std::vector<report::Condition>{{false, 4, "=", "STOD(\"19500101\")"}}));
}

TEST_F(Composing, EscLeavesWithoutSavingAndARefusedFileIsTold) {
  rt().vars().assign("extension", core::Value(".kyd"));
  report::Definition hostile;
  hostile.columns = {{1, 5, false, "Numer"}};
  hostile.conditions = {{false, 1, "=", "KOM3('x')"}};
  core::fio::replaceFile((hrDir() / "ZLY.kyd").string(), report::serialize(hostile), "test");
  std::string told;
  keys->script("O Enter");  // the only definition
  keys->then([&] { told = screen(); });
  keys->script("Space K Del Del Del Esc Esc");
  generuj(employeeCall());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(told.find("Definicja ZLY odrzucona:"), std::string::npos) << told;
  EXPECT_NE(told.find("KOM3 niedozwolona"), std::string::npos) << told;
  EXPECT_EQ(report::DefinitionStore(hrDir(), ".kyd").names(), std::vector<std::string>{"ZLY"});
}

// A saved definition named DOMYSLNA is where the report starts; a damaged
// one is passed over and the caller's initial choice stands.
TEST_F(Composing, TheSavedStartingDefinitionIsTheFirstLayout) {
  rt().vars().assign("extension", core::Value(".kyd"));
  auto preview = [&] {
    std::string shown;
    keys->script("E");
    keys->then([&] { shown = screen(); });
    keys->script("Esc Esc");
    generuj(employeeCall());
    EXPECT_TRUE(keys->scriptDone());
    return shown;
  };
  report::Definition start;
  start.columns = {{2, 25, false, "Nazwisko"}, {5, 6, false, "Etat"}};
  core::fio::replaceFile((hrDir() / "DOMYSLNA.kyd").string(), report::serialize(start), "test");
  const std::string started = preview();
  EXPECT_NE(started.find("│Nazwisko                 │Etat  │"), std::string::npos) << started;
  EXPECT_EQ(started.find("Numer"), std::string::npos) << started;
  core::fio::replaceFile((hrDir() / "DOMYSLNA.kyd").string(), report::serialize(start).substr(5), "test");
  const std::string initial = preview();
  EXPECT_NE(initial.find("Numer"), std::string::npos) << initial;
}

// The column choice opened from the columns or the conditions list lies
// inside that list's window: the list's frame stays whole under it.
TEST_F(Composing, TheColumnChoiceLeavesItsListsFrameWhole) {
  struct Case {
    const char* open;  // keys to the list
    const char* pick;  // keys to the column choice
    int top, left, bottom, right;
  } cases[] = {
      {"K", "Ins", 3, 4, 20, 75},  // the columns
      {"W", "Ins", 5, 3, 18, 76},  // the conditions
  };
  for (const Case& c : cases) {
    std::string list, pick;
    keys->script(c.open);
    keys->then([&] { list = screen(); });
    keys->script(c.pick);
    keys->then([&] { pick = screen(); });
    keys->script("Esc Esc Esc");
    generuj(employeeCall());
    EXPECT_TRUE(keys->scriptDone());
    auto cell = [](const std::string& dump, int row, int col) {
      std::size_t at = 0;
      for (int r = 0; r < row; ++r) at = dump.find('\n', at) + 1;
      const std::u32string line = term::decodeUtf8(dump.substr(at, dump.find('\n', at) - at));
      return static_cast<std::size_t>(col) < line.size() ? line[static_cast<std::size_t>(col)] : U' ';
    };
    ASSERT_NE(pick, list) << c.open;
    for (int r = c.top; r <= c.bottom; ++r)
      for (int col = c.left; col <= c.right; ++col)
        if (r == c.top || r == c.bottom || col == c.left || col == c.right) {
          EXPECT_EQ(cell(pick, r, col), cell(list, r, col)) << c.open << " row " << r << " col " << col << "\n" << pick;
        }
  }
}

TEST_F(Composing, ABadCatalogueIsToldAndNothingRuns) {
  auto args = employeeCall();
  args[3].arr()->at(1) = core::Value("0Q10");
  std::string told;
  keys->then([&] { told = screen(); });
  keys->script("Space");
  generuj(args);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(told.find("Zestawienie nie może być wykonane:"), std::string::npos) << told;
  EXPECT_NE(told.find("kolumna 2"), std::string::npos) << told;
}

}  // namespace

namespace {

using core::Value;

class NamedRequest : public Composing {
protected:
  // employeeCall() as a program caller builds it, by named fields.
  report::Request employeeRequest() {
    report::Request r;
    const struct {
      const char* value;
      const char* desc;
      const char* heading;
    } columns[] = {{"{|| nr_prac}", "0C5", "Numer"},
                   {"{|| nazwisko}", "0C25", "Nazwisko"},
                   {"{|| NAZ_ZAS(main->SL_DZIAL, .F.)}", "0C14 ;NAZ_ZAS(POBSLOWO(5, 37, 10, 'D', .F.), .F.)", "Dzial`"},
                   {"{|| data_ur}", "0D", "Data ur."},
                   {"{|| WYM_ETAT()}", "0N6 2", "Etat"}};
    for (const auto& c : columns) r.catalogue.push_back({block(c.value), report::parseDescriptor(c.desc), c.heading, 0});
    report::Source& s = r.source;
    s.area = rt().workspace().find("MAIN")->number();
    s.title = "Lista pracowniko`w";
    s.orderBlocks = {block("{|| 1}"), block("{|| 2}")};
    s.orderNames = {"Rosna`co wedl`ug numero`w", "Alfabetycznie wedl`ug nazwisk"};
    s.listBlocks = {block("{|| nr_prac}"), block("{|| nazwisko}")};
    s.listHeadings = {"Numer", "Nazwisko"};
    s.startBlock = block("{|| ''}");
    s.endBlock = block("{|| .T.}");
    s.rowFunction = block("{|| IIF(status == 0, 'T', .F.)}");
    r.initial.columns = {{1, 0, false, {}}, {2, 0, false, {}}, {3, 0, false, {}}};
    r.extension = ".kyd";
    return r;
  }
  // The preview of the initial layout, then the layout saved as `name`.
  std::string previewAndSave(const std::function<void()>& call, const std::string& name) {
    std::string shown;
    keys->script("E");
    keys->then([&] { shown = screen(); });
    keys->script("Esc Z \"" + name + "\" Enter Space Esc");
    call();
    EXPECT_TRUE(keys->scriptDone());
    return shown;
  }
};

// The same report by named fields as by positions: the same preview, its
// definitions under the request's extension (the variable is not read) and
// the driving area its own, the caller's selected area put back.
TEST_F(NamedRequest, ComposesAsThePositionalCall) {
  rt().vars().assign("extension", Value(".kyd"));
  const std::string positional = previewAndSave([&] { generuj(employeeCall()); }, "pozycje");
  rt().vars().assign("extension", Value(".xyz"));
  rt().workspace().select("SL");
  report::Host h = suite::reportHost(rt());
  const std::string named = previewAndSave([&] { report::GENERUJ(h, [&] { return employeeRequest(); }); }, "nazwy");
  EXPECT_NE(positional.find("Lista pracowników"), std::string::npos) << positional;
  EXPECT_NE(positional.find("│    2│Michalska"), std::string::npos) << positional;
  EXPECT_EQ(named, positional);
  EXPECT_EQ(rt().workspace().current()->alias(), "SL");
  EXPECT_EQ(report::DefinitionStore(hrDir(), ".kyd").names(), (std::vector<std::string>{"NAZWY", "POZYCJE"}));
  EXPECT_EQ(saved("NAZWY"), saved("POZYCJE"));
}

// A request that cannot be built, or whose driving area is not open, is told
// as a bad positional call is; nothing runs and the selected area stays.
TEST_F(NamedRequest, ARefusedRequestIsTold) {
  const struct {
    std::function<report::Request()> build;
    const char* reason;
  } cases[] = {
      {[] () -> report::Request { throw report::CatalogueError("kolumna 2: nieznany typ"); }, "kolumna 2: nieznany typ"},
      {[this] {
         report::Request r = employeeRequest();
         r.source.area = 0;
         return r;
       },
       "brak wybranej tabeli"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    rt().workspace().select("SL");
    std::string told;
    keys->then([&] { told = screen(); });
    keys->script("Space");
    report::Host h = suite::reportHost(rt());
    report::GENERUJ(h, c.build);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(told.find("Zestawienie nie może być wykonane:"), std::string::npos) << told;
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    EXPECT_EQ(rt().workspace().current()->alias(), "SL");
  }
}

}  // namespace

namespace {

// A title of 60 characters is kept whole, Polish letters or not; a longer one
// is cut to 60 and the operator is told so where it is typed.
TEST_F(Composing, ALongTitleIsCutAndToldSo) {
  const struct {
    std::string typed;
    std::size_t kept;
    bool told;
  } cases[] = {{"Łączna lista " + std::string(47, 'x'), 60, false}, {"Łączna lista " + std::string(57, 'y'), 60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove(report::DefinitionStore(hrDir(), ".kyd").pathOf("TYTUL"));
    rt().vars().assign("extension", core::Value(".kyd"));
    std::string told;
    keys->script("T Ctrl+Y");
    keys->type(c.typed);
    keys->script("Enter");
    keys->then([&] { told = screen(); });
    keys->script(c.told ? "Space Z \"tytul\" Enter Space Esc" : "Z \"tytul\" Enter Space Esc");
    generuj(employeeCall());
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_EQ(told.find("Tytuł zestawienia może mieć najwyżej 60 znaków;") != std::string::npos, c.told) << told;
    const auto d = saved("TYTUL");
    ASSERT_TRUE(d);
    EXPECT_EQ(core::displayWidth(d->title), c.kept) << d->title;
    EXPECT_EQ(d->title.rfind("L`a`czna lista ", 0), 0u) << d->title;
  }
}

}  // namespace
