// PUBLIC and PRIVATE memory variables with dynamic scope.
//
// Names are found without regard to case; a name keeps the spelling it had
// when it was first declared (forEachVisible gives that spelling). Publics lie
// below every private of the same name. Each binding is a shared cell, so a
// variable passed by reference (@name) is the same cell in caller and callee.
// A function that creates privates opens a Frame; the frame's end releases the
// privates created in it, uncovering any older binding of the same names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/value.hpp"

namespace vars {

enum class Scope : std::uint8_t { Public, Private };

using Cell = std::shared_ptr<core::Value>;

class Store {
public:
  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The newest visible binding of a name, or nullptr.
  core::Value* find(std::string_view name);
  Cell findCell(std::string_view name);
  bool exists(std::string_view name) const;
  // Scope of the newest binding; only meaningful when exists().
  Scope scopeOf(std::string_view name) const;

  // PUBLIC name: creates a public (value .F. as the runtime does) unless a
  // public of that name exists already, in which case it is left as it is.
  core::Value& declarePublic(std::string_view name);
  // PRIVATE name in the current frame, hiding older bindings (value NIL).
  core::Value& declarePrivate(std::string_view name);
  // A private of the current frame bound to an existing cell: a parameter
  // passed by reference shares the caller's cell.
  void bindPrivate(std::string_view name, Cell cell);
  // Assignment: the newest binding gets the value; an unknown name becomes a
  // private of the current frame.
  void assign(std::string_view name, core::Value v);
  // RELEASE name: the newest binding is removed (a public becomes unknown,
  // a private uncovers the binding below it).
  void release(std::string_view name);
  // CLEAR MEMORY: every public and private becomes unknown.
  void clearAll();

  // Visits the newest binding of every visible name, in creation order of
  // those bindings. The callback may release or create variables (RELEASE ALL
  // LIKE is built on it with matchesMask); the visit covers the names visible
  // when it began.
  void forEachVisible(const std::function<void(const std::string& name, core::Value& value, Scope scope)>& fn);

  // Bumped whenever a binding is created or removed; callers caching cells
  // compare it to know when to look names up again.
  std::uint64_t generation() const { return generation_; }

  // A frame for privates; nested frames form the call stack.
  class Frame {
  public:
    explicit Frame(Store& s);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

  private:
    Store& s_;
    std::size_t mark_;
  };

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t generation_ = 0;
  friend class Frame;
};

}  // namespace vars
