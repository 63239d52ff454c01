// The card options as the operator runs them, by key script: refusals before
// anything is opened, the one-year period, a card printed to a file.
#include "core/compare.hpp"
#include "year_fixture.hpp"

namespace {

using namespace ctest;

class YearOptions : public YearCardTest {
protected:
  // Runs the option by name, the screen kept when the script reaches look().
  void run(const char* option) { eval(std::string(option) + "()"); }
  std::function<void()> look() {
    return [this] { seen += screen(); };
  }
  std::string seen;
};

TEST_F(YearOptions, WithoutTheBenefitsDictionaryNothingIsAsked) {
  for (const char* option : {"DR_G_RM", "DR_G_ROK"}) {
    SCOPED_TRACE(option);
    seen.clear();
    keys->then(look());
    run(option);
    EXPECT_NE(seen.find("Należy wskazać słownik dla zasiłków w module LUMEKA"), std::string::npos) << seen;
    EXPECT_EQ(app().ws.find("MAIN"), nullptr);
    EXPECT_TRUE(keys->scriptDone());
  }
}

TEST_F(YearOptions, APeriodAcrossTwoYearsIsRefused) {
  benefits();
  for (const char* option : {"DR_G_RM", "DR_G_ROK"}) {
    SCOPED_TRACE(option);
    seen.clear();
    // the message goes with a key, then Esc in the form asked again
    keys->script("\"11\" \"2026\" \"02\" \"2027\" Enter").then(look()).script("Enter Esc");
    run(option);
    EXPECT_NE(seen.find("Okres musi obejmować miesiące jednego roku !"), std::string::npos) << seen;
    EXPECT_EQ(app().ws.find("MAIN"), nullptr);
    EXPECT_TRUE(keys->scriptDone());
  }
}

TEST_F(YearOptions, EachCardOfOneEmployeeToAFile) {
  benefits();
  open();
  layout("X01", "N", 1, "Pr", "999:99", 1, "Godz", "99:99");
  rt().CLOSE_SET_("MAIN");
  const fs::path out = root / "karta.txt";
  app().vars.declarePublic("urzadzenie") = Value(2);
  app().vars.declarePublic("rap_file") = Value(out.string());
  app().vars.declarePublic("p_graf") = Value(false);
  struct Case {
    const char* option;
    const char* document;  // from the card's own header document to none
    std::vector<std::string> shows;
  } cases[] = {
      {"DR_G_ROK", "Up Up", {"/-----------\\\n| Mc | Godz |\n", "| XII|"}},
      {"DR_G_RM", "Up Up Up", {"|  Pr  |", "Razem: |"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    seen.clear();
    // the period; no header document (printing one takes the keys typed
    // ahead); one employee, the first of the pick list (number 6); the file
    // device and its name; the summary
    keys->script("\"01\" \"2026\" \"12\" \"2026\" Enter");
    keys->script(c.document).script("Enter J Enter Enter Enter").then(look()).script("Enter");
    run(c.option);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(seen.find("Liczba przetworzonych pracowników: 1"), std::string::npos) << seen;
    const std::string got = slurp(out);
    for (const std::string& s : c.shows) EXPECT_NE(got.find(s), std::string::npos) << s << "\n" << got;
    EXPECT_EQ(app().ws.find("MAIN"), nullptr);
  }
}

// The monthly-yearly card wider than the page's line: both widths told and
// "Drukować mimo to ?" asked before anything is chosen; No prints nothing,
// Yes prints the card, as wide as told.
TEST_F(YearOptions, ACardWiderThanTheLineAsksFirst) {
  benefits();
  open();
  layout("X01", "N", 1, "Pr", "999:99", 1, "Godz", "99:99");
  rt().CLOSE_SET_("MAIN");
  const fs::path out = root / "szeroka.txt";
  app().vars.declarePublic("urzadzenie") = Value(2);
  app().vars.declarePublic("rap_file") = Value(out.string());
  app().vars.declarePublic("p_graf") = Value(false);
  app().vars.assign("_p_il_zn", Value(100));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    seen.clear();
    fs::remove(out);
    keys->script("\"01\" \"2026\" \"12\" \"2026\" Enter").script("Up Up Up Enter").then(look());
    if (yes)
      keys->script("T").script("J Enter Enter Enter").script("Enter");
    else
      keys->script("Enter");
    try {
      run("DR_G_RM");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << screen();
    }
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(seen.find("Drukować mimo to ?"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Wydruk ma szerokość 106 znaków,"), std::string::npos) << seen;
    EXPECT_NE(seen.find("a wiersz strony 100 znaków."), std::string::npos) << seen;
    EXPECT_EQ(fs::exists(out), yes);
    if (yes) {
      const std::string got = slurp(out);
      EXPECT_EQ(got.substr(0, got.find('\n')).size(), 106u) << got;
    }
    EXPECT_EQ(app().ws.find("MAIN"), nullptr);
  }
}

// Nothing numbered for the card: one message naming the option where the
// columns are numbered, and nothing asked or printed.
TEST_F(YearOptions, NoColumnNumberedForEitherYearCard) {
  benefits();
  const struct {
    const char* option;
    const char* card;
  } cases[] = {{"DR_G_RM", "miesięczno-rocznej w opcji Ewidencja miesięczna\\"},
               {"DR_G_ROK", "rocznej w opcji Ewidencja miesięczna\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    seen.clear();
    // the period, the card's own header document
    keys->script("\"12\" \"2026\" \"12\" \"2026\" Enter Enter").then(look());
    const Value day = app().get("data_biez");
    run(c.option);
    EXPECT_NE(seen.find("Nie zdefiniowano danych czasu pracy do wydruku karty"), std::string::npos) << seen;
    EXPECT_NE(seen.find(c.card), std::string::npos) << seen;
    EXPECT_NE(seen.find("Definicja bazy ewidencji miesięcznej!"), std::string::npos) << seen;
    EXPECT_TRUE(core::EXACT_EQ(app().get("data_biez"), day));
    EXPECT_EQ(app().ws.find("MAIN"), nullptr);
    EXPECT_TRUE(keys->scriptDone());
  }
}

TEST_F(YearOptions, TheListingOfTheDemoMonthOnTheScreen) {
  // the register open before the listing is left to be walked whole
  suite::TableSet reg(rt(), "CZAS_P", "S");
  ASSERT_TRUE(reg);
  area("CZAS_P").setOrder(1);
  const std::uint64_t entries = area("CZAS_P").keyCount();
  // the period, then the preview of the first three columns
  keys->script("\"12\" \"2026\" \"12\" \"2026\" Enter Down Down Down Down Enter").then(look()).script("Esc Esc");
  run("GEN_OBEC");
  area("CZAS_P").setOrder(1);
  EXPECT_EQ(area("CZAS_P").keyCount(), entries);
  EXPECT_NE(seen.find("Ewidencja dzienna"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Wskazany okres: grudzień 2026 - grudzień 2026"), std::string::npos) << seen;
  // headings over two lines: the columns as wide as their data
  EXPECT_NE(seen.find("│Numer     │Nazwisko pracownika      │Imię        │"), std::string::npos) << seen;
  EXPECT_NE(seen.find("│pracownika│                         │pracownika  │"), std::string::npos) << seen;
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(app().ws.find("MAIN"), nullptr);
}

TEST_F(YearOptions, TheListingSaysSoWhenThereIsNoEmployee) {
  {
    suite::TableSet set(rt(), "MAIN", "E");
    ASSERT_TRUE(set);
    area("MAIN").zap();
  }
  // the archive's note comes first
  app().vars.assign("wz_czy_pa", Value(true));
  keys->then(look()).script("Enter \"12\" \"2026\" \"12\" \"2026\" Enter").then(look());
  run("GEN_OBEC");
  EXPECT_NE(seen.find("Parametry Programu, na podstawie archiwalnej bazy czasu pracy"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Baza pracowników jest pusta !"), std::string::npos) << seen;
  EXPECT_EQ(app().ws.find("MAIN"), nullptr);
  EXPECT_EQ(app().ws.find("MAIN_2"), nullptr);
}

}  // namespace
