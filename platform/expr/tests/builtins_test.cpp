#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/dates.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"

namespace expr {
namespace {

using core::Value;

class BuiltinsTest : public ::testing::Test {
protected:
  vars::Store store;
  Registry reg;
  Context ctx{store, reg};
  BuiltinsTest() {
    registerBuiltins(reg);
    store.declarePublic("a") = Value::array({Value(3), Value(1), Value(2)});
    store.declarePublic("t") = Value::array({Value("Nowak"), Value("Adam"), Value("Zych")});
  }
  Value eval(const std::string& text) { return Expr::compile(text).eval(ctx); }
  std::string list(const std::string& text) {
    Value v = eval(text);
    std::string r;
    for (const auto& e : *v.arr()) r += (r.empty() ? "" : ",") + (e.isString() ? e.str() : e.debugString());
    return r;
  }
};

TEST_F(BuiltinsTest, Arrays) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"ASORT(a)", "1,2,3"},
      {"ASORT(a, , , {|x, y| x > y})", "3,2,1"},
      {"ASORT(t)", "Adam,Nowak,Zych"},
      {"ASORT({3, 'b', 1, 'a'})", "1,3,a,b"},
      {"ASORT({5, 4, 3, 2, 1}, 2, 3)", "5,2,3,4,1"},
      {"ADEL(a, 1)", "1,2,NIL"},
      {"AINS(a, 2)", "3,NIL,1"},
      {"ASIZE(a, 4)", "3,1,2,NIL"},
      {"ASIZE(a, 1)", "3"},
      {"AFILL(ARRAY(3), 0)", "0,0,0"},
      {"AFILL(ARRAY(4), 7, 2, 2)", "NIL,7,7,NIL"},
      {"ACOPY(a, ARRAY(4), 2, 2, 3)", "NIL,NIL,1,2"},
      {"ARRAY(2, 3)[2]", "NIL,NIL,NIL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    store.assign("a", Value::array({Value(3), Value(1), Value(2)}));
    EXPECT_EQ(list(c.text), c.want);
  }
  EXPECT_EQ(eval("AADD(a, 9)"), Value(9));
  EXPECT_EQ(eval("LEN(a)"), Value(4));
  EXPECT_EQ(eval("ATAIL(a)"), Value(9));
  // ACLONE copies nested arrays; assignment shares them
  eval("b := {1, {2}}, c := ACLONE(b), d := b, b[2][1] := 5");
  EXPECT_EQ(eval("c[2][1]"), Value(2));
  EXPECT_EQ(eval("d[2][1]"), Value(5));
}

TEST_F(BuiltinsTest, Scan) {
  EXPECT_EQ(eval("ASCAN(t, 'Adam')"), Value(2));
  EXPECT_EQ(eval("ASCAN(t, 'Zy')"), Value(3));  // inexact, as "="
  EXPECT_EQ(eval("ASCAN(t, 'Kowal')"), Value(0));
  EXPECT_EQ(eval("ASCAN(t, 1)"), Value(0));
  EXPECT_EQ(eval("ASCAN(t, {|x| LEFT(x, 1) == 'N'})"), Value(1));
  EXPECT_EQ(eval("ASCAN(t, 'Nowak', 2)"), Value(0));
}

TEST_F(BuiltinsTest, TextNumberAndDateFunctions) {
  struct {
    const char* text;
    Value want;
  } cases[] = {
      {"STR(rok := 2024, 4) + PADR('ab', 4) + '|'", Value("2024ab  |")},
      {"STR(5)", Value("         5")},
      {"STR(3.14159, 6, 2)", Value("  3.14")},
      {"VAL('12.50') * 2", Value(25)},
      {"INT(-7.9)", Value(-7)},
      {"ROUND(2.675, 2)", Value(2.68)},
      {"MOD(-7, 4)", Value(1)},
      {"SUBSTR('abcdef', 2, 3) + LEFT('xyz', 1) + RIGHT('xyz', 1)", Value("bcdxz")},
      {"ALLTRIM('  a b  ') + TRIM('c  ') + LTRIM('  d')", Value("a bcd")},
      {"AT('c', 'abc') + RAT('a', 'aba')", Value(6)},
      {"UPPER('abc') + LOWER('DEF') + CHR(65) + STR(ASC('A'), 2)", Value("ABCdefA65")},
      {"STRTRAN('a;b;c', ';', ' ')", Value("a b c")},
      {"REPLICATE('-', 3) + SPACE(2) + '|'", Value("---  |")},
      {"EMPTY('   ') .AND. EMPTY(0) .AND. EMPTY(CTOD('')) .AND. !EMPTY('x')", Value(true)},
      {"DTOC(CTOD('05.03.2024'))", Value("05.03.2024")},
      {"YEAR(STOD('20240305')) + MONTH(STOD('20240305')) + DAY(STOD('20240305'))", Value(2032)},
      {"DOW(STOD('20240303'))", Value(1)},
      {"DTOS(EOM(STOD('20240210')))", Value("20240229")},
      {"BIN2L(CHR(1) + CHR(1) + CHR(0) + CHR(0))", Value(257)},
      {"BIN2I(CHR(255) + CHR(255))", Value(-1)},
      {"MAX(3, 5) - MIN(3, 5)", Value(2)},
      {"TRANSFORM(1234.5, '9999.99')", Value("1234.50")},
      {"_UPPER('za`z`o`l`c`')", Value("ZA`Z`O`L`C`")},
      {"_PL('a`') > _PL('a') .AND. _PL('b') > _PL('a`')", Value(true)},
      {"LEN(_P('z`o`l`w'))", Value(7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value got;
    ASSERT_NO_THROW(got = eval(c.text));
    EXPECT_EQ(got, c.want) << got.debugString();
  }
}

TEST_F(BuiltinsTest, FileExistence) {
  auto dir = std::filesystem::temp_directory_path() / ("expr_file_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Zunta");
  { std::ofstream(dir / "Zunta" / "staz.stz") << "x"; }
  ctx.directory = dir;
  EXPECT_EQ(eval("FILE('ZUNTA\\STAZ.STZ')"), Value(true));
  EXPECT_EQ(eval("FILE('zunta/staz.stz')"), Value(true));
  EXPECT_EQ(eval("FILE('zunta\\brak.stz')"), Value(false));
  std::filesystem::remove_all(dir);
}

TEST_F(BuiltinsTest, HugeResultsAreRefused) {
  for (const char* t : {"REPLICATE('x', 1000000000)", "SPACE(1000000000000)", "ARRAY(5000, 5000)", "STR(1, 100000)"}) {
    SCOPED_TRACE(t);
    try {
      eval(t);
      ADD_FAILURE();
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind(), core::ErrorKind::Argument);
    }
  }
}

}  // namespace
}  // namespace expr
