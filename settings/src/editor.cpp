/*
 * Moves four settings between a settings file and a Values struct, with questions and errors going
 * through the caller's Prompter. Reading turns whatever the file holds into values a window can
 * show. Saving checks the values first, asks, creates directories where needed, then loads the
 * file again and changes only its four keys. No file contents are kept between the two, so
 * SettingsFile holds just a directory and a name.
 */
#include "settings/editor.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "suite/settings.hpp"

namespace settings {

namespace fs = std::filesystem;

// The position is what the file stores, so inserting or reordering entries would change the
// meaning of saved files: 1 is "LPT1 / 1", 10 is "Win GDI Drukarka GDI".
const char* const kPrinters[kPrinterCount] = {
    "",         "LPT1 / 1", "LPT2 / 1", "LPT3 / 1", "LPT1 / 2",           "LPT2 / 2",
    "LPT3 / 2", "LPT1 / 3", "LPT2 / 3", "LPT3 / 3", "Win GDI Drukarka GDI", "Win GDI2 Druga drukarka GDI"};

namespace {

constexpr const char* kSection = "Default";

// Surrounding blanks and control characters removed.
std::string trimmed(std::string_view s) {
  // The unsigned casts in the loops keep UTF-8 bytes from 0x80 up from counting as negative and
  // being cut off. Text of blanks only ends with b == e and gives an empty string.
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

bool isDirectory(const std::string& p) {
  // With an error code, a path that cannot be examined counts as no directory instead of throwing.
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string folderMessage(const fs::path& dir) {
  return "Brak możliwości utworzenia katalogu \n" + dir.string() + "\ndla pliku konfiguracyjnego Borela!";
}

}  // namespace

std::string qvrOutOfRange(long stored, int shown) {
  return "Numer stanowiska zapisany w pliku (" + std::to_string(stored) +
         ") jest spoza zakresu od 0 do 99.\nPokazano " + std::to_string(shown) + ".";
}

std::string fileNameFromArgs(int argc, const char* const* argv) {
  return suite::settingsFileName(argc > 1 && argv[1] ? argv[1] : "");
}

Texts textsFor(std::string_view fileName) {
  std::string program = "Borel", upper = "BOREL";
  // Compared exactly, in capitals; any other name gets the Borel texts.
  if (fileName == "KORTEX.INI") program = upper = "MiniVALDRIM";
  if (fileName == "VALDRIM.INI") program = upper = "VALDRIM";
  return {"Edycja parametrów środowiskowych programu " + program,
          "Ścieżka do katalogu z exekami, gdy zostały skopiowane\ndo innego katalogu niż domyślny programu " +
              upper + "."};
}

bool isOperatorText(std::string_view utf8) {
  // A typed backquote has to be refused here: after conversion "l`" would look like a stored
  // Polish letter and pass the second loop. Empty text passes.
  for (char c : utf8)
    if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c))) return false;
  // beyond ASCII only Polish letters: each one a letter and a backquote
  const std::string stored = core::storedFromUtf8(utf8);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (core::isPolishPair(stored, i)) ++i;
    else if (!std::isalnum(static_cast<unsigned char>(stored[i]))) return false;
  }
  return true;
}

bool confirmCancel(Prompter& p) { return p.ask(kAskCancel); }

bool makeDirectory(const std::string& path, Prompter& p) {
  if (isDirectory(path)) return true;
  std::string q = path;
  // Without this, "/a/b/" would yield "/a/b" as its own parent.
  if (q.size() > 1 && q.back() == '/') q.pop_back();
  const std::size_t cut = q.rfind('/');
  std::string parent = cut == std::string::npos ? std::string() : q.substr(0, cut);
  // For "/a" the slash is at 0 and the text before it is empty, which would pass for a relative
  // name.
  if (cut == 0) parent = "/";
  if (parent.empty()) {
    // a relative name: nothing to make it in
  } else if (!makeDirectory(parent, p)) {
    return false;  // the parent told why
  } else if (core::fio::mkdir(path.c_str()) == 0 || (errno == EEXIST && isDirectory(path))) {
    return true;
  }
  p.tell("Brak możliwości utworzenia katalogu:\n" + path + " !");
  return false;
}

SettingsFile::SettingsFile(fs::path dir, std::string fileName) : dir_(std::move(dir)), name_(std::move(fileName)) {}

fs::path SettingsFile::path() const {
  const fs::path found = core::resolvePath(dir_, name_);
  std::error_code ec;
  return fs::exists(found, ec) ? found : dir_ / name_;
}

Values SettingsFile::read(Prompter& p) const {
  suite::IniFile ini;
  // After a failed load ini stays empty, so the defaults below apply and the window can still
  // open.
  try {
    ini = suite::IniFile::load(path());
  } catch (const core::Error& e) {
    p.tell(std::string(kCannotRead) + "\n" + path().string() + "\n" + core::P_(core::errorText(e)));
  }
  Values v;
  const long qvr = ini.getInt(kSection, "QVR", 0);
  // A stored 150 is shown as 99 and -5 as 0; the message follows because the result differs from
  // what was stored.
  v.QVR = static_cast<int>(qvr < 0 ? 0 : qvr > kQvrMax ? kQvrMax : qvr);
  if (v.QVR != qvr) p.tell(qvrOutOfRange(qvr, v.QVR));
  const long lpt = ini.getInt(kSection, "QVR_LPT", 1);
  v.QVR_LPT = lpt >= 0 && lpt < kPrinterCount ? static_cast<int>(lpt) : -1;
  v.QOXOPERATOR = core::P_(ini.getText(kSection, "QOXOPERATOR"));
  v.QVR_EXE = ini.getText(kSection, "QVR_EXE");
  return v;
}

SaveResult SettingsFile::save(const Values& v, Prompter& p) const {
  // Values are checked before the question, so the operator is not asked to confirm a save that
  // cannot happen. The -1 that read gives for an unknown printer is refused below.
  if (v.QVR < 0 || v.QVR > kQvrMax) {
    p.tell(kBadQvr);
    return SaveResult::Failed;
  }
  if (v.QVR_LPT < 0 || v.QVR_LPT >= kPrinterCount) {
    p.tell(kNoPrinter);
    return SaveResult::Failed;
  }
  const std::string oper = core::storedFromUtf8(trimmed(v.QOXOPERATOR));
  // Trimming comes before the line-break check: a break at the end is dropped, one in the middle
  // refuses the save.
  const std::string exe = trimmed(v.QVR_EXE);
  if (hasLineBreak(oper) || hasLineBreak(exe)) {
    p.tell(kBadText);
    return SaveResult::Failed;
  }
  if (!p.ask(kAskSave)) return SaveResult::Declined;

  std::error_code ec;
  if (!fs::is_directory(dir_, ec)) {
    // The outcome is judged by looking for the directory again, not by the return value.
    core::fio::makeDirs(dir_.c_str());
    if (!fs::is_directory(dir_, ec)) {
      p.tell(folderMessage(dir_));
      return SaveResult::Failed;
    }
  }

  // An empty directory is allowed and skips this step. Declining here leaves the settings file
  // unwritten.
  if (!exe.empty() && !isDirectory(exe)) {
    if (!p.ask(kAskCreateDir)) return SaveResult::Declined;
    if (!makeDirectory(exe, p)) return SaveResult::Failed;
  }

  // the file as it is now, so that changes made since the window opened stay
  const fs::path file = path();
  try {
    suite::IniFile ini = suite::IniFile::load(file);
    ini.set(kSection, "QVR", std::to_string(v.QVR < 0 ? 0 : v.QVR > kQvrMax ? kQvrMax : v.QVR));
    ini.set(kSection, "QVR_LPT", std::to_string(v.QVR_LPT));
    ini.set(kSection, "QOXOPERATOR", oper);
    ini.set(kSection, "QVR_EXE", exe);
    // The inner try tells a failed write from a failed read, since both throw the same error type.
    try {
      ini.save(file);
    } catch (const core::Error& e) {
      p.tell(std::string(kCannotWrite) + "\n" + file.string() + "\n" + core::P_(core::errorText(e)));
      return SaveResult::Failed;
    }
  } catch (const core::Error& e) {
    p.tell(std::string(kCannotRead) + "\n" + file.string() + "\n" + core::P_(core::errorText(e)));
    return SaveResult::Failed;
  }
  return SaveResult::Saved;
}

}  // namespace settings
