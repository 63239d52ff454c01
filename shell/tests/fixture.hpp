// A shell on a fresh demo directory with a headless console and a stand-in
// of the suite library that opens the tables of the tree by name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "shell/app.hpp"
#include "shell/registry.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/read.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"

namespace shelltest {

namespace fs = std::filesystem;

struct Ended {};

class TestLibrary : public shell::Library {
public:
  TestLibrary(fs::path root, dbf::Workspace& ws, vars::Store& vars) : root_(std::move(root)), ws_(ws), vars_(vars) {}

  core::Date qoxData = core::makeDate(2024, 2, 10);
  int level = 3;
  int ends = 0;
  std::vector<std::string> log;

  int NET_INI_(std::string_view key, bool excl) override {
    log.push_back("NET_INI " + std::string(key) + (excl ? " T" : " F"));
    return 0;
  }
  void INI_FIRM() override {
    log.push_back("INI_FIRM");
    vars_.declarePublic("_path_kadr") = core::Value(upgrade::suitePath(root_, "ZUNTA").string() + "/");
    vars_.declarePublic("QOX_data") = core::Value(qoxData);
    vars_.declarePublic("len_mnemo") = core::Value(20);
    vars_.declarePublic("pustykod") = core::Value("   ");
    vars_.declarePublic("PustyKod") = core::Value("   ");
  }
  bool FILE_SIEC() override { return true; }
  void INICJUJ(bool standalone) override { log.push_back(standalone ? "INICJUJ T" : "INICJUJ F"); }
  bool OPEN_SET_(std::string_view names, std::string_view modes) override {
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start <= names.size()) {
      std::size_t bar = names.find('|', start);
      if (bar == std::string_view::npos) bar = names.size();
      std::string t = core::ALLTRIM(names.substr(start, bar - start));
      if (!t.empty()) list.push_back(t);
      start = bar + 1;
    }
    const std::size_t mark = opened_.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
      const upgrade::TableDef* def = upgrade::findTable(list[i]);
      if (!def) return undo(mark);
      const bool excl = i < modes.size() && modes[i] == 'E';
      try {
        dbf::Area& a = ws_.open(upgrade::tableFile(root_, *def).string(), def->alias,
                                excl ? dbf::Share::Exclusive : dbf::Share::Shared);
        if (a.orderCount() > 0) a.setOrder(1);
        opened_.push_back({std::string(def->alias), a.number()});
      } catch (const std::exception&) {
        return undo(mark);
      }
    }
    if (!opened_.empty() && mark < opened_.size()) ws_.select(opened_[mark].area);
    log.push_back("OPEN " + std::string(names));
    return true;
  }
  void CLOSE_SET_(std::string_view alias) override {
    for (std::size_t i = 0; i < opened_.size(); ++i)
      if (core::UPPER(opened_[i].alias) == core::UPPER(alias)) {
        undo(i);
        return;
      }
  }
  void CLOSE_ONLY_(std::string_view alias) override {
    for (std::size_t i = 0; i < opened_.size(); ++i)
      if (core::UPPER(opened_[i].alias) == core::UPPER(alias)) {
        ws_.close(opened_[i].area);
        opened_.erase(opened_.begin() + static_cast<long>(i));
        return;
      }
  }
  bool CMFILTER(std::string_view text) override {
    dbf::Area* a = ws_.current();
    if (!a) return false;
    if (core::ALLTRIM(text).empty()) a->clearFilter();
    else a->setFilter(text);
    return true;
  }
  bool BLOKADA(int lvl) override { return level < lvl; }
  [[noreturn]] void MFKONIEC() override {
    ++ends;
    undo(0);
    throw Ended{};
  }
  std::size_t openCount() const { return opened_.size(); }

private:
  bool undo(std::size_t mark) {
    while (opened_.size() > mark) {
      ws_.close(opened_.back().area);
      opened_.pop_back();
    }
    return false;
  }
  struct Open {
    std::string alias;
    int area;
  };
  fs::path root_;
  dbf::Workspace& ws_;
  vars::Store& vars_;
  std::vector<Open> opened_;
};

// The text library's functions that index keys use, where the run-time lacks them.
inline void addTextFunctions(expr::Registry& reg) {
  if (!reg.contains("_PL"))
    reg.add("_PL", [](expr::CallContext& c) { return core::Value(core::PL_(c.arg(0).isString() ? c.arg(0).str() : "")); });
  if (!reg.contains("_UPPER"))
    reg.add("_UPPER", [](expr::CallContext& c) { return core::Value(core::UPPER_(c.arg(0).isString() ? c.arg(0).str() : "")); });
}

// A demo directory made once per test binary, copied fresh for each test.
inline const fs::path& demoTemplate() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("zn_shell_demo_" + std::to_string(::getpid()));
    fs::remove_all(d);
    dbf::Workspace ws;
    vars::Store vars;
    expr::Registry reg;
    expr::registerBuiltins(reg);
    addTextFunctions(reg);
    expr::Context ctx(vars, reg, &ws, &ws.tableFunctions());
    ws.setCompiler([&ctx](std::string_view text, bool stored) {
      expr::Options o;
      o.restricted = stored;
      expr::Expr e = expr::Expr::compile(text, o);
      return dbf::Expr{std::string(text), [&ctx, e] { return e.eval(ctx); }};
    });
    upgrade::TreeOptions opts;
    opts.buildIndexes = true;
    upgrade::demo::buildDemo(d, ws, opts);
    return d;
  }();
  return dir;
}

struct ShellFixture : ::testing::Test {
  fs::path root;
  dbf::Workspace ws;
  vars::Store vars;
  expr::Registry reg;
  expr::Context ctx{vars, reg, &ws, &ws.tableFunctions()};
  term::HeadlessBackend* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
  ui::Reader reader{ui};
  std::unique_ptr<TestLibrary> lib;
  std::unique_ptr<shell::App> app;

  ShellFixture() {
    static int n = 0;
    root = fs::temp_directory_path() / ("zn_shell_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    fs::remove_all(root);
    fs::copy(demoTemplate(), root, fs::copy_options::recursive);
    expr::registerBuiltins(reg);
    addTextFunctions(reg);
    ws.setCompiler([this](std::string_view text, bool stored) {
      expr::Options o;
      o.restricted = stored;
      expr::Expr e = expr::Expr::compile(text, o);
      return dbf::Expr{std::string(text), [this, e] { return e.eval(ctx); }};
    });
    reader.setCompiler([this](std::string_view text) {
      expr::Expr e = expr::Expr::compile(text);
      return std::function<core::Value()>([this, e] { return e.eval(ctx); });
    });
    ctx.lastKey = [this] { return con.lastKey(); };
    lib = std::make_unique<TestLibrary>(root, ws, vars);
    app = std::make_unique<shell::App>(shell::AppParts{vars, reg, ctx, ws, ui, reader, *lib}, root,
                                       fs::path(ZN_SHELL_MENU));
    shell::registerFunctions(*app);
  }
  ~ShellFixture() override {
    ws.closeAll();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  fs::path hrDir() const { return upgrade::suitePath(root, "ZUNTA"); }
  fs::path mem(const std::string& base) const { return core::resolvePath(hrDir(), base + ".xpf"); }
  std::string screen() const { return con.screen().dump(); }
  bool shows(const std::string& s) const { return screen().find(s) != std::string::npos; }
};

}  // namespace shelltest
