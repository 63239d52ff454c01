// The smaller services, array files and the calls registered for them.
#include "suite/services.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <tuple>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "suite/earlier_file.hpp"
#include "zntest/child_process.hpp"
#include "expr/compiler.hpp"
#include "suite_fixture.hpp"
#include "zntest/child_station.hpp"

namespace {

using core::Value;
using suitetest::SuiteDir;
namespace fs = std::filesystem;

core::Date d(int y, int m, int day) { return core::makeDate(y, m, day); }

// The end day belongs to the period: 2024-01-01 to 2024-12-31 is one full year and 0 days, and one
// day more gives 1 and 1. From 29 February the year is complete on 28 February 2025, while ending
// on the 27th leaves 0 years and 365 days. An end before the start, or an empty start date, gives
// 0 and 0.
TEST(LataDni, EndDayCountsAndLeapDays) {
  struct Row {
    core::Date from, to;
    int years, days;
  } rows[] = {
      {d(2024, 1, 1), d(2024, 12, 31), 1, 0},   {d(2024, 1, 1), d(2025, 1, 1), 1, 1},
      {d(2024, 5, 10), d(2024, 5, 10), 0, 1},   {d(2024, 5, 10), d(2024, 5, 9), 0, 0},
      {d(2024, 2, 29), d(2025, 2, 28), 1, 0},   {d(2024, 2, 29), d(2025, 2, 27), 0, 365},
      {d(2024, 2, 29), d(2028, 2, 28), 4, 0},   {d(2023, 3, 1), d(2024, 2, 29), 1, 0},
      {d(2000, 6, 15), d(2026, 6, 13), 25, 364}, {core::Date{}, d(2024, 1, 1), 0, 0},
  };
  for (const auto& r : rows) {
    const suite::YearsDays yd = suite::LATA_DNI(r.from, r.to);
    EXPECT_EQ(yd.years, r.years) << core::DTOS(r.from) << "-" << core::DTOS(r.to);
    EXPECT_EQ(yd.days, r.days) << core::DTOS(r.from) << "-" << core::DTOS(r.to);
    EXPECT_LT(yd.days, 1000);
  }
}

TEST(Texts, SmallHelpers) {
  EXPECT_EQ(suite::STRZER(3, 2), "03");
  EXPECT_EQ(suite::STRZER(2026, 4), "2026");
  // A number that does not fit the width, and a negative one, comes out as stars rather than cut
  // short.
  EXPECT_EQ(suite::STRZER(123, 2), "**");
  EXPECT_EQ(suite::STRZER(-1, 2), "**");
  EXPECT_EQ(suite::NTOC(255, 16, 2), "FF");
  EXPECT_EQ(suite::NTOC(5, 2, 8, '0'), "00000101");
  EXPECT_EQ(suite::CHARREPL(";", "a;b;c", " "), "a b c");
  // The first argument is a set of characters, each replaced on its own: both the apostrophe and
  // the quote become an underscore.
  EXPECT_EQ(suite::CHARREPL("'\"", "'x\"", "_"), "_x_");
  EXPECT_EQ(suite::NUMAT(";", "a;b;;c"), 3);
  EXPECT_EQ(suite::NUMAT(";", ""), 0);
  EXPECT_EQ(suite::BEFORATNUM(";", "Nazwa;pracownika;x", 1), "Nazwa");
  EXPECT_EQ(suite::AFTERATNUM(";", "Nazwa;pracownika;x", 1), "pracownika;x");
  // Without a count the last separator is used, so only x remains; with 1, the line before, the
  // text is cut at the first one.
  EXPECT_EQ(suite::AFTERATNUM(";", "Nazwa;pracownika;x"), "x");
  // With no separator in the text, the part before is the whole text and the part after is empty.
  EXPECT_EQ(suite::BEFORATNUM(";", "bez", 1), "bez");
  EXPECT_EQ(suite::AFTERATNUM(";", "bez", 1), "");
  EXPECT_EQ(suite::FMEMORXPF("ZUNTA\\valdrim.mem"), "ZUNTA\\valdrim.xpf");
  // A dot in a folder name is not an extension: the .xpf is added at the end and a.b stays whole.
  EXPECT_EQ(suite::FMEMORXPF("a.b/mervo"), "a.b/mervo.xpf");
}

TEST(Texts, AscanExactComparesWholeValues) {
  const Value a = Value::array({Value("AB"), Value("A"), Value(1), Value("A")});
  // Positions count from 1 and 0 means not found. AB in place 1 does not match A, so the answer is
  // 2; a search starting at 3 finds the second A at 4.
  EXPECT_EQ(suite::ASCAN_EXACT(a, Value("A")), 2);
  EXPECT_EQ(suite::ASCAN_EXACT(a, Value("A"), 3), 4);
  EXPECT_EQ(suite::ASCAN_EXACT(a, Value(1)), 3);
  EXPECT_EQ(suite::ASCAN_EXACT(a, Value("")), 0);
  // A block is called with one element at a time, and the first element it answers true for is the
  // match, here the number in third place.
  const Value block(core::makeBlock([](std::span<Value> args) {
    return Value(args.size() == 1 && args[0].isNumber());
  }));
  EXPECT_EQ(suite::ASCAN_EXACT(a, block), 3);
}

// Holds the values most easily lost on the way to a file and back: a zero byte inside a text, a
// number with its own width and decimals, minus zero, infinity, an empty date, nil, an empty array
// and arrays within arrays. The text is given its length of 4, as a plain literal would end at the
// zero byte.
Value nested() {
  return Value::array({Value("staz`"), Value(std::string("a\0b\xFF", 4)), Value::number(12.5, 6, 2),
                       Value(-0.0), Value(std::numeric_limits<double>::infinity()), Value(core::makeDate(2024, 2, 29)),
                       Value(core::Date{}), Value(true), Value(), Value::array(),
                       Value::array({Value("x"), Value::array({Value(false), Value(3)})})});
}

// Compares two values part by part and goes down into arrays. Type and size are asserted first
// because the loop indexes both sides by the size of the first. A failed ASSERT leaves only the
// current call, so the levels above go on comparing.
void expectSame(const Value& a, const Value& b) {
  ASSERT_EQ(a.type(), b.type());
  if (a.isArray()) {
    ASSERT_EQ(a.arr()->size(), b.arr()->size());
    for (std::size_t i = 0; i < a.arr()->size(); ++i) expectSame((*a.arr())[i], (*b.arr())[i]);
  } else if (a.isNumber()) {
    // Minus zero equals zero under ==, so the sign is compared by itself. Width and decimals are
    // compared too, as they are kept with the number apart from its value.
    EXPECT_EQ(std::signbit(a.num()), std::signbit(b.num()));
    EXPECT_EQ(a.num(), b.num());
    EXPECT_EQ(a.numberInfo().width, b.numberInfo().width);
    EXPECT_EQ(a.numberInfo().dec, b.numberInfo().dec);
  } else {
    EXPECT_TRUE(a == b) << a.debugString() << " " << b.debugString();
  }
}

class ArrayFiles : public SuiteDir {};

TEST_F(ArrayFiles, RoundTripAndDamagedFilesRefused) {
  const std::string path = (root_ / "staz.stz").string();
  suite::ARYWRITE(path, nested());
  expectSame(suite::ARYREAD(path), nested());

  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Each shorter beginning of the file, from no bytes at all up to all but the last one, must be
  // refused.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_THROW(suite::arrayFromBytes(bytes.substr(0, cut)), core::FormatError) << cut;
  // One bit is flipped in each byte in turn, so a change is noticed wherever in the file it falls,
  // in the contents as well as in the parts around them.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string bad = bytes;
    bad[i] = static_cast<char>(bad[i] ^ 0x10);
    EXPECT_THROW(suite::arrayFromBytes(bad), core::FormatError) << i;
  }
  // A missing file is an IoError and not a FormatError, so callers can tell absent from damaged.
  EXPECT_THROW(suite::ARYREAD((root_ / "none.stz").string()), core::IoError);
  EXPECT_THROW(suite::arrayFileBytes(Value("not an array")), core::ArgumentError);
}

// A damaged array file is refused naming the file: what the clerk reads
// says which file it is.
TEST_F(ArrayFiles, ADamagedFileIsToldByName) {
  const std::string path = (root_ / "okres_1.ary").string();
  suite::ARYWRITE(path, nested());
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes[bytes.size() / 2] ^= 0x10;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  try {
    suite::ARYREAD(path);
    FAIL() << "read";
  } catch (const core::FormatError& e) {
    EXPECT_EQ(core::errorText(e), "Plik " + path + " jest uszkodzony !");
  }
}

// A file an earlier version left, applied once by its rule: taken aside
// before it is read, so that whatever fails after (its removal) never
// applies it again, and a second station finds none; not applied, it is
// put back; damaged, put back and named; one that cannot be taken aside
// is told by name and stays.
TEST_F(ArrayFiles, AnEarlierVersionsFileIsAppliedAtMostOnce) {
  namespace fio = core::fio;
  const std::string path = (root_ / "okres_1.ary").string();
  // Taking the file aside happens in the constructor, and the destructor puts it back unless
  // applied() was called. The returned text only says that the file was found and read; whether it
  // counts as applied is up to the parameter.
  auto applyOnce = [&](bool applied) {
    suite::EarlierFile file(path);
    if (!file) return std::string("none");
    expectSame(file.array(), nested());
    // a station that comes now finds none
    const std::string other = zntest::answerOf([&] { return suite::EarlierFile(path) ? "taken" : "none"; });
    // This must be asked while file is still alive: at the end of the lambda an unapplied file is
    // back under its own name, and another station would find it.
    EXPECT_EQ(other, "none");
    if (applied) file.applied();
    return std::string("applied");
  };
  // its removal failing: applied, never again
  suite::ARYWRITE(path, nested());
  {
    // The star lets the fault reach the name the file has while aside, which is the one to be
    // removed.
    fio::FaultScope f({fio::kUnlink, path + "*", 0, EIO});
    EXPECT_EQ(applyOnce(true), "applied");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(applyOnce(true), "none");
  // not applied: put back for the next try
  suite::ARYWRITE(path, nested());
  // Here the answer says applied although applied() was not called, so the file exists again once
  // the lambda has ended.
  EXPECT_EQ(applyOnce(false), "applied");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(applyOnce(true), "applied");
  EXPECT_EQ(applyOnce(true), "none");
  // cannot be taken aside: told with its name, left as it is
  suite::ARYWRITE(path, nested());
  {
    // The file is taken aside by a rename, so failing that makes the constructor throw. The lines
    // after it are not reached, and the file has not moved.
    fio::FaultScope f({fio::kRename, path, 0, EACCES});
    try {
      suite::EarlierFile file(path);
      FAIL() << "taken aside";
    } catch (const core::IoError& e) {
      EXPECT_EQ(core::errorText(e), "Brak prawa zapisu pliku " + path + " !");
    }
  }
  EXPECT_TRUE(fs::exists(path));
  // damaged: refused by name, and put back
  {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not an array file";
    // The constructor does not look at the contents; the damage comes to light in array(). The
    // block ends before the check that follows, as putting the file back is the work of the
    // destructor.
    suite::EarlierFile file(path);
    try {
      file.array();
      FAIL() << "read";
    } catch (const core::FormatError& e) {
      EXPECT_EQ(core::errorText(e), "Plik " + path + " jest uszkodzony !");
    }
  }
  EXPECT_TRUE(fs::exists(path));
}

// Two workstations saving the same array file at once: every save succeeds
// and a reader between them always finds one whole file or the other.
TEST_F(ArrayFiles, TwoStationsSavingAtOnceLeaveOneWholeFile) {
  const std::string path = (root_ / "staz.stz").string();
  // Makes 2000 rows of 40 equal letters, so that a file mixed from two saves shows as a row with
  // another letter or length.
  auto content = [](char tag) {
    core::Array rows;
    for (int i = 0; i < 2000; ++i) rows.push_back(Value(std::string(40, tag)));
    return Value::array(std::move(rows));
  };
  suite::ARYWRITE(path, content('a'));
  constexpr int kSaves = 80;
  auto saver = [&](char tag) {
    // The tag is captured by value because the call to saver is over before the station uses it;
    // path and content are locals of the test and outlive the stations. An exception cannot cross
    // to the parent process, so it is turned into the answer n.
    return [&, tag]() -> zntest::ChildStation::Answer {
      return [&, tag](char) {
        try {
          for (int i = 0; i < kSaves; ++i) suite::ARYWRITE(path, content(tag));
          return 'y';
        } catch (const std::exception&) {
          return 'n';
        }
      };
    };
  };
  zntest::ChildStation one(saver('b')), two(saver('c'));
  // both save at once while a third process reads
  const pid_t reader = ::fork();
  // The reader is a copy of the test process and must end by _exit, or it would go on with the
  // rest of the test. It counts bad reads and reports them by its exit code, since a failed
  // expectation in a child is not seen by the parent.
  if (reader == 0) {
    int bad = 0;
    for (int i = 0; i < 4 * kSaves; ++i) {
      try {
        const Value v = suite::ARYREAD(path);
        const char tag = (*v.arr())[0].str()[0];
        // Rows are compared with the letter of the first row: a whole file of a, b or c will do, a
        // mixture will not.
        for (const Value& row : *v.arr()) bad += row.str() != std::string(40, tag);
      } catch (const std::exception&) {
        ++bad;
      }
    }
    ::_exit(bad ? 1 : 0);
  }
  const pid_t first = ::fork();
  // The first station is asked from a process of its own, so that the second can be asked without
  // waiting for the first to finish its 80 saves.
  if (first == 0) ::_exit(one.ask('s') ? 0 : 1);
  EXPECT_TRUE(two.ask('s'));
  int st = 0;
  ::waitpid(first, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the other save failed";
  ::waitpid(reader, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a reader found a damaged file";
  // The saves must not leave files behind whose names begin with that of the array file and a dot.
  for (const auto& e : fs::directory_iterator(root_))
    EXPECT_FALSE(e.path().filename().string().starts_with("staz.stz.")) << e.path();
}

TEST_F(ArrayFiles, CalledByNameWithABackslashPathAndAMessageForADamagedFile) {
  makeSuite({});
  std::vector<std::string> shown;
  suite::RuntimeOptions o;
  o.root = root_;
  o.settingsDir = root_ / "settings";
  // Collects what the clerk would be shown, so that the test can tell whether the damaged file was
  // reported.
  o.message = [&](const std::vector<std::string>& l) { shown.insert(shown.end(), l.begin(), l.end()); };
  suite::Runtime rt(o);
  fs::create_directories(root_ / "zunta");
  const fs::path keep = fs::current_path();
  // The paths in the expressions are relative, so the current folder has to be the root. It
  // belongs to the whole process and is set back near the end for the tests that follow.
  fs::current_path(root_);
  expr::Context& ctx = rt.context();
  rt.vars().assign("tab", Value::array({Value::array({Value("a"), Value("b")})}));
  // ZUNTA with a backslash has to reach the folder zunta made above: the separator and the case
  // are both adapted.
  EXPECT_TRUE(expr::evaluate(ctx, "ARYWRITE('ZUNTA\\staz.stz', tab)").logical());
  EXPECT_TRUE(fs::exists(root_ / "zunta" / "staz.stz"));
  EXPECT_EQ(expr::evaluate(ctx, "ARYREAD('ZUNTA\\staz.stz')[1][2]").str(), "b");
  std::ofstream(root_ / "zunta" / "staz.stz", std::ios::binary | std::ios::app) << "x";
  // One byte too many makes the file damaged. Called by name, ARYREAD answers nil and shows a
  // message, where the direct call throws.
  EXPECT_TRUE(expr::evaluate(ctx, "ARYREAD('ZUNTA\\staz.stz')").isNil());
  EXPECT_FALSE(shown.empty());
  // The period 202603 splits into month 3, padded to 03, and year 2026, which together read
  // 032026.
  EXPECT_EQ(expr::evaluate(ctx, "STRZER(_MIESIAC(202603), 2) + STR(_ROK(202603), 4)").str(), "032026");
  EXPECT_EQ(expr::evaluate(ctx, "LATA_DNI(STOD('20240101'), STOD('20241231'))[1]").num(), 1);
  std::ofstream(root_ / "a.txt") << "jeden";
  std::ofstream(root_ / "b.txt") << "dwa";
  // The third argument allows replacing an existing target. b.txt is there already, so .F. refuses
  // and .T. copies; a missing source fails either way.
  EXPECT_FALSE(expr::evaluate(ctx, "COPYFILE('A.TXT', 'b.txt', .F.)").logical());
  EXPECT_TRUE(expr::evaluate(ctx, "COPYFILE('A.TXT', 'b.txt', .T.)").logical());
  EXPECT_FALSE(expr::evaluate(ctx, "COPYFILE('brak.txt', 'c.txt', .T.)").logical());
  fs::current_path(keep);
  std::ifstream in(root_ / "b.txt");
  std::string copied;
  in >> copied;
  EXPECT_EQ(copied, "jeden");
}

}  // namespace

namespace {

class PrinterQueue : public SuiteDir {};

TEST_F(PrinterQueue, QueueOfTheWorkstationsPrinterFromTheSettings) {
  makeSuite({});
  std::ofstream(root_ / "settings" / "BOREL.INI") << "[Default]\r\nQVR_LPT=2\r\n[printers]\r\nlpt2 = kadry-laser\r\n";
  suite::RuntimeOptions o;
  o.root = root_;
  o.settingsDir = root_ / "settings";
  suite::Runtime rt(o);
  // The queues are indexed by the number of the port, so lpt2 fills place 2 and leaves place 1
  // empty.
  EXPECT_EQ(rt.settings().printerQueues[2], "kadry-laser");
  EXPECT_EQ(rt.settings().printerQueues[1], "");
  rt.vars().assign("urzadzenie", Value(1));
  // Device 1 takes the port from QVR_LPT, here 2, and with it the queue named for lpt2.
  EXPECT_TRUE(expr::evaluate(rt.context(), "WYB_URZ()").logical());
  EXPECT_EQ(rt.vars().find("dev_lp")->num(), 2);
  EXPECT_EQ(rt.vars().find("dev_druk_lp")->str(), "kadry-laser");
}

// Lines per page from the printer section; 64 when missing or not a count.
// Choosing a device sets p_licz_wie, for every device alike.
TEST_F(PrinterQueue, PageLengthFromTheSettingsSetWhenADeviceIsChosen) {
  makeSuite({});
  const struct {
    const char* printers;
    int lines;
  } cases[] = {{"", 64}, {"PAGE_LINES=20\r\n", 20}, {"page_lines = 72\r\n", 72}, {"PAGE_LINES=0\r\n", 64},
               {"PAGE_LINES=dużo\r\n", 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printers);
    // The file is rewritten before each runtime is made, because the settings are read when the
    // runtime starts.
    std::ofstream(root_ / "settings" / "BOREL.INI") << "[Default]\r\nQVR_LPT=1\r\n[Printers]\r\n" << c.printers;
    suite::RuntimeOptions o;
    o.root = root_;
    o.settingsDir = root_ / "settings";
    suite::Runtime rt(o);
    EXPECT_EQ(rt.settings().pageLines, c.lines);
    for (int device : {1, 2, 3}) {
      // Set back to 0 so that the value checked below comes from this choice and not from the
      // device before.
      rt.vars().assign("p_licz_wie", Value(0));
      rt.vars().assign("urzadzenie", Value(device));
      rt.vars().assign("rap_file", Value((root_ / "x.txt").string()));
      EXPECT_TRUE(expr::evaluate(rt.context(), "WYB_URZ()").logical());
      EXPECT_EQ(rt.vars().find("p_licz_wie")->num(), c.lines) << device;
    }
  }
}

}  // namespace

namespace {

// Weeks belong to the year that holds their Thursday: Friday 2027-01-01 is still week 53 of 2026,
// and Monday 2024-12-30 is already week 1 of 2025. An empty date gives 0.
TEST(Dates, IsoWeek) {
  struct Row {
    core::Date d;
    int week;
  } rows[] = {{d(2026, 1, 1), 1}, {d(2027, 1, 1), 53}, {d(2024, 12, 30), 1}, {d(2021, 1, 3), 53},
              {d(2024, 3, 4), 10}, {core::Date{}, 0}};
  for (const auto& r : rows) EXPECT_EQ(suite::WEEK(r.d), r.week) << core::DTOS(r.d);
}

class Lookups : public SuiteDir {
protected:
  void SetUp() override {
    SuiteDir::SetUp();
    makeSuite({"STATUS", "URLOPY"});
    suite::RuntimeOptions o;
    o.root = root_;
    o.settingsDir = root_ / "settings";
    rt = std::make_unique<suite::Runtime>(o);
    ASSERT_TRUE(rt->OPEN_SET_("STATUS|URLOPY", "EE"));
    dbf::Area& st = *rt->workspace().find("STATUS");
    st.appendBlank();
    st.put("kod_stat", 2);
    st.put("nazwa_stat", "urlop macierzyn`ski");
    st.commit();
    dbf::Area& u = *rt->workspace().find("URLOPY");
    for (auto [kod, baza, pole, wyp] : {std::tuple{"U01", "MAIN_2", "U_NOM_1", true}, {"U02", "MAIN_2", "U_BP_1", false}}) {
      u.appendBlank();
      u.put("kod_sl", kod);
      u.put("n_bazy", baza);
      u.put("n_pola", pole);
      u.put("czy_wypocz", wyp);
      u.commit();
    }
    // Tables opened by one call are closed together. URLOPY is then opened alone, so the tests
    // start with STATUS closed and have to find it closed again.
    rt->CLOSE_SET_("STATUS");  // and URLOPY with it
    ASSERT_TRUE(rt->OPEN_SET_("URLOPY", "S"));
  }
  std::unique_ptr<suite::Runtime> rt;
};

TEST_F(Lookups, StatusNamesAndAnnualLeaveInBothForms) {
  expr::Context& ctx = rt->context();
  // STATUS is not open here, so NAME_ST has to open it and close it again by itself. An unknown
  // code gives an empty text.
  EXPECT_EQ(core::TRIM(expr::evaluate(ctx, "NAME_ST(2)").str()), "urlop macierzyn`ski");
  EXPECT_EQ(expr::evaluate(ctx, "NAME_ST(9)").str(), "");
  EXPECT_TRUE(expr::evaluate(ctx, "CZY_U_WYPOCZ('U01')").logical());
  EXPECT_FALSE(expr::evaluate(ctx, "CZY_U_WYPOCZ('U02')").logical());
  // With one argument the leave is looked up by its code, with two by table and field, without
  // regard to case. The table name must match as a whole: MAIN does not find MAIN_2.
  EXPECT_TRUE(expr::evaluate(ctx, "CZY_U_WYPOCZ('main_2', 'u_nom_1')").logical());
  EXPECT_FALSE(expr::evaluate(ctx, "CZY_U_WYPOCZ('main_2', 'u_bp_1')").logical());
  EXPECT_FALSE(expr::evaluate(ctx, "CZY_U_WYPOCZ('MAIN', 'U_NOM_1')").logical());
  // the tables are as they were: STATUS closed again, URLOPY still open
  EXPECT_EQ(rt->workspace().find("STATUS"), nullptr);
  EXPECT_NE(rt->workspace().find("URLOPY"), nullptr);
  // An empty selection lets the record through; one that cannot be compiled answers false and does
  // not throw.
  EXPECT_TRUE(suite::WYK_R_SELEKCJI(*rt, ""));
  EXPECT_TRUE(suite::WYK_R_SELEKCJI(*rt, "urlopy->czy_wypocz .OR. .T."));
  EXPECT_FALSE(suite::WYK_R_SELEKCJI(*rt, "1 +"));
  EXPECT_FALSE(suite::WYK_R_SELEKCJI(*rt, "DELSTRUCT('x')"));  // not callable from a stored text
}

TEST_F(Lookups, DelstructEmptiesOnlyDirectoriesBelowTheCurrentOne) {
  fs::create_directories(root_ / "rob" / "a" / "b");
  std::ofstream(root_ / "rob" / "a" / "b" / "x.txt") << "x";
  std::ofstream(root_ / "rob" / "y.txt") << "y";
  const fs::path keep = fs::current_path();
  fs::current_path(root_ / "rob" / "a");
  // From rob/a, the parent, the current folder, the root and an empty name are all refused, and
  // y.txt one level up must survive.
  EXPECT_FALSE(suite::DELSTRUCT(".."));
  EXPECT_FALSE(suite::DELSTRUCT("."));
  EXPECT_FALSE(suite::DELSTRUCT("/"));
  EXPECT_FALSE(suite::DELSTRUCT(""));
  EXPECT_TRUE(fs::exists(root_ / "rob" / "y.txt"));
  fs::current_path(root_);
  EXPECT_EQ(suite::E_DIRNAME(), fs::current_path().string());
  // ROB finds rob. Everything below it goes, nested folders included, but the folder itself stays.
  EXPECT_TRUE(suite::DELSTRUCT("ROB"));
  EXPECT_TRUE(fs::is_directory(root_ / "rob"));
  EXPECT_TRUE(fs::is_empty(root_ / "rob"));
  fs::current_path(keep);
}

}  // namespace
