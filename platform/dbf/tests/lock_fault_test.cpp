// A record or table lock call that fails on the device (not one held by
// another process) is an I/O error of the table's file.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"

namespace {

class LockFault : public dbftest::TempDir {};

TEST_F(LockFault, AFailingLockCallIsToldAsAnIoErrorOfTheFile) {
  const std::string p = path("t.dbf");
  dbf::Table::create(p, {{"KOD", 'C', 4, 0}});
  for (int error : {EIO, ENOLCK}) {
    dbf::Workspace ws;
    dbf::Area& a = ws.open(p, "", dbf::Share::Shared);
    a.appendBlank();
    a.commit();
    a.unlockAll();
    core::fio::FaultScope fault({core::fio::kLock, p, 0, error});
    try {
      a.goTo(1);
      a.lock();
      ADD_FAILURE() << "the lock was taken";
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind(), core::ErrorKind::Io);
      EXPECT_EQ(core::errorText(e), core::causeText(core::Cause::OtherIo, p, error));
    }
  }
}

}  // namespace
