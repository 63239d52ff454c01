#include "vars/store.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vars {

namespace {

constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

struct CiHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::size_t h = 14695981039346656037ull;
    for (char c : s) {
      h ^= static_cast<unsigned char>(upper(c));
      h *= 1099511628211ull;
    }
    return h;
  }
};

struct CiEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (upper(a[i]) != upper(b[i])) return false;
    return true;
  }
};

struct Slot {
  Cell cell;
  std::uint64_t seq = 0;  // creation order
};

// All bindings of one name: the public at the bottom, privates above it,
// the newest private last.
struct Entry {
  Slot pub;
  std::vector<Slot> privs;

  const Slot* newest() const {
    if (!privs.empty()) return &privs.back();
    if (pub.cell) return &pub;
    return nullptr;
  }
};

}  // namespace

struct Store::Impl {
  // Key: the name as first spelt; lookups ignore case.
  std::unordered_map<std::string, Entry, CiHash, CiEq> names;
  // Every private in creation order; frames pop back to their mark.
  struct PrivRec {
    Entry* entry;
    bool live;
  };
  std::vector<PrivRec> privates;
  std::uint64_t seq = 0;

  Entry& entry(std::string_view name) {
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(std::string(name), Entry{}).first;
    return it->second;
  }
  const Entry* lookup(std::string_view name) const {
    auto it = names.find(name);
    return it == names.end() ? nullptr : &it->second;
  }
  Entry* lookup(std::string_view name) {
    auto it = names.find(name);
    return it == names.end() ? nullptr : &it->second;
  }
  void pushPrivate(Entry& e, Cell cell) {
    e.privs.push_back(Slot{std::move(cell), ++seq});
    privates.push_back(PrivRec{&e, true});
  }
  // Marks the newest live private record of the entry as gone.
  void forgetNewestPrivate(Entry& e) {
    for (auto it = privates.rbegin(); it != privates.rend(); ++it) {
      if (it->entry == &e && it->live) {
        it->live = false;
        return;
      }
    }
  }
};

Store::Store() : impl_(std::make_unique<Impl>()) {}
Store::~Store() = default;

core::Value* Store::find(std::string_view name) {
  const Entry* e = impl_->lookup(name);
  const Slot* s = e ? e->newest() : nullptr;
  return s ? s->cell.get() : nullptr;
}

Cell Store::findCell(std::string_view name) {
  const Entry* e = impl_->lookup(name);
  const Slot* s = e ? e->newest() : nullptr;
  return s ? s->cell : nullptr;
}

bool Store::exists(std::string_view name) const {
  const Entry* e = impl_->lookup(name);
  return e && e->newest();
}

Scope Store::scopeOf(std::string_view name) const {
  const Entry* e = impl_->lookup(name);
  return (e && !e->privs.empty()) ? Scope::Private : Scope::Public;
}

core::Value& Store::declarePublic(std::string_view name) {
  Entry& e = impl_->entry(name);
  if (!e.pub.cell) {
    e.pub = Slot{std::make_shared<core::Value>(false), ++impl_->seq};
    ++generation_;
  }
  return *e.pub.cell;
}

core::Value& Store::declarePrivate(std::string_view name) {
  Entry& e = impl_->entry(name);
  impl_->pushPrivate(e, std::make_shared<core::Value>());
  ++generation_;
  return *e.privs.back().cell;
}

void Store::bindPrivate(std::string_view name, Cell cell) {
  if (!cell) cell = std::make_shared<core::Value>();
  impl_->pushPrivate(impl_->entry(name), std::move(cell));
  ++generation_;
}

void Store::assign(std::string_view name, core::Value v) {
  if (core::Value* p = find(name)) {
    *p = std::move(v);
    return;
  }
  declarePrivate(name) = std::move(v);
}

void Store::release(std::string_view name) {
  Entry* e = impl_->lookup(name);
  if (!e) return;
  if (!e->privs.empty()) {
    impl_->forgetNewestPrivate(*e);
    e->privs.pop_back();
  } else if (e->pub.cell) {
    e->pub = Slot{};
  } else {
    return;
  }
  ++generation_;
}

void Store::clearAll() {
  for (auto& rec : impl_->privates) rec.live = false;
  for (auto& [name, e] : impl_->names) {
    e.pub = Slot{};
    e.privs.clear();
  }
  ++generation_;
}

void Store::forEachVisible(const std::function<void(const std::string&, core::Value&, Scope)>& fn) {
  struct Item {
    std::uint64_t seq;
    const std::string* name;
    Cell cell;
    Scope scope;
  };
  std::vector<Item> items;
  items.reserve(impl_->names.size());
  for (auto& [name, e] : impl_->names) {
    if (const Slot* s = e.newest())
      items.push_back(Item{s->seq, &name, s->cell, e.privs.empty() ? Scope::Public : Scope::Private});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.seq < b.seq; });
  // Cells are held here, so a callback that releases variables cannot
  // leave a dangling reference.
  for (auto& it : items) fn(*it.name, *it.cell, it.scope);
}

Store::Frame::Frame(Store& s) : s_(s), mark_(s.impl_->privates.size()) {}

Store::Frame::~Frame() {
  auto& privates = s_.impl_->privates;
  bool changed = false;
  while (privates.size() > mark_) {
    auto rec = privates.back();
    privates.pop_back();
    if (rec.live) {
      rec.entry->privs.pop_back();
      changed = true;
    }
  }
  if (changed) ++s_.generation_;
}

}  // namespace vars
