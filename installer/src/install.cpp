/*
 * Carries out an installation from its arguments to the closing window and takes a broken-off one
 * back. MAIN either hands over to KOPEXEKI or calls run, which goes through firstStage to
 * commonSteps, or, for the second diskette stage, restores the saved state and goes straight to
 * commonSteps. All steps share st_, and copyInto, touch and removeFile put old files aside through
 * keepOld, so that TargetUndo can return them. A failed step throws BreakOff up to MAIN, which
 * settles the undo first and calls ending afterwards. Screens and update services are hooks that
 * are tested before use, since they may be unset.
 */
#include "installer/install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "vars/memfile.hpp"
#include "vars/oldmem.hpp"

namespace fs = std::filesystem;

namespace installer {

namespace {

// A link does not count as a file, and a lookup error gives false.
bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// Only files directly in dir count. firstStage relies on this: it has just made the work directory
// and exe in the target, and these must not make an empty target look used.
bool hasFiles(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (fs::is_regular_file(it->symlink_status(ec))) return true;
  return false;
}

std::string upper(std::string_view s) { return core::UPPER(s); }

// An argument that was not given reads as "", so the checks treat it like an empty one.
std::string arg(const std::vector<std::string>& a, std::size_t i) { return i < a.size() ? a[i] : std::string(); }

// Copies a program over the old one, which is never left half-written: a new
// file beside it is renamed over it. A new program gets the mode of its
// source. False when it could not be replaced.
bool replaceProgram(const fs::path& from, const fs::path& to) {
  try {
    // Has to be asked before the copy, because afterwards the file exists in either case.
    const bool existed = isFile(to);
    core::fio::replaceFile(to.string(), core::fio::readFile(from.string(), "copy"), "copy");
    struct stat st;
    // The mask drops the file type from st_mode and keeps the permission and special bits.
    if (!existed && core::fio::stat(from.c_str(), &st) == 0) core::fio::chmod(to.c_str(), st.st_mode & 07777);
    return true;
  } catch (const core::Error&) {
    return false;
  }
}

}  // namespace

// ---- undo of a broken-off run

bool TargetUndo::before(const fs::path& file, bool copy) {
  // Call this before file is changed. Normally the old file is moved away, so its name is free
  // afterwards; with copy it stays in place for a step that merges into it. On false nothing was
  // recorded and the caller must not write.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) {
    // An empty second part marks something that did not exist, and undo will delete it.
    entries_.push_back({file, {}});
    return true;
  }
  if (store_.empty()) {
    // The store is made at the first need, beside the first file put aside, because rename works
    // only within one file system. mkdtemp fills in the X letters and creates the directory.
    std::string templ = (file.parent_path() / "_qvr_old.XXXXXX").string();
    if (!core::fio::mkdtemp(templ.data())) return false;
    store_ = templ;
  }
  // The entry's position serves as its name. entries_ only grows during a run, so no name comes
  // twice: after two new files the first old one is kept as "2".
  const fs::path kept = store_ / std::to_string(entries_.size());
  if (copy ? core::fio::copyFile(file.c_str(), kept.c_str(), false) != 0
           : core::fio::rename(file.c_str(), kept.c_str()) != 0) {
    // A copy that failed may have left a part behind.
    core::fio::unlink(kept.c_str());
    return false;
  }
  entries_.push_back({file, kept});
  return true;
}

namespace {

// A step of the undo: a failure of the moment leaves nothing behind.
template <class Step>
bool twice(Step step) {
  return step() || step();
}

bool removeEntry(const fs::path& p) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(p, ec))) return removeTree(p);
  // Something already gone counts as removed, which makes a second try and repeated entries for
  // one path harmless.
  return core::fio::unlink(p.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

// Takes the changes back from last to first and returns a message for each one that failed. The
// order matters when a path was recorded twice: for an old tool moved aside and a new one written,
// the new one is deleted first, then the old one is renamed back.
std::vector<Lines> TargetUndo::undo() {
  std::vector<Lines> left;
  bool keptLeft = false;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    // Noted before the removal, since the message below needs to know what it was.
    const bool folder = isDir(it->file.string());
    const bool gone = twice([&] { return removeEntry(it->file); });
    if (it->kept.empty()) {
      if (!gone) left.push_back({folder ? "Nie udal`o sie` usuna`c` katalogu:" : "Nie udal`o sie` usuna`c` pliku:",
                                 it->file.string()});
    } else if (!gone || !twice([&] { return core::fio::rename(it->kept.c_str(), it->file.c_str()) == 0; })) {
      // The message names the place of the old content, as the user has to fetch it from there.
      left.push_back({"Nie udal`o sie` przywro`cic` pliku:", it->file.string(), "Jego poprzednia zawartos`c` jest w:",
                      it->kept.string()});
      keptLeft = true;
    }
  }
  entries_.clear();
  // While an old file could not be put back, the store holds its only copy, so the directory is
  // forgotten but not deleted.
  if (keptLeft) store_.clear();
  else if (!store_.empty() && !twice([&] { return removeTree(store_); }))
    left.push_back({"Nie udal`o sie` usuna`c` katalogu:", store_.string()});
  store_.clear();
  // Folders made by the run go last, with all they hold; entries and the store may lie inside
  // them.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
    if (!twice([&] { return removeTree(*it); })) left.push_back({"Nie udal`o sie` usuna`c` katalogu:", it->string()});
  folders_.clear();
  return left;
}

// Ends a successful run: the old files are deleted for good, and undo can no longer restore them.
void TargetUndo::keep() {
  if (!store_.empty()) removeTree(store_);
  store_.clear();
  entries_.clear();
}

void Installer::tellLeft(const std::vector<Lines>& left) {
  // Limits the messages: with 8 changes left, five are shown one by one and a sixth message speaks
  // of 3 more.
  constexpr std::size_t kShown = 5;
  for (std::size_t i = 0; i < left.size() && i < kShown; ++i) op_.message(left[i], true);
  if (left.size() > kShown)
    op_.message("Nie wycofano jeszcze " + std::to_string(left.size() - kShown) + " innych zmian.", true);
}

// Returns false after its message instead of breaking off, because it also serves as the
// BeforeWrite callback, whose callers stop in their own way.
bool Installer::keepOld(const fs::path& p, bool copy) {
  if (undo_.before(p, copy)) return true;
  op_.message(Lines{"Nie udal`o sie` zachowac` pliku:", p.string()}, true);
  return false;
}

// The copy is tried only when the old file is put aside; either failure breaks the run off.
void Installer::copyInto(const fs::path& from, const fs::path& to) {
  if (!keepOld(to) || !copyFile(op_, from, to)) breakOff();
}

// Leaves an empty file under this name, whatever was there before.
void Installer::touch(const fs::path& p) {
  if (!keepOld(p)) breakOff();
  try {
    core::fio::replaceFile(p.string(), "", "write");
  } catch (const core::Error&) {
    op_.message(Lines{"Nie udal`o sie` zapisac` pliku:", p.string()}, true);
    breakOff();
  }
}

void Installer::removeFile(const fs::path& p) {
  std::error_code ec;
  // Without this test keepOld would record a path that is not there as a new file.
  if (!fs::exists(fs::symlink_status(p, ec))) return;
  // This is the removal itself: keepOld moves the file into the undo store, and it vanishes with
  // the store when the run succeeds.
  if (!keepOld(p)) breakOff();
}

// Each row holds a name, a letter and a memory file. Letter 0 marks the part installed with every
// choice; the other rows follow the order of kModuleLetters.
const std::vector<Module>& modules() {
  static const std::vector<Module> all = {
      {"Praxel", 0, "PRAXEL.mem"}, {"Mervo", 'P', "MERVO.mem"},   {"Vorna", 'B', "VORNA.mem"},
      {"Zunta", 'K', "ZUNTA.mem"},  {"Nostrela", 'O', "GORVASK.mem"}, {"Lundar", 'T', "LUNDAR.mem"},
      {"Lumeka", 'Z', "zus.mem"},   {"Veska", 'R', "VESKA.mem"},   {"Feldor", 'A', "FELD.mem"},
      {"Selvira", 'I', "inst.mem"}, {"Trivan", 'U', "TRIVAN.mem"}};
  return all;
}

// Letters are stored in upper case, and local looks them up the same way, so "c:" and "C:" are one
// drive.
void DriveMap::set(char letter, fs::path root) { map_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = std::move(root); }

// Turns a typed path into one of this system, ended with a slash; callers cut that last character
// without a test. With C mapped to /dane, "c:\\FIRMA" becomes /dane/FIRMA/. An unmapped drive or a
// relative path gives "", which callers treat as an error.
std::string DriveMap::local(std::string_view text) const {
  std::string path = core::ALLTRIM(text);
  if (path.size() >= 2 && path[1] == ':') {
    auto it = map_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    if (it == map_.end()) return {};
    // Leading slashes are dropped, so "C:FIRMA" and "C:\\FIRMA" mean the same place below the
    // drive's root.
    std::string rest = core::toSlashes(path.substr(2));
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    std::string root = withSlash(it->second.string());
    return rest.empty() ? root : withSlash(core::resolvePath(it->second, rest).string());
  }
  // A DOS path without its drive ("\\DANE") is relative to the current drive:
  // only a path of this system from its root is absolute.
  if (!path.empty() && path.front() == '/') return withSlash(core::toSlashes(path));
  return {};
}

// Creates the directory and returns its path with a slash, or "" on failure. The number is the
// seconds since midnight: at 13:05:09 it is 13*3600 + 5*60 + 9 = 47109, so the name starts with
// "_rob47109.". mkdtemp adds the part that keeps two runs in one second apart.
std::string uniqueWorkDir(std::string_view dir) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t tt = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char name[32];
  std::snprintf(name, sizeof name, "_rob%05d.XXXXXX", tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  std::string templ = withSlash(dir) + name;
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!core::fio::mkdtemp(buf.data())) return {};
  return withSlash(buf.data());
}

// ---- hand-over file

void saveHandOver(const RunState& st, const fs::path& file) {
  using core::Value;
  // restoreHandOver reads these names back, so a field added here needs a branch there as well.
  // Fields such as second, network and madeTarget are not carried over and start anew in the
  // second stage.
  std::vector<vars::MemVar> saved = {
      {"_DOKAD", Value(st.dokad)},      {"_SKAD", Value(st.skad)},       {"_ROB", Value(st.rob)},
      {"_KAT_INST", Value(st.katInst)}, {"__CD__", Value(st.cd)},        {"__DD__", Value(st.dd)},
      {"__POMIN__", Value(st.pomin)},   {"P_POL", Value(st.p_pol)},      {"P_GRAF", Value(st.p_graf)},
      {"P_QUERY", Value(st.p_query)},   {"P_BEEP", Value(st.p_beep)},    {"A_OPCJA", Value(st.opcja)},
      {"__OPIS__1", Value(st.modules)}, {"__OPIS__5", Value(st.kind)},   {"__OPIS__7", Value(st.version)}};
  vars::writeMemFile(file, saved);
}

// False means the file could not be read, and st is then unchanged. A name not known here is
// skipped, and a field whose name is not in the file keeps its value.
bool restoreHandOver(RunState& st, const fs::path& file) {
  std::vector<vars::MemVar> saved;
  try {
    saved = vars::readMemFile(file);
  } catch (const core::Error&) {
    return false;
  }
  for (const auto& var : saved) {
    const std::string name = upper(var.name);
    const core::Value& value = var.value;
    auto text = [&] { return core::textOr(value); };
    // A value of the wrong type reads as false, or as 0 in number, and does not stop the
    // restoring.
    auto flag = [&] { return value.isLogical() && value.logical(); };
    auto number = [&] { return value.isNumber() ? static_cast<int>(value.num()) : 0; };
    if (name == "_DOKAD") st.dokad = text();
    else if (name == "_SKAD") st.skad = text();
    else if (name == "_ROB") st.rob = text();
    else if (name == "_KAT_INST") st.katInst = text();
    else if (name == "__CD__") st.cd = flag();
    else if (name == "__DD__") st.dd = flag();
    else if (name == "__POMIN__") st.pomin = flag();
    else if (name == "P_POL") st.p_pol = number();
    else if (name == "P_GRAF") st.p_graf = flag();
    else if (name == "P_QUERY") st.p_query = number();
    else if (name == "P_BEEP") st.p_beep = number();
    else if (name == "A_OPCJA") st.opcja = number();
    else if (name == "__OPIS__1") st.modules = text();
    else if (name == "__OPIS__5") st.kind = text();
    else if (name == "__OPIS__7") st.version = text();
  }
  return true;
}

// ---- services of the update

UpdateServices defaultServices(const Extractor& ex) {
  // Supplies the conversion of old memory files, the table package and the merging of versions;
  // upgrade and contractDocuments are not set here. tablePackage holds its own copy of the
  // extractor, because the services live on after this call.
  UpdateServices services;
  services.convertOldMemFiles = [](Operator& op, const fs::path& target) {
    // A target without the catalogue gives false without a message.
    if (!isFile(resolveName(target.string(), "mervo.dbn"))) return false;
    for (const auto& oldMem : core::findFiles(target, "*.mem")) {
      const fs::path xpf = resolveName(target.string(), core::replaceExtension(oldMem.filename().string(), ".xpf"));
      // An existing .xpf wins and its old file stays. A run repeated after a failure thus skips
      // the files already converted.
      if (isFile(xpf)) continue;
      try {
        // The new file is written before the old one is deleted, so a failed conversion still has
        // its source.
        vars::writeMemFile(xpf, vars::readOldMemFile(oldMem));
      } catch (const core::Error& e) {
        op.message(Lines{"Bl`a`d konwersji pliku " + oldMem.filename().string(), core::errorText(e)});
        return false;
      }
      if (core::fio::unlink(oldMem.c_str()) != 0) {
        op.message(Lines{"Brak mox`liwos`ci usunie`cia pliku " + oldMem.filename().string()});
        return false;
      }
    }
    return true;
  };
  services.tablePackage = [ex](Operator& op, const RunState& st) {
    const fs::path archive = resolveName(st.skad, "$y.rar");
    if (!isFile(archive)) {
      op.message(Lines{"Brak pliku \"$y.rar\" w katalogu instalacyjnym."});
      return false;
    }
    // The tables go to the work directory, not to the target, so without one there is nowhere to
    // unpack them.
    if (st.rob.empty()) {
      op.message(Lines{"Brak katalogu roboczego instalacji."});
      return false;
    }
    return unpackArchive(op, ex, archive, fs::path(st.rob));
  };
  services.versions = [](Operator&, const RunState& st) {
    const fs::path from = resolveName(st.skad, "valdrim.xpf");
    if (!isFile(from)) return;
    // Only the versions of installed parts are taken over: modules "PB" give VER_PRAXEL, VER_MERVO
    // and VER_VORNA. A letter for which DAJMODUL has no stem adds nothing.
    std::vector<std::string> keys = {"VER_PRAXEL"};
    for (char letter : st.modules) {
      const std::string stem = DAJMODUL(letter);
      if (!stem.empty()) keys.push_back("VER_" + stem);
    }
    // A read or write error in here is swallowed, and the update goes on.
    try {
      const fs::path to = resolveName(st.dokad, "valdrim.xpf");
      std::vector<vars::MemVar> merged;
      if (isFile(to)) merged = vars::readMemFile(to);
      for (auto& version : vars::readMemFile(from)) {
        if (std::find(keys.begin(), keys.end(), upper(version.name)) == keys.end()) continue;
        // A variable already held gets the new value in its place, a new one goes to the end, and
        // all others of the target's file remain.
        auto at = std::find_if(merged.begin(), merged.end(),
                               [&](const vars::MemVar& held) { return upper(held.name) == upper(version.name); });
        if (at != merged.end()) at->value = version.value;
        else merged.push_back(version);
      }
      vars::writeMemFile(to, merged);
    } catch (const core::Error&) {
    }
  };
  return services;
}

// ---- MAIN

int Installer::MAIN(const std::vector<std::string>& args) {
  // Returns 0 for a finished run and for one handed over to the second stage, otherwise 1. KOPEXE
  // goes its own way and needs none of the undo, lock and ending steps.
  const std::string first = upper(arg(args, 0));
  st_.second = first == "SECOND";
  if (first == "KOPEXE") {
    // The arguments are not in the order of the parameters: letters are the fifth, the destination
    // the third and the temporary directory the sixth.
    return KOPEXEKI(op_, settings_, arg(args, 4), arg(args, 2), arg(args, 5)) ? 0 : 1;
  }
  st_.pomin = false;
  st_.katInst = withSlash(settings_.startDir.string());
  try {
    run(args);
    // Reached only when run returns normally; any exception leaves done_ false.
    done_ = true;
  } catch (const BreakOff& b) {
    // BreakOff with broken false is no failure: the first diskette stage ends that way, and its
    // files must stay for the second.
    if (b.broken) st_.przerwane = true;
    else handedOver_ = true;
  } catch (const std::exception& e) {
    op_.message(Lines{"Bl`a`d instalacji:", core::errorText(e)});
    st_.przerwane = true;
  }
  // a run that did not finish leaves the target as it found it
  if (done_ && !st_.przerwane) undo_.keep();
  else if (!handedOver_) tellLeft(undo_.undo());
  // Comes after the undo, so that the log also holds the messages about changes that could not be
  // taken back.
  ending();
  // Released last, because the undo and the clean-up still work on the target.
  lock_.reset();
  if (handedOver_) return 0;
  return done_ && !st_.przerwane ? 0 : 1;
}

void Installer::run(const std::vector<std::string>& args) {
  if (!st_.second) {
    st_.cd = CD_EDITION(settings_.startDir, st_.dd);
    // The target is not known yet, so this first batch only starts $sh.exe; firstStage writes the
    // full one later.
    if (st_.dd && !ZMODYFIKUJ_BATCHA(op_, "", settings_.startDir.string())) breakOff();
    // Recognises an unattended call: "K", then "S", "B" or nothing for the network, then the
    // target. Only with module letters as the fifth argument does the run ask nothing: K, S,
    // C:\DANE, any fourth and PBK install P, B and K in C:\DANE with the network on.
    if (st_.cd && !st_.dd && arg(args, 0) == "K" && (arg(args, 1).empty() || arg(args, 1) == "S" || arg(args, 1) == "B") &&
        !core::ALLTRIM(arg(args, 2)).empty()) {
      st_.networkAnswer = arg(args, 1) == "S";
      if (!core::ALLTRIM(arg(args, 4)).empty()) st_.pomin = true;
    }
    firstStage(args);
    return;
  }
  // second stage: the state of the first one
  const fs::path handOver = resolveName(settings_.startDir.string(), FMEMORXPF("DORVEL.mem"));
  if (!isFile(handOver)) {
    op_.message(Lines{"Brak pliku " + handOver.string() + " przekazywanego przez pierwszy etap instalacji !",
                      "Drugi etap instalacji uruchamia pierwszy etap."});
    breakOff();
  }
  if (!restoreHandOver(st_, handOver)) {
    op_.message(Lines{core::causeText(core::Cause::Damaged, handOver.string())});
    breakOff();
  }
  // The hand-over file serves once. Starting the second stage again without a new first stage ends
  // at the check above.
  core::fio::unlink(handOver.c_str());
  // The second argument is the diskette's directory, which restartBatch writes after "second".
  commonSteps(args, arg(args, 1));
}

// Settles the letters, source and target, then goes on to commonSteps, except for diskettes, where
// it saves the state and throws BreakOff with broken false.
void Installer::firstStage(const std::vector<std::string>& args) {
  // 1. Polish letters
  if (st_.pomin) st_.p_pol = 2;
  else if (st_.cd || st_.dd) {
    if (!chooseStandard) breakOff();
    st_.p_pol = chooseStandard();
  }
  // 2.-4. source and target
  std::string source;
  if (st_.cd) {
    source = withSlash(settings_.startDir.string());
  } else {
    // Only the first character of the argument counts: "A:\\INST" gives the root of drive A. An
    // empty argument or an unmapped drive ends the run.
    source = settings_.drives.local(arg(args, 1).empty() ? std::string() : std::string(1, arg(args, 1)[0]) + ":");
    if (source.empty()) {
      op_.message("Bl`a`d w okres`leniu dysku z`ro`dl`owego !");
      breakOff();
    }
  }
  if (!st_.cd) {
    st_.dokad = settings_.drives.local(arg(args, 0).empty() ? std::string() : std::string(1, arg(args, 0)[0]) + ":");
    if (st_.dokad.empty()) {
      op_.message("Bl`a`d w okres`leniu dysku docelowego !");
      breakOff();
    }
  } else if (st_.pomin) {
    // The unattended target has to be on a mapped drive or start at the root of this system;
    // nobody can be asked to complete a relative path.
    std::string local = settings_.drives.local(core::ALLTRIM(arg(args, 2)));
    if (local.empty()) {
      op_.message("Nalex`y okres`lic` bezwzgle`dna` s`ciex`ke` do kartoteki !");
      breakOff();
    }
    st_.dokad = local;
  } else {
    // Only the suggestion with which the directory screen opens.
    st_.dokad = firstDrive ? firstDrive() : std::string();
  }
  {
    std::string shown = source;
    // The closing slash does not count towards the limit: 60 characters pass, 61 do not.
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    if (shown.size() > 60) {
      op_.message("Zbyt dl`uga s`ciex`ka, z kto`rej naste`puje instalacja !");
      breakOff();
    }
  }
  // 5. the package
  if (!st_.dd && !SPRAWDZ_SUME(op_, source)) breakOff();
  // 6. target directory
  if (!st_.pomin) {
    if (!inputDir || !inputDir(st_.dokad, st_.rob, st_.opcja)) breakOff();
    // The folder is registered only when the screen created it, since an undo removes it with
    // everything in it.
    if (st_.madeTarget) undo_.madeFolder(fs::path(st_.dokad.substr(0, st_.dokad.size() - 1)));
  }
  // 7. diskette hand-over
  if (st_.dd) {
    saveHandOver(st_, resolveName(st_.dokad, FMEMORXPF("DORVEL.mem")));
    copyInto(resolveName(source, "$sh.exe"), resolveName(st_.dokad, "$sh.exe"));
    // The target is known now, so the batch gets the lines that lead to the second stage.
    ZMODYFIKUJ_BATCHA(op_, st_.dokad, source);
    handOverSource_ = source;
    // Not a failure: MAIN takes it as the hand-over, does no undo and returns 0.
    throw BreakOff{false};
  }
  // 8. unattended: the target
  if (st_.pomin) {
    std::string dir = st_.dokad;
    if (isDir(dir)) {
      st_.rob = uniqueWorkDir(dir);
      const fs::path exe = resolveName(dir, "exe");
      // mkdir succeeds only when exe was not there, so an existing exe is never registered for
      // removal.
      if (core::fio::mkdir(exe.c_str()) == 0) undo_.madeFolder(exe);
      if (hasFiles(dir)) detectInstalled();
    } else {
      st_.opcja = 1;
      std::string folder = dir.substr(0, dir.size() - 1);
      // Makes one level only; the parent folder must already exist.
      if (core::fio::mkdir(folder.c_str()) != 0) {
        op_.message("Bl`a`d podczas tworzenia kartoteki !", true);
        breakOff();
      }
      st_.madeTarget = true;
      undo_.madeFolder(fs::path(folder));
    }
  }
  commonSteps(args, source);
}

// An installed suite needs both the catalogue and the MERVO memory file in either format; with
// only one of them opcja stays as it was.
void Installer::detectInstalled() {
  const std::string& target = st_.dokad;
  const bool catalogue = isFile(resolveName(target, "MERVO.dbn"));
  const bool payroll = isFile(resolveName(target, "MERVO.mem")) || isFile(resolveName(target, FMEMORXPF("MERVO.mem")));
  if (!catalogue || !payroll) return;
  st_.opcja = 2;
  // the installed standard of Polish letters, read apart from the run state
  const fs::path par = resolveName(target, "MERVO\\PAR_PROG.XPF");
  if (isFile(par)) {
    // Starts at 0, so an unreadable file or one without P_POL is refused like any standard other
    // than 2, Latin 2. If the file does not exist, no standard is checked.
    int pol = 0;
    try {
      for (const auto& var : vars::readMemFile(par))
        if (upper(var.name) == "P_POL" && var.value.isNumber()) pol = static_cast<int>(var.value.num());
    } catch (const core::Error&) {
      pol = 0;
    }
    if (pol != 2) {
      op_.message(Lines{"Instalacja tej wersji programu wymaga, aby", "nalex`y przed instalacja` przeprowadzic`",
                        "konwersje` polskich znako`w do standardu LATIN", "Dalsza instalacja niemox`liwa!"});
      breakOff();
    }
  }
  if (settings_.services.convertOldMemFiles && !settings_.services.convertOldMemFiles(op_, fs::path(target))) breakOff();
}

// The part both stages share: it checks and lists the package, decides between installation and
// update, unpacks and finishes the target. source is a copy because the diskette case redirects it
// to the target, where the joined package lies.
void Installer::commonSteps(const std::vector<std::string>& args, std::string source) {
  // 10. diskette second stage: the parts joined in the target
  if (st_.cd && st_.dd) {
    const fs::path rek = resolveName(st_.dokad, "reklama.cfg");
    // The old file goes first, so it does not survive when the diskette brings none.
    removeFile(rek);
    if (core::fileExists(fs::path(withSlash(source)), "reklama.cfg")) copyInto(resolveName(source, "reklama.cfg"), rek);
    if (!POLACZ_PLIK(op_, source, st_.dokad)) breakOff();
    source = st_.dokad;
    if (!SPRAWDZ_SUME(op_, source)) breakOff();
  }
  // 12. package directory
  if (!dir_.LISTA_PLIKOW(op_, source, st_.dokad)) breakOff();
  // 13. module letters
  std::string letters;
  if (st_.pomin) letters = core::ALLTRIM(arg(args, 4));
  else if (st_.dd) letters = "PBKOTZRAI";
  else letters = chooseModules ? chooseModules() : std::string();
  // Esc in the checklist gives no letters and ends the run, as does an unset checklist.
  if (letters.empty()) breakOff();
  // 14. the description
  st_.modules = letters;
  // Provisional: "K" is a complete installation, and step 15 turns it into "U" when it finds a
  // suite.
  st_.kind = "K";
  {
    // the version file of the package, when it has one
    const std::string vfile = FMEMORXPF("valdrim.mem");
    std::string version;
    if (dir_.find(vfile)) {
      // A separate Operator takes the messages of this step, and its result is not examined:
      // without a readable version file the version just stays empty.
      Operator quiet;
      dir_.EXTRACT_FILE(quiet, vfile, source, st_.dokad);
      version = CZYT_WERSJA(resolveName(st_.dokad, "_QVR_BAZ\\" + vfile));
    }
    // One closing letter is cut off: "3.10B" becomes "3.10", while "3.10" ends in a digit and
    // stays.
    if (!version.empty() && std::string("ABCDEFGHIJKLMNOUPQRSTUVWXYZ").find(static_cast<char>(std::toupper(static_cast<unsigned char>(version.back())))) != std::string::npos)
      version.pop_back();
    st_.version = version;
  }
  // 15. complete installation or update
  const bool catalogue = isFile(resolveName(st_.dokad, "MERVO.dbn"));
  const bool launcher = isFile(resolveName(st_.dokad, "EXE\\PRAXEL.EXE"));
  if (st_.kind == "K" && catalogue && launcher) st_.kind = "U";
  if (st_.kind == "K" && catalogue) {
    // a suite's data without its launcher: a complete installation would
    // write over them
    op_.message(Lines{"Kartoteka " + st_.dokad + " zawiera dane systemu " + kProduct + ",",
                      "lecz brak w niej programu EXE\\PRAXEL.EXE.",
                      "Instalacja kompletna nadpisal`aby dane - instalacja przerwana."});
    breakOff();
  }
  if (st_.kind == "U") {
    // held to the end of the run: no program of the suite starts meanwhile
    lock_ = std::make_unique<suite::UpgradeLock>(fs::path(st_.dokad));
    if (!lock_->held()) {
      op_.message("Inny program DORVEL pracuje na katalogu " + st_.dokad);
      breakOff();
    }
    // Checked under the lock, so no program can start between this check and the update.
    if (!SPR_CZY_MOZNA(op_, st_.dokad, settings_.maker)) breakOff();
  }
  // 16. the members
  if (!PRZYG_INST(op_, dir_, st_.modules, st_.kind, source, st_.dokad)) breakOff();
  // 18.
  st_.skad = withSlash(resolveName(st_.dokad, "_QVR_BAZ").string());
  // 19. program files writable again
  op_.caption("Usuwanie atrybuto`w READONLY");
  {
    const fs::path exe = resolveName(st_.dokad, "exe");
    std::error_code ec;
    // A link is skipped, because changing its mode would change the file it points to, perhaps
    // outside the target.
    if (isDir(exe.string()))
      for (const auto& f : core::findFiles(exe, "*.*"))
        if (!fs::is_symlink(f, ec)) core::fio::addOwnerWrite(f.c_str());
    removeFile(resolveName(exe.string(), "qvrstary.exe"));
    const fs::path bat = resolveName(st_.dokad, "VALDRIM.bat");
    if (isFile(bat)) core::fio::addOwnerWrite(bat.c_str());
  }
  // 20. (the caption stays until the confirmation menu)
  op_.status("Prosze` czekac`. Trwa instalacja ...");
  // 21. the installation notes, interactive runs only
  if (!st_.pomin && notesWindow) {
    const fs::path notes = resolveName(st_.skad, "warunki.ins");
    std::string text;
    // Notes that cannot be read are left out without a message.
    if (core::fio::readAll(notes.c_str(), text) == 0) notesWindow("Warunki instalacji", text);
  }
  // 22.-23. confirmation
  if (confirmationWindow) confirmationWindow(st_);
  if (!st_.pomin) {
    // Without a menu the answer counts as a refusal: an interactive run does not go on
    // unconfirmed.
    const int answer = confirmationMenu ? confirmationMenu() : 2;
    if (answer == 2) breakOff();
  }
  // 24. network
  if (st_.pomin) st_.network = st_.networkAnswer;
  else st_.network = op_.decide(true, "Czy system VALDRIM be`dzie pracowal` w sieci ?");
  // 25.-26.
  touch(resolveName(st_.dokad, "indeks.ins"));
  // The old readme goes even when the package has none.
  removeFile(resolveName(st_.dokad, "readme"));
  if (core::fileExists(fs::path(withSlash(source)), "readme")) copyInto(resolveName(source, "readme"), resolveName(st_.dokad, "readme"));
  // 27.-28.
  if (!INSTALUJ(op_, st_.kind, st_.skad, st_.dokad, [this](const fs::path& p) { return keepOld(p); })) breakOff();
  WYWAL_CDX(fs::path(st_.dokad));
  // 29. the module archives
  if (st_.cd) {
    DELFILE(resolveName(st_.dokad, "PIT"), "*.*");
    // Needed only during the installation; POSPRZATAJ takes both files out of the target again,
    // together with the bis.bat that RUN_PRG copies there.
    copyInto(resolveName(st_.skad, "winrar.exe"), resolveName(st_.dokad, "winrar.exe"));
    copyInto(resolveName(st_.skad, "default.sfx"), resolveName(st_.dokad, "default.sfx"));
    std::vector<std::string> archives;
    for (const auto& [member, file] : installMembers(st_.modules, st_.kind)) {
      (void)member;
      // installMembers also names files that are not archives; only .rar files go to the unpacker.
      if (core::fileExtension(file) != ".rar") continue;
      // tablePackage unpacks it into the work directory instead.
      if (file == "$y.rar" && st_.kind == "U") continue;  // the update's table package
      archives.push_back(file);
    }
    // With rob empty and usun false, RUN_PRG cleans nothing up itself: its BreakOff goes through
    // to MAIN, and what was unpacked is taken back by the undo.
    RUN_PRG(op_, settings_.extractor, st_.skad, st_.dokad, "", "bis", "", "Rozpakowywanie pliko`w systemu VALDRIM ...", false,
            archives, [this](const fs::path& p) { return keepOld(p); });
    // the archives' own index and semaphore files go too: the re-index
    // request rebuilds every index
    WYWAL_CDX(fs::path(st_.dokad));
  }
  // 30. fonts (the result is not examined)
  KOP_FONTY(op_, st_.katInst, st_.dokad, [this](const fs::path& p) { return keepOld(p); });
  // 31. update steps
  if (st_.cd && st_.kind == "U") {
    // The order matters: the new tables lie in the work directory and the versions are merged
    // before upgrade turns to the target.
    if (settings_.services.tablePackage && !settings_.services.tablePackage(op_, st_)) breakOff();
    if (settings_.services.versions) {
      // merged in place: a copy of the old one waits for an undo
      if (!keepOld(resolveName(st_.dokad, "valdrim.xpf"), true)) breakOff();
      settings_.services.versions(op_, st_);
    }
    if (settings_.services.upgrade && !settings_.services.upgrade(op_, fs::path(st_.dokad))) breakOff();
  }
  // 32.
  if (st_.modules.find('U') != std::string::npos && settings_.services.contractDocuments)
    settings_.services.contractDocuments(op_, fs::path(st_.dokad));
  // 33. module memory files
  for (const auto& module : modules()) {
    // The row with letter 0 is never skipped.
    if (module.letter && st_.modules.find(module.letter) == std::string::npos) continue;
    const std::string memFile = FMEMORXPF(module.memFile);
    const fs::path from = resolveName(st_.skad, memFile), to = resolveName(st_.dokad, memFile);
    // A memory file the target already has is not replaced, so the settings in it outlive an
    // update.
    if (isFile(from) && !isFile(to)) copyInto(from, to);
  }
  // 34. temporary directories
  removeTree(resolveName(st_.dokad, "TEMP.QVR"));
  if (!st_.rob.empty()) {
    removeTree(fs::path(st_.rob));
    // Cleared so that ending does not try to remove the directory again.
    st_.rob.clear();
  }
  // 35. network marker, set or removed only now
  const fs::path siec = resolveName(st_.dokad, "siec");
  // The presence of the file is the answer; its content is empty. Both branches go through the
  // undo store.
  if (st_.network) touch(siec);
  else removeFile(siec);
}

void Installer::ending() {
  // After a hand-over the clean-up must wait, since the second stage still needs the saved state,
  // the work directory and $sh.exe.
  const bool quietEnd = st_.dd && !st_.second && handedOver_;
  if (!quietEnd) {
    if (!st_.rob.empty() && !twice([&] { return removeTree(fs::path(st_.rob)); }))
      op_.message(Lines{"Nie udal`o sie` usuna`c` katalogu:", fs::path(st_.rob).parent_path().string()}, true);
    if (st_.cd && !st_.dokad.empty()) {
      for (const auto& p : POSPRZATAJ(st_.skad, st_.dokad))
        op_.message(Lines{isDir(p) ? "Nie udal`o sie` usuna`c` katalogu:" : "Nie udal`o sie` usuna`c` pliku:", p}, true);
      if (!st_.skad.empty()) core::fio::remove(st_.skad.c_str());
      // Also covers a run that stopped before skad was set: reading the version file may already
      // have created _QVR_BAZ.
      if (!st_.skad.empty() || isDir(resolveName(st_.dokad, "_QVR_BAZ").string())) removeTree(resolveName(st_.dokad, "_QVR_BAZ"));
    }
    if (st_.dd && (st_.second || st_.przerwane) && !st_.dokad.empty()) {
      core::fio::remove(resolveName(st_.dokad, "VALDRIM.DAT").c_str());
    }
    if (closingWindow)
      closingWindow(Lines{"Tarn-Qvr - dostawca systemu " + kProduct, "",
                          "Instalacja systemu " + kProduct + " zostal`a zakon`czona.", "", "X`yczymy przyjemnej pracy !"});
    // the log of the run in the target, in the letters the screen shows
    // (UTF-8), every line ended
    if (!st_.dokad.empty() && isDir(st_.dokad)) {
      std::string log;
      for (const auto& line : op_.log()) {
        log += core::P_(line);
        // The test for empty guards back(): an empty first line would leave nothing to look at.
        if (log.empty() || log.back() != '\n') log += '\n';
      }
      log += core::P_(done_ && !st_.przerwane ? "Instalacja zakon`czona." : "Instalacja przerwana.") + "\n";
      try {
        core::fio::replaceFile(resolveName(st_.dokad, "dorvel.log").string(), log, "installation log");
      } catch (const core::Error&) {
        // the run is over; its log is a courtesy
      }
    }
  }
}

// ---- executables-only mode

std::string DAJMODUL(char letter) {
  switch (letter) {
    case 'P': return "MERVO";
    case 'B': return "VORNA";
    case 'K': return "ZUNTA";
    case 'O': return "GORVASK";
    case 'T': return "LUNDAR";
    case 'Z': return "ZUS";
    case 'U': return "TRIVAN";
    case 'M': return "PRAXEL";
    default: return {};
  }
}

MemberList executableMembers(std::string_view modules) {
  // Each pair is a member's name in the package and the name it gets on disk; XCBIS.BAT becomes
  // the BIS.BAT that RUN_PRG looks for.
  MemberList members = {{"WINRAR.EXE", "WINRAR.EXE"},
                  {"DEFAULT.SFX", "DEFAULT.SFX"},
                  {std::string(kPrintUtility) + ".0", std::string(kPrintUtility) + ".0"},
                  {std::string(kSecondUtility) + ".0", std::string(kSecondUtility) + ".0"},
                  {"PRAXEL.0", "PRAXEL.0"},
                  {"XCBIS.BAT", "BIS.BAT"},
                  {"DLL.0", "DLL.0"},
                  {"PRAXEL.DBC", "PRAXEL.DBC"}};
  // Goes through a fixed row of letters, so neither the order nor repeats in modules matter: "BP"
  // and "PBP" both give MERVO.0, MERVO.DBC, VORNA.0 and VORNA.DBC.
  for (char letter : std::string_view("PBKOTZUARI")) {
    if (modules.find(letter) == std::string_view::npos) continue;
    const std::string stem = letter == 'A' ? "FELD" : letter == 'R' ? "VESKA" : letter == 'I' ? "INST" : DAJMODUL(letter);
    members.emplace_back(stem + ".0", stem + ".0");
    // the tax module's description file carries the module's own stem
    if (letter != 'A' && letter != 'R' && letter != 'I') members.emplace_back(stem + ".DBC", stem + ".DBC");
  }
  return members;
}

// Unpacks the programs in a work directory of its own and writes to the destination only in step
// 6, when everything is unpacked. A failure before that leaves the destination as it was; there is
// no undo for the copying itself.
bool KOPEXEKI(Operator& op, const Settings& settings, std::string_view adana, std::string_view dstArg, std::string_view tmpArg) {
  const std::string letters = core::ALLTRIM(adana);
  const std::string tmp = settings.drives.local(tmpArg);
  const std::string dst = settings.drives.local(dstArg);
  const std::string source = withSlash(settings.startDir.string());
  Operator::Progress steps(op, "", 0);
  op.caption("Tworzenie katalogo`w tymczasowych");
  steps.step(1, 7);
  if (tmp.empty() || dst.empty()) {
    op.message(Lines{"Brak katalogu tymczasowego do rozpakowywania archiwum", "\"" + std::string(tmpArg) + "\"",
                     "Exeki nie be`da` rozpakowane!"}, true);
    return false;
  }
  // A temporary directory that holds a suite's data is refused before anything is created in it.
  if (isFile(resolveName(tmp, "MERVO.DBN"))) {
    op.message(Lines{"Katalog tymczasowy " + tmp + " zawiera dane systemu " + kProduct + ".",
                     "Exeki nie be`da` rozpakowane!"}, true);
    return false;
  }
  // step 1: a fresh directory of this run below the temporary directory
  std::string tmpFolder = tmp.substr(0, tmp.size() - 1);
  // Remembered so that the clean-up removes the temporary directory only if this call made it.
  const bool made = !isDir(tmpFolder) && core::fio::mkdir(tmpFolder.c_str()) == 0;
  std::string work = isDir(tmpFolder) ? uniqueWorkDir(tmp) : std::string();
  if (work.empty()) {
    op.message(Lines{"Brak katalogu tymczasowego do rozpakowywania archiwum", "\"" + std::string(tmpArg) + "\"",
                     "Exeki nie be`da` rozpakowane!"}, true);
    return false;
  }
  core::fio::mkdir((work + "exe").c_str());
  core::fio::mkdir((work + "arch").c_str());
  bool result = false;
  try {
    op.caption("Sprawdzanie sumy kontrolnej");
    steps.step(2, 7);
    // Each later step starts only while result is true, and every way out of the try block leads
    // to the clean-up at the end.
    result = SPRAWDZ_SUME(op, source);
    PackageDirectory dir;
    if (result) {
      op.caption("Tworzenie listy pliko`w");
      steps.step(3, 7);
      result = dir.LISTA_PLIKOW(op, source, work);
      op.caption("");
    }
    if (result) {
      op.caption("Wypakowywanie archiwo`w");
      steps.step(4, 7);
      const MemberList members = executableMembers(letters);
      Operator::Progress wait(op, "przygotowanie pliko`w instalacyjnych.", 8, {}, Operator::Bar::Step);
      for (std::size_t i = 0; i < members.size() && result; ++i) {
        wait.step(static_cast<long>(i + 1), static_cast<long>(members.size()));
        result = dir.EXTRACT_FILE(op, members[i].first, source, work + "arch", members[i].second);
      }
    }
    if (result) {
      op.caption("Rozpakowywanie archiwo`w");
      steps.step(5, 7);
      Operator::Progress bar(op, "", 0, {}, Operator::Bar::Step);
      // EXTRACT_FILE puts its files into _qvr_baz below the directory it is given.
      const std::string from = withSlash(resolveName(work + "arch", "_qvr_baz").string());
      std::vector<std::string> archives;
      // False only says that the package had no such file, which is accepted; a copy that fails
      // breaks the whole step off.
      auto copyIf = [&](const std::string& name, const std::string& to) {
        const fs::path p = resolveName(from, name);
        if (!isFile(p)) return false;
        if (!copyFile(op, p, resolveName(work, to))) throw BreakOff{true};
        return true;
      };
      long moved = 0;
      // The loop moves the bar once for M and once per letter, the lines after it six times more:
      // "PBK" gives 4 + 6 = 10, which is 3 + 7.
      const long total = static_cast<long>(letters.size()) + 7;
      auto move = [&] { bar.step(++moved, total); };
      for (char letter : "M" + letters) {
        move();
        const std::string stem = DAJMODUL(letter);
        if (stem.empty()) continue;
        // The .0 members are archives under another name: for P, MERVO.0 is copied to $P.RAR and
        // put on the list.
        if (copyIf(stem + ".0", std::string("$") + letter + ".RAR")) archives.push_back(work + "$" + letter + ".RAR");
        const fs::path dbc = resolveName(from, stem + ".DBC");
        if (isFile(dbc) && !copyFile(op, dbc, resolveName(work + "exe", stem + ".DBC"))) throw BreakOff{true};
      }
      move();
      if (copyIf(std::string(kPrintUtility) + ".0", "$DP.RAR")) archives.push_back(work + "$DP.RAR");
      move();
      if (copyIf(std::string(kSecondUtility) + ".0", "$DO.RAR")) archives.push_back(work + "$DO.RAR");
      move();  // the extractor is the program's own
      move();
      if (copyIf("dll.0", "$DL.RAR")) archives.push_back(work + "$DL.RAR");
      move();  // the copies are written anew: no read-only marks to clear
      move();
      // No callback is passed, because everything goes into this call's own work directory.
      RUN_PRG(op, settings.extractor, from, work, "", "bis", "", "Rozpakowywanie exeko`w systemu VALDRIM ...", false, archives);
    }
    if (result) {
      op.caption("Kopiowanie exeko`w");
      steps.step(6, 7);
      Operator::Progress bar(op, "", 0, {}, Operator::Bar::Step);
      std::string dstFolder = dst.substr(0, dst.size() - 1);
      if (!isDir(dstFolder)) core::fio::mkdir(dstFolder.c_str());
      // Asked again instead of trusting mkdir's result, so a folder that appeared meanwhile is
      // accepted too.
      if (!isDir(dstFolder)) {
        op.message(Lines{"Nie udal`o sie` utworzyc` katalogu:", dstFolder, "Exeki nie be`da` skopiowane!"}, true);
        result = false;
      } else {
        std::string failed;
        const auto files = core::findFiles(fs::path(work + "exe"), "*.*");
        for (std::size_t i = 0; i < files.size(); ++i) {
          const fs::path& program = files[i];
          bar.step(static_cast<long>(i + 1), static_cast<long>(files.size()));
          const fs::path to = resolveName(dst, program.filename().string());
          if (isFile(to)) core::fio::addOwnerWrite(to.c_str());
          // replaceProgram stands first in the condition, so every program is tried even after a
          // failure; only the first failed path is shown.
          if (!replaceProgram(program, to) && failed.empty()) failed = to.string();
        }
        if (!failed.empty()) {
          op.message(Lines{"Nie udal`o sie` skopiowac` pliku:", failed, "Exeki nie zostal`y skopiowane w cal`os`ci!"}, true);
          result = false;
        }
      }
    }
  } catch (const BreakOff&) {
    // Whoever threw it has already shown the reason, so only the result remains to be set.
    result = false;
  }
  op.caption("Usuwanie pozostal`os`ci");
  steps.step(7, 7);
  removeTree(fs::path(work));
  if (made) core::fio::rmdir(tmpFolder.c_str());  // only when it is empty
  op.caption("");
  return result;
}

}  // namespace installer
