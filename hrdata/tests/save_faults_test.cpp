// The save of an employee's value under storage faults: a full disk (ENOSPC)
// or a failing device (EIO) at each file call. A save that says Written
// stored the new value, one that says otherwise left the old one, and
// afterwards no lock of the save is left (asked from a second process).
#include <gtest/gtest.h>

#include <cstring>

#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "hrdata/items.hpp"
#include "hrdata_fixture.hpp"
#include "zntest/lock_probe.hpp"

namespace {

using core::Value;
using hrtest::HrTest;
namespace fio = core::fio;

TEST_F(HrTest, AValueSaveFailingAtAnyFileCallStoresWhatItSaysAndLeavesNoLock) {
  openTables(false);
  goEmployee("    2");
  const auto items = hrdata::loadItems(app(), 1);
  const hrdata::Item& surname = item(items, "NAZWISKO");
  const std::string path = main().table().path();
  zntest::LockProbe probe({path, path.substr(0, path.size() - 4) + ".cdx"});
  const std::string files = root.string() + "/*";
  // employee 2's surname as the file holds it, read through an open of its own
  auto stored = [&] {
    auto t = dbf::Table::open(path, dbf::Share::Shared);
    std::vector<char> buf(t->recordLength());
    const int nrAt = t->fieldIndex("nr_prac"), at = t->fieldIndex("nazwisko");
    std::string found;
    for (std::uint32_t r = 1; r <= t->recordCount(true); ++r) {
      Value n, v;
      if (!t->readRecord(r, buf.data()) || buf[0] == '*') continue;
      t->getField(buf.data(), nrAt, n);
      if (n.str() != "    2") continue;
      t->getField(buf.data(), at, v);
      found += core::TRIM(v.str()) + ";";
    }
    return found;
  };
  auto prepare = [&] {
    goEmployee("    2");
    const hrdata::WriteResult r = hrdata::writeValue(app(), surname, Value("Stary"));
    ASSERT_TRUE(r == hrdata::WriteResult::Written || r == hrdata::WriteResult::Unchanged);
    ASSERT_EQ(stored(), "Stary;");
  };
  prepare();
  long n = 0;
  {
    fio::FaultScope count({fio::kAnyOp, files, -1});
    ASSERT_EQ(hrdata::writeValue(app(), surname, Value("Nowy")), hrdata::WriteResult::Written);
    n = count.calls();
  }
  int written = 0, failed = 0;
  zntest::eachCallLeavesNoLock(
      files, n, probe, prepare,
      [&] { return hrdata::writeValue(app(), surname, Value("Nowy")) == hrdata::WriteResult::Written; },
      [&](const zntest::LockRound& r) {
        ++(r.done ? written : failed);
        // told done, the file holds the new value; told failed, the old one
        EXPECT_EQ(stored(), r.done ? "Nowy;" : "Stary;") << r.log;
      });
  EXPECT_GT(written, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
