// Scope guards of the suite's resources: a table set that closes exactly the
// tables it opened and single-station work in the workstation registry, each
// released on every way out of a scope (an edit form's record lock is
// suite/record_lock.hpp). After the orderly end (MFKONIEC) they release
// nothing: everything is closed already.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/runtime.hpp"

namespace suite {

// OPEN_SET_ for a scope. Tables of the set that were open before stay open;
// the others are closed (last first) by close() or at the end of the scope.
// A close that fails throws from close(); at the end of the scope it is told
// in the runtime's standard message (kept as lastCloseFailure()), unless an
// exception is already on its way.
class TableSet {
public:
  TableSet(Runtime& rt, std::string_view names, std::string_view modes);
  // The set that `open` opens (a caller's OPEN_SET_ that tries again, or
  // ends the program); `open` answers whether it is open.
  TableSet(Runtime& rt, const std::function<bool()>& open);
  ~TableSet();
  TableSet(const TableSet&) = delete;
  TableSet& operator=(const TableSet&) = delete;
  explicit operator bool() const { return ok_; }
  void close();
  // The tables stay open after the scope.
  void release() { openedHere_.clear(); }

private:
  Runtime& rt_;
  bool ok_ = false;
  // The aliases this set opened (not open before it), in the order opened.
  std::vector<std::string> openedHere_;
  int unwinding_ = std::uncaught_exceptions();
};

// Single-station work (NET_INI_ with true) for a scope. held() is true when
// no other workstation works. end(), or the end of the scope, returns to
// shared work and reopens the libraries' own tables RAPORT and UPR_OPER
// shared; end() reports whether both succeeded.
class SingleStation {
public:
  SingleStation(Runtime& rt, std::string_view key);
  ~SingleStation();
  SingleStation(const SingleStation&) = delete;
  SingleStation& operator=(const SingleStation&) = delete;
  bool held() const { return held_; }
  bool end();

private:
  Runtime& rt_;
  std::string key_;
  bool held_ = false;
  bool ended_ = false;
};

}  // namespace suite
