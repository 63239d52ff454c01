/*
 * Builds the demo employer and checks that its data agree with one another: employees with their
 * dictionaries, working-time templates with the calendar, leave with the fraction of full time.
 * Tables are mostly read directly in record order; one test goes through the suite's runtime with
 * catalogue and indexes, another through Python as an independent reader. Further tests fix some
 * generated figures and make sure that a repeated build changes nothing, so a change to the
 * generator shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "core/dates.hpp"
#include "core/holidays.hpp"
#include "core/strings.hpp"
#include "suite/dictionaries.hpp"
#include "dbf/workspace.hpp"
#include "expr/registry.hpp"
#include "report/definition.hpp"
#include "suite/runtime.hpp"
#include "tree_testutil.hpp"
#include "upgrade/demo.hpp"
#include "vars/memfile.hpp"

using namespace upgrade;
using core::Value;
using treetest::trim;

namespace {

// The multi-valued categories the demo adds to the catalogue: HR periods of
// absence and the employment history.
const char* const kDemoCategories[] = {"KDR_40", "KDR_50"};

class Demo : public treetest::TempDir {
protected:
  // Workspace and key compiler end with this call, so the tables are closed before a test opens
  // them again in a workspace of its own.
  demo::Report build(const std::filesystem::path& root) {
    dbf::Workspace ws;
    KeyCompiler kc(ws);
    return demo::buildDemo(root, ws);
  }
  // Indexes stay off, so records come in file order. The result of findTable is used without a
  // check: the name must be one of the suite's tables, and the categories added by the demo are
  // opened by path instead.
  dbf::Area& open(dbf::Workspace& ws, std::string_view table) {
    ws.setAutoIndex(false);
    return ws.open(tableFile(dir_, *findTable(table)).string(), "", dbf::Share::Shared);
  }
  // A name that is not in the list gives an empty map, not an error; the comparison of the value
  // then fails in the test.
  std::map<std::string, Value> memVars(std::string_view file) {
    std::map<std::string, Value> out;
    for (const auto& m : zuntaMemFiles())
      if (m.name == file)
        for (auto& v : vars::readMemFile(memFile(dir_, m))) out[v.name] = v.value;
    return out;
  }
};

TEST_F(Demo, SampleEmployer) {
  auto rep = build(dir_);
  EXPECT_EQ(rep.stepsRun.size(), demo::demoSteps().size());
  dbf::Workspace ws;

  // Employees: MAIN and MAIN_2 one to one, a few dismissed, link columns filled.
  dbf::Area& m = open(ws, "MAIN");
  dbf::Area& m2 = open(ws, "MAIN_2");
  ASSERT_EQ(m.recCount(), static_cast<std::uint32_t>(demo::employeeCount));
  ASSERT_EQ(m2.recCount(), m.recCount());
  int dismissed = 0, n = 0;
  bool polishZ = false;
  std::set<std::string> surnames;
  // Both tables are moved together: record n of MAIN and record n of MAIN_2 must be the same
  // employee.
  for (m.goTop(), m2.goTop(); !m.eof(); m.skip(), m2.skip()) {
    ++n;
    // Numbers are right-aligned in 5 characters: employee 7 is four blanks and a 7.
    EXPECT_EQ(m.get("NR_PRAC").str(), std::string(5 - std::to_string(n).size(), ' ') + std::to_string(n));
    EXPECT_EQ(m2.get("NR_PRAC").str(), m.get("NR_PRAC").str());
    std::string surname = trim(m.get("NAZWISKO").str());
    surnames.insert(surname);
    polishZ = polishZ || surname.starts_with("Z`");
    EXPECT_FALSE(trim(m.get("IMIE").str()).empty());
    EXPECT_LT(m.get("DATA_UR").date(), m.get("DATA_ZATR").date());
    EXPECT_EQ(m2.get("DATA_UR").date(), m.get("DATA_UR").date());
    EXPECT_EQ(m2.get("NR_PESEL").str().size(), 11u);
    // A status of 0 or less means dismissed. Then a dismissal date after the hiring date is
    // required, and otherwise that date has to be empty.
    if (m.get("STATUS").num() <= 0) {
      ++dismissed;
      EXPECT_GT(m.get("DATA_ZWOL").date(), m.get("DATA_ZATR").date());
    } else {
      EXPECT_TRUE(m.get("DATA_ZWOL").date().empty());
    }
    // A link column holds a complete dictionary code, whose first character is the letter of the
    // dictionary.
    EXPECT_EQ(m.get("SL_ETAT").str()[0], demo::fractionDict);
    EXPECT_EQ(m.get("SL_KALEND").str()[0], demo::calendarDict);
    EXPECT_EQ(m.get("SL_DZIAL").str()[0], demo::divisionDict);
  }
  EXPECT_GE(dismissed, 3);
  EXPECT_LT(dismissed, 10);
  EXPECT_TRUE(polishZ);
  EXPECT_GT(surnames.size(), 40u);

  // Dictionaries: header rows, the fraction values, the roles and the function.
  dbf::Area& sl = open(ws, "SLOWNIK");
  std::map<std::string, std::string> skrot, wart;
  // Codes are 3 characters: the letter and a two-digit number, such as E01. The row with blanks in
  // place of the number is the header and carries the dictionary's name.
  for (sl.goTop(); !sl.eof(); sl.skip()) {
    skrot[sl.get("kod").str()] = trim(sl.get("skrot").str());
    wart[sl.get("kod").str()] = sl.get("wart").str();
    EXPECT_EQ(sl.get("ptrup1").str(), std::string(3, '\xFF'));
  }
  for (char letter : {demo::absenceDict, demo::attendanceDict, demo::divisionDict, demo::fractionDict,
                      demo::calendarDict})
    EXPECT_EQ(skrot.count(std::string(1, letter) + "  "), 1u) << letter;
  EXPECT_EQ(skrot["E  "], "ETAT");
  EXPECT_EQ(skrot["E01"], "1/1");
  EXPECT_EQ(wart["E01"], demo::wartBytes(1000));
  // Values are stored as thousandths in four bytes, lowest first: 1000 = 3 * 256 + 232, which is
  // E8 03 00 00. The length 4 must be given, because a string made from the literal alone would
  // end at the first zero byte.
  EXPECT_EQ(wart["E01"], std::string("\xE8\x03\0\0", 4));
  EXPECT_EQ(skrot["E05"], "1/2");
  EXPECT_EQ(wart["E05"], demo::wartBytes(500));
  EXPECT_EQ(wart["E03"], demo::wartBytes(750));
  EXPECT_GE(std::count_if(skrot.begin(), skrot.end(), [](auto& p) { return p.first[0] == 'A'; }), 10);

  dbf::Area& roles = open(ws, "KODY_NO");
  std::map<std::string, bool> role;
  for (roles.goTop(); !roles.eof(); roles.skip()) role[roles.get("kod").str()] = roles.get("czy_ob").logical();
  EXPECT_EQ(role, (std::map<std::string, bool>{{"A", false}, {"B", true}}));

  dbf::Area& fun = open(ws, "FUNCTION");
  fun.goTop();
  ASSERT_FALSE(fun.eof());
  EXPECT_EQ(trim(fun.get("fun_dict").str()), "ETAT");

  dbf::Area& st = open(ws, "STATUS");
  EXPECT_GE(st.recCount(), 2u);
  EXPECT_GE(open(ws, "DANEPLAC").recCount(), 10u);
  dbf::Area& op = open(ws, "UPR_OPER");
  std::set<int> levels;
  for (op.goTop(); !op.eof(); op.skip()) levels.insert(static_cast<int>(op.get("poziom").num()));
  EXPECT_EQ(levels, (std::set<int>{1, 2, 3}));

  // The symbols that name the dictionaries.
  auto pp = memVars("ZUNTA_pp");
  // The symbol is padded to 7 characters, unlike the trimmed name in the dictionary.
  EXPECT_EQ(pp["SYMBOL_ETA"].str(), "ETAT   ");
  EXPECT_EQ(pp["SYMBOL_OB"].str(), "B01");
  EXPECT_EQ(pp["SYMBOL_U_1"].str(), std::string(1, demo::absenceDict) + "01");  // the annual leave type
  EXPECT_EQ(memVars("ZUNTA_wz")["WZ_SL"].str(), "K  ");
  EXPECT_EQ(memVars("ZUNTA_pd")["_P_IL_ZN"].num(), 110);

  // HR data: items and data sets (the forms' documents), rows of both demo
  // categories, and the service-length and copy schemes.
  EXPECT_GE(open(ws, "DANE_KD").recCount(), 20u);
  EXPECT_GE(open(ws, "ZESTAWY").recCount(), 4u);
  // At least four data sets and one more row for each category the demo adds.
  EXPECT_GE(open(ws, "BAZY_KD").recCount(), 4u + std::size(kDemoCategories));
  // The category tables lie in the directory of BAZY_KD under their names in small letters.
  const auto hrDir = tableFile(dir_, *findTable("BAZY_KD")).parent_path();
  for (const char* name : kDemoCategories) {
    dbf::Area& k = ws.open((hrDir / (core::LOWER(name) + ".dbf")).string(), "", dbf::Share::Shared);
    EXPECT_GT(k.recCount(), 0u) << name;
  }
  for (const char* scheme : {"staz.stz", "sch_prze.stz"})
    EXPECT_TRUE(std::filesystem::exists(suitePath(dir_, "ZUNTA") / scheme)) << scheme;

  auto settings = suite::WorkstationSettings::read(demo::settingsDir(dir_));
  EXPECT_EQ(settings.QOXOPERATOR, "ADMIN");
  EXPECT_EQ(settings.QVR, 1);
}

// The suite layer opens the demo through its catalogue, with the indexes.
TEST_F(Demo, OpensThroughTheSuiteCatalogue) {
  build(dir_);
  suite::RuntimeOptions o;
  o.root = dir_;
  o.settingsDir = demo::settingsDir(dir_);
  suite::Runtime rt(o);
  EXPECT_EQ(rt.settings().QOXOPERATOR, "ADMIN");
  // The catalogue holds the suite's own tables and the two categories, and nothing else. Together
  // with the loops below this also excludes duplicates.
  EXPECT_EQ(rt.catalogue().entries().size(), allTables().size() + std::size(kDemoCategories));
  for (const char* name : kDemoCategories) {
    const suite::CatalogueEntry* e = rt.catalogue().find(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(std::filesystem::path(rt.catalogue().tableFile(*e)).parent_path(),
              tableFile(dir_, *findTable("BAZY_KD")).parent_path())
        << name;
    ASSERT_TRUE(rt.OPEN_SET_(name, "S")) << name;
    EXPECT_EQ(rt.INDEX_COUNT_(name), 1) << name;
    rt.CLOSE_SET_(name);
  }
  for (const auto& t : allTables()) {
    const suite::CatalogueEntry* e = rt.catalogue().find(t.name);
    ASSERT_NE(e, nullptr) << t.name;
    EXPECT_EQ(std::filesystem::path(rt.catalogue().tableFile(*e)), tableFile(dir_, t)) << t.name;
    ASSERT_TRUE(rt.OPEN_SET_(t.name, "S")) << t.name;
    EXPECT_EQ(rt.INDEX_COUNT_(t.name), static_cast<int>(e->tags.size())) << t.name;
    // A table is opened by its name but closed by its alias, and the two can differ: SLOWNIK is
    // found as SL further down.
    rt.CLOSE_SET_(t.alias);
  }
  EXPECT_EQ(rt.PATH_TO_DBF_("KODY_NO"), "ZUNTA\\");

  // One letter of the second argument for each table of the list, in the same order.
  ASSERT_TRUE(rt.OPEN_SET_("MAIN | MAIN_2 | SLOWNIK", "SSS"));
  dbf::Area& m = *rt.workspace().find("MAIN");
  ASSERT_TRUE(m.setOrder("MAINPRAC"));
  // The key has to be given as stored, right-aligned in 5 characters; "42" alone is a different
  // key.
  EXPECT_TRUE(m.seek(Value("   42")));
  EXPECT_EQ(m.get("NR_PRAC").str(), "   42");
  ASSERT_TRUE(m.setOrder("SL_ETAT"));
  EXPECT_TRUE(m.seek(Value("E01")));
  dbf::Area& sl = *rt.workspace().find("SL");
  ASSERT_TRUE(sl.setOrder("SLSKROT"));
  // Found through the name ETAT, the record is the dictionary's header, whose code is the letter
  // and two blanks.
  EXPECT_TRUE(sl.seek(Value("ETAT")));
  EXPECT_EQ(sl.get("kod").str(), "E  ");
  rt.CLOSE_SET_("MAIN");

  // The name is accepted in small letters, although the operator is written ADMIN in the settings.
  EXPECT_TRUE(rt.login("admin", ""));
  EXPECT_EQ(rt.QOXUPRAWN(), 3);
  EXPECT_TRUE(rt.login("KADRY", "cokolwiek"));
  EXPECT_EQ(rt.QOXUPRAWN(), 2);
  EXPECT_FALSE(rt.login("NIKT", ""));
}

// The templates' nominal figures are those of their days; a holiday on a
// Saturday gives another day off (December 2026: 160 h, the year 2026:
// 2,008 h); the additional position has no hours.
TEST_F(Demo, TemplatesGiveTheLegalWorkingTime) {
  build(dir_);
  dbf::Workspace ws;
  dbf::Area& wz = open(ws, "WZORCE");
  std::map<std::pair<int, std::string>, std::string> december;
  for (wz.goTop(); !wz.eof(); wz.skip())
    december[{static_cast<int>(wz.get("rok").num()), wz.get("nr_wz").str()}] = wz.get("mies_12").str();
  EXPECT_EQ(december.size(), 6u);
  const std::string dec2026 = december[std::make_pair(2026, std::string("  1"))];
  // The string has one character for each day, counted from 0, so index 27 is the 28th; '1' marks
  // a day off.
  EXPECT_EQ(dec2026[27], '1');  // Monday 28.12, for Saturday 26.12
  EXPECT_EQ(dec2026, demo::daysOfMonth(12, 2026));
  dbf::Area& g = open(ws, "WZ_GODZ");
  std::map<std::string, double> year2026;
  for (g.goTop(); !g.eof(); g.skip()) {
    const int rok = static_cast<int>(g.get("rok").num()), mies = static_cast<int>(g.get("mies").num());
    SCOPED_TRACE(std::to_string(rok) + "/" + std::to_string(mies) + " " + g.get("nr_wz").str());
    double minutes = 0;
    int days = 0;
    // The record has 31 day fields whatever the month; those beyond its end must add neither
    // minutes nor days, or the sums below would not agree.
    for (int d = 1; d <= 31; ++d) {
      const double m = g.get("dzien_" + std::to_string(d)).num();
      minutes += m;
      if (m > 0) ++days;
    }
    EXPECT_EQ(g.get("nom_godz").num(), minutes / 60);
    EXPECT_EQ(g.get("nom_dni").num(), days);
    if (rok == 2026) year2026[g.get("nr_wz").str()] += g.get("nom_godz").num();
    // December 2026 has 23 weekdays; without the 24th, the 25th and the 28th, 20 days of 8 hours
    // remain.
    if (rok == 2026 && mies == 12) { EXPECT_EQ(g.get("nom_godz").num(), 160); }
  }
  // 2,008 hours are 251 days of 8 hours, the same for both templates.
  EXPECT_EQ(year2026, (std::map<std::string, double>{{"  1", 2008}, {"  2", 2008}}));
  dbf::Area& g2 = open(ws, "WZ_GODZ2");
  for (g2.goTop(); !g2.eof(); g2.skip()) EXPECT_EQ(g2.get("nom_godz").num(), 0);
  // the days off: one for each Saturday holiday of the year
  struct Case {
    // Each is the next free weekday after a holiday on a Saturday. Usually this is the Monday:
    // 15.8.2026 gives 17.8. After 1.5.2027 the Monday is itself the holiday of 3 May, so the day
    // off moves on to Tuesday the 4th.
    int d, m, y;
  } moved[] = {{5, 5, 2025}, {3, 11, 2025}, {17, 8, 2026}, {28, 12, 2026}, {4, 5, 2027}, {27, 12, 2027}};
  for (const Case& c : moved) {
    EXPECT_EQ(demo::daysOfMonth(c.m, c.y)[static_cast<std::size_t>(c.d - 1)], '1') << c.d << "." << c.m << "." << c.y;
    // The general calendar must not have these days, which proves that the demo adds them itself.
    EXPECT_EQ(core::DAJ_ZAW(c.m, c.y)[static_cast<std::size_t>(c.d - 1)], '0') << c.d << "." << c.m << "." << c.y;
  }
}

// Extra hours count no days of their own, so the total X06 = X01 + X02 has
// the days worked; balances and vacation postings follow the employee's
// fraction of full time (7/8: 182 h a year, 7 h a day).
TEST_F(Demo, MonthlyDaysAndVacationsFollowTheEmployee) {
  build(dir_);
  dbf::Workspace ws;
  dbf::Area& v = open(ws, "EW_MIES");
  int records = 0;
  for (v.goTop(); !v.eof(); v.skip(), ++records) {
    EXPECT_EQ(v.get("D02").num(), 0);
    EXPECT_EQ(v.get("D06").num(), v.get("D01").num());
    EXPECT_LE(v.get("D06").num() + v.get("D03").num() + v.get("D04").num(), v.get("D05").num()) << v.get("nr_prac").str();
  }
  EXPECT_GT(records, 40);
  std::map<std::string, double> wart;
  dbf::Area& sl = open(ws, "SLOWNIK");
  // The stored value is in thousandths: 875 / 1000.0 = 0.875. This and the other eighths are exact
  // in a double, so they can be compared for equality.
  for (sl.goTop(); !sl.eof(); sl.skip()) wart[sl.get("kod").str()] = suite::wartValue(sl.get("wart").str()) / 1000.0;
  std::map<std::string, double> fraction;
  dbf::Area& m = open(ws, "MAIN");
  // Resolves each employee's link to the fraction in the dictionary. An unknown code would give 0
  // and make the comparisons below fail.
  for (m.goTop(); !m.eof(); m.skip()) fraction[m.get("NR_PRAC").str()] = wart[m.get("SL_ETAT").str()];
  EXPECT_EQ(fraction["    6"], 0.875);
  dbf::Area& m2 = open(ws, "MAIN_2");
  for (m2.goTop(); !m2.eof(); m2.skip()) {
    const std::string nr = m2.get("NR_PRAC").str();
    // Employees without an annual entitlement have nothing to compare.
    if (m2.get("U_NOM_1").num() == 0) continue;
    // Kept in minutes: 26 days * 480 * 0.875 = 10,920 minutes, or 182 hours, for employee 6.
    EXPECT_EQ(m2.get("U_NOM_1").num(), 26 * 480 * fraction[nr]) << nr;
    // The remainder must be 0, so the balance is a whole number of the employee's own days, 420
    // minutes each at 7/8.
    EXPECT_EQ(std::fmod(m2.get("U_BP_1").num(), 480 * fraction[nr]), 0) << nr;
  }
  dbf::Area& r = open(ws, "CZAS_P");
  int vacationDays = 0;
  for (r.goTop(); !r.eof(); r.skip())
    if (r.get("kod").str() == std::string(1, demo::absenceDict) + "01") {
      ++vacationDays;
      EXPECT_EQ(r.get("l_godz").num(), 480 * fraction[r.get("nr_prac").str()]) << r.get("nr_prac").str();
    }
  // Without a single leave posting the loop above would check nothing and still pass.
  EXPECT_GT(vacationDays, 0);
  EXPECT_EQ(fraction.count("    6"), 1u);
}

// The daily time card starts from the demo's saved layout: the entries with
// their start, end and hours (the card's columns 4 to 6).
TEST_F(Demo, TheDailyCardStartsWithTheHours) {
  build(dir_);
  expr::Registry reg;
  std::string why;
  const auto d = report::DefinitionStore(suitePath(dir_, "ZUNTA"), ".DCP")
                     .load(report::kStartingDefinition, reg, {10, 1}, &why);
  // When the definition can't be loaded, why tells the reason; the test stops, since d is used
  // next.
  ASSERT_TRUE(d) << why;
  std::vector<int> columns;
  for (const auto& c : d->columns) columns.push_back(c.column);
  EXPECT_EQ(columns, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The random figures are drawn in one order whatever the compiler: these
// are the same from every build.
TEST_F(Demo, TheSameFiguresFromEveryCompiler) {
  build(dir_);
  dbf::Workspace ws;
  dbf::Area& m2 = open(ws, "MAIN_2");
  std::vector<std::string> pesel;
  for (m2.goTop(); !m2.eof() && pesel.size() < 3; m2.skip()) pesel.push_back(m2.get("NR_PESEL").str());
  // The figures depend on the order of the random draws, so one more draw earlier in the generator
  // changes them. They start with the date of birth: 820701 is 1 July 1982, and in 002831 the
  // month 28 is 8 + 20, which stands for the years from 2000, hence 31 August 2000.
  EXPECT_EQ(pesel, (std::vector<std::string>{"82070189805", "00283151981", "91042900904"}));
  dbf::Area& k = ws.open((tableFile(dir_, *findTable("BAZY_KD")).parent_path() / "kdr_40.dbf").string(), "",
                         dbf::Share::Shared);
  k.goTop();
  ASSERT_FALSE(k.eof());
  EXPECT_EQ(core::DTOS(k.get("od_dnia").date()), "20250110");
}

TEST_F(Demo, SameOnEveryRunAndNothingRedone) {
  build(dir_ / "a");
  build(dir_ / "b");
  auto body = [](const std::string& s) { return s.substr(4); };  // after the header's date of last change
  for (const char* f : {"mervo/main.dbf", "mervo/main_2.dbf", "mervo/slownik.dbf", "mervo.dbn"})
    EXPECT_EQ(body(slurp(dir_ / "a" / f)), body(slurp(dir_ / "b" / f))) << f;

  std::string before = slurp(dir_ / "a" / "mervo/main.dbf");
  // The second build on the same root finds its work done: no step runs and no table is created.
  // The file is then compared in full, date in the header included.
  auto rep = build(dir_ / "a");
  EXPECT_TRUE(rep.stepsRun.empty());
  EXPECT_TRUE(rep.tree.tablesCreated.empty());
  EXPECT_EQ(slurp(dir_ / "a" / "mervo/main.dbf"), before);
}

// Every table of the demo opens in python3-dbf, and the catalogue read there
// lists every table with its directory, tags and keys.
TEST_F(Demo, PythonReadsEveryTableAndTheCatalogue) {
  if (!havePythonDbf()) GTEST_SKIP() << "/usr/bin/python3 with the dbf module is not installed";
  auto root = dir_ / "demo";
  build(root);
  // The script opens both copies by bare name, so it relies on dir_ being its working directory.
  std::filesystem::copy_file(catalogueFile(root), dir_ / "catalogue.dbf");
  std::filesystem::copy_file(directoryListFile(root), dir_ / "dirs.dbf");
  // Each path is quoted and followed by a comma; Python accepts the comma after the last one.
  std::ostringstream files;
  for (const auto& t : allTables()) files << "'" << tableFile(root, t).string() << "',";
  // The script is cut in two at the list so that the paths can be put in. A directory number of 2
  // or more points to the list from its start (n - 2); a smaller one means the root, shown as
  // empty. The sign of the number is ignored.
  std::string out = python(R"(import dbf
# Character fields wider than 255 keep the high byte of the width in the decimals byte.
def table(name):
    t = dbf.Table(name, dbf_type='clp')
    t.open(dbf.READ_ONLY)
    return t
for f in [)" + files.str() + R"(]:
    t = table(f)
    for r in t:
        pass
    t.close()
dirs = [r.path_text.strip() for r in table('dirs.dbf')]
for r in table('catalogue.dbf'):
    n = abs(int(r.base_path))
    d = dirs[n - 2] if n >= 2 else ''
    print('%s;%s;%s;%s' % (r.base_name.strip(), d, r.index_name.strip(), r.index_key.strip()))
)");
  std::ostringstream want;
  for (const auto& t : allTables()) {
    std::string tags = indexNames(t.tags), keys = indexKeys(t.tags);
    // MAIN has three more indexes than its definition lists, one for each link to a dictionary the
    // demo fills.
    if (t.name == "MAIN") {
      tags += "|SL_DZIAL|SL_ETAT|SL_KALEND";
      keys += "|SL_DZIAL|SL_ETAT|SL_KALEND";
    }
    want << t.name << ";" << t.dir << ";" << tags << ";" << keys << "\n";
  }
  // The categories come last in the catalogue, each with one tag named like the table. As the
  // outputs are compared as text, the order of the rows counts too.
  for (const char* name : kDemoCategories) want << name << ";ZUNTA\\;" << name << ";nr_prac\n";
  EXPECT_EQ(out, want.str());
}

}  // namespace
