// The workstation settings file (an INI file) and a small INI reader/writer
// that keeps every section and key it does not touch.
//
// IniFile keeps each line's bytes and line ending as read: text() gives back
// the input unchanged until set() changes a key, and then only that key's
// line differs (a new key takes the file's first line ending, CR LF in an
// empty file). save() writes its own new file beside the old one, flushes
// it and renames it over it: a failed save leaves the old file as it was, a
// crash the old file or the new one, and several stations may save at once.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

class IniFile {
public:
  // A missing file reads as empty. One that cannot be read, is larger than
  // kMaxSettingsSize (nothing past that is read) or holds control bytes other
  // than tabs and line breaks (not a text file) throws core::IoError whose
  // Polish message names the file and the reason.
  static IniFile load(const std::filesystem::path& path);
  static constexpr std::size_t kMaxSettingsSize = 1024 * 1024;
  static IniFile parse(std::string_view text);
  std::string text() const;  // the file as save() writes it
  // Writes the whole file (a new file beside it, then renamed over it); on
  // failure throws core::IoError and removes the new file.
  void save(const std::filesystem::path& path) const;

  // Sections and keys are found without regard to case.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  std::string getText(std::string_view section, std::string_view key, std::string_view def = {}) const;
  // A value that is not a whole number gives def.
  long getInt(std::string_view section, std::string_view key, long def) const;
  // value must hold no line break (std::invalid_argument).
  void set(std::string_view section, std::string_view key, std::string_view value);

private:
  struct Line {
    std::string text;     // the line as read (comments, blank lines)
    std::string eol;      // "\r\n", "\n" or "" (last line without one)
    std::string section;  // section the line belongs to
    std::string key;      // "" unless a key=value line
    std::string value;
  };
  std::vector<Line> lines_;
  std::vector<std::string> sections_;  // in file order, as spelt
  std::string eol_ = "\r\n";          // line ending of new lines
};

// The settings file names the screen library accepts; the first is the default.
inline constexpr const char* kSettingsFiles[] = {"BOREL.INI", "KORTEX.INI", "VALDRIM.INI"};

// A command-line argument to a settings file name: one of the three names
// (any case) gives that name in upper case, anything else the default.
std::string settingsFileName(std::string_view arg);

// The default settings directory: $ZN_SETTINGS_DIR, else
// $XDG_CONFIG_HOME/tarn_qvr, else $HOME/.config/tarn_qvr.
std::filesystem::path defaultSettingsDir();

// Section "Default" of the settings file.
struct WorkstationSettings {
  int QVR = 0;              // workstation number in the network
  int QVR_LPT = 1;          // default printer index
  std::string QOXOPERATOR;  // default operator offered at log-in
  std::string QVR_EXE;      // executables directory
  // Section "Printers": LPTn = the lp queue of printer n (0..11); empty: the
  // system's default queue.
  std::array<std::string, 12> printerQueues;
  // Section "Printers": PAGE_LINES = lines on a page of every printout (the
  // printer's, a file's and the preview's); a missing or non-positive value
  // gives 64 (an A4 page at 6 lines per inch with its margins).
  static constexpr int kDefaultPageLines = 64;
  int pageLines = kDefaultPageLines;

  // Reads dir/name (the name found without regard to case); missing keys keep
  // their defaults.
  static WorkstationSettings read(const std::filesystem::path& dir, std::string_view name = kSettingsFiles[0]);
};

}  // namespace suite
