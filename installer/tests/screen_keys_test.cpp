// The installer's checklist, directory field and directory search name
// exactly their keys on the bottom row, and each key named does its work.
#include <gtest/gtest.h>

#include "installer/screens.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "testpkg.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace {

using namespace installer;
using namespace insttest;

struct Station {
  term::HeadlessBackend* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
  ui::Reader reader{ui};
  Operator op{&ui, &reader};
  std::vector<std::string> rows, why;
  void check() {
    rows.push_back(keys->line(ui::kStatusRow));
    const ui::KeyTable* t = ui.activeKeys();
    why.push_back(t ? ui::keyTableMismatch(*t, rows.back()) : "no key table");
  }
};

TEST(ScreenKeys, TheChecklistTheDirectoryAndItsSearchNameTheirKeys) {
  Station s;
  auto c = [&s] { s.check(); };
  // Enter marks row 1 and moves on, Up back, Ins unmarks it, Down, Ins marks row 3
  s.keys->then(c).script("Enter Up Ins Down Ins Ctrl+W");
  EXPECT_EQ(WYBIERZ_MOD(s.ui), "K");
  s.keys->script("Enter Esc");
  EXPECT_EQ(WYBIERZ_MOD(s.ui), "");
  // the directory: F2 searches drive C: (chosen in the drive list), Esc
  // breaks the search off (a key ends its message), Esc and yes give up
  // the installation
  TempDir t;
  DriveMap drives;
  drives.set('C', t.path());
  std::string dokad = "C:\\", rob;
  int opcja = 0;
  s.keys->then(c).script("F2").then(c).script("Down Up Down Enter").then(c).script("Esc Enter Esc T");
  EXPECT_FALSE(INPUTDIR(s.op, drives, dokad, rob, opcja));
  EXPECT_TRUE(s.keys->scriptDone());
  EXPECT_TRUE(s.ui.windows().empty());
  EXPECT_EQ(s.why, std::vector<std::string>(4, ""));
  ASSERT_EQ(s.rows.size(), 4u);
  EXPECT_EQ(s.rows[0].rfind("Enter/Ins-Wybór, Ctrl+W/Ctrl+Enter-Zatwierdzenie, Esc-Wyjście, ↑↓-Poruszanie", 0), 0u)
      << s.rows[0];
  EXPECT_EQ(s.rows[1].rfind("Enter/Ctrl_W-Potwierdzenie, Esc-Rezygnacja, F2-Automatyczne przeszukiwanie", 0), 0u)
      << s.rows[1];
  EXPECT_EQ(s.rows[2].rfind("↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja", 0), 0u) << s.rows[2];
  EXPECT_EQ(s.rows[3].rfind("ESC-przerwanie ", 0), 0u) << s.rows[3];
  EXPECT_EQ(s.ui.activeKeys(), nullptr);
}

}  // namespace
