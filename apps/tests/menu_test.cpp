// ZUNTA's menu starts only registered functions.
#include <gtest/gtest.h>

#include "testkit/zunta_fixture.hpp"
#include "ui/menu_engine.hpp"
#include "zunta/registry.hpp"

namespace {

class ZuntaMenu : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    // the fixture registered the shell's list; the rest joins here
    zunta::registerSubsystems(app());
  }
};

void leaves(const std::vector<ui::MenuNode>& nodes, std::vector<std::string>& out) {
  for (const auto& n : nodes) {
    if (!n.function.empty()) out.push_back(n.function);
    leaves(n.children, out);
  }
}

TEST_F(ZuntaMenu, EveryMenuOptionIsAPublicFunction) {
  std::vector<std::string> fns;
  leaves(ui::loadMenu(ZN_SHELL_MENU).items, fns);
  EXPECT_GT(fns.size(), 5u);
  for (const auto& f : fns) EXPECT_TRUE(app().registry.contains(f)) << f;
}

}  // namespace
