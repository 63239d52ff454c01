#include "groups.hpp"

#include <chrono>
#include <thread>

#include "dbf/table.hpp"
#include "dbf/workspace.hpp"

namespace calendars {

bool lockRows(const RowRefs& rows) {
  struct Taken {
    const RowRefs& rows;
    std::size_t n = 0;
    ~Taken() {
      for (std::size_t i = 0; i < n; ++i) rows[i].first->release(rows[i].second);
    }
  } taken{rows};
  for (; taken.n < rows.size(); ++taken.n) {
    auto [a, r] = rows[taken.n];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    bool ok = false;
    while (!(ok = a->lock(r, true)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ok) return false;
  }
  taken.n = 0;  // all held: the caller gives them back
  return true;
}

HeldRows::~HeldRows() {
  for (auto [a, r] : rows) a->release(r);
}

NewRecordLocks::NewRecordLocks(dbf::Area& a) : a_(a), from_(a.recCount()) {}

NewRecordLocks::~NewRecordLocks() {
  // the locks this process holds are known without reading the file, which
  // may be failing; other stations' appends in between may push ours on
  constexpr std::uint32_t kSpan = 1u << 16;
  for (std::uint32_t r = from_ + 1; r <= from_ + kSpan; ++r)
    if (a_.table().isLocked(r)) a_.release(r);
}

dbf::GroupOutcome inOneGroup(const std::function<void(dbf::GroupSteps&)>& change) {
  dbf::GroupOutcome out = dbf::runGroup(change);
  out.throwUnlessDone();
  return out;
}

}  // namespace calendars
