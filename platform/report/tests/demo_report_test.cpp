#include <gtest/gtest.h>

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
void printTo(report::Host& h, const report::Request& req, const report::Definition& d, bool graphic, const fs::path& out,
             int lineWidth = 0) {
  report::Env env{h.ctx, h.ws, nullptr};
  reporttest::FileSink sink(out);
  report::Layout lay;
  lay.pageLength = 16;
  lay.graphic = graphic;
  lay.lineWidth = lineWidth;
  report::run(env, req.catalogue, req.source, d, lay, sink);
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
  const report::Definition d = report::completed(testDefinition(), req.catalogue, req.source.lists);
  report::DefinitionStore store(root, ".kyd");
  std::string why;
  ASSERT_TRUE(store.save("URODZ80", d, &why)) << why;
  printTo(h, req, d, true, root / "first.txt");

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
  hostile.conditions[0].value = "KOM3(\"x\")";
  core::fio::replaceFile((root / "ZLY.kyd").string(), report::serialize(hostile), "test");
  EXPECT_FALSE(store.load("ZLY", rt().registry(), {5, 2}, &why));
  EXPECT_NE(why.find("KOM3 niedozwolona"), std::string::npos) << why;
}

TEST_F(DemoReport, GroupsTheEmployeesOfEachDictionaryEntry) {
  const std::vector<core::Value> a = divisionCall();
  rt().workspace().select("MAIN").setOrder(0);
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

// A group's line wider than the table is a heading printed whole: past the
// frame's right edge, and over further lines, words whole, where the page's
// line is narrower than the text.
TEST_F(DemoReport, AGroupLineWiderThanTheTableIsPrintedWhole) {
  const std::vector<core::Value> a = divisionCall();
  rt().workspace().select("MAIN").setOrder(0);
  rt().workspace().select("SL");
  report::Host h = host();
  const report::Request req = report::readCall(h.ctx, h.ws, a);
  report::Definition d = req.initial;
  d.columns.resize(1);  // "Numer" alone: a table 5 characters wide
  d.columns[0].sum = false;
  const struct {
    int lineWidth;
    std::vector<std::string> group;
  } cases[] = {{0, {"|D01 Administracja"}}, {80, {"|D01 Administracja"}}, {14, {"|D01  |", "|Administracja"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lineWidth);
    const fs::path out = root / "grupy.txt";
    printTo(h, req, d, false, out, c.lineWidth);
    const std::string got = reporttest::readBytes(out);
    std::string lines = "|-----|\n";
    for (const std::string& l : c.group) lines += l + "\n";
    EXPECT_NE(got.find(lines), std::string::npos) << got;
  }
}

}  // namespace
