/*
 * Does the disk and process work of an installation: copying, deleting, unpacking and the checks
 * around them, with failures told to the user through an Operator. DOS-style names become paths in
 * resolveName, and isRegular and isRealDir look at the entry itself, so a symbolic link counts as
 * neither file nor directory. INSTALUJ, KOP_FONTY, unpackArchive and RUN_PRG ask a BeforeWrite
 * callback before they write, so that the caller can put the old file aside; false from it stops
 * the step. RUN_PRG leads through unpackArchive and the Extractor to runProgram, which starts the
 * external unpacker. SHARECREATE and RUN_PRG give up by throwing BreakOff, the other steps by
 * their return value.
 */
#include "installer/files.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "installer/package.hpp"
#include "suite/workstations.hpp"
#include "vars/memfile.hpp"

namespace fs = std::filesystem;

namespace installer {

namespace {

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// symlink_status does not follow links, so a link to a file gives false; a lookup error also gives
// false instead of an exception.
bool isRegular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// The same test for directories. The recursive walk and the tree removal below rely on it: a link
// to a directory is not entered.
bool isRealDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// Regular files of dir (no links), sorted by name.
std::vector<std::string> filesOf(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!isRealDir(dir)) return out;
  // An error in the middle of the walk ends it, and the names gathered so far are returned.
  // Callers delete only after the list is complete, never while the directory is being read.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (isRegular(it->path())) out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Deletes the regular files of dir and removes it when that leaves it empty.
void emptyAndRemove(const fs::path& dir) {
  if (!isRealDir(dir)) return;
  for (const auto& f : filesOf(dir)) core::fio::unlink((dir / f).c_str());
  // rmdir refuses a directory that still holds something, so subdirectories and links keep it in
  // place without a test here.
  core::fio::rmdir(dir.c_str());
}

}  // namespace

// Callers pass names such as "MERVO\\PAR_PROG.XPF", with backslashes, and spell one file as both
// "mervo.dbn" and "MERVO.dbn"; a plain dir / name would not do here.
fs::path resolveName(std::string_view dir, std::string_view name) {
  return core::resolvePath(fs::path(withSlash(dir)), name);
}

// With an empty name the directory itself is tested.
bool isDir(std::string_view dir, std::string_view name) {
  return isRealDir(name.empty() ? fs::path(std::string(dir)) : resolveName(dir, name));
}

// Turns errno into the DOS error numbers that blad_ferror explains. 0 stays 0, which callers read
// as success; an errno not listed becomes 31, for which blad_ferror has only its general text. The
// numbers 15, 21, 23 and 30 are known there but do not arise here.
int dosError(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EROFS: return 19;
    case EIO:
    case ENOSPC: return 29;
    case EBUSY:
    case ETXTBSY: return 32;
    case EDEADLK:
    case ENOLCK: return 33;
    default: return 31;
  }
}

// In the message texts a backtick follows the letter that carries a Polish mark: a` is ą, l` is ł,
// x` is ż and z` is ź.
std::string dosErrorText(int nr) { return "Bl`a`d DOS-a nr " + std::to_string(nr); }

std::string displayName(std::string_view path) {
  if (path.size() <= 33) return std::string(path);
  // Three dots and the last 30 characters make 33 again, the longest path shown whole. A path of
  // 50 characters loses its first 20, so the file name at the end stays readable.
  return "..." + std::string(path.substr(path.size() - 30));
}

Lines blad_ferror(int nr, std::string_view name) {
  const std::string file = core::UPPER(name);
  switch (nr) {
    case 2: return {"Brak pliku ", file};
    case 3: return {"Brak s`ciex`ki doste`pu ", file};
    case 4:
      return {"Bl`e`dna konfiguracja systemu operacyjnego.",
              "Nie mox`na otworzyc` kolejnego pliku:",
              file,
              "Konieczna jest zmiana w pliku \"CONFIG.SYS\" (FILES=?\?\?)",
              "oraz w \"NET.CFG\" lub \"SHELL.CFG\" (FILE HANDLES=?\?\?)",
              "lub prawidl`owe skonfigurowanie polecenia SHARE",
              "jes`li program pracuje w sieci komputerowej."};
    case 5: return {"Plik " + file, "Nieprawidl`owy zestaw atrybuto`w."};
    case 6: return {"Niewl`as`ciwy uchwyt do pliku."};
    case 8: return {"Brak pamie`ci operacyjnej."};
    case 15: return {"Niepoprawna specyfikacja dysku."};
    case 19: return {"Pro`ba zapisu na dysk zabezpieczony przed zapisem."};
    case 21: return {"Dysk nie jest gotowy."};
    case 23: return {"Bl`a`d sumy kontrolnej (CRC)."};
    case 29: return {"Nierozpoznany bl`a`d zapisu pliku", file};
    case 30: return {"Nierozpoznany bl`a`d odczytu pliku", file};
    case 32: return {"Plik " + file, "czasowo zablokowany."};
    case 33: return {"Bl`a`d blokowania pliku", file};
    default: return {"Brak szczego`l`owego opisu."};
  }
}

namespace {

// The retry dialog: true for "Powto`rz", false for giving up. The prompt goes
// into the log too.
bool retry(Operator& op, const std::string& prompt, int err, const std::string& shown) {
  op.note(prompt);
  // Answer 1 shows the explanation and asks again, 2 means another try, and every other answer
  // gives up.
  for (;;) {
    const int answer = op.choose(prompt, {"Opis bl`e`du", "Powto`rz", "Rezygnacja z nagrywania"}, 2);
    if (answer == 1) {
      op.choose(dosErrorText(err), {"OK"}, 1, blad_ferror(err, shown));
      continue;
    }
    return answer == 2;
  }
}

// A whole file copied through the file layer; false when it cannot be.
bool copyQuiet(const fs::path& from, const fs::path& to) {
  // The file passes through memory as a whole. The failure is not shown here: KOP_FONTY words its
  // own messages, while copyFile is the variant that tells the user.
  try {
    core::fio::replaceFile(to.string(), core::fio::readFile(from.string(), "copy"), "copy");
    return true;
  } catch (const core::Error&) {
    return false;
  }
}

}  // namespace

// Returns false on success and has no other return value: a failure leads to the retry dialog, and
// giving up there throws BreakOff.
bool SHARECREATE(Operator& op, const fs::path& file, std::string_view text) {
  const std::string shown = displayName(file.string());
  for (;;) {
    // O_NOFOLLOW makes a link under this name fail with ELOOP, which dosError reports as 5; the
    // target of the link is not truncated.
    int fd = core::fio::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      // errno is converted at once, before the dialog makes calls that could change it.
      const int err = dosError(errno);
      if (retry(op, "Bl`a`d tworzenia pliku " + shown + " !", err, shown)) continue;
      throw BreakOff{};
    }
    int err = core::fio::writeFull(fd, text.data(), text.size()) == 0 ? 0 : dosError(errno);
    // A write error can show up only at close, so its result counts too; an earlier error from the
    // write is kept because it is the first cause.
    if (core::fio::close(fd) != 0 && err == 0) err = dosError(errno);
    if (err == 0) return false;
    // The part-written file goes before the question is asked, so giving up leaves no damaged file
    // and another try starts afresh.
    core::fio::unlink(file.c_str());
    if (retry(op, "Bl`a`d zapisu do pliku " + shown + " !", err, shown)) continue;
    throw BreakOff{};
  }
}

// Builds the batch that starts the second stage, with CR LF line ends. For dokad "C:\\DANE\\" and
// flop "A:" it starts $sh.exe, changes to C:\DANE and to drive C:, runs "$sh.exe second A:" and
// deletes C:\DANE\$sh.exe. An empty dokad gives only the first start and the closing remark; an
// empty flop becomes ".".
std::string restartBatch(std::string_view dokad, std::string_view flop) {
  const std::string floppy = flop.empty() ? std::string(".") : std::string(flop);
  std::string batch = "@$sh.exe\r\n";
  if (!dokad.empty()) {
    std::string path(dokad);
    // Only the CD line goes without the closing slash. The del line joins $sh.exe directly to
    // dokad, so callers must pass dokad with its slash.
    if (path.back() == '\\' || path.back() == '/') path.pop_back();
    batch += "@CD " + path + "\r\n";
    if (dokad.size() > 1 && dokad[1] == ':') batch += "@" + std::string(dokad.substr(0, 2)) + "\r\n";
    batch += "@$sh.exe second " + floppy + "\r\n";
    batch += "@del " + std::string(dokad) + "$sh.exe\r\n";
  }
  batch += "@rem Prosze nie modyfikowac tego pliku\r\n";
  return batch;
}

// Writes restartBatch's text into DORVEL.bat in flop, or in the current directory when flop is
// empty. Unlike SHARECREATE it offers no retry: one message, then false.
bool ZMODYFIKUJ_BATCHA(Operator& op, std::string_view dokad, std::string_view flop) {
  const std::string text = restartBatch(dokad, flop);
  const fs::path file = resolveName(flop.empty() ? std::string_view(".") : flop, "DORVEL.bat");
  int fd = core::fio::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  if (ok) {
    ssize_t w = core::fio::write(fd, text.data(), text.size());
    // A short write, as on a full diskette, counts as a failure although write itself reported
    // none.
    ok = w == static_cast<ssize_t>(text.size());
    if (core::fio::close(fd) != 0) ok = false;
  }
  if (!ok) op.message("Wysta`pil` bl`a`d podczas zapisu danych na dyskietke`.");
  return ok;
}

void WYWAL_CDX(const fs::path& dir) {
  if (!isRealDir(dir)) return;
  std::error_code ec;
  // Entries are gathered first and deleted after the walk, so the directory does not change under
  // its iterator.
  std::vector<fs::path> subdirs, files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    if (isRealDir(entry)) subdirs.push_back(entry);
    else if (isRegular(entry)) {
      const std::string name = entry.filename().string();
      if (core::matchWildcard("*.CDX", name) || core::matchWildcard("*.SEM", name)) files.push_back(entry);
    }
  }
  // Subdirectories are cleaned to any depth. They come from isRealDir, so the recursion cannot
  // leave the tree through a link or run in a circle.
  for (const auto& d : subdirs) WYWAL_CDX(d);
  for (const auto& f : files) core::fio::unlink(f.c_str());
}

// Only the files directly in dir are matched; subdirectories and links stay, and a file that
// cannot be deleted is passed over.
void DELFILE(const fs::path& dir, std::string_view mask) {
  for (const auto& f : filesOf(dir))
    if (core::matchWildcard(mask, f)) core::fio::unlink((dir / f).c_str());
}

// Lets an update go on only when the field "uwagi" in record 1 of mervo.dbn reads "Konwersja ok".
// A catalogue that is absent, in use or unreadable gets one message, any other text in the field
// the message about a version that is too old.
bool SPR_CZY_MOZNA(Operator& op, std::string_view dokad, std::string_view maker) {
  const Lines missing{"Brak mox`liwos`ci otwarcia pliku mervo.dbn", "Instalacja zostanie przerwana."};
  const fs::path file = resolveName(dokad, "mervo.dbn");
  // the suite's programs keep no table open between options: a workstation
  // registered in the suite works on it all the same
  if (!isRegular(file) || suite::workstationsWorking(fs::path(std::string(dokad)))) {
    op.message(missing);
    return false;
  }
  std::string uwagi;
  try {
    auto catalogue = dbf::Table::open(file.string(), dbf::Share::Exclusive);
    std::vector<char> rec(catalogue->recordLength());
    const int idx = catalogue->fieldIndex("uwagi");
    // Without the field, without records or with an unreadable record uwagi stays empty, and the
    // comparison below then refuses the update.
    if (idx >= 0 && catalogue->recordCount() > 0 && catalogue->readRecord(1, rec.data())) {
      core::Value value;
      catalogue->getField(rec.data(), idx, value);
      if (value.isString()) uwagi = value.str();
    }
    catalogue->close();
  } catch (const core::Error&) {
    op.message(missing);
    return false;
  }
  if (core::ALLTRIM(uwagi) == "Konwersja ok") return true;
  op.message(Lines{"Zainstalowana wersja systemu \"VALDRIM\"", "jest zbyt stara aby uruchomic` to uaktualnienie.",
                   "Konieczne jest zainstalowanie wersji pos`redniej.",
                   "Prosze` skontaktowac` sie` z firma` " + inQuotes(maker)});
  return false;
}

bool copyFile(Operator& op, const fs::path& from, const fs::path& to) {
  try {
    core::fio::replaceFile(to.string(), core::fio::readFile(from.string(), "copy"), "copy");
    return true;
  } catch (const core::Error&) {
    op.message(Lines{"Nie udal`o sie` skopiowac` pliku:", from.string(), "do " + to.string()}, true);
    return false;
  }
}

// Copies the .TXT files and, unless kind is "U", the .XPF files from skad to dokad. An update
// leaves the suite's existing memory files alone this way; those the target lacks are added later
// by commonSteps.
bool INSTALUJ(Operator& op, std::string_view kind, std::string_view skad, std::string_view dokad,
              const BeforeWrite& before) {
  const fs::path from(withSlash(skad));
  for (const auto& name : filesOf(from)) {
    const bool mem = core::UPPER(name).find(".XPF") != std::string::npos && kind != "U";
    const bool txt = name.find(".TXT") != std::string::npos;
    if (!mem && !txt) continue;
    const fs::path to = resolveName(dokad, name);
    // The callback is asked for each file just before its copy. When it refuses, the files copied
    // so far stay, and taking them back is the caller's task.
    if (before && !before(to)) return false;
    if (!copyFile(op, from / name, to)) return false;
  }
  return true;
}

// Copies the *.ttf files into fonty of the suite, then the glyfex.exe tool and its manifest into
// exe. Each failure shows its own first line with the shared second one and ends the step at once,
// leaving what was copied before it.
bool KOP_FONTY(Operator& op, std::string_view katInstal, std::string_view katFirmy, const BeforeWrite& before) {
  const std::string tail = "Fonty firmowe nie be`da` poprawnie obsl`ux`one!";
  auto fail = [&](const std::string& first) {
    op.message(Lines{first, tail}, true);
    return false;
  };
  const fs::path fontSrc = resolveName(katInstal, "fonty");
  const fs::path toolSrc = resolveName(katInstal, "setup");
  const fs::path fonts = resolveName(katFirmy, "fonty");
  // every file and folder written here is told to `before` first
  auto keep = [&](const fs::path& p) { return !before || before(p); };
  // The new folder is announced before mkdir, so that an undo knows it was not there.
  if (!isRealDir(fonts) && (!keep(fonts) || core::fio::mkdir(fonts.c_str()) != 0))
    return fail("Brak katalogu FONTY w katalogu FIRMY.");
  std::vector<std::string> list;
  for (const auto& f : filesOf(fontSrc))
    if (core::matchWildcard("*.ttf", f)) list.push_back(f);
  if (list.empty()) return fail("Brak fonto`w z`ro`dl`owych w katalogu FONTY.");
  for (const auto& font : list) {
    const fs::path dst = resolveName(fonts.string(), font);
    if (!keep(dst)) return fail("Font " + font + " nie zostal` skopiowany.");
    if (!copyQuiet(fontSrc / font, dst) || !isRegular(dst)) return fail("Font " + font + " nie zostal` skopiowany.");
  }
  const fs::path exe = resolveName(katFirmy, "exe");
  const fs::path srcTool = resolveName(toolSrc.string(), "glyfex.exe");
  const fs::path srcManifest = resolveName(toolSrc.string(), "GLYFEX.EXE.MANIFEST");
  // the source is checked before the old tool is removed
  if (!isRegular(srcTool)) return fail("Brak pliku GLYFEX.EXE w katalogu instalacyjnym.");
  const fs::path oldManifest = resolveName(exe.string(), "GLYFEX.EXE.MANIFEST");
  const fs::path oldTool = resolveName(exe.string(), "glyfex.exe");
  // The old manifest is touched only when a new one is at hand.
  if (isRegular(srcManifest) && isRegular(oldManifest)) {
    core::fio::addOwnerWrite(oldManifest.c_str());
    // With a callback the old file is not deleted here: TargetUndo moves it aside, which frees the
    // name and keeps the file for an undo. Without one it is unlinked.
    if (before ? !before(oldManifest) : core::fio::unlink(oldManifest.c_str()) != 0)
      return fail("Bl`a`d przy usuwaniu pliku GLYFEX.EXE.MANIFEST.");
  }
  if (isRegular(oldTool)) {
    core::fio::addOwnerWrite(oldTool.c_str());
    if (before ? !before(oldTool) : core::fio::unlink(oldTool.c_str()) != 0) return fail("Bl`a`d przy usuwaniu pliku GLYFEX.EXE.");
  }
  if (!isRealDir(exe) && keep(exe)) core::fio::mkdir(exe.c_str());
  // Asked a second time for the same name on purpose. If an old tool was moved aside above, the
  // name is now free and this call records the new file; an undo working backwards deletes the new
  // tool first and then puts the old one back.
  if (!keep(resolveName(exe.string(), "glyfex.exe"))) return fail("Bl`a`d przy kopiowaniu pliku GLYFEX.EXE.");
  if (!copyQuiet(srcTool, resolveName(exe.string(), "glyfex.exe")) || !isRegular(resolveName(exe.string(), "glyfex.exe"))) return fail("Bl`a`d przy kopiowaniu pliku GLYFEX.EXE.");
  if (!isRegular(srcManifest)) return fail("Brak pliku GLYFEX.EXE.MANIFEST w katalogu instalacyjnym.");
  const fs::path newManifest = resolveName(exe.string(), "GLYFEX.EXE.MANIFEST");
  if (!keep(newManifest)) return fail("Bl`a`d przy kopiowaniu pliku GLYFEX.EXE.MANIFEST.");
  if (!copyQuiet(srcManifest, newManifest) || !isRegular(newManifest)) return fail("Bl`a`d przy kopiowaniu pliku GLYFEX.EXE.MANIFEST.");
  return true;
}

// Returns the text of VER_PRAXEL, or "" when the file is not there, cannot be read or holds no
// such text variable. Callers take "" as version unknown.
std::string CZYT_WERSJA(const fs::path& file) {
  if (!isRegular(file)) return {};
  try {
    for (const auto& v : vars::readMemFile(file))
      if (core::UPPER(v.name) == "VER_PRAXEL" && v.value.isString()) return v.value.str();
  } catch (const core::Error&) {
  }
  return {};
}

// A directory that does not exist counts as removed, so the call can be repeated after a partial
// failure. A link is left alone and also gives true.
bool removeTree(const fs::path& dir) {
  return !isRealDir(dir) || core::fio::removeAll(dir.c_str()) == 0;
}

// Empties skad without removing skad itself, then takes the installer's own leftovers out of
// dokad. Returns the paths that could not be removed, for the caller to show. An empty skad skips
// the first part.
std::vector<std::string> POSPRZATAJ(std::string_view skad, std::string_view dokad) {
  std::vector<std::string> left;
  // each removal is tried twice: a failure of the moment leaves nothing behind
  auto remove = [&](const fs::path& p) {
    if (core::fio::removeAll(p.c_str()) != 0 && core::fio::removeAll(p.c_str()) != 0) left.push_back(p.string());
  };
  if (!skad.empty()) {
    const fs::path source(withSlash(skad));
    std::vector<fs::path> items;
    std::error_code ec;
    if (isRealDir(source))
      for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) items.push_back(it->path());
    for (const auto& p : items) remove(p);
  }
  if (const fs::path m = resolveName(dokad, "MODYFIK"); isRealDir(m)) remove(m);
  for (const char* name : {"_TMP_QVR.DBF", "_TMP_QVR.NTX", "bis.bat", "winrar.exe", "default.sfx", "$dp.rar"}) {
    const fs::path file = resolveName(dokad, name);
    if (isRegular(file)) remove(file);
  }
  return left;
}

// Runs a program and returns its exit status, or -1 when it could not be started, was ended by a
// signal or exited with 127. Its output is appended to out, which is not cleared first. With
// terminal set, the child keeps this process's input and error output.
int runProgram(const std::vector<std::string>& argv, std::string* out, const fs::path& cwd, bool terminal) {
  if (argv.empty()) return -1;
  int pipefd[2] = {-1, -1};
  // Both ends close at exec; the duplicate made on descriptor 1 does not carry that flag, so the
  // child keeps only its standard output.
  if (out && ::pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // opened before the start: the child only duplicates descriptors
  const int null = terminal ? -1 : core::fio::open("/dev/null", O_RDWR | O_CLOEXEC);
  // spawned, not forked: the child shares this process's memory until its
  // exec, so that a large process starts a program as cheaply as a small one
  posix_spawn_file_actions_t acts;
  posix_spawn_file_actions_init(&acts);
  // Input from /dev/null gives the program end of file at once, so it cannot stop to wait for a
  // key nobody is asked for.
  if (null >= 0) {
    posix_spawn_file_actions_adddup2(&acts, null, 0);
    posix_spawn_file_actions_adddup2(&acts, null, 2);
  }
  if (out) posix_spawn_file_actions_adddup2(&acts, pipefd[1], 1);
  else if (null >= 0) posix_spawn_file_actions_adddup2(&acts, null, 1);
  // The directory changes in the child only; this process keeps its own.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&acts, cwd.c_str());
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, 0 for success, and searches PATH for a program
  // named without a slash.
  const int started = ::posix_spawnp(&pid, args[0], &acts, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&acts);
  if (started != 0) {
    if (out) ::close(pipefd[0]), ::close(pipefd[1]);
    if (null >= 0) core::fio::close(null);
    return -1;
  }
  if (null >= 0) core::fio::close(null);
  // The parent's write end has to be closed before reading, otherwise read would never report the
  // end of the output. Reading comes before waitpid: a child that fills the pipe would block, and
  // waiting for it first would hang both.
  if (out) {
    ::close(pipefd[1]);
    char buf[4096];
    for (;;) {
      ssize_t got = ::read(pipefd[0], buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      out->append(buf, static_cast<std::size_t>(got));
    }
    ::close(pipefd[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!WIFEXITED(status)) return -1;
  // 127 is the customary status of a child whose program could not be executed, so it is reported
  // like a failed start.
  return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// Takes one member name per output line of the unpacker. names is replaced only on success; empty
// lines are dropped and a last line without its newline counts, so "a\n\nb" gives a and b.
bool Extractor::list(const fs::path& archive, std::vector<std::string>& names) const {
  std::string out;
  if (runProgram({program, "-t", "-f", archive.string()}, &out) != 0) return false;
  names.clear();
  std::size_t at = 0;
  while (at < out.size()) {
    auto nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    if (nl > at) names.push_back(out.substr(at, nl - at));
    at = nl + 1;
  }
  return true;
}

bool Extractor::extract(const fs::path& archive, const fs::path& dir) const {
  return runProgram({program, "-x", "-f", archive.string(), "-C", dir.string()}) == 0;
}

// Any exit status will do, even an error: only a program that cannot be run gives -1.
bool Extractor::starts() const { return runProgram({program, "--version"}) != -1; }

namespace {

// Whether the disk of dir is full: a small file cannot be written there.
bool diskFull(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  const std::string probe = (dir / ".dorvel-miejsce").string();
  // Reads errno, so it must be called directly after the call that failed.
  auto full = [] { return errno == ENOSPC || errno == EDQUOT || errno == EFBIG; };
  const int fd = core::fio::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return full();
  static const std::string block(64 * 1024, '\0');
  const ssize_t n = core::fio::write(fd, block.data(), block.size());
  // Part of the 65536 bytes written also means a full disk. If all were taken, fsync makes the
  // file system store them, which brings out a shortage that write did not yet report.
  bool out = n < 0 ? full() : n < static_cast<ssize_t>(block.size());
  if (!out && n >= 0 && core::fio::fsync(fd) != 0) out = full();
  core::fio::close(fd);
  core::fio::unlink(probe.c_str());
  return out;
}

// The archive that could not be unpacked, and why when the disk is full.
void unpackFailed(Operator& op, const std::string& name, const fs::path& dir) {
  Lines lines{"Bl`a`d rozpakowywania archiwum " + inQuotes(name) + "."};
  if (diskFull(dir)) lines.push_back("Brak miejsca na dysku w katalogu " + dir.string() + " !");
  op.message(lines, true);
}

// Refuses names that would lead out of the unpacking directory: empty ones, those starting with a
// slash, those with a drive such as "C:x", and those with a part "..". Both kinds of slash
// separate parts, so "EXE\\..\\x" is refused while "A..B" passes.
bool safeMemberName(std::string_view member) {
  if (member.empty() || member.front() == '/' || member.front() == '\\') return false;
  if (member.size() > 1 && member[1] == ':') return false;
  std::size_t at = 0;
  while (at <= member.size()) {
    auto end = member.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = member.size();
    if (member.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

// Lists the archive, checks every name, announces what will be written and only then extracts, so
// a refused name leaves the directory untouched.
bool unpackArchive(Operator& op, const Extractor& ex, const fs::path& archive, const fs::path& dir,
                   const BeforeWrite& before) {
  std::vector<std::string> names;
  const std::string name = archive.filename().string();
  if (!isRegular(archive) || !ex.list(archive, names)) {
    unpackFailed(op, name, dir);
    return false;
  }
  for (const auto& member : names)
    if (!safeMemberName(member)) {
      op.message(Lines{"Niedozwolona s`ciex`ka pliku w archiwum " + inQuotes(name) + ":", inQuotes(member)}, true);
      return false;
    }
  if (before) {
    std::error_code ec;
    for (const auto& member : names) {
      // the folders it makes, then the file it writes
      fs::path written = dir;
      // For "PIT/NOWY/a.txt" with PIT present and NOWY not, only PIT/NOWY is announced, since
      // removing it removes the file too. A second member below NOWY announces it again;
      // TargetUndo copes with that, as removing a path that is already gone succeeds.
      for (const auto& part : fs::path(core::toSlashes(member)).relative_path()) {
        if (part.empty() || part == ".") continue;
        written /= part;
        const auto st = fs::symlink_status(written, ec);
        if (fs::is_directory(st)) continue;
        if (!before(written)) return false;
        if (!fs::exists(st)) break;  // a new folder: what it holds goes with it
      }
    }
  }
  if (!ex.extract(archive, dir)) {
    unpackFailed(op, name, dir);
    return false;
  }
  return true;
}

// Copies the batch co.bat and unpacks the archives into dokad, or into gdzie below it; the batch
// itself is not run here. Every failure clears the caption where one was set, cleans up and throws
// BreakOff, so a normal return means all archives are unpacked.
void RUN_PRG(Operator& op, const Extractor& ex, std::string_view skad, std::string_view dokad, std::string_view rob,
             std::string_view co, std::string_view gdzie, std::string_view kom, bool usun,
             const std::vector<std::string>& archives, const BeforeWrite& before) {
  // Used on the failing paths only. It deletes the plain files of rob and, with usun, of the
  // unpacking folder; folders that still hold something stay.
  auto cleanUp = [&] {
    if (!rob.empty()) emptyAndRemove(fs::path(withSlash(rob)));
    if (usun && !dokad.empty()) emptyAndRemove(resolveName(dokad, gdzie));
  };
  const fs::path batch = resolveName(skad, std::string(co) + ".bat");
  if (!isRegular(batch)) {
    op.message(Lines{"Brak zbioru \"" + std::string(co) + "\" na dyskietce instalacyjnej!"}, true);
    cleanUp();
    throw BreakOff{};
  }
  // Tried before the first write, so an unpacker that does not start leaves the target unchanged.
  if (!ex.starts()) {
    op.message(Lines{"Bl`a`d RunShell'a.Powto`rz instalacje` !"}, true);
    cleanUp();
    throw BreakOff{};
  }
  op.caption(kom);
  const fs::path work = gdzie.empty() ? fs::path(withSlash(dokad)) : resolveName(dokad, gdzie);
  const fs::path copy = resolveName(work.string(), std::string(co) + ".bat");
  if ((before && !before(copy)) || !copyFile(op, batch, copy)) {
    op.caption("");
    cleanUp();
    throw BreakOff{};
  }
  for (const auto& archive : archives) {
    if (!unpackArchive(op, ex, resolveName(skad, archive), work, before)) {
      op.caption("");
      cleanUp();
      throw BreakOff{};
    }
  }
  op.caption("");
}

}  // namespace installer
