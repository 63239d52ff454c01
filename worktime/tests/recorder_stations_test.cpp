// The time-recording interface written by several processes at once: each
// entry of a day is stored once, and a write never lands in an entry another
// process deleted meanwhile.
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "fixture.hpp"
#include "suite/record_lock.hpp"
#include "worktime/recorder.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace wttest;
namespace fs = std::filesystem;

constexpr int kEmployee = 6;
constexpr int kEntries = 40;
const core::Date kFirstDay = day(2027, 1, 11);  // past the demo's register month
constexpr int kDays = 5;

// Entry i of a day: from 6:00 + 3i minutes, one minute long.
worktime::RcpWrite entry(core::Date d, int i, const std::string& stamp = {}) {
  worktime::RcpWrite w;
  w.nrPrac = std::to_string(kEmployee);
  w.data = d;
  const int start = 6 * 60 + 3 * i;
  w.gRoz = start / 60;
  w.mRoz = start % 60;
  w.gZak = (start + 1) / 60;
  w.mZak = (start + 1) % 60;
  w.czas = 1;
  w.kod = kVacation;
  if (!stamp.empty()) w.oznacz = stamp;
  return w;
}

// 'w' writes the 40 entries of each of the five days through the interface,
// answering 'y' when every write was done.
class Writer : public Station {
public:
  explicit Writer(const fs::path& root)
      : Station(root, "MAIN | SLOWNIK | CZAS_P", [](shell::App& app) -> Answer {
          return [&app](char c) -> char {
            if (c != 'w') return '?';
            bool all = true;
            for (int d = 0; d < kDays; ++d)
              for (int i = 0; i < kEntries; ++i) all = worktime::PISZ_DECZP(app, entry(core::addDays(kFirstDay, d), i)).ok() && all;
            return all ? 'y' : 'n';
          };
        }) {}
};

using RecorderStations = RegisterTest;

TEST_F(RecorderStations, TwoWritersOfTheSameEntriesStoreEachOnce) {
  Writer a(root), b(root);
  bool aDone = false, bDone = false;
  std::thread t([&] { bDone = b.ask('w'); });
  aDone = a.ask('w');
  t.join();
  EXPECT_TRUE(aDone);
  EXPECT_TRUE(bDone);
  for (int d = 0; d < kDays; ++d) {
    std::map<int, int> stored;  // start minute -> entries
    for (const auto& e : entries(kEmployee, core::addDays(kFirstDay, d))) ++stored[e.godzRoz * 60 + e.minRoz];
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(kEntries)) << "day " << d;
    for (const auto& [start, n] : stored) EXPECT_EQ(n, 1) << "day " << d << ", start " << start;
  }
}

// A writer stamps every write ('w': 30 passes over the day's 40 entries, each
// with its own marking) while a deleter deletes the day's entries as a
// workstation does, under each entry's lock, until it is told to stop, and
// writes down the marking each entry had when it deleted it. An entry
// written after its deletion would be a deleted record whose marking differs
// from the one written down.
TEST_F(RecorderStations, AWriteNeverLandsInAnEntryDeletedMeanwhile) {
  const core::Date d = kFirstDay;
  const fs::path stop = root / "stop.flag", log = root / "deleted.log";
  Station writer(root, "MAIN | SLOWNIK | CZAS_P", [d](shell::App& app) -> Station::Answer {
    return [&app, d](char c) -> char {
      if (c != 'w') return '?';
      bool all = true;
      for (int pass = 0; pass < 30; ++pass)
        for (int i = 0; i < kEntries; ++i)
          all = worktime::PISZ_DECZP(app, entry(d, i, std::to_string(pass) + "." + std::to_string(i))).ok() && all;
      return all ? 'y' : 'n';
    };
  });
  Station deleter(root, "CZAS_P", [d, stop, log](shell::App& app) -> Station::Answer {
    return [&app, d, stop, log](char c) -> char {
      if (c != 'd') return '?';
      dbf::Area& czas = *app.ws.find("CZAS_P");
      std::ofstream out(log);
      const std::string nr = worktime::employeeKey(std::to_string(kEmployee));
      int deleted = 0;
      while (!fs::exists(stop) || deleted == 0) {
        for (const worktime::Entry& e : worktime::dayEntries(czas, nr, d)) {
          suite::RecordLock lock(czas, e.recno);
          if (!lock.held()) continue;
          czas.goTo(e.recno);
          if (czas.deleted()) continue;
          const std::string stamp = czas.text("oznacz");
          czas.deleteRecord();
          czas.commit();
          out << e.recno << ' ' << core::TRIM(stamp) << '\n';
          ++deleted;
        }
      }
      return out.flush() ? 'y' : 'n';
    };
  });
  bool deleterDone = false;
  std::thread t([&] { deleterDone = deleter.ask('d'); });
  const bool written = writer.ask('w');
  std::ofstream(stop).put('x');
  t.join();
  ASSERT_TRUE(deleterDone);
  EXPECT_TRUE(written) << "a write was refused although no entry stays locked for long";
  std::map<std::uint32_t, std::string> atDeletion;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      const auto blank = line.find(' ');
      atDeletion[static_cast<std::uint32_t>(std::stoul(line.substr(0, blank)))] = line.substr(blank + 1);
    }
  }
  ASSERT_FALSE(atDeletion.empty());
  int deletedRecords = 0;
  const std::string nr = worktime::employeeKey(std::to_string(kEmployee));
  for (std::uint32_t r = 1; r <= czas->recCount(); ++r) {
    czas->goTo(r);
    if (!czas->deleted() || czas->text("nr_prac") != nr) continue;
    ++deletedRecords;
    auto it = atDeletion.find(r);
    ASSERT_NE(it, atDeletion.end()) << "record " << r << " deleted by nobody";
    EXPECT_EQ(core::TRIM(czas->text("oznacz")), it->second) << "record " << r << " written after its deletion";
  }
  EXPECT_EQ(deletedRecords, static_cast<int>(atDeletion.size()));
  // what is left is each entry at most once
  std::map<int, int> stored;
  for (const auto& e : entries(kEmployee, d)) ++stored[e.godzRoz * 60 + e.minRoz];
  for (const auto& [start, n] : stored) EXPECT_EQ(n, 1) << "start " << start;
}

}  // namespace
