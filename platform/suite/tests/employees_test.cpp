// The employee pick list over the demo employer.
#include "suite/employees.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "ui/ui.hpp"

#include "suitetest/demo_suite.hpp"

namespace {

namespace fs = std::filesystem;
namespace key = term::key;

class Employees : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    DemoSuite::SetUp();
    ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
    main_ = rt_->workspace().find("MAIN");
  }
  std::string surname() { return core::TRIM(main_->get("nazwisko").str()); }

  dbf::Area* main_ = nullptr;
};

TEST_F(Employees, TypedLettersFindANameInPolishOrder) {
  rt_->vars().assign("p_status", core::Value(false));
  // Z alone stays before Ź; Ź then d reaches Źdźbło, typed as a letter or as a pair
  for (auto keys : {std::initializer_list<int>{term::keyFromChar(U'Ź'), 'd', key::Enter},
                    std::initializer_list<int>{'Z', '`', 'd', 'z', key::Enter}}) {
    main_->goTop();
    hb_->keys(keys);
    std::string nr = suite::WYB_PRAC(*rt_, "", 12);
    EXPECT_EQ(surname(), "Z`dz`bl`o");
    EXPECT_EQ(nr, main_->get("nr_prac").str());
    EXPECT_EQ(con_->lastKey(), key::Enter);
  }
  // Z alone: the first surname beginning with Z (Zawadzki ...), not Źdźbło
  hb_->keys({'z', key::Enter});
  suite::WYB_PRAC(*rt_, "", 12);
  EXPECT_EQ(surname().substr(0, 1), "Z");
  EXPECT_NE(surname().substr(1, 1), "`");
}

TEST_F(Employees, EscLeavesMainAndNumberOrderStartsAtTheKey) {
  main_->goTop();
  main_->skip(3);
  const auto rec = main_->recno();
  hb_->keys({key::Down, key::Esc});
  EXPECT_EQ(expr::evaluate(rt_->context(), "WYB_PRAC('', 12)").str(), "");
  EXPECT_EQ(main_->recno(), rec);
  EXPECT_EQ(con_->lastKey(), key::Esc);

  rt_->vars().assign("QOX_alfa", core::Value(false));
  rt_->vars().assign("p_status", core::Value(false));
  hb_->keys({key::Down, key::Enter});
  std::string nr = suite::WYB_PRAC(*rt_, "12", 12);
  EXPECT_EQ(core::ALLTRIM(nr), "13");
  EXPECT_EQ(main_->get("nr_prac").str(), nr);
}

TEST_F(Employees, OnlyEmployedPeopleWhenAsked) {
  // every tenth employee from the seventh has left: number 7 is not listed
  rt_->vars().assign("QOX_alfa", core::Value(false));
  hb_->keys({'7', key::Enter});
  std::string nr = suite::WYB_PRAC(*rt_, "", 12);
  EXPECT_NE(core::ALLTRIM(nr), "7");
  EXPECT_GT(main_->get("status").num(), 0);
}

}  // namespace
