#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/value.hpp"

using core::Value;

TEST(Value, TypesAndAccessors) {
  EXPECT_EQ(Value().letter(), 'U');
  EXPECT_EQ(Value(true).letter(), 'L');
  EXPECT_EQ(Value(3).letter(), 'N');
  EXPECT_EQ(Value("x").letter(), 'C');
  EXPECT_EQ(Value(core::Date{2451545}).letter(), 'D');
  EXPECT_EQ(Value::array(2).letter(), 'A');
  EXPECT_THROW(Value(3).str(), core::TypeError);
}

TEST(Value, BlocksFromCpp) {
  auto b = core::makeBlock([](std::span<Value> a) { return Value(a[0].num() * 2); });
  Value args[] = {Value(21)};
  EXPECT_EQ(b->call(args).num(), 42);
}
