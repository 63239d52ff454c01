#pragma once

#include "expr/builtins.hpp"
#include "expr/context.hpp"
#include "fixture.hpp"
#include "ui/read.hpp"
#include "vars/store.hpp"

// The screen with an entry-form reader whose checks are compiled texts.
struct ReadFixture : UiFixture {
  term::HeadlessBackend* hb = keys;
  vars::Store vars;
  expr::Registry reg;
  expr::Context ctx{vars, reg};
  ui::Reader reader{ui};
  ReadFixture() {
    expr::registerBuiltins(reg);
    reader.setCompiler(ui::compilerFor(ctx));
  }
};
