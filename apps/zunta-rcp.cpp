// zunta-rcp: the entry points of an outside time-recording system, from the
// command line. Opens the suite's tables itself (shared, with the same record
// locks as ZUNTA), does one thing and tells the result on stdout; the reason
// of a failure goes to stderr. Exit codes are listed in usage().
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "context/program.hpp"
#include "shell/registry.hpp"
#include "shell/startup.hpp"
#include "suite/catalogue.hpp"
#include "suite/runtime.hpp"
#include "suite/settings.hpp"
#include "term/headless.hpp"
#include "worktime/options.hpp"
#include "worktime/recorder.hpp"

namespace fs = std::filesystem;

namespace {

// How long a lock is waited for (--czekaj), in seconds.
constexpr int kDefaultWait = 5;
constexpr int kLongestWait = 3600;

enum Exit {
  kDone = 0,
  kRefused = 1,
  kBadValue = 2,
  kUnknownEmployee = 3,
  kNoTemplate = 4,
  kNoMonthRow = 5,
  kNoData = 6,
};

void say(std::FILE* out, const std::string& text) { std::fputs(core::P_(text + "\n").c_str(), out); }

int fail(int code, const std::string& text) {
  say(stderr, "zunta-rcp: " + text);
  return code;
}

// A call refused before it did anything: the reason, and F for a write.
int refuse(const std::string& command, int code, const std::string& text) {
  if (command == "write") std::puts("F");
  return fail(code, text);
}

void usage(std::FILE* out) {
  say(out,
      "Ux`ycie: zunta-rcp [--root KATALOG] [--settings PLIK] [--czekaj S] POLECENIE OPCJE\n"
      "\n"
      "  write   --nr-prac NR --data DATA --g-roz G --m-roz M --g-zak G --m-zak M\n"
      "          --czas MINUTY --kod KOD [--oznacz TEKST] [--symb-rcp TEKST]\n"
      "          Dopisuje wpis dnia, zmienia wpis tego rodzaju o tej samej godzinie\n"
      "          rozpocze`cia lub zakon`czenia, a przy --czas 0 usuwa go. Wypisuje T.\n"
      "  nomin   --nr-prac NR --data DATA\n"
      "          Wypisuje minuty dnia ze wzorca kalendarza pracownika.\n"
      "  delete  --nr-prac NR --od DATA --do DATA\n"
      "          Usuwa wpisy systemu rejestracji czasu (znacznik zaczynaja`cy sie` od \"!\")\n"
      "          z podanych dni i wypisuje ich liczbe`.\n"
      "\n"
      "  NR: numer pracownika 0-99999 (dozwolone wioda`ce spacje i zera);\n"
      "  DATA: RRRR-MM-DD, RRRRMMDD lub DD.MM.RRRR; godziny 0-23, minuty 0-59,\n"
      "  --czas 0-9999 minut; --kod: kod sl`ownika (litera i dwa znaki).\n"
      "  --root KATALOG   katalog danych systemu (domys`lnie katalog biex`a`cy)\n"
      "  --settings PLIK  plik ustawien` stanowiska\n"
      "  --czekaj S       najdl`ux`sze czekanie na blokade` w sekundach, 0-3600\n"
      "                   (domys`lnie 5); po nim kod wyjs`cia 1\n"
      "\n"
      "Kody wyjs`cia:\n"
      "  0  wykonano (write: T; nomin: minuty; delete: liczba usunie`tych wpiso`w)\n"
      "  1  wpis (przy dopisaniu: rejestr) ux`ywany na innym stanowisku albo nie\n"
      "     dal` sie` zapisac` - nie zmieniono go (write: F;\n"
      "     delete: usunie`to pozostal`e i wypisano ich liczbe`)\n"
      "  2  bl`a`d w wywol`aniu lub nieprawidl`owa wartos`c`\n"
      "  3  brak pracownika o tym numerze (nomin i delete wypisuja` -1)\n"
      "  4  nomin: pracownik nie ma wzorca kalendarza na ten rok (wypisuje -1)\n"
      "  5  nomin: wzorzec nie ma godzin na ten miesia`c (wypisuje -2)\n"
      "  6  brak danych systemu w katalogu, nie mox`na otworzyc` tabel albo plik\n"
      "     ustawien` jest nieczytelny lub za dux`y - nic nie zmieniono (write: F)\n"
      "\n"
      "Kax`da odrzucona wartos`c` jest opisana jednym zdaniem na stderr, a write\n"
      "wypisuje wtedy F.");
}

struct BadArg {
  std::string why;
};

std::optional<int> integer(const std::string& s) {
  int v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

core::Date date(const std::string& name, const std::string& s) {
  std::string digits;
  if (s.size() == 10 && s[4] == '-' && s[7] == '-')
    digits = s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2);
  else if (s.size() == 10 && s[2] == '.' && s[5] == '.')
    digits = s.substr(6, 4) + s.substr(3, 2) + s.substr(0, 2);
  else if (s.size() == 8)
    digits = s;
  for (char c : digits)
    if (c < '0' || c > '9') digits.clear();
  const core::Date d = digits.size() == 8 ? core::STOD(digits) : core::Date{};
  if (d.empty() || core::DTOS(d) != digits) throw BadArg{"Nieprawidl`owa data w --" + name + ": \"" + s + "\" (RRRR-MM-DD, RRRRMMDD lub DD.MM.RRRR) !"};
  return d;
}

class Options {
public:
  explicit Options(std::map<std::string, std::string> m) : m_(std::move(m)) {}
  const std::string& text(const std::string& name) {
    auto it = m_.find(name);
    if (it == m_.end()) throw BadArg{"Brak opcji --" + name + " (wymagana w tym poleceniu) !"};
    used_.push_back(name);
    return it->second;
  }
  std::optional<std::string> optional(const std::string& name) {
    if (!m_.count(name)) return std::nullopt;
    return text(name);
  }
  int number(const std::string& name) {
    const auto v = integer(text(name));
    if (!v) throw BadArg{"Nieprawidl`owa liczba w --" + name + ": \"" + m_[name] + "\" (liczba cal`kowita) !"};
    return *v;
  }
  core::Date day(const std::string& name) { return date(name, text(name)); }
  // An employee number: digits with or without leading blanks or zeros, up
  // to the five places of the key; given as the key holds it (right-aligned).
  std::string employee(const std::string& name) {
    const std::string& given = text(name);
    const std::string t = core::ALLTRIM(given);
    const std::size_t first = t.find_first_not_of('0');
    const std::string digits = first == std::string::npos ? (t.empty() ? t : "0") : t.substr(first);
    if (t.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      throw BadArg{"Nieprawidl`owy numer pracownika w --" + name + ": \"" + given + "\" (liczba 0-99999) !"};
    return core::PADL(digits, 5);
  }
  // Options given but not used by the command.
  void checkAllUsed() const {
    for (const auto& [k, v] : m_)
      if (std::find(used_.begin(), used_.end(), k) == used_.end())
        throw BadArg{"Zbe`dna opcja --" + k + ": \"" + v + "\" (polecenie jej nie przyjmuje) !"};
  }

private:
  std::map<std::string, std::string> m_;
  std::vector<std::string> used_;
};

int statusExit(worktime::RcpStatus s) {
  switch (s) {
    case worktime::RcpStatus::Done: return kDone;
    case worktime::RcpStatus::Refused: return kRefused;
    case worktime::RcpStatus::BadValue: return kBadValue;
    case worktime::RcpStatus::UnknownEmployee: return kUnknownEmployee;
    case worktime::RcpStatus::NoTemplate: return kNoTemplate;
    case worktime::RcpStatus::NoMonthRow: return kNoMonthRow;
  }
  return kBadValue;
}

// A command with its values, read from the options before anything is opened.
struct Call {
  std::string command;
  worktime::RcpWrite write;
  std::string nr;
  core::Date day, from, to;
};

Call parse(const std::string& command, Options& o) {
  Call c;
  c.command = command;
  if (command == "write") {
    worktime::RcpWrite& w = c.write;
    w.nrPrac = o.employee("nr-prac");
    w.data = o.day("data");
    w.gRoz = o.number("g-roz");
    w.mRoz = o.number("m-roz");
    w.gZak = o.number("g-zak");
    w.mZak = o.number("m-zak");
    w.czas = o.number("czas");
    w.kod = o.text("kod");
    w.oznacz = o.optional("oznacz");
    w.symbRcp = o.optional("symb-rcp");
  } else if (command == "nomin") {
    c.nr = o.employee("nr-prac");
    c.day = o.day("data");
  } else {
    c.nr = o.employee("nr-prac");
    c.from = o.day("od");
    c.to = o.day("do");
  }
  o.checkAllUsed();
  return c;
}

worktime::RcpResult perform(context::App& app, const Call& c) {
  worktime::RcpResult r;
  if (c.command == "write") {
    r = worktime::PISZ_DECZP(app, c.write);
    std::puts(r.ok() ? "T" : "F");
  } else if (c.command == "nomin") {
    r = worktime::RCP_NOMIN(app, c.nr, c.day);
    if (r.status != worktime::RcpStatus::BadValue) std::puts(core::ALLTRIM(core::STR(r.value)).c_str());
  } else {
    r = worktime::KAS_RCP(app, c.nr, c.from, c.to);
    if (r.status != worktime::RcpStatus::BadValue) std::puts(core::ALLTRIM(core::STR(r.value)).c_str());
  }
  return r;
}

int run(context::App& app, const Call& c) {
  worktime::RcpResult r;
  try {
    r = perform(app, c);
  } catch (const core::Error& e) {
    // a lock another process held beyond the wait, outside a write's own step
    if (e.kind() != core::ErrorKind::Lock) throw;
    if (c.command == "write") std::puts("F");
    r = {worktime::RcpStatus::Refused, 0, core::errorText(e)};
  }
  if (!r.error.empty()) say(stderr, "zunta-rcp: " + r.error);
  return statusExit(r.status);
}

}  // namespace

int main(int argc, char** argv) {
  std::string rootArg, settingsArg, waitArg, command;
  bool waitGiven = false;
  std::map<std::string, std::string> opts;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return kDone;
    }
    if (a.rfind("--", 0) == 0) {
      std::string name = a.substr(2), value;
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return refuse(command, kBadValue, "Brak wartos`ci opcji " + a + " (podaj ja` po spacji lub po =) !");
      }
      if (name == "root") {
        rootArg = value;
      } else if (name == "czekaj") {
        waitArg = value;
        waitGiven = true;
      } else if (name == "settings") {
        settingsArg = value;
      } else if (opts.count(name)) {
        return refuse(command, kBadValue, "Opcja podana dwa razy: " + a + " (kax`da opcja raz) !");
      } else {
        opts[name] = value;
      }
    } else if (command.empty()) {
      command = a;
    } else {
      return refuse(command, kBadValue, "Nieznany argument: \"" + a + "\" (polecenie podaje sie` raz) !");
    }
  }
  if (command != "write" && command != "nomin" && command != "delete") {
    say(stderr, command.empty() ? std::string("zunta-rcp: Brak polecenia (dozwolone write, nomin, delete) !")
                                : "zunta-rcp: Nieznane polecenie: \"" + command +
                                      "\" (dozwolone write, nomin, delete) !");
    usage(stderr);
    return kBadValue;
  }

  // every lock is waited for a bounded time: a holder that stalls makes the
  // call end refused, never hang
  int waitSeconds = kDefaultWait;
  if (waitGiven) {
    const auto v = integer(waitArg);
    if (!v || *v < 0 || *v > kLongestWait)
      return refuse(command, kBadValue, "Nieprawidl`owa liczba sekund w --czekaj: \"" + waitArg + "\" (0-" +
                                            std::to_string(kLongestWait) + ") !");
    waitSeconds = *v;
  }
  core::fio::setLockWaitLimit(waitSeconds * 1000);

  Call call;
  try {
    Options o(std::move(opts));
    call = parse(command, o);
  } catch (const BadArg& b) {
    return refuse(command, kBadValue, b.why);
  }

  suite::RuntimeOptions opt;
  std::error_code ec;
  if (!settingsArg.empty()) {
    const fs::path s = fs::absolute(settingsArg);
    const fs::path found = core::resolvePath(s.parent_path(), s.filename().string());
    if (!fs::is_regular_file(found, ec))
      return refuse(command, kBadValue, "Brak pliku ustawien`: \"" + s.string() + "\" (podaj istnieja`cy plik) !");
    opt.settingsDir = s.parent_path();
    opt.settingsFile = s.filename().string();
  }
  // a settings file the program cannot read is refused before anything is
  // opened: nothing is changed on settings other than the station's own
  try {
    (void)suite::WorkstationSettings::read(opt.settingsDir.empty() ? suite::defaultSettingsDir() : opt.settingsDir,
                                           opt.settingsFile);
  } catch (const core::Error& e) {
    say(stderr, "zunta-rcp: Nie mox`na odczytac` pliku ustawien` stanowiska:");
    return refuse(command, kNoData, core::errorText(e));
  }
  const fs::path root = rootArg.empty() ? fs::current_path() : fs::absolute(rootArg);
  if (!fs::is_directory(root, ec) || !suite::Catalogue::present(root))
    return refuse(command, kNoData, "W katalogu " + root.string() + " nie ma danych systemu !");
  opt.root = root;

  try {
    context::ProgramOptions po;
    po.runtime = std::move(opt);
    po.runtime.title = std::string(shell::kTitle);
    po.runtime.message = [](const std::vector<std::string>& lines) {
      for (const auto& l : lines) say(stderr, "zunta-rcp: " + l);
    };
    // no screen: anything that would wait for the operator ends the call
    po.backend = std::make_unique<term::HeadlessBackend>();
    po.registerSubsystems = [](context::App& a) {
      shell::registerFunctions(a);
      worktime::registerOptions(a, worktime::unreachableHooks());
    };
    context::Program program(std::move(po));
    context::App& app = program.app();
    int code = kNoData;
    try {
      vars::Store::Frame frame(app.vars);
      shell::prepareRun(app);
      suite::Runtime::QuietOpen quiet(app.rt);
      if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | KODY_NO | CZAS_P | WZORCE | WZ_GODZ", "SSSSSS")) {
        const suite::OpenFailure& f = app.rt.lastOpenFailure();
        if (command == "write") std::puts("F");
        // a table held elsewhere beyond the wait: refused, nothing changed;
        // shared opens are kept out only while another works on the file
        if (f.reason == suite::OpenReason::Held) {
          say(stderr, "zunta-rcp: Nie mox`na otworzyc` tabeli " + f.table + " !");
          say(stderr, "zunta-rcp: Plik " + (f.file.empty() ? f.table : f.file) +
                          " jest ux`ywany na innym stanowisku - spro`buj po`z`niej !");
          app.rt.MFKONIEC(kRefused);
        }
        for (const auto& l : suite::openFailureText(f)) say(stderr, "zunta-rcp: " + l);
        app.rt.MFKONIEC(kNoData);
      }
      code = run(app, call);
      app.rt.MFKONIEC(code);
    } catch (const suite::ProgramEnd& end) {
      return end.code;
    }
    return code;
  } catch (const std::exception& e) {
    return refuse(command, kNoData, core::errorText(e));
  }
}
