// Scheme rows, their items and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "service/schemes.hpp"
#include "service_fixture.hpp"

namespace {

using service::Scheme;

// KONW_TABPRZEP is expected to bring rows to six cells: gaps up to the fifth become empty, a
// missing sixth becomes "Nie", and cells past the sixth are dropped. So {"A", "B"} gains three
// empty cells and "Nie", while the seven-cell row loses only "x" and keeps its "Tak". A scheme
// without rows stays empty.
TEST(ServiceSchemes, ShortCopyRowsAreWidenedKeepingTheirData) {
  struct Case {
    Scheme in, want;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"A", "B"}}, {{"A", "B", "", "", "", "Nie"}}},
      {{{"A", "B", "C"}}, {{"A", "B", "C", "", "", "Nie"}}},
      {{{"A", "B", "C", "D"}}, {{"A", "B", "C", "D", "", "Nie"}}},
      {{{"A", "B", "C", "D", "E"}, {"1", "2", "3", "4", "5", "Tak", "x"}},
       {{"A", "B", "C", "D", "E", "Nie"}, {"1", "2", "3", "4", "5", "Tak"}}},
      // every row is looked at, not only the first
      {{{"A", "B", "C", "D", "E", "Tak"}, {"1", "2", "3", "4"}},
       {{"A", "B", "C", "D", "E", "Tak"}, {"1", "2", "3", "4", "", "Nie"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(service::KONW_TABPRZEP(c.in), c.want);
  // widenStaz stops at five cells and adds no "Nie": the four-cell row gains one empty cell, the
  // five-cell row stays as it is.
  EXPECT_EQ(service::widenStaz({{"A", "B", "C", "D"}, {"A", "B", "C", "D", "E"}}),
            (Scheme{{"A", "B", "C", "D", ""}, {"A", "B", "C", "D", "E"}}));
}

const service::Items kItems = {
    {"Stax`", "H_STAZ", "N", 50}, {"Od", "H_OD", "D", 50},        {"Dni", "H_BEZPL", "N", 50},
    {"Zakl`ad", "H_ZAKL", "C", 50}, {"Dzieci", "LATA_JUB", "N", 2}, {"Wl`asna", "DK00012A", "N", 50},
    {"Lata", "D1", "N", 3},
};

TEST(ServiceSchemes, ItemPredicatesAndNames) {
  // Holds H_STAZ but not H_BEZPL, so czy_staz can differ from czy_numer on two codes that are both
  // numeric.
  const Scheme staz = {{"H_STAZ", "H_OD", "H_OD", "H_LICZ", ""}};
  struct Case {
    const char* code;
    bool numer, staz;
  };
  // Being of type N is not enough for czy_numer: LATA_JUB and D1 are N items and still fail. An
  // empty code is simply false, not an error.
  const Case cases[] = {
      {"H_STAZ", true, true}, {"H_BEZPL", true, false}, {"H_ZAKL", false, false},
      {"LATA_JUB", false, false}, {"D1", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service::czy_numer(kItems, c.code), c.numer) << c.code;
    EXPECT_EQ(service::czy_staz(kItems, c.code, staz), c.staz) << c.code;
  }
  const std::string blank(33, ' ');
  struct Name {
    const char* cell;
    std::string want;
  };
  // Names are padded to 33 letters, not bytes: "Wl`asna" is 7 bytes but 6 letters, so its result
  // is 34 bytes long. A code that matches no item gives 33 blanks.
  const Name names[] = {
      {"H_OD", core::PADR("Od", 33)},
      {"H_OD      ", core::PADR("Od", 33)},       // longer than three: trimmed
      {"DK00012A  ", core::PADR("Wl`asna", 34)},  // a pair counts as one
      {"D1", core::PADR("Lata", 33)},
      {"D1 ", blank},                             // three characters: compared as they are
      {"XXXXXXXXXX", blank},
  };
  for (const Name& n : names) EXPECT_EQ(service::dekdane(kItems, n.cell), n.want) << n.cell;
  // Rows and columns count from 1. Column 6 shows its "Tak" only when the row's first code occurs
  // in staz: row 1 (H_STAZ) does, row 2 (H_BEZPL) gives three blanks although its cell says "Tak".
  // Rows 0 and 3 do not exist and give blanks in the width of the column asked for, 3 or 33.
  const Scheme copy = {{"H_STAZ", "D1", "", "", "", "Tak"}, {"H_BEZPL", "D1", "", "", "", "Tak"}};
  EXPECT_EQ(service::dekdane(kItems, copy, 1, 6, &staz), "Tak");
  EXPECT_EQ(service::dekdane(kItems, copy, 2, 6, &staz), "   ");
  EXPECT_EQ(service::dekdane(kItems, copy, 3, 6, &staz), "   ");
  EXPECT_EQ(service::dekdane(kItems, copy, 0, 2), blank);
  EXPECT_EQ(service::dekdane(kItems, copy, 1, 2), core::PADR("Lata", 33));
}

class ServiceFiles : public servicetest::ServiceTest {};

TEST_F(ServiceFiles, CandidateListsComeFromTheDictionary) {
  const service::Items staz = service::wczytaj_dane_kd(app());
  std::vector<std::string> codes;
  // Code and type are joined so that one comparison checks both; sorting keeps the dictionary's
  // order out of the test.
  for (const auto& i : staz) codes.push_back(i.code + ":" + i.typ);
  std::sort(codes.begin(), codes.end());
  // the HR demo's absence category and the history category; no C items, no
  // single-valued or payroll items
  EXPECT_EQ(codes, (std::vector<std::string>{"AUTOMAT:L", "DO_DNIA:D", "H_BEZPL:N", "H_DO:D", "H_LICZ:L", "H_OD:D",
                                             "H_STAZ:N", "H_ZMIANA:D", "OD_DNIA:D"}));
  const service::Items copy = service::wczytaj_obl_kd(app());
  auto has = [&](const char* code) {
    return std::any_of(copy.begin(), copy.end(), [&](const service::Item& i) { return i.code == code; });
  };
  EXPECT_TRUE(has("D1"));      // payroll input item by its code
  EXPECT_TRUE(has("H_ZAKL"));  // any type of a multi-valued category
  EXPECT_TRUE(has("NAZWISKO"));
  EXPECT_FALSE(has("A1"));     // payroll archive item
}

TEST_F(ServiceFiles, FilesRoundTripAndDamageIsReported) {
  const auto path = service::schemePath(app(), "test.stz");
  const Scheme rows = {{"H_STAZ", "H_OD", "H_DO", "H_LICZ", ""}, {"A", "B", "C", "D", "E"}};
  std::string error;
  service::SchemeFile f;
  // A missing file is a successful read with exists false, so a first use needs no special case.
  ASSERT_TRUE(service::readScheme(path, f, error));
  EXPECT_FALSE(f.exists);
  ASSERT_TRUE(service::writeScheme(path, rows, error)) << error;
  ASSERT_TRUE(service::readScheme(path, f, error));
  EXPECT_TRUE(f.exists);
  EXPECT_EQ(f.rows, rows);
  // f still describes the read above: unchanged right after it, changed once the empty scheme has
  // been written over the file.
  EXPECT_FALSE(service::changedSince(f));
  ASSERT_TRUE(service::writeScheme(path, {}, error));
  EXPECT_TRUE(service::changedSince(f));
  {
    // The inner block closes the stream, so the damaged text is on disk before it is read.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "not an array file";
  }
  EXPECT_FALSE(service::readScheme(path, f, error));
  EXPECT_FALSE(error.empty());
  // no file left beside it
  int files = 0;
  // The name search also catches leftovers such as a temporary file with test.stz inside its name;
  // one of those would make the count 4.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path.parent_path()))
    if (e.path().extension() == ".stz" || e.path().string().find("test.stz") != std::string::npos) ++files;
  EXPECT_EQ(files, 3);  // staz.stz, sch_prze.stz, test.stz
}

}  // namespace
