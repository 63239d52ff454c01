// zunta-rcp: the entry points of an outside time-recording system, from the
// command line. Opens the suite's tables itself, does one thing, closes them
// and answers on stdout in one line; the reasons go to stderr. Exit codes
// are listed in usage().
#include "zunta/rcp_command.hpp"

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
#include "core/utf8.hpp"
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

// One line of a reason, as the terminal gets it: a control byte that reached
// the text is written as an escape, so the line stays one line and sends
// the terminal nothing but characters.
void sayLine(std::FILE* out, const std::string& text) {
  std::string line;
  for (const char c : core::P_(text)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      line += esc;
    } else {
      line += c;
    }
  }
  std::fputs((line + "\n").c_str(), out);
}

void usage(std::FILE* out) {
  say(out,
      "Ux`ycie: zunta-rcp [--root KATALOG] [--settings PLIK] [--czekaj S] POLECENIE OPCJE\n"
      "\n"
      "  write   --nr-prac NR --data DATA --g-roz G --m-roz M --g-zak G --m-zak M\n"
      "          --czas MINUTY --kod KOD [--oznacz TEKST] [--symb-rcp TEKST]\n"
      "          Dopisuje wpis dnia, zmienia wpis tego rodzaju o tej samej godzinie\n"
      "          rozpocze`cia lub zakon`czenia, a przy --czas 0 usuwa go. Wypisuje T\n"
      "          (rejestr ma wpis, o jaki proszono) albo F (nie zmieniono go).\n"
      "  nomin   --nr-prac NR --data DATA\n"
      "          Wypisuje minuty dnia ze wzorca kalendarza pracownika.\n"
      "  delete  --nr-prac NR --od DATA --do DATA\n"
      "          Usuwa wpisy systemu rejestracji czasu (znacznik zaczynaja`cy sie` od \"!\")\n"
      "          z podanych dni i wypisuje liczbe` usunie`tych.\n"
      "\n"
      "  NR: numer pracownika 0-99999 (dozwolone wioda`ce spacje i zera);\n"
      "  DATA: RRRR-MM-DD, RRRRMMDD lub DD.MM.RRRR, lata 1901-2099 (jak w ZUNTA);\n"
      "  --od nie po`z`niej nix` --do; godziny 0-23, minuty 0-59, --czas 0-9999\n"
      "  minut (same cyfry); --kod: sl`owo sl`ownika obecnos`ci lub nieobecnos`ci\n"
      "  (litera sl`ownika i dwa znaki, np. B01);\n"
      "  --oznacz: najwyx`ej " +
          std::to_string(worktime::kRcpMarkingWidth) + " znako`w (domys`lnie spacja);\n"
      "  --symb-rcp: najwyx`ej " + std::to_string(worktime::kRcpMarkerWidth) +
          " znaki (domys`lnie \"!\"); w obu polska litera zajmuje\n"
      "  dwa miejsca, znaki steruja`ce sa` odrzucane. Kax`da opcja raz, z niepusta`\n"
      "  wartos`cia`.\n"
      "  --root KATALOG   katalog danych systemu (bez tej opcji: katalog biex`a`cy)\n"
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
      "Odpowiedz` to jeden wiersz na stdout. Kax`da odrzucona wartos`c` jest opisana\n"
      "jednym zdaniem na stderr, a write wypisuje wtedy F. Tabela, kto`rej po\n"
      "wykonaniu nie dal`o sie` poprawnie zamkna`c`, jest opisana na stderr;\n"
      "odpowiedz` i kod wyjs`cia mo`wia` o tym, co zapisano.");
}

struct BadArg {
  std::string why;
};

// How much of a value a refusal shows, in characters (a path more).
constexpr std::size_t kEchoLength = 40;
constexpr std::size_t kEchoPathLength = 160;
// What decodeUtf8 gives for a byte that begins no UTF-8 character.
constexpr char32_t kNoCharacter = 0x110000;

// A value from the command line as a refusal shows it between quotes, in
// the stored notation: what the stored text keeps as it is shows as it is;
// a control character, a byte that is no UTF-8, a character the stored text
// has no place for, a backslash, a quote and a backquote are written as
// escapes (\n, \x1B, \u202E, \U0001F600, \\, \", \`). Cut after `most` characters, the
// cut shown by "...".
std::string echo(std::string_view raw, std::size_t most = kEchoLength) {
  std::string out;
  std::size_t shown = 0, i = 0;
  while (i < raw.size()) {
    const std::size_t at = i;
    const char32_t c = core::decodeUtf8(raw, i, kNoCharacter);
    std::string token;
    std::size_t width = 0;
    char esc[16];
    if (c == kNoCharacter) {
      std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(raw[at]));
      token = esc;
    } else if (c == '\n') {
      token = "\\n";
    } else if (c == '\r') {
      token = "\\r";
    } else if (c == '\t') {
      token = "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned>(c));
      token = esc;
    } else if (c == '\\' || c == '"' || c == '`') {
      token = std::string("\\") + static_cast<char>(c);
    } else if (c < 0x80) {
      token = std::string(1, static_cast<char>(c));
    } else {
      token = core::storedFromUtf8(raw.substr(at, i - at));
      if (token == "?") {
        // four hex digits up to U+FFFF, eight beyond: never read two ways
        if (c > 0xFFFF) std::snprintf(esc, sizeof esc, "\\U%08X", static_cast<unsigned>(c));
        else std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(c));
        token = esc;
      } else {
        width = 1;
      }
    }
    if (width == 0) width = token.size();
    if (shown + width > most) {
      out += "...";
      break;
    }
    out += token;
    shown += width;
  }
  return out;
}

// A digit string: no sign, no blank.
std::optional<int> integer(const std::string& s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

constexpr const char* kDateForms = "RRRR-MM-DD, RRRRMMDD lub DD.MM.RRRR";

// The options and what a value of each may be.
const std::map<std::string, std::string>& allowedValues() {
  static const std::map<std::string, std::string> values = {
      {"root", "katalog danych systemu"},
      {"settings", "plik ustawien` stanowiska"},
      {"czekaj", "liczba sekund 0-3600"},
      {"nr-prac", "numer pracownika: liczba 0-99999"},
      {"data", kDateForms},
      {"od", kDateForms},
      {"do", kDateForms},
      {"g-roz", "liczba cal`kowita 0-23"},
      {"m-roz", "liczba cal`kowita 0-59"},
      {"g-zak", "liczba cal`kowita 0-23"},
      {"m-zak", "liczba cal`kowita 0-59"},
      {"czas", "liczba cal`kowita 0-9999"},
      {"kod", "sl`owo sl`ownika obecnos`ci lub nieobecnos`ci: litera sl`ownika i dwa znaki"},
      {"oznacz", "od 1 do " + std::to_string(worktime::kRcpMarkingWidth) + " znako`w"},
      {"symb-rcp", "od 1 do " + std::to_string(worktime::kRcpMarkerWidth) + " znako`w"},
  };
  return values;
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
  if (d.empty() || core::DTOS(d) != digits)
    throw BadArg{"Nieprawidl`owa data w --" + name + ": \"" + echo(s) + "\" (" + kDateForms + ") !"};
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
  bool has(const std::string& name) const { return m_.count(name) > 0; }
  // A whole number, as allowedValues() says.
  int number(const std::string& name) {
    const std::string& given = text(name);
    const auto v = integer(given);
    if (!v)
      throw BadArg{"Nieprawidl`owa liczba w --" + name + ": \"" + echo(given) + "\" (" + allowedValues().at(name) +
                   ") !"};
    return *v;
  }
  // A text kept as typed text is stored (Polish letters as pairs); refused
  // when the stored text cannot keep it as it is or it holds a control
  // character.
  std::string stored(const std::string& name) {
    const std::string& given = text(name);
    const std::string st = core::storedFromUtf8(given);
    bool kept = core::toCodePoints(st) == core::decodeUtf8(given, kNoCharacter);
    for (const char32_t c : core::decodeUtf8(given, kNoCharacter)) kept = kept && c >= 0x20 && c != 0x7F;
    if (!kept)
      throw BadArg{"Niedozwolony znak w --" + name + ": \"" + echo(given) +
                   "\" (litery, takx`e polskie, cyfry i znaki drukowalne strony kodowej 852; bez znako`w "
                   "steruja`cych i bez ` po literze) !"};
    return st;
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
      throw BadArg{"Nieprawidl`owy numer pracownika w --" + name + ": \"" + echo(given) + "\" (liczba 0-99999) !"};
    return core::PADL(digits, 5);
  }
  // Options given but not used by the command.
  void checkAllUsed() const {
    for (const auto& [k, v] : m_)
      if (std::find(used_.begin(), used_.end(), k) == used_.end())
        throw BadArg{"Zbe`dna opcja --" + echo(k) + ": \"" + echo(v) + "\" (polecenie jej nie przyjmuje) !"};
  }
  const std::map<std::string, std::string>& given() const { return m_; }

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
  std::map<std::string, std::string> given;  // the options as given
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
    if (o.has("oznacz")) w.oznacz = o.stored("oznacz");
    if (o.has("symb-rcp")) w.symbRcp = o.stored("symb-rcp");
  } else if (command == "nomin") {
    c.nr = o.employee("nr-prac");
    c.day = o.day("data");
  } else {
    c.nr = o.employee("nr-prac");
    c.from = o.day("od");
    c.to = o.day("do");
    if (c.to < c.from)
      throw BadArg{"Data pocza`tkowa po`z`niejsza nix` kon`cowa w --od: \"" + echo(o.text("od")) +
                   "\" (najpo`z`niej data z --do: \"" + echo(o.text("do")) + "\") !"};
  }
  o.checkAllUsed();
  c.given = o.given();
  return c;
}

// What a call ends with: its answer line (none: the command gives none
// then), its exit code and the reasons for stderr, one sentence a line.
struct End {
  std::string line;
  int code = kDone;
  std::vector<std::string> told;
};

// A call refused or failed before it did anything: F for a write.
End refused(const std::string& command, int code, std::vector<std::string> told) {
  return {command == "write" ? "F" : "", code, std::move(told)};
}

// The option an argument of the interface's functions comes from.
std::string optionOf(const std::string& argument, const std::string& command) {
  static const std::map<std::string, std::string> options = {
      {"_nr_prac", "nr-prac"}, {"_g_roz", "g-roz"}, {"_m_roz", "m-roz"},   {"_g_zak", "g-zak"},
      {"_m_zak", "m-zak"},     {"_czas", "czas"},   {"_kod", "kod"},       {"_oznacz", "oznacz"},
      {"symb_rcp", "symb-rcp"}, {"_data_od", "od"}, {"_data_do", "do"},
  };
  if (argument == "_data") return command == "delete" ? "" : "data";
  const auto it = options.find(argument);
  return it == options.end() ? "" : it->second;
}

// The answer to the call from what the interface did.
End answer(const Call& c, const worktime::RcpResult& r) {
  End e;
  e.code = statusExit(r.status);
  if (c.command == "write")
    e.line = r.ok() ? "T" : "F";
  else if (r.status != worktime::RcpStatus::BadValue)
    e.line = core::ALLTRIM(core::STR(r.value));
  if (r.refusal) {
    // the option named, with the value as it was given
    const std::string option = optionOf(r.refusal->argument, c.command);
    const auto given = c.given.find(option);
    e.told.push_back(option.empty() || given == c.given.end()
                         ? r.error
                         : r.refusal->sentence(" w --" + option, echo(given->second)));
  } else if (!r.error.empty()) {
    e.told.push_back(r.error);
  }
  return e;
}

worktime::RcpResult perform(context::App& app, const Call& c) {
  if (c.command == "write") return worktime::PISZ_DECZP(app, c.write);
  if (c.command == "nomin") return worktime::RCP_NOMIN(app, c.nr, c.day);
  return worktime::KAS_RCP(app, c.nr, c.from, c.to);
}

// What is said when the tables could not be closed cleanly after the call:
// what the call stored stays stored (the next opener repairs the table).
std::string notClosed(const Call& c, const End& e, const std::exception& err) {
  std::string done;
  if (c.command == "write" && e.line == "T") done = "Wpis zapisano, lecz tabel";
  if (c.command == "delete" && !e.line.empty() && e.line != "0" && e.line != "-1") done = "Usunie`cie zapisano, lecz tabel";
  return (done.empty() ? std::string("Tabel") : done) + " nie zamknie`to poprawnie: " + core::errorText(err);
}

// The call on the data under opt: opens the tables, performs it, closes them.
End runCall(const Call& call, suite::RuntimeOptions opt) {
  End end = refused(call.command, kNoData, {});
  bool ran = false;  // the call was made: a failure now is the close's
  try {
    context::ProgramOptions po;
    po.runtime = std::move(opt);
    po.runtime.title = std::string(shell::kTitle);
    po.runtime.message = [](const std::vector<std::string>& lines) {
      for (const auto& l : lines) sayLine(stderr, "zunta-rcp: " + l);
    };
    // no screen: anything that would wait for the operator ends the call
    po.backend = std::make_unique<term::HeadlessBackend>();
    po.registerSubsystems = [](context::App& a) {
      shell::registerFunctions(a);
      worktime::registerOptions(a, worktime::unreachableHooks());
    };
    context::Program program(std::move(po));
    context::App& app = program.app();
    try {
      vars::Store::Frame frame(app.vars);
      shell::prepareRun(app);
      suite::Runtime::QuietOpen quiet(app.rt);
      if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | KODY_NO | CZAS_P | WZORCE | WZ_GODZ", "SSSSSS")) {
        const suite::OpenFailure& f = app.rt.lastOpenFailure();
        // a table held elsewhere beyond the wait: refused, nothing changed;
        // shared opens are kept out only while another works on the file
        if (f.reason == suite::OpenReason::Held) {
          end = refused(call.command, kRefused,
                        {"Nie mox`na otworzyc` tabeli " + f.table + " !",
                         "Plik " + (f.file.empty() ? f.table : f.file) +
                             " jest ux`ywany na innym stanowisku - spro`buj po`z`niej !"});
        } else {
          end = refused(call.command, kNoData, suite::openFailureText(f));
        }
        app.rt.MFKONIEC(end.code);
      }
      ran = true;
      try {
        end = answer(call, perform(app, call));
      } catch (const core::Error& e) {
        // a lock another process held beyond the wait, outside a write's own step
        end = refused(call.command, e.kind() == core::ErrorKind::Lock ? kRefused : kNoData, {core::errorText(e)});
      }
      app.rt.MFKONIEC(end.code);
    } catch (const suite::ProgramEnd& e) {
      // an end before the call: the start refused it (told through the
      // runtime's message); one that gives no code of its own is a start
      // that failed
      if (!ran && e.code != kDone) end.code = e.code;
    }
  } catch (const std::exception& e) {
    end.told.push_back(ran ? notClosed(call, end, e) : core::errorText(e));
  }
  return end;
}

End prepared(const std::string& command, std::map<std::string, std::string> opts);

// Reads the command line and makes the call; the answer is not yet written.
// The whole line is read first, so that a refusal knows the command (a
// refused write answers F); the first fault found is the one told.
End rcp(int argc, char** argv) {
  std::string command;
  std::map<std::string, std::string> opts;
  std::optional<std::string> fault;
  auto found = [&](std::string why) {
    if (!fault) fault = std::move(why);
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return {};
    }
    if (a.rfind("--", 0) == 0) {
      std::string name = a.substr(2), value;
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        found("Brak wartos`ci opcji --" + echo(name) + " (podaj ja` po spacji lub po =) !");
        continue;
      }
      const auto known = allowedValues().find(name);
      if (opts.count(name)) {
        found("Opcja podana dwa razy: --" + echo(name) + " (kax`da opcja raz) !");
      } else if (value.empty() && known != allowedValues().end()) {
        // never taken for "not given" nor for a default
        found("Pusta wartos`c` w --" + name + ": \"\" (" + known->second + ") !");
      } else {
        opts[name] = value;
      }
    } else if (command.empty()) {
      command = a;
    } else {
      found("Nieznany argument: \"" + echo(a) + "\" (polecenie podaje sie` raz) !");
    }
  }
  if (fault) return refused(command, kBadValue, {*fault});
  if (command != "write" && command != "nomin" && command != "delete") {
    sayLine(stderr, command.empty() ? std::string("zunta-rcp: Brak polecenia (dozwolone write, nomin, delete) !")
                                    : "zunta-rcp: Nieznane polecenie: \"" + echo(command) +
                                          "\" (dozwolone write, nomin, delete) !");
    usage(stderr);
    return {"", kBadValue, {}};
  }

  try {
    return prepared(command, std::move(opts));
  } catch (const std::exception& e) {
    return refused(command, kNoData, {core::errorText(e)});
  }
}

// The command with its options: checked, then made on the data.
End prepared(const std::string& command, std::map<std::string, std::string> opts) {
  // the options of the call itself; the rest belong to the command
  auto take = [&](const char* name) {
    std::optional<std::string> v;
    if (const auto it = opts.find(name); it != opts.end()) {
      v = it->second;
      opts.erase(it);
    }
    return v;
  };
  const std::optional<std::string> rootArg = take("root"), settingsArg = take("settings"), waitArg = take("czekaj");
  // every lock is waited for a bounded time: a holder that stalls makes the
  // call end refused, never hang
  int waitSeconds = kDefaultWait;
  if (waitArg) {
    const auto v = integer(*waitArg);
    if (!v || *v < 0 || *v > kLongestWait)
      return refused(command, kBadValue,
                     {"Nieprawidl`owa liczba sekund w --czekaj: \"" + echo(*waitArg) + "\" (0-" +
                      std::to_string(kLongestWait) + ") !"});
    waitSeconds = *v;
  }
  core::fio::setLockWaitLimit(waitSeconds * 1000);

  Call call;
  try {
    Options o(std::move(opts));
    call = parse(command, o);
  } catch (const BadArg& b) {
    return refused(command, kBadValue, {b.why});
  }

  suite::RuntimeOptions opt;
  std::error_code ec;
  if (settingsArg) {
    const fs::path s = fs::absolute(*settingsArg);
    const fs::path found = core::resolvePath(s.parent_path(), s.filename().string());
    if (!fs::is_regular_file(found, ec))
      return refused(command, kBadValue,
                     {"Brak pliku ustawien` w --settings: \"" + echo(s.string(), kEchoPathLength) +
                      "\" (podaj istnieja`cy plik) !"});
    opt.settingsDir = s.parent_path();
    opt.settingsFile = s.filename().string();
  }
  // a settings file the program cannot read is refused before anything is
  // opened: nothing is changed on settings other than the station's own
  try {
    (void)suite::WorkstationSettings::read(opt.settingsDir.empty() ? suite::defaultSettingsDir() : opt.settingsDir,
                                           opt.settingsFile);
  } catch (const core::Error& e) {
    return refused(command, kNoData,
                   {std::string(settingsArg ? "Odrzucony plik ustawien` z --settings: "
                                            : "Odrzucony plik ustawien` stanowiska: ") +
                    core::errorText(e)});
  }
  // not given: the current directory
  const fs::path root = rootArg ? fs::absolute(*rootArg) : fs::current_path();
  if (!fs::is_directory(root, ec) || !suite::Catalogue::present(root))
    return refused(command, kNoData,
                   {"W katalogu " + echo(root.string(), kEchoPathLength) + " nie ma danych systemu !"});
  opt.root = root;
  return runCall(call, std::move(opt));
}

}  // namespace

namespace zunta {

int runRcp(int argc, char** argv) {
  End end;
  try {
    end = rcp(argc, argv);
  } catch (const std::exception& e) {
    end = {"", kNoData, {core::errorText(e)}};
  }
  if (!end.line.empty()) std::puts(end.line.c_str());
  for (const std::string& t : end.told) sayLine(stderr, "zunta-rcp: " + t);
  std::fflush(stdout);
  std::fflush(stderr);
  return end.code;
}

}  // namespace zunta
