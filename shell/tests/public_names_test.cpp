// The empty hooks an outside engine calls by name: registered for the
// program, no arguments taken, nothing done, NIL returned.
#include "fixture.hpp"
#include "expr/compiler.hpp"
#include "testkit/public_names.hpp"

namespace {

using namespace shelltest;

class PublicNames : public ShellFixture {};

TEST_F(PublicNames, TheEmptyHooksAnswerNil) {
  const char* hooks[] = {"DO_DATY", "DO_LAT",  "POK_ARCH", "WYRZUC_WEJ", "OBL_SKL",  "PRZYG_WEJ",
                         "PION_PAS", "ROB_PAS", "SPRARCH",  "DRUKUJ",     "ROB_ARCH", "AGREG_READ"};
  for (const char* h : hooks) {
    SCOPED_TRACE(h);
    testkit::expectRegistered(reg, {{h}});
    std::vector<core::Value> args{core::Value(1), core::Value("x")};
    EXPECT_TRUE(expr::call(ctx, h, args).isNil());
  }
}

}  // namespace
