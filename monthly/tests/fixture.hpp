// ZUNTA on a copy of the demo with monthly-record items defined.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "monthly/options.hpp"
#include "monthly/records.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "worktime/options.hpp"
#include "zntest/child_station.hpp"
#include "zntest/rows.hpp"
#include "testkit/worktime_hooks.hpp"

namespace mtest {

using core::Value;

// The dictionary character plus two digits makes three characters, the same width as the three
// blanks that items without a symbol carry in kodSl.
inline const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";  // symbol_ob
inline const std::string kOvertime = std::string(1, upgrade::demo::attendanceDict) + "02";
inline const std::string kVacation = std::string(1, upgrade::demo::absenceDict) + "01";
inline const std::string kSick = std::string(1, upgrade::demo::absenceDict) + "03";

using testkit::stationRuntime;

// Tests fill this by position, as in {"X01", "Praca", kPresence, "", 1}, so the member order
// matters; the two flags at the end keep their defaults when left out.
struct ItemDef {
  std::string kod, nazwa, kodSl, algorytm;
  int kolej = 0;
  bool czyDziu = true, czyAll = false;
};

// Another workstation with the demo open: 'l' locks employee 1's December
// record, 'u' lets it go.
class OtherStation : public zntest::ChildStation {
public:
  // The lambda opens the tables and finds the record once, then returns the handler that answers
  // each command. It copies root, so nothing in it depends on the constructor's argument.
  explicit OtherStation(const std::filesystem::path& root)
      : ChildStation([root]() -> Answer {
          auto rt = stationRuntime(root, "EW_MIES", "S");
          dbf::Area& v = *rt->workspace().find("EW_MIES");
          // The seek goes through the selected order, so this comes first; the key is the employee
          // number padded to five characters, then year and month.
          v.setOrder(1);
          if (!v.seek(Value(monthly::monthKey("    1", 2026, 12)))) throw std::runtime_error("no record");
          const std::uint32_t rec = v.recno();
          // rt is captured along with v because v refers to an area in that runtime's workspace.
          // Answers are 'y' for done, 'n' for a refused lock and '?' for an unknown command.
          return [rt, &v, rec](char c) {
            if (c == 'l') return v.lock(rec, true) ? 'y' : 'n';
            if (c == 'u') {
              v.unlock(rec);
              return 'y';
            }
            return '?';
          };
        }) {}
};

class MonthlyTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    worktime::registerOptions(app(), testkit::worktimeWithout());
    monthly::registerFunctions(app());
    if (clean) clearItems();
  }
  // Starts without items: the demo's definitions and values taken away.
  void clearItems() {
    {
      // Opened exclusively for the zap. The block ends the set before the value tables are opened
      // again below, exclusively once more.
      suite::TableSet set(rt(), "EW_DEF | EW_DEF_P | EW_MIES | EW_MIES1", "EEEE");
      ASSERT_TRUE(set);
      for (const char* t : {"EW_DEF", "EW_DEF_P", "EW_MIES", "EW_MIES1"}) area(t).zap();
    }
    for (const char* t : {"EW_MIES", "EW_MIES1"}) {
      {
        auto table = dbf::Table::open(rt().catalogue().tableFile(*rt().catalogue().find(t)), dbf::Share::Exclusive);
        dbf::Structure s = table->structure();
        // Keeps the first three fields and drops the item fields behind them; defineItems brings
        // fields back through syncValueTables.
        s.resize(3);
        dbf::rebuildTable(*table, s);
      }
      // Runs after the inner block has released the exclusively opened table, and renews the
      // indexes for the rebuilt file.
      ASSERT_TRUE(rt().REINDEKS(false, false, true, t, t));
    }
  }
  // SetUp reads this, so a derived fixture that wants the demo's own items must clear it earlier,
  // in its constructor.
  bool clean = true;
  dbf::Area& area(std::string_view alias) {
    // A table that no TableSet holds open ends the test with its alias in the message instead of a
    // null dereference.
    dbf::Area* a = app().ws.find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  // Appends the items to EW_DEF (with their layout records) and gives the
  // values tables their fields; the tables are closed again.
  void defineItems(const std::vector<ItemDef>& items) {
    {
      suite::TableSet set(rt(), "EW_DEF | EW_DEF_P", "EE");
      ASSERT_TRUE(set);
      dbf::Area& d = area("EW_DEF");
      for (const ItemDef& i : items) {
        zntest::appendRow(d, {{"kod", i.kod},
                              {"nazwa", i.nazwa},
                              {"kod_sl", i.kodSl},
                              {"algorytm", i.algorytm},
                              {"kolej", i.kolej},
                              {"czy_dziu", i.czyDziu},
                              {"czy_all", i.czyAll}});
        monthly::addLayoutRecords(area("EW_DEF_P"), i.kod, "999.99", true);
      }
    }
    std::vector<monthly::Item> list;
    // Only kod is filled in; the other members of each Item keep their defaults.
    for (const ItemDef& i : items) list.push_back(item(i.kod));
    ASSERT_TRUE(monthly::syncValueTables(rt(), list).ok);
  }
  // The demo's items: presence, overtime, vacation, sick leave, nominal time, a sum.
  void demoItems() {
    // X05 and X06 have a blank symbol and an algorithm instead: NOM is a word isNominal accepts,
    // and X01+X02 adds the first two items.
    defineItems({{"X01", "Czas przepracowany", kPresence, "", 1},
                 {"X02", "Nadgodziny", kOvertime, "", 2},
                 {"X03", "Urlop", kVacation, "", 3},
                 {"X04", "Choroba", kSick, "", 4},
                 {"X05", "Nominal", "   ", "NOM", 5},
                 {"X06", "Razem praca", "   ", "X01+X02", 6}});
  }
  static monthly::Item item(const std::string& kod) {
    monthly::Item i;
    i.kod = kod;
    return i;
  }
  // Pads on the left to the five characters used in record keys, so 12 becomes three blanks and
  // "12". n must not take more than five characters.
  static std::string nr(int n) {
    std::string s = std::to_string(n);
    return std::string(5 - s.size(), ' ') + s;
  }
};

}  // namespace mtest
