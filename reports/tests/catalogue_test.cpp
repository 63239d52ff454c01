#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "expr/compiler.hpp"
#include "report/engine.hpp"
#include "testkit/pages.hpp"
#include "testkit/paper.hpp"
#include "report/generuj.hpp"
#include "print/layer.hpp"
#include "reports/birth_order.hpp"
#include "reports_fixture.hpp"
#include "suite/payroll_values.hpp"
#include "testkit/string_sink.hpp"
#include "ui/screen.hpp"
#include "upgrade/demo.hpp"

namespace {

using core::Value;
using reptest::ReportsTest;
namespace fs = std::filesystem;

using testkit::StringSink;

std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : *list.arr()) out.push_back(v.isString() ? v.str() : v.isBlock() ? v.block()->text() : "?");
  return out;
}

std::size_t indexOf(const std::vector<std::string>& v, std::string_view s) {
  return static_cast<std::size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

class CatalogueTest : public ReportsTest {
protected:
  // GEN_ZEST's tables and variables
  void openReportTables(bool grouped = false) {
    frame_.emplace(rt().vars());
    auto& v = rt().vars();
    for (const char* n : {"dplac_kod", "dplac_kwota", "dplac_dlug", "T_Glob"}) v.declarePrivate(n) = Value::array();
    v.declarePrivate("maxfaceta") = Value(0);
    v.declarePrivate("kod_etat") = Value("");
    if (grouped)
      ASSERT_TRUE(rt().OPEN_SET_(" DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | BAZY_KD | DANE_KD | URLOPY | MAIN_2 | "
                                 "SKARBOWY ",
                                 "SSSSSSSSSS"));
    else
      ASSERT_TRUE(rt().OPEN_SET_("DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK | "
                                 "URLOPY | MAIN_2 | SKARBOWY",
                                 "SSSSSSSSSSSS"));
    area("DANEPLAC").setOrder("DP_KOD");
    app().ws.select("MAIN");
  }
  report::Host host() {
    return report::Host{rt().context(), rt().workspace(), ui, rt().device(), root,
                        [this](const std::vector<std::string>& l) { messages.insert(messages.end(), l.begin(), l.end()); }};
  }
  std::string runReport(const report::Request& req, const report::Definition& d) {
    report::Host h = host();
    report::Env env{h.ctx, h.ws, nullptr};
    StringSink sink;
    report::Layout lay;
    lay.graphic = false;
    report::run(env, req.catalogue, req.source, d, lay, sink);
    return sink.out;
  }
  // The report's lines in one run, as a file in code page 852 has them.
  std::string unpaged(const report::Request& req, const report::Definition& d, bool graphic) {
    report::Host h = host();
    report::Env env{h.ctx, h.ws, nullptr};
    StringSink sink;
    report::run(env, req.catalogue, req.source, d, {0, graphic}, sink);
    return core::P_(sink.out, core::CodePage::Cp852);
  }
  // The composed report printed through the device layer into a file, as the
  // composer prints it; the bytes of that file.
  std::string printReport(const report::Request& req, const report::Definition& d, int pageLength, bool graphic) {
    const fs::path out = deviceToFile(136);
    report::Host h = host();
    report::Env env{h.ctx, h.ws, nullptr};
    report::Layout lay;
    lay.pageLength = pageLength;
    lay.graphic = graphic;
    rt().device().DEV_OPEN();
    report::LayerSink sink(rt().device());
    report::run(env, req.catalogue, req.source, d, lay, sink);
    EXPECT_TRUE(rt().device().DEV_CLOSE());
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The printout against its reviewed file (ZN_REPORTS_REGEN writes it anew).
  void expectReviewed(const std::string& bytes, const std::string& name) {
    const fs::path file = fs::path(ZN_REPORTS_TESTDATA) / name;
    if (std::getenv("ZN_REPORTS_REGEN")) std::ofstream(file, std::ios::binary) << bytes;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(bytes, std::string(std::istreambuf_iterator<char>(in), {})) << name;
  }
  // GEN_ZEST's call, MAIN related to MAIN_2 as the option relates them.
  reports::ReportCall hrReport() {
    reports::ReportCall call;
    EXPECT_TRUE(reports::buildGenZest(app(), call));
    dbf::Area& m = app().ws.select("MAIN");
    m.clearRelations();
    area("MAIN_2").setOrder(1);
    m.setRelation(area("MAIN_2"), "nr_prac");
    return call;
  }
  // The report printed as the composer prints it (the file chosen on the
  // screen) on pages of `lines` lines; the file's bytes, "" when nothing was
  // printed.
  std::string printComposed(const report::Request& req, const report::Definition& d, int lines, bool graphic) {
    const fs::path out = deviceToFile(136);
    fs::remove(out);
    rt().vars().declarePrivate("p_graf") = Value(graphic);
    rt().vars().declarePrivate("p_pol") = Value(2);
    rt().device().setPageLines(lines);
    report::Host h = host();
    keys->script("Enter Enter");  // the file, its name as it is
    const bool printed = report::printThrough(h, req, d, false);
    EXPECT_TRUE(keys->scriptDone());
    if (!printed) {
      EXPECT_FALSE(fs::exists(out));
      return {};
    }
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The pages of a report whose first column is "Nazwisko" (its heading's
  // first line `first`): each opens with the title, its number, the frame's
  // top and the headings; a row has a surname in the first of its `columns`
  // cells.
  static testkit::Paper reportPaper(const std::string& title, int lines, bool graphic, std::size_t columns,
                                    const std::string& first = "Nazwisko") {
    testkit::Paper p;
    p.pageLength = lines;
    p.frame = print::FrameChars::of(graphic);
    p.heading = {title + " Strona: {page}", "", p.frame.tl, p.frame.v + first};
    const std::string bar = p.frame.v;
    p.isRow = [bar, columns, first](std::string_view l) {
      if (l.rfind(bar, 0) != 0) return false;
      if (cells(l, bar).size() != columns) return false;
      const std::string name = firstCell(l, bar);
      return !name.empty() && name != first && name != "Razem";
    };
    p.isTotals = [bar](std::string_view l) { return l.rfind(bar + "Razem", 0) == 0; };
    p.trailers = {"Liczba pozycji: "};
    return p;
  }
  // The cells of a table's line between its bars.
  static std::vector<std::string> cells(std::string_view l, const std::string& bar) {
    std::vector<std::string> out;
    std::size_t from = l.find(bar);
    while (from != std::string_view::npos) {
      const std::size_t to = l.find(bar, from + bar.size());
      if (to == std::string_view::npos) break;
      out.emplace_back(l.substr(from + bar.size(), to - from - bar.size()));
      from = to;
    }
    return out;
  }
  static std::string firstCell(std::string_view l, const std::string& bar) {
    const std::vector<std::string> c = cells(l, bar);
    return c.empty() ? std::string() : core::ALLTRIM(c[0]);
  }
  static long rowsOf(const std::string& bytes, const testkit::Paper& p) {
    long n = 0;
    for (const std::string& page : testkit::printedPages(bytes))
      for (const std::string& l : testkit::pageLines(page)) n += p.isRow(l) ? 1 : 0;
    return n;
  }
  // The catalogue position (from 1) of the first column whose block text
  // starts so.
  static int column(const reports::Catalogue& cat, std::string_view start) {
    const auto pola = texts(cat.pola);
    const auto i = std::find_if(pola.begin(), pola.end(), [&](const std::string& p) { return p.starts_with(start); });
    EXPECT_NE(i, pola.end()) << start;
    return static_cast<int>(i - pola.begin()) + 1;
  }
  std::vector<std::string> messages;
};

TEST_F(CatalogueTest, TheHrReportOffersTaxOfficeSignatureItemsPayrollAndChildTables) {
  openReportTables();
  reports::ReportCall call;
  ASSERT_TRUE(reports::buildGenZest(app(), call));
  const auto typy = texts(call.cat.typy), heads = texts(call.cat.naglowki), pola = texts(call.cat.pola);
  const auto dzieci = texts(call.cat.dzieci);
  ASSERT_GE(typy.size(), 4u);
  EXPECT_EQ(typy[0], "1C35 ;sel_skarbowy ( 1 )");
  EXPECT_EQ(heads[0], " Urza`d Skarbowy");
  EXPECT_EQ(typy[1], "1c20 ;");
  EXPECT_EQ(heads[1], " Podpis");
  EXPECT_EQ(dzieci[0], " 0|");
  // the child tables: every multi-valued category, in category order
  std::vector<std::string> children;
  for (const report::Child& c : call.source.children) {
    children.push_back(c.alias);
    EXPECT_EQ(c.childKey.block()->text(), "{|| nr_prac}");
    EXPECT_EQ(c.motherKey.block()->text(), "{|| main->nr_prac}");
  }
  EXPECT_EQ(children, (std::vector<std::string>{"KDR_40", "KDR_41", "KDR_50"}));
  EXPECT_FALSE(call.source.childRows);
  // an absence column is read from child table 1, a school column from 2
  const std::size_t from = indexOf(pola, "{|| KDR_40->OD_DNIA}"), school = indexOf(pola, "{|| KDR_41->SZKOLA}");
  ASSERT_LT(from, pola.size());
  ASSERT_LT(school, pola.size());
  EXPECT_EQ(dzieci[from], " 1|");
  EXPECT_EQ(dzieci[school], " 2|");
  EXPECT_EQ(typy[school], "0C40");
  // payroll input and archive items
  const std::size_t a2 = indexOf(pola, "{|| odczyt_dp (\"A2\")}");
  ASSERT_LT(a2, pola.size());
  EXPECT_EQ(typy[a2], "0N122");
  EXPECT_LT(indexOf(pola, "{|| odczyt_dp (\"A1\" ,  2,  0)}"), pola.size());
  // sort choices with the alphabetical setting on
  EXPECT_EQ(call.source.orderNames, (std::vector<std::string>{"Alfabetycznie wedl`ug nazwisk", "Rosna`co wedl`ug numero`w    ",
                                                              "Wedl`ug daty urodzenia       ", "Wedl`ug numero`w dodatkowych"}));
  EXPECT_EQ(call.source.orderBlocks.size(), 4u);
  // no column chosen at the start; its definitions under ".kyd"; MAIN drives
  const report::Request req = call.request();
  EXPECT_TRUE(req.initial.columns.empty());
  EXPECT_EQ(req.initial.sort, 1);
  EXPECT_EQ(req.extension, ".kyd");
  EXPECT_EQ(req.source.area, area("MAIN").number());
  EXPECT_EQ(req.catalogue.size(), call.cat.size());
  EXPECT_EQ(req.source.listHeadings, (std::vector<std::string>{"Numer", "Nr dod.", "Nazwisko", "Imie`"}));
}

TEST_F(CatalogueTest, ALeaveBalanceOfTheHrReportIsGivenInHoursAndDaysNotMinutes) {
  openReportTables();
  reports::ReportCall call;
  ASSERT_TRUE(reports::buildGenZest(app(), call));
  const auto typy = texts(call.cat.typy), heads = texts(call.cat.naglowki), pola = texts(call.cat.pola);
  const std::size_t hours = indexOf(heads, " Urlop biex`a`cy do pobrania (Godz)");
  const std::size_t days = indexOf(heads, " Urlop biex`a`cy do pobrania (Dni)");
  ASSERT_LT(hours, heads.size());
  ASSERT_EQ(days, hours + 1);
  EXPECT_EQ(pola[hours], "{|| MAIN_2->U_BDP_1 / 60 }");
  EXPECT_EQ(typy[hours], "0N102");
  EXPECT_EQ(pola[days], "{|| MAIN_2->U_BDP_1 / gen_etat() }");
  EXPECT_EQ(typy[days], "0N8 2");
  EXPECT_EQ(indexOf(pola, "{|| MAIN_2->U_BDP_1}"), pola.size());  // never the minutes themselves
}

// The days of a leave balance use the day of the month calendar's summary:
// the nominal day (8 hours when not set) scaled by the employment fraction,
// two thirds and one third taken exactly from the ZUS code.
TEST_F(CatalogueTest, ALeaveBalanceInDaysIsDividedByTheEmployeesVacationDay) {
  openReportTables();
  dbf::Area& m = area("MAIN");
  m.setOrder(1);
  ASSERT_TRUE(m.seek(Value("    1")));
  app().vars.assign("symbol_eta", Value("ETAT"));
  const struct {
    const char* entry;  // of the fraction dictionary
    const char* nomin;
    double day;
  } cases[] = {{"04", "00:00", 320}, {"04", "07:30", 300}, {"05", "07:30", 225}, {"01", "08:00", 480}, {"  ", "07:30", 450}};
  for (const auto& c : cases) {
    ASSERT_TRUE(m.lock(m.recno(), true));
    m.put("SL_ETAT", Value(std::string(c.entry) == "  " ? std::string("   ") : std::string(1, upgrade::demo::fractionDict) + c.entry));
    m.commit();
    m.unlock(m.recno());
    app().vars.assign("wz_nomin", Value(c.nomin));
    EXPECT_DOUBLE_EQ(reports::GEN_ETAT(app()), c.day) << c.entry << " " << c.nomin;
  }
  EXPECT_DOUBLE_EQ(9600 / reports::GEN_ETAT(app()), 9600.0 / 450);
}

TEST_F(CatalogueTest, WithoutTheAlphabeticalSettingTheSortChoicesChangeOrder) {
  openReportTables();
  app().vars.assign("QOX_alfa", Value(false));
  reports::ReportCall call;
  ASSERT_TRUE(reports::buildGenZest(app(), call));
  EXPECT_EQ(call.source.orderNames, (std::vector<std::string>{"Wedl`ug numero`w dodatkowych", "Rosna`co wedl`ug numero`w    ",
                                                              "Alfabetycznie wedl`ug nazwisk", "Wedl`ug daty urodzenia       "}));
  // the birth-date order: built once into a file of this process, removed at the end
  dbf::Area& m = area("MAIN");
  const int n = static_cast<int>(core::numberOr(expr::evalBlock(call.source.orderBlocks.at(3))));
  EXPECT_EQ(n, rt().INDEX_COUNT_("MAIN") + 1);
  EXPECT_EQ(static_cast<int>(core::numberOr(expr::evalBlock(call.source.orderBlocks.at(3)))), n);
  const fs::path file = hrDir() / (rt().NAZWA_PROCESU() + "Z.ntx");
  EXPECT_TRUE(fs::exists(file));
  m.setOrder(n);
  std::string last;
  for (m.goTop(); !m.eof(); m.skip()) {
    const Value d = m.get("data_ur");
    const std::string key = (d.isDate() ? core::DTOS(d.date()) : "") + m.text("nr_prac");
    EXPECT_LE(last, key);
    last = key;
  }
  reports::removeBirthOrder(rt());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(m.orderCount(), rt().INDEX_COUNT_("MAIN"));
}

TEST_F(CatalogueTest, AComposedHrReportPrintsThroughTheEngine) {
  openReportTables();
  const reports::ReportCall call = hrReport();
  report::Definition d;
  d.title = "Premie";
  d.sort = 2;
  auto col = [&](std::string_view text) { return column(call.cat, text); };
  d.columns = {{col("{|| MAIN->NAZWISKO}"), 0, false, {}},
               {col("{|| odczyt_dp (\"A2\")}"), 0, true, {}},
               {col("{|| KDR_41->SZKOLA}"), 0, false, {}}};
  d.conditions = {{false, col("{|| MAIN->NAZWISKO}"), "=", "\"Go`rska\""}};
  const std::string out = runReport(call.request(), d);
  suite::PayrollValues pv(rt());
  const std::string premia = core::STR(pv.WEZ_WE("    1", "A2").value_or(0), 12, 2);
  EXPECT_NE(out.find("Premie"), std::string::npos) << out;
  EXPECT_NE(out.find(core::ALLTRIM(premia)), std::string::npos) << out;
  // the employee's three schools on the lines of his row
  for (const char* s : {"Technikum Mechaniczne", "Politechnika Warszawska", "Handlowa"})
    EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
}

// Surnames before "H", by name: single values, a dictionary text, payroll
// input and archive sums with totals, the schools of employee 1 as child
// lines, over pages of 20 lines in the box frame.
TEST_F(CatalogueTest, TheComposedHrReportPrintsTheReviewedPages) {
  openReportTables();
  const reports::ReportCall call = hrReport();
  auto col = [&](std::string_view start) { return column(call.cat, start); };
  report::Definition d;
  d.title = "Pracownicy A - G";
  d.sort = 1;  // alphabetical
  d.columns = {{col("{|| MAIN->NAZWISKO}"), 0, false, {}},
               {col("{|| MAIN->IMIE}"), 0, false, {}},
               {col("{|| pom_zas_1(MAIN->SL_DZIAL,1,"), 0, false, {}},
               {col("{|| odczyt_dp (\"A2\")}"), 0, true, {}},
               {col("{|| odczyt_dp (\"A1\" ,  2,  0)}"), 0, true, {}},
               {col("{|| KDR_41->SZKOLA}"), 0, false, {}}};
  d.conditions = {{false, col("{|| MAIN->NAZWISKO}"), "<", "\"H\""}};
  const std::string bytes = printReport(call.request(), d, 20, true);
  expectReviewed(bytes, "gen_zest.txt");
  EXPECT_NE(bytes.find("Technikum Mechaniczne"), std::string::npos);
  EXPECT_NE(bytes.find('\f'), std::string::npos);
}

// The same report as the composer prints it: the device chosen on the
// screen, its page length (20 lines) set by the device layer; both frames,
// both printer code pages. Every page repeats the title, its number and the
// column headings.
TEST_F(CatalogueTest, TheComposedReportOverPagesOfTheDevicesLength) {
  openReportTables();
  const reports::ReportCall call = hrReport();
  auto col = [&](std::string_view start) { return column(call.cat, start); };
  report::Definition d;
  d.title = "Pracownicy A - G";
  d.sort = 1;
  d.columns = {{col("{|| MAIN->NAZWISKO}"), 0, false, {}},
               {col("{|| MAIN->IMIE}"), 0, false, {}},
               {col("{|| pom_zas_1(MAIN->SL_DZIAL,1,"), 0, false, {}},
               {col("{|| odczyt_dp (\"A2\")}"), 0, true, {}}};
  d.conditions = {{false, col("{|| MAIN->NAZWISKO}"), "<", "\"H\""}};
  const struct {
    bool graphic;
    int p_pol;
    const char* file;
  } cases[] = {{true, 2, "report_p20_box_cp852.txt"},
               {true, 1, "report_p20_box_mazovia.txt"},
               {false, 2, "report_p20_plain_cp852.txt"},
               {false, 1, "report_p20_plain_mazovia.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path out = deviceToFile(136);
    rt().vars().declarePrivate("p_graf") = Value(c.graphic);
    rt().vars().declarePrivate("p_pol") = Value(c.p_pol);
    rt().device().setPageLines(20);
    report::Host h = host();
    const report::Request req = call.request();
    keys->script("Enter Enter");  // the file chosen, its name as it is
    ASSERT_TRUE(report::printThrough(h, req, d, false));
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_EQ(rt().vars().find("p_licz_wie")->num(), 20);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    expectReviewed(bytes, c.file);
    // one eject a page, the last page's too
    long pages = 0;
    for (std::size_t at = bytes.find("Strona: "); at != std::string::npos; at = bytes.find("Strona: ", at + 1)) ++pages;
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), pages);
    EXPECT_EQ(bytes.back(), '\f');
    EXPECT_NE(bytes.find("Strona: 2"), std::string::npos);
  }
}

// Every employee of the demo by name on pages of 13, 20, 27, 40, 64 and 66
// lines in both frames, read as paper: the surname, the first name, the
// division and two leave balances in days with their sums (the totals always
// with the last rows); the surname and the two balances summed in columns 3
// wide (a figure or a total too wide for its column shows the overflow mark,
// the frame stays closed); for the employees before "H", the surname with the
// employers and the first days of the employee's history, one history longer
// than a page (each employee's lines on one page when they fit on a page, a
// page an employee goes on to names him). A page too short for the heading,
// a row and the closing lines is refused before printing.
TEST_F(CatalogueTest, TheHrReportReadsAsPaperAtEveryPageLength) {
  openReportTables();
  const reports::ReportCall call = hrReport();
  auto col = [&](std::string_view start) { return column(call.cat, start); };
  const int surname = col("{|| MAIN->NAZWISKO}"), nominal = col("{|| MAIN_2->U_NOM_1 / gen_etat()"),
            left = col("{|| MAIN_2->U_BDP_1 / gen_etat()");
  const struct {
    const char* title;
    std::vector<report::ChosenColumn> columns;
    const char* totals;  // the sums as the totals line shows them, "|" a bar
  } kinds[] = {
      {"Urlopy",
       {{surname, 0, false, {}},
        {col("{|| MAIN->IMIE}"), 0, false, {}},
        {col("{|| pom_zas_1(MAIN->SL_DZIAL,1,"), 0, false, {}},
        {nominal, 0, true, {}},
        {left, 0, true, {}}},
       "1404.00| 1143.00|"},
      {"Urlopy", {{surname, 0, false, {}}, {nominal, 3, true, {}}, {left, 3, true, {}}}, "1404.00|***|"},
      {"Historia",
       {{surname, 0, false, {}}, {col("{|| KDR_50->H_ZAKL}"), 0, false, {}}, {col("{|| KDR_50->H_OD}"), 0, false, {}}},
       nullptr},
  };
  const report::Request req = call.request();
  const long employees = static_cast<long>(area("MAIN").recCount());
  ASSERT_EQ(employees, 60);
  // employee 1's history longer than a page of 20 lines
  dbf::Area& history = area("KDR_50");
  for (int i = 1; i <= 12; ++i) {
    history.appendBlank();
    history.put("nr_prac", Value("    1"));
    history.put("h_zakl", Value("Zakl`ad " + std::to_string(i)));
    history.put("h_od", Value(core::makeDate(1990 + i, 1, 1)));
    history.commit();
  }
  history.unlockAll();
  const std::regex date(R"(\d\d\.\d\d\.\d\d\d\d)");
  for (const auto& k : kinds) {
    report::Definition d;
    d.title = k.title;
    d.sort = 1;
    d.columns = k.columns;
    if (!k.totals) d.conditions = {{false, surname, "<", "\"H\""}};
    long count = employees;
    report::Host h = host();
    report::Env env{h.ctx, h.ws, nullptr};
    const int least = report::leastPageLength(env, req.catalogue, req.source, d);
    for (const bool graphic : {true, false}) {
      testkit::Paper paper = reportPaper(k.title, 0, graphic, d.columns.size());
      const std::string bar = paper.frame.v;
      if (!k.totals) {
        // an employee's further lines: an employer's first day, no surname
        paper.isRow = [bar, &date](std::string_view l) {
          if (l.rfind(bar, 0) != 0 || cells(l, bar).size() != 3) return false;
          const std::string name = firstCell(l, bar);
          return (!name.empty() && name != "Nazwisko" && name != "Razem") ||
                 std::regex_search(l.begin(), l.end(), date);
        };
        paper.recordName = [bar](std::string_view l) { return firstCell(l, bar); };
        // the employees and their lines, read off the printout without page ends
        const std::string whole = unpaged(req, d, graphic);
        for (const std::string& l : testkit::pageLines(whole)) {
          if (!paper.isRow(l)) continue;
          const std::string name = firstCell(l, bar);
          if (!name.empty()) paper.records.push_back({name, 0});
          ++paper.records.back().rows;
        }
        count = static_cast<long>(paper.records.size());
        ASSERT_GT(count, 10);
        EXPECT_GT(std::max_element(paper.records.begin(), paper.records.end(),
                                   [](const auto& a, const auto& b) { return a.rows < b.rows; })->rows, 12u);
      }
      for (const int lines : {13, 20, 27, 40, 64, 66}) {
        SCOPED_TRACE(std::string(k.title) + " with " + std::to_string(d.columns.size()) + " columns, " +
                     std::to_string(lines) + (graphic ? " lines, box frame" : " lines, plain frame"));
        messages.clear();
        const std::string bytes = printComposed(req, d, lines, graphic);
        if (lines < least) {
          EXPECT_EQ(bytes, "");
          EXPECT_EQ(messages, report::pageTooShort(least, lines));
          continue;
        }
        ASSERT_FALSE(bytes.empty());
        paper.pageLength = lines;
        EXPECT_EQ(testkit::paperFaults(bytes, paper), std::vector<std::string>{});
        EXPECT_NE(bytes.find("Liczba pozycji: " + std::to_string(count) + "\n"), std::string::npos);
        EXPECT_EQ(bytes.back(), '\f');
        if (!k.totals) continue;
        EXPECT_EQ(rowsOf(bytes, paper), employees);
        const std::size_t totals = bytes.find(bar + "Razem");
        ASSERT_NE(totals, std::string::npos);
        const std::string line = bytes.substr(totals, bytes.find('\n', totals) - totals);
        std::string sums = k.totals;
        for (std::size_t at = sums.find('|'); at != std::string::npos; at = sums.find('|', at + bar.size()))
          sums.replace(at, 1, bar);
        EXPECT_EQ(line.size() - line.find(sums), sums.size()) << line;
      }
    }
  }
}

// The surname and a leave balance in days in a column 3 characters wide:
// its heading takes 11 lines, and a page of 20 holds the title, the
// headings, a row and the closing lines. Such pages are printed as paper; a
// page of 19 is refused before anything is printed.
TEST_F(CatalogueTest, AHeadingTallerThanAShortPageIsPagedOrRefused) {
  openReportTables();
  const reports::ReportCall call = hrReport();
  auto col = [&](std::string_view start) { return column(call.cat, start); };
  report::Definition d;
  d.title = "Urlopy";
  d.sort = 1;
  d.columns = {{col("{|| MAIN->NAZWISKO}"), 0, false, {}}, {col("{|| MAIN_2->U_BDP_1 / gen_etat()"), 3, true, {}}};
  const report::Request req = call.request();
  EXPECT_EQ(report::wrapHeading(req.catalogue[static_cast<std::size_t>(d.columns[1].column - 1)].heading, 3).size(), 11u);
  {
    report::Host h = host();
    report::Env env{h.ctx, h.ws, nullptr};
    EXPECT_EQ(report::leastPageLength(env, req.catalogue, req.source, d), 20);
  }
  for (const bool graphic : {true, false}) {
    SCOPED_TRACE(graphic ? "box frame" : "plain frame");
    const std::string bytes = printComposed(req, d, 20, graphic);
    const testkit::Paper paper = reportPaper("Urlopy", 20, graphic, 2);
    EXPECT_EQ(testkit::paperFaults(bytes, paper), std::vector<std::string>{});
    EXPECT_EQ(rowsOf(bytes, paper), static_cast<long>(area("MAIN").recCount()));
    messages.clear();
    EXPECT_EQ(printComposed(req, d, 19, graphic), "");
    EXPECT_EQ(messages, report::pageTooShort(20, 19));
    EXPECT_EQ(messages, (std::vector<std::string>{"Strona wydruku ma za mal`o wierszy dla nagl`o`wka zestawienia:",
                                                  "potrzeba co najmniej 20, ustawiono 19."}));
  }
  // the engine itself refuses such a page before its first line
  report::Host h = host();
  report::Env env{h.ctx, h.ws, nullptr};
  StringSink sink;
  try {
    report::run(env, req.catalogue, req.source, d, {19, true}, sink);
    ADD_FAILURE() << "printed on a page too short";
  } catch (const core::ToldError& e) {
    EXPECT_EQ(core::errorText(e), "Strona wydruku ma za mal`o wierszy dla nagl`o`wka zestawienia: potrzeba co najmniej "
                                  "20, ustawiono 19.");
  }
  EXPECT_EQ(sink.out, "");
}

// A report wider than the page's line is told, with both widths, before the
// device is asked for: the clerk goes back (nothing printed) or on.
TEST_F(CatalogueTest, AReportWiderThanThePageIsToldBeforePrinting) {
  openReportTables();
  const reports::ReportCall call = hrReport();
  auto col = [&](std::string_view start) { return column(call.cat, start); };
  report::Definition d;
  d.title = "Szeroki";
  d.columns = {{col("{|| MAIN->NAZWISKO}"), 0, false, {}}, {col("{|| MAIN->IMIE}"), 0, false, {}}};
  const fs::path out = deviceToFile(30);
  report::Host h = host();
  const report::Request req = call.request();
  const int width = report::printedWidth(d, req.catalogue, req.source.lists);
  ASSERT_GT(width, 30);
  std::string seen;
  keys->then([&] { seen = screen(); }).script("N");
  EXPECT_FALSE(report::printThrough(h, req, d, false));
  EXPECT_NE(seen.find("Wydruk ma szerokość " + std::to_string(width) + " znaków,"), std::string::npos) << seen;
  EXPECT_NE(seen.find("a wiersz strony 30 znaków."), std::string::npos) << seen;
  EXPECT_FALSE(fs::exists(out));
  keys->script("T Enter Enter");  // on; the file, its name
  EXPECT_TRUE(report::printThrough(h, req, d, false));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(fs::exists(out));
  // as wide as the page: no question
  rt().vars().assign("_p_il_zn", Value(width));
  keys->script("Enter Enter");
  EXPECT_TRUE(report::printThrough(h, req, d, false));
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(CatalogueTest, TaxOfficeOfTheEmployeeOrBlanks) {
  openReportTables();
  dbf::Area& sk = area("SKARBOWY");
  sk.appendBlank();
  sk.put("nr_skarb", Value("1435"));
  sk.put("nazwa", Value("Urza`d Skarbowy Warszawa-Bielany"));
  sk.commit();
  sk.unlockAll();
  const Value office = sk.get("nr_skarb");
  dbf::Area& m2 = area("MAIN_2");
  m2.setOrder(1);
  ASSERT_TRUE(m2.seek(Value("    1")));
  ASSERT_TRUE(m2.lock());
  m2.put("nr_skarb", office);
  m2.commit();
  m2.unlockAll();
  EXPECT_EQ(reports::DAJ_US_SKARBOWY(app(), "    1", 1), core::PADR(sk.text("nazwa"), 35));
  EXPECT_EQ(reports::DAJ_US_SKARBOWY(app(), "    1", 2), std::string(35, ' '));
  EXPECT_EQ(reports::DAJ_US_SKARBOWY(app(), "99999", 1), std::string(35, ' '));
}

// Every column of both reports is written once: its block's text, compiled
// as a report text would be, gives what the block gives, employee by
// employee (an item whose column name holds a call is never run and its text
// names no function there is).
TEST_F(CatalogueTest, EveryColumnsTextGivesWhatItsBlockGives) {
  auto same = [](const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) return std::abs(a.num() - b.num()) < 1e-9;
    return a.debugString() == b.debugString();
  };
  auto check = [&](const reports::Catalogue& cat, const char* report) {
    std::size_t compared = 0;
    dbf::Area& m = area("MAIN");
    m.setOrder(1);
    for (m.goTop(); !m.eof(); m.skip()) {
      app().ws.select("MAIN");
      for (const Value& b : *cat.pola.arr()) {
        const std::string text = b.block()->text();
        if (text.find("->") == std::string::npos && text != "{|| space(20)}") continue;
        const Value native = expr::evalBlock(b);
        const Value compiled = expr::evalBlock(expr::evaluate(rt().context(), text));
        EXPECT_TRUE(same(native, compiled)) << report << " " << text << " of " << m.text("nr_prac") << ": "
                                            << native.debugString() << " / " << compiled.debugString();
        ++compared;
      }
    }
    EXPECT_GT(compared, 100u) << report;
  };
  openReportTables();
  const reports::ReportCall hr = hrReport();
  check(hr.cat, "GEN_ZEST");
  reports::Catalogue grouped;
  reports::PrzygTabGen(app(), grouped, "D  ", "1");
  check(grouped, "GEN_ZEST2");
}

// ---- the grouped report

class GroupedTest : public CatalogueTest {
protected:
  // the division dictionary made a leading one
  void leading(char letter) {
    dbf::Area& sl = area("SL");
    sl.setOrder(1);
    ASSERT_TRUE(sl.seek(Value(std::string(1, letter) + "  ")));
    ASSERT_TRUE(sl.lock());
    sl.put("wart", Value("   1"));
    sl.commit();
    sl.unlockAll();
  }
};

TEST_F(GroupedTest, TheCatalogueHasStatusItemsLeaveDaysAndSignatureSortedByHeading) {
  openReportTables(true);
  reports::Catalogue cat;
  reports::PrzygTabGen(app(), cat, "D  ", "1");
  const auto typy = texts(cat.typy), heads = texts(cat.naglowki), pola = texts(cat.pola), dzieci = texts(cat.dzieci);
  ASSERT_EQ(typy.size(), heads.size());
  ASSERT_EQ(pola.size(), heads.size());
  ASSERT_EQ(dzieci.size(), heads.size());
  // no multi-valued item gives a column
  EXPECT_EQ(indexOf(pola, "{|| KDR_40->OD_DNIA}"), pola.size());
  // the status list went into T_Glob as list 1
  EXPECT_EQ(rt().vars().find("T_Glob")->arr()->size(), 1u);
  const std::size_t status = indexOf(heads, core::PADR(" Status", 35));
  ASSERT_LT(status, heads.size());
  EXPECT_EQ(typy[status], "0S1");
  // a leave balance: hours and days
  const std::size_t hours = indexOf(heads, " Urlop biex`a`cy do pobrania (Godz) ");
  const std::size_t days = indexOf(heads, " Urlop biex`a`cy do pobrania (Dni) ");
  ASSERT_LT(hours, heads.size());
  ASSERT_LT(days, heads.size());
  EXPECT_EQ(pola[hours], "{|| MAIN_2  ->U_BDP_1    / 60 }");  // table and column as stored
  EXPECT_EQ(typy[hours], "0N102");
  EXPECT_EQ(pola[days], "{|| MAIN_2  ->U_BDP_1    / gen_etat() }");
  EXPECT_EQ(typy[days], "0N8 2");
  // the division dictionary (not leading): flag 1, the chosen kind in its width
  // a heading is the item's name as stored, blanks and all
  const std::size_t dzial = static_cast<std::size_t>(
      std::find_if(heads.begin(), heads.end(), [](const std::string& h) { return h.rfind(" Dzial` ", 0) == 0; }) -
      heads.begin());
  ASSERT_LT(dzial, heads.size());
  EXPECT_EQ(typy[dzial].substr(0, 2), "1C");
  EXPECT_NE(typy[dzial].find(";get_zas_1( chr(68), 1, "), std::string::npos) << typy[dzial];
  // payroll items
  EXPECT_EQ(typy[indexOf(pola, "{|| odczyt_dp (\"A2 \")}")], "0N122");
  EXPECT_EQ(core::numberOr(*rt().vars().find("maxfaceta")), 4);  // A2, C2 and prior service D1, D2
  // headings ascending, the signature among them
  for (std::size_t i = 1; i < heads.size(); ++i)
    EXPECT_LE(core::P_(heads[i - 1], core::CodePage::Cp852), core::P_(heads[i], core::CodePage::Cp852));
  EXPECT_LT(indexOf(heads, " Podpis"), heads.size());
}

TEST_F(GroupedTest, ALeadingDivisionDictionaryComesFirstAndShared) {
  openReportTables(true);
  leading('D');
  reports::Catalogue cat;
  reports::PrzygTabGen(app(), cat, "D  ", "4");
  const auto typy = texts(cat.typy), heads = texts(cat.naglowki), pola = texts(cat.pola);
  ASSERT_FALSE(heads.empty());
  EXPECT_EQ(core::ALLTRIM(heads[0]).substr(0, 5), "DZIAL");
  EXPECT_NE(heads[0].find(" - Dzial`y"), std::string::npos);
  EXPECT_EQ(typy[0].substr(0, 2), "1C");
  EXPECT_EQ(pola[0].rfind("{|| pom_zas_1(MAIN", 0), 0u) << pola[0];
  EXPECT_NE(pola[0].find("->SL_DZIAL  ,4,"), std::string::npos) << pola[0];
  // the item bound to it has no column of its own
  EXPECT_TRUE(std::none_of(heads.begin(), heads.end(), [](const std::string& h) { return h.rfind(" Dzial` ", 0) == 0; }));
}

TEST_F(GroupedTest, AnEmptyItemTableGivesSignatureThenStatus) {
  openReportTables(true);
  dbf::Area& dk = area("DANE_KD");
  dk.setFilter("kod_b == 999");
  reports::Catalogue cat;
  reports::PrzygTabGen(app(), cat, "D  ", "0");
  EXPECT_EQ(texts(cat.naglowki), (std::vector<std::string>{" Podpis", core::PADR(" Status", 35)}));
  dk.clearFilter();
}

TEST_F(GroupedTest, DictionaryTextKeepsSlownikFilterOrderAndRecord) {
  openReportTables(true);
  dbf::Area& sl = area("SL");
  sl.setOrder(2);
  sl.setFilter("LEFT(kod, 1) == 'D'");
  sl.goTop();
  sl.skip();
  const std::uint32_t rec = sl.recno();
  app().ws.select("MAIN");
  const std::string t = reports::POM_ZAS_1(app(), std::string(1, upgrade::demo::absenceDict) + "01", "1", 20);
  EXPECT_FALSE(core::TRIM(t).empty());
  EXPECT_EQ(sl.recno(), rec);
  EXPECT_EQ(sl.order(), 2);
  EXPECT_EQ(sl.filterText(), "LEFT(kod, 1) == 'D'");
  EXPECT_EQ(app().ws.current()->alias(), "MAIN");
  // a code that is not there leaves everything as it was too
  reports::POM_ZAS(app(), "ZZZ", true);
  EXPECT_EQ(sl.recno(), rec);
  sl.clearFilter();
}

TEST_F(GroupedTest, TheGroupedReportPrintsEmployeesUnderTheirDivision) {
  openReportTables(true);
  const auto divs = reports::divisionDictionaries(app());
  ASSERT_FALSE(divs.empty());
  EXPECT_EQ(divs[0].kod, "D  ");
  EXPECT_EQ(divs[0].field, "SL_DZIAL");
  reports::ReportCall call;
  reports::buildGenZest2(app(), divs[0], "1", call);
  EXPECT_EQ(area("SL").filterText(), "left( sl->kod, 1 ) == 'D' .and. !( right( sl->kod, 2 ) == '  ' )");
  // SL drives; the employees are its groups' rows, from the first column alone
  ASSERT_EQ(call.source.children.size(), 1u);
  EXPECT_TRUE(call.source.childRows);
  EXPECT_EQ(call.source.area, area("SL").number());
  EXPECT_EQ(call.source.children[0].alias, "main");
  EXPECT_EQ(call.source.children[0].childKey.block()->text(), "{|| main->SL_DZIAL}");
  EXPECT_EQ(call.source.children[0].motherKey.block()->text(), "{|| sl->kod}");
  EXPECT_EQ(call.initial.columns, (std::vector<report::ChosenColumn>{{1, 0, false, {}}}));
  EXPECT_EQ(call.extension, ".kd2");
  EXPECT_EQ(call.source.lists.arr()->size(), 1u);  // the status list
  const auto pola = texts(call.cat.pola);
  report::Definition d;
  d.title = "Wg dzial`o`w";
  d.sort = 2;
  const auto surname = std::find_if(pola.begin(), pola.end(), [](const std::string& t) {
    return t.find("->NAZWISKO") != std::string::npos;
  });
  ASSERT_NE(surname, pola.end());
  const auto heads = texts(call.cat.naglowki);
  const auto status = std::find(heads.begin(), heads.end(), core::PADR(" Status", 35));
  ASSERT_NE(status, heads.end());
  d.columns = {{static_cast<int>(surname - pola.begin()) + 1, 0, false, {}},
               {static_cast<int>(status - heads.begin()) + 1, 0, false, {}}};
  app().ws.select("SL");
  const std::string out = runReport(call.request(), d);
  EXPECT_NE(out.find("Go`rska"), std::string::npos) << out;
  EXPECT_NE(out.find("Michalska"), std::string::npos) << out;
  // the status by its name from the status list
  std::string employed;
  for (const Value& e : *app().get("tbl_stat").arr())
    if (e.str().compare(0, 3, "1  ") == 0) employed = core::TRIM(e.str());
  ASSERT_FALSE(employed.empty());
  EXPECT_NE(out.find(employed), std::string::npos) << out;
  area("SL").clearFilter();
}

// Surnames before "F" by division in the plain frame: the entries as group
// headings with their employees below, leave balances in hours and days.
TEST_F(GroupedTest, TheGroupedReportPrintsTheReviewedPages) {
  openReportTables(true);
  const auto divs = reports::divisionDictionaries(app());
  ASSERT_FALSE(divs.empty());
  reports::ReportCall call;
  reports::buildGenZest2(app(), divs[0], "1", call);
  auto col = [&](std::string_view start) { return column(call.cat, start); };
  report::Definition d;
  d.title = "Dzial`y";
  d.sort = 2;  // by code
  d.columns = {{col("{|| MAIN    ->NAZWISKO  }"), 0, false, {}},
               {col("{|| MAIN    ->IMIE      }"), 0, false, {}},
               {col("{|| MAIN_2  ->U_BDP_1    / 60 }"), 0, true, {}},
               {col("{|| MAIN_2  ->U_BDP_1    / gen_etat() }"), 0, true, {}}};
  d.conditions = {{false, col("{|| MAIN    ->NAZWISKO  }"), "<", "\"F\""}};
  app().ws.select("SL");
  const std::string bytes = printReport(call.request(), d, 0, false);
  area("SL").clearFilter();
  expectReviewed(bytes, "gen_zest2.txt");
  EXPECT_NE(bytes.find("ADM Administracja"), std::string::npos);
}

// Every division with its employees on pages of 13, 20, 27, 40, 64 and 66
// lines in both frames, read as paper: with the surname, the first name and
// two leave balances in days summed, and with the surname alone in a column 3
// wide, where a group's text takes many lines. Every word of every group
// stands in its lines, which stand inside the frame under a rule without
// joints into them; a page too short for the heading, the tallest group, a
// row and the closing lines is refused before printing.
TEST_F(GroupedTest, TheGroupedReportReadsAsPaperAtEveryPageLength) {
  openReportTables(true);
  const auto divs = reports::divisionDictionaries(app());
  ASSERT_FALSE(divs.empty());
  reports::ReportCall call;
  reports::buildGenZest2(app(), divs[0], "1", call);
  auto col = [&](std::string_view start) { return column(call.cat, start); };
  const int surname = col("{|| MAIN    ->NAZWISKO  }");
  // the divisions with employees, their texts as the groups' lines spell them
  std::set<std::string> employed;
  std::set<std::string> pieces;  // a surname's first three letters
  dbf::Area& m = area("MAIN");
  for (m.goTop(); !m.eof(); m.skip()) {
    employed.insert(m.text(divs[0].field));
    pieces.insert(core::P_(core::padRightDisplay(m.text("nazwisko"), 3), core::CodePage::Cp852));
  }
  std::vector<std::string> groups;
  dbf::Area& sl = area("SL");
  for (sl.goTop(); !sl.eof(); sl.skip())
    if (employed.count(sl.text("kod")))
      groups.push_back(
          core::P_(sl.text("skrot") + " " + sl.text("nazwa") + " " + sl.text("mnemo"), core::CodePage::Cp852));
  ASSERT_GE(groups.size(), 3u);
  const struct {
    std::vector<report::ChosenColumn> columns;
    const char* heading;  // the first line of the surname's heading
  } kinds[] = {
      {{{surname, 0, false, {}},
        {col("{|| MAIN    ->IMIE      }"), 0, false, {}},
        {col("{|| MAIN_2  ->U_NOM_1    / gen_etat() }"), 0, true, {}},
        {col("{|| MAIN_2  ->U_BDP_1    / gen_etat() }"), 0, true, {}}},
       "Nazwisko"},
      {{{surname, 3, false, {}}}, "Naz"},
  };
  app().ws.select("SL");
  const report::Request req = call.request();
  for (const auto& k : kinds) {
    report::Definition d;
    d.title = "Dzial`y";
    d.sort = 2;
    d.columns = k.columns;
    report::Host h = host();
    report::Env env{h.ctx, h.ws, nullptr};
    const int least = report::leastPageLength(env, req.catalogue, req.source, d);
    for (const bool graphic : {true, false}) {
      for (const int lines : {13, 20, 27, 40, 64, 66}) {
        SCOPED_TRACE(std::to_string(d.columns.size()) + " columns, " + std::to_string(lines) +
                     (graphic ? " lines, box frame" : " lines, plain frame"));
        messages.clear();
        const std::string bytes = printComposed(req, d, lines, graphic);
        if (lines < least) {
          EXPECT_EQ(bytes, "");
          EXPECT_EQ(messages, report::pageTooShort(least, lines));
          continue;
        }
        ASSERT_FALSE(bytes.empty());
        testkit::Paper paper = reportPaper("Dzia\x88y", lines, graphic, d.columns.size(), k.heading);
        const std::string bar = paper.frame.v;
        if (d.columns.size() == 1)
          paper.isRow = [&pieces, bar](std::string_view l) {
            return l.size() == 3 + 2 * bar.size() && l.rfind(bar, 0) == 0 &&
                   pieces.count(std::string(l.substr(bar.size(), 3)));
          };
        paper.groups = groups;
        EXPECT_EQ(testkit::paperFaults(bytes, paper), std::vector<std::string>{});
        const std::size_t count = bytes.find("Liczba pozycji: ");
        ASSERT_NE(count, std::string::npos);
        EXPECT_EQ(std::to_string(rowsOf(bytes, paper)), bytes.substr(count + 16, bytes.find('\n', count) - count - 16));
        const print::FrameChars& f = paper.frame;
        std::size_t groupLines = 0;
        for (const std::string& page : testkit::printedPages(bytes)) {
          const std::vector<std::string> l = testkit::pageLines(page);
          std::size_t width = 0;
          bool heading = true;  // the column headings, down to the rule under them
          for (std::size_t i = 2; i < l.size(); ++i) {
            if (l[i].rfind("Liczba", 0) == 0) continue;
            // every line of the table as wide as its top, closed by the frame
            if (i == 2) width = l[i].size();
            EXPECT_EQ(l[i].size(), width) << l[i];
            auto ends = [&](const std::string& e) { return l[i].compare(l[i].size() - e.size(), e.size(), e) == 0; };
            EXPECT_TRUE(ends(f.v) || ends(f.tRight) || ends(f.tr) || ends(f.br)) << l[i];
            if (heading) {
              heading = l[i].rfind(f.tLeft, 0) != 0;
              continue;
            }
            if (paper.isRow(l[i]) || l[i].rfind(f.v + "Razem", 0) == 0 || l[i].rfind(f.v, 0) != 0) continue;
            std::size_t bars = 0;
            for (std::size_t at = l[i].find(f.v); at != std::string::npos; at = l[i].find(f.v, at + 1)) ++bars;
            if (bars != 2) continue;
            // a group's line: a rule above it without joints down into it,
            // or the group's line before it
            ++groupLines;
            const std::string& above = l[i - 1];
            const bool rule = above.rfind(f.tLeft, 0) == 0 && above.find(f.cross) == std::string::npos;
            const bool before = above.rfind(f.v, 0) == 0 && !paper.isRow(above);
            EXPECT_TRUE(rule || before) << above << "\n" << l[i];
          }
        }
        EXPECT_GE(groupLines, 3u);
      }
    }
  }
  area("SL").clearFilter();
}

// Every division and employee on pages of 12 lines: each page's first line
// under the column headings is the line of the group its rows belong to, so
// a group that runs over a page end has its line again.
TEST_F(GroupedTest, AGroupOverAPageEndRepeatsItsLine) {
  openReportTables(true);
  const auto divs = reports::divisionDictionaries(app());
  ASSERT_FALSE(divs.empty());
  reports::ReportCall call;
  reports::buildGenZest2(app(), divs[0], "1", call);
  auto col = [&](std::string_view start) { return column(call.cat, start); };
  report::Definition d;
  d.title = "Dzial`y";
  d.sort = 2;
  d.columns = {{col("{|| MAIN    ->NAZWISKO  }"), 0, false, {}}, {col("{|| MAIN    ->IMIE      }"), 0, false, {}}};
  app().ws.select("SL");
  const std::string bytes = printReport(call.request(), d, 12, false);
  area("SL").clearFilter();
  const std::vector<std::string> pages = testkit::printedPages(bytes);
  ASSERT_GE(pages.size(), 3u) << bytes;
  auto bars = [](const std::string& l) { return std::count(l.begin(), l.end(), '|'); };
  std::string group;  // the group line in force
  std::size_t repeated = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::vector<std::string> lines = testkit::pageLines(pages[p]);
    // the title, an empty line, the top rule, the headings, the rule below
    ASSERT_GT(lines.size(), 5u) << pages[p];
    EXPECT_EQ(lines[3].rfind("|Nazwisko", 0), 0u) << pages[p];
    const std::string& first = lines[5];
    if (first.rfind("\\", 0) == 0) continue;  // the closing lines alone
    EXPECT_EQ(bars(first), 2) << "rows without their group\n" << pages[p];
    if (p > 0 && first == group) ++repeated;
    for (std::size_t i = 5; i < lines.size(); ++i)
      if (lines[i].rfind("|", 0) == 0 && bars(lines[i]) == 2) group = lines[i];
  }
  EXPECT_GE(repeated, 1u) << bytes;
}

}  // namespace

namespace {

class ReportOptions : public ReportsTest {
protected:
  // The screen's rows once the keys `before` are taken; `after` follows.
  void rowsAfter(const std::string& before, const std::string& after) {
    keys->script(before).then([this] { rows = con->screen().lines(); });
    keys->script(after);
  }
  // The screen cell where a text begins on a row; -1 when it is not there.
  int column(int row, std::string_view text) const {
    const std::string& l = rows.at(static_cast<std::size_t>(row));
    const std::size_t at = l.find(text);
    if (at == std::string::npos) return -1;
    return static_cast<int>(std::count_if(l.begin(), l.begin() + static_cast<long>(at),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  }
  std::vector<std::string> rows;
};

TEST_F(ReportOptions, TheHrReportOpensTheComposerAndClosesEverythingAfter) {
  bool composer = false;
  keys->script("").then([&] { composer = shows("Drukowanie zestawien` kadrowych i pl`acowych") || shows("zestawie"); });
  keys->script("Esc Esc Esc");
  const std::size_t before = rt().openSetCount();
  reports::GEN_ZEST(app());
  EXPECT_TRUE(composer) << screen();
  EXPECT_EQ(rt().openSetCount(), before);
  // the temporary order's file is gone
  for (const auto& e : fs::directory_iterator(hrDir())) EXPECT_NE(e.path().extension(), ".ntx") << e.path();
}

TEST_F(ReportOptions, TheGroupedReportAsksTheDivisionAndTheTextKind) {
  bool list = false, kinds = false, composer = false;
  std::string seen;
  keys->script("").then([&] { seen = screen(); list = shows("Wskax` sl`ownik podzial`u") || shows("podzia"); });
  keys->script("Enter").then([&] { seen = screen(); kinds = shows("Dla sl`ownika podzial`u drukowac`:") || shows("drukowa"); });
  keys->script("Enter").then([&] { composer = shows("zestawie"); });
  keys->script("Esc Esc Esc");
  const std::size_t before = rt().openSetCount();
  reports::GEN_ZEST2(app());
  EXPECT_TRUE(list) << seen;
  EXPECT_TRUE(kinds) << seen;
  EXPECT_TRUE(composer) << screen();
  EXPECT_EQ(rt().openSetCount(), before);
}

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The dictionaries are listed inside the window (rows 15 to 17 from column
// 19 for the demo's three); the window's frame stays whole.
TEST_F(ReportOptions, TheDivisionListLiesInsideItsWindow) {
  rowsAfter("", "Esc");
  reports::GEN_ZEST2(app());
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(column(18, "╚" + repeated("═", 44) + "╝"), 17) << rows[18];
  EXPECT_EQ(column(14, "║"), 17) << rows[14];
  EXPECT_EQ(rows[14].find("┌"), std::string::npos) << rows[14];
  EXPECT_EQ(column(15, "DZIAL"), 19) << rows[15];
  EXPECT_EQ(column(16, "ETAT"), 19) << rows[16];
  EXPECT_EQ(column(17, "KALEND"), 19) << rows[17];
}

// The grouped report's pick lists name their keys from their key tables,
// within the row, and each listed key acts.
TEST_F(ReportOptions, ThePickListsListTheirKeysAndEachActs) {
  std::vector<std::string> status, why;
  auto note = [&] {
    keys->then([&] {
      status.push_back(keys->line(ui::kStatusRow));
      const ui::KeyTable* t = ui->activeKeys();
      why.push_back(t ? ui::keyTableMismatch(*t, status.back()) : "no key table");
    });
  };
  // the division list, left with Esc
  note();
  keys->script("Down Esc");
  const std::size_t before = rt().openSetCount();
  reports::GEN_ZEST2(app());
  EXPECT_EQ(rt().openSetCount(), before);
  // the text kind: the moves, Enter, and Esc with its message
  const struct {
    const char* script;
    const char* kind;
  } cases[] = {{"Down Enter", "1"}, {"Down Down Up Enter", "1"}, {"Enter", "4"}, {"Esc F12", "0"}};
  for (const auto& c : cases) {
    note();
    keys->script(c.script);
    EXPECT_EQ(reports::SLPOLE(app()), c.kind) << c.script;
    EXPECT_TRUE(keys->scriptDone()) << c.script;
  }
  for (std::size_t i = 0; i < status.size(); ++i) {
    EXPECT_EQ(why[i], "") << status[i];
    EXPECT_EQ(ui::statusKeys(status[i]), (std::vector<std::string>{"↑↓", "Enter", "Esc"})) << status[i];
  }
  EXPECT_EQ(ui->activeKeys(), nullptr);
}

// The grouped report's composer starts with the catalogue's first column, once.
TEST_F(ReportOptions, TheGroupedReportStartsWithOneColumn) {
  rowsAfter("Enter Enter Enter", "Esc Esc Esc");
  reports::GEN_ZEST2(app());
  ASSERT_EQ(rows.size(), 25u);
  std::vector<std::string> columns;
  bool inList = false;
  for (const std::string& r : rows) {
    if (r.find("Nagłówek") != std::string::npos) {
      inList = true;
      continue;
    }
    if (!inList) continue;
    if (r.find("╚") != std::string::npos) break;
    const std::size_t a = r.find("║"), b = r.rfind("║");
    if (a == std::string::npos || b == a) continue;
    const std::string inner = core::ALLTRIM(r.substr(a + 3, b - a - 3));
    if (!inner.empty()) columns.push_back(inner);
  }
  EXPECT_EQ(columns.size(), 1u) << (columns.empty() ? std::string() : columns.front());
}

// The kinds of text are listed in rows 14 to 17 from column 23, inside a
// window whose frame holds its whole title.
TEST_F(ReportOptions, TheTextKindsLieInsideTheirWindow) {
  rowsAfter("", "Down Enter");
  EXPECT_EQ(reports::SLPOLE(app()), "1");
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(column(12, "╔ Dla słownika podziału drukować: ╗"), 19) << rows[12];
  EXPECT_EQ(column(18, "╚" + repeated("═", 33) + "╝"), 19) << rows[18];
  const char* labels[] = {"Skrót", "Nazwę", "Pełny opis", "Kod ZUS"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(column(14 + i, labels[i]), 23) << rows[static_cast<std::size_t>(14 + i)];
    EXPECT_EQ(column(14 + i, "║"), 19) << rows[static_cast<std::size_t>(14 + i)];
    EXPECT_EQ(column(14 + i, "│"), -1) << rows[static_cast<std::size_t>(14 + i)];
  }
}

}  // namespace

namespace {

class RightsTest : public CatalogueTest {};

TEST_F(RightsTest, BothReportsLeaveOutTheEmployeesTheOperatorMayNotSee) {
  ASSERT_NO_FATAL_FAILURE(limitOperator("KADRY", "D02"));
  ASSERT_TRUE(rt().login("KADRY", ""));
  openReportTables();
  reports::ReportCall hr;
  ASSERT_TRUE(reports::buildGenZest(app(), hr));
  const auto divs = reports::divisionDictionaries(app());
  ASSERT_FALSE(divs.empty());
  reports::ReportCall grouped;
  reports::buildGenZest2(app(), divs[0], "1", grouped);
  dbf::Area& m = area("MAIN");
  m.setOrder(1);
  int seen = 0, hidden = 0;
  for (m.goTop(); !m.eof(); m.skip()) {
    const bool mine = m.text("SL_DZIAL") == "D02";
    const Value a = expr::evalBlock(hr.source.rowFunction);
    const Value b = expr::evalBlock(grouped.source.childFunction);
    EXPECT_EQ(a.isString() && a.str() == "T", !mine) << m.text("nr_prac") << " " << m.text("SL_DZIAL") << " " << a.debugString();
    EXPECT_EQ(b.isString() && b.str() == "T", !mine) << m.text("nr_prac");
    (mine ? seen : hidden) += 1;
  }
  EXPECT_GT(seen, 0);
  EXPECT_GT(hidden, 0);
  area("SL").clearFilter();
}

}  // namespace

#include "zntest/child_station.hpp"

namespace {

// Another workstation with MAIN open: 'b' builds its birth-date order, 'c'
// walks it, 'r' removes it; each answers 'y' when it went well.
class BirthOrderStation : public zntest::ChildStation {
public:
  explicit BirthOrderStation(const fs::path& root)
      : ChildStation([root]() -> Answer {
          auto rt = testkit::stationRuntime(root, "MAIN", "S");
          return [rt](char c) {
            dbf::Area& m = *rt->workspace().find("MAIN");
            if (c == 'b') {
              const int n = reports::Rob_porz(*rt);
              return n == rt->INDEX_COUNT_("MAIN") + 1 && fs::exists(reports::birthOrderPath(*rt)) ? 'y' : 'n';
            }
            if (c == 'c') {
              m.setOrder(rt->INDEX_COUNT_("MAIN") + 1);
              long n = 0;
              for (m.goTop(); !m.eof(); m.skip()) ++n;
              return n == static_cast<long>(m.recCount()) ? 'y' : 'n';
            }
            reports::removeBirthOrder(*rt);
            return fs::exists(reports::birthOrderPath(*rt)) ? 'n' : 'y';
          };
        }) {}
};

class BirthOrderTest : public CatalogueTest {};

TEST_F(BirthOrderTest, TwoWorkstationsBuildAndRemoveTheirOwnOrders) {
  openReportTables();
  BirthOrderStation other(root);
  ASSERT_TRUE(other.ask('b'));
  EXPECT_EQ(reports::Rob_porz(rt()), rt().INDEX_COUNT_("MAIN") + 1);
  const fs::path mine = reports::birthOrderPath(rt());
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(mine.parent_path())) files += e.path().extension() == ".ntx";
  EXPECT_EQ(files, 2u);  // one per workstation
  reports::removeBirthOrder(rt());
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(other.ask('c'));  // the other's order is untouched
  EXPECT_TRUE(other.ask('r'));
  for (const auto& e : fs::directory_iterator(mine.parent_path())) EXPECT_NE(e.path().extension(), ".ntx");
}

}  // namespace

#include "shell/registry.hpp"
#include "shell/startup.hpp"

namespace {

// Every screen the console presents, for what is up only while a step works.
class FrameLog : public term::HeadlessBackend {
public:
  void present(const term::Screen& s) override {
    HeadlessBackend::present(s);
    frames.push_back(text());
  }
  bool anyShows(std::string_view t) const {
    return std::any_of(frames.begin(), frames.end(), [t](const std::string& f) { return f.find(t) != std::string::npos; });
  }
  std::vector<std::string> frames;
};

// A second ZUNTA on the fixture's directory whose screens are all kept.
class PassingWindows : public CatalogueTest {
protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    context::ProgramOptions po;
    po.runtime.root = root;
    po.runtime.settingsDir = upgrade::demo::settingsDir(root);
    log = new FrameLog;
    po.backend.reset(log);
    po.registerSubsystems = shell::registerFunctions;
    watched = std::make_unique<context::Program>(std::move(po));
    frame.emplace(watched->runtime().vars());
    shell::prepareRun(watched->app());
    auto& v = watched->runtime().vars();
    for (const char* n : {"dplac_kod", "dplac_kwota", "dplac_dlug", "T_Glob"}) v.declarePrivate(n) = Value::array();
    v.declarePrivate("maxfaceta") = Value(0);
    v.declarePrivate("kod_etat") = Value("");
    ASSERT_TRUE(watched->runtime().OPEN_SET_(
        " DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | BAZY_KD | DANE_KD | URLOPY | MAIN_2 | SKARBOWY ", "SSSSSSSSSS"));
    watched->runtime().workspace().find("DANEPLAC")->setOrder("DP_KOD");
  }
  void TearDown() override {
    reports::removeBirthOrder(watched->runtime());
    watched->runtime().CLOSE_SET_("DANEPLAC");
    frame.reset();
    watched.reset();
    CatalogueTest::TearDown();
  }
  std::string shown() { return watched->console().screen().dump(); }

  FrameLog* log = nullptr;  // owned by the program
  std::unique_ptr<context::Program> watched;
  std::optional<vars::Store::Frame> frame;
};

TEST_F(PassingWindows, TheBirthOrderIsBuiltUnderAProgressBarThatReachesTheEnd) {
  const std::string before = shown();
  const std::size_t first = log->frames.size();
  reports::Rob_porz(watched->runtime());
  ASSERT_GT(log->frames.size(), first + 2);
  EXPECT_NE(log->frames[first].find("Postęp operacji"), std::string::npos) << log->frames[first];
  EXPECT_TRUE(log->anyShows(" 100%"));
  EXPECT_EQ(shown(), before);
  // built once: a second call shows nothing
  const std::size_t again = log->frames.size();
  reports::Rob_porz(watched->runtime());
  EXPECT_EQ(log->frames.size(), again);
}

TEST_F(PassingWindows, TheGroupedCatalogueIsBuiltUnderTheWaitBox) {
  const std::string before = shown();
  reports::Catalogue cat;
  reports::PrzygTabGen(watched->app(), cat, "D  ", "1");
  EXPECT_GT(cat.size(), 2u);
  EXPECT_TRUE(log->anyShows("przygotowanie danych ..."));
  EXPECT_EQ(shown(), before);
}

}  // namespace
