// A menu option that cannot reach its table tells the operator why, in
// Polish, naming the file: held by another workstation, damaged, missing,
// a full disk, a file that may not be written.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_io.hpp"
#include "shell/startup.hpp"
#include "testkit/zunta_fixture.hpp"
#include "ui/menu_engine.hpp"
#include "upgrade/upgrade_run.hpp"
#include "zntest/child_station.hpp"
#include "zunta/registry.hpp"

namespace {

namespace key = term::key;

// Each test makes the CZAS_P table unreachable in one way, then runOption drives the real menu
// with scripted keys and hands back the message screen to be compared with the expected Polish
// text.
class ErrorKinds : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    zunta::registerSubsystems(app());
    // Zero leaves no time for repeating a failed open, so the message comes without a wait.
    app().openRetry = std::chrono::milliseconds(0);
  }
  std::string file(const char* table) const { return upgrade::tableFile(root, *upgrade::findTable(table)).string(); }
  // Starts "Edycja czasu pracy" from a menu; returns the screen of its message.
  std::string runOption() {
    const ui::MenuTree tree = ui::parseMenu("Czas pracy\n  Edycja czasu pracy | CZAS_PRACY\n");
    std::string seen;
    // The keys are queued first because FEKRAN reads them while it runs. Two Enters reach the
    // option, the callback copies the screen while the message still stands, and the rest leave
    // the message and the menu.
    keys->keys({key::Enter, key::Enter}).then([&] { seen = screen(); }).keys({key::Enter, key::Esc, key::Esc, 't'});
    ui::FEKRAN(*ui, tree, [&](const std::string& fn, std::span<const core::Value> args) {
      shell::runOption(app(), fn, args);
    });
    return seen;
  }
};

TEST_F(ErrorKinds, EachKindIsToldWithTheFile) {
  const std::string czas = file("CZAS_P");
  struct Case {
    const char* name;
    std::function<std::optional<core::fio::Fault>()> arrange;  // a fault to install, if any
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"damaged",
       [&]() -> std::optional<core::fio::Fault> {
         // Opening for both reading and writing keeps the content, so only the first byte is
         // replaced and the length stays. The stream closes on return, before the option opens the
         // file.
         std::fstream f(czas, std::ios::in | std::ios::out | std::ios::binary);
         f.put('\x7f');
         return std::nullopt;
       },
       "Plik " + czas + " jest uszkodzony !"},
      {"missing",
       [&]() -> std::optional<core::fio::Fault> {
         std::filesystem::remove(czas);
         return std::nullopt;
       },
       "Brak pliku " + czas + " !"},
      {"full disk",
       [&]() -> std::optional<core::fio::Fault> {
         core::fio::Fault f;
         // The fault is on writing, not opening, yet the option must still report that the table
         // cannot be opened.
         f.ops = core::fio::kWrite;
         f.path = czas;
         f.error = ENOSPC;
         return f;
       },
       "Brak miejsca na dysku na zapis pliku " + czas + " !"},
      {"read-only",
       [&]() -> std::optional<core::fio::Fault> {
         core::fio::Fault f;
         f.ops = core::fio::kOpen;
         f.path = czas;
         f.error = EROFS;
         return f;
       },
       "Brak prawa zapisu pliku " + czas + " !"},
  };
  // each case on a fresh copy of the demo: the case leaves its table broken
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path saved = czas + ".saved";
    // All cases share one data directory, so the intact table is set aside before arrange and
    // renamed back afterwards, which also works when the case has deleted it.
    std::filesystem::copy_file(czas, saved, std::filesystem::copy_options::overwrite_existing);
    std::string seen;
    {
      const std::optional<core::fio::Fault> fault = c.arrange();
      // Empty for the cases that alter the file itself. An installed fault ends with this block,
      // before the table is put back.
      std::optional<core::fio::FaultScope> scope;
      if (fault) scope.emplace(*fault);
      seen = runOption();
    }
    EXPECT_NE(seen.find("Nie można otworzyć tabeli CZAS_P !"), std::string::npos) << seen;
    EXPECT_NE(seen.find(c.shown), std::string::npos) << seen;
    std::filesystem::rename(saved, czas);
  }
}

TEST_F(ErrorKinds, HeldByAnotherWorkstationIsToldWithTheFile) {
  const std::string czas = file("CZAS_P");
  zntest::ChildStation other([&] {
    auto ws = std::make_shared<dbf::Workspace>();
    ws->setAutoIndex(false);
    ws->open(czas, "CZAS_P", dbf::Share::Exclusive);
    // The callback's copy of the pointer keeps the workspace, and with it the exclusive open,
    // alive after this setup returns.
    return zntest::ChildStation::Answer([ws](char) { return 'y'; });
  });
  // The answer can come only once the table is open over there, so the option cannot get to it
  // first.
  ASSERT_TRUE(other.ask('h'));
  const std::string seen = runOption();
  EXPECT_NE(seen.find("Nie można otworzyć tabeli CZAS_P !"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Plik " + czas), std::string::npos) << seen;
  EXPECT_NE(seen.find("jest używany na wyłączność na innym stanowisku !"), std::string::npos) << seen;
}

}  // namespace
