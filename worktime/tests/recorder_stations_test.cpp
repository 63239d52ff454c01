// The time-recording interface written by several processes at once: each
// entry of a day is stored once, and a write never lands in an entry another
// process deleted meanwhile.
#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <memory>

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

// 'n' writes the next of the 40 entries of the five days (one after another)
// through the interface: 'y' when it was done.
class Writer : public Station {
public:
  explicit Writer(const fs::path& root)
      : Station(root, "MAIN | SLOWNIK | CZAS_P", [](context::App& app) -> Answer {
          auto next = std::make_shared<int>(0);
          return [&app, next](char c) -> char {
            if (c != 'n') return '?';
            const int k = (*next)++;
            const worktime::RcpWrite w = entry(core::addDays(kFirstDay, k / kEntries), k % kEntries);
            return worktime::PISZ_DECZP(app, w).ok() ? 'y' : 'n';
          };
        }) {}
};

// Both processes are set going on each entry at the same moment.
void lockstep(zntest::ChildStation& a, zntest::ChildStation& b, int steps, std::vector<char>& answers) {
  for (int k = 0; k < steps; ++k) {
    ASSERT_TRUE(a.post('n') && b.post('n'));
    answers.push_back(a.reply());
    answers.push_back(b.reply());
  }
}

using RecorderStations = RegisterTest;

TEST_F(RecorderStations, TwoWritersOfTheSameEntriesStoreEachOnce) {
  Writer a(root), b(root);
  std::vector<char> answers;
  lockstep(a, b, kDays * kEntries, answers);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 'y'), 2 * kDays * kEntries);
  for (int d = 0; d < kDays; ++d) {
    std::map<int, int> stored;  // start minute -> entries
    for (const auto& e : entries(kEmployee, core::addDays(kFirstDay, d))) ++stored[e.godzRoz * 60 + e.minRoz];
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(kEntries)) << "day " << d;
    for (const auto& [start, n] : stored) EXPECT_EQ(n, 1) << "day " << d << ", start " << start;
  }
}

// Three passes over the day's 40 entries: at each step the writer writes the
// entry with a marking of its own while, at the same moment, the deleter
// deletes it as a workstation does (under the entry's lock) and writes down
// the marking it had then. An entry written after its deletion would be a deleted record
// whose marking differs from the one written down.
TEST_F(RecorderStations, AWriteNeverLandsInAnEntryDeletedMeanwhile) {
  const core::Date d = kFirstDay;
  const fs::path log = root / "deleted.log";
  Station writer(root, "MAIN | SLOWNIK | CZAS_P", [d](context::App& app) -> Station::Answer {
    auto next = std::make_shared<int>(0);
    return [&app, d, next](char c) -> char {
      if (c != 'n') return '?';
      const int k = (*next)++;
      return worktime::PISZ_DECZP(app, entry(d, k % kEntries, std::to_string(k))).ok() ? 'y' : 'n';
    };
  });
  Station deleter(root, "CZAS_P", [d, log](context::App& app) -> Station::Answer {
    auto next = std::make_shared<int>(0);
    auto out = std::make_shared<std::ofstream>(log);
    return [&app, d, next, out](char c) -> char {
      if (c != 'n') return '?';
      const int i = (*next)++ % kEntries;
      dbf::Area& czas = *app.ws.find("CZAS_P");
      const std::string nr = worktime::employeeKey(std::to_string(kEmployee));
      for (const worktime::Entry& e : worktime::dayEntries(czas, nr, d)) {
        if (e.godzRoz * 60 + e.minRoz != 6 * 60 + 3 * i) continue;
        suite::RecordLock lock(czas, e.recno);
        if (!lock.held()) continue;
        czas.goTo(e.recno);
        if (czas.deleted()) continue;
        const std::string stamp = core::TRIM(czas.text("oznacz"));
        czas.deleteRecord();
        czas.commit();
        *out << e.recno << ' ' << stamp << std::endl;
      }
      return 'y';
    };
  });
  std::vector<char> answers;
  lockstep(writer, deleter, 3 * kEntries, answers);
  // a write that finds the entry held by the deleter is refused ('n'), which is right
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 0), 0) << "a process ended";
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
