/*
 * Brings a release archive into the installed suite: it unpacks the archive in a work directory
 * below the suite root and adds the tables it carries that the installed catalogue does not list.
 * Control runs in one line: settle the work directory, copy the archive there, list its members
 * and refuse the whole archive on one bad name, extract, merge, sort, replace the catalogue, empty
 * the work directory. Directories and data files go into the suite during the merge, before the
 * catalogue is replaced. A run broken off in between therefore leaves the old catalogue, and the
 * next run keeps the tables already copied.
 */
#include "upgrade/package_merge.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "step_util.hpp"

namespace upgrade {
namespace fs = std::filesystem;
using namespace step;

namespace {

// Common exit for a failed listing, a refused member name and a failed extraction: the copy in the
// work directory goes, and the user is told.
void unpackFailed(UpgradeContext& context, const std::string& copy) {
  if (context.exists(copy)) {
    core::fio::unlink(context.file(copy).c_str());
  }
  context.message({"Wysta`pil` problem podczas rozpakowawania pliku $y", "Prosze` skontaktowac` sie` z producentem systemu."});
}

// A directory of the new directory list, checked to stay in the suite tree.
std::string insideDir(UpgradeContext& c, const std::string& dir) {
  // Only the exception matters here, the resolved path is dropped. An empty entry stands for the
  // suite root and is checked as ".".
  try {
    (void)core::resolveInside(c.root, dir.empty() ? std::string(".") : dir);
  } catch (const std::exception&) {
    throw UpgradeError("Katalog spoza systemu w mervo.dbp: " + dir);
  }
  return dir;
}

}  // namespace

// The first command prints bare member names, one per line; the second extracts with paths,
// overwriting and answering yes to questions. uzup_bazy appends the archive name to each.
Extractor rarExtractor() { return {{"unrar", "lb"}, {"unrar", "x", "-o+", "-y"}}; }

// A test on the text alone, without touching the disk. Both slash kinds separate parts, so
// "a\..\b" is refused for its middle part, while "a..b" passes because no whole part equals "..".
bool safeMemberName(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() > 1 && name[1] == ':') return false;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t e = name.find_first_of("/\\", at);
    if (e == std::string_view::npos) e = name.size();
    if (name.substr(at, e - at) == "..") return false;
    at = e + 1;
  }
  return true;
}

// Returns the exit code, or -1 when the program could not be started or ended by a signal. Output
// is appended to outFile if one is given, else collected in captured, else left on the caller's
// own output. No shell is involved, so a "$" in an argument stays as written.
int runProgram(const std::vector<std::string>& argv, const std::string& dir, const std::string& outFile,
               std::string* captured) {
  if (argv.empty()) return -1;
  int pipeFd[2] = {-1, -1};
  if (outFile.empty() && captured && ::pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
  int outFd = -1;
  if (!outFile.empty()) {
    outFd = core::fio::open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (outFd < 0) return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // opened before the fork: the child only duplicates descriptors
  const int nul = core::fio::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid < 0) {
    if (nul >= 0) core::fio::close(nul);
    if (outFd >= 0) core::fio::close(outFd);
    if (pipeFd[0] >= 0) ::close(pipeFd[0]), ::close(pipeFd[1]);
    return -1;
  }
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    // Descriptors made by dup2 do not inherit close-on-exec, so the program keeps its standard
    // input and output while the originals close at exec.
    const int fd = outFd >= 0 ? outFd : pipeFd[1];
    if (fd >= 0 && ::dup2(fd, 1) < 0) ::_exit(127);
    if (nul >= 0) ::dup2(nul, 0);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (nul >= 0) core::fio::close(nul);
  if (outFd >= 0) core::fio::close(outFd);
  // The parent's write end has to be closed first, or read would never report the end. Reading
  // comes before waitpid because a child facing a full pipe would block and never exit.
  if (pipeFd[1] >= 0) {
    ::close(pipeFd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) captured->append(buf, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!WIFEXITED(status)) return -1;
  // The child leaves with 127 when chdir, dup2 or exec fails, so a program's own 127 counts as not
  // started too.
  return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// Empties a directory but keeps the directory itself. A blank name, the root, a path outside it
// and anything that is not a directory give false with nothing removed.
bool DELSTRUCT(const std::string& root, const std::string& dir) {
  std::error_code ec;
  if (trim(dir).empty()) return false;
  fs::path target;
  try {
    target = core::resolveInside(root, dir);
  } catch (const std::exception&) {
    return false;
  }
  const fs::path r = fs::weakly_canonical(root, ec);
  target = fs::weakly_canonical(target, ec);
  if (ec || target == r || !core::isInside(r, target) || !fs::is_directory(target, ec)) return false;
  bool ok = true;
  for (const auto& e : fs::directory_iterator(target, ec))
    if (core::fio::removeAll(e.path().c_str()) != 0) ok = false;
  return ok && !ec;
}

// True also means there was no archive to merge; false follows a message to the user; unusable
// paths and names throw UpgradeError.
bool uzup_bazy(UpgradeContext& context, std::string_view robView, const Extractor& ex) {
  AreaGuard g(context.ws);
  context.ws.setAutoIndex(false);
  std::string rob(robView);
  if (!rob.empty() && rob.back() != '\\' && rob.back() != '/') rob += '\\';
  const std::string archive = "_QVR_BAZ\\$y.rar";
  if (!context.exists(archive)) return true;
  if (!rob.empty() && (rob[0] == '/' || rob[0] == '\\')) {
    // an absolute work directory is taken when it lies below the suite root
    std::string p = rob;
    std::replace(p.begin(), p.end(), '\\', '/');
    std::error_code e2;
    const fs::path abs = fs::weakly_canonical(fs::path(p), e2), r = fs::weakly_canonical(context.root, e2);
    // With root /s and an existing /s/tmp/, rob becomes "tmp\". An absolute path elsewhere stays
    // absolute and is refused by the name check below.
    if (!e2 && core::isInside(r, abs) && abs != r) rob = fs::relative(abs, r).string() + "\\";
  }
  if (rob.empty() || !safeMemberName(rob)) throw UpgradeError("Niewl`as`ciwy katalog roboczy: " + rob);
  const fs::path workPath = core::resolveInside(context.root, rob.substr(0, rob.size() - 1));
  std::error_code ec;
  if (core::fio::makeDirs(workPath.c_str()) != 0 || !fs::is_directory(workPath, ec)) {
    context.message({"Nie powiodl`a sie` zmiana katalogu na " + rob.substr(0, rob.size() - 1) + "!"});
    return false;
  }
  const std::string copy = rob + "$y.rar";
  replaceFile(context, archive, copy);

  std::string members;
  if (runProgram([&] { auto a = ex.list; a.push_back("$y.rar"); return a; }(), workPath.string(), "", &members) != 0) {
    unpackFailed(context, copy);
    return false;
  }
  std::istringstream lines(members);
  for (std::string member; std::getline(lines, member);) {
    while (!member.empty() && (member.back() == '\r' || member.back() == ' ')) member.pop_back();
    if (member.empty()) continue;
    if (!safeMemberName(member)) {
      context.note("Odrzucony plik archiwum: " + member);
      unpackFailed(context, copy);
      return false;
    }
  }
  // The report lies beside the work directory, so emptying that directory at the end does not
  // delete it.
  const std::string raport = (workPath.parent_path() / "raport").string();
  if (runProgram([&] { auto a = ex.extract; a.push_back("$y.rar"); return a; }(), workPath.string(), raport) != 0 ||
      !context.exists(rob + "mervo.dbn") || !context.exists(rob + "mervo.dbp")) {
    unpackFailed(context, copy);
    return false;
  }
  core::fio::unlink(context.file(copy).c_str());

  // The installed catalogue is copied and merged in the work directory; the
  // installed file is replaced only by the finished, sorted catalogue.
  replaceFile(context, "mervo.dbn", rob + "old.dbn");
  {
    WaitBox box(context, "uzupel`nianie baz danych");
    Open newdbn(context, rob + "mervo.dbn", "newdbn");
    Open newdbp(context, rob + "mervo.dbp", "newdbp");
    Open olddbn(context, rob + "old.dbn", "olddbn");
    std::set<std::string> have;
    // names match as stored (case and leading blanks count), whatever the widths
    auto key = [](std::string v) {
      while (!v.empty() && v.back() == ' ') v.pop_back();
      return v;
    };
    for (olddbn->goTop(); !olddbn->eof(); olddbn->skip()) have.insert(key(olddbn->text("BASE_NAME")));
    std::vector<std::string> dirs;
    for (newdbp->goTop(); !newdbp->eof(); newdbp->skip()) dirs.push_back(trim(newdbp->text("PATH_TEXT")));
    for (newdbn->goTop(); !newdbn->eof(); newdbn->skip()) {
      const std::string name = newdbn->text("BASE_NAME");
      if (have.count(key(name))) continue;
      // Recorded at once, so a name listed twice in the new catalogue is added only once.
      have.insert(key(name));
      olddbn->appendBlank();
      olddbn->copyRecordFrom(*newdbn);
      olddbn->commit();
      // The sign is ignored and 1 means the suite root, so 2 picks dirs[0] and -3 picks dirs[1].
      // Numbers beyond the list also leave dir empty.
      const long k = std::lround(std::fabs(newdbn->number("BASE_PATH")));
      std::string dir;
      if (k > 1 && static_cast<std::size_t>(k - 1) <= dirs.size()) dir = dirs[static_cast<std::size_t>(k - 2)];
      dir = insideDir(context, dir);
      // A non-empty PATH_TEXT has to end in a separator: its last character is cut off for
      // makeDirs, and file names are appended to it directly.
      if (!dir.empty() && !context.exists(dir)) {
        if (core::fio::makeDirs(context.file(dir.substr(0, dir.size() - 1)).c_str()) != 0)
          throw UpgradeError("Nie mox`na utworzyc` katalogu " + context.file(dir.substr(0, dir.size() - 1)).string());
      }
      const std::string data = trim(name) + ".dbf";
      if (!safeMemberName(data)) throw UpgradeError("Niewl`as`ciwa nazwa tabeli w mervo.dbn: " + name);
      if (!context.exists(dir + data) && context.exists(rob + dir + data)) replaceFile(context, rob + dir + data, dir + data);
      const std::string memo = trim(name) + ".dbt";
      core::Value dbt = newdbn->get("DBTFILE");
      if (dbt.isLogical() && dbt.logical() && !context.exists(dir + memo) && context.exists(rob + dir + memo))
        replaceFile(context, rob + dir + memo, dir + memo);
      context.note("Dopisano do katalogu baze` " + trim(name));
    }
    // Sorted on PRIORYTET (equal priorities in record order) into a new file.
    std::vector<std::pair<double, std::uint32_t>> order;
    for (olddbn->goTop(); !olddbn->eof(); olddbn->skip()) order.emplace_back(olddbn->number("PRIORYTET"), olddbn->recno());
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string sorted = rob + "sorted.dbn";
    try {
      dbf::Table::create(context.file(sorted).string(), olddbn->table().structure());
    } catch (const std::exception& e) {
      throw UpgradeError("Nie mox`na utworzyc` " + context.file(sorted).string() + ": " + core::errorText(e));
    }
    Open sortedTable(context, sorted, "sorted");
    for (const auto& [prio, rec] : order) {
      olddbn->goTo(rec);
      sortedTable->appendBlank();
      sortedTable->copyRecordFrom(*olddbn);
      sortedTable->commit();
    }
  }
  replaceFile(context, rob + "sorted.dbn", "mervo.dbn");
  if (!DELSTRUCT(context.root.string(), rob.substr(0, rob.size() - 1))) context.note("Nie opro`z`niono katalogu roboczego " + rob);
  return true;
}

}  // namespace upgrade
