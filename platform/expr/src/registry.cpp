#include "expr/registry.hpp"

#include <algorithm>
#include <cctype>

#include "core/error.hpp"

namespace expr {

namespace {
std::string key(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}
}  // namespace

core::Value& CallContext::ref(std::size_t i) {
  if (byRef(i)) return *cells_[i];
  if (i >= args_.size()) throw core::ArgumentError(std::string(name_), "argument " + std::to_string(i + 1) + " missing");
  return args_[i];
}

void Registry::add(std::string_view name, Function fn, Access access) { put(name, std::move(fn), access, false); }

void Registry::addBuiltin(std::string_view name, Function fn, Access access) {
  put(name, std::move(fn), access, true);
}

void Registry::addBuiltin(std::string_view name, PlainFunction fn, Access access) {
  put(name, Function(fn), access, true).plain = fn;
}

FunctionEntry& Registry::put(std::string_view name, Function fn, Access access, bool builtin) {
  if (name.empty() || !fn) throw core::Error(core::ErrorKind::Other, "register", "empty function name or body");
  std::string k = key(name);
  auto [it, fresh] = map_.try_emplace(k);
  if (!fresh)
    throw core::Error(core::ErrorKind::Other, "register",
                      "function " + std::string(name) + " is registered already (as " + it->second->name + ")");
  it->second = std::make_unique<FunctionEntry>(FunctionEntry{std::string(name), std::move(fn), access, builtin});
  return *it->second;
}

const FunctionEntry* Registry::find(std::string_view name) const {
  auto it = map_.find(key(name));
  return it == map_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> r;
  r.reserve(map_.size());
  for (const auto& [k, e] : map_) r.push_back(e->name);
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace expr
