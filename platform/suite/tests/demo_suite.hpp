// A suite runtime over a fresh demo directory, with a headless console.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/ui.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/suite_tree.hpp"

namespace suitetest {

class DemoSuite : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zn_demo_suite_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    {
      dbf::Workspace ws;
      upgrade::KeyCompiler kc(ws);
      upgrade::demo::buildDemo(root_, ws);
    }
    start();
  }
  void TearDown() override {
    rt_.reset();
    ui_.reset();
    con_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A fresh console, screen and runtime (after INI_FIRM); messages are kept
  // in messages_. A working date given here stands for today's.
  void start(std::optional<core::Date> workingDate = std::nullopt) {
    rt_.reset();
    ui_.reset();
    con_.reset();
    hb_ = new term::HeadlessBackend;
    con_ = std::make_unique<term::Console>(std::unique_ptr<term::Backend>(hb_));
    ui_ = std::make_unique<ui::Ui>(*con_);
    rt_ = runtime(ui_.get(), workingDate);
  }
  // Another runtime on the same directory.
  std::unique_ptr<suite::Runtime> runtime(ui::Ui* ui = nullptr,
                                          std::optional<core::Date> workingDate = std::nullopt) {
    suite::RuntimeOptions o;
    o.root = root_;
    o.settingsDir = upgrade::demo::settingsDir(root_);
    o.ui = ui;
    o.message = [this](const std::vector<std::string>& lines) {
      messages_.insert(messages_.end(), lines.begin(), lines.end());
    };
    o.workingDate = workingDate;
    auto rt = std::make_unique<suite::Runtime>(o);
    rt->INI_FIRM();
    return rt;
  }

  std::filesystem::path root_;
  term::HeadlessBackend* hb_ = nullptr;  // owned by con_
  std::unique_ptr<term::Console> con_;
  std::unique_ptr<ui::Ui> ui_;
  std::unique_ptr<suite::Runtime> rt_;
  std::vector<std::string> messages_;
};

}  // namespace suitetest
