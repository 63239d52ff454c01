#include "suite/scoped.hpp"

#include <algorithm>

#include "core/strings.hpp"

namespace suite {

TableSet::TableSet(Runtime& rt, std::string_view names, std::string_view modes)
    : TableSet(rt, [&rt, names, modes] { return rt.OPEN_SET_(names, modes); }) {}

TableSet::TableSet(Runtime& rt, const std::function<bool()>& open) : rt_(rt) {
  const std::vector<std::string> before = rt.openSetAliases();
  ok_ = open();
  if (!ok_) return;
  for (const auto& a : rt.openSetAliases())
    if (std::find(before.begin(), before.end(), a) == before.end()) openedHere_.push_back(a);
}

TableSet::~TableSet() {
  // with an exception on its way, that exception is the one reported
  const bool unwinding = std::uncaught_exceptions() > unwinding_;
  while (!openedHere_.empty()) {
    rt_.closeAtScopeEnd(openedHere_.back(), true, unwinding);
    openedHere_.pop_back();
  }
}

void TableSet::close() {
  std::exception_ptr err;
  while (!openedHere_.empty()) {
    const std::string alias = openedHere_.back();
    openedHere_.pop_back();
    if (rt_.ended()) continue;
    try {
      rt_.CLOSE_ONLY_(alias);
    } catch (...) {
      if (!err) err = std::current_exception();
    }
  }
  if (err) std::rethrow_exception(err);
}

SingleStation::SingleStation(Runtime& rt, std::string_view key) : rt_(rt), key_(key) {
  held_ = rt.NET_INI_(key_, true) == 0;
}

SingleStation::~SingleStation() {
  try {
    end();
  } catch (...) {
    // on the way out after another error
  }
}

bool SingleStation::end() {
  if (ended_ || rt_.ended()) return true;
  ended_ = true;
  held_ = false;
  const bool shared = rt_.NET_INI_(key_, false) == 0;
  return rt_.OPEN_SET_("RAPORT|UPR_OPER", "SS") && shared;
}

}  // namespace suite
