#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "test_fields.hpp"

namespace expr {
namespace {

using core::Value;

core::Date ymd(int y, int m, int d) { return core::makeDate(y, m, d); }

class ExprTest : public ::testing::Test {
protected:
  vars::Store store;
  Registry reg;
  test::MemTables tables;
  Context ctx{store, reg, &tables, &tables};
  std::vector<std::string> erased;

  ExprTest() {
    registerBuiltins(reg);
    reg.add("ArgCount", [](CallContext& cc) { return Value(static_cast<long>(cc.count())); });
    reg.add("IsNil2", [](CallContext& cc) { return Value(cc.arg(1).isNil()); });
    reg.add("Incr", [](CallContext& cc) {
      cc.ref(0) = Value(cc.ref(0).num() + 1);
      return Value();
    });
    reg.add("MyFun", [](CallContext&) { return Value(1); }, Access::Stored);
    // a stand-in for a file function of the program
    reg.add(
        "FERASE",
        [this](CallContext& cc) {
          erased.push_back(cc.arg(0).str());
          return Value(0);
        },
        Access::ProgramOnly);

    tables.open({"MAIN",
                 {"NR_PRAC", "NAZWISKO", "STATUS", "DATA", "KOD_SL"},
                 {{Value("00012"), Value("Kowalski  "), Value(1), Value(ymd(2024, 3, 5)), Value("ABC")},
                  {Value("00013"), Value("          "), Value(0), Value(ymd(2024, 3, 6)), Value("XYZ")}}});
    tables.open({"URLOPY", {"KOD_SL", "DNI"}, {{Value("ABC"), Value(5)}}});
    tables.selected = 1;

    store.declarePublic("x") = Value(10);
    store.declarePublic("s") = Value("ab  ");
    store.declarePublic("kod_s") = Value("ABC");
    store.declarePublic("fld") = Value("nazwisko");
    store.declarePublic("m") = Value("3");
    store.declarePublic("mies_3") = Value("marzec");
    store.declarePublic("arr") = Value::array({Value(1), Value::array({Value(2), Value(3)})});
    store.declarePublic("bl") = Value::array();
  }

  Value eval(const std::string& text, Options o = {}) { return Expr::compile(text, o).eval(ctx); }
};

struct Case {
  const char* text;
  Value want;
};

TEST_F(ExprTest, Evaluates) {
  const Case cases[] = {
      // precedence and associativity
      {"1 + 2 * 3", Value(7)},
      {"(1 + 2) * 3", Value(9)},
      {"2 ** 3 ** 2", Value(64)},
      {"-2 ^ 2", Value(4)},
      {"10 - 4 - 3", Value(3)},
      {"7 % 4 * 2", Value(6)},
      {"-7 % 4", Value(-3)},
      {"7 / 2", Value(3.5)},
      {"2 + 3 > 4", Value(true)},
      {".NOT. 1 > 2", Value(true)},
      {"!.F. .AND. .F.", Value(false)},
      {".T. .OR. .F. .AND. .F.", Value(true)},
      {".f. .and. .t. .or. .t.", Value(true)},
      {"1 < 2 .AND. 3 >= 3 .AND. 4 <= 4 .AND. 5 != 6", Value(true)},
      {"NIL == NIL", Value(true)},
      {"(1, 2, 3)", Value(3)},
      // the inexact "=" and the other text comparisons
      {"'abc' = 'ab'", Value(true)},
      {"'ab' = 'abc'", Value(false)},
      {"'abc' = ''", Value(true)},
      {"'abc' == 'ab'", Value(false)},
      {"'ab ' == 'ab'", Value(false)},
      {"'abc' != 'ab'", Value(false)},
      {"'abc' <> 'abd'", Value(true)},
      {"'abc' # 'abc'", Value(false)},
      {"'bc' $ 'abcd'", Value(true)},
      {"'x' $ 'abcd'", Value(false)},
      {"'abd' > 'abc'", Value(true)},
      // text and date arithmetic
      {"'ab  ' + 'cd'", Value("ab  cd")},
      {"'ab  ' - 'cd'", Value("abcd  ")},
      {"s - 'x'", Value("abx  ")},
      {"STOD('20240131') + 1", Value(ymd(2024, 2, 1))},
      {"1 + STOD('20240131')", Value(ymd(2024, 2, 1))},
      {"STOD('20240301') - STOD('20240201')", Value(29)},
      {"DTOS(STOD('20240301') - 1)", Value("20240229")},
      // fields, aliases and variables
      {"nr_prac+DTOS(data)", Value("0001220240305")},
      {"main->status >= 1 .AND. !EMPTY(nazwisko)", Value(true)},
      {"urlopy->kod_sl == ( kod_s )", Value(true)},
      {"MAIN->NR_PRAC", Value("00012")},
      {"FIELD->status", Value(1)},
      {"M->x", Value(10)},
      {"memvar->x * 2", Value(20)},
      {"('urlopy')->dni", Value(5)},
      {"(2)->dni", Value(5)},
      // arrays
      {"{1, 2, 3}[2]", Value(2)},
      {"arr[2][1]", Value(2)},
      {"arr[2, 2]", Value(3)},
      {"LEN({})", Value(0)},
      {"LEN(arr[2])", Value(2)},
      // IIF is lazy
      {"IIF(x > 5, 'big', 'small')", Value("big")},
      {"IF(.F., 1 / 0, 2)", Value(2)},
      // calls: missing arguments are NIL, names in any letter case
      {"isnil2(1)", Value(true)},
      {"ARGCOUNT(1, , 3)", Value(3)},
      {"argcount()", Value(0)},
      {"dToS(data)", Value("20240305")},
      {"vAlTyPe(x)", Value("N")},
      {"val (right ('12:45', 2)) < 60", Value(true)},
      // macros
      {"&fld", Value("Kowalski  ")},
      {"&fld.", Value("Kowalski  ")},
      {"&(\"x\" + \"*2\")", Value(20)},
      {"mies_&m", Value("marzec")},
      {"mies_&m. + '!'", Value("marzec!")},
      {"main->&fld", Value("Kowalski  ")},
      // blocks
      {"EVAL({|a, b| a + b}, 1, 2)", Value(3)},
      {"EVAL({|| x})", Value(10)},
      {"EVAL({|| })", Value()},
      {"EVAL({|a| a := a + 1, a * 2}, 4)", Value(10)},
      {"EVAL(EVAL({|a| {|b| a + b}}, 10), 5)", Value(15)},
      {"EVAL({|a, b| b}, 1)", Value()},
      // TYPE
      {"TYPE('x')", Value("N")},
      {"TYPE('nosuch')", Value("U")},
      {"TYPE('1 +')", Value("UE")},
      {"TYPE('myfun()')", Value("UI")},
      {"TYPE('main->nr_pseudo')", Value("U")},
      {"TYPE('main->nr_prac')", Value("C")},
      {"TYPE('data')", Value("D")},
      {"TYPE('{|| 1}')", Value("B")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value got;
    ASSERT_NO_THROW(got = eval(c.text));
    EXPECT_EQ(got.type(), c.want.type()) << got.debugString();
    EXPECT_EQ(got, c.want) << got.debugString();
  }
}

TEST_F(ExprTest, Conditions) {
  EXPECT_TRUE(Expr::compile("main->status >= 1 .AND. !EMPTY(nazwisko)").test(ctx));
  EXPECT_FALSE(Expr::compile("EMPTY(nazwisko)").test(ctx));
  EXPECT_TRUE(Expr::compile("x > 5").test(ctx));
  EXPECT_THROW(Expr::compile("x").test(ctx), core::Error);
  eval("c := {|| Expr_test_recurse := 1, .T.}");
  EXPECT_TRUE(Expr::compile("EVAL(c)").test(ctx));
}

// Texts of the kinds the program stores and builds: all must compile.
TEST(ExprCompile, TextsOfTheProgramCompile) {
  const char* texts[] = {
      "nr_prac+DTOS(data)",
      "STR(rok,4)+_PL(nazwa_wz)",
      "STR(kod_zs,2)+STR(np,3)",
      "main->status >= 1",
      "urlopy->kod_sl == ( kod_s )",
      "kody_no->czy_ob = .f.",
      "poziom_up <= QOXUPRAWN()",
      "val (wz_nomin) < 24 .AND. val (right (wz_nomin,2)) < 60",
      "spr_wz_p ()",
      "'99 999 999.99'",
      "naz_zas ( pobslowo ( 5, 37, 10, _daj_kodek(), .f. ), .t. )",
      "{ || naz_zas ( main->SL_KAL, .t. ) }",
      "{|| alltrim (str (main->status, 3))}",
      "{|| dane_kd->kod_b}",
      "{|| odczyt_dp (\"A\036\037\" ,  1,  12)}",
      "{|| etat_dzies( KDR_1->DK000012 ) }",
      "{|| space(20)}",
      "val ( wyb_prac ( \"\", 12 ) )",
      "len( archiw->wartosci ) / 2",
      "Z01+Z02*2",
      "X01T[5]",
      "TYPE(\"main->nr_pseudo\")",
      "scal_nazwisko()",
      "klaw_men()",
      "mies_&_pole",
      "{|a, b, c, d| WYTRYCH(a, b, c, d)}",
      "{|x, y| x[2] < y[2]}",
      "ALLTRIM(STR(zestawy->kod_zs)) + \"e\"",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    EXPECT_NO_THROW(Expr::compile(t));
  }
}

TEST_F(ExprTest, TypeHasNoSideEffects) {
  EXPECT_EQ(eval("TYPE('y := 1')"), Value("U"));
  EXPECT_FALSE(store.exists("y"));
  EXPECT_EQ(eval("TYPE('x++')"), Value("U"));
  EXPECT_EQ(store.find("x")->num(), 10);
}

TEST_F(ExprTest, AssignsVariablesFieldsAndElements) {
  EXPECT_EQ(eval("y := 5"), Value(5));
  EXPECT_EQ(store.find("y")->num(), 5);
  EXPECT_EQ(eval("x += 2"), Value(12));
  EXPECT_EQ(eval("x++"), Value(12));
  EXPECT_EQ(eval("++x"), Value(14));
  EXPECT_EQ(eval("x--, x"), Value(13));
  EXPECT_EQ(eval("arr[1] := 7"), Value(7));
  EXPECT_EQ(eval("arr[1]"), Value(7));
  EXPECT_EQ(eval("status := 3"), Value(3));  // a field of the selected area
  EXPECT_EQ(eval("main->status"), Value(3));
  EXPECT_FALSE(store.exists("status"));
  EXPECT_EQ(eval("urlopy->dni := urlopy->dni * 2"), Value(10));
  EXPECT_EQ(eval("M->status := 9"), Value(9));  // a variable of the same name
  EXPECT_EQ(eval("status"), Value(3));          // the field hides it
  EXPECT_EQ(eval("M->status"), Value(9));
}

TEST_F(ExprTest, ResolutionFollowsTheSelectedAreaAndNewVariables) {
  Expr e = Expr::compile("kod_sl");
  EXPECT_EQ(e.eval(ctx), Value("ABC"));
  tables.areas[1].records[0][0] = Value("QQQ");
  tables.selected = 2;
  EXPECT_EQ(e.eval(ctx), Value("QQQ"));
  tables.selected = 0;
  EXPECT_THROW(e.eval(ctx), core::Error);
  {
    vars::Store::Frame fr(store);
    store.declarePrivate("kod_sl") = Value("var");
    EXPECT_EQ(e.eval(ctx), Value("var"));
  }
  EXPECT_THROW(e.eval(ctx), core::Error);
  tables.selected = 1;
  tables.areas[0].rec = 1;
  EXPECT_EQ(e.eval(ctx), Value("XYZ"));
}

TEST_F(ExprTest, ByReferenceArguments) {
  eval("Incr(@x)");
  EXPECT_EQ(store.find("x")->num(), 11);
  eval("Incr(x)");
  EXPECT_EQ(store.find("x")->num(), 11);
}

TEST_F(ExprTest, BlocksAreCallableFromCxxAndRecurse) {
  Value b = eval("{|a, b| a * 10 + b}");
  ASSERT_TRUE(b.isBlock());
  Value args[] = {Value(4), Value(2)};
  EXPECT_EQ(evalBlock(b, args), Value(42));
  EXPECT_EQ(b.block()->text(), "{|a, b| a * 10 + b}");
  eval("fact := {|n| IIF(n <= 1, 1, n * EVAL(fact, n - 1))}");
  EXPECT_EQ(eval("EVAL(fact, 5)"), Value(120));
}

// A block built in a loop keeps what its macro variable held when it was built.
TEST_F(ExprTest, BlocksCaptureMacroVariablesWhenBuilt) {
  store.declarePublic("v1") = Value("one");
  store.declarePublic("v2") = Value("two");
  store.declarePublic("v3") = Value("three");
  std::vector<Value> blocks;
  for (int i = 1; i <= 3; ++i) {
    store.assign("n", Value("v" + std::to_string(i)));
    blocks.push_back(eval("{|| &n }"));
  }
  store.assign("n", Value("x"));
  EXPECT_EQ(evalBlock(blocks[0]), Value("one"));
  EXPECT_EQ(evalBlock(blocks[1]), Value("two"));
  EXPECT_EQ(evalBlock(blocks[2]), Value("three"));

  // The same loop written in a text.
  eval("AEVAL({1, 2, 3}, {|i| n := 'v' + STR(i, 1), AADD(bl, {|| &n })})");
  EXPECT_EQ(eval("EVAL(bl[1]) + EVAL(bl[3])"), Value("onethree"));

  // A column block built from text in a loop, the field name baked in.
  std::vector<Value> cols;
  for (const char* field : {"nr_prac", "nazwisko"}) cols.push_back(eval(std::string("{ || main->") + field + " }"));
  EXPECT_EQ(evalBlock(cols[0]), Value("00012"));
  EXPECT_EQ(evalBlock(cols[1]), Value("Kowalski  "));

  // &(expr) in a block is evaluated at each call.
  store.assign("n", Value("v1"));
  Value late = eval("{|| &(n) }");
  store.assign("n", Value("v2"));
  EXPECT_EQ(evalBlock(late), Value("two"));
}

struct ErrCase {
  const char* text;
  core::ErrorKind kind;
  const char* place;  // must occur in the message
};

TEST_F(ExprTest, ErrorsAreTypedAndNameThePlace) {
  const ErrCase cases[] = {
      {"1 +", core::ErrorKind::Syntax, "position 4"},
      {"1 + * 2", core::ErrorKind::Syntax, "position 5"},
      {"(1", core::ErrorKind::Syntax, "')'"},
      {"'abc", core::ErrorKind::Syntax, "unterminated"},
      {"x :=", core::ErrorKind::Syntax, "position"},
      {"1 := 2", core::ErrorKind::Syntax, "assign"},
      {"IIF(.T., 1)", core::ErrorKind::Syntax, "IIF"},
      {"nosuch + 1", core::ErrorKind::UnknownVariable, "nosuch"},
      {"M->status", core::ErrorKind::UnknownVariable, "status"},
      {"nope->x", core::ErrorKind::UnknownVariable, "nope->x"},
      {"main->nosuch", core::ErrorKind::UnknownVariable, "main->nosuch"},
      // an area number no area can have (a stored key or filter may hold any text)
      {"18888888888888888888888888->s8888888x", core::ErrorKind::UnknownVariable, "->"},
      {"(-99999999999999999999)->nr_prac", core::ErrorKind::UnknownVariable, "->"},
      {"(70000)->nr_prac", core::ErrorKind::UnknownVariable, "->"},
      {"Incr(@nosuch)", core::ErrorKind::UnknownVariable, "nosuch"},
      {"&('zz')", core::ErrorKind::UnknownVariable, "zz"},
      {"nofunc(1)", core::ErrorKind::UnknownFunction, "nofunc"},
      {"1 + 'a'", core::ErrorKind::TypeMismatch, "+"},
      {"'a' * 2", core::ErrorKind::TypeMismatch, "*"},
      {"1 < 'a'", core::ErrorKind::TypeMismatch, "<"},
      {".T. .AND. 1", core::ErrorKind::TypeMismatch, ".AND."},
      {"!5", core::ErrorKind::TypeMismatch, ".NOT."},
      {"x[1]", core::ErrorKind::TypeMismatch, "[]"},
      {"&x", core::ErrorKind::TypeMismatch, "&x"},
      {"1 / 0", core::ErrorKind::DivisionByZero, "/"},
      {"5 % 0", core::ErrorKind::DivisionByZero, "%"},
      {"SUBSTR(1, 2)", core::ErrorKind::Argument, "SUBSTR"},
      {"{1}[5]", core::ErrorKind::Argument, "[]"},
      {"EVAL(1)", core::ErrorKind::Argument, "EVAL"},
      {"ASIZE({}, -1)", core::ErrorKind::Argument, "ASIZE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      eval(c.text);
      ADD_FAILURE() << "no error";
    } catch (const core::Error& e) {
      EXPECT_EQ(static_cast<int>(e.kind()), static_cast<int>(c.kind)) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.place), std::string::npos) << e.what();
    }
  }
}

// An error raised by a function an expression calls keeps its type, cause
// and file, whatever its message says; what() names the expression once.
TEST_F(ExprTest, AnErrorFromACalledFunctionKeepsItsKind) {
  reg.add("FullDisk", [](CallContext&) -> Value { throw core::IoError("zapis", "/d/a.dbf", ENOSPC); });
  reg.add("ToldIn", [](CallContext&) -> Value { throw core::ToldError("Nie ma takiego pliku in \"x\" !"); });
  reg.add("Nested", [this](CallContext&) { return evaluate(ctx, "FullDisk()"); });
  const struct {
    const char* text;
    const char* told;
    const char* named;  // the innermost text
  } cases[] = {
      {"1 + FullDisk()", "Brak miejsca na dysku na zapis pliku /d/a.dbf !", "1 + FullDisk()"},
      {"Nested()", "Brak miejsca na dysku na zapis pliku /d/a.dbf !", "FullDisk()"},
      {"ToldIn()", "Nie ma takiego pliku in \"x\" !", "ToldIn()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      eval(c.text);
      ADD_FAILURE() << "no error";
    } catch (const core::Error& e) {
      EXPECT_EQ(core::errorText(e), c.told);
      const std::string what = e.what(), named = std::string(" in \"") + c.named + "\"";
      EXPECT_EQ(what.size() - named.size(), what.rfind(named)) << what;
      EXPECT_EQ(what.find(named), what.rfind(named)) << what;
    }
  }
}

TEST_F(ExprTest, SyntaxErrorCarriesThePosition) {
  try {
    Expr::compile("a + (b * )");
    FAIL();
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.position(), 9u);
    EXPECT_NE(std::string(e.what()).find("a + (b * )"), std::string::npos);
  }
}

TEST_F(ExprTest, DeepNestingIsASyntaxErrorAndDeepRecursionAnError) {
  EXPECT_THROW(Expr::compile(std::string(5000, '-') + "1"), SyntaxError);
  EXPECT_THROW(Expr::compile(std::string(5000, '!') + ".T."), SyntaxError);
  std::string chain = "1";
  for (int i = 0; i < 2000; ++i) chain += "+1";
  EXPECT_THROW(Expr::compile(chain), SyntaxError);
  EXPECT_THROW(Expr::compile(std::string(5000, '(') + "1" + std::string(5000, ')')), SyntaxError);
  eval("b := {|| EVAL(b)}");
  try {
    eval("EVAL(b)");
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
  }
  store.assign("loop", Value("&loop"));
  EXPECT_THROW(eval("&loop"), core::Error);
  // Deep texts nested deeply through macros still end in an error.
  std::string deep;
  for (int i = 0; i < 110; ++i) deep += "-(";
  deep += "EVAL({|| &deep})";
  deep += std::string(110, ')');
  store.assign("deep", Value(deep));
  EXPECT_THROW(eval("&deep"), core::Error);
}

TEST_F(ExprTest, StoredTextsCannotReachFileFunctions) {
  const Options stored{true};
  const char* texts[] = {
      "FERASE('data.dbf')",
      "ferase('data.dbf')",
      "&('FERASE(\"data.dbf\")')",
      "EVAL({|| FERASE('data.dbf')})",
      "status := 0",
      "main->status := 0",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    try {
      eval(t, stored);
      ADD_FAILURE() << "ran";
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind(), core::ErrorKind::Restricted) << e.what();
    }
  }
  // A block built by a stored text stays restricted when the program calls it.
  Value b = eval("{|| FERASE('data.dbf')}", stored);
  EXPECT_THROW(evalBlock(b), core::Error);
  {
    RestrictedScope rs(ctx);
    EXPECT_THROW(eval("FERASE('data.dbf')"), core::Error);
  }
  EXPECT_TRUE(erased.empty());
  EXPECT_EQ(tables.areas[0].records[0][2], Value(1));
  // Built-ins and the functions registered for stored texts stay usable;
  // a function registered without saying so is the program's alone.
  EXPECT_EQ(eval("MyFun() + LEN(nazwisko)", stored), Value(11));
  EXPECT_THROW(eval("ArgCount(1)", stored), core::Error);
  EXPECT_EQ(eval("ArgCount(1)"), Value(1));
  // The program itself may call it.
  eval("FERASE('x.tmp')");
  EXPECT_EQ(erased.size(), 1u);
}

TEST_F(ExprTest, RegistryFindsAnyCaseAndRefusesDuplicates) {
  EXPECT_NE(reg.find("argcount"), nullptr);
  EXPECT_EQ(reg.find("ARGCOUNT"), reg.find("ArgCount"));
  EXPECT_THROW(reg.add("ARGCOUNT", [](CallContext&) { return Value(); }), core::Error);
  EXPECT_THROW(reg.add("dtos", [](CallContext&) { return Value(); }), core::Error);
  EXPECT_TRUE(reg.find("DTOS")->builtin);
  EXPECT_FALSE(reg.find("MYFUN")->builtin);
  Value args[] = {Value(1), Value(2)};
  EXPECT_EQ(call(ctx, "argcount", args), Value(2));
  // a name nobody registered is an error, never a quiet nothing
  try {
    call(ctx, "NIKT_NIE_DODAL", args);
    ADD_FAILURE() << "an unregistered name was called";
  } catch (const core::Error& e) {
    EXPECT_EQ(e.kind(), core::ErrorKind::UnknownFunction);
    EXPECT_NE(std::string(e.what()).find("NIKT_NIE_DODAL"), std::string::npos) << e.what();
  }
}

TEST_F(ExprTest, GuardedEvaluationHandsErrorsToTheHandler) {
  std::vector<core::ErrorKind> seen;
  auto handler = [&](const core::Error& e) {
    seen.push_back(e.kind());
    return Value(0);
  };
  EXPECT_EQ(guarded(ctx, "1 / 0", handler), Value(0));
  EXPECT_EQ(guarded(ctx, "nosuch", handler), Value(0));
  EXPECT_EQ(guarded(ctx, "1 +", handler), Value(0));
  EXPECT_EQ(guarded(ctx, "'a' + 1", handler), Value(0));
  EXPECT_EQ(guarded(ctx, "2 * 3", handler), Value(6));
  EXPECT_EQ(seen, (std::vector<core::ErrorKind>{core::ErrorKind::DivisionByZero, core::ErrorKind::UnknownVariable,
                                                core::ErrorKind::Syntax, core::ErrorKind::TypeMismatch}));
  Value blk = eval("{|a| 10 / a}");
  Value zero[] = {Value(0)};
  EXPECT_EQ(guarded(blk, zero, handler), Value(0));

  // A handler that breaks out of the enclosing protected sequence.
  Value recovered;
  bool done = sequence(
      [&] {
        guarded(ctx, "1 / 0", [](const core::Error&) -> Value { throw Break(Value("failed")); });
        ADD_FAILURE() << "went on after the break";
      },
      [&](const Value& v) { recovered = v; });
  EXPECT_FALSE(done);
  EXPECT_EQ(recovered, Value("failed"));

  // BREAK() from a text is not an error: guarded() lets it through.
  Value got;
  EXPECT_FALSE(sequence([&] { guarded(ctx, "BREAK(5)", handler); }, [&](const Value& v) { got = v; }));
  EXPECT_EQ(got, Value(5));
  EXPECT_TRUE(sequence([&] { eval("1"); }));
}

TEST_F(ExprTest, ClockKeyboardAndTableHooks) {
  ctx.clock = [] {
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 13;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
  };
  ctx.lastKey = [] { return 27; };
  EXPECT_EQ(eval("DTOS(DATE())"), Value("20240229"));
  EXPECT_EQ(eval("TIME()"), Value("13:05:07"));
  EXPECT_EQ(eval("INT(SECONDS())"), Value(13 * 3600 + 5 * 60 + 7));
  EXPECT_EQ(eval("LASTKEY()"), Value(27));
  EXPECT_EQ(eval("RECNO()"), Value(1));
  EXPECT_EQ(eval("FCOUNT()"), Value(5));
  EXPECT_EQ(eval("FIELDNAME(2)"), Value("NAZWISKO"));
  EXPECT_EQ(eval("FIELDGET(FIELDPOS('status'))"), Value(1));
  EXPECT_EQ(eval("ALIAS() + STR(SELECT('urlopy'), 2)"), Value("MAIN 2"));
  EXPECT_EQ(eval("(1)->nazwisko"), eval("main->nazwisko"));
  // numbers no area or field can have name none
  EXPECT_EQ(eval("ALIAS(1888888888888888888888) + ALIAS(-1888888888888888888888) + FIELDNAME(1888888888888888888888) + "
                 "FIELD(-1888888888888888888888) + FIELDNAME(70000)"), Value(""));
  EXPECT_EQ(eval("RECCOUNT() == LASTREC()"), Value(true));

  Context bare(store, reg);
  try {
    Expr::compile("RECNO()").eval(bare);
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_NE(std::string(e.what()).find("RECNO"), std::string::npos);
  }
}

}  // namespace
}  // namespace expr
