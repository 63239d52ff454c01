/*
 * Builds a table in a work file, lets a callback fill it, and puts it over the installed file when
 * the two differ outside the header date. A leftover work file goes before the build, a failed
 * fill deletes the new one, and the normal end deletes it after the compare. The installed table
 * is read and replaced as a plain file, so no area may hold it open meanwhile.
 */
#include "step_util.hpp"

#include <cerrno>
#include <filesystem>

#include "core/error.hpp"
#include "core/file_io.hpp"

namespace upgrade::step {
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::string s;
  core::fio::readAll(p.c_str(), s);
  return s;
}

// The same table (the date of the last update aside).
bool sameTable(const fs::path& a, const fs::path& b) {
  const std::string x = slurp(a), y = slurp(b);
  if (x.size() != y.size() || x.size() < 4) return false;
  // Bytes 1 to 3 of a DBF header hold the update date, so byte 0 is compared and then everything
  // from byte 4.
  return x[0] == y[0] && x.compare(4, std::string::npos, y, 4, std::string::npos) == 0;
}

void removeWork(UpgradeContext& c, const std::string& work) {
  if (!c.exists(work)) return;
  const std::string path = c.file(work).string();
  if (core::fio::unlink(path.c_str()) != 0) {
    const int err = errno;
    throw UpgradeError("Nie mox`na usuna`c` " + path + ": " + core::errorText(core::IoError("delete file", path, err)));
  }
}

}  // namespace

std::string baseUpper(std::string_view file) {
  const auto at = file.find_last_of("\\/");
  return upper(std::string(at == std::string_view::npos ? file : file.substr(at + 1)));
}

bool replaceBuilt(UpgradeContext& context, const std::string& installed, const std::string& work, const dbf::Structure& structure,
                  const std::function<void(dbf::Area& out)>& fill) {
  for (const auto& f : structure)
    if (f.type == 'M' || f.type == 'm')
      throw UpgradeError("Nie mox`na przebudowac` " + context.file(installed).string() + ": pole memo " + f.name);
  removeWork(context, work);
  try {
    dbf::Table::create(context.file(work).string(), structure);
  } catch (const std::exception& e) {
    throw UpgradeError("Nie mox`na utworzyc` " + context.file(work).string() + ": " + core::errorText(e));
  }
  try {
    AreaGuard g(context.ws);
    context.ws.setAutoIndex(false);
    DB_OPEN_(context, work, false, "_BUILT");
    try {
      fill(*context.ws.find("_BUILT"));
      // An Open used inside fill may have failed to close in its destructor; the stored error is
      // raised here, before the table can be compared and installed.
      context.throwUnclosed();
    } catch (...) {
      DB_CLOSE_(context.ws, "_BUILT");
      throw;
    }
    DB_CLOSE_(context.ws, "_BUILT");
  } catch (...) {
    core::fio::unlink(context.file(work).c_str());
    throw;
  }
  const bool same = sameTable(context.file(work), context.file(installed));
  if (!same) {
    dropProductionIndex(context, installed);
    replaceFile(context, work, installed);
  }
  removeWork(context, work);
  return !same;
}

}  // namespace upgrade::step
