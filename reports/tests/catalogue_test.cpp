#include <gtest/gtest.h>

#include "reports_fixture.hpp"

namespace {

TEST(Placeholder, Nothing) {}

}  // namespace
