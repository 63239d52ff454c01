// One run of the installer (MAIN): its run state, the command-line forms, the
// installation flow with the update steps, the diskette hand-over, the
// executables-only mode and the one ending.
//
// On this system:
// - directories are texts ending with "/"; a DOS drive ("C:\DANE") typed or
//   given on the command line is turned into a directory through the drive
//   map, and such texts never reach a command line;
// - the package batch is not run through a shell: the module archives it
//   would unpack are unpacked directly by the extractor (argument vector),
//   every member name checked first;
// - the second stage of a diskette set is started by the program that ran
//   the first stage (the restart batch is still written byte for byte);
// - the exit code tells the ending: 0 a completed installation (and the
//   hand-over of a first stage), 1 a run broken off or failed; the target
//   receives "dorvel.log" with every message and the ending.
// Failures are never counted as success: a missing member, archive, batch or
// table package stops the run with a message.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "installer/files.hpp"
#include "installer/operator.hpp"
#include "installer/package.hpp"
#include "suite/workstations.hpp"

namespace installer {

// The product's name in the installer's texts: the opening mark is that of
// the console's code page, which has no registered sign.
inline const std::string kProduct = "\xAFVALDRIM(R)";

struct RunState {
  bool cd = false;     // __CD__
  bool dd = false;     // __DD__
  bool pomin = false;  // __POMIN__
  bool second = false; // __SECOND__
  bool przerwane = false;
  std::string rob, skad, dokad, katInst;  // _rob, _skad, _dokad, _kat_inst
  // __OPIS__ elements 1, 5 and 7
  std::string modules, kind = "K", version;
  int opcja = 0;
  bool network = false;
  bool networkAnswer = false;  // from the command line
  int p_pol = 4;
  bool p_graf = true;
  int p_query = 2, p_beep = 3;
  bool madeTarget = false;  // the target folder was created by this run
};

// What a run changes in the target, undone when the run is broken off: the
// folders it created go with everything in them; a file it wrote is removed,
// and one it wrote over or removed is put back. Until then the old files wait
// in a folder of their own in the target (renamed there, so nothing is copied).
class TargetUndo {
public:
  void madeFolder(const std::filesystem::path& dir) { folders_.push_back(dir); }
  // Before a file of the target is written or removed: its old content is set
  // aside (a copy of it with `copy`, for a change made in place). False when
  // that cannot be done (nothing was changed then).
  bool before(const std::filesystem::path& file, bool copy = false);
  // Broken off: every change above is undone, newest first; a step that fails
  // is tried once more. What still could not be undone comes back, one
  // message each (none: the target is as the run found it); an old content
  // that could not be put back stays where it waits, and the message says where.
  std::vector<Lines> undo();
  // Finished: the old contents kept aside go.
  void keep();

private:
  struct Entry {
    std::filesystem::path file, kept;  // kept empty: the file was new
  };
  std::vector<std::filesystem::path> folders_;
  std::vector<Entry> entries_;
  std::filesystem::path store_;
};

// The drive map: "X:" of a DOS path stands for a configured directory.
class DriveMap {
public:
  void set(char letter, std::filesystem::path root);
  // The local directory of a DOS path with its drive ("C:\\DANE") or of a
  // local path from the root ("/srv/dane"); "" when the drive is not mapped
  // or the text is relative ("DANE", "\\DANE").
  std::string local(std::string_view text) const;
  const std::map<char, std::filesystem::path>& drives() const { return map_; }

private:
  std::map<char, std::filesystem::path> map_;
};

// The services of the database upgrade that the update steps call; each may
// be left empty (the step then does nothing and says so in the log).
struct UpdateServices {
  // M2X_E: converts the old-format memory files of the target.
  std::function<bool(Operator&, const std::filesystem::path& target)> convertOldMemFiles;
  // UZUP_BAZY: unpacks the release's table package and merges it.
  std::function<bool(Operator&, const RunState&)> tablePackage;
  // MOD_VALDRIMMEM: merges the package's version variables.
  std::function<void(Operator&, const RunState&)> versions;
  // MODYFIK: the upgrade run over the installed tables.
  std::function<bool(Operator&, const std::filesystem::path& target)> upgrade;
  // SPR_DOK_TRIV: the civil-contract documents.
  std::function<void(Operator&, const std::filesystem::path& target)> contractDocuments;
};
// The services this subsystem provides itself (see install.cpp): old memory
// files converted, the table package unpacked into the work directory, the
// version variables merged; no upgrade run and no contract documents.
UpdateServices defaultServices(const Extractor& ex);

struct Settings {
  std::filesystem::path startDir;  // where the installer was started (the medium)
  DriveMap drives;
  Extractor extractor;
  UpdateServices services;
  std::string maker = "Tarn-Qvr";
};

// The modules of the confirmation window: label, letter (0 for the
// launcher) and memory file.
struct Module {
  const char* label;
  char letter;
  const char* memFile;
};
const std::vector<Module>& modules();

class Installer {
public:
  Installer(Operator& op, Settings settings) : op_(op), settings_(std::move(settings)) {}
  // MAIN with the command-line arguments (without the program name); the
  // exit code.
  int MAIN(const std::vector<std::string>& args);
  RunState& state() { return st_; }
  // True after the hand-over of a diskette first stage: the second stage is
  // to be started in handOverDir() with "second" and the source directory.
  bool handedOver() const { return handedOver_; }
  const std::string& handOverSource() const { return handOverSource_; }
  // Hooks of the interactive screens (set by the screen layer; without them
  // an interactive run breaks off).
  std::function<int()> chooseStandard;                             // USTAW_PL
  std::function<bool(std::string&, std::string&, int&)> inputDir;  // INPUTDIR
  std::function<std::string()> chooseModules;                      // WYBIERZ_MOD
  std::function<std::string()> firstDrive;                         // FIRST_DRIVE
  std::function<void(const std::string& title, const std::string& text)> notesWindow;  // EDYT_OPIS
  std::function<void(const RunState&)> confirmationWindow;
  std::function<int()> confirmationMenu;  // 1 go on, 2 give up, 0 Esc
  std::function<void(const Lines&)> closingWindow;

private:
  void run(const std::vector<std::string>& args);
  void firstStage(const std::vector<std::string>& args);
  void commonSteps(const std::vector<std::string>& args, std::string source);
  void detectInstalled();
  void breakOff() { throw BreakOff{true}; }
  void ending();
  // What the undo of a broken-off run could not undo, told.
  void tellLeft(const std::vector<Lines>& left);
  // The old content of a file of the target set aside before it is written;
  // false after the message when that cannot be done.
  bool keepOld(const std::filesystem::path& p, bool copy = false);
  // The file copies and marks of the run: a failure is told and breaks off.
  void copyInto(const std::filesystem::path& from, const std::filesystem::path& to);
  void touch(const std::filesystem::path& p);
  void removeFile(const std::filesystem::path& p);

  Operator& op_;
  Settings settings_;
  RunState st_;
  PackageDirectory dir_;
  bool handedOver_ = false;
  std::string handOverSource_;
  bool done_ = false;
  std::unique_ptr<suite::UpgradeLock> lock_;  // DORVEL's lock, held by an update
  TargetUndo undo_;
};

// DORVEL.mem: the run state of a first stage, and back.
void saveHandOver(const RunState& st, const std::filesystem::path& file);
bool restoreHandOver(RunState& st, const std::filesystem::path& file);

// A unique new directory below dir named from the time of day; "" when it
// cannot be made.
std::string uniqueWorkDir(std::string_view dir);

// KOPEXEKI(adana, dst, tmp): the executables-only mode from the package of
// startDir. Works in a fresh subdirectory of tmp (refused when tmp holds a
// suite catalogue) and removes it at the end.
bool KOPEXEKI(Operator& op, const Settings& s, std::string_view adana, std::string_view dst, std::string_view tmp);
std::string DAJMODUL(char letter);
MemberList executableMembers(std::string_view modules);

}  // namespace installer
