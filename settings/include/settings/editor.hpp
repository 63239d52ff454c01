// Mavrico's logic: the four workstation settings of section "Default" of one
// settings file, read for the window and saved from it.
//
// The settings file is read when the window opens and read again when it is
// saved: only QVR, QVR_LPT, QOXOPERATOR and QVR_EXE change, every other
// section, key and byte of the file (including changes another program made
// in between) stays as it is. The save writes a new file beside the old one
// and renames it over it, so a failed save leaves the old file untouched.
//
// Every question and message goes through a Prompter (caption "Informacja",
// warning icon); texts are UTF-8, lines separated by '\n'. A save that fails
// or is declined writes nothing and tells the caller to keep the window open.
// No locks are taken: the file belongs to one workstation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace settings {

inline constexpr int kQvrMax = 99;
inline constexpr int kPrinterCount = 12;
// Items of the printer list; QVR_LPT stores the index.
extern const char* const kPrinters[kPrinterCount];

// The settings file name from the command line: the first argument, if it is
// one of the three names (any case), else "BOREL.INI"; the rest is ignored.
std::string fileNameFromArgs(int argc, const char* const* argv);

// Texts that depend on the file name.
struct Texts {
  std::string heading;  // lbEdycja
  std::string exeHint;  // hint of the directory edit
};
Texts textsFor(std::string_view fileName);

inline constexpr const char* kHintQVR =
    "Numer stanowiska w sieci. Wartości od 0 do 99.\nMa znaczenie tylko w przypadku pracy sieciowej.";
inline constexpr const char* kHintLPT =
    "Drukarka domyślna.\nLPT1 do LPT2 - drukarki podpięte do portów równoległych,\nWin GDI - drukarka windows.";
inline constexpr const char* kHintOperator = "Domyślny operator (podpowiedź przy logowaniu).";
inline constexpr const char* kHintCancel = "Wyjście z programu bez zapamiętania parametrów.";
inline constexpr const char* kHintSave = "Wyjście z programu z zapamietaniem parametrów";

inline constexpr const char* kAskSave = "Chcesz zapisać parametry i wyjść z edycji parametrów?";
inline constexpr const char* kAskCancel = "Chcesz wyjść bez zapamiętania parametrów?";
inline constexpr const char* kAskCreateDir = "Wskazany katalog nie istnieje, czy chcesz go utworzyć ?";
inline constexpr const char* kBadQvr = "Numer stanowiska: dozwolone wartości od 0 do 99.";
inline constexpr const char* kNoPrinter = "Wybierz drukarkę domyślną z listy.";
inline constexpr const char* kBadText = "Parametr zawiera znak końca wiersza.";
inline constexpr const char* kCannotRead = "Brak możliwości odczytania pliku konfiguracyjnego:";
inline constexpr const char* kCannotWrite = "Brak możliwości zapisania pliku konfiguracyjnego:";

// Told when the file's QVR lies outside 0..99 and the window shows `shown`.
std::string qvrOutOfRange(long stored, int shown);

// Questions and messages of the editor.
class Prompter {
public:
  virtual ~Prompter() = default;
  virtual bool ask(std::string_view text) = 0;  // Yes / No
  virtual void tell(std::string_view text) = 0;  // OK
};

// Values of the window's controls.
struct Values {
  int QVR = 0;      // 0 to 99
  int QVR_LPT = 1;  // index into kPrinters; -1 when no item is chosen
  std::string QOXOPERATOR;  // as shown; the file holds a Polish letter as the letter and a backquote
  std::string QVR_EXE;
  bool operator==(const Values&) const = default;
};

enum class SaveResult { Saved, Declined, Failed };

class SettingsFile {
public:
  // dir/fileName; an existing file is found without regard to case, a new
  // one gets fileName as given.
  SettingsFile(std::filesystem::path dir, std::string fileName);
  const std::filesystem::path& dir() const { return dir_; }
  const std::string& name() const { return name_; }
  std::filesystem::path path() const;

  // The four keys with their defaults (QVR 0, QVR_LPT 1, texts empty); QVR is
  // held to 0..99, saying so, a QVR_LPT outside the list gives -1. A missing file reads
  // as empty; an unreadable one is reported and reads as empty too (the save
  // reads it again and refuses).
  Values read(Prompter& p) const;

  // The Save button: asks, creates the settings folder and the executables
  // directory as needed, then writes the four keys into the file as it is now.
  SaveResult save(const Values& v, Prompter& p) const;

private:
  std::filesystem::path dir_;
  std::string name_;
};

// Whether UTF-8 text may stand in the operator field: letters (ASCII and
// Polish) and digits.
bool isOperatorText(std::string_view utf8);

// The Cancel button (also Esc): true when the operator confirms leaving.
bool confirmCancel(Prompter& p);

// Creates an absolute directory with its missing parents. The level that
// cannot be made is named in "Brak możliwości utworzenia katalogu:" / P " !";
// a relative name cannot be made.
bool makeDirectory(const std::string& path, Prompter& p);

}  // namespace settings
