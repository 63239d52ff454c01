// The posting arithmetic (taking from the overdue balance first, returning to
// the current year first), the width check, the all-or-nothing write, the
// limit message and the confirmation dialog in both hour modes.
#include <optional>

#include "expr/compiler.hpp"
#include "fixture.hpp"
#include "vars/store.hpp"
#include "vacations/posting.hpp"

namespace {

using namespace vactest;
using vacations::Counters;

// Checks how an amount taken or returned moves between the five counters, from the bare arithmetic
// up to the dialog. The first two tests call the computing functions without tables; the others
// write an employee's counters, run a posting and read them back. Scripted keys and look callbacks
// are queued before the call that consumes them, and their order in the source is the order in
// which they take effect. employee(n) comes shortly before each posting so that it works on that
// employee.
struct ArithmeticCase {
  const char* name;
  Counters before;  // NOM, ZDP, ZP, BDP, BP
  bool take;
  double amount;
  bool kontrola;
  int unlinked;  // a kind left unlinked, -1 none
  Counters after;
  // Expected only when kontrola is on and the current balance falls below zero: 3 - 5 = -2 gives
  // 2.0, while the same take without kontrola gives nothing.
  std::optional<double> excess;
};

// In the first case 3 are taken with 2 overdue: ZDP goes 2 to 0 and ZP 5 to 7, then the remaining
// 1 moves BDP to 19 and BP to 1. A return of 4 with BP 1 and ZP 2 gives 1 back to BDP and 3 to
// ZDP, while ZP stops at 0 instead of going to -1. NOM stays the same throughout.
const ArithmeticCase kArithmetic[] = {
    {"take from overdue then current", {26, 2, 5, 20, 0}, true, 3, false, -1, {26, 0, 7, 19, 1}, {}},
    {"take within overdue", {26, 5, 0, 20, 0}, true, 3, false, -1, {26, 2, 3, 20, 0}, {}},
    {"take beyond the limit, controlled", {26, 0, 0, 3, 0}, true, 5, true, -1, {26, 0, 0, -2, 5}, 2.0},
    {"take beyond the limit, not controlled", {26, 0, 0, 3, 0}, true, 5, false, -1, {26, 0, 0, -2, 5}, {}},
    {"take with overdue-taken unlinked", {26, 1, 9, 10, 0}, true, 4, false, vacations::ZP, {26, 0, 9, 7, 3}, {}},
    {"return to current then overdue", {26, 0, 2, 19, 1}, false, 4, false, -1, {26, 3, 0, 20, 0}, {}},
    {"return within current", {26, 0, 0, 10, 5}, false, 2, false, -1, {26, 0, 0, 12, 3}, {}},
    {"return beyond all taken", {26, 0, 0, 10, 0}, false, 2, false, -1, {26, 2, 0, 10, 0}, {}},
    {"minutes: take 7:30 with 4 hours overdue", {12480, 240, 0, 12000, 480}, true, 450, false, -1, {12480, 0, 240, 11790, 690}, {}},
    {"minutes: return 7:30 of 2 hours taken", {12480, 0, 600, 12000, 120}, false, 450, false, -1, {12480, 330, 270, 12120, 0}, {}},
};

TEST(PostingArithmetic, CasesInDaysAndMinutes) {
  for (const ArithmeticCase& c : kArithmetic) {
    SCOPED_TRACE(c.name);
    vacations::Mapping m;
    for (int i = 0; i < vacations::kKinds; ++i)
      if (i != c.unlinked) m.kinds[static_cast<std::size_t>(i)] = {"F" + std::to_string(i), 6};
    m.kontrola = c.kontrola;
    const vacations::Posting p =
        c.take ? vacations::computeTake(m, c.before, c.amount) : vacations::computeReturn(m, c.before, c.amount);
    // Starting from the old counters lets a kind without a write count as unchanged.
    Counters got = c.before;
    for (const auto& w : p.writes) {
      EXPECT_NE(w.kind, c.unlinked) << "an unlinked kind is written";
      got[w.kind] = w.value;
    }
    EXPECT_EQ(got, c.after);
    EXPECT_EQ(p.excess, c.excess);
  }
}

TEST(PostingArithmetic, WidthCheck) {
  // The minus sign takes a place of its own: -12 fills a width of 3, and -123 would need 4.
  const struct {
    double v;
    int width;
    bool fits;
  } cases[] = {{-12, 3, true}, {-123, 3, false}, {999, 3, true}, {1000, 3, false}, {0, 1, true}, {12480, 5, true}, {100010, 5, false}};
  for (const auto& c : cases) EXPECT_EQ(vacations::ROZMIAR_POLA(c.v, c.width), c.fits) << c.v << " in " << c.width;
}

using Posting = VacationTest;

// The return would also lower BP from 30 to 10, which fits, so finding 30 afterwards shows that
// one failing counter holds back the other's write as well.
TEST_F(Posting, AValueThatDoesNotFitWritesNothingAndSays) {
  // width 3 on the current balance: 990 + 20 does not fit, the taken one would
  vacations::Mapping m = vacations::fixedMapping();
  for (auto& l : m.kinds) l.width = 3;
  setBalances(1, {26, 0, 0, 990, 30});
  const auto o = vacations::applyPosting(*main2, m, vacations::computeReturn(m, balances(1), 20));
  EXPECT_EQ(o.result, vacations::PostResult::DoesNotFit);
  EXPECT_EQ(o.kind, vacations::BDP);
  EXPECT_EQ(balances(1), (Counters{26, 0, 0, 990, 30}));

  // through the posting of a type: the column's own width (5) without an item
  setBalances(2, {12480, 0, 0, 99990, 60});
  bool told = false;
  // Queued ahead of F12, so the text is read while the message is still on screen.
  look([&] { told = shows("nie mieści się w polu") && shows("Urlop nie został zaksięgowany !"); });
  keys->script("F12");
  employee(2);
  // The first and third arguments are the amount returned and its type, the second and fourth the
  // same for a take. Here 99990 + 20 = 100010 needs six digits in a width of 5.
  EXPECT_EQ(vacations::MOD_URL_N(app(), 20, 0, 1, 0).result, vacations::PostResult::DoesNotFit);
  EXPECT_TRUE(told);
  EXPECT_EQ(balances(2), (Counters{12480, 0, 0, 99990, 60}));
}

// Passing the limit brings a message but does not stop the posting: 180 - 300 leaves -120 minutes,
// which the message gives as 2 hours.
TEST_F(Posting, LimitMessageInHoursAndTheLinkedItemsWidth) {
  app().var("wz_roz_ur") = Value(1);
  setBalances(3, {12480, 0, 0, 180, 0});
  std::string message;
  look([&] { message = screen(); });
  keys->script("F12");
  employee(3);
  EXPECT_EQ(vacations::MOD_URL_N(app(), 0, 300, 0, 1).result, vacations::PostResult::Posted);
  EXPECT_NE(message.find("Kontrola wykryła przekroczenie dopuszczalnej liczby godzin o   2"), std::string::npos) << message;
  EXPECT_EQ(balances(3), (Counters{12480, 0, 0, -120, 300}));

  // the item linked to the row gives the width: 4 digits take no 12480
  addBalanceItems(4);
  dbf::Area& u = area("URLOPY");
  for (u.goTop(); !u.eof(); u.skip()) {
    ASSERT_TRUE(u.lock(u.recno(), true));
    const std::string kind = u.text("rodzaj");
    // Indexed like kKindCodes, so BDP gets the fourth item, d1, and the width checked below comes
    // from that item.
    const char* items[] = {"a1 ", "b1 ", "c1 ", "d1 ", "e1 "};
    for (int i = 0; i < vacations::kKinds; ++i)
      if (kind == vacations::kKindCodes[static_cast<std::size_t>(i)]) u.put("kod_dk", Value(items[i]));
    u.commit();
    u.unlock(u.recno());
  }
  const auto m = vacations::LADUJ_ZM(app(), 1);
  EXPECT_EQ(m.kinds[vacations::BDP].field, "U_BDP_1");
  EXPECT_EQ(m.kinds[vacations::BDP].width, 4);
  EXPECT_TRUE(m.kontrola);
  EXPECT_EQ(m.stala, 208);
}

// The dialog: the amount proposed, kept or changed, posted in the counters'
// unit.
struct DialogCase {
  const char* name;
  int rozUr;
  // When changedMessage is set, this must end in a space and F12, because the test cuts off the
  // last four characters.
  const char* keys;
  const char* shown;  // what the field shows first
  double posted;      // minutes taken
  bool changedMessage;
};

// A kept value posts the request's 450 minutes even where the field shows only 7, not 7 * 60 =
// 420. A changed value is computed from what was typed: 6 gives 360, and 0000615 is read as 6:15,
// that is 375.
const DialogCase kDialog[] = {
    {"whole hours, kept: the exact minutes", 1, "Enter", "Liczba pobranych godzin urlopu:     7", 450, false},
    {"hours and minutes, kept", 2, "Enter", "Liczba pobranych godzin urlopu:     7:30", 450, false},
    {"whole hours, changed to 6", 1, "\"6\" Enter F12", "Liczba pobranych godzin urlopu:     7", 360, true},
    {"hours and minutes, changed to 6:15", 2, "\"0000615\" Enter F12", "Liczba pobranych godzin urlopu:     7:30", 375, true},
};

TEST_F(Posting, DialogInBothHourModes) {
  for (const DialogCase& c : kDialog) {
    SCOPED_TRACE(c.name);
    app().var("wz_roz_ur") = Value(c.rozUr);
    setBalances(4, {12480, 0, 0, 12000, 0});
    std::string first;
    bool changed = false;
    look([&] { first = screen(); });
    if (c.changedMessage) {
      // The closing F12 is scripted separately so that the callback can look at the screen between
      // the change and the key that dismisses the message.
      keys->script(std::string(c.keys).substr(0, std::string(c.keys).size() - 4));
      look([&] { changed = shows("Została zmieniona liczba godzin urlopu"); });
      keys->script("F12");
    } else {
      keys->script(c.keys);
    }
    vacations::PostingRequest r;
    r.sumaDb = 1;
    r.liczbaD = 1;
    r.sumaDbg = 450;
    r.liczbaDg = 450;
    r.urWypocz = true;
    r.nrBiez = 1;
    employee(4);
    app().ws.select(czas->number());
    // An exception becomes a failure that shows the screen, and the remaining cases are dropped,
    // since keys of this one may still be waiting.
    try {
      vacations::OKR_URL(app(), r);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << screen();
      return;
    }
    EXPECT_EQ(changed, c.changedMessage);
    EXPECT_NE(first.find(c.shown), std::string::npos) << first;
    const Counters after = balances(4);
    EXPECT_EQ(after[vacations::BP], c.posted);
    EXPECT_EQ(after[vacations::BDP], 12000 - c.posted);
    EXPECT_TRUE(keys->scriptDone());
  }
}

// The ceiling is sumaDb, 3. Typing 5 brings the question, No puts 3 back, and the 2 typed next is
// accepted without another question, so BDP goes from 20 to 18 and BP to 2.
TEST_F(Posting, DialogInDaysRefusesAboveTheCeilingUnlessConfirmed) {
  setBalances(5, {26, 0, 0, 20, 0});
  bool asked = false;
  std::string afterNo, retyped;
  keys->script("\"5\" Enter");
  look([&] { asked = shows("Czy na pewno chcesz zmienić wyliczoną wartość ?"); });
  keys->script("Enter");  // No (the preset): back to the ceiling, the dialog stays
  look([&] { afterNo = screen(); });
  keys->script("\"2\"");  // the first key typed empties the field again
  look([&] { retyped = screen(); });
  keys->script("Enter");
  vacations::PostingRequest r;
  r.sumaDb = 3;
  r.liczbaD = 2;
  r.urlop = true;
  r.nrBiez = 1;
  employee(5);
  vacations::OKR_URL(app(), r);
  EXPECT_TRUE(asked);
  EXPECT_NE(afterNo.find("Liczba pobranych dni urlopu:     3 "), std::string::npos) << afterNo;
  // The 2 stands at the left edge with blanks behind it, which shows that the right-aligned 3 was
  // cleared and not typed over.
  EXPECT_NE(retyped.find("Liczba pobranych dni urlopu: 2     "), std::string::npos) << retyped;
  EXPECT_EQ(balances(5), (Counters{26, 0, 0, 18, 2}));
}

// Of the 4 days returned, 1 clears BP and brings BDP to 20. The other 3 go to ZDP, from 1 to 4,
// and ZP drops from 2 to 0. Returned days take their type from nrAscan, taken ones from nrBiez.
TEST_F(Posting, ReturnedDaysInTheDialog) {
  setBalances(6, {26, 1, 2, 19, 1});
  std::string first;
  look([&] { first = screen(); });
  keys->script("Enter");
  vacations::PostingRequest r;
  r.sumaUb = 4;
  r.liczbaU = 4;
  r.nrAscan = 1;
  employee(6);
  vacations::OKR_URL(app(), r);
  EXPECT_NE(first.find("Liczba zwróconych dni url.:     4"), std::string::npos) << first;
  EXPECT_EQ(balances(6), (Counters{26, 4, 0, 20, 0}));
}

// The posting as stored texts call it, by positions with the types in the
// shared nr_biez and nr_ascan, posts what the program's request by name posts:
// the period entry's twelve positions and the entry editor's five (whose
// returned days take their type from nr_biez).
TEST_F(Posting, TheStoredCallPostsAsTheRequestByName) {
  vacations::PostingRequest taken, returned;
  taken.sumaDb = 3;
  taken.liczbaD = 2;
  taken.urlop = true;
  taken.nrBiez = 1;
  returned.sumaUb = 4;
  returned.liczbaU = 4;
  returned.nrAscan = 1;
  const struct {
    const char* name;
    // Positions two and three match sumaUb and liczbaU, four and five sumaDb and liczbaD, and the
    // twelfth urlop. The short call simply ends after the fifth.
    std::vector<Value> args;
    int nrBiez, nrAscan;
    vacations::PostingRequest request;
    Counters before, after;
  } cases[] = {
      {"days taken, twelve positions",
       {Value(11), Value(0), Value(0), Value(3), Value(2), Value(0), Value(0), Value(0), Value(0), Value(false),
        Value(false), Value(true)},
       1,
       0,
       taken,
       {26, 0, 0, 20, 0},
       {26, 0, 0, 18, 2}},
      {"days returned, five positions",
       {Value(11), Value(4), Value(4), Value(0), Value(0)},
       1,
       0,
       returned,
       {26, 1, 2, 19, 1},
       {26, 4, 0, 20, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setBalances(6, c.before);
    keys->script("Enter");
    {
      // The frame ends with this block, so the call by name further down runs without these two
      // variables and relies on the types in its request.
      vars::Store::Frame frame(app().vars);
      app().vars.declarePrivate("nr_biez") = Value(c.nrBiez);
      app().vars.declarePrivate("nr_ascan") = Value(c.nrAscan);
      std::vector<Value> args = c.args;
      employee(6);
      expr::call(app().ctx, "OKR_URL", args);
    }
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_EQ(balances(6), c.after);
    // The first call has already posted; without this reset the second would start from changed
    // counters and the two results could not be compared.
    setBalances(6, c.before);
    keys->script("Enter");
    employee(6);
    vacations::OKR_URL(app(), c.request);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_EQ(balances(6), c.after);
  }
}

}  // namespace
