// The shell's tests on the test kit: the program on a fresh copy of the demo,
// its start-up not yet run, the working date 10 February 2024.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/dates.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "context/app.hpp"
#include "testkit/zunta_fixture.hpp"

namespace shelltest {

namespace fs = std::filesystem;

struct ShellFixture : testkit::ProgramTest {
  ShellFixture()
      : ProgramTest([](suite::RuntimeOptions& o) { o.workingDate = core::makeDate(2024, 2, 10); },
                    fs::path(ZN_SHELL_MENU)),
        app(&ProgramTest::app()),
        vars(rt().vars()),
        reg(rt().registry()),
        ctx(rt().context()),
        ws(rt().workspace()) {}

  context::App* app;
  vars::Store& vars;
  expr::Registry& reg;
  expr::Context& ctx;
  dbf::Workspace& ws;
};

}  // namespace shelltest
