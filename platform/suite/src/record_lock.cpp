#include "suite/record_lock.hpp"

#include "core/error.hpp"
#include "ui/dialogs.hpp"

namespace suite {

RecordLock::RecordLock(dbf::Area& area, std::uint32_t recno, ui::Ui& tell, double seconds) : RecordLock(area, recno) {
  if (!held_) ui::KOM3(tell, kRecordInUse, 0, 0, seconds);
}

std::string recordFailureText(const std::exception& e) {
  return core::causeOf(e) == core::Cause::InUse ? std::string(kRecordInUse) : core::errorText(e);
}

void releaseAll(dbf::Area& area) noexcept {
  area.discard();
  if (area.table().inBulk()) return;
  try {
    area.unlockAll();  // with nothing changed and no section, only unlocks
  } catch (...) {
  }
}

}  // namespace suite
