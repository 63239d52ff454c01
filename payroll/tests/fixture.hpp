// ZUNTA on a copy of the demo with the payroll link registered, and a second
// workstation on the same directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "core/value.hpp"
#include "payroll/options.hpp"
#include "payroll/tables.hpp"
#include "shell/startup.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "zntest/child_station.hpp"

namespace ptest {

using core::Value;
namespace fs = std::filesystem;

inline const std::string kVacation = std::string(1, upgrade::demo::absenceDict) + "01";
inline const std::string kSick = std::string(1, upgrade::demo::absenceDict) + "03";
inline const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";

class PayrollTest : public testkit::ZuntaTest {
protected:
  PayrollTest()
      : testkit::ZuntaTest() {}
  void SetUp() override {
    payroll::registerFunctions(app());
    app().vars.assign("QOX_alfa", Value(false));
    if (keepDemoTable) return;
    // the tests make their own transfer tables
    suite::TableSet set(rt(), "TRANS_KD", "E");
    ASSERT_TRUE(set);
    area("TRANS_KD").zap();
  }
  bool keepDemoTable = false;
  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = app().ws.find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  void run(const std::string& fn, std::vector<Value> args = {}) { shell::runPublic(app(), fn, args); }
  void look(std::function<void()> f) { keys->then(std::move(f)); }
  static std::string nr(int n) {
    std::string s = std::to_string(n);
    return std::string(5 - s.size(), ' ') + s;
  }
  // Header and row symbols of TRANS_KD in record order, with kod_sl.
  std::vector<std::string> transRecords() {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    dbf::Area& t = area("TRANS_KD");
    std::vector<std::string> out;
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.text("symbol") + "|" + t.text("kod_sl"));
    return out;
  }
};

// A second workstation on the demo directory: prepare() opens what it needs
// in its own runtime and answers commands.
class Station : public zntest::ChildStation {
public:
  using Act = std::function<std::function<char(char)>(suite::Runtime&)>;
  Station(const fs::path& root, Act act)
      : ChildStation([root, act]() -> Answer {
          auto rt = testkit::stationRuntime(root);
          auto f = act(*rt);
          return [rt, f](char c) { return f(c); };
        }) {}
};

}  // namespace ptest
