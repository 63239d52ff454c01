#pragma once

#include <memory>
#include <string>

#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/ui.hpp"

struct UiFixture {
  term::HeadlessBackend* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
  // What the program shows now (the logical screen).
  std::string text() const { return con.screen().dump(); }
  bool shows(const std::string& s) const { return text().find(s) != std::string::npos; }
};
