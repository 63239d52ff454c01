// The absence checklist and the absence listing of the demo's month printed
// to a file, compared byte for byte with reviewed expected files (box and
// plain frames).
#include <fstream>
#include <sstream>

#include "core/strings.hpp"
#include "fixture.hpp"
#include "print/layer.hpp"
#include "vacations/listing.hpp"

namespace {

using namespace vactest;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Listing : public VacationTest {
protected:
  // Employees 1 and 2 of the demo, December 2026, every kind marked, printed
  // to a file with the frames chosen.
  std::string print(bool graphic, int pageLines = 64, int p_pol = 2) {
    const fs::path out = root / "listing.txt";
    app().vars.declarePublic("p_graf") = Value(graphic);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("p_pol") = Value(p_pol);
    rt().device().setPageLines(pageLines);
    app().vars.declarePrivate("urzadzenie") = Value(2);
    app().vars.declarePrivate("rap_file") = Value(out.string());
    app().vars.declarePrivate("tytul_proc") = Value("_rob_tytul");
    vacations::ListingContext c;
    c.from = day(2026, 12, 1);
    c.to = day(2026, 12, 31);
    c.marks = "N" + std::string(app().get("nieob").arr()->size() - 1, 'T');
    c.printEmpty = true;
    print::DeviceLayer& dev = rt().device();
    dev.DEV_OPEN();
    for (int n : {1, 2, 4}) {
      employee(n);
      for (const auto& l : vacations::BUMELKI_FACETA(app(), c)) dev.DEV_LINIA(Value(l));
    }
    EXPECT_TRUE(dev.DEV_CLOSE());
    return slurp(out);
  }
};

TEST_F(Listing, DemoMonthInBoxAndPlainFrames) {
  // a run split by a presence entry, and two entries of one kind on one day
  addEntry(2, day(2026, 12, 21), kSick, 480);
  addEntry(2, day(2026, 12, 22), kPresence, 480);
  addEntry(2, day(2026, 12, 22), kSick, 480);
  addEntry(2, day(2026, 12, 23), kSick, 480);
  addEntry(2, day(2026, 12, 23), kSick, 480);
  for (bool graphic : {true, false}) {
    const std::string got = print(graphic);
    const fs::path expected = fs::path(ZN_VACATIONS_TESTDATA) / (graphic ? "absence_listing_box.txt" : "absence_listing_plain.txt");
    if (std::getenv("ZN_WRITE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(expected)) << (graphic ? "box" : "plain");
  }
}

// Over pages of 20 lines the printing layer ends each page and the page
// title opens the next one; both frames, both printer code pages.
TEST_F(Listing, PagesOfTwentyLines) {
  const struct {
    bool graphic;
    int p_pol;
    const char* file;
  } cases[] = {{true, 2, "absence_listing_p20_box_cp852.txt"},
               {true, 1, "absence_listing_p20_box_mazovia.txt"},
               {false, 2, "absence_listing_p20_plain_cp852.txt"},
               {false, 1, "absence_listing_p20_plain_mazovia.txt"}};
  for (const auto& c : cases) {
    const std::string got = print(c.graphic, 20, c.p_pol);
    const fs::path expected = fs::path(ZN_VACATIONS_TESTDATA) / c.file;
    if (std::getenv("ZN_WRITE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(expected)) << c.file;
    EXPECT_NE(got.find("\fstr    2"), std::string::npos) << c.file;
  }
}

TEST_F(Listing, ChecklistMarks) {
  const std::size_t n = app().get("nieob").arr()->size();
  // Enter at once: the kind under the cursor
  keys->script("Enter");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "NT" + std::string(n - 2, 'N'));
  // Ins on two kinds, Enter on a third: the two
  keys->script("Ins Ins Enter");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "NTT" + std::string(n - 3, 'N'));
  // F3, then Ins on the first: all but that one
  keys->script("F3 Ins Enter");
  const std::string marks = vacations::WSKAZ_NIEOBY(app());
  EXPECT_EQ(marks, "NN" + std::string(n - 2, 'T'));
  // Esc: nothing
  keys->script("Ins Esc");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "");
  // the console closed: nothing either, and nothing more is read
  keys->script("Ins Close");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "");
  EXPECT_TRUE(keys->scriptDone());
  // the presence code is never marked
  EXPECT_FALSE(vacations::CZY_ZAZNACZONY(app(), std::string(n, 'T'), "   "));
  const Value first = (*app().get("nieob").arr())[1];
  EXPECT_FALSE(vacations::CZY_ZAZNACZONY(app(), marks, (*first.arr())[2].str()));
  const Value second = (*app().get("nieob").arr())[2];
  EXPECT_TRUE(vacations::CZY_ZAZNACZONY(app(), marks, (*second.arr())[2].str()));
}

TEST_F(Listing, AMarkedKindShowsTheListsMarkCharacter) {
  std::string first, status;
  keys->script("Ins");
  keys->then([&] {
    first = keys->line(10);
    status = keys->line(24);
  });
  keys->script("Esc");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "");
  EXPECT_NE(first.find("■"), std::string::npos) << first;
  // every key with a readable label, within the row
  EXPECT_EQ(core::TRIM(status), "↑↓/Pierw.znak-Wybór,Ins-Oznacz/Anuluj,F3-Wszystkie,Enter-Potwierdz.,Esc-Rezygn.");
}

TEST_F(Listing, DatesFormHasABlankAfterEachLabel) {
  app().vars.assign("QOX_data", Value(day(2026, 12, 15)));
  std::string shown;
  keys->then([&] { shown = screen(); });
  keys->script("Esc");
  vacations::ZEST_NIEOBEC(app(), true);
  EXPECT_NE(shown.find("Wprowadź daty"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Data początkowa:  01.12.2026 Data końcowa:  31.12.2026"), std::string::npos) << shown;
}

}  // namespace
