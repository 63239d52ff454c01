// The lock of one record held by an edit form from the start of the edit to
// its save. The lock is tried once (a form never waits for another
// workstation); a table open exclusive needs none. The guard releases the
// record when it goes, unless something else released it already (a save that
// unlocks the area does). It never touches the area's other locks. Given the
// console, a lock that cannot be had is said to the clerk (`kRecordInUse`).
//
// A guard releases; it never writes. The save commits the area itself while
// the guard holds the record; whatever of the record is not written when
// the guard goes (a commit that failed, an exception, a way out before the
// save) is given up (Area::release), so that no later move writes it. The
// release never throws.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.hpp"
#include "dbf/workspace.hpp"

namespace ui {
class Ui;
}

namespace suite {

// What a workstation that cannot lock the record it is about to edit says.
inline constexpr const char* kRecordInUse = "Pozycja jest ux`ywana na innym stanowisku - spro`buj po`z`niej !";

// What the clerk is told of a record that could not be added or written:
// kRecordInUse when another workstation holds it, else the standard message
// of the failure's cause (a full disk is never told as a held record).
std::string recordFailureText(const std::exception& e);

// What the clerk is told of a write done with its index files left behind
// (dbf::Area::indexLeftBehind), after `done` ("Pozycja zostal`a zapisana"):
// the index was not brought up to date, why (the standard message of the
// failure), and that it is made again at the table's next read. Empty when
// the area's last write left nothing behind.
std::vector<std::string> indexBehindText(const dbf::Area& area, std::string_view done);

class RecordLock {
public:
  RecordLock(dbf::Area& area, std::uint32_t recno) : area_(&area), recno_(recno) {
    if (recno == 0 || recno > area.recCount()) return;
    if (area.table().exclusive()) {
      held_ = true;
      return;
    }
    const bool had = area.table().isLocked(recno);
    held_ = area.lock(recno, true);
    lockedHere_ = held_ && !had;
  }
  // The same, and when the record is held elsewhere the clerk is told so,
  // the message standing `seconds` (0: as long as its length asks).
  RecordLock(dbf::Area& area, std::uint32_t recno, ui::Ui& tell, double seconds = 3);
  ~RecordLock() { release(); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  bool held() const { return held_; }
  void release() noexcept {
    if (lockedHere_) area_->release(recno_);
    lockedHere_ = held_ = false;
  }

private:
  dbf::Area* area_;
  std::uint32_t recno_;
  bool held_ = false;
  // The guard took the lock (it was not held before): only then it gives it back.
  bool lockedHere_ = false;
};

// Every lock of the area given back (the table's lock, the records'), for a
// guard: it writes nothing. The current record's change not written is
// given up first; a bulk section open on the area is its owner's to end, and
// its locks stay until then. Never throws (a lock the system would not give
// back goes with the file's close).
void releaseAll(dbf::Area& area) noexcept;

}  // namespace suite
