// The employee pick list over the demo employer.
#include "suite/employees.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "suite/employee_runs.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"
#include "zntest/child_station.hpp"

#include "suitetest/demo_suite.hpp"

namespace {

namespace fs = std::filesystem;
namespace key = term::key;

class Employees : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    DemoSuite::SetUp();
    ASSERT_TRUE(rt_->OPEN_SET_("MAIN", "S"));
    main_ = rt_->workspace().find("MAIN");
  }
  std::string surname() { return core::TRIM(main_->get("nazwisko").str()); }

  dbf::Area* main_ = nullptr;
};

TEST_F(Employees, TypedLettersFindANameInPolishOrder) {
  rt_->vars().assign("p_status", core::Value(false));
  // Z alone stays before Ź; Ź then d reaches Źdźbło, typed as a letter or as a pair
  for (auto keys : {std::initializer_list<int>{term::keyFromChar(U'Ź'), 'd', key::Enter},
                    std::initializer_list<int>{'Z', '`', 'd', 'z', key::Enter}}) {
    main_->goTop();
    hb_->keys(keys);
    std::string nr = suite::WYB_PRAC(*rt_, "", 12);
    EXPECT_EQ(surname(), "Z`dz`bl`o");
    EXPECT_EQ(nr, main_->get("nr_prac").str());
    EXPECT_EQ(con_->lastKey(), key::Enter);
  }
  // Z alone: the first surname beginning with Z (Zawadzki ...), not Źdźbło
  hb_->keys({'z', key::Enter});
  suite::WYB_PRAC(*rt_, "", 12);
  EXPECT_EQ(surname().substr(0, 1), "Z");
  EXPECT_NE(surname().substr(1, 1), "`");
}

TEST_F(Employees, EscLeavesMainAndNumberOrderStartsAtTheKey) {
  main_->goTop();
  main_->skip(3);
  const auto rec = main_->recno();
  hb_->keys({key::Down, key::Esc});
  EXPECT_EQ(expr::evaluate(rt_->context(), "WYB_PRAC('', 12)").str(), "");
  EXPECT_EQ(main_->recno(), rec);
  EXPECT_EQ(con_->lastKey(), key::Esc);

  rt_->vars().assign("QOX_alfa", core::Value(false));
  rt_->vars().assign("p_status", core::Value(false));
  hb_->keys({key::Down, key::Enter});
  std::string nr = suite::WYB_PRAC(*rt_, "12", 12);
  EXPECT_EQ(core::ALLTRIM(nr), "13");
  EXPECT_EQ(main_->get("nr_prac").str(), nr);
}

TEST_F(Employees, OnlyEmployedPeopleWhenAsked) {
  // every tenth employee from the seventh has left: number 7 is not listed
  rt_->vars().assign("QOX_alfa", core::Value(false));
  hb_->keys({key::Down, key::Enter});
  std::string nr = suite::WYB_PRAC(*rt_, "6", 12);
  EXPECT_EQ(core::ALLTRIM(nr), "8");  // the row after 6 is 8
  EXPECT_GT(main_->get("status").num(), 0);
}

}  // namespace

namespace {

// The pick list's window (its frame's corners found on the screen) holds
// every column: nothing is drawn on or past its right edge, and it stays
// inside the frame of a full-screen window under it. While open the
// list shows its keys on the status line; the caller's line comes back after.
TEST_F(Employees, TheWindowHoldsItsColumnsAndTheStatusLineTellsTheKeys) {
  std::vector<std::vector<std::string>> cases = {{}, {"data_ur"}, {"SL_DZIAL", "SL_ETAT", "SL_KALEND"}};
  std::vector<std::string> all;
  for (int i = 1; i <= main_->fieldCount() && all.size() < 4; ++i)
    if (main_->field(i).len >= 8 && main_->field(i).name != "NAZWISKO" && main_->field(i).name != "IMIE")
      all.push_back(main_->field(i).name);
  cases.push_back(all);
  for (const auto& columns : cases) {
    ui_->status("Linia wywol`uja`cego");
    suite::PickExtras extras;
    extras.columns = columns;
    std::vector<std::string> rows;
    std::string status;
    hb_->then([&] {
      for (int r = 0; r < 25; ++r) rows.push_back(hb_->line(r));
      status = hb_->line(ui::kStatusRow);
    });
    hb_->keys({key::Esc});
    suite::WYB_PRAC(*rt_, "", 6, extras);
    EXPECT_NE(status.find("Enter-Wybór"), std::string::npos) << status;
    EXPECT_NE(status.find("Esc-Koniec"), std::string::npos) << status;
    EXPECT_NE(con_->screen().line(ui::kStatusRow).find("Linia wywołującego"), std::string::npos);
    // a dictionary link column is headed by its dictionary's name
    if (columns.size() == 3 && columns[0] == "SL_DZIAL") {
      const std::string heading = rows[7];
      for (const char* name : {"Działy", "Wymiar etatu", "Kalendarze"}) EXPECT_NE(heading.find(name), std::string::npos) << heading;
      EXPECT_EQ(heading.find("SL_"), std::string::npos) << heading;
    }
    // the frame: top-left and top-right corners on row 6, the sides below
    const std::u32string top = term::decodeUtf8(rows[6]);
    const std::size_t left = top.find(U'┌'), right = top.find(U'┐');
    ASSERT_NE(left, std::u32string::npos) << rows[6];
    ASSERT_NE(right, std::u32string::npos) << rows[6];
    // inside the frame of a full-screen window under it
    EXPECT_GE(left, 1u) << rows[6];
    EXPECT_LE(right, 78u) << rows[6];
    for (int r = 7; r < 25; ++r) {
      const std::u32string line = term::decodeUtf8(rows[static_cast<std::size_t>(r)]);
      if (line.size() > left && line[left] == U'└') {
        EXPECT_EQ(line[right], U'┘') << columns.size() << "\n" << rows[static_cast<std::size_t>(r)];
        break;
      }
      ASSERT_GT(line.size(), right);
      EXPECT_EQ(line[left], U'│') << columns.size() << " row " << r << "\n" << rows[static_cast<std::size_t>(r)];
      EXPECT_EQ(line[right], U'│') << columns.size() << " row " << r << "\n" << rows[static_cast<std::size_t>(r)];
    }
  }
}

// The bar of the current employee covers the whole row inside the frame,
// with and without extra columns; the row below keeps the normal colour.
TEST_F(Employees, TheBarCoversTheWholeRow) {
  for (const std::vector<std::string>& columns : {std::vector<std::string>{}, std::vector<std::string>{"data_ur"}}) {
    suite::PickExtras extras;
    extras.columns = columns;
    std::vector<term::Attr> bar, below;
    hb_->then([&] {
      const term::Screen& s = hb_->shown();
      const std::u32string top = term::decodeUtf8(hb_->line(6));
      const std::size_t left = top.find(U'┌'), right = top.find(U'┐');
      ASSERT_NE(right, std::u32string::npos);
      // the first row of the list: the first with a number under the frame's top
      int row = 7;
      while (row < 20 && term::decodeUtf8(hb_->line(row)).substr(left + 1, 5).find_first_of(U"0123456789") == std::u32string::npos) ++row;
      for (std::size_t c = left + 1; c < right; ++c) {
        bar.push_back(s.cell(row, static_cast<int>(c)).attr);
        below.push_back(s.cell(row + 1, static_cast<int>(c)).attr);
      }
    });
    hb_->keys({key::Down, key::Esc});
    suite::WYB_PRAC(*rt_, "", 6, extras);
    ASSERT_FALSE(bar.empty());
    for (std::size_t i = 0; i < bar.size(); ++i) {
      EXPECT_EQ(bar[i], bar[0]) << columns.size() << " column " << i;
      EXPECT_NE(below[i], bar[0]) << columns.size() << " column " << i;
    }
  }
}

// Another workstation renames the employee under the cursor while the list is
// open: the row shows the new surname at the next key, and again the old one
// when the other workstation changes it back.
TEST_F(Employees, TheListFollowsARenameOnAnotherWorkstationAtTheNextKey) {
  rt_->vars().assign("QOX_alfa", core::Value(false));
  main_->setOrder(1);
  main_->goTop();
  const std::uint32_t rec = main_->recno();
  const std::string old = surname();
  zntest::ChildStation other([this, rec]() -> zntest::ChildStation::Answer {
    std::shared_ptr<suite::Runtime> rt = runtime();
    if (!rt->OPEN_SET_("MAIN", "S")) throw std::runtime_error("MAIN");
    dbf::Area& m = *rt->workspace().find("MAIN");
    const std::string first = m.get("nazwisko").str();
    return [rt, &m, rec, first](char c) {
      m.goTo(rec);
      if (!m.lock(rec, true)) return 'n';
      m.put("nazwisko", core::Value(c == 'r' ? std::string("X`urawska") : core::TRIM(first)));
      m.commit();
      m.unlock(rec);
      return 'y';
    };
  });
  std::string first, renamed, back;
  bool toNew = false, toOld = false;
  auto row = [&] { return hb_->line(7); };
  hb_->then([&] {
    first = row();
    toNew = other.ask('r');
  });
  hb_->keys({key::Down});
  hb_->then([&] {
    renamed = row();
    toOld = other.ask('b');
  });
  hb_->keys({key::Up});
  hb_->then([&] { back = row(); });
  hb_->keys({key::Esc});
  suite::WYB_PRAC(*rt_, "", 6);
  ASSERT_TRUE(toNew);
  ASSERT_TRUE(toOld);
  EXPECT_NE(first.find(core::P_(old)), std::string::npos) << first;
  EXPECT_NE(renamed.find("Żurawska"), std::string::npos) << renamed;
  EXPECT_NE(back.find(core::P_(old)), std::string::npos) << back;
  EXPECT_EQ(back.find("Żurawska"), std::string::npos) << back;
}

// The progress box of a run over employees names the key that stops the run
// on its own row, as its key table; the row and the keys of the screen below
// come back when the run ends. Esc between employees stops the run.
TEST_F(Employees, TheProgressOfARunNamesEscAndGivesTheRowBack) {
  ui::Screen below(*ui_);
  below.keys()
      .add({key::F2}, "F2", "Przebieg", [](int) { return ui::Next::Go; })
      .exit({key::Esc}, "Esc", "Powro`t");
  below.showStatus();
  auto row = [this] { return ui_->screen().line(ui::kStatusRow); };
  const std::string before = row();
  std::string during, mismatch = "no key table";
  hb_->key(key::Esc);  // read between the first employee and the second
  const suite::RunSummary s = suite::runEmployees(
      *rt_, {1, 2, 3},
      [&] {
        if (during.empty()) {
          during = core::TRIM(row());
          if (const ui::KeyTable* t = ui_->activeKeys()) mismatch = ui::keyTableMismatch(*t, row());
        }
        return true;
      },
      "Pracownik: ");
  EXPECT_TRUE(s.interrupted);
  EXPECT_EQ(s.visited, 1);
  EXPECT_EQ(during, "Esc-Przerwanie operacji");
  EXPECT_EQ(mismatch, "");
  EXPECT_EQ(row(), before);
  EXPECT_EQ(ui_->activeKeys(), &below.keys());
}

}  // namespace
