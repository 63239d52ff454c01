#include <gtest/gtest.h>

#include <algorithm>

#include "demo_fixture.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using core::Value;

class Calls : public reporttest::DemoReport {};

TEST_F(Calls, EveryCallersArgumentListIsRead) {
  const Value cat3 = list({block("{|| nr_prac}"), block("{|| nazwisko}"), block("{|| data_ur}")});
  const Value typy = list({Value("0C5"), Value("0C25"), Value("0D")});
  const Value nagl = list({Value("Numer"), Value("Nazwisko"), Value("Data")});
  ASSERT_TRUE(rt().OPEN_SET_("DANE_WE", "S"));
  rt().workspace().select("MAIN");
  rt().vars().assign("mk_dod_tyt", Value("Wskazany okres: Styczen` 2026 - Luty 2026"));

  // time card by months: 27 arguments, the number 8 first, the title 7th
  std::vector<Value> card(27);
  card[0] = Value(8);
  card[2] = cat3, card[3] = typy, card[4] = nagl;
  card[6] = Value("Karta czasu pracy wg miesie`cy");
  card[7] = list({block("{|| 1}"), block("{|| 2}")});
  card[8] = list({Value("Wg numeru"), Value("Wg nazwiska i imienia")});
  card[9] = list({block("{|| nr_prac}")});
  card[10] = list({Value("Numer")});
  card[11] = block("{|| ''}");
  card[12] = block("{|| .T.}");
  card[13] = Value("  1  2  3");
  card[14] = block("{|| .F.}");
  card[15] = block("{|| .F.}");
  card[16] = Value("dane_we");
  card[17] = block("{|| dane_we->nr_prac}");
  card[18] = block("{|| main->nr_prac}");
  card[26] = Value(true);
  // daily card: 15 arguments, one sort block and one list block
  std::vector<Value> daily(card.begin(), card.begin() + 15);
  daily[6] = Value("Karta dzienna");
  daily[7] = block("{|| 1}");
  daily[8] = list({Value("Wg daty")});
  daily[9] = block("{|| data_ur}");
  daily[10] = list({Value("Data")});
  // HR report: the title first, dzieci second, child tables as a list
  std::vector<Value> hr = employeeCall();
  hr[16] = list({Value("DANE_WE")});
  hr[17] = list({block("{|| dane_we->nr_prac}")});
  hr[18] = list({block("{|| main->nr_prac}")});

  struct Case {
    const char* name;
    std::vector<Value>* args;
    const char* title;
    std::size_t orders, lists, children, initial;
    bool childRows;
  };
  const Case cases[] = {
      {"time card", &card, "Karta czasu pracy wg miesie`cy", 2, 1, 1, 3, true},
      {"daily card", &daily, "Karta dzienna", 1, 1, 0, 3, false},
      {"HR report", &hr, "Lista pracowniko`w", 2, 2, 1, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const report::Request r = report::readCall(rt().context(), rt().workspace(), *c.args);
    EXPECT_EQ(r.source.title, c.title);
    EXPECT_EQ(r.source.orderBlocks.size(), c.orders);
    EXPECT_EQ(r.source.orderNames.size(), c.orders);
    EXPECT_EQ(r.source.listBlocks.size(), c.lists);
    EXPECT_EQ(r.source.children.size(), c.children);
    EXPECT_EQ(r.source.childRows, c.childRows);
    EXPECT_EQ(r.initial.columns.size(), c.initial);
    EXPECT_EQ(r.source.subtitle, "Wskazany okres: Styczen` 2026 - Luty 2026");
    EXPECT_EQ(r.source.area, rt().workspace().select("MAIN").number());
  }
  // "  0" fields choose nothing
  hr[13] = Value(std::string(66, ' ').replace(2, 1, "0"));
  EXPECT_TRUE(report::readCall(rt().context(), rt().workspace(), hr).initial.columns.empty());
  // the extension names files in one directory only
  for (const char* ext : {"../x", ".k/y", ".*", ".toolong"}) {
    SCOPED_TRACE(ext);
    EXPECT_THROW(report::extensionOf(ext), report::CatalogueError);
  }
  EXPECT_EQ(report::extensionOf("kyd"), ".kyd");
  EXPECT_EQ(report::extensionOf(""), ".zst");
  // lists of child tables and keys of different lengths
  hr[17] = list({});
  EXPECT_THROW(report::readCall(rt().context(), rt().workspace(), hr), report::CatalogueError);
}

// Columns of a multi-valued table: the employee's line, then the lines of
// his further records with only that table's columns; he counts once.
TEST_F(Calls, ColumnsOfAChildTableGiveLinesBelowTheEmployee) {
  ASSERT_TRUE(rt().OPEN_SET_("DANE_WE", "S"));
  rt().workspace().select("DANE_WE").setOrder(1);
  rt().workspace().select("MAIN");
  std::vector<Value> a = employeeCall();
  a[1] = list({Value(" 0|"), Value(" 0|"), Value(" 1|"), Value(" 1|")});
  a[2] = list({block("{|| nr_prac}"), block("{|| nazwisko}"), block("{|| dane_we->kod}"), block("{|| VAL(RIGHT(dane_we->kod, 1))}")});
  a[3] = list({Value("0C5"), Value("0C25"), Value("0C2"), Value("0N3")});
  a[4] = list({Value("Numer"), Value("Nazwisko"), Value("Kod"), Value("Poz.")});
  a[12] = block("{|| VAL(nr_prac) <= 4}");
  a[13] = Value("  1  2  3  4");
  a[16] = list({Value("dane_we")});
  a[17] = list({block("{|| dane_we->nr_prac}")});
  a[18] = list({block("{|| main->nr_prac}")});
  report::Host h = host();
  const report::Request req = report::readCall(h.ctx, h.ws, a);
  const fs::path out = root / "wiele.txt";
  {
    report::Env env{h.ctx, h.ws, nullptr};
    reporttest::FileSink sink(out);
    report::Definition d = req.initial;
    d.conditions = {{false, 3, "<>", "\"C2\""}};
    d.columns[3].sum = true;
    report::run(env, req.catalogue, req.source, d, {}, sink);
    sink.close();
  }
  const fs::path want = fs::path(ZN_REPORT_TESTDATA) / "child_tables_graphic.txt";
  if (std::getenv("ZN_REPORT_REGEN")) fs::copy_file(out, want, fs::copy_options::overwrite_existing);
  EXPECT_EQ(reporttest::readBytes(out), reporttest::readBytes(want));
}

// Esc between rows ends the printout, which says so.
TEST_F(Calls, EscBetweenRowsEndsThePrintout) {
  // a table long enough for the engine to look at the keyboard
  zntest::TempDir dir;
  const std::string path = (dir.path() / "dlugi.dbf").string();
  dbf::Table::create(path, {{"NR", 'N', 5, 0}});
  dbf::Workspace& ws = rt().workspace();
  dbf::Area& t = ws.open(path, "DLUGI", dbf::Share::Exclusive);
  for (int i = 1; i <= 200; ++i) {
    t.appendBlank();
    t.put("NR", Value(i));
    t.commit();
  }
  ws.select("DLUGI");
  std::vector<Value> a(15);
  a[0] = Value("Dl`uga lista");
  a[2] = list({block("{|| nr}")});
  a[3] = list({Value("0N5")});
  a[4] = list({Value("Nr")});
  a[13] = Value("  1");
  report::Host h = host();
  const report::Request req = report::readCall(h.ctx, h.ws, a);
  // without pages, with pages of 14 lines whose last one the closing lines
  // fill but for the interruption's, and with pages of 8 lines that hold the
  // heading, a row and the closing lines, the note going on a page of its own
  for (const int page : {0, 14, 8}) {
    SCOPED_TRACE(page);
    keys->script("Esc");
    const fs::path out = dir.path() / "dlugi.txt";
    report::RunResult res;
    {
      report::Env env{h.ctx, h.ws, ui};
      reporttest::FileSink sink(out);
      res = report::run(env, req.catalogue, req.source, req.initial, {page, false}, sink);
      sink.close();
    }
    EXPECT_TRUE(res.interrupted);
    EXPECT_EQ(res.rows, 63);
    const std::string bytes = reporttest::readBytes(out);
    EXPECT_NE(bytes.find("|   63|\n"), std::string::npos);
    EXPECT_EQ(bytes.find("|   64|"), std::string::npos);
    const std::string apart = page == 8 ? "\f" : "";
    EXPECT_NE(bytes.find("Liczba pozycji: 63\n" + apart + "Wydruk przerwany przez operatora.\n"), std::string::npos)
        << bytes;
    if (page)
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\f', at), bytes.size());
        EXPECT_LE(std::count(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end), '\n'), page);
        at = end + 1;
      }
  }
  ws.close("DLUGI");
}

// A sum wider than its column is printed whole, over the blanks before it
// where there are enough; else it is shown as a figure too wide for its
// column is, and the totals line stays as wide as the frame.
TEST_F(Calls, ASumWiderThanItsColumnIsPrintedWholeOrMarked) {
  zntest::TempDir dir;
  const std::string path = (dir.path() / "sumy.dbf").string();
  dbf::Table::create(path, {{"OPIS", 'C', 8, 0}, {"GODZ", 'N', 8, 2}});
  dbf::Workspace& ws = rt().workspace();
  dbf::Area& t = ws.open(path, "SUMY", dbf::Share::Exclusive);
  for (const double v : {600.0, 400.25}) {
    t.appendBlank();
    t.put("OPIS", Value("wpis"));
    t.put("GODZ", Value(v));
    t.commit();
  }
  ws.select("SUMY");
  std::vector<Value> a(15);
  a[0] = Value("Sumy");
  a[2] = list({block("{|| opis}"), block("{|| godz}"), block("{|| godz}"), block("{|| opis}")});
  a[3] = list({Value("0C8"), Value("0N 62"), Value("0N 62"), Value("0C4")});
  a[4] = list({Value("Opis"), Value("Godz."), Value("Godz."), Value("Opis")});
  struct Case {
    const char* columns;
    std::vector<std::size_t> summed;
    const char* line;
  };
  const Case cases[] = {
      {"  1  4  2", {2}, "|Razem   |    1000.25|"},  // over the bar and blanks of a blank column
      {"  1  2", {1}, "|Razem   1000.25|"},         // over the label's blanks
      {"  2  3", {0, 1}, "|******|******|"},        // nothing blank before: the overflow mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    a[13] = Value(c.columns);
    report::Host h = host();
    const report::Request req = report::readCall(h.ctx, h.ws, a);
    report::Definition d = req.initial;
    for (const std::size_t i : c.summed) d.columns[i].sum = true;
    const fs::path out = dir.path() / "sumy.txt";
    {
      report::Env env{h.ctx, h.ws, nullptr};
      reporttest::FileSink sink(out);
      report::run(env, req.catalogue, req.source, d, {0, false}, sink);
      sink.close();
    }
    const std::string bytes = reporttest::readBytes(out);
    EXPECT_NE(bytes.find(std::string("\n") + c.line + "\n"), std::string::npos) << bytes;
    // no row is too wide: only a total may be marked
    EXPECT_EQ(bytes.find('*') == std::string::npos, std::string(c.line).find('*') == std::string::npos);
    const std::size_t bottom = bytes.rfind('\\');
    ASSERT_NE(bottom, std::string::npos);
    EXPECT_EQ(bytes.find('\n', bottom) - bottom, std::string(c.line).size()) << bytes;
  }
  ws.close("SUMY");
}

// Totals that do not fit the page of the last row take that row with them to
// the next page, which ends the page before it one row early; a total is the
// sum of the figures as printed (eighths to the hundredth: 0.13 0.25 0.38 0.50
// 0.63).
TEST_F(Calls, TotalsCarriedToANewPageTakeTheLastRowWithThem) {
  zntest::TempDir dir;
  const std::string path = (dir.path() / "piec.dbf").string();
  dbf::Table::create(path, {{"GODZ", 'N', 5, 0}});
  dbf::Workspace& ws = rt().workspace();
  dbf::Area& t = ws.open(path, "PIEC", dbf::Share::Exclusive);
  for (int i = 1; i <= 5; ++i) {
    t.appendBlank();
    t.put("GODZ", Value(i));
    t.commit();
  }
  ws.select("PIEC");
  std::vector<Value> a(15);
  a[0] = Value("Piec");
  a[2] = list({block("{|| godz}"), block("{|| godz / 8}")});
  a[3] = list({Value("0N5"), Value("0N6 2")});
  a[4] = list({Value("Godz."), Value("Dni")});
  a[13] = Value("  1  2");
  report::Host h = host();
  const report::Request req = report::readCall(h.ctx, h.ws, a);
  report::Definition d = req.initial;
  d.columns[0].sum = d.columns[1].sum = true;
  const fs::path out = dir.path() / "piec.txt";
  {
    report::Env env{h.ctx, h.ws, nullptr};
    reporttest::FileSink sink(out);
    report::run(env, req.catalogue, req.source, d, {11, false}, sink);  // five rows fill a page
    sink.close();
  }
  const std::string bytes = reporttest::readBytes(out);
  const std::size_t page2 = bytes.find('\f');
  ASSERT_NE(page2, std::string::npos) << bytes;
  const std::string foot = "|    4|  0.50|\n\\------------/\n";
  ASSERT_GE(page2, foot.size());
  EXPECT_EQ(bytes.substr(page2 - foot.size(), foot.size()), foot) << bytes;
  EXPECT_EQ(bytes.substr(page2 + 1), "Piec  Strona: 2\n\n/------------\\\n|Godz.|Dni   |\n|-----+------|\n"
                                     "|    5|  0.63|\n|-----+------|\n|   15|  1.89|\n\\------------/\nLiczba pozycji: 5\n")
      << bytes;
  ws.close("PIEC");
}

}  // namespace
