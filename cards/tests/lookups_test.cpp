// The lookups of the time card's surname and status columns: their rows,
// and a condition stated by picking in the card's condition editor.
#include "cards/lookups.hpp"
#include "cards_fixture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "monthly/records.hpp"
#include "suite/scoped.hpp"
#include "ui/screen.hpp"

namespace {

using namespace cardtest;

class Lookups : public CardTest {
protected:
  // Employees 1 and 2 share a surname no demo employee has; 2 is on a
  // parental leave. Both have a record of the demo month.
  void twoOfAKind() {
    suite::TableSet set(rt(), "MAIN | EW_MIES", "SS");
    ASSERT_TRUE(set);
    for (const auto& [n, imie, status] : {std::tuple{1, "Pierwszy", 1}, std::tuple{2, "Drugi", 2}}) {
      employee(n);
      dbf::Area& m = area("MAIN");
      ASSERT_TRUE(m.lock(m.recno()));
      m.put("nazwisko", Value("Bak"));
      m.put("imie", Value(imie));
      m.put("status", Value(status));
      m.commit();
      m.unlock(m.recno());
      dbf::Area& v = area("EW_MIES");
      v.setOrder(1);
      if (v.seek(Value(monthly::monthKey(nr(n), 2026, 12)))) continue;
      v.appendBlank();
      v.put("nr_prac", Value(nr(n)));
      v.put("rok", Value(2026));
      v.put("mies", Value(12));
      v.commit();
      v.unlock(v.recno());
    }
  }
};

TEST_F(Lookups, RowsBySurnameForTheOperatorAndStatusesByCode) {
  ASSERT_NO_FATAL_FAILURE(limitOperator("KADRY", "D02"));
  ASSERT_TRUE(rt().login("KADRY", ""));
  suite::TableSet set(rt(), "MAIN", "S");
  ASSERT_TRUE(set);
  dbf::Area& m = area("MAIN");
  m.setOrder(1);
  m.goTop();
  const std::uint32_t at = m.recno();
  const auto rows = cards::surnameRows(app());
  // only the division's people, in Polish order, MAIN left in place
  std::size_t mine = 0;
  m.setOrder(0);
  for (m.goTop(); !m.eof(); m.skip()) mine += m.text("SL_DZIAL") == "D02";
  m.setOrder(1);
  m.goTo(at);
  ASSERT_GT(mine, 0u);
  EXPECT_EQ(rows.size(), mine);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].key, rows[i].key) << rows[i].label;
  // the columns of the list line up whatever the Polish letters
  for (const auto& r : rows) {
    EXPECT_EQ(r.label.substr(0, r.value.size()), r.value);
    EXPECT_EQ(core::displayWidth(r.label), core::displayWidth(rows[0].label)) << r.label;
  }
  EXPECT_EQ(m.recno(), at);
  EXPECT_EQ(m.order(), 1);
  // statuses by code, the name given; STATUS opened and closed for it
  const auto st = cards::statusRows(app());
  ASSERT_EQ(st.size(), 4u);
  EXPECT_EQ(st[0].label, "  0  Zwolniony");
  EXPECT_EQ(st[3].value, "Urlop bezpl`atny");
  EXPECT_EQ(app().ws.find("STATUS"), nullptr);
}

TEST_F(Lookups, TimeCardConditionsPickedBySurnameAndStatus) {
  twoOfAKind();
  const fs::path out = root / "karta.txt";
  app().vars.declarePublic("urzadzenie") = Value(2);
  app().vars.declarePublic("rap_file") = Value(out.string());
  app().vars.declarePublic("p_graf") = Value(false);
  std::string conditions, surnames, statuses;
  // the month; conditions: surname picked by typing, status by typing;
  // printed to the file
  keys->script("\"12\" \"2026\" Enter W Ins Down Enter Enter")
      .then([&] { surnames = screen(); })
      .script("B a k Enter Ins Down Down Down Down Down Down Enter Enter")
      .then([&] { statuses = screen(); })
      .script("Z a Enter Enter")
      .then([&] { conditions = screen(); })
      .script("Esc D Enter Enter Esc");
  eval("GEN_CZAS('1')");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(surnames.find("Pracownicy wg nazwiska"), std::string::npos) << surnames;
  EXPECT_NE(surnames.find("Enter-wybór, Esc-rezygnacja"), std::string::npos) << surnames;
  EXPECT_NE(statuses.find("  1  Zatrudniony"), std::string::npos) << statuses;
  EXPECT_NE(conditions.find("Nazwisko pracownika  =  Bak "), std::string::npos) << conditions;
  EXPECT_NE(conditions.find("i   Status pracownika    =  Zatrudniony "), std::string::npos) << conditions;
  const std::string got = slurp(out);
  EXPECT_NE(got.find("Pierwszy"), std::string::npos) << got;
  EXPECT_EQ(got.find("Drugi"), std::string::npos) << got;
  // one row: no other employee printed
  std::size_t rows = 0;
  for (std::size_t p = got.find("Bak"); p != std::string::npos; p = got.find("Bak", p + 1)) ++rows;
  EXPECT_EQ(rows, 1u) << got;
  EXPECT_EQ(app().ws.find("MAIN"), nullptr);
}

// The pick list's status line comes from its key table within the row, and
// each listed key acts; the moves and the letters typed find a row.
TEST_F(Lookups, ThePickListListsItsKeysAndEachActs) {
  const auto st = cards::statusRows(app());
  ASSERT_EQ(st.size(), 4u);
  const struct {
    const char* script;
    std::string chosen;  // empty: nothing chosen
  } cases[] = {{"Down Enter", st[1].value}, {"Z a Enter", "Zatrudniony"}, {"Down Esc", ""}};
  for (const auto& c : cases) {
    std::string status, mismatch = "no key table";
    keys->then([&] {
      status = keys->line(ui::kStatusRow);
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
    });
    keys->script(c.script);
    const Value v = cards::daj_st(app());
    EXPECT_TRUE(keys->scriptDone()) << c.script;
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(ui::statusKeys(status), (std::vector<std::string>{"Enter", "Esc"})) << status;
    EXPECT_EQ(core::textOr(v), c.chosen) << c.script;
    EXPECT_EQ(app().ui.activeKeys(), nullptr);
  }
}

}  // namespace
