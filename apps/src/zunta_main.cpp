// zunta [--root DIR] [--settings FILE] [--czekaj S]: the HR program on a
// suite directory.
// Without --root the suite root is the executables directory of the
// workstation settings, else the current directory. Without --settings the
// workstation's default settings file is read. Nothing is created in a
// directory that is not a suite tree. SIGTERM and SIGHUP end the program
// through its orderly close, as a terminal that goes away does, whatever
// screen stands open: nothing unsaved is stored, the locks go, the tables
// are closed, and the exit code is 0. A table that could not be closed, at an option's
// end (told on the screen, and the program goes on) or at the program's end,
// is told on the error stream once the screen is given back, and the exit
// code is 1.
// A wait for a lock lasts at most --czekaj seconds (a wait box shows it after
// a moment, Esc gives it up); the place then is in use on another station.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "context/program.hpp"
#include "shell/startup.hpp"
#include "suite/catalogue.hpp"
#include "suite/runtime.hpp"
#include "suite/settings.hpp"
#include "term/console.hpp"
#include "term/terminal.hpp"
#include "ui/lock_wait.hpp"
#include "zunta/main.hpp"
#include "zunta/registry.hpp"

namespace fs = std::filesystem;

namespace {

// How long a lock is waited for (--czekaj), in seconds.
constexpr int kDefaultWait = 5;
constexpr int kLongestWait = 3600;

fs::path exeDir() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : p.parent_path();
}

fs::path menuFile() {
  fs::path beside = exeDir() / "zunta.menu";
  std::error_code ec;
  if (fs::is_regular_file(beside, ec)) return beside;
  return ZN_SHELL_MENU;
}

// Texts in the stored notation, converted on output.
void say(std::FILE* out, const std::string& text) { std::fputs(core::P_(text + "\n").c_str(), out); }

int fail(const std::string& text) {
  say(stderr, "zunta: " + text);
  return 1;
}

void usage(std::FILE* out) {
  say(out, "Ux`ycie: zunta [--root KATALOG] [--settings PLIK] [--czekaj S]\n"
           "  --root KATALOG   katalog danych systemu (domys`lnie katalog programo`w z pliku\n"
           "                   ustawien`, a gdy go tam nie ma - katalog biex`a`cy)\n"
           "  --settings PLIK  plik ustawien` stanowiska (domys`lnie " +
               std::string(suite::kSettingsFiles[0]) + " w katalogu\n"
               "                   $ZN_SETTINGS_DIR, $XDG_CONFIG_HOME/tarn_qvr lub ~/.config/tarn_qvr)\n"
               "  --czekaj S       najdl`ux`sze czekanie na blokade` w sekundach, 0-3600\n"
               "                   (domys`lnie 5); Esc przerywa je wczes`niej\n"
               "  --help           ten opis");
}

}  // namespace

namespace zunta {

int main(int argc, char** argv) {
  std::string rootArg, settingsArg, waitArg;
  bool rootGiven = false, settingsGiven = false, waitGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    }
    if ((a == "--root" || a == "--settings") && i + 1 < argc) {
      (a == "--root" ? rootGiven : settingsGiven) = true;
      (a == "--root" ? rootArg : settingsArg) = argv[++i];
    } else if (a == "--czekaj" && i + 1 < argc) {
      waitGiven = true;
      waitArg = argv[++i];
    } else if (a.rfind("--czekaj=", 0) == 0) {
      waitGiven = true;
      waitArg = a.substr(9);
    } else if (a.rfind("--root=", 0) == 0) {
      rootGiven = true;
      rootArg = a.substr(7);
    } else if (a.rfind("--settings=", 0) == 0) {
      settingsGiven = true;
      settingsArg = a.substr(11);
    } else {
      say(stderr, "zunta: nieznany argument: " + a);
      usage(stderr);
      return 2;
    }
  }

  int waitSeconds = kDefaultWait;
  if (waitGiven) {
    int v = -1;
    const char* end = waitArg.data() + waitArg.size();
    const auto [p, e] = std::from_chars(waitArg.data(), end, v);
    if (waitArg.empty() || e != std::errc() || p != end || v < 0 || v > kLongestWait) {
      say(stderr, "zunta: Nieprawidl`owa liczba sekund w --czekaj: \"" + waitArg + "\" (dozwolone 0-" +
                      std::to_string(kLongestWait) + ") !");
      return 2;
    }
    waitSeconds = v;
  }
  core::fio::setLockWaitLimit(waitSeconds * 1000);

  suite::RuntimeOptions opt;
  std::error_code ec;
  if (settingsGiven) {
    if (settingsArg.empty()) return fail("nie podano pliku ustawien`.");
    const fs::path s = fs::absolute(settingsArg);
    const fs::path found = core::resolvePath(s.parent_path(), s.filename().string());
    if (!fs::exists(found, ec)) return fail("brak pliku ustawien` " + s.string() + ".");
    if (!fs::is_regular_file(found, ec)) return fail(s.string() + " nie jest plikiem ustawien`.");
    opt.settingsDir = s.parent_path();
    opt.settingsFile = s.filename().string();
  }
  fs::path root;
  if (rootGiven) {
    if (rootArg.empty()) return fail("nie podano katalogu danych.");
    root = fs::absolute(rootArg);
  } else {
    const fs::path dir = opt.settingsDir.empty() ? suite::defaultSettingsDir() : opt.settingsDir;
    try {
      const auto ws = suite::WorkstationSettings::read(dir, opt.settingsFile);
      root = ws.QVR_EXE.empty() ? fs::current_path() : fs::path(core::toSlashes(ws.QVR_EXE));
    } catch (const std::exception& e) {
      return fail("nie mox`na odczytac` pliku ustawien`: " + core::errorText(e));
    }
  }
  if (!fs::exists(root, ec)) return fail("katalog " + root.string() + " nie istnieje.");
  if (!fs::is_directory(root, ec)) return fail(root.string() + " nie jest katalogiem.");
  if (!suite::Catalogue::present(root))
    return fail("w katalogu " + root.string() + " nie ma danych systemu (brak " + suite::Catalogue::kFile + " i " +
                suite::Catalogue::kDirFile + ").");
  opt.root = root;

  // The tables that could not be closed during the run, told on the error
  // stream once the screen is given back: their last changes may be missing.
  std::vector<std::string> unclosed;
  int code = 0;
  try {
    context::ProgramOptions po;
    po.runtime = std::move(opt);
    po.runtime.title = std::string(shell::kTitle);
    po.backend = term::makeTerminalBackend();
    po.menuFile = menuFile();
    po.registerSubsystems = zunta::registerAll;
    context::Program program(std::move(po));
    suite::Runtime& rt = program.runtime();
    {
      ui::LockWaitBox waits(program.ui());
      try {
        shell::APPSYS(program.app());
        code = shell::MAIN(program.app());
      } catch (const suite::ProgramEnd& end) {
        code = end.code;
      } catch (const term::ConsoleClosed&) {
        // the terminal went away (or SIGHUP, SIGTERM came): every screen
        // unwound without saving or asking, its locks released; the tables
        // are closed below and the program ends as at its menu's close
      } catch (const std::exception&) {
        // the end's close that failed is kept by the runtime; any other
        // error is the program's
        if (!rt.ended() || rt.closeFailures().empty()) throw;
      }
    }
    rt.shutdown();  // closed already, unless the run ended by another error
    std::vector<std::string> seen;  // a table told once
    for (const suite::OpenFailure& f : rt.closeFailures()) {
      const std::vector<std::string> lines = suite::Runtime::closeFailureText(f);
      if (lines.empty() || std::find(seen.begin(), seen.end(), lines.back()) != seen.end()) continue;
      seen.push_back(lines.back());
      unclosed.insert(unclosed.end(), lines.begin(), lines.end());
    }
  } catch (const std::exception& e) {
    return fail(core::errorText(e));
  } catch (const term::ConsoleClosed&) {
    return 0;  // closed before the start-up was over: nothing was changed yet
  }
  for (const std::string& line : unclosed) say(stderr, "zunta: " + line);
  return unclosed.empty() ? code : std::max(code, 1);
}

}  // namespace zunta
