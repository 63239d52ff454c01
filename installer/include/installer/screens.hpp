// The installer's text screens: the Polish standard, the target directory
// with the search for an installed suite, the module checklist, the
// confirmation window and menu and the closing window. attachScreens() hooks
// them into an Installer.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/install.hpp"

namespace ui {
class Ui;
class Reader;
}  // namespace ui
namespace term {
class Console;
}
namespace expr {
class Registry;
}

namespace installer {

// USTAW_PL: 1 Mazovia, 2 Latin 2, 4 none (also Esc).
int USTAW_PL(Operator& op);

// EDYT_OPIS as the installer uses it, read only: the text (lines ended by
// CR LF or LF, long lines wrapped) in a titled window `width` columns wide
// over rows 1-22, scrolled with the arrows, PgUp/PgDn, Home and End; Esc,
// Enter or Ctrl+W close it and the screen under it comes back. The status
// line names these keys while it is open.
void EDYT_OPIS(ui::Ui& ui, std::string_view text, std::string_view title, int width);
// The lines of the window for a text area `cols` wide.
std::vector<std::string> notesLines(std::string_view text, int cols);

// WYBIERZ_MOD: the letters of the marked rows in row order; "" on Esc.
inline constexpr std::string_view kModuleLetters = "PBKOTZRAIU";
std::vector<std::string> PRZYG_OPIS(const std::vector<std::string>& labels, const std::vector<bool>& marks);
// keys: the checklist's key handler as the program calls it by name (its
// KLAW_MEN); without one KLAW_MEN over the list's console.
std::string WYBIERZ_MOD(ui::Ui& ui, const std::function<int()>& keys = {});
// KLAW_MEN: the checklist's verdict on the console's last key: 1 (the list
// ends with its row) for Ctrl+W, the close key, Enter, Ins and every letter
// but D and d; 0 (no row) for Esc; 2 (go on) for any other key.
int KLAW_MEN(term::Console& con);
// The installer's names called by name, over the operator's console and the
// drive map (none: no drive is mapped): KLAW_MEN (with no screen it answers
// 2), EXTRACT_NAME (callable from stored texts: the key of the package's
// member index), GET_SZUK_FIR, SZUKAJ_FIRMY and SCAN_DRIVE (program-only).
// The operator and the map outlive the registry.
void registerFunctions(expr::Registry& r, Operator& op, const DriveMap* drives = nullptr);

// IF_FILES: every name exists as a file below path.
bool IF_FILES(std::string_view path, const std::vector<std::string>& files);
// SCAN_DRIVE: depth-first search below path (at most 10 levels, paths of at
// most 64 characters, links not entered) for a directory holding all files.
// `stop` is asked once per directory (true: Esc, the result is "koniec");
// `accept` is asked for each find (true: take it). Returns the directory
// found, "" or "koniec".
std::string SCAN_DRIVE(std::string_view path, const std::vector<std::string>& files,
                       const std::function<bool()>& stop, const std::function<bool(const std::string&)>& accept,
                       int depth = 0);
// The installation test of the entry screen: mervo.dbn without the small
// edition's kortex.mem (in either format).
bool looksInstalled(std::string_view dir);
// FIRST_DRIVE: the root of the first mapped drive C..Z ("" when none).
std::string FIRST_DRIVE(const DriveMap& drives);
// INPUTDIR(dokad, rob, opcja); `made` (when given) tells whether it created
// the target folder.
bool INPUTDIR(Operator& op, const DriveMap& drives, std::string& dokad, std::string& rob, int& opcja,
              bool* made = nullptr);
// SZUKAJ_FIRMY: the drive list and the search; "" when nothing was accepted.
std::string SZUKAJ_FIRMY(Operator& op, const DriveMap& drives, std::string_view start);
// One whole search below dir (SCAN_DRIVE at its top level): its window and
// Esc on the screen, the question for each find, the message when it was
// stopped. Without a screen the first find is taken.
std::string searchBelow(Operator& op, const std::string& dir, const std::vector<std::string>& files);
// GET_SZUK_FIR(co): the F2 handler of the field being edited: with co 1 the
// search from the field's text; the directory found, else the field's text,
// fitted to the field's length. F2 is unbound meanwhile.
std::string GET_SZUK_FIR(Operator& op, const DriveMap& drives, int co);

// The confirmation window (frame, module list) and its menu.
void confirmationWindow(ui::Ui& ui, const RunState& st);
int confirmationMenu(ui::Ui& ui);

// checklistKeys: as for WYBIERZ_MOD.
void attachScreens(Installer& in, Operator& op, const DriveMap& drives, std::function<int()> checklistKeys = {});

}  // namespace installer
