#include "expr/error.hpp"

namespace expr {

namespace {
std::string place(const std::string& where) { return where.empty() ? std::string() : " in \"" + where + "\""; }
}  // namespace

SyntaxError::SyntaxError(const std::string& text, std::size_t pos, const std::string& what)
    : core::Error(core::ErrorKind::Syntax, "compile",
                  what + " at position " + std::to_string(pos + 1) + place(text)),
      pos_(pos) {}

UnknownVariableError::UnknownVariableError(const std::string& name, const std::string& where)
    : core::Error(core::ErrorKind::UnknownVariable, name, "variable does not exist" + place(where)) {}

UnknownFunctionError::UnknownFunctionError(const std::string& name, const std::string& where)
    : core::Error(core::ErrorKind::UnknownFunction, name + "()", "function does not exist" + place(where)) {}

RestrictedError::RestrictedError(const std::string& name, const std::string& where)
    : core::Error(core::ErrorKind::Restricted, name, "not allowed in a stored text" + place(where)) {}

}  // namespace expr
