/*
 * Puts the installer's questions and windows on the text screen and searches drives for an
 * existing installation. attachScreens fills the Installer's hooks with these functions, and
 * registerFunctions offers some of them to expressions by name. In the directory dialog, F2 leads
 * through GET_SZUK_FIR, SZUKAJ_FIRMY and searchBelow to the recursive SCAN_DRIVE, and the path
 * found comes back the same way. A search stopped by the user travels up as the word "koniec",
 * which SZUKAJ_FIRMY turns into an empty result.
 */
#include "installer/screens.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/registry.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace fs = std::filesystem;
namespace key = term::key;

namespace installer {

namespace {

// symlink_status does not follow links, so a link to a directory does not count. This keeps
// SCAN_DRIVE from running in circles through links. A missing path gives false.
bool isRealDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// Colour set 38 with its normal colour current for the screen's life.
void dialogColours(ui::Screen& screen) {
  screen.useColours(ui::kSetDialog);
  ui::K_NORM(screen.ui());
}

// The keys of a list or field that reads them itself: the table names them
// on the status row.
ui::Next byList(int) { return ui::Next::Go; }

// A MENU choice whose keys the status row names; the list reads them.
int choose(ui::Ui& ui, const std::vector<std::string>& items, const ui::MenuOptions& o) {
  // Gives the position of the row taken, counted from 1, or 0 when the list was left; SZUKAJ_FIRMY
  // depends on both.
  ui::Screen screen(ui);
  screen.keys()
      .add({key::Up, key::Down}, ui::UNICHR(24) + ui::UNICHR(25), "Poruszanie", byList)
      .add({key::Enter}, "Enter", "Wybo`r", byList)
      .exit({key::Esc}, "Esc", "Rezygnacja");
  screen.showStatus();
  return ui::MENU(ui, items, o);
}

// The search's question for each installation found: true takes it.
bool takeFound(Operator& op, const std::string& found) {
  // The question is whether to go on searching, so the answer is negated: "no" takes the
  // installation found.
  return !op.decide(false, "Czy kontunuowac` przeszukiwanie ?",
                    {"System Valdrim zostal` znaleziony w katalogu:", "\"" + found + "\""});
}

// Esc between the directories of a search (never without a screen).
bool escPressed(Operator& op) { return op.ui() && op.ui()->inkey(0.01) == key::Esc; }

}  // namespace

// Splits at line feeds, drops a carriage return before them and wraps to cols. A closing line end
// adds no empty line, so two ended lines give two rows, while an empty text gives one empty row:
// the result is never empty. With cols at 0 or below nothing is wrapped.
std::vector<std::string> notesLines(std::string_view text, int cols) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (end == text.size() && line.empty() && !out.empty()) break;  // the text's last line end
    // long lines wrapped at the width (a letter pair never split)
    while (cols > 0 && core::displayWidth(line) > static_cast<std::size_t>(cols)) {
      std::string head = core::padRightDisplay(line, cols);
      out.push_back(head);
      line.erase(0, head.size());
    }
    out.push_back(line);
    at = end + 1;
  }
  return out;
}

// A viewer that changes nothing in the text. Its one piece of state is first, the topmost line
// shown: the key handler moves it and prepare draws from it. Width 80 gives frame columns 0 to 79,
// 76 columns of text and 20 rows.
void EDYT_OPIS(ui::Ui& ui, std::string_view text, std::string_view title, int width) {
  // Keeps the frame on an 80-column screen and leaves at least 6 columns for text.
  width = std::clamp(width, 10, 80);
  const int left = (80 - width) / 2, right = left + width - 1, top = 1, bottom = 22;
  const int rows = bottom - top - 1, cols = width - 4;
  const std::vector<std::string> lines = notesLines(text, cols);
  ui::Screen screen(ui);
  screen.openWindow(ui::kStyleTitled, top, left, bottom, right, title, ui::kSetDialog);
  screen.useColours(ui::kSetDialog);
  // The highest first that still fills the window: 50 lines in 20 rows give 30. A text that fits
  // gives 0, which keeps the view at the top whatever key is pressed.
  const int last = std::max(0, static_cast<int>(lines.size()) - rows);
  int first = 0;
  screen.keys()
      .add({key::PgUp, key::PgDn, key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn, key::Up, key::Down},
           "PgUp/PgDn Home/End Strzal`ki", "Przegla`danie",
           [&](int pressed) {
             // min and max hold first between 0 and last; the final else serves End and Ctrl+PgDn.
             if (pressed == key::Down) first = std::min(last, first + 1);
             else if (pressed == key::Up) first = std::max(0, first - 1);
             else if (pressed == key::PgDn) first = std::min(last, first + rows);
             else if (pressed == key::PgUp) first = std::max(0, first - rows);
             else if (pressed == key::Home || pressed == key::CtrlPgUp) first = 0;
             else first = last;
             return ui::Next::Go;
           })
      .exit({key::Esc, key::Enter, key::CtrlW}, "Esc", "Wyjs`cie");
  screen.prepare = [&] {
    for (int r = 0; r < rows; ++r) {
      // Rows past the end are written as blanks, or text from the previous position would stay
      // visible.
      const std::size_t i = static_cast<std::size_t>(first + r);
      ui.say(top + 1 + r, left + 2, core::padRightDisplay(i < lines.size() ? lines[i] : std::string(), cols),
             ui.drawColor());
    }
    return ui::Next::Go;
  };
  screen.run(nullptr);
}

// Gives 1 or 2 for the first two choices and 4 for everything else, both the third choice and
// leaving the menu, so a caller never gets 3 or 0.
int USTAW_PL(Operator& op) {
  int standard = op.choose("Wybierz standard polskich znakow", {"Mazowia", "Latin 2", "Brak polskich znakow"}, 3,
                           {}, "Standard polskich znako`w");
  if (standard != 1 && standard != 2) standard = 4;
  return standard;
}

// Labels are padded to 20 columns so that the marks stand in one column. A label without an entry
// in marks counts as unmarked.
std::vector<std::string> PRZYG_OPIS(const std::vector<std::string>& labels, const std::vector<bool>& marks) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < labels.size(); ++i)
    rows.push_back(" " + core::padRightDisplay(labels[i], 20) + "   " +
                   (i < marks.size() && marks[i] ? ui::KODY_RAMEK("*") : std::string(" ")) + " ");
  return rows;
}

// Turns the last key into the list's next move. Selecting ends only one display of the list;
// WYBIERZ_MOD then looks at the key itself to decide between marking a row and finishing.
int KLAW_MEN(term::Console& con) {
  const int pressed = con.lastKey();
  if (pressed == key::Esc) return ui::kAbort;
  // The range test has to come before isalpha, which is undefined for values that do not fit an
  // unsigned char.
  const bool letter = pressed < 256 && pressed > 0 && std::isalpha(pressed) && pressed != 'D' && pressed != 'd';
  if (pressed == key::CtrlW || pressed == key::Close || pressed == key::Enter || pressed == key::Ins || letter) return ui::kSelect;
  return ui::kContinue;
}

// The callbacks keep references to op and the drive map, so both must live as long as the registry
// can call them.
void registerFunctions(expr::Registry& registry, Operator& op, const DriveMap* drives) {
  // Static because the callbacks still refer to it after this function has returned.
  static const DriveMap kNoDrives;
  const DriveMap& map = drives ? *drives : kNoDrives;
  registry.add("KLAW_MEN", [&op](expr::CallContext&) {
    return core::Value(op.ui() ? KLAW_MEN(op.ui()->console()) : int(ui::kContinue));
  }, expr::Access::ProgramOnly);
  // The key of the package's member index calls it: a pure function.
  registry.add("EXTRACT_NAME", [](expr::CallContext& cc) { return core::Value(EXTRACT_NAME(cc.text(0))); },
        expr::Access::Stored);
  registry.add("GET_SZUK_FIR", [&op, &map](expr::CallContext& cc) {
    return core::Value(GET_SZUK_FIR(op, map, cc.integer(0)));
  }, expr::Access::ProgramOnly);
  registry.add("SZUKAJ_FIRMY", [&op, &map](expr::CallContext& cc) {
    return core::Value(SZUKAJ_FIRMY(op, map, cc.text(0)));
  }, expr::Access::ProgramOnly);
  registry.add("SCAN_DRIVE", [&op, &map](expr::CallContext& cc) {
    std::string path = cc.text(0);
    const std::string local = map.local(path);
    std::vector<std::string> files;
    if (cc.arg(1).isArray())
      for (const auto& v : *cc.arg(1).arr()) files.push_back(core::ALLTRIM(core::textOr(v)));
    // A path the drive map cannot place gives an empty string, the same as a search without a
    // result.
    if (local.empty()) return core::Value(std::string());
    // two arguments: one whole search with its window; a depth: a level of one
    if (!cc.arg(2).isNumber()) return core::Value(searchBelow(op, local, files));
    // The depth given is raised by one: 2 runs as level 3 against SCAN_DRIVE's limit of 10.
    return core::Value(SCAN_DRIVE(
        local, files, [&] { return escPressed(op); }, [&](const std::string& f) { return takeFound(op, f); },
        cc.integer(2) + 1));
  }, expr::Access::ProgramOnly);
}

// MENU knows nothing of marks: each pass builds the rows, shows the list until a key ends it, and
// the loop then changes the marks and shows it again. An empty result means either Esc or nothing
// marked. keys, if given, takes the place of KLAW_MEN.
std::string WYBIERZ_MOD(ui::Ui& ui, const std::function<int()>& keys) {
  // The order must match kModuleLetters, since the mark at position i is returned as the letter at
  // position i.
  static const std::vector<std::string> labels = {"Mervo", "Vorna", "Zunta",   "Gorvask", "Lundar",
                                                  "Lumeka", "Veska", "Feldor", "Selvira", "Trivan"};
  ui::Screen screen(ui);
  dialogColours(screen);
  screen.keys()
      .add({key::Enter, key::Ins}, "Enter/Ins", "Wybo`r", byList)
      .add({key::CtrlW, key::CtrlEnter}, "Ctrl+W/Ctrl+Enter", "Zatwierdzenie", byList)
      .add({key::Esc}, "Esc", "Wyjs`cie", byList)
      .add({key::Up, key::Down}, ui::UNICHR(24) + ui::UNICHR(25), "Poruszanie", byList);
  screen.showStatus();
  std::vector<bool> marks(labels.size(), false);
  int current = 1;
  int window = 0;
  std::optional<ui::ScopedWindow> box;  // the list's window, kept between its displays
  term::Console& con = ui.console();
  // the list's handler: KLAW_MEN after each key
  auto klawMen = [&con, &keys](int mode, int, int) {
    if (mode != ui::kException && mode != ui::kIdle) return int(ui::kContinue);
    return keys ? keys() : KLAW_MEN(con);
  };
  for (;;) {
    ui::MenuOptions options;
    options.first = current;
    options.window = &window;
    options.handler = klawMen;
    options.title = "Wybo`r instalowanych modulo`w i opcji";
    options.help = "Ins-Zaznacz/Odznacz";
    options.extraKeys = {key::Ins};
    options.table = &screen.keys();
    const int chosen = ui::MENU(ui, PRZYG_OPIS(labels, marks), options);
    // Taken over before the break below can happen, so the window is closed on each way out.
    if (window && !box) box.emplace(ui, window);
    const int pressed = con.lastKey();
    // Ctrl+W and Close end the loop with the marks kept; Esc ends it too, and the test after the
    // loop drops them.
    if (chosen == 0 || pressed == key::Esc || pressed == key::CtrlW || pressed == key::Close) break;
    current = chosen;
    // A letter also ends a display but changes no mark; the list just comes back on the same row.
    if (pressed == key::Ins || pressed == key::Enter) {
      marks[current - 1] = !marks[current - 1];
      // Moves to the next row and wraps round: 3 goes to 4, and 10 gives 10 % 10 + 1 = 1.
      current = current % static_cast<int>(labels.size()) + 1;
    }
  }
  box.reset();
  if (con.lastKey() == key::Esc) return {};
  std::string out;
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i]) out += kModuleLetters[i];
  return out;
}

// Each file must be a regular one, and links do not count. An empty list is true for any
// directory.
bool IF_FILES(std::string_view path, const std::vector<std::string>& files) {
  for (const auto& file : files) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(resolveName(path, file), ec))) return false;
  }
  return true;
}

// Looks in the directory itself, then in its subdirectories in name order, so the result does not
// depend on the order in which the file system lists them. The path found ends in a slash. Any
// non-empty result, "koniec" included, ends the search at the levels above, so callers must tell
// the two apart. If accept refuses a find, the search goes on below that directory.
std::string SCAN_DRIVE(std::string_view pathArg, const std::vector<std::string>& files,
                       const std::function<bool()>& stop, const std::function<bool(const std::string&)>& accept,
                       int depth) {
  const std::string path = withSlash(core::ALLTRIM(pathArg));
  if (stop && stop()) return "koniec";
  // Paths over 64 characters and levels beyond 10 are passed over with everything below them.
  if (path.size() > 64 || depth > 10) return {};
  if (IF_FILES(path, files) && (!accept || accept(path))) return path;
  std::vector<std::string> subdirs;
  std::error_code ec;
  // With an error_code nothing is thrown: a directory that cannot be opened yields no
  // subdirectories, and the search goes on elsewhere.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    if (isRealDir(it->path())) subdirs.push_back(it->path().filename().string());
  std::sort(subdirs.begin(), subdirs.end());
  for (const auto& subdir : subdirs) {
    std::string found = SCAN_DRIVE(path + subdir + "/", files, stop, accept, depth + 1);
    if (!found.empty()) return found;
  }
  return {};
}

// mervo.dbn must be there and kortex absent under both endings, kortex.mem and kortex.xpf.
bool looksInstalled(std::string_view dir) {
  auto file = [&](std::string_view name) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(resolveName(dir, name), ec));
  };
  return file("mervo.dbn") && !file("kortex.mem") && !file(FMEMORXPF("kortex.mem"));
}

// Letters before C are left out, as is a drive whose root is missing or a link. The answer has the
// DOS form, such as "D:\", so it must go through the drive map before it is used as a local path.
std::string FIRST_DRIVE(const DriveMap& drives) {
  for (const auto& [letter, root] : drives.drives())
    if (letter >= 'C' && letter <= 'Z' && isRealDir(root)) return std::string(1, letter) + ":\\";
  return {};
}

// Passes "koniec" on to the caller even after its own message, so the caller must test for it.
// Without a screen the same search runs with no window, and Esc cannot stop it.
std::string searchBelow(Operator& op, const std::string& dir, const std::vector<std::string>& files) {
  auto stop = [&] { return escPressed(op); };
  auto accept = [&](const std::string& found) { return takeFound(op, found); };
  if (!op.ui()) return SCAN_DRIVE(dir, files, stop, accept);
  ui::Ui& ui = *op.ui();
  ui::Screen screen(ui);
  dialogColours(screen);
  // the search asks for Esc between its directories
  screen.keys().add({key::Esc}, "ESC", "przerwanie", byList);
  screen.showStatus();
  ui::ScopedWindow box(ui, ui::kStyleDialog, 10, 10, 14, 69, "Trwa przeszukiwanie .... ", ui::kSetDialog);
  ui.say(12, 15, core::padRightDisplay("Aktualnie przeszukiwany katalog:", 50), ui.color(ui::kSetDialog, 1));
  std::string res = SCAN_DRIVE(dir, files, stop, accept);
  box.close();
  if (res == "koniec") op.message("Przeszukiwanie katalogo`w zostal`o przerwane przez ux`ytkownika");
  return res;
}

// With drives C and D and the start "C:\VALD" the rows are "wszystkie", "C:\VALD", "C:" and "D:",
// and choice 3 searches C. Leaving the menu, stopping the search and finding nothing all give an
// empty string.
std::string SZUKAJ_FIRMY(Operator& op, const DriveMap& drives, std::string_view startArg) {
  if (!op.ui()) return {};
  ui::Ui& ui = *op.ui();
  std::string start = core::ALLTRIM(startArg);
  if (!start.empty() && (start.back() == '\\' || start.back() == '/')) start.pop_back();
  // A bare drive gets no row of its own, because the drives are listed anyway.
  const bool bareDrive = start.size() == 2 && start[0] >= 'A' && start[0] <= 'Z' && start[1] == ':';
  const std::string local = drives.local(start);
  const bool usable = !start.empty() && !bareDrive && !local.empty() && isRealDir(local);
  std::vector<std::string> rows = {"wszystkie"};
  if (usable) rows.push_back(start);
  std::vector<std::string> roots;
  for (const auto& [letter, root] : drives.drives())
    if (letter >= 'C' && letter <= 'Z' && isRealDir(root)) rows.push_back(std::string(1, letter) + ":");
  // 9 is the length of "wszystkie". The rows are centred to a common width, and search trims the
  // blanks off again before it uses a row as a path.
  std::size_t width = 9;
  if (usable) width = std::max(width, start.size());
  for (auto& r : rows) r = core::PADC(r, static_cast<long>(width));
  ui::MenuOptions options;
  options.title = "Wybierz Dysk";
  const int chosen = choose(ui, rows, options);
  if (chosen == 0) return {};
  const std::vector<std::string> markers = {"MERVO.DBN", "EXE\\PRAXEL.EXE"};
  auto search = [&](const std::string& row) -> std::string {
    const std::string dir = drives.local(core::ALLTRIM(row));
    return dir.empty() ? std::string() : searchBelow(op, dir, markers);
  };
  if (chosen == 1) {
    // Starts behind "wszystkie" and the start directory, if there is one, so only drives are
    // searched.
    for (std::size_t i = usable ? 2 : 1; i < rows.size(); ++i) {
      std::string res = search(rows[i]);
      // Esc ends the whole round and not just this drive.
      if (res == "koniec") return {};
      if (!res.empty()) return res;
    }
    return {};
  }
  std::string res = search(rows[static_cast<std::size_t>(chosen - 1)]);
  return res == "koniec" ? std::string() : res;
}

// Searches only when co is 1; otherwise, or if the search brings nothing, the active field's own
// value comes back.
std::string GET_SZUK_FIR(Operator& op, const DriveMap& drives, int co) {
  term::Console* con = op.ui() ? &op.ui()->console() : nullptr;
  // F2 is released while the search runs, or pressing it there would start a second search inside
  // the first. The old binding is put back afterwards.
  const core::Value mine = con ? con->setKey(key::F2, core::Value()) : core::Value();
  const ui::Get* field = op.reader() ? ui::GETACTIVE(*op.reader()) : nullptr;
  const std::string value = field && field->get ? core::textOr(field->get()) : std::string();
  std::string found = co == 1 ? SZUKAJ_FIRMY(op, drives, value) : std::string();
  if (found.empty() && !value.empty()) found = value;
  if (con) con->setKey(key::F2, mine);
  // fitted to the field: filled with blanks or cut
  found.resize(value.size(), ' ');
  return found;
}

// Asks until the answer settles on an update of an installed system (opcja 2), a new installation
// in a directory without files or one just made (opcja 1), or giving up, which returns false.
// Other answers loop with the entry kept. rob is set only for an update. made is only ever set to
// true, so the caller clears it first.
bool INPUTDIR(Operator& op, const DriveMap& drives, std::string& dokad, std::string& rob, int& opcja, bool* made) {
  if (!op.ui() || !op.reader()) return false;
  ui::Ui& ui = *op.ui();
  ui::Reader& reader = *op.reader();
  ui::Screen screen(ui);
  dialogColours(screen);
  const ui::ScopedWindow box(ui, ui::KOM5(ui,
                         {"Wprowadz` pel`na` s`ciex`ke` do kartoteki systemu " + kProduct + ".",
                          "W przypadku instalacji kompletnej musi to byc` kartoteka pusta.",
                          "Przy aktualizacji wersji albo uzupel`nienia systemu",
                          "o nowy program nalex`y podac` s`ciex`ke` do kartoteki,",
                          "w kto`rej jest zainstalowany system " + kProduct + ".", "", "", ""},
                         6, 0, "Wprowadz` kartoteke`"));
  // the field and its F2 read the keys
  screen.keys()
      .add({key::Enter, key::CtrlW}, "Enter/Ctrl_W", "Potwierdzenie", byList)
      .add({key::Esc}, "Esc", "Rezygnacja", byList)
      .add({key::F2}, "F2", "Automatyczne przeszukiwanie", byList);
  screen.showStatus();
  bool result = false;
  std::string entry = dokad;
  // a drive's root is proposed in its DOS form
  for (const auto& [letter, root] : drives.drives())
    if (!entry.empty() && core::ALLTRIM(entry) == withSlash(root.string())) {
      entry = std::string(1, letter) + ":\\";
      break;
    }
  term::Console& con = ui.console();
  for (;;) {
    // The entry is trimmed after each edit, so it is padded again here to give the field room to
    // type.
    if (entry.size() < 60) entry = core::PADR(entry, 60);
    ui::Get field = ui::Get::accessor(
        "_DOKAD", [&] { return core::Value(entry); },
        [&](const core::Value& v) { entry = core::textOr(v); }, 13, 10);
    // F2 writes straight into entry, the variable behind the field's accessor.
    const core::Value old = con.setKey(key::F2, core::Value(core::makeBlock([&](std::span<core::Value>) {
      entry = GET_SZUK_FIR(op, drives, 1);
      return core::Value();
    })));
    reader.editField(field);
    con.setKey(key::F2, old);
    if (reader.lastExit() == ui::ReadExit::Escape) {
      if (op.decide(true, "Czy chcesz przerwac` instalacje` ?")) break;
      continue;
    }
    entry = core::ALLTRIM(entry);
    if (entry.empty() || entry.front() != '/') entry = core::UPPER(entry);  // DOS form; local names keep their case
    // The closing separator follows the entry's own style: "c:\valdrim" becomes "C:\VALDRIM\" and
    // "/home/dane" becomes "/home/dane/".
    if (entry.empty() || (entry.back() != '\\' && entry.back() != '/')) entry += entry.find('/') != std::string::npos ? "/" : "\\";
    const std::string local = drives.local(entry);
    if (local.empty()) {
      op.message("Nalex`y okres`lic` bezwzgle`dna` s`ciex`ke` do kartoteki !", true);
      continue;
    }
    // A closing slash would make the system follow a link, and isRealDir would then take the link
    // for a directory.
    const std::string dir = local.size() > 1 ? local.substr(0, local.size() - 1) : local;  // "/" stays the root
    if (isRealDir(dir)) {
      // Only regular files count, so a directory holding nothing but subdirectories passes as
      // empty.
      std::size_t files = 0;
      std::error_code ec;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_regular_file(it->symlink_status(ec))) ++files;
      if (files > 0 && looksInstalled(local)) {
        opcja = 2;
        if (!op.decide(false, "Czy system zostal` skopiowany ?", {"Przed przysta`pieniem do aktualizacji systemu",
                                                                   "KONIECZNE JEST WYKONANIE JEGO KOPII ZAPASOWEJ !"})) {
          dokad = local;
          break;
        }
        dokad = local;
        rob = uniqueWorkDir(local);
        // The result is not looked at, so an exe directory that is already there does not stop the
        // update.
        core::fio::mkdir(resolveName(local, "exe").c_str());
        result = true;
        break;
      }
      if (files > 0) {
        op.message(Lines{"Kartoteka " + entry + " nie jest pusta,", "jednak nie jest w niej zainstalowany system " + kProduct + " !"},
                   true);
        continue;
      }
      opcja = 1;
      dokad = local;
      core::fio::mkdir(resolveName(local, "exe").c_str());
      result = true;
      break;
    }
    // A plain file or a link at this path also comes here, and mkdir then fails with the message
    // below.
    if (!op.decide(false, "Czy utworzyc` kartoteke` ?", {"Kartoteka " + entry + " nie istnieje !"})) continue;
    opcja = 1;
    if (core::fio::mkdir(dir.c_str()) == 0) {
      dokad = local;
      if (made) *made = true;
      result = true;
      break;
    }
    op.message("Bl`a`d podczas tworzenia kartoteki !", true);
  }
  return result;
}

// A module with letter 0 is marked in each case, the others only if st.modules holds their letter.
// The two ROZWIN_ windows have no scoped owner here. No key is read; confirmationMenu does the
// asking.
void confirmationWindow(ui::Ui& ui, const RunState& st) {
  ui::ROZWIN_(ui, ui::kStyleTitled, 0, 0, 22, 79, "System " + kProduct + " 28.04 - Tarn-Qvr", ui::kSetFull);
  ui::ROZWIN_(ui, ui::kStyleDialog, 2, 2, 16, 30, "Modul`y", ui::kSetDialog);
  ui::ScopedColourSet set(ui, ui::kSetDialog);
  ui::K_NORM(ui);
  int row = 4;
  for (const auto& module : modules()) {
    const bool on = module.letter == 0 || st.modules.find(module.letter) != std::string::npos;
    ui.say(row, 4, core::padRightDisplay(module.label, 19) + (on ? ui::KODY_RAMEK("*") : std::string(" ")), ui.drawColor());
    ++row;
  }
  ui::K_BOLD(ui, -1);
  for (int r = 4; r <= 15; ++r) ui.say(r, 19, " ", ui.drawColor());
  set.restore();
  ui.console().refresh();  // an unattended run reads no key after it
}

// Gives 1 to install and 2 to give up.
int confirmationMenu(ui::Ui& ui) {
  ui::MenuOptions options;
  options.row = 11;
  options.col = 54;
  // the installation caption stays on the status line under this menu
  options.ownRow = false;
  const int chosen = ui::MENU(ui, {"  Instalacja  ", "  Rezygnacja  "}, options);
  ui::DAJ_WZORZEC(ui, std::nullopt, "");
  return chosen;
}

// The hooks hold references to in, op, drives and the screen, so these must outlive them. in must
// also stay in place: a copied Installer would carry an inputDir that writes to the first one's
// state.
void attachScreens(Installer& in, Operator& op, const DriveMap& drives, std::function<int()> checklistKeys) {
  in.chooseStandard = [&op] { return USTAW_PL(op); };
  in.firstDrive = [&drives] { return drives.local(FIRST_DRIVE(drives)); };
  // The hooks below need a screen; without one they stay as they were, while the two above are set
  // in either case.
  if (!op.ui()) return;
  ui::Ui& ui = *op.ui();
  in.inputDir = [&in, &op, &drives](std::string& dokad, std::string& rob, int& opcja) {
    // INPUTDIR never clears the flag, so it starts as false on each call. It is stored even after
    // giving up, so that an earlier true does not linger.
    bool made = false;
    const bool ok = INPUTDIR(op, drives, dokad, rob, opcja, &made);
    in.state().madeTarget = made;
    return ok;
  };
  in.chooseModules = [&ui, checklistKeys] { return WYBIERZ_MOD(ui, checklistKeys); };
  in.notesWindow = [&ui](const std::string& title, const std::string& text) { EDYT_OPIS(ui, text, title, 80); };
  in.confirmationWindow = [&ui](const RunState& st) { confirmationWindow(ui, st); };
  in.confirmationMenu = [&ui] { return confirmationMenu(ui); };
  in.closingWindow = [&ui](const Lines& lines) {
    ui::K_CLEAR(ui, 1);
    ui::KOM5(ui, lines, std::nullopt, std::nullopt, "DORVEL", 3.0);
  };
}

}  // namespace installer
