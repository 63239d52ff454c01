// The runtime's comparison operators over Values.
//
// Texts: "=" (and "!=", "<", "<=", ">", ">=") compare over the length of the
// right-hand text: "abc" = "ab" is true, "ab" = "abc" is false, anything = ""
// is true; bytes compare unsigned. "==" compares whole texts, trailing blanks
// included. Numbers compare by value (differences below 1e-12 relative count
// as equal, so 0.1 + 0.2 = 0.3); dates by day (the empty date first);
// logicals with .F. < .T. NIL equals only NIL under = == !=. Arrays and
// blocks compare by identity under == only. Any other pairing throws
// TypeError naming the operator.
#pragma once

#include <string_view>

#include "core/value.hpp"

namespace core {

enum class CmpOp { Eq, ExactEq, Ne, Lt, Le, Gt, Ge };

// The operator's text: "=", "==", "!=", "<", "<=", ">", ">=".
const char* cmpOpText(CmpOp op);

bool compare(const Value& a, const Value& b, CmpOp op);

inline bool EQ(const Value& a, const Value& b) { return compare(a, b, CmpOp::Eq); }
inline bool EXACT_EQ(const Value& a, const Value& b) { return compare(a, b, CmpOp::ExactEq); }
inline bool NE(const Value& a, const Value& b) { return compare(a, b, CmpOp::Ne); }
inline bool LT(const Value& a, const Value& b) { return compare(a, b, CmpOp::Lt); }
inline bool LE(const Value& a, const Value& b) { return compare(a, b, CmpOp::Le); }
inline bool GT(const Value& a, const Value& b) { return compare(a, b, CmpOp::Gt); }
inline bool GE(const Value& a, const Value& b) { return compare(a, b, CmpOp::Ge); }

// Text ordering: < 0, 0, > 0. Inexact: over the length of b (see above);
// exact: whole texts, a shorter text that is a prefix sorts first.
int compareText(std::string_view a, std::string_view b, bool exact);

// a $ b: a occurs in b (both texts; "" occurs nowhere). TypeError otherwise.
bool contains(const Value& a, const Value& b);
bool containsText(std::string_view a, std::string_view b);

}  // namespace core
