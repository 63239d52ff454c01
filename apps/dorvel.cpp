// dorvel [ARGS...]: installs the suite and brings its data up to date.
//
// The installer takes the arguments of the installation medium's command line:
//   K S|B DIR - MODULES        unattended installation into DIR
//   KOPEXE - DIR - MODULES TMP the programs of the modules only, into DIR
//                              (both show their steps on the terminal when
//                              there is one, without asking anything)
//   second SOURCE              second stage of a diskette set (started by
//                              the first stage itself)
//   anything else              interactive installation on the terminal
// The medium is the current directory (or ZN_INSTALL_MEDIUM). A DOS drive
// letter X: stands for the directory in ZN_DRIVE_X (C: defaults to "/").
// An update converts the old memory files, merges the release's table
// package, its versions, runs the upgrade of the tables and copies the
// civil-contract documents. Exit code 0: installed (or handed over), 1:
// broken off or failed, 2: an option it does not know.
//
// dorvel --root DIR [--screen] brings an installed suite directory to the
// current table structures alone (no installation). A second DORVEL on the
// directory is refused and every table is opened exclusive. With --screen the
// run's questions, messages and wait boxes appear on the text screen; without
// it questions take their default answer. Exit code 0: up to date, 1: refused
// or failed (the cause on stderr), 2: an unknown option or argument, an
// option given twice, no value or an empty one for --root (the reason in one
// line on stderr, then the usage).
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dorvel/names.hpp"
#include "installer/install.hpp"
#include "installer/screens.hpp"
#include "term/console.hpp"
#include "term/terminal.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade/mem_conversion.hpp"
#include "upgrade/package_merge.hpp"
#include "upgrade/screen.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/upgrade_run.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "Wywol`anie: dorvel [K|KOPEXE|second ARGUMENTY...] | dorvel --root KATALOG [--screen]";
constexpr const char* kExitCodes =
    "Kody wyjs`cia:\n"
    "  0  wykonano (zainstalowano albo zaktualizowano baze` danych)\n"
    "  1  przerwano albo nie powiodl`o sie` (przyczyna na stderr), takx`e gdy na\n"
    "     katalogu pracuje stanowisko lub inny program DORVEL\n"
    "  2  bl`a`d w wywol`aniu (nieznana opcja lub argument, opcja podana dwa razy,\n"
    "     brak lub pusta wartos`c` --root)";


// Texts in the stored notation, converted on output.
void say(std::FILE* out, const std::string& text) { std::fputs(core::P_(text + "\n").c_str(), out); }

int upgradeOnly(const std::string& rootArg, bool screen) {
  try {
    const fs::path root = fs::absolute(rootArg);
    std::error_code ec;
    if (!fs::is_regular_file(root / "mervo.dbn", ec)) {
      say(stderr, "dorvel: Brak pliku mervo.dbn w katalogu " + root.string());
      return 1;
    }
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    std::unique_ptr<term::Console> con;
    std::unique_ptr<ui::Ui> u;
    if (screen) {
      con = std::make_unique<term::Console>(term::makeTerminalBackend());
      u = std::make_unique<ui::Ui>(*con);
    }
    auto r = upgrade::upgradeSuite(root, ws, [&](upgrade::UpgradeContext& c) {
      if (u) upgrade::attachScreen(c, *u);
    });
    u.reset();
    con.reset();
    for (const auto& m : r.messages) say(stderr, m);
    for (const auto& l : r.log) say(stdout, l);
    if (!r.ok) {
      say(stderr, "dorvel: " + r.error);
      return 1;
    }
    say(stdout, "Aktualizacja bazy danych w katalogu " + root.string() + " zakon`czona (odbudowane indeksy: " +
                    std::to_string(r.reindexed.size()) + ").");
    return 0;
  } catch (const std::exception& e) {
    say(stderr, "dorvel: " + core::errorText(e));
    return 1;
  } catch (const term::ConsoleClosed&) {
    return 1;  // the terminal went away (or SIGHUP, SIGTERM came): interrupted
  }
}

// The upgrade's messages shown by the installer, as boxes that close by
// themselves, and its wait boxes on the installer's screen; its questions
// take their default answer.
void showBy(installer::Operator& op, upgrade::UpgradeContext& c) {
  if (op.ui()) upgrade::attachScreen(c, *op.ui());
  c.choose = nullptr;
  c.show = [&op](const std::vector<std::string>& lines) { op.message(installer::Lines(lines), true); };
}

// A step of the database upgrade on the target directory, open for the
// names called by name while it runs, its messages shown by the installer;
// false when it stopped.
template <class Fn>
bool onSuite(installer::Operator& op, dorvel::Names& names, const fs::path& root, Fn step) {
  try {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::UpgradeContext c(root, ws);
    showBy(op, c);
    return names.open(c, [&] { return step(); });
  } catch (const std::exception& e) {
    op.message(installer::Lines{"Aktualizacja bazy danych nie powiodl`a sie`:", core::errorText(e)}, true);
    return false;
  }
}

// The update services of the installer: the database upgrade's steps,
// called by name.
installer::UpdateServices upgradeServices(const installer::Extractor& ex, dorvel::Names& names) {
  installer::UpdateServices s = installer::defaultServices(ex);
  s.convertOldMemFiles = [&names](installer::Operator& op, const fs::path& target) {
    return onSuite(op, names, target, [&] { return names.call("M2X_E", {core::Value(target.string())}).logical(); });
  };
  s.tablePackage = [&names](installer::Operator& op, const installer::RunState& st) {
    // An update without its table package cannot bring the tables up to date.
    std::error_code ec;
    if (!fs::is_regular_file(installer::resolveName(st.dokad, "_QVR_BAZ\\$y.rar"), ec)) {
      op.message(installer::Lines{"Brak pliku \"$y.rar\" w katalogu instalacyjnym."}, true);
      return false;
    }
    names.vars().assign("_rob", core::Value(st.rob));
    return onSuite(op, names, fs::path(st.dokad), [&] { return names.call("UZUP_BAZY").logical(); });
  };
  s.versions = [&names](installer::Operator& op, const installer::RunState& st) {
    onSuite(op, names, fs::path(st.dokad), [&] {
      names.call("MOD_VALDRIMMEM", {core::Value(st.modules)});
      return true;
    });
  };
  s.upgrade = [&names](installer::Operator& op, const fs::path& root) {
    try {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      auto r = upgrade::upgradeSuite(
          root, ws, [&op](upgrade::UpgradeContext& c) { showBy(op, c); },
          [&names](upgrade::UpgradeContext& c) { names.open(c, [&] { return names.call("MODYFIK"); }); });
      if (!r.ok) op.message(installer::Lines{"Aktualizacja bazy danych nie powiodl`a sie`:", r.error}, true);
      return r.ok;
    } catch (const std::exception& e) {
      op.message(installer::Lines{"Aktualizacja bazy danych nie powiodl`a sie`:", core::errorText(e)}, true);
      return false;
    }
  };
  s.contractDocuments = [&names](installer::Operator& op, const fs::path& root) {
    onSuite(op, names, root, [&] {
      names.call("SPR_DOK_TRIV");
      return true;
    });
  };
  return s;
}

int install(const std::vector<std::string>& args) {
  installer::Settings s;
  const char* medium = std::getenv("ZN_INSTALL_MEDIUM");
  std::string first = args.empty() ? std::string() : args[0];
  for (auto& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  s.startDir = medium && first != "SECOND" ? fs::path(medium) : fs::current_path();
  s.drives.set('C', "/");
  for (char c = 'A'; c <= 'Z'; ++c)
    if (const char* d = std::getenv((std::string("ZN_DRIVE_") + c).c_str())) s.drives.set(c, d);
  try {
    std::unique_ptr<term::Console> con;
    std::unique_ptr<ui::Ui> screen;
    std::unique_ptr<ui::Reader> reader;
    std::optional<ui::ScopedColourSet> colours;  // the installer's colours while its screen lives
    if (isatty(0) && isatty(1)) {
      con = std::make_unique<term::Console>(term::makeTerminalBackend());
      con->setTitle("System VALDRIM - program instalacyjny");
      screen = std::make_unique<ui::Ui>(*con);
      reader = std::make_unique<ui::Reader>(*screen);
      colours.emplace(*screen, ui::kSetDialog);
      ui::K_CLEAR(*screen, 1);
    }
    installer::Operator op(screen.get(), reader.get());
    // the names called by name, from the installer's and the upgrade's lists
    dorvel::Names names(op, upgrade::Extractor{{s.extractor.program, "-tf"}, {s.extractor.program, "-xf"}},
                        &s.drives);
    s.services = upgradeServices(s.extractor, names);
    installer::Installer in(op, s);
    installer::attachScreens(in, op, s.drives, [&names] { return static_cast<int>(names.call("KLAW_MEN").num()); });
    int code = in.MAIN(args);
    if (!screen)
      for (const auto& l : op.log()) say(stderr, l);
    if (in.handedOver()) {
      // the second stage, in the target, as the restart batch would start it
      colours.reset();
      screen.reset();
      reader.reset();
      con.reset();
      const fs::path target = in.state().dokad;
      code = installer::runProgram({"/proc/self/exe", "second", in.handOverSource()}, nullptr, target, true);
      core::fio::unlink((target / "$sh.exe").c_str());
      code = code == 0 ? 0 : 1;
    }
    return code;
  } catch (const std::exception& e) {
    say(stderr, "dorvel: " + core::errorText(e));
    return 1;
  } catch (const term::ConsoleClosed&) {
    return 1;  // the terminal went away (or SIGHUP, SIGTERM came): interrupted
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool upgradeMode = !args.empty() && args[0].rfind("--", 0) == 0;
  if (!upgradeMode) {
    // an installation's arguments are words and drives, never options
    for (const std::string& a : args) {
      if (a == "-h") {
        say(stdout, std::string(kUsage) + "\n" + kExitCodes);
        return 0;
      }
      if (a.size() > 1 && a[0] == '-') {
        say(stderr, "dorvel: nieznana opcja: " + a);
        say(stderr, kUsage);
        return 2;
      }
    }
    return install(args);
  }
  // each option once: a second --root is never taken over the first
  std::optional<std::string> rootArg;
  bool screen = false;
  auto refuse = [](const std::string& why) {
    say(stderr, "dorvel: " + why);
    say(stderr, kUsage);
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      say(stdout, std::string(kUsage) + "\n" + kExitCodes);
      return 0;
    }
    if (a == "--root" || a.rfind("--root=", 0) == 0) {
      if (rootArg) return refuse("Opcja podana dwa razy: --root (kax`da opcja raz) !");
      if (a != "--root") rootArg = a.substr(7);
      else if (i + 1 < args.size()) rootArg = args[++i];
      else return refuse("Brak wartos`ci opcji --root (podaj ja` po spacji lub po =) !");
    } else if (a == "--screen") {
      if (screen) return refuse("Opcja podana dwa razy: --screen (kax`da opcja raz) !");
      screen = true;
    } else if (a.rfind("--", 0) == 0) {
      return refuse("Nieznana opcja: \"" + core::shownOutside(a) + "\" (dozwolone --root, --screen, --help) !");
    } else {
      return refuse("Nieznany argument: \"" + core::shownOutside(a) + "\" (katalog podaje sie` po --root) !");
    }
  }
  // an empty directory name names no directory (not the current one)
  if (rootArg && rootArg->empty()) return refuse("nie podano katalogu danych (--root) !");
  return upgradeOnly(rootArg.value_or("."), screen);
}
