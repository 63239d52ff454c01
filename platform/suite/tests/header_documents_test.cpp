// Header documents filled in for an employee and printed on the device.
#include "suite/header_documents.hpp"

#include <fstream>
#include <sstream>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "suitetest/demo_suite.hpp"
#include "print/layer.hpp"
#include "ui/screen.hpp"

namespace {

using core::Value;

class HeaderDocs : public suitetest::DemoSuite {
protected:
  std::string hrDir() { return rt_->vars().find("_path_kadr")->str(); }
};

TEST_F(HeaderDocs, FilledForTheEmployeeAndPrinted) {
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
  dbf::Area& main = *rt_->workspace().find("MAIN");
  main.goTop();
  std::ofstream(hrDir() + "Nagl.DOK") << "Karta pracownika: {{ALLTRIM(main->nazwisko)}}\r\n"
                                         "Nr {{VAL(main->nr_prac)}} {{FERASE('x')}} {{nieznana()}}\r\n";
  suite::HeaderDocuments docs(*rt_);
  rt_->vars().assign("nazwa_pliku", Value(hrDir() + "nagl.dok"));
  ASSERT_TRUE(docs.PRZYG_DOKI(false));
  ASSERT_EQ(docs.prepared().size(), 2u);
  EXPECT_EQ(docs.prepared()[0], "Karta pracownika: " + core::ALLTRIM(main.get("nazwisko").str()));
  EXPECT_EQ(docs.prepared()[1], "Nr " + core::ALLTRIM(main.get("nr_prac").str()) + " ??? ???");

  const std::string out = (root_ / "wydruk.txt").string();
  rt_->vars().assign("urzadzenie", Value(2));
  rt_->vars().assign("rap_file", Value(out));
  rt_->device().DEV_OPEN();
  EXPECT_EQ(docs.DRUKUJ_D(), " ");
  ASSERT_TRUE(rt_->device().DEV_CLOSE());
  std::ifstream in(out, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), core::P_(docs.prepared()[0] + "\n" + docs.prepared()[1] + "\n", core::CodePage::Cp852));
  // the device closed: printing fails and the run is told to stop
  EXPECT_EQ(docs.DRUKUJ_D(), "T");
}

// A form feed ends the document's page as the device's page end does (the
// page counted, the lines of the next page counted from 0); a line of a form
// feed alone makes no line; a tab goes to the next column of eight; other
// control characters are not printed. The lines on the page of the
// document's end are what a printout repeats.
TEST_F(HeaderDocs, AFormFeedEndsThePageAndOtherControlCharactersAreNotPrinted) {
  ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
  rt_->workspace().find("MAIN")->goTop();
  std::ofstream(hrDir() + "tytul.dok", std::ios::binary)
      << "Strona tytul`owa\r\n\f\r\nNagl`o`wek\tA\x01" "B\x1b{{'x'}}\r\nDruga\fTrzecia\x7f\r\n";
  suite::HeaderDocuments docs(*rt_);
  rt_->vars().assign("nazwa_pliku", Value(hrDir() + "tytul.dok"));
  ASSERT_TRUE(docs.PRZYG_DOKI(false));
  EXPECT_EQ(docs.pages(), (std::vector<std::vector<std::string>>{
                              {"Strona tytul`owa"}, {"Nagl`o`wek        ABx", "Druga"}, {"Trzecia"}}));
  EXPECT_EQ(docs.prepared(), std::vector<std::string>{"Trzecia"});
  const std::string out = (root_ / "wydruk.txt").string();
  rt_->vars().assign("urzadzenie", Value(2));
  rt_->vars().assign("rap_file", Value(out));
  rt_->device().DEV_OPEN();
  EXPECT_EQ(docs.DRUKUJ_D(), " ");
  EXPECT_EQ(rt_->device().linesOnPage(), 1);
  EXPECT_EQ(rt_->vars().find("dev_ss")->num(), 3);
  ASSERT_TRUE(rt_->device().DEV_CLOSE());
  std::ifstream in(out, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), core::P_("Strona tytul`owa\n\fNagl`o`wek        ABx\nDruga\n\fTrzecia\n", core::CodePage::Cp852));
}

TEST_F(HeaderDocs, ANameNeverLeavesTheDirectory) {
  suite::HeaderDocuments docs(*rt_);
  std::ofstream(root_ / "tajne.dok") << "x\n";
  for (const std::string& name : std::vector<std::string>{hrDir() + "../tajne.dok", hrDir() + "a/b.dok", hrDir() + "a\\b.dok",
                                 (root_ / "tajne.dok").string(), hrDir() + "nagl.txt", hrDir() + "brak.dok"}) {
    messages_.clear();
    rt_->vars().assign("nazwa_pliku", Value(name));
    EXPECT_FALSE(docs.PRZYG_DOKI(false)) << name;
    EXPECT_FALSE(messages_.empty()) << name;
    EXPECT_TRUE(docs.prepared().empty());
  }
}

TEST_F(HeaderDocs, ChosenFromTheDirectoryOrNoneStartingOnTheKindsOwn) {
  // the demo's own documents NAGL_A, NAGL_B and NAGL_C, and two more
  std::ofstream(hrDir() + "alfa.dok") << "a\n";
  std::ofstream(hrDir() + "beta.dok") << "b\n";
  suite::HeaderDocuments docs(*rt_);
  // the list: none, NAGL_A, NAGL_B, NAGL_C, alfa, beta
  const struct {
    const char* kind;
    const char* keys;
    const char* chosen;
  } cases[] = {{"A ", "Enter", "NAGL_A"}, {"C ", "Enter", "NAGL_C"}, {"B ", "Down Down Enter", "alfa"},
               {"B ", "Up Up Enter", ""},  {"X ", "Down Enter", "NAGL_A"}, {"X ", "Enter", ""},
               {"A ", "Esc", ""}};
  for (const auto& c : cases) {
    hb_->script(c.keys);
    EXPECT_EQ(docs.DAJ_NAG_K(c.kind), c.chosen) << c.kind << c.keys;
  }
  EXPECT_EQ(suite::defaultDocument(" C "), "NAGL_C");
  // its own keys on the row (the arrows left and right do nothing and are
  // not named), the caller's row back after it
  ui_->status("F2-Karta, Esc-Koniec");
  std::string row, mismatch = "no key table";
  hb_->then([&] {
    row = hb_->line(ui::kStatusRow);
    if (const ui::KeyTable* t = ui_->activeKeys()) mismatch = ui::keyTableMismatch(*t, row);
  });
  hb_->script("Right Left Enter");
  EXPECT_EQ(docs.DAJ_NAG_K("A "), "NAGL_A");
  EXPECT_EQ(mismatch, "") << row;
  EXPECT_EQ(ui::statusKeys(row), (std::vector<std::string>{"↑↓", "Enter", "Esc"})) << row;
  EXPECT_EQ(core::RTRIM(con_->screen().line(ui::kStatusRow)), "F2-Karta, Esc-Koniec");
}

}  // namespace
