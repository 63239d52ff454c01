#include <gtest/gtest.h>

#include <filesystem>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "read_fixture.hpp"
#include "term/headless.hpp"
#include "ui/read.hpp"
#include "vars/store.hpp"

using namespace ui;
namespace key = term::key;

namespace {

struct Fixture : ReadFixture {
  std::string var(const char* n) { return vars.find(n)->str(); }
};

}  // namespace

TEST(Read, TimeFieldRefusedByValidTextAndEscKeepsTheValue) {
  Fixture f;
  f.vars.declarePrivate("wz_nomin") = core::Value("08:00");
  GetList& gl = f.reader.getList();
  gl.push_back(Get::variable(f.vars, "wz_nomin", 5, 10, "99:99"));
  gl.back().valid = "val (wz_nomin) < 24 .AND. val (right (wz_nomin,2)) < 60";
  // the check refuses on Enter and the field stays; Esc then gives the old
  // value back
  f.hb->type("2500").key(key::Enter).then([&] { EXPECT_EQ(f.hb->line(5).substr(10, 5), "25:00"); }).key(key::Esc);
  READMODAL(f.reader);
  EXPECT_EQ(f.var("wz_nomin"), "08:00");
  EXPECT_EQ(f.con.lastKey(), key::Esc);

  f.hb->type("1230").key(key::Enter);
  EXPECT_TRUE(READMODAL(f.reader));
  EXPECT_EQ(f.var("wz_nomin"), "12:30");
  EXPECT_EQ(f.con.lastKey(), key::Enter);
  gl.clear();
}

TEST(Read, InsToggesInsertModeAndCursorShape) {
  Fixture f;
  f.vars.declarePrivate("t") = core::Value("ABCDEF");
  GetList gl{Get::variable(f.vars, "t", 1, 1)};
  f.hb->key(key::Right)
      .key(key::Ins)
      .then([&] {
        EXPECT_TRUE(READINSERT(f.reader));
        EXPECT_EQ(f.con.screen().cursorShape(), term::CursorShape::Block);
      })
      .type("x")
      .key(key::Ins)
      .then([&] { EXPECT_EQ(f.con.screen().cursorShape(), term::CursorShape::Underline); })
      .type("y")
      .key(key::Enter);
  READMODAL(f.reader, gl);
  EXPECT_EQ(f.var("t"), "AxyCDE");
  EXPECT_FALSE(READINSERT(f.reader, true));
  EXPECT_TRUE(READINSERT(f.reader));
}

TEST(Read, NavigationWhenAndAcceptKeys) {
  Fixture f;
  for (const char* n : {"a", "b", "c"}) f.vars.declarePrivate(n) = core::Value("...");
  auto make = [&] {
    GetList gl{Get::variable(f.vars, "a", 1, 1), Get::variable(f.vars, "b", 2, 1), Get::variable(f.vars, "c", 3, 1)};
    gl[1].when = Check(std::function<bool()>([] { return false; }));
    return gl;
  };
  GetList gl = make();
  // Down skips b (WHEN false); Up comes back to a; Down on the last field
  // stays; Enter on the last field accepts
  f.hb->type("x").key(key::Down).type("y").key(key::Up).type("z").key(key::Down).key(key::Down).key(key::Enter);
  READMODAL(f.reader, gl);
  EXPECT_EQ(f.var("a"), "z..");
  EXPECT_EQ(f.var("b"), "...");
  EXPECT_EQ(f.var("c"), "y..");
  EXPECT_EQ(f.reader.lastExit(), ReadExit::Enter);

  gl = make();
  f.hb->type("q").key(key::CtrlW);
  READMODAL(f.reader, gl);
  EXPECT_EQ(f.var("a"), "q..");
  EXPECT_EQ(f.reader.lastExit(), ReadExit::Write);

  // a form read again on the field refused: the first that may be entered
  // from the one asked for
  const struct {
    int start;
    const char* typedInto;
  } starts[] = {{0, "a"}, {1, "c"}, {2, "c"}};
  for (const auto& s : starts) {
    for (const char* n : {"a", "b", "c"}) f.vars.assign(n, core::Value("..."));
    gl = make();
    f.hb->type("s").key(key::CtrlW);
    READMODAL(f.reader, gl, s.start);
    EXPECT_EQ(f.var(s.typedInto), "s..") << s.start;
  }
}

TEST(Read, KeyHandlerSeesSubscriptedNameAndTypedText) {
  Fixture f;
  f.vars.declarePrivate("tab_gdz") = core::Value::array({core::Value("1"), core::Value("2"), core::Value("3"),
                                                          core::Value("4"), core::Value("  "), core::Value("6")});
  std::string seenName, seenValue;
  f.con.setKey(key::F2, core::Value(core::makeBlock([&](std::span<core::Value> a) {
    seenName = a[2].str();
    seenValue = a[3].str();
    // a nested read of its own, around which the outer list is kept
    Reader::Saved saved = SAVEGETS(f.reader);
    f.vars.declarePrivate("inner") = core::Value("  ");
    GetList inner{Get::variable(f.vars, "inner", 10, 1)};
    READMODAL(f.reader, inner);
    RESTGETS(f.reader, std::move(saved));
    return core::Value();
  })));
  GetList& gl = f.reader.getList();
  gl.push_back(Get::variable(f.vars, "TAB_GDZ[5]", 1, 1));
  f.hb->type("7").key(key::F2).type("ok").key(key::Enter).key(key::Esc);
  READMODAL(f.reader);
  EXPECT_EQ(seenName, "TAB_GDZ[5]");
  EXPECT_EQ(seenValue, "7 ");
  EXPECT_EQ(f.var("inner"), "ok");
  EXPECT_EQ(gl.size(), 1u);
  EXPECT_EQ((*f.vars.find("tab_gdz")->arr())[4].str(), "  ");  // Esc undid the outer field too
}

TEST(Read, PicturesOfNumbersDatesAndTexts) {
  Fixture f;
  f.vars.declarePrivate("n") = core::Value::number(12, 3, 0);
  f.vars.declarePrivate("k") = core::Value::number(5, 6, 2);
  f.vars.declarePrivate("d") = core::Value(core::Date{});
  f.vars.declarePrivate("u") = core::Value("abc  ");
  f.vars.declarePrivate("s") = core::Value("0123456789");
  f.vars.declarePrivate("pl") = core::Value("za");
  GetList gl{Get::variable(f.vars, "n", 1, 1, "999"),      Get::variable(f.vars, "k", 2, 1, "999.99"),
             Get::variable(f.vars, "d", 3, 1, "@D"),       Get::variable(f.vars, "u", 4, 1, "@K!"),
             Get::variable(f.vars, "s", 5, 1, "@S4"),      Get::variable(f.vars, "pl", 6, 1)};
  f.hb->type("7")
      .key(key::Enter)
      .type("3.5")
      .key(key::Enter)
      .type("01022024")
      .type("xy")
      .key(key::Enter)
      .key(key::End)
      .then([&] { EXPECT_EQ(f.hb->line(5).substr(1, 4), "6789"); })
      .key(key::Enter)
      .key(key::Right)
      .type("ż")
      .key(key::Esc)  // closes the message of the refusal
      .key(key::Enter);
  READMODAL(f.reader, gl);
  EXPECT_EQ(f.vars.find("n")->num(), 7);
  EXPECT_EQ(f.vars.find("k")->num(), 3.5);
  EXPECT_EQ(core::DTOC(f.vars.find("d")->date()), "01.02.2024");
  EXPECT_EQ(f.var("u"), "XY   ");
  EXPECT_EQ(f.var("pl"), "za");  // a pair no longer fits the stored width: refused
  EXPECT_EQ(f.hb->line(1).substr(1, 3), "  7");
}

TEST(Read, AnImpossibleDateStaysInItsFieldAndIsNeverStoredEmpty) {
  Fixture f;
  f.vars.declarePrivate("d") = core::Value(core::CTOD("15.03.1980"));
  GetList gl{Get::variable(f.vars, "d", 3, 1, "@D")};
  // 31.02 is refused on Enter and on Ctrl+W; the field keeps the typed text
  // to be mended; a real day then goes in, and a cleared field is an empty date
  f.hb->type("31021980")
      .key(key::Enter)
      .key(key::CtrlW)
      .then([&] {
        EXPECT_EQ(f.hb->line(3).substr(1, 10), "31.02.1980");
        EXPECT_EQ(core::DTOC(f.vars.find("d")->date()), "15.03.1980");
      })
      .key(key::Home)
      .type("28")
      .key(key::Enter);
  READMODAL(f.reader, gl);
  EXPECT_EQ(core::DTOC(f.vars.find("d")->date()), "28.02.1980");

  f.hb->key(key::Home).key(25).key(key::Enter);  // Ctrl+Y clears the field
  READMODAL(f.reader, gl);
  EXPECT_TRUE(f.vars.find("d")->date().empty());
}

// An impossible date is refused with a message that says what is allowed.
TEST(Read, AnImpossibleDateSaysWhatIsAllowed) {
  const struct {
    const char* typed;
    const char* told;
  } cases[] = {
      {"31021980", "Niepoprawna data - dozwolone dni: od 1 do 29 !"},
      {"29022023", "Niepoprawna data - dozwolone dni: od 1 do 28 !"},
      {"31042024", "Niepoprawna data - dozwolone dni: od 1 do 30 !"},
      {"00012024", "Niepoprawna data - dozwolone dni: od 1 do 31 !"},
      {"15132024", "Niepoprawna data - dozwolone miesiące: od 1 do 12 !"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.vars.declarePrivate("d") = core::Value(core::CTOD("15.03.1980"));
    GetList gl{Get::variable(f.vars, "d", 3, 1, "@D")};
    bool told = false;
    f.hb->type(c.typed).key(key::Enter).then([&] { told = f.shows(c.told); }).key(key::Esc).key(key::Esc);
    READMODAL(f.reader, gl);
    EXPECT_TRUE(told) << c.typed << "\n" << f.text();
    EXPECT_EQ(core::DTOC(f.vars.find("d")->date()), "15.03.1980");
  }
  EXPECT_EQ(impossibleDateText("  .13.2024"), "Niepoprawna data - dozwolone miesia`ce: od 1 do 12 !");
}

TEST(Read, PolishLettersAndTableFields) {
  Fixture f;
  auto dir = std::filesystem::temp_directory_path() / ("ui_read_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    dbf::Table::create((dir / "t.dbf").string(), {{"NAZW", 'C', 6, 0}});
    dbf::Workspace ws;
    dbf::Area& a = ws.open((dir / "t.dbf").string(), "", dbf::Share::Exclusive);
    a.appendBlank();
    a.put(1, core::Value("Zo`l"));
    GetList gl{Get::field(a, "nazw", 1, 1)};
    f.hb->then([&] { EXPECT_EQ(f.hb->line(1).substr(1, 7), "Zól   "); })
        .key(key::End)
        .type("ć")
        .key(key::Enter);
    READMODAL(f.reader, gl);
    EXPECT_EQ(a.get(1).str(), "Zo`lc`");
  }
  std::filesystem::remove_all(dir);
}

TEST(Read, ReadKillFromAKeyHandlerEndsTheRead) {
  Fixture f;
  f.vars.declarePrivate("a") = core::Value("..");
  f.con.setKey(key::F3, core::Value(core::makeBlock([&](std::span<core::Value>) {
    READKILL(f.reader);
    return core::Value();
  })));
  f.reader.getList().push_back(Get::variable(f.vars, "a", 1, 1));
  f.reader.getList().push_back(Get::variable(f.vars, "a", 2, 1));
  f.hb->type("x").key(key::F3);
  READMODAL(f.reader);
  EXPECT_EQ(f.reader.lastExit(), ReadExit::Killed);
  EXPECT_TRUE(f.reader.getList().empty());
  EXPECT_EQ(f.var("a"), "x.");  // assigned before the handler ran
}

TEST(Read, AFullLastFieldKeepsTheCursorAndTheKeysThatFollow) {
  Fixture f;
  f.vars.declarePrivate("a") = core::Value("..");
  f.vars.declarePrivate("b") = core::Value("...");
  GetList gl{Get::variable(f.vars, "a", 1, 1), Get::variable(f.vars, "b", 2, 1)};
  // a full field that is not the last goes on to the next one; the last one
  // keeps the cursor and refuses the keys typed past it
  bool stillIn = false;
  f.hb->type("xyABCDE").then([&] { stillIn = f.reader.active() == &gl[1]; }).key(key::Enter);
  READMODAL(f.reader, gl);
  EXPECT_TRUE(stillIn);
  EXPECT_EQ(f.var("a"), "xy");
  EXPECT_EQ(f.var("b"), "ABC");
  EXPECT_TRUE(f.hb->scriptDone());
  // a lone field too; Backspace takes back the last letter typed
  f.hb->type("12345").key(key::Backspace).type("9").key(key::Enter);
  GetList one{Get::variable(f.vars, "b", 3, 1)};
  READMODAL(f.reader, one);
  EXPECT_EQ(f.var("b"), "129");
  EXPECT_TRUE(f.hb->scriptDone());
}

TEST(Read, APolishLetterTakesTheRoomOfTwo) {
  Fixture f;
  f.vars.declarePrivate("t") = core::Value("Zo`l  ");  // six stored bytes, "Zól" and room for two
  GetList gl{Get::variable(f.vars, "t", 1, 1)};
  std::string shown;
  // the field shows five places; with "ć" it has four, all taken: x and y are refused
  f.hb->then([&] { shown = f.hb->line(1).substr(1, 7); })
      .key(key::End)
      .type("ćxy")
      .key(key::Enter);
  READMODAL(f.reader, gl);
  EXPECT_EQ(f.var("t"), "Zo`lc`");
  EXPECT_EQ(shown, "Zól   ");
  // after the read "Zólć" fills the field; the two places beyond are not field
  EXPECT_EQ(f.con.screen().cell(1, 4).attr, f.reader.fieldColor);
  EXPECT_EQ(f.con.screen().cell(1, 5).attr, f.ui.drawColor());
  EXPECT_NE(f.reader.fieldColor, f.ui.drawColor());
}

// A field full of Polish letters is full sooner than its width: the letter
// that does not fit is refused with the reason, also one typed over a plain
// letter of a full field, while a plain letter over it goes in.
TEST(Read, ALetterThatDoesNotFitIsRefusedWithTheReason) {
  Fixture f;
  f.vars.declarePrivate("skrot") = core::Value(std::string(7, ' '));
  f.vars.declarePrivate("nazwa") = core::Value(std::string(14, ' '));
  GetList gl{Get::variable(f.vars, "skrot", 1, 1), Get::variable(f.vars, "nazwa", 2, 1)};
  std::string box, field;
  f.hb->type("ŻÓŁWI").then([&] {
    box = f.hb->text();
    field = f.hb->line(1).substr(1);
  });
  f.hb->key(key::Esc).key(key::Enter).key(key::Enter);
  READMODAL(f.reader, gl);
  EXPECT_TRUE(f.hb->scriptDone());
  EXPECT_NE(box.find("Pole jest pełne: mieści 7 znaków, a polska litera zajmuje dwa !"), std::string::npos) << box;
  EXPECT_EQ(field.substr(0, field.find(' ') == std::string::npos ? field.size() : field.find(' ')), "ŻÓŁW");
  EXPECT_EQ(f.var("skrot"), "X`O`L`W");
  EXPECT_EQ(core::TRIM(f.var("nazwa")), "");

  f.vars.assign("skrot", core::Value(std::string(7, ' ')));
  GetList one{Get::variable(f.vars, "skrot", 3, 1)};
  box.clear();
  f.hb->type("ABCDEFG").key(key::Home).type("Ą").then([&] { box = f.hb->text(); });
  f.hb->key(key::Esc).type("x").key(key::Enter);
  READMODAL(f.reader, one);
  EXPECT_TRUE(f.hb->scriptDone());
  EXPECT_NE(box.find("Pole jest pełne"), std::string::npos) << box;
  EXPECT_EQ(f.var("skrot"), "xBCDEFG");
}

TEST(Read, AMessageOfACheckClosedWithAnyKeyKeepsTheForm) {
  Fixture f;
  f.vars.declarePrivate("a") = core::Value("..");
  GetList gl{Get::variable(f.vars, "a", 1, 1)};
  // the check reads a key of its own, as a message box does
  gl[0].valid = Check(std::function<bool()>([&] {
    f.con.inkey(0);
    return true;
  }));
  f.hb->type("ok").key(key::Enter).key(key::Esc);
  READMODAL(f.reader, gl);
  EXPECT_EQ(f.var("a"), "ok");
  EXPECT_EQ(f.con.lastKey(), key::Enter);
}

TEST(Read, ARefusedValueIsSaidSoAndTheFieldStaysInItsWindow) {
  Fixture f;
  f.vars.declarePrivate("godz") = core::Value(8);
  f.vars.declarePrivate("opis") = core::Value(std::string(30, ' '));
  const int win = ROZWIN_(f.ui, kStyleDialog, 4, 10, 8, 40, "Okno", kSetDialog);
  GetList gl{Get::variable(f.vars, "godz", 5, 12, "99"), Get::variable(f.vars, "opis", 6, 30)};
  gl[0].valid = rangeCheck(f.reader, core::Value(0), core::Value(23));
  std::string box;
  char32_t frame = 0;
  // 25 is refused with a message (which takes the next key), 21 is taken;
  // the text field of 30 scrolls in the 10 columns left to the frame
  f.hb->type("25").then([&] { box = f.hb->text(); }).key(key::Esc).type("21");
  f.hb->type("abcdefghijklmnopqrstuvwxyz").then([&] { frame = f.con.screen().cell(6, 40).ch; }).key(key::Enter);
  READMODAL(f.reader, gl);
  ZWIN(f.ui, win);
  EXPECT_NE(box.find("Dozwolone wartości: od 0 do 23 !"), std::string::npos) << box;
  EXPECT_EQ(f.vars.find("godz")->num(), 21);
  EXPECT_EQ(core::RTRIM(f.var("opis")), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(frame, U'║');
}

// A number takes its decimal point where the picture has one; what it
// cannot hold is refused with the form it takes, never dropped unsaid.
TEST(Read, ANumberFieldTakesItsPointOrSaysWhatItHolds) {
  const struct {
    const char* picture;
    const char* typed;
    const char* told;  // "" when nothing is refused
    double stored;
  } cases[] = {
      {"@K 999.99", "-12.5", "", -12.5},
      {"@K 999.99", "7,25", "", 7.25},
      {"@K 9999999999", "-12.5", "Dozwolona liczba bez części dziesiętnej: 9999999999 !", -12},
      {"@K 9 999 999 999", "3.", "Dozwolona liczba bez części dziesiętnej: 9 999 999 999 !", 3},
      {"@K 99", "123", "Dozwolona postać liczby: 99 !", 12},
      {"@K 99", "1x", "Dozwolona postać liczby: 99 !", 1},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.vars.declarePrivate("n") = core::Value(0);
    GetList gl{Get::variable(f.vars, "n", 3, 1, c.picture)};
    std::string told;
    f.hb->onPresent([&] {
      if (told.empty() && f.shows("Dozwolon")) told = f.hb->text();
    });
    // typed ahead: a refusal drops what follows; the message takes a key
    f.hb->typedAhead("\"" + std::string(c.typed) + "\" Enter").key(key::Enter).key(key::Enter);
    READMODAL(f.reader, gl);
    if (*c.told) EXPECT_NE(told.find(c.told), std::string::npos) << c.picture << " " << c.typed << "\n" << told;
    else EXPECT_EQ(told, "") << c.picture << " " << c.typed;
    EXPECT_DOUBLE_EQ(f.vars.find("n")->num(), c.stored) << c.picture << " " << c.typed;
  }
}

// Hours and minutes: ':' or '.' ends the hours, right-aligned.
TEST(Read, AColonInAnHoursFieldGoesToTheMinutes) {
  const struct {
    const char* picture;
    const char* before;
    const char* typed;
    const char* stored;
  } cases[] = {
      {"999:99", "  0:00", "7:50", "  7:50"},
      {"999:99", "   :  ", "12.30", " 12:30"},
      {"999:99", "  8:00", "123:45", "123:45"},
      {"99:99", "08:00", "7:50", " 7:50"},
      {"99:99", "08:00", "7.5", " 7:50"},
      {"@K 999:99", "  8:15", ":30", "   :30"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.vars.declarePrivate("t") = core::Value(c.before);
    GetList gl{Get::variable(f.vars, "t", 3, 1, c.picture)};
    f.hb->type(c.typed).key(key::Enter);
    READMODAL(f.reader, gl);
    EXPECT_EQ(f.var("t"), c.stored) << c.picture << " " << c.typed;
  }
}

// After a refused date the field is typed again from its start.
TEST(Read, ADateTypedAgainAfterARefusalStartsAtTheBeginning) {
  Fixture f;
  f.vars.declarePrivate("d") = core::Value(core::CTOD("15.03.1980"));
  GetList gl{Get::variable(f.vars, "d", 3, 1, "@D")};
  bool told = false;
  f.hb->type("31022022")
      .key(key::Enter)
      .then([&] { told = f.shows("Niepoprawna data - dozwolone dni: od 1 do 28 !"); })
      .key(key::Esc)
      .then([&] { EXPECT_EQ(f.con.screen().cursorCol(), 1); })
      .type("01122026")
      .key(key::Enter);
  READMODAL(f.reader, gl);
  EXPECT_TRUE(told);
  EXPECT_EQ(core::DTOC(f.vars.find("d")->date()), "01.12.2026");
}
