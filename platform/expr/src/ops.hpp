// Operators of the expression language on values.
#pragma once

#include <string_view>

#include "core/value.hpp"

namespace expr::ops {

enum class Rel { Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains };

void add(const core::Value& a, const core::Value& b, core::Value& out);
void sub(const core::Value& a, const core::Value& b, core::Value& out);
void mul(const core::Value& a, const core::Value& b, core::Value& out);
void div(const core::Value& a, const core::Value& b, core::Value& out);
void mod(const core::Value& a, const core::Value& b, core::Value& out);
void pow(const core::Value& a, const core::Value& b, core::Value& out);
void neg(const core::Value& a, core::Value& out);
bool relation(Rel r, const core::Value& a, const core::Value& b);
std::string_view relName(Rel r);

}  // namespace expr::ops
