/*
 * Looks up program variables by name with typed fallbacks, and writes memory files so that this
 * workstation's changes are merged into what the file holds. markSaved and saveMem share saved_, a
 * snapshot keyed by upper-case name: the first fills it, the second compares against it and then
 * brings it up to date. restore leaves the snapshot alone, so markSaved has to follow a load for
 * later saves to write only the differences.
 */
#include "context/app.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "ui/dialogs.hpp"
#include "vars/memfile.hpp"

namespace context {

namespace fs = std::filesystem;

App::App(suite::Runtime& r, ui::Ui& u, ui::Reader& rd, fs::path currentDir, fs::path menuFile)
    : rt(r),
      vars(r.vars()),
      registry(r.registry()),
      ctx(r.context()),
      ws(r.workspace()),
      ui(u),
      reader(rd),
      cwd_(std::move(currentDir)),
      menu_(std::move(menuFile)) {}

// The message names the subsystem (the namespace of its hooks), not the
// compiler's encoded type name.
void App::noHooks(const char* type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter; if it fails,
  // the encoded name is used.
  const std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(type, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && plain ? plain.get() : type;
  // Cuts at the last "::", so "dictionary::Hooks" gives "dictionary"; a name without a namespace
  // stays whole.
  if (const std::size_t cut = name.rfind("::"); cut != std::string::npos) name.erase(cut);
  throw core::ToldError("Bl`a`d programu: nie podl`a`czono funkcji modul`u " + name + " !");
}

void requireHooks(std::string_view subsystem, std::initializer_list<std::pair<std::string_view, bool>> hooks) {
  for (const auto& [name, set] : hooks)
    if (!set)
      throw core::ToldError("Bl`a`d programu: nie podl`a`czono funkcji " + std::string(subsystem) +
                            "::" + std::string(name) + " !");
}

core::Value& App::var(std::string_view name) {
  if (core::Value* v = vars.find(name)) return *v;
  throw core::Error(core::ErrorKind::Other, "variable", "variable does not exist: " + std::string(name));
}

core::Value App::get(std::string_view name) const {
  if (core::Value* v = vars.find(name)) return *v;
  return {};
}

std::string App::text(std::string_view name) const {
  core::Value v = get(name);
  return core::textOr(v);
}

// A missing variable or one of another type counts as 0, so wzRozUr() is 0 then too.
double App::num(std::string_view name) const {
  core::Value v = get(name);
  return v.isNumber() ? v.num() : 0.0;
}

bool App::flag(std::string_view name) const {
  core::Value v = get(name);
  return v.isLogical() && v.logical();
}

core::Date App::today() const {
  std::time_t t = std::chrono::system_clock::to_time_t(ctx.now());
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0: 124, 0, 5 becomes 5 January 2024, in local time.
  return core::makeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void App::message(const std::vector<std::string>& lines, double time) { ui::KOM3(ui, lines, 0, 0, time); }

fs::path App::memFile(std::string_view base) const {
  // _path_kadr is a variable a memory file could replace: keep it in the tree
  fs::path p = core::resolvePath(cwd_, core::joinPath(pathKadr(), std::string(base) + std::string(memExt)));
  if (!core::isInside(cwd_, p)) throw core::PathError("memory file", p.string() + ": outside the suite directory");
  return p;
}

bool App::restore(const fs::path& file) {
  std::error_code ec;
  // With the error_code overload, a path that cannot be examined counts as absent instead of
  // throwing.
  if (!fs::is_regular_file(file, ec)) return false;
  vars::restoreMemory(vars, file);
  return true;
}

void App::markSaved(std::string_view mask) {
  vars.forEachVisible([&](const std::string& name, core::Value& value, vars::Scope) {
    // Entries outside the mask keep their earlier snapshot, so groups of variables can be marked
    // separately.
    if (vars::matchesMask(name, mask) && vars::isSavable(value)) saved_[core::UPPER(name)] = value;
  });
}

void App::saveMem(std::string_view base, std::string_view mask) {
  const fs::path file = memFile(base);
  std::set<std::string> inFile;
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) {
    try {
      for (const auto& mv : vars::readMemFile(file)) inFile.insert(core::UPPER(mv.name));
    } catch (const core::Error&) {
      // a damaged file is refused by the update below
    }
  }
  std::vector<vars::MemVar> changed;
  vars.forEachVisible([&](const std::string& name, core::Value& value, vars::Scope) {
    if (!vars::matchesMask(name, mask) || !vars::isSavable(value)) return;
    const std::string key = core::UPPER(name);
    auto it = saved_.find(key);
    // A value marked as 5 and still 5 is left out, so a 7 written meanwhile by another workstation
    // survives; if the file lacks the name, the 5 is written after all.
    if (it == saved_.end() || !sameValue(it->second, value) || !inFile.count(key)) changed.push_back({name, value});
  });
  vars::updateMemFile(file, changed);
  // Runs only once the update has returned: if it throws, the old snapshot stays and the next save
  // picks up the same changes again.
  for (const auto& mv : changed) saved_[core::UPPER(mv.name)] = mv.value;
}

bool sameValue(const core::Value& a, const core::Value& b) {
  // Types are compared first, so the number 0 and logical false differ and the accessors below
  // always match both values.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case core::Type::Nil: return true;
    case core::Type::Logical: return a.logical() == b.logical();
    case core::Type::Number: return a.num() == b.num();
    case core::Type::Character: return a.str() == b.str();
    case core::Type::Date: return a.date() == b.date();
    default: return a == b;
  }
}

}  // namespace context
