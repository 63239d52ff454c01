/*
 * Prints reports from the demo data into files and compares them with reference files or an
 * expected block of lines. Each test builds the call's arguments, has them read into a request
 * with its catalogue and source, and prints a definition through the file sink. The cases cover
 * both frame styles, a definition saved and loaded again, and rows grouped under dictionary
 * entries.
 */
#include <gtest/gtest.h>

#include "core/strings.hpp"
#include "demo_fixture.hpp"
#include "report/composer.hpp"

#ifndef ZN_REPORT_TESTDATA
#error ZN_REPORT_TESTDATA
#endif

namespace {

namespace fs = std::filesystem;
using reporttest::DemoReport;

fs::path expected(const std::string& name) { return fs::path(ZN_REPORT_TESTDATA) / name; }

// Prints the definition to out.
void printTo(report::Host& h, const report::Request& req, const report::Definition& d, bool graphic, const fs::path& out) {
  report::Env env{h.ctx, h.ws, nullptr};
  reporttest::FileSink sink(out);
  report::Layout lay;
  // Short pages make a listing of more than a few rows cross a page break.
  lay.pageLength = 16;
  lay.graphic = graphic;
  report::run(env, req.catalogue, req.source, d, lay, sink);
  // The callers read the file as soon as this returns, so it has to be closed first.
  sink.close();
}

TEST_F(DemoReport, PrintsTheReviewedFileInBothFrameModes) {
  auto args = employeeCall();
  report::Host h = host();
  const report::Request req = report::readCall(h.ctx, h.ws, args);
  for (const bool graphic : {true, false}) {
    SCOPED_TRACE(graphic);
    const fs::path out = root / "wydruk.txt";
    printTo(h, req, testDefinition(), graphic, out);
    const std::string name = graphic ? "employees_graphic.txt" : "employees_plain.txt";
    // With the variable set, the reference is replaced before the comparison, which then compares
    // the output with its own copy. Look through the new reference before keeping it.
    if (std::getenv("ZN_REPORT_REGEN")) fs::copy_file(out, expected(name), fs::copy_options::overwrite_existing);
    EXPECT_EQ(reporttest::readBytes(out), reporttest::readBytes(expected(name)));
  }
  // the driving table is left as it was found
  EXPECT_EQ(rt().workspace().current()->alias(), "MAIN");
}

TEST_F(DemoReport, ASavedDefinitionPrintsTheSameBytesInANewRun) {
  auto args = employeeCall();
  report::Host h = host();
  const report::Request req = report::readCall(h.ctx, h.ws, args);
  // The test definition leaves widths at 0 and headings empty. Printing the completed form must
  // still match the reference that the first test reaches with the uncompleted one.
  const report::Definition d = report::completed(testDefinition(), req.catalogue, req.source.lists);
  report::DefinitionStore store(root, ".kyd");
  std::string why;
  ASSERT_TRUE(store.save("URODZ80", d, &why)) << why;
  printTo(h, req, d, true, root / "first.txt");

  // The call is read a second time, so the loaded definition meets a fresh catalogue, as in a new
  // run. The load limits come from it: 5 columns and 2 orders.
  const report::Request again = report::readCall(h.ctx, h.ws, args);
  const auto loaded = store.load("URODZ80", rt().registry(),
                                 {static_cast<int>(again.catalogue.size()), static_cast<int>(again.source.orderBlocks.size())}, &why);
  ASSERT_TRUE(loaded) << why;
  EXPECT_EQ(*loaded, d);
  printTo(h, again, *loaded, true, root / "second.txt");
  EXPECT_EQ(reporttest::readBytes(root / "first.txt"), reporttest::readBytes(root / "second.txt"));
  EXPECT_EQ(reporttest::readBytes(root / "first.txt"), reporttest::readBytes(expected("employees_graphic.txt")));

  // a selection calling a program-only function is refused on loading
  report::Definition hostile = d;
  // The serialized text has a valid checksum, so the refusal comes from the function check. The
  // expected reason says the function is not allowed, not that it is unknown.
  hostile.conditions[0].value = "KOM3(\"x\")";
  core::fio::replaceFile((root / "ZLY.kyd").string(), report::serialize(hostile), "test");
  EXPECT_FALSE(store.load("ZLY", rt().registry(), {5, 2}, &why));
  EXPECT_NE(why.find("KOM3 niedozwolona"), std::string::npos) << why;
}

TEST_F(DemoReport, GroupsTheEmployeesOfEachDictionaryEntry) {
  const std::vector<core::Value> a = divisionCall();
  rt().workspace().select("MAIN").setOrder(0);
  // Selected last, so that the dictionary is the current table when the call is read; the
  // employees are reached through their division code.
  rt().workspace().select("SL");
  report::Host h = host();
  const report::Request req = report::readCall(h.ctx, h.ws, a);
  report::Definition d = req.initial;
  d.columns[0].sum = false;
  const fs::path out = root / "grupy.txt";
  printTo(h, req, d, false, out);
  if (std::getenv("ZN_REPORT_REGEN")) fs::copy_file(out, expected("divisions_plain.txt"), fs::copy_options::overwrite_existing);
  EXPECT_EQ(reporttest::readBytes(out), reporttest::readBytes(expected("divisions_plain.txt")));
}

// A group's line wider than the table stays inside the frame: it goes on
// over further lines of the table's width, each closed by the frame's bar,
// under a rule without joints into it; in both frames.
TEST_F(DemoReport, AGroupLineWiderThanTheTableStaysInsideTheFrame) {
  const std::vector<core::Value> a = divisionCall();
  rt().workspace().select("MAIN").setOrder(0);
  rt().workspace().select("SL");
  report::Host h = host();
  const report::Request req = report::readCall(h.ctx, h.ws, a);
  // One column leaves 5 places, so the 17 characters of "D01 Administracja" break after the code,
  // and the name is cut into 5, 5 and 3 letters. Two columns leave 5 + 1 + 25 = 31 places, the 1
  // being the joint between them, and the text fits on one line padded with 14 spaces.
  const struct {
    std::size_t columns;  // "Numer" (5 characters wide), "Nazwisko" (25)
    std::vector<std::string> group;
  } cases[] = {
      // a word wider than the table is cut
      {1, {"D01  ", "Admin", "istra", "cja  "}},
      {2, {"D01 Administracja              "}},
  };
  for (const bool graphic : {false, true}) {
    const print::FrameChars f = print::FrameChars::of(graphic);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.columns) + (graphic ? " box" : " plain"));
      report::Definition d = req.initial;
      d.columns.resize(c.columns);
      for (report::ChosenColumn& col : d.columns) col.sum = false;
      // the rule above the group's lines: its joints point up only
      std::string want = f.tLeft + core::REPLICATE(f.h, 5);
      if (c.columns == 2) want += f.tUp + core::REPLICATE(f.h, 25);
      want += f.tRight + "\n";
      for (const std::string& l : c.group) want += f.v + l + f.v + "\n";
      const fs::path out = root / "grupy.txt";
      printTo(h, req, d, graphic, out);
      const std::string got = reporttest::readBytes(out);
      // Only this block is looked for, so the rest of the page may change without breaking the
      // test.
      EXPECT_NE(got.find(want), std::string::npos) << want << "\n" << got;
    }
  }
}

}  // namespace
