// The device choice, the file name and the preview's search line name
// exactly their keys on the bottom row, and each key named does its work.
#include <gtest/gtest.h>

#include "print/layer.hpp"
#include "print/preview.hpp"
#include "print_fixture.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/screen.hpp"

namespace {

using namespace printtest;
using core::Value;

struct Station {
  term::HeadlessBackend* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
  std::vector<std::string> rows, why;
  void check() {
    rows.push_back(keys->line(ui::kStatusRow));
    const ui::KeyTable* t = ui.activeKeys();
    why.push_back(t ? ui::keyTableMismatch(*t, rows.back()) : "no key table");
  }
};

TEST(ScreenKeys, TheDeviceChoiceTheFileNameAndTheSearchNameTheirKeys) {
  Station s;
  Env env;
  auto c = [&s] { s.check(); };
  print::DeviceLayer l(env.ctx, &s.ui);
  // the file: down to it, the name typed and taken
  s.keys->then(c).script("Down Up Down Enter").then(c).script("Ctrl+Y \"lista.txt\" Enter");
  ASSERT_TRUE(l.WYB_URZ());
  EXPECT_EQ(env.vars.find("rap_file")->str(), "lista.txt");
  s.keys->script("Esc");
  EXPECT_FALSE(l.WYB_URZ());
  // the preview's search line: a text found, then a search given up
  std::string found;
  s.keys->script("F7").then(c).script("\"Wiersz 3\" Enter").then([&] { found = s.keys->line(1); });
  s.keys->script("F7 \"x\" Esc Esc");
  print::Preview(s.ui, {"Wiersz 1", "Wiersz 2", "Wiersz 3"}).run();
  EXPECT_TRUE(s.keys->scriptDone());
  EXPECT_EQ(found.rfind("║Wiersz 3 ", 0), 0u) << found;
  EXPECT_EQ(s.why, std::vector<std::string>(3, ""));
  ASSERT_EQ(s.rows.size(), 3u);
  EXPECT_EQ(s.rows[0].rfind("↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja", 0), 0u) << s.rows[0];
  EXPECT_EQ(s.rows[1].rfind("Enter-Zatwierdzenie, Esc-Rezygnacja", 0), 0u) << s.rows[1];
  EXPECT_EQ(s.rows[2].rfind("Enter-szukaj, Esc-rezygnacja", 0), 0u) << s.rows[2];
  EXPECT_EQ(s.ui.activeKeys(), nullptr);
}

}  // namespace
