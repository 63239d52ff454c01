// Files written here open in python3-dbf and files written by it open here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "dbf/workspace.hpp"
#include "testutil.hpp"

using core::Value;

namespace {

class Interop : public dbftest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "/usr/bin/python3 with the dbf module is not installed";
  }
  std::string python(const std::string& script) {
    const auto sp = path("script.py");
    spit(sp, script);
    std::string cmd = "cd '" + dir_.string() + "' && /usr/bin/python3 script.py 2>&1";
    std::string out;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return "popen failed";
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int rc = ::pclose(f);
    if (rc != 0) out = "FAILED: " + out;
    return out;
  }
};

TEST_F(Interop, PythonReadsOurTable) {
  dbf::Table::create(path("ours.dbf"), {{"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 9, 2}, {"BORN", 'D', 8, 0},
                                        {"ACTIVE", 'L', 1, 0}, {"NOTE", 'M', 10, 0}, {"CNT", 'N', 5, 0}});
  {
    dbf::Workspace ws;
    dbf::Area& a = ws.open(path("ours.dbf"), "", dbf::Share::Exclusive);
    a.appendBlank();
    a.put("NAME", Value("Kowalski"));
    a.put("AMOUNT", Value(-1234.565));
    a.put("BORN", Value(core::Date{dbf::julianDay(1999, 12, 31)}));
    a.put("ACTIVE", Value(true));
    a.put("NOTE", Value(std::string(700, 'n') + "|end"));
    a.put("CNT", Value(42));
    a.appendBlank();
    a.put("NAME", Value("Deleted"));
    a.deleteRecord();
    a.appendBlank();
  }
  std::string out = python(R"(import dbf
t = dbf.Table('ours.dbf')
t.open(dbf.READ_ONLY)
for r in t:
    print(repr(r.name.rstrip()), repr(r.amount), repr(r.born), repr(r.active), len(r.note or ''), (r.note or '')[-4:], repr(r.cnt), dbf.is_deleted(r))
)");
  EXPECT_EQ(out,
            "'Kowalski' -1234.57 datetime.date(1999, 12, 31) True 704 |end 42 False\n"
            "'Deleted' None None None 0  None True\n"
            "'' None None None 0  None False\n");
}

TEST_F(Interop, WeReadPythonTable) {
  std::string out = python(R"(import dbf, datetime
t = dbf.Table('py.dbf', 'name C(10); amount N(8,2); born D; active L; note M; wide C(254)', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Nowak', 1234.56, datetime.date(2024, 2, 29), True, 'memo ' * 200, 'w' * 254))
t.append(('Zero', -5.5, None, False, '', ''))
t.append(('Gone', 1, None, None, 'x', ''))
dbf.delete(t[2])
t.close()
print('ok')
)");
  ASSERT_EQ(out, "ok\n");
  dbf::Workspace ws;
  dbf::Area& a = ws.open(path("py.dbf"), "", dbf::Share::Shared);
  EXPECT_EQ(a.recCount(), 3u);
  a.goTop();
  EXPECT_EQ(a.get("NAME").str(), "Nowak     ");
  EXPECT_DOUBLE_EQ(a.get("AMOUNT").num(), 1234.56);
  EXPECT_EQ(a.get("BORN").date().jd, dbf::julianDay(2024, 2, 29));
  EXPECT_TRUE(a.get("ACTIVE").logical());
  EXPECT_EQ(a.get("NOTE").str().size(), 1000u);
  EXPECT_EQ(a.get("WIDE").str(), std::string(254, 'w'));
  a.skip();
  EXPECT_DOUBLE_EQ(a.get("AMOUNT").num(), -5.5);
  EXPECT_TRUE(a.get("BORN").date().empty());
  EXPECT_FALSE(a.get("ACTIVE").logical());
  EXPECT_EQ(a.get("NOTE").str(), "");
  a.skip();
  EXPECT_TRUE(a.eof());  // the deleted record is hidden
  a.goTo(3);
  EXPECT_TRUE(a.deleted());
  EXPECT_EQ(a.get("NOTE").str(), "x");
  // And a record we add is read back by python.
  ws.close(a.number());
  dbf::Area& b = ws.open(path("py.dbf"), "", dbf::Share::Exclusive);
  b.appendBlank();
  b.put("NAME", Value("Added"));
  b.put("NOTE", Value("added memo"));
  ws.closeAll();
  out = python(R"(import dbf
t = dbf.Table('py.dbf')
t.open(dbf.READ_ONLY)
print(len(t), t[3].name.rstrip(), t[3].note, t[0].note[:5])
)");
  EXPECT_EQ(out, "4 Added added memo memo \n");
}

}  // namespace
