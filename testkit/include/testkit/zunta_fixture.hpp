// The test kit of the program's tests: ZUNTA built by the program factory on
// a fresh copy of the demo directory with a headless console, before its
// start-up (ProgramTest) or as the start-up leaves it just before the menu
// (ZuntaTest). Every directory a test makes is removed when it ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.hpp"
#include "core/utf8.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "context/app.hpp"
#include "context/program.hpp"
#include "shell/registry.hpp"
#include "shell/startup.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "zntest/rows.hpp"

namespace testkit {

namespace fs = std::filesystem;

// The demo directory, built once per test binary and removed when the
// process that built it ends (a forked workstation leaves it alone).
inline fs::path demoTemplatePath(pid_t owner) {
  return fs::temp_directory_path() / ("zn_kit_demo_" + std::to_string(owner));
}

inline const fs::path& demoTemplate() {
  static const pid_t owner = ::getpid();
  static const fs::path dir = [] {
    fs::path d = demoTemplatePath(owner);
    fs::remove_all(d);
    std::atexit([] {
      if (::getpid() != owner) return;
      std::error_code ec;
      fs::remove_all(demoTemplatePath(owner), ec);
    });
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::demo::buildDemo(d, ws);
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

// A temporary directory removed with the object.
class TempDir {
public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zn_tmp_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

// ZUNTA on the demo at root, built by the program factory with a headless
// console; `keys` receives the backend (owned by the program).
inline std::unique_ptr<context::Program> makeProgram(const fs::path& root, term::HeadlessBackend** keys = nullptr,
                                                   const std::function<void(suite::RuntimeOptions&)>& adjust = {},
                                                   const std::function<void(context::App&)>& registerSubsystems = {},
                                                   fs::path menuFile = {}) {
  context::ProgramOptions po;
  po.runtime.root = root;
  po.runtime.settingsDir = upgrade::demo::settingsDir(root);
  po.runtime.title = std::string(shell::kTitle);
  if (adjust) adjust(po.runtime);
  auto* backend = new term::HeadlessBackend;
  if (keys) *keys = backend;
  po.backend.reset(backend);
  po.menuFile = std::move(menuFile);
  po.registerSubsystems = [registerSubsystems](context::App& app) {
    shell::registerFunctions(app);
    if (registerSubsystems) registerSubsystems(app);
  };
  return std::make_unique<context::Program>(std::move(po));
}

// Another workstation's runtime on the same data, with the tables of `set`
// open (none when it is empty).
inline std::shared_ptr<suite::Runtime> stationRuntime(const fs::path& root, const std::string& set = {},
                                                      const std::string& modes = {}) {
  suite::RuntimeOptions o;
  o.root = root;
  o.settingsDir = upgrade::demo::settingsDir(root);
  auto rt = std::make_shared<suite::Runtime>(o);
  rt->INI_FIRM();
  if (!set.empty() && !rt->OPEN_SET_(set, modes)) throw std::runtime_error("open " + set);
  return rt;
}

// Another workstation's program on the same data as its start-up leaves it
// before the menu: for the child process of a test.
class StationProgram {
public:
  explicit StationProgram(const fs::path& root) : program_(makeProgram(root)), frame_(program_->runtime().vars()) {
    shell::prepareRun(program_->app());
  }
  context::App& app() { return program_->app(); }

private:
  std::unique_ptr<context::Program> program_;
  vars::Store::Frame frame_;
};

// The program built on a fresh copy of the demo, its start-up not yet run.
class ProgramTest : public ::testing::Test {
protected:
  explicit ProgramTest(const std::function<void(suite::RuntimeOptions&)>& adjust = {}, fs::path menuFile = {})
      : root(copyDemo()) {
    program_ = makeProgram(root, &keys, adjust, {}, std::move(menuFile));
    con = &program_->console();
    ui = &program_->ui();
    reader = &program_->reader();
  }
  ~ProgramTest() override {
    program_.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  suite::Runtime& rt() { return program_->runtime(); }
  context::App& app() { return program_->app(); }
  // The HR data directory (ZUNTA\).
  fs::path hrDir() const { return upgrade::suitePath(root, "ZUNTA"); }
  // A memory file of the HR data directory.
  fs::path mem(const std::string& base) const { return core::resolvePath(hrDir(), base + ".xpf"); }
  std::string screen() const { return con->screen().dump(); }
  bool shows(std::string_view text) const { return screen().find(text) != std::string::npos; }
  // The text of the innermost window (a message box) as one line: its rows
  // trimmed and joined by a blank, or by nothing after a row that ends a
  // path's "/" (the box wraps long lines there). Empty when none is open.
  std::string boxText() const {
    if (ui->windows().empty()) return {};
    const auto& w = ui->windows().back();
    std::string out;
    for (int r = w.top + 1; r < w.bottom; ++r) {
      const std::u32string row = core::decodeUtf8(con->screen().line(r));
      std::u32string in = row.substr(static_cast<std::size_t>(w.left + 1),
                                     static_cast<std::size_t>(std::max(0, w.right - w.left - 1)));
      while (!in.empty() && in.back() == U' ') in.pop_back();
      std::size_t b = 0;
      while (b < in.size() && in[b] == U' ') ++b;
      if (b == in.size()) continue;
      if (!out.empty() && out.back() != '/') out += ' ';
      out += core::encodeUtf8(in.substr(b));
    }
    return out;
  }
  core::Value eval(std::string_view text) { return expr::evaluate(rt().context(), text); }
  // Limits an operator of the demo to the given divisions (field `dzialy`).
  void limitOperator(std::string_view name, std::string_view divisions) {
    const bool open = app().ws.find("UPR_OPER") != nullptr;  // the library's own table may be open
    ASSERT_TRUE(open || rt().OPEN_SET_("UPR_OPER", "S"));
    dbf::Area& op = *app().ws.find("UPR_OPER");
    for (op.goTop(); !op.eof(); op.skip())
      if (core::TRIM(op.get("operator").str()) == name) break;
    ASSERT_FALSE(op.eof()) << name;
    ASSERT_TRUE(zntest::updateRow(op, {{"dzialy", std::string(divisions)}}));
    if (!open) rt().CLOSE_SET_("UPR_OPER");
  }

  fs::path root;
  term::HeadlessBackend* keys = nullptr;  // owned by the program
  term::Console* con = nullptr;
  ui::Ui* ui = nullptr;
  ui::Reader* reader = nullptr;

private:
  std::unique_ptr<context::Program> program_;
};

// The program as its start-up leaves it just before the menu.
class ZuntaTest : public ProgramTest {
protected:
  ZuntaTest() {
    frame_.emplace(rt().vars());
    shell::prepareRun(app());
  }
  ~ZuntaTest() override { frame_.reset(); }

private:
  std::optional<vars::Store::Frame> frame_;
};

}  // namespace testkit
