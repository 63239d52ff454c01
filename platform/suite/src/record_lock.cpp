/*
 * Turns lock and index trouble on a table area into text for the operator, and gives locks back on
 * ways out where a further error must not escape.
 */
#include "suite/record_lock.hpp"

#include "core/error.hpp"
#include "ui/dialogs.hpp"

namespace suite {

// The delegated constructor makes the attempt; a refusal is told here but does not throw, so the
// object exists without holding the lock.
RecordLock::RecordLock(dbf::Area& area, std::uint32_t recno, ui::Ui& tell, double seconds) : RecordLock(area, recno) {
  if (!held_) ui::KOM3(tell, kRecordInUse, 0, 0, seconds);
}

std::string recordFailureText(const std::exception& e) {
  return core::causeOf(e) == core::Cause::InUse ? std::string(kRecordInUse) : core::errorText(e);
}

std::vector<std::string> indexBehindText(const dbf::Area& area, std::string_view done) {
  const std::exception_ptr behind = area.indexLeftBehind();
  if (!behind) return {};
  std::vector<std::string> lines{std::string(done) + ", lecz indeks nie zostal` uaktualniony !"};
  try {
    std::rethrow_exception(behind);
  } catch (const std::exception& e) {
    lines.push_back(core::errorText(e));
  } catch (...) {
  }
  lines.emplace_back("Indeks zostanie odbudowany przy naste`pnym odczycie tabeli.");
  return lines;
}

void releaseAll(dbf::Area& area) noexcept {
  area.discard();
  // In bulk mode the changes are discarded but the locks stay.
  if (area.table().inBulk()) return;
  try {
    area.unlockAll();  // with nothing changed and no section, only unlocks
  } catch (...) {
  }
}

}  // namespace suite
