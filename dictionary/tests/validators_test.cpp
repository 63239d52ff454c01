/*
 * Checks the rules for the fields of a dictionary item: name, type, length, decimals, picture and
 * bounds. A check receives a context, reports through its say callback and returns whether the
 * value is accepted. Verdict turns both outcomes into one text to compare. The same checks serve
 * two situations: a new item, whose values live in a form that they may adjust, and a stored item,
 * compared with the current row of DANE_KD. The item set must be open before a context is made,
 * and that row must be in place before a stored item is checked.
 */
#include <string>
#include <vector>

#include "dictionary/validators.hpp"
#include "dictionary_fixture.hpp"

namespace dicttest {
namespace {

using namespace dictionary;

class Validators : public DictionaryTest {
protected:
  std::vector<std::string> said;
  FormValues form;

  // A form pointer means a new item, a null one means modification of the current row. The context
  // points into this fixture and to the open DANE_KD area, so it must not outlive either.
  CheckContext ctx(bool newItem) {
    CheckContext c;
    c.say = [this](std::string_view t) { said.emplace_back(t); };
    c.daneKd = &area("DANE_KD");
    c.form = newItem ? &form : nullptr;
    // Matches the limit met in the archive tests below, where month 24 passes and 25 is refused.
    c.zaglarch = 24;
    return c;
  }
  // The item being modified: a stored row made current.
  void current(int kod_b, const std::string& typ, int dlugosc, int po_kropce, double d, double g) {
    dbf::Area& dk = area("DANE_KD");
    // The appended row becomes the current one, and that is what the modification checks compare
    // with. Calling this again puts a new row in its place.
    dk.appendBlank();
    dk.put("kod_dk", Value("0% "));
    dk.put("nazwa", Value("Modyfikowana"));
    dk.put("kod_b", Value(kod_b));
    dk.put("typ", Value(typ));
    dk.put("dlugosc", Value(dlugosc));
    dk.put("po_kropce", Value(po_kropce));
    dk.put("zakres_d", Value(d));
    dk.put("zakres_g", Value(g));
    dk.skip(0);
  }
  // The message of a refusal, "" when accepted without one.
  template <class F>
  std::string verdict(F check) {
    // Emptied before each check, so the result cannot quote an earlier message.
    said.clear();
    const bool ok = check();
    // Accepting with a notice gives "ok+" and the text, which keeps it apart from a refusal with
    // the same words and from silent acceptance.
    if (ok) return said.empty() ? "" : "ok+" + said.back();
    return said.empty() ? "refused silently" : said.back();
  }
};

TEST_F(Validators, NameIsRequiredAndUniqueByCollationKey) {
  openItemSet();
  addItem("0\" ", "Znajomos`c` je`zyka", 2);
  addItem("0# ", "Wiek dziecka", 2);
  area("DANE_KD").setOrder(3);
  const CheckContext n = ctx(true);
  // A name of 33 blanks is not empty as a string but still counts as missing.
  EXPECT_EQ(verdict([&] { return TEST_NAZWA(n, std::string(33, ' '), true); }), "Dana kadrowa musi posiadac` nazwe` !");
  // the same letters in another case are the same name
  EXPECT_EQ(verdict([&] { return TEST_NAZWA(n, "ZNAJOMOS`C` JE`ZYKA", true); }),
            "Dana kadrowa o podanej nazwie jux` istnieje !");
  // a prefix of a stored name is another name
  EXPECT_EQ(verdict([&] { return TEST_NAZWA(n, "Wiek", true); }), "");
  EXPECT_EQ(verdict([&] { return TEST_NAZWA(n, "Wiek dziecka", true); }), "Dana kadrowa o podanej nazwie jux` istnieje !");

  // modification: its own name passes, another item's does not
  dbf::Area& dk = area("DANE_KD");
  // Order 2 is used to find the item by its code. The check then runs under order 3, as for the
  // new item above, with the found row as the current one.
  dk.setOrder(2);
  ASSERT_TRUE(dk.seek(Value("0# ")));
  dk.setOrder(3);
  const CheckContext m = ctx(false);
  EXPECT_EQ(verdict([&] { return TEST_NAZWA(m, "Wiek dziecka"); }), "");
  EXPECT_EQ(verdict([&] { return TEST_NAZWA(m, "Znajomos`c` je`zyka"); }), "Dana kadrowa o podanej nazwie jux` istnieje !");
  // Looking for duplicates moves through the table, so the check must return to the item being
  // modified. Otherwise later checks or writes would use another row.
  EXPECT_EQ(dk.get("kod_dk").str(), "0# ");  // back on the item
}

TEST_F(Validators, TypeSetsTheOtherRows) {
  openItemSet();
  const CheckContext c = ctx(true);
  // Starts above the numeric maximum, so choosing N has to bring 20 down to 15. D then sets 8, C
  // keeps that 8, and L sets 1.
  form.dlugosc = 20;
  EXPECT_EQ(verdict([&] { return TEST_TYP(c, "N"); }), "");
  EXPECT_EQ(form.dlugosc, 15);
  EXPECT_EQ(verdict([&] { return TEST_TYP(c, "D"); }), "");
  EXPECT_EQ(form.dlugosc, 8);
  EXPECT_EQ(form.szablon, std::string(40, ' '));
  // Left over from another type on purpose: choosing C has to clear the decimals and the lower
  // bound, which have no meaning for text.
  form.po_kropce = 2;
  form.zakres_d = 5;
  EXPECT_EQ(verdict([&] { return TEST_TYP(c, "C"); }), "");
  EXPECT_EQ(form.dlugosc, 8);
  EXPECT_EQ(form.po_kropce, 0);
  EXPECT_EQ(form.zakres_d, 0);
  EXPECT_EQ(verdict([&] { return TEST_TYP(c, "L"); }), "");
  EXPECT_EQ(form.dlugosc, 1);
  EXPECT_EQ(verdict([&] { return TEST_TYP(c, " "); }), "Pole Typ musi byc` wypel`nione !");
  EXPECT_EQ(verdict([&] { return TEST_TYP(c, "X"); }), "Dopuszczalne wartos`ci to: 'C', 'D', 'L', 'N' !");
}

TEST_F(Validators, LengthDecimalsAndPicture) {
  openItemSet();
  const CheckContext n = ctx(true);
  struct Case {
    int len;
    const char* typ;
    int dec;
    std::string message;
  };
  // Values on both sides of each limit. For numbers, the point and at least one digit before it
  // need room: length 5 with 3 decimals leaves 5 - 3 - 1 = 1 digit, while 4 decimals leave none
  // and are refused.
  const std::vector<Case> cases = {
      {0, "C", 0, "Dl`ugos`c` danej kadrowej musi byc` liczba` dodatnia` !"},
      {71, "C", 0, "Dl`ugos`c` danej typu znakowego nie mox`e byc` wie`ksza nix` 70"},
      {70, "C", 0, ""},
      {16, "N", 0, "Dl`ugos`c` danej typu numerycznego nie mox`e byc` wie`ksza nix` 15"},
      {5, "N", 4, "Zbyt dux`a liczba miejsc po kropce dziesie`tnej !"},
      {5, "N", 3, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(verdict([&] { return TEST_DLUGOSC(n, c.len, c.typ, c.dec, true); }), c.message) << c.len << c.typ;
  form.dlugosc = 4;
  // The same rule seen from the decimals: 4 - 3 - 1 leaves no digit before the point. With 0
  // decimals no point is needed and length 4 passes.
  EXPECT_EQ(verdict([&] { return TEST_PO_KROPCE(n, 3, 4, true); }), "Zbyt mal`a dl`ugos`c` danej kadrowej !");
  EXPECT_EQ(verdict([&] { return TEST_PO_KROPCE(n, 0, 4, true); }), "");
  // Just the nines before the point count against the length. "999 999.99" has six and exceeds 5,
  // while "99 999.99" has five and passes although it holds seven in all. Text items are not
  // limited this way, as the twenty nines below show.
  EXPECT_EQ(verdict([&] { return TEST_SZABLON(n, "999 999.99", "N", 5); }), "Zbyt dux`a liczba znako`w '9' w szablonie !");
  EXPECT_EQ(verdict([&] { return TEST_SZABLON(n, "99 999.99", "N", 5); }), "");
  EXPECT_EQ(verdict([&] { return TEST_SZABLON(n, "999999", "N", 5); }), "Zbyt dux`a liczba znako`w '9' w szablonie !");
  EXPECT_EQ(verdict([&] { return TEST_SZABLON(n, std::string(20, '9'), "C", 5); }), "");

  // modification of a numeric item of length 8 with 2 decimals
  current(2, "N", 8, 2, 0, 0);
  const CheckContext m = ctx(false);
  EXPECT_EQ(verdict([&] { return TEST_DLUGOSC(m, 8, "N", 2); }), "");
  // A stored numeric item may grow from 8 to 10 but not shrink to 6, and its decimals may likewise
  // not fall from 2 to 1. Keeping the present value is accepted.
  EXPECT_EQ(verdict([&] { return TEST_DLUGOSC(m, 6, "N", 2); }),
            "Dl`ugos`c` danej typu numerycznego mox`e byc` tylko zwie`kszona !");
  EXPECT_EQ(verdict([&] { return TEST_DLUGOSC(m, 0, "N", 2); }), "Dl`ugos`c` danej kadrowej musi byc` liczba` dodatnia` !");
  EXPECT_EQ(verdict([&] { return TEST_DLUGOSC(m, 10, "N", 2); }), "");
  EXPECT_EQ(verdict([&] { return TEST_PO_KROPCE(m, 1, 8); }), "Liczba miejsc po kropce mox`e byc` tylko zwie`kszona !");
  EXPECT_EQ(verdict([&] { return TEST_PO_KROPCE(m, 2, 8); }), "");
  EXPECT_EQ(verdict([&] { return TEST_PO_KROPCE(m, 7, 8); }), "Zbyt mal`a dl`ugos`c` danej kadrowej !");
}

TEST_F(Validators, BoundsOfNewAndStoredItems) {
  openItemSet();
  const CheckContext n = ctx(true);
  // For a new item a conflict is settled by moving the other bound: a lower bound of 100 lifts the
  // upper one from 50 to 100. The second call does the reverse and pulls the lower bound from 100
  // to 50.
  form.zakres_g = 50;
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(n, 100, true, true); }), "ok+Modyfikacja zakresu go`rnego !");
  EXPECT_EQ(form.zakres_g, 100);
  form.zakres_d = 100;
  form.zakres_g = 0;
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(n, 50, false, true); }), "ok+Modyfikacja zakresu dolnego !");
  EXPECT_EQ(form.zakres_d, 50);
  // Zero as the upper bound is accepted without a notice although the lower one is 50, so it does
  // not count as a conflict.
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(n, 0, false, true); }), "");

  // A stored item with bounds 10 to 20. Here a conflict is refused and nothing is adjusted: 25 is
  // above the upper bound and 5 below the lower one, while 0 is again accepted.
  current(2, "N", 8, 0, 10, 20);
  CheckContext m = ctx(false);
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, 25, true); }), "Zakres dolny wyx`szy nix` zakres go`rny !");
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, 5, false); }), "Zakres go`rny nix`szy nix` zakres dolny !");
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, 0, false); }), "");

  // payroll archive item: relative months, the earlier one the larger
  current(4, "N", -1, 0, 6, 2);
  m = ctx(false);
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, 24, true); }), "");
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, 25, true); }),
            "Miesia`c wzgle`dny archiwum nie mox`e byc` wie`kszy nix` 24");
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, -1, false); }), "Miesia`c wzgle`dny archiwum nie mox`e byc` ujemny !");
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, 1, true); }), "Zbyt niski miesia`c wzgle`dny archiwum !");
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, 7, false); }), "Zbyt wysoki miesia`c wzgle`dny archiwum !");
  EXPECT_EQ(verdict([&] { return TEST_ZAKRES(m, 0, false); }), "");
}

}  // namespace
}  // namespace dicttest
