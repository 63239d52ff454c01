// ZUNTA on the demo with the HR demo's dictionary and the length-of-service
// demo (history category KDR_50, payroll items D1/D2, both schemes).
#pragma once

#include <string>
#include <vector>

#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "service/functions.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo_hrdata.hpp"
#include "upgrade/demo_service.hpp"

namespace servicetest {

using core::Value;

class ServiceTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      upgrade::demo::Context c{root, ws, {}};
      upgrade::demo::demoHrData(c);
      c.ws.closeAll();
      upgrade::demo::demoService(c);
    }
    service::registerFunctions(app());
  }

  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = app().ws.find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  // A history row of an employee, appended to KDR_50 (opened for the call).
  void history(const std::string& nr, core::Date from, core::Date to, bool counted, int unpaid = 0,
               core::Date changed = {}, double staz = 0) {
    ASSERT_TRUE(rt().OPEN_SET_("KDR_50", "S"));
    dbf::Area& h = area("KDR_50");
    app().ws.select(h.number());
    ASSERT_TRUE(rt().APPE_BLAN_());
    h.put("nr_prac", Value(nr));
    h.put("h_od", Value(from));
    h.put("h_do", Value(to));
    h.put("h_licz", Value(counted));
    h.put("h_bezpl", Value(unpaid));
    h.put("h_zmiana", Value(changed));
    h.put("h_staz", Value(staz));
    h.commit();
    h.unlockAll();
    rt().CLOSE_SET_("KDR_50");
  }
  // Removes an employee's history rows.
  void clearHistory(const std::string& nr) {
    ASSERT_TRUE(rt().OPEN_SET_("KDR_50", "E"));
    dbf::Area& h = area("KDR_50");
    h.setOrder(1);
    while (h.seek(Value(nr))) h.deleteRecord();
    rt().CLOSE_SET_("KDR_50");
  }
  // A column of an employee's history rows in record order, as numbers.
  std::vector<double> results(const std::string& nr, const char* column = "h_staz") {
    EXPECT_TRUE(rt().OPEN_SET_("KDR_50", "S"));
    dbf::Area& h = area("KDR_50");
    h.setOrder(1);
    std::vector<double> out;
    for (h.seek(Value(nr)); !h.eof() && h.text("nr_prac") == nr; h.skip()) out.push_back(h.number(column));
    rt().CLOSE_SET_("KDR_50");
    return out;
  }
  Value field(const char* table, const std::string& nr, const char* f) {
    EXPECT_TRUE(rt().OPEN_SET_(table, "S"));
    dbf::Area& a = area(table);
    a.setOrder(1);
    Value v;
    if (a.seek(Value(nr))) v = a.get(f);
    rt().CLOSE_SET_(table);
    return v;
  }
};

}  // namespace servicetest
