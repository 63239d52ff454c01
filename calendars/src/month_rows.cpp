#include "month_rows.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/group.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "groups.hpp"
#include "suite/runtime.hpp"

namespace calendars {

using core::Value;

namespace {

constexpr const char* kAliases[2] = {"WZ_GODZ", "WZ_GODZ2"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A blank of the field's type, as a new record holds it.
Value blank(const dbf::Field& f) {
  switch (f.type) {
    case 'N':
    case 'F': return Value(0);
    case 'L': return Value(false);
    case 'D': return Value(core::Date{});
    default: return Value(std::string(static_cast<std::size_t>(f.len), ' '));
  }
}

bool same(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return a.num() == b.num();
  if (a.isString() && b.isString()) return core::TRIM(a.str()) == core::TRIM(b.str());
  if (a.isLogical() && b.isLogical()) return a.logical() == b.logical();
  return false;
}

}  // namespace

MonthRows::MonthRows(suite::Runtime& rt, int rok, std::string nr) : rt_(rt), rok_(rok), nr_(std::move(nr)) { load(); }

void MonthRows::load() {
  for (int p = kBasic; p <= kExtra; ++p) {
    auto& months = rows_[static_cast<std::size_t>(p)];
    for (auto& r : months) r.reset();
    dbf::Area* a = area(static_cast<Position>(p));
    if (!a) continue;
    dbf::KeepPlace keep(*a);
    a->setOrder(1);
    for (int m = 1; m <= 12; ++m) {
      if (!a->seek(Value(key(m)))) continue;
      Row r;
      r.stored = true;
      r.recno = a->recno();
      for (int f = 1; f <= a->fieldCount(); ++f) r.values.push_back(a->get(f));
      months[static_cast<std::size_t>(m - 1)] = std::move(r);
    }
  }
}

dbf::Area* MonthRows::area(Position p) const { return rt_.workspace().find(kAliases[p]); }

std::string MonthRows::key(int m) const { return core::STR(rok_, 4) + nr_ + core::STR(m, 2); }

bool MonthRows::has(Position p, int m) const {
  if (m < 1 || m > 12) return false;
  const auto& r = row(p, m);
  return r && !r->dropped;
}

bool MonthRows::make(Position p, int m) {
  if (m < 1 || m > 12 || !area(p)) return false;
  auto& r = row(p, m);
  if (!r) r = Row{};
  r->dropped = false;
  return true;
}

Value MonthRows::get(Position p, int m, std::string_view field) const {
  if (!has(p, m)) return Value();
  const Row& r = *row(p, m);
  if (auto it = r.puts.find(lower(field)); it != r.puts.end()) return it->second;
  return base(p, m, field);
}

Value MonthRows::base(Position p, int m, std::string_view field) const {
  const auto& r = row(p, m);
  const dbf::Area* a = area(p);
  if (!r || !a) return Value();
  const int pos = a->fieldPos(field);
  if (pos <= 0) return Value();
  if (r->stored) return static_cast<std::size_t>(pos) <= r->values.size() ? r->values[static_cast<std::size_t>(pos - 1)] : Value();
  const std::string name = lower(field);
  if (name == "rok") return Value(rok_);
  if (name == "nr_wz") return Value(nr_);
  if (name == "mies") return Value(m);
  return blank(a->field(pos));
}

void MonthRows::put(Position p, int m, std::string_view field, const Value& v) {
  if (!make(p, m) || area(p)->fieldPos(field) <= 0) return;
  auto& puts = row(p, m)->puts;
  if (same(base(p, m, field), v)) puts.erase(lower(field));
  else puts[lower(field)] = v;
}

void MonthRows::drop(Position p, int m) {
  if (m < 1 || m > 12) return;
  auto& r = row(p, m);
  if (!r) return;
  if (!r->stored) {
    r.reset();
    return;
  }
  r->dropped = true;
  r->puts.clear();
}

bool MonthRows::changed() const {
  for (const auto& months : rows_)
    for (const auto& r : months)
      if (r && (r->dropped || !r->stored || !r->puts.empty())) return true;
  return false;
}

MonthRows::Written MonthRows::write(bool whole, const std::function<void(dbf::GroupSteps&)>& also) {
  failedAfter_.clear();
  struct Step {
    Position p;
    int m;
    dbf::Area* a;
    std::uint32_t recno;  // 0: a row to append
  };
  std::vector<Step> steps;
  RowRefs locked;
  HeldRows held{locked};
  for (int p = kBasic; p <= kExtra; ++p) {
    const auto pos = static_cast<Position>(p);
    dbf::Area* a = area(pos);
    if (!a) continue;
    for (int m = 1; m <= 12; ++m) {
      const auto& r = row(pos, m);
      if (!r || (r->stored && !r->dropped && r->puts.empty())) continue;
      std::uint32_t recno = r->recno;
      if (!recno) {
        // made here (or written without its number noted): a row another
        // change made meanwhile takes the values
        dbf::KeepPlace keep(*a);
        a->setOrder(1);
        if (a->seek(Value(key(m)))) recno = a->recno();
      }
      if (recno) {
        const RowRefs one{{a, recno}};
        if (!lockRows(one)) {
          if (whole) return Written::InUse;
          continue;
        }
        locked.emplace_back(a, recno);
      }
      steps.push_back({pos, m, a, recno});
    }
  }
  if (steps.empty() && !also) return Written::Done;
  std::array<std::optional<NewRecordLocks>, 2> appended;
  for (int p = kBasic; p <= kExtra; ++p)
    if (dbf::Area* a = area(static_cast<Position>(p))) appended[static_cast<std::size_t>(p)].emplace(*a);
  {
    dbf::KeepPlace keep(rt_.workspace());
    std::array<std::optional<dbf::KeepPlace>, 2> places;
    for (int p = kBasic; p <= kExtra; ++p)
      if (dbf::Area* a = area(static_cast<Position>(p))) places[static_cast<std::size_t>(p)].emplace(*a);
    const dbf::GroupOutcome done = inOneGroup([&](dbf::GroupSteps& g) {
      std::vector<dbf::Group::Record> taken;
      for (const Step& s : steps)
        if (s.recno) taken.push_back({s.a, s.recno});
      if (!taken.empty()) g.add(taken);
      for (const Step& s : steps) {
        const Row& r = *row(s.p, s.m);
        if (s.recno && r.dropped) {
          g.remove(*s.a, s.recno);
        } else if (s.recno) {
          s.a->goTo(s.recno);
          for (const auto& [f, v] : r.puts) s.a->put(f, v);
          g.save(*s.a);
        } else {
          g.append(*s.a, [&] {
            s.a->put("rok", Value(rok_));
            s.a->put("nr_wz", Value(nr_));
            s.a->put("mies", Value(s.m));
            for (const auto& [f, v] : r.puts) s.a->put(f, v);
          });
        }
      }
      if (also) also(g);
    });
    failedAfter_ = done.failureText();
  }
  written();
  return Written::Done;
}

void MonthRows::takeStored(const MonthRows& from) {
  for (int p = kBasic; p <= kExtra; ++p) {
    const auto pos = static_cast<Position>(p);
    const dbf::Area* a = area(pos);
    if (!a) continue;
    for (int m = 1; m <= 12; ++m) {
      const auto& src = from.row(pos, m);
      if (!src || !src->stored || !src->puts.empty()) continue;
      auto& r = row(pos, m);
      if (!r) r = Row{};
      if (r->dropped) continue;
      r->stored = true;
      r->recno = src->recno;
      r->values = src->values;
      for (auto it = r->puts.begin(); it != r->puts.end();) {
        const int i = a->fieldPos(it->first);
        const bool held = i > 0 && static_cast<std::size_t>(i) <= r->values.size() &&
                          same(r->values[static_cast<std::size_t>(i - 1)], it->second);
        it = held ? r->puts.erase(it) : std::next(it);
      }
    }
  }
}

void MonthRows::written() {
  for (int p = kBasic; p <= kExtra; ++p) {
    const auto pos = static_cast<Position>(p);
    dbf::Area* a = area(pos);
    for (int m = 1; m <= 12; ++m) {
      auto& r = row(pos, m);
      if (!r) continue;
      if (r->dropped) {
        r.reset();
        continue;
      }
      if (!a || (r->stored && r->puts.empty())) continue;
      if (!r->stored) {
        for (int f = 1; f <= a->fieldCount(); ++f) r->values.push_back(get(pos, m, a->field(f).name));
        r->stored = true;
      }
      for (const auto& [f, v] : r->puts)
        if (const int i = a->fieldPos(f); i > 0 && static_cast<std::size_t>(i) <= r->values.size())
          r->values[static_cast<std::size_t>(i - 1)] = v;
      r->puts.clear();
    }
  }
}

}  // namespace calendars
