// One table in a fresh directory of its own over the bare expression
// runtime, and a headless screen; the directory goes with the fixture.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/ui.hpp"
#include "zntest/expr_runtime.hpp"

namespace uitest {

struct TempTable : zntest::ExprRuntime {
  std::filesystem::path dir;
  std::string path;
  dbf::Area* a = nullptr;

  TempTable(const std::string& name, const dbf::Structure& fields, dbf::Share share) {
    dir = std::filesystem::temp_directory_path() / ("ui_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = (dir / (name + ".dbf")).string();
    dbf::Table::create(path, fields);
    a = &ws.open(path, "", share);
  }
  ~TempTable() {
    ws.closeAll();
    std::filesystem::remove_all(dir);
  }
};

struct Screen {
  term::HeadlessBackend* keys = new term::HeadlessBackend;  // owned by con
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
  std::string line(int r) const { return con.screen().line(r); }
  // cells c .. c+n-1 of row r
  std::string at(int r, int c, int n) const {
    std::u32string u;
    for (int i = c; i < c + n; ++i) u += con.screen().cell(r, i).ch;
    return term::encodeUtf8(u);
  }
};

}  // namespace uitest
