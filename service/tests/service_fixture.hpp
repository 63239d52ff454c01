// ZUNTA on the demo with the HR demo's dictionary and the length-of-service
// demo (history category KDR_50, payroll items D1/D2, both schemes).
#pragma once

#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "service/functions.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zntest/child_process.hpp"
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
  // What `look` finds with tables of its own in another process: the data
  // as another workstation opening them afresh finds it.
  std::string elsewhere(const std::function<std::string(suite::Runtime&)>& look) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::filesystem::path r = root;
    const pid_t pid = zntest::startChild([&] {
      ::close(fds[0]);
      const std::string out = look(*testkit::stationRuntime(r));
      if (::write(fds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) throw std::runtime_error("write");
      ::close(fds[1]);
    });
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (zntest::waitChild(pid) != 0) throw std::runtime_error("the other process failed");
    return out;
  }
  // A column of an employee's record in a table, as another process reads it.
  std::string fieldElsewhere(const std::string& table, const std::string& nr, const std::string& column) {
    return elsewhere([&](suite::Runtime& other) {
      if (!other.OPEN_SET_(table, "S")) return std::string("?");
      dbf::Area& a = *other.workspace().find(table);
      a.setOrder(1);
      std::string out;
      for (a.seek(Value(nr)); !a.eof() && a.text("nr_prac") == nr; a.skip()) out += a.get(column).debugString() + ";";
      return out;
    });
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
