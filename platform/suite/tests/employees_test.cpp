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
#include "upgrade/demo.hpp"

namespace {

namespace fs = std::filesystem;
namespace demo = upgrade::demo;
namespace key = term::key;

class Employees : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zn_empl_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    {
      dbf::Workspace ws;
      upgrade::KeyCompiler kc(ws);
      demo::buildDemo(root_, ws);
    }
    hb_ = new term::HeadlessBackend;
    con_ = std::make_unique<term::Console>(std::unique_ptr<term::Backend>(hb_));
    ui_ = std::make_unique<ui::Ui>(*con_);
    suite::RuntimeOptions o;
    o.root = root_;
    o.settingsDir = demo::settingsDir(root_);
    o.ui = ui_.get();
    o.message = [](const std::vector<std::string>&) {};
    rt_ = std::make_unique<suite::Runtime>(o);
    rt_->INI_FIRM();
    ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
    main_ = rt_->workspace().find("MAIN");
  }
  void TearDown() override {
    rt_.reset();
    ui_.reset();
    con_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string surname() { return core::TRIM(main_->get("nazwisko").str()); }

  fs::path root_;
  term::HeadlessBackend* hb_ = nullptr;
  std::unique_ptr<term::Console> con_;
  std::unique_ptr<ui::Ui> ui_;
  std::unique_ptr<suite::Runtime> rt_;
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
