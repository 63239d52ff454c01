/*
 * Drives the conversion's questions and messages through a console without a real screen. Keys are
 * queued beforehand, the step or message then runs to its end and consumes them, and the screen
 * text is captured just before the answering key.
 */
#include <gtest/gtest.h>

#include "term/headless.hpp"
#include "ui/ui.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade/screen.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;

class Screen : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    // The console owns the backend; hb is a plain pointer kept for scripting and is valid as long
    // as con lives.
    hb = new term::HeadlessBackend;
    con = std::make_unique<term::Console>(std::unique_ptr<term::Backend>(hb));
    u = std::make_unique<ui::Ui>(*con);
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
    c->catalogue.dbp = {"MERVO\\"};
    c->catalogue.dbn = {{"ARCHIW", 2, "ARCHIW", 10}};
    fs::create_directories(dir_ / "MODYFIK");
    // A month takes 4 bytes of WARTOSCI, so 120 bytes are the 30 months named in the question, and
    // "5 lat" gives 60 * 4 = 240.
    upgradetest::makeTable(dir_ / "MERVO" / "ARCHIW.DBF", {{"NR_PRAC", 'C', 5, 0}, {"WARTOSCI", 'C', 120, 0}},
                           {{{"NR_PRAC", "    1"}, {"WARTOSCI", std::string(120, 'v')}}});
  }
  void TearDown() override {
    ws.closeAll();
    TempDir::TearDown();
  }
  int width() { return upgradetest::structureOfFile(dir_ / "MERVO" / "ARCHIW.DBF")[1].len; }
  term::HeadlessBackend* hb = nullptr;
  std::unique_ptr<term::Console> con;
  std::unique_ptr<ui::Ui> u;
  dbf::Workspace ws;
  std::unique_ptr<upgrade::UpgradeContext> c;
};

TEST_F(Screen, ArchivePeriodAskedAndAnswered) {
  upgrade::attachScreen(*c, *u);
  std::string asked;
  // Esc: no change; then the operator takes "5 lat" by its first letter.
  hb->then([&] { asked = hb->text(); }).script("Esc");
  upgrade::mod_archiw(*c);
  EXPECT_EQ(width(), 120);
  for (const char* t : {"Czas przechowywania danych:", "3 lata", "5 lat", "10 lat", "Bez zmian", "30 miesi"})
    EXPECT_NE(asked.find(t), std::string::npos) << t << "\n" << asked;
  hb->script("\"5\"");
  upgrade::mod_archiw(*c);
  EXPECT_EQ(width(), 240);
  // The next run offers only the longer period; Enter takes "Bez zmian".
  hb->then([&] { asked = hb->text(); }).script("Enter");
  upgrade::mod_archiw(*c);
  EXPECT_EQ(width(), 240);
  EXPECT_EQ(asked.find("3 lata"), std::string::npos);
  EXPECT_NE(asked.find("10 lat"), std::string::npos);
  // The queued keys must all have been used and the windows closed, so no question was skipped or
  // left open.
  EXPECT_TRUE(hb->scriptDone());
  EXPECT_TRUE(u->windows().empty());
}

TEST_F(Screen, MessagesShownInABox) {
  upgrade::attachScreen(*c, *u);
  fs::remove(dir_ / "MERVO" / "ARCHIW.DBF");
  std::string shown;
  hb->then([&] { shown = hb->text(); }).script("Enter");
  c->message({"Wysta`pil` problem podczas otwierania bazy ARCHIW !"});
  // The text is looked for without its first word, which is written with backquote letters.
  EXPECT_NE(shown.find("problem podczas otwierania bazy ARCHIW"), std::string::npos) << shown;
}

}  // namespace
