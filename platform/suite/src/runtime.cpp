/*
 * Holds the running program together from start to end: settings, operator rights, the event log,
 * public variables and the file locks by which workstations see each other. The locks live in one
 * Locks object, whose files are opened on first need and keep their slots between calls. Login
 * sets the operator and level that the later right checks and log entries read. Both ways out, the
 * destructor and MFKONIEC, pass through shutdown, which closes the tables before it gives back the
 * semaphore and the workstation slot.
 */
#include "suite/runtime.hpp"

#include <crypt.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "print/layer.hpp"
#include "suite/company.hpp"
#include "suite/payroll_values.hpp"
#include "ui/dialogs.hpp"
#include "ui/ui.hpp"
#include "fspath.hpp"
#include "runtime_impl.hpp"

namespace suite {

namespace fs = std::filesystem;

namespace {

constexpr long kRegistrySlots = 256;
constexpr long kProcessSlots = 10000;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Runtime::Runtime(RuntimeOptions options)
    : opt_(std::move(options)), catalogue_(opt_.root), locks_(std::make_unique<Locks>()) {
  expr::registerBuiltins(registry_);
  registerFunctions();
  ws_.useExpressions(ctx_);
  if (opt_.settingsDir.empty()) opt_.settingsDir = defaultSettingsDir();
  try {
    settings_ = WorkstationSettings::read(opt_.settingsDir, opt_.settingsFile);
  } catch (const core::Error& e) {
    // the program runs on defaults; the operator learns which file is wrong
    settings_ = {};
    // Usable inside the constructor because message reads nothing but opt_, which is already
    // initialised.
    message({"Nie mox`na odczytac` pliku ustawien` stanowiska:", core::errorText(e)});
  }
  operator_ = settings_.QOXOPERATOR;
}

Runtime::~Runtime() { shutdown(); }

// The callback takes precedence over the screen; with neither set the lines are dropped without an
// error.
void Runtime::message(const std::vector<std::string>& lines) const {
  if (opt_.message) opt_.message(lines);
  else if (opt_.ui) ui::KOM3(*opt_.ui, lines);
}

std::string Runtime::lockPath(const char* name) const { return detail::resolve(opt_.root, name).string(); }

// ---- semaphore

bool Runtime::SEMAF_T(bool batch) {
  // The lock is counted: a nested call just raises semDepth_ and succeeds at once, so each
  // successful call needs its own SEMAF_F. Two calls followed by one SEMAF_F leave the depth at 1
  // and the file still locked.
  if (semDepth_ > 0) {
    ++semDepth_;
    return true;
  }
  if (!locks_->semaphore) locks_->semaphore = std::make_unique<detail::LockFile>(lockPath("semafor.sem"));
  // A refusal leaves semDepth_ at 0, so the caller must not pair it with SEMAF_F.
  if (!locks_->semaphore->lock(0, batch ? opt_.semaphoreWait : opt_.semaphoreTry)) return false;
  semDepth_ = 1;
  return true;
}

// The file is unlocked when the outermost holder leaves; a call at depth 0 does nothing.
void Runtime::SEMAF_F(bool) {
  if (semDepth_ > 0 && --semDepth_ == 0) locks_->semaphore->unlock(0);
}

// ---- workstation registry

int Runtime::NET_INI_(std::string_view key, bool exclusive) {
  CLOSE_ONLY_("RAPORT");
  CLOSE_ONLY_("UPR_OPER");
  const std::string k = core::UPPER(core::ALLTRIM(key));
  Locks& l = *locks_;
  // One registry is held at a time: asking for another key gives up the old slot before a new one
  // is sought.
  if (l.registry && l.registryKey != k) {
    l.registry.reset();  // closing the file drops its slot
    l.registrySlot = -1;
  }
  if (!l.registry) {
    l.registry = std::make_unique<detail::LockFile>(lockPath((lower(k.empty() ? "suite" : k) + ".sem").c_str()));
    l.registryKey = k;
  }
  // A slot taken by an earlier call with the same key is kept; otherwise the first free one is
  // claimed and stays locked as the sign that this workstation is present.
  if (l.registrySlot < 0) {
    for (long s = 0; s < kRegistrySlots && l.registrySlot < 0; ++s)
      if (l.registry->tryLock(s)) l.registrySlot = s;
    if (l.registrySlot < 0) throw core::Error(core::ErrorKind::Lock, "_NET_INI", "no free workstation slot");
  }
  // Here 0 means that nobody was counted, not that nobody else is there; the count is made for
  // exclusive calls alone.
  if (!exclusive) return 0;
  int others = 0;
  for (long s = 0; s < kRegistrySlots; ++s)
    if (s != l.registrySlot && l.registry->heldElsewhere(s)) ++others;
  return others;
}

bool Runtime::FILE_SIEC() const {
  // The error code form keeps a file system failure from throwing; it reads as "not there".
  std::error_code ec;
  return fs::exists(detail::resolve(opt_.root, "siec"), ec);
}

std::string Runtime::NAZWA_PROCESU() {
  // The name comes from the first slot that can be locked, and the lock is kept so that no other
  // process gets the same one. Slot 7 gives QP0007; with slots 0 to 9999 four digits are always
  // enough. Later calls return the stored name.
  if (!processName_.empty()) return processName_;
  Locks& l = *locks_;
  if (!l.process) l.process = std::make_unique<detail::LockFile>(lockPath("proces.sem"));
  for (long s = 0; s < kProcessSlots; ++s)
    if (l.process->tryLock(s)) {
      l.processSlot = s;
      char buf[16];
      std::snprintf(buf, sizeof buf, "QP%04ld", s);
      processName_ = buf;
      return processName_;
    }
  throw core::Error(core::ErrorKind::Lock, "NAZWA_PROCESU", "no free process name");
}

// ---- rights

namespace {

// The work area of crypt_r is large, so it is kept on the heap, and it must start zeroed, which
// the braces see to.
struct CryptBuf {
  struct crypt_data data {};
};

}  // namespace

std::string hashPassword(std::string_view password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // The null pointer and zero length ask the library to fetch the random bytes for the salt
  // itself.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting))
    throw core::Error(core::ErrorKind::Other, "password", "no salt could be made");
  auto buf = std::make_unique<CryptBuf>();
  const std::string pw(password);
  const char* h = crypt_r(pw.c_str(), setting, &buf->data);
  // crypt_r may report failure by a string starting with '*' instead of a null pointer, so both
  // are tested.
  if (!h || h[0] == '*') throw core::Error(core::ErrorKind::Other, "password", "the password could not be hashed");
  return h;
}

bool verifyPassword(std::string_view password, std::string_view stored) {
  const std::string s = core::ALLTRIM(stored);
  if (s.empty() || s[0] != '$') return false;
  auto buf = std::make_unique<CryptBuf>();
  const std::string pw(password);
  // The stored hash serves as the setting: it carries the method and the salt, so the same
  // password yields the same string again.
  const char* h = crypt_r(pw.c_str(), s.c_str(), &buf->data);
  if (!h || h[0] == '*') return false;
  const std::size_t n = std::strlen(h);
  // constant-time comparison
  unsigned char diff = n != s.size();
  // Differences are gathered with OR instead of leaving at the first one; unequal lengths have
  // already set diff.
  for (std::size_t i = 0; i < n && i < s.size(); ++i) diff |= static_cast<unsigned char>(h[i] ^ s[i]);
  return diff == 0;
}

namespace {

// The operator table, opened for the call when it is not open.
class OperTable {
public:
  // When the table cannot be opened area_ stays null, so callers must test area() before find() or
  // empty(), which use it unchecked.
  explicit OperTable(Runtime& rt) : rt_(rt), saved_(rt.workspace().save()) {
    area_ = rt.workspace().find("UPR_OPER");
    if (!area_) {
      if (!rt.OPEN_SET_("UPR_OPER", "S")) return;
      area_ = rt.workspace().find("UPR_OPER");
      temp_ = true;
    }
  }
  ~OperTable() {
    // A table opened by this object is closed before the saved workspace state is restored; one
    // that was already open is left open.
    if (temp_) rt_.closeAtScopeEnd("UPR_OPER", true);
    try {
      rt_.workspace().restore(saved_);
    } catch (const std::exception&) {
    }
  }
  dbf::Area* area() { return area_; }
  // Positions on the operator's record; false when absent.
  bool find(std::string_view op) {
    const std::string want = core::UPPER(core::ALLTRIM(op));
    const int f = area_->fieldPos("operator");
    if (f <= 0) return false;
    const int order = area_->order();
    // The scan runs with order 0 instead of the current index, and both ways out put the former
    // order back. After a match the caller reads and writes the current record, so the position
    // must survive that.
    area_->setOrder(0);
    for (area_->goTop(); !area_->eof(); area_->skip()) {
      core::Value v = area_->get(f);
      if (v.isString() && core::UPPER(core::ALLTRIM(v.str())) == want) {
        area_->setOrder(order);
        return true;
      }
    }
    area_->setOrder(order);
    return false;
  }
  bool empty() {
    area_->goTop();
    return area_->eof();
  }

private:
  Runtime& rt_;
  dbf::AreaState saved_;
  dbf::Area* area_ = nullptr;
  bool temp_ = false;
};

}  // namespace

bool Runtime::login(std::string_view op, std::string_view password) {
  operator_ = core::ALLTRIM(op);
  // Cleared before anything is checked, so every refusal below leaves level 0.
  level_ = 0;
  try {
    OperTable t(*this);
    dbf::Area* a = t.area();
    if (!a) return false;
    if (t.empty()) {
      level_ = 3;
      return true;
    }
    if (!t.find(op)) return false;
    const int fPass = a->fieldPos("haslo");
    std::string stored;
    if (fPass > 0) {
      core::Value v = a->get(fPass);
      if (v.isString()) stored = core::ALLTRIM(v.str());
    }
    bool ok = stored.empty() || verifyPassword(password, stored);
    if (!ok && !stored.empty() && stored[0] != '$' && stored == core::ALLTRIM(password)) {
      // a password kept in clear by an older release: replace it by its hash
      ok = true;
      const std::string h = hashPassword(password);
      // The replacement is optional: if the field is too narrow or the record cannot be locked,
      // the old value stays and the login still succeeds. fPass is valid here, since stored is
      // filled only when the field was found.
      if (static_cast<std::size_t>(a->field(fPass).len) >= h.size() && a->lock()) {
        a->put(fPass, h);
        a->commit();
        a->unlockAll();
      }
    }
    if (!ok) return false;
    const int fLevel = a->fieldPos("poziom");
    if (fLevel > 0) {
      core::Value v = a->get(fLevel);
      if (v.isNumber()) level_ = static_cast<int>(v.num());
    }
    return true;
  } catch (const core::Error&) {
    level_ = 0;
    return false;
  }
}

// All checks, the hash and the lock come before the first write, so a refusal leaves the record as
// it was. Unlike login, each failure is thrown with its own reason.
void Runtime::setPassword(std::string_view op, std::string_view password) {
  OperTable t(*this);
  dbf::Area* a = t.area();
  if (!a) throw core::IoError("password", "the operator table cannot be opened");
  if (!t.find(op)) throw core::ArgumentError("password", "no operator " + std::string(core::ALLTRIM(op)));
  const int f = a->fieldPos("haslo");
  if (f <= 0) throw core::FormatError("password", "the operator table has no password field");
  const std::string h = password.empty() ? std::string() : hashPassword(password);
  if (static_cast<std::size_t>(a->field(f).len) < h.size())
    throw core::FormatError("password", "the password field is too narrow for a password hash (" +
                                            std::to_string(h.size()) + " characters needed)");
  // A table opened exclusively needs no record lock, and the unlock after the commit follows the
  // same condition.
  if (!a->table().exclusive() && !a->lock())
    throw core::Error(core::ErrorKind::Lock, "password", "the operator's record is locked");
  a->put(f, h);
  a->commit();
  if (!a->table().exclusive()) a->unlockAll();
}

// True means blocked: with level_ 1, BLOKADA(2) shows the message and returns true, while
// BLOKADA(1) returns false silently.
bool Runtime::BLOKADA(int level, std::optional<std::string> text) {
  if (level_ >= level) return false;
  message({text ? *text : std::string("Brak uprawnien` do tej operacji !")});
  return true;
}

bool Runtime::SPR_UPRAW(std::string_view object, std::string_view kind, const core::Value&) {
  // Without a rights callback every object is allowed.
  if (!opt_.objectRights) return true;
  return opt_.objectRights(operator_, std::string(object), std::string(kind));
}

// Adds one line to the event log and answers by its result instead of throwing core::Error, so
// logging does not break the work being logged. The caller's workspace state is saved first and
// restored at the end.
bool Runtime::RAPORT(int code, std::string_view text) {
  const dbf::AreaState saved = ws_.save();
  bool temp = false;
  bool ok = false;
  try {
    dbf::Area* a = ws_.find("RAPORT");
    if (!a) {
      if (!OPEN_SET_("RAPORT", "S")) return false;
      a = ws_.find("RAPORT");
      temp = true;
    }
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char hms[16];
    std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    auto put = [&](const char* name, const core::Value& v) {
      // Columns the table lacks are skipped, so a narrower log table still gets its record.
      if (a->fieldPos(name) > 0) a->put(name, v);
    };
    a->appendRecord([&] {
      put("data", core::DATE());
      put("czas", std::string(hms));
      put("stanow", settings_.QVR);
      put("operator", operator_);
      put("kod", code);
      put("opis", std::string(text));
    });
    ok = true;
  } catch (const core::Error&) {
    ok = false;
  }
  // Closed before the restore, and only if it was opened here. A failing restore does not change
  // the result, as the record is already written.
  if (temp) CLOSE_ONLY_("RAPORT");
  try {
    ws_.restore(saved);
  } catch (const std::exception&) {
  }
  return ok;
}

// ---- start-up and end

// MAIN's columns before its first dictionary-link column ("SL_..."); 0
// when there is no MAIN yet.
int Runtime::mainColumnsBeforeLinks() {
  try {
    const CatalogueEntry* e = catalogue_.find("MAIN");
    if (!e) return 0;
    std::error_code ec;
    const std::string f = catalogue_.tableFile(*e);
    if (!fs::exists(f, ec)) return 0;
    auto t = dbf::Table::open(f, dbf::Share::Shared);
    const auto& fields = t->fields();
    int n = 0;
    // Counts up to the first link column: with columns A, B, SL_C the result is 2. The name is
    // compared in upper case, and without any link column all columns are counted.
    while (n < static_cast<int>(fields.size()) &&
           core::UPPER(core::LEFT(fields[static_cast<std::size_t>(n)].name, 3)) != "SL_")
      ++n;
    return n;
  } catch (const core::Error&) {
    return 0;
  }
}

// Publishes the variables that the rest of the program reads by name. companySetUp comes last,
// when they are all in place.
void Runtime::INI_FIRM() {
  auto pub = [&](const char* name, core::Value v) { vars_.declarePublic(name) = std::move(v); };
  pub("_path_inst", detail::withSlash(opt_.root));
  pub("_path_kadr", detail::withSlash(detail::resolve(opt_.root, opt_.hrDir)));
  pub("_path_spec", detail::withSlash(detail::resolve(opt_.root, opt_.specDir)));
  pub("QOX_data", opt_.workingDate ? *opt_.workingDate : core::DATE());
  pub("QOX_alfa", true);
  pub("p_status", true);
  // A positive option wins and spares opening MAIN.
  pub("main_const", opt_.mainConst > 0 ? opt_.mainConst : mainColumnsBeforeLinks());
  // depth of the payroll archive: relative months 0 .. zaglarch
  pub("zaglarch", kArchiveMonths - 1);
  // widths of the dictionary's code and mnemonic
  int lenMnemo = 20, lenKod = 3, lenSlow = 7;
  // The defaults above stand for a missing table or column, and a core::Error keeps the widths
  // read so far, so start-up goes on without a dictionary.
  try {
    if (const CatalogueEntry* e = catalogue_.find("SLOWNIK")) {
      std::error_code ec;
      const std::string f = catalogue_.tableFile(*e);
      if (fs::exists(f, ec)) {
        auto t = dbf::Table::open(f, dbf::Share::Shared);
        if (int i = t->fieldIndex("mnemo"); i >= 0) lenMnemo = t->fields()[static_cast<std::size_t>(i)].len;
        if (int i = t->fieldIndex("kod"); i >= 0) lenKod = t->fields()[static_cast<std::size_t>(i)].len;
        if (int i = t->fieldIndex("skrot"); i >= 0) lenSlow = t->fields()[static_cast<std::size_t>(i)].len;
      }
    }
  } catch (const core::Error&) {
  }
  pub("len_mnemo", lenMnemo);
  // An empty code is a string of blanks as wide as the code column, three by default.
  pub("pustykod", std::string(static_cast<std::size_t>(lenKod), ' '));
  pub("len_slow", lenSlow);
  core::Array months;
  for (const char* m : {"styczen`", "luty", "marzec", "kwiecien`", "maj", "czerwiec", "lipiec", "sierpien`",
                        "wrzesien`", "paz`dziernik", "listopad", "grudzien`"})
    months.emplace_back(m);
  pub("tab_mies", core::Value::array(std::move(months)));
  companySetUp(*this, opt_.workingDate.has_value());
}

void Runtime::INICJUJ(bool standalone) { standalone_ = standalone; }

void Runtime::MAIN_SCR(bool) {
  if (!opt_.ui) return;
  opt_.ui->selectSet(ui::kSetFull);
  opt_.ui->screen().clear(opt_.ui->color(ui::kSetFull, 1));
  if (!opt_.title.empty())
    opt_.ui->say(ui::kTitleRow, 0, core::PADC(opt_.title, 80), opt_.ui->color(ui::kSetTitle, 1));
}

int Runtime::LAD_SCR() {
  if (!opt_.ui) return 0;
  return ui::KOM4(*opt_.ui, "Przygotowanie programu do pracy ...");
}

// May run twice, from MFKONIEC and then from the destructor, so each step must bear having nothing
// left to do. The slot behind the process name is not given up here.
void Runtime::shutdown() noexcept {
  // A table that cannot be written out here (a way out after another error,
  // or the end of the runtime) is told, not dropped: the operator learns that
  // its last changes may be missing, with the cause.
  try {
    closeEvery();
  } catch (const std::exception& e) {
    tellCloseFailure(core::errorText(e));
  } catch (...) {
    tellCloseFailure({});
  }
  opened_.clear();
  scopes_.clear();
  // One unlock is enough at any depth, because nested SEMAF_T calls never locked the file again.
  if (semDepth_ > 0 && locks_->semaphore) locks_->semaphore->unlock(0);
  semDepth_ = 0;
  locks_->registry.reset();
  locks_->registrySlot = -1;
}

// Called from noexcept shutdown, so a failure while telling is swallowed too. Without a callback
// or screen the text goes to stderr, passed through P_.
void Runtime::tellCloseFailure(const std::string& cause) noexcept {
  try {
    std::vector<std::string> lines{"Nie udal`o sie` zapisac` zmian przy zamykaniu tabel !"};
    if (!cause.empty()) lines.push_back(cause);
    if (opt_.message || opt_.ui) {
      message(lines);
      return;
    }
    for (const std::string& l : lines) std::fputs(core::P_(l + "\n").c_str(), stderr);
  } catch (...) {
    // nothing is left to tell it with
  }
}

// Never returns normally: it ends with ProgramEnd carrying the code, or with the closing error in
// its place. The tables are closed here first because shutdown would catch that error and merely
// tell it; the error is kept until the locks are released, then rethrown.
void Runtime::MFKONIEC(int code) {
  ended_ = true;
  // a table that cannot be closed (written out) is an error the caller sees
  std::exception_ptr err;
  try {
    closeEvery();
  } catch (...) {
    err = std::current_exception();
  }
  shutdown();
  if (err) std::rethrow_exception(err);
  throw ProgramEnd{code};
}

}  // namespace suite
