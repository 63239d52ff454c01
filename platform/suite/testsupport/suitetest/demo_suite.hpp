// A suite runtime over a fresh copy of the demo directory, with a headless
// console. The demo directory is made once per test process by the demo
// program (ZN_DEMO_EXE), so the suite's tests hold no code of the subsystem
// that generates it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/ui.hpp"
#include "zntest/program.hpp"

namespace suitetest {

// Where the demo keeps its workstation settings.
inline std::filesystem::path demoSettingsDir(const std::filesystem::path& root) { return root / "tarn_qvr"; }

// The demo directory of this process, removed when the process that made it
// ends (a forked workstation leaves it alone).
inline const std::filesystem::path& demoTemplate() {
  static const pid_t owner = ::getpid();
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zn_suite_demo_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    static std::filesystem::path made;
    made = tmpl;
    std::atexit([] {
      if (::getpid() != owner) return;
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    const zntest::Outcome r = zntest::runProgram(ZN_DEMO_EXE, {made.string()});
    if (r.code != 0) throw std::runtime_error("demo: " + r.err);
    return made;
  }();
  return dir;
}

class DemoSuite : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zn_demo_suite_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    std::filesystem::copy(demoTemplate(), root_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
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
  // in messages_, or shown on the screen as the program shows them when
  // messagesOnScreen_ is set before SetUp. A working date given here stands
  // for today's.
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
    o.settingsDir = demoSettingsDir(root_);
    o.ui = ui;
    if (!messagesOnScreen_)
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
  bool messagesOnScreen_ = false;
};

}  // namespace suitetest
