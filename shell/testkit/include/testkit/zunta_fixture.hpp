// A ZUNTA run for screen and data tests: a fresh copy of the demo directory,
// the real suite runtime, a headless console and the shell's App prepared as
// the start-up leaves it just before the menu.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/compiler.hpp"
#include "shell/app.hpp"
#include "shell/registry.hpp"
#include "shell/startup.hpp"
#include "shell/suite_library.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"

namespace testkit {

namespace fs = std::filesystem;

// The demo directory, built once per test binary.
inline const fs::path& demoTemplate() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("zn_kit_demo_" + std::to_string(::getpid()));
    fs::remove_all(d);
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::demo::buildDemo(d, ws);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("zn_kit_demo_" + std::to_string(::getpid())), ec);
    });
    return d;
  }();
  return dir;
}

// A fresh copy of the demo directory in a new temporary directory.
inline fs::path copyDemo() {
  std::string tmpl = (fs::temp_directory_path() / "zn_kit_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  fs::path root = tmpl;
  fs::copy(demoTemplate(), root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return root;
}

class ZuntaTest : public ::testing::Test {
protected:
  ZuntaTest() : root(copyDemo()) {
    keys = new term::HeadlessBackend;
    con = std::make_unique<term::Console>(std::unique_ptr<term::Backend>(keys));
    ui = std::make_unique<ui::Ui>(*con);
    suite::RuntimeOptions o;
    o.root = root;
    o.settingsDir = upgrade::demo::settingsDir(root);
    o.ui = ui.get();
    rt_ = std::make_unique<suite::Runtime>(o);
    suite::Runtime& r = *rt_;
    reader = std::make_unique<ui::Reader>(*ui, [&r](std::string_view text) {
      expr::Expr e = expr::Expr::compile(text);
      return std::function<core::Value()>([&r, e] { return e.eval(r.context()); });
    });
    r.context().lastKey = [this] { return con->lastKey(); };
    r.login(r.operatorName(), "");
    lib = std::make_unique<shell::SuiteLibrary>(r);
    app_ = std::make_unique<shell::App>(
        shell::AppParts{r.vars(), r.registry(), r.context(), r.workspace(), *ui, *reader, *lib}, root, fs::path());
    shell::registerFunctions(*app_);
    frame_.emplace(r.vars());
    shell::prepareRun(*app_);
  }
  ~ZuntaTest() override {
    frame_.reset();
    app_.reset();
    lib.reset();
    reader.reset();
    rt_.reset();
    ui.reset();
    con.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  suite::Runtime& rt() { return *rt_; }
  shell::App& app() { return *app_; }
  // The HR data directory (ZUNTA\).
  fs::path hrDir() const { return upgrade::suitePath(root, "ZUNTA"); }
  std::string screen() const { return con->screen().dump(); }
  bool shows(std::string_view text) const { return screen().find(text) != std::string::npos; }
  core::Value eval(std::string_view text) { return expr::evaluate(rt_->context(), text); }

  fs::path root;
  term::HeadlessBackend* keys = nullptr;  // owned by con
  std::unique_ptr<term::Console> con;
  std::unique_ptr<ui::Ui> ui;
  std::unique_ptr<ui::Reader> reader;
  std::unique_ptr<shell::SuiteLibrary> lib;

private:
  std::unique_ptr<suite::Runtime> rt_;
  std::unique_ptr<shell::App> app_;
  std::optional<vars::Store::Frame> frame_;
};

}  // namespace testkit
