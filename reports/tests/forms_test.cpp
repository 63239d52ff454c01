/*
 * Tests the personnel forms from three sides: loading a set and reading its values, laying out
 * frames and headings, and running the whole option from queued keystrokes. Tests that print a
 * form directly call openFormTables first, and need the set loaded and MAIN on an employee before
 * the payroll values are read; output goes to a file through the device or to a list of lines in
 * memory. The option's tests queue their keys, call FORMULARZE and then check the screen, the
 * output file and the number of sets left open. Expected bytes are kept in files under
 * ZN_REPORTS_TESTDATA, which a run with ZN_REPORTS_REGEN set rewrites.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>

#include "core/polish.hpp"
#include "print/layer.hpp"
#include "reports/forms.hpp"
#include "suite/payroll_values.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"
#include "reports_fixture.hpp"

#ifndef ZN_REPORTS_TESTDATA
#error ZN_REPORTS_TESTDATA
#endif

namespace {

using core::Value;
using reptest::ReportsTest;
namespace fs = std::filesystem;

// Binary mode keeps form feeds, line ends and code page bytes as they were written. A file that
// cannot be opened gives an empty string, not an error, so callers check for emptiness where it
// matters.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// printForms relies on openFormTables having run: loading the set, seeking the employee and
// reading his values all use tables that are already open.
class FormsTest : public ReportsTest {
protected:
  // Prints the forms of the employees into a file through the device layer.
  std::string printForms(const std::vector<std::string>& employees, int pageLength, bool graphic, int p_pol = 2) {
    auto& v = rt().vars();
    const fs::path out = deviceToFile(110);
    // The page length is given in three places, this variable, the device and the FormLayout
    // below, and they have to agree.
    v.declarePrivate("p_licz_wie") = Value(pageLength);
    v.declarePrivate("p_graf") = Value(graphic);
    v.declarePrivate("p_pol") = Value(p_pol);
    rt().device().setPageLines(pageLength);
    reports::FormSet set = reports::loadFormSet(app(), reptest::kFormSet);
    // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function returning void
    // and this one returns the bytes.
    EXPECT_GE(pageLength, reports::minPageLength(set, 110));
    // The device is opened once for all the employees, so their forms follow one another in a
    // single file. It is closed before the file is read back, so that everything written is there.
    rt().device().DEV_OPEN();
    auto dev = reports::deviceOutput(app());
    for (const std::string& nr : employees) {
      goEmployee(nr);
      reports::readPayrollValues(app(), set);
      // One set serves all the employees; marks left by the previous form must not carry over into
      // the next.
      for (auto& it : set.items) it.printed = false;
      reports::FormLayout lay{110, pageLength, graphic};
      reports::printForm(app(), set, reports::formHeader(app(), "Formularz kadrowy"), lay, *dev);
    }
    EXPECT_TRUE(rt().device().DEV_CLOSE());
    return readBytes(out);
  }
};

TEST_F(FormsTest, TheSetLoadsItsItemsInSetOrderAndThePayrollCodesSorted) {
  openFormTables();
  // openFormTables has already made a frame; emplace destroys that one before it builds the new
  // one, so the four variables below are declared in the new frame.
  frame_.emplace(rt().vars());
  rt().vars().declarePrivate("dplac_kod") = Value::array();
  rt().vars().declarePrivate("dplac_kwota") = Value::array();
  rt().vars().declarePrivate("dplac_dlug") = Value::array();
  rt().vars().declarePrivate("maxfaceta") = Value(0);
  const reports::FormSet set = reports::loadFormSet(app(), reptest::kFormSet);
  ASSERT_EQ(set.items.size(), 19u);
  // A2 and C2 are the two input items and A1 the archive one; the fixture puts them last, at
  // indexes 16 to 18.
  EXPECT_EQ(set.inputCount, 2);
  EXPECT_EQ(set.archiveCount, 1);
  EXPECT_EQ(set.items[0].atrybut, "NAZWISKO");
  EXPECT_EQ(set.items[4].width, 10);  // a date: its length and 2
  EXPECT_EQ(set.items[8].headingLines, 2);
  EXPECT_TRUE(set.items[8].multi());
  EXPECT_EQ(set.items[16].payCode, "A2");
  EXPECT_EQ(set.items[18].fromMonth, 2);
  EXPECT_EQ(set.inputCodes, (std::vector<std::string>{"A2", "C2"}));
  // The loader also fills the variables declared above: at(1) is the second of the sorted codes
  // A2, C2, and maxfaceta holds their number, 2.
  EXPECT_EQ(core::textOr(rt().vars().find("dplac_kod")->arr()->at(1)), "C2");
  EXPECT_EQ(core::numberOr(*rt().vars().find("maxfaceta")), 2);
}

TEST_F(FormsTest, ValuesArePayrollSumsPicturesDictionaryTextsAndLeaveHours) {
  openFormTables();
  reports::FormSet set = reports::loadFormSet(app(), reptest::kFormSet);
  goEmployee("    1");
  reports::readPayrollValues(app(), set);
  suite::PayrollValues pv(rt());
  const auto months = pv.archive("    1", "A1");
  ASSERT_GE(months.size(), 3u);
  // Item 18 is A1 with fromMonth 2, and its value is the sum of archive entries 0, 1 and 2, which
  // is why at least three months are asserted first.
  EXPECT_DOUBLE_EQ(set.items[18].value, months[0] + months[1] + months[2]);
  // An absent payroll value turns into -1 here, so it cannot be mistaken for a genuine zero.
  EXPECT_DOUBLE_EQ(set.items[16].value, pv.WEZ_WE("    1", "A2").value_or(-1));
  // a logical prints T or N
  reports::FormItem logical = set.items[9];
  EXPECT_TRUE(reports::valueText(app(), logical) == "T" || reports::valueText(app(), logical) == "N");
  // dictionary: another dictionary's key, a missing key, an empty key
  reports::FormItem dict = set.items[2];
  ASSERT_TRUE(dict.slownik);
  dbf::Area& m = area("MAIN");
  // The record's own code is remembered and put back after the cases, which overwrite it one after
  // another.
  const std::string kept = m.text("SL_DZIAL");
  struct Case {
    std::string code;
    char fill;
  };
  // Each kind of bad key has its own fill character: '?' for a key of another dictionary, '!' for
  // one with the right prefix but no entry, and a blank for an empty key.
  for (const Case& c : {Case{"#01", '?'}, Case{dict.kodSlow + "ZZ", '!'}, Case{"", ' '}}) {
    ASSERT_TRUE(m.lock());
    m.put("SL_DZIAL", Value(c.code));
    const std::string t = reports::valueText(app(), dict);
    EXPECT_FALSE(t.empty());
    // The text is compared with a string of its own length, so only the fill is checked, not the
    // width; the emptiness check before it stops an empty text from passing.
    EXPECT_EQ(t, std::string(t.size(), c.fill)) << c.code;
  }
  m.put("SL_DZIAL", Value(kept));
  m.commit();
  m.unlockAll();
}

TEST_F(FormsTest, LeaveBalancesPrintInHoursByTheSettlement) {
  openFormTables();
  // The item is built by hand, so the test depends only on the fields set here and not on the
  // loaded set.
  reports::FormItem it;
  it.kod_b = 2;
  it.width = 5;
  it.baza = "MAIN_2";
  it.atrybut = "U_BDP_1";
  it.picture = "999:99";
  goEmployee("    1");
  dbf::Area& m2 = area("MAIN_2");
  ASSERT_TRUE(m2.lock());
  // 510 is a count of minutes: 8 * 60 + 30. With wz_roz_ur at 2 it prints as 8:30 in the picture's
  // six characters; with 1 only the hours part remains, three characters wide.
  m2.put("U_BDP_1", Value(510));
  m2.commit();
  app().vars.assign("wz_roz_ur", Value(2));
  EXPECT_EQ(reports::valueText(app(), it), "  8:30");
  app().vars.assign("wz_roz_ur", Value(1));
  EXPECT_EQ(reports::valueText(app(), it), "  8");
  m2.unlockAll();
}

TEST_F(FormsTest, LayoutPiecesAndFrames) {
  // Five fill characters are shared out as two before and three after, the odd one going to the
  // right. A text longer than the width comes back whole, as the next line shows.
  EXPECT_EQ(reports::centrowanie("ab", 7, '-'), "--ab---");
  EXPECT_EQ(reports::centrowanie("abcdefghi", 7, '-'), "abcdefghi");
  reports::FrameLines g{print::FrameChars::of(true), 50};
  const std::string h = "\xC4";
  // The corner, one rule character and the eight characters of " 12 cd. " make 10; the rule then
  // runs up to the tee at index 36 and on to the corner at index 49, 50 in all.
  std::string want = "\xDA" + h + " 12 cd. ";
  while (want.size() < 36) want += h;
  want += "\xC2";
  while (want.size() < 49) want += h;
  want += "\xBF";
  EXPECT_EQ(g.ogv_ncd2(12), want);
  reports::FrameLines a{print::FrameChars::of(false), 50};
  // The same 50 columns in plain characters: 1 + 35 + 1 + 12 + 1. The label in own(3) below takes
  // its room from the left run, leaving 31 dashes, so the cross stays at index 36.
  EXPECT_EQ(a.ogv_z2(), "/" + std::string(35, '-') + "-" + std::string(12, '-') + "\\");
  EXPECT_EQ(a.odv_2(), "\\" + std::string(35, '-') + "-" + std::string(12, '-') + "/");
  EXPECT_EQ(a.own(3), "|- 3 " + std::string(31, '-') + "+" + std::string(12, '-') + "|");
}

TEST_F(FormsTest, TheDemoSetPrintsTheReviewedFormsWithAnEjectAfterEachEmployee) {
  openFormTables();
  for (const bool graphic : {true, false}) {
    SCOPED_TRACE(graphic);
    const std::string name = graphic ? "form_graphic.txt" : "form_plain.txt";
    const std::string bytes = printForms({"    1", "    2"}, 24, graphic);
    // When regenerating, the expected file is replaced before the comparison, so that run compares
    // the output with itself; the new file has to be read through by hand. The temporary stream
    // closes at the end of the statement, before the file is read.
    if (std::getenv("ZN_REPORTS_REGEN")) {
      std::ofstream(fs::path(ZN_REPORTS_TESTDATA) / name, std::ios::binary) << bytes;
    }
    EXPECT_EQ(bytes, readBytes(fs::path(ZN_REPORTS_TESTDATA) / name));
    EXPECT_NE(bytes.find(" cd. "), std::string::npos);
    EXPECT_NE(bytes.find(" brak danych"), std::string::npos);
    // back() on an empty string is undefined, so the test must stop here if nothing was printed.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\f');  // the last form ends its page
  }
}

// Pages of 20 lines: each page opens with the form's header and the frame
// is carried over with its "cd." line; both frames, both printer code pages.
TEST_F(FormsTest, PagesOfTwentyLines) {
  openFormTables();
  const struct {
    bool graphic;
    int p_pol;
    const char* file;
  } cases[] = {{true, 2, "form_p20_box_cp852.txt"},
               {true, 1, "form_p20_box_mazovia.txt"},
               {false, 2, "form_p20_plain_cp852.txt"},
               {false, 1, "form_p20_plain_mazovia.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = printForms({"    1", "    2"}, 20, c.graphic, c.p_pol);
    if (std::getenv("ZN_REPORTS_REGEN")) std::ofstream(fs::path(ZN_REPORTS_TESTDATA) / c.file, std::ios::binary) << bytes;
    EXPECT_EQ(bytes, readBytes(fs::path(ZN_REPORTS_TESTDATA) / c.file));
    // A third page shows that a form really was carried over more than once at this length.
    EXPECT_NE(bytes.find(" Strona 3 "), std::string::npos);
    std::size_t from = 0;
    while (from < bytes.size()) {
      const std::size_t end = bytes.find('\f', from);
      // Every page must end in a form feed. The test has to stop when none is found, because npos
      // + 1 wraps to 0 and the loop would start over without end.
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(std::count(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(end), '\n'), 20);
      from = end + 1;
    }
  }
}

// A form's printed lines, kept in order.
struct FormLines : reports::FormOutput {
  std::vector<std::string> out;
  int n = 0;
  void line(const std::string& s) override { out.push_back(s), ++n; }
  void eject() override { n = 0; }
  int ll() const override { return n; }
  void setLl(int v) override { n = v; }
};

// The header's bar stands at position 57 whatever the status and the names;
// the status (up to 20 characters) is never cut.
TEST_F(FormsTest, LongHeaderValuesStopBeforeTheBar) {
  FormLines lines;
  openFormTables();
  goEmployee("    1");
  reports::FormSet set = reports::loadFormSet(app(), reptest::kFormSet);
  reports::readPayrollValues(app(), set);
  // The angle brackets take the place of the codes that switch emphasis on and off, so the tests
  // can see where it begins and ends.
  const reports::FormHeader head{"1", "Urlop wychowawczy", "Konstantynowicz-Zawadzka", "Maksymiliana-Anna", "Zestaw", "<", ">"};
  reports::printForm(app(), set, head, reports::FormLayout{110, 24, false}, lines);
  ASSERT_GE(lines.out.size(), 4u);
  auto shown = [](std::string s) {  // as printed, without the emphasis
    std::erase(s, '<'), std::erase(s, '>');
    return core::P_(s, core::CodePage::Plain);
  };
  const char* bar[] = {"-", "|", "|", "-"};  // the tees of the top and bottom rules, the frame between
  // Position 57 is index 56. The four lines are the top rule, the two header lines and the bottom
  // rule.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(shown(lines.out[i]).substr(56, 1), bar[i]) << lines.out[i];
  // a status longer than its room from 35 moves left, whole
  EXPECT_NE(lines.out[1].find("Status: <Urlop wychowawczy>|"), std::string::npos) << lines.out[1];
  // "Status: " and the 17 characters of the status take 25 columns, so to end before the bar at 56
  // they start at 31; from 35 they would run to 60. The first name on the next line is cut
  // instead, keeping 14 of its 17 characters.
  EXPECT_EQ(shown(lines.out[1]).find("Status: "), 31u) << lines.out[1];
  EXPECT_NE(lines.out[2].find("Imie`: <Maksymiliana-A>|"), std::string::npos) << lines.out[2];
}

// Two columns 10 and 20 wide at width 110: the table's 33 characters stand
// centred between the frame's bars, 37 blanks before and 38 after.
TEST_F(FormsTest, AMultiValuedTableStandsCentredBetweenTheBars) {
  FormLines lines;
  openFormTables();
  goEmployee("    1");
  reports::FormSet set = reports::loadFormSet(app(), reptest::kFormSet);
  std::vector<reports::FormItem> two;
  // Takes the first two multi-valued items that share one table, since the columns of a printed
  // table come from the same rows.
  for (const reports::FormItem& it : set.items)
    if (it.multi() && two.size() < 2 && (two.empty() || it.baza == two[0].baza)) two.push_back(it);
  ASSERT_EQ(two.size(), 2u);
  const char* heads[] = {"A", "B"};
  for (std::size_t i = 0; i < 2; ++i) {
    two[i].width = i == 0 ? 10 : 20;
    two[i].heading = heads[i];
    two[i].headingLines = 1;
    two[i].slownik = false;
  }
  set.items = two;
  // The payroll items are gone from the set, so their counts must go too.
  set.inputCount = set.archiveCount = 0;
  reports::printForm(app(), set, reports::FormHeader{"1", "", "", "", "Zestaw", "", ""}, reports::FormLayout{110, 60, false},
                     lines);
  // Between the bars are 108 columns; the table takes 10 + 3 + 20 = 33, which leaves 75, split
  // into 37 and 38.
  const std::string heading = "|" + std::string(37, ' ') + "A" + std::string(9, ' ') + " | B" + std::string(19, ' ') +
                              std::string(38, ' ') + "|";
  // The rule spans the whole frame, and its cross falls under the column bar: 37 + 10 + 1 = 48
  // dashes before it and 1 + 20 + 38 = 59 after.
  const std::string rule = "|" + std::string(48, '-') + "+" + std::string(59, '-') + "|";
  EXPECT_NE(std::find(lines.out.begin(), lines.out.end(), heading), lines.out.end());
  EXPECT_NE(std::find(lines.out.begin(), lines.out.end(), rule), lines.out.end());
  for (const std::string& l : lines.out) EXPECT_EQ(core::displayWidth(l), 110u) << l;
}

TEST_F(FormsTest, EveryPageLengthFromTheLeastOnFinishes) {
  openFormTables();
  reports::FormSet set = reports::loadFormSet(app(), reptest::kFormSet);
  const int least = reports::minPageLength(set, 110);
  EXPECT_EQ(least, 10);
  // Thirteen lengths, 10 to 22, move the page breaks through different places of the form. That
  // printForms returns at all is part of the check.
  for (int p = least; p <= least + 12; ++p) {
    SCOPED_TRACE(p);
    const std::string bytes = printForms({"    1", "    2", "    3"}, p, false);
    // no page holds more lines than the page length
    std::size_t lines = 0;
    for (char ch : bytes) {
      if (ch == '\f') {
        EXPECT_LE(lines, static_cast<std::size_t>(p));
        lines = 0;
      } else if (ch == '\n') {
        ++lines;
      }
    }
  }
}

}  // namespace

namespace {

class FormsOption : public ReportsTest {
protected:
  // Counts occurrences that do not overlap. The text sought must not be empty, or the search would
  // stay where it is for ever.
  std::size_t count(const std::string& s, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
  }
};

TEST_F(FormsOption, TheOptionPrintsOneFormPerChosenEmployeeToAFile) {
  const fs::path out = root / "f.txt";
  bool chooser = false, orders = false;
  // Keys and checks are queued before the option is called, because FORMULARZE returns only when
  // it has finished; the callbacks look at the screen while it is still running.
  keys->script("").then([&] { chooser = shows("Wybierz zestaw"); });
  keys->script("Down Down Enter").then([&] { orders = shows("Alfabetycznie wedl`ug nazwisk") || shows("Kolejno"); });
  keys->script("Enter Enter Down Enter Ctrl+Y \"" + out.string() + "\" Enter");
  const std::size_t before = rt().openSetCount();
  reports::FORMULARZE(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(chooser);
  EXPECT_TRUE(orders);
  EXPECT_EQ(rt().openSetCount(), before);  // the option closed what it opened
  const std::string bytes = readBytes(out);
  ASSERT_FALSE(bytes.empty());
  // every employee's form starts on page 1 and ends with an eject
  std::size_t employees = 0;
  {
    // MAIN is opened afresh for counting, as the option has closed its own tables by now.
    ASSERT_TRUE(rt().OPEN_SET_("MAIN", "S"));
    dbf::Area& m = *app().ws.find("MAIN");
    for (m.goTop(); !m.eof(); m.skip()) ++employees;
    rt().CLOSE_SET_("MAIN");
  }
  // The blank after the 1 keeps "Strona 10" and later pages out of the count.
  EXPECT_EQ(count(bytes, "Strona 1 "), employees);
  EXPECT_EQ(bytes.back(), '\f');
  EXPECT_NE(bytes.find("Formularz kadrowy"), std::string::npos);
  EXPECT_EQ(app().num("kod_zestawu"), reptest::kFormSet);  // the chosen set stays chosen
}

// The set chooser names its keys on the bottom row; given up, the option
// leaves the row as it found it.
TEST_F(FormsOption, TheSetChooserNamesItsKeysAndTheRowComesBack) {
  app().ui.status("F10-Menu, Esc-Koniec");
  const std::string before = con->screen().line(ui::kStatusRow);
  std::string why, row;
  keys->script("").then([&] {
    // The key table and the row are read while the chooser is still up; after the option ends
    // there is no active table, as the last check confirms.
    const ui::KeyTable* t = app().ui.activeKeys();
    row = con->screen().line(ui::kStatusRow);
    why = t ? ui::keyTableMismatch(*t, row) : "no key table";
  });
  keys->script("Esc");
  reports::FORMULARZE(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(why, "");
  EXPECT_EQ(core::TRIM(row), "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja");
  EXPECT_EQ(con->screen().line(ui::kStatusRow), before);
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

TEST_F(FormsOption, TheTitleLineIsLeftAsTheOptionFoundIt) {
  const fs::path out = root / "f.txt";
  // Two ways out are tried, giving up at the first window and printing to the end, since both have
  // to restore the title.
  for (const std::string& script :
       {std::string("Esc"), "Down Down Enter Enter Enter Down Enter Ctrl+Y \"" + out.string() + "\" Enter"}) {
    app().ui.say(ui::kTitleRow, 0, core::padRightDisplay("Tytul menu", 80), app().ui.color(ui::kSetTitle, 1));
    const std::string before = con->screen().line(ui::kTitleRow);
    keys->script(script);
    reports::FORMULARZE(app());
    EXPECT_TRUE(keys->scriptDone()) << script;
    EXPECT_EQ(con->screen().line(ui::kTitleRow), before) << script;
  }
}

TEST_F(FormsOption, WithoutAnyDataSetTheOptionEnds) {
  {
    // Emptying a table with zap needs it open exclusively, and it is closed again so that the
    // option can open it itself.
    ASSERT_TRUE(rt().OPEN_SET_("ZESTAWY", "E"));
    app().ws.find("ZESTAWY")->zap();
    rt().CLOSE_SET_("ZESTAWY");
  }
  bool told = false;
  keys->script("").then([&] { told = shows("Brak dokumento`w !") || shows("Brak dokument"); });
  keys->script("Esc");
  const std::size_t before = rt().openSetCount();
  reports::FORMULARZE(app());
  EXPECT_TRUE(told);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(rt().openSetCount(), before);
}

TEST_F(FormsOption, APageTooShortForTheFormIsRefusedBeforePrinting) {
  const fs::path out = root / "f.txt";
  // One line less than the 10 that minPageLength gives for this set at width 110.
  rt().device().setPageLines(9);  // the workstation's page length
  bool told = false;
  keys->script("Down Down Enter Enter Enter Down Enter Ctrl+Y \"" + out.string() + "\" Enter").then([&] {
    told = shows("co najmniej 10");
  });
  keys->script("Esc");
  reports::FORMULARZE(app());
  EXPECT_TRUE(told);
  // An empty file is allowed to exist; what matters is that no part of a form was written.
  EXPECT_FALSE(fs::exists(out) && fs::file_size(out) > 0);
}

}  // namespace
