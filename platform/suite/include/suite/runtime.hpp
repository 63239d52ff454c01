// The per-process runtime of the suite's programs and the screen library's
// table services as the programs call them: table sets over the catalogue,
// locks, the suite semaphore, the workstation registry, operator rights and
// the start-up and end services. One Runtime per process; no globals.
#pragma once

#include <chrono>
#include <exception>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "expr/registry.hpp"
#include "suite/catalogue.hpp"
#include "suite/settings.hpp"
#include "vars/store.hpp"

namespace print {
class DeviceLayer;
}
namespace ui {
class Ui;
}

namespace suite {

// Thrown by MFKONIEC after everything is closed; the program's main catches
// it and returns code.
struct ProgramEnd {
  int code = 0;
};

// A message box of one or more lines (the screen layer's KOM3).
using MessageFn = std::function<void(const std::vector<std::string>& lines)>;

// The right of an operator to one object (SPR_UPRAW): operator, object code, kind.
using ObjectRightsFn = std::function<bool(const std::string& op, const std::string& object, const std::string& kind)>;

struct RuntimeOptions {
  std::filesystem::path root;              // suite root
  std::filesystem::path settingsDir;       // empty: defaultSettingsDir()
  std::string settingsFile = kSettingsFiles[0];
  ui::Ui* ui = nullptr;                    // screen for messages and the start-up screens
  std::string title;                       // the program's title on the main screen
  MessageFn message;                       // overrides the screen's message box
  ObjectRightsFn objectRights;             // none: every object allowed
  std::chrono::milliseconds recLockRetry{100};    // _REC_LOCK tries this long
  std::chrono::milliseconds semaphoreWait{60000}; // SEMAF_T(.T.)
  std::chrono::milliseconds semaphoreTry{2000};   // SEMAF_T(.F.)
  std::optional<core::Date> workingDate;   // QOX_data; default today
  int mainConst = 0;                       // main_const; 0: MAIN's columns before its SL_ columns
  std::string hrDir = "ZUNTA\\";           // _path_kadr below the root
  std::string specDir = "SPEC\\";          // _path_spec below the root
};

// Saved state of one table for ZAP_OBSZAR / ODTW_OBSZAR.
struct AreaSnapshot {
  int selected = 0;    // area selected when saved
  std::string alias;   // the table saved
  int order = 0;
  std::uint32_t recno = 0;
};

// Why a table could not be opened.
enum class OpenReason {
  None,
  NotCatalogued,  // the name is not in the catalogue
  Missing,        // the table's file does not exist
  Held,           // another workstation holds it (exclusive, or open when exclusive was asked)
  Damaged,        // the table or its index is not what it should be
  Io,             // the file cannot be read or written
  Refused,        // the catalogue leads out of the suite tree or holds a forbidden key
  Other,
};

struct OpenFailure {
  OpenReason reason = OpenReason::None;
  std::string table;   // the name asked for
  std::string file;    // the file concerned, when known
  std::string detail;  // the error as raised (for logs and tests)
  std::string told;    // the operator's text of the error raised, when one was
  core::Cause cause = core::Cause::OtherIo;  // of an I/O failure
  int errnum = 0;                            // the system's error number, when known
  dbf::Share share = dbf::Share::Shared;     // as asked
  // Held: the wait for one of the file's locks ran out (another process in
  // the middle of opening or closing it, or holding that lock), rather than
  // the file being open alone elsewhere.
  bool busy = false;
};

// The standard message of a failed open: the table, then why, naming the file.
std::vector<std::string> openFailureText(const OpenFailure& f);
// The standard message of a file that could not be read or written, naming
// the file the error names (else the error's own text).
std::string ioFailureText(const std::exception& e);

class Runtime {
public:
  explicit Runtime(RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  dbf::Workspace& workspace() { return ws_; }
  vars::Store& vars() { return vars_; }
  // The function registry (built-ins and the suite's calls are registered)
  // and the evaluation context over the work areas and variables.
  expr::Registry& registry() { return registry_; }
  expr::Context& context() { return ctx_; }
  ui::Ui* ui() const { return opt_.ui; }
  Catalogue& catalogue() { return catalogue_; }
  const WorkstationSettings& settings() const { return settings_; }
  const std::filesystem::path& root() const { return opt_.root; }
  // The print device of the process (the device layer's calls and state).
  print::DeviceLayer& device();
  void message(const std::vector<std::string>& lines) const;

  // ---- table sets
  // "A | B | C" with one letter per table ("S", "s" shared, "E" exclusive;
  // a missing letter is "S", surplus letters are ignored). All or nothing: on
  // failure the tables opened by the call are closed and the selected area is
  // as before. On success the first table of the set is selected. A table
  // already open in the same mode is left as it is.
  // A failure is told to the operator in the standard message (unless a
  // QuietOpen is in force) and kept for lastOpenFailure().
  bool OPEN_SET_(std::string_view names, std::string_view modes);
  // Why the latest OPEN_SET_ or REINDEKS failed; reason None after a success.
  const OpenFailure& lastOpenFailure() const { return openFailure_; }
  // Shows the standard message of the latest failure; false when there is none.
  bool tellOpenFailure() const;
  // A table of a set that could not be closed (its changes perhaps not all
  // written): the reason is kept for lastCloseFailure() and told in the
  // standard message.
  void closeFailed(std::string_view table, const std::exception& e);
  const OpenFailure& lastCloseFailure() const { return closeFailure_; }
  // Every table that could not be closed since the runtime began, told or
  // not (a close behind another error, the end's close), in order: the
  // program's end says them, since their last changes may be missing.
  const std::vector<OpenFailure>& closeFailures() const { return closeFailures_; }
  // The standard message of a close that failed: "Nie mox`na zamkna`c`
  // tabeli X !", then why, naming the file.
  static std::vector<std::string> closeFailureText(const OpenFailure& f);
  // While one lives, failed opens are not told (the caller tries again and
  // tells the reason itself).
  class QuietOpen {
  public:
    explicit QuietOpen(Runtime& rt) : rt_(rt) { ++rt_.quietOpen_; }
    ~QuietOpen() { --rt_.quietOpen_; }
    QuietOpen(const QuietOpen&) = delete;
    QuietOpen& operator=(const QuietOpen&) = delete;

  private:
    Runtime& rt_;
  };
  bool OPEN_(std::string_view names, std::string_view modes) { return OPEN_SET_(names, modes); }
  // Closes that table and every table opened after it. A table that cannot
  // be closed is closed all the same (its file let go, kept in
  // closeFailures()); the rest are closed, then the first failure is thrown.
  void CLOSE_SET_(std::string_view alias);
  void CLOSE_ONLY_(std::string_view alias);
  // CLOSE_SET_ (CLOSE_ONLY_ with only) at the end of a scope: never throws. A
  // close that fails is told, naming the table that failed (see
  // closeFailureText), unless quiet, by default while another exception is
  // on its way; told or not, it is kept in closeFailures().
  void closeAtScopeEnd(std::string_view alias, bool only = false,
                       bool quiet = std::uncaught_exceptions() > 0) noexcept;
  // Filter on the selected table; "" or blanks remove it. False when the text
  // does not compile or no table is selected.
  bool CMFILTER(std::string_view text);
  bool TEST_OPEN_(std::string_view alias) const;
  // How many tables of table sets are open, and their aliases in opening order.
  std::size_t openSetCount() const { return opened_.size(); }
  std::vector<std::string> openSetAliases() const;
  // The alias of every open work area (table sets' or not), in area order.
  std::vector<std::string> openAliases() const;
  bool TEST_ALIAS_(std::string_view alias) const { return TEST_OPEN_(alias); }
  // Automatic opening of production indexes; returns the previous setting.
  bool CMXAUTOOPEN(std::optional<bool> on = std::nullopt);
  // The index driver's sharing setting: kept and returned (indexes follow
  // their table's open mode).
  int CMXAUTOSHARE(std::optional<int> mode = std::nullopt);
  // Scope of the controlling order: 0 top, 1 bottom; NIL clears that bound.
  void CMXSETSCOPE(int which, const core::Value& key);
  std::uint64_t CMXKEYCOUNT();
  // The state of a table (by alias; the selected one when empty).
  AreaSnapshot ZAP_OBSZAR(std::string_view alias = {}) const;
  void ODTW_OBSZAR(const AreaSnapshot& s);
  // The current record of the selected table as {name, value} pairs, and back
  // by field name (fields the table lacks are skipped).
  core::Value READ_REKORD() const;
  void WRITE_REKORD(const core::Value& record);
  // Appends every record of a table file to the selected table by field name.
  void APPE_FROM(std::string_view file);

  // ---- upgrade access (one file at a time, outside the table sets)
  bool DB_OPEN_(std::string_view file, const core::Value& shared = {}, std::string_view alias = {});
  void DB_CLOSE_(std::string_view alias);

  // ---- catalogue
  bool ADD_DBF_(std::string_view name, std::string_view alias, double priority, std::string_view indexNames,
                std::string_view indexKeys, int pathNumber);
  bool DEL_DBF_(std::string_view name);
  std::uint32_t BASE_NUMBER_(std::string_view name);
  // Directory of the table with that catalogue number, ending with "/";
  // the suite root when unknown.
  std::string PATH_TO_DBF_(std::uint32_t number);
  // The catalogue's directory text of a table by name ("ZUNTA\"), "" for the root.
  std::string PATH_TO_DBF_(std::string_view name);
  bool BASE_EXIST_(std::string_view name);
  // Tag name of index n (1-based) of a table; "" when there is none.
  std::string INDEX_NAME_(std::string_view table, int n);
  int INDEX_COUNT_(std::string_view table);
  // Rebuilds the production index of `name` from the catalogue keys.
  bool REINDEKS(bool a, bool b, bool c, std::string_view name, std::string_view name2 = {});
  // A name unique among the live processes sharing the suite root ("QP0003").
  std::string NAZWA_PROCESU();

  // ---- locks
  bool REC_LOCK_(std::optional<std::uint32_t> recno = std::nullopt);
  bool APPE_BLAN_();
  void DB_UNLOCK_(int how = 0);
  bool FILE_LOCK_();
  bool SEMAF_T(bool batch);
  void SEMAF_F(bool = false);
  bool semaphoreHeld() const { return semDepth_ > 0; }

  // ---- workstation registry
  // exclusive false: registers this process for shared work, returns 0;
  // true: the number of other registered processes. Both close RAPORT and UPR_OPER.
  int NET_INI_(std::string_view key, bool exclusive);
  bool FILE_SIEC() const;

  // ---- rights
  // Log-in: true when the operator exists and the password matches (a blank
  // stored password takes any). An empty operator table admits anyone at level 3.
  bool login(std::string_view op, std::string_view password);
  // Stores a salted hash of the password for the operator (throws when the
  // operator is unknown or the password field cannot hold the hash).
  void setPassword(std::string_view op, std::string_view password);
  const std::string& operatorName() const { return operator_; }
  int QOXUPRAWN() const { return level_; }
  bool BLOKADA(int level, std::optional<std::string> message = std::nullopt);
  bool SPR_UPRAW(std::string_view object, std::string_view kind, const core::Value& = {});
  // Appends an entry to the action log RAPORT (opened for the call when it is
  // not open); false when the log cannot be written.
  bool RAPORT(int code, std::string_view text);

  // ---- start-up and end
  // Employer set-up: creates the library variables (_path_kadr, _path_spec,
  // _path_inst, QOX_data, QOX_alfa, len_mnemo, pustykod, PustyKod, main_const,
  // p_status, len_slow, tab_mies) as publics. main_const comes from MAIN's
  // structure unless the options give it.
  void INI_FIRM();
  void INICJUJ(bool standalone);
  // Main screen background and the start-up window (its handle for ZWIN);
  // without a screen they do nothing and LAD_SCR gives 0.
  void MAIN_SCR(bool full = true);
  int LAD_SCR();
  bool standalone() const { return standalone_; }
  // Closes every table, leaves the registry and throws ProgramEnd; when a
  // table cannot be closed (its changes not written) the close's exception
  // is thrown instead, after everything else is released (each table that
  // failed is kept in closeFailures()).
  [[noreturn]] void MFKONIEC(int code = 0);
  // The same without the throw (destructor, the way out after another
  // error); a table that cannot be closed is told to the operator (the
  // runtime's message, or the error stream without a screen).
  void shutdown() noexcept;
  // True once MFKONIEC ran: nothing is open any more.
  bool ended() const { return ended_; }

private:
  void tellCloseFailure(const std::string& cause) noexcept;
  int mainColumnsBeforeLinks();
  struct OpenRec {
    std::string alias;
    int area;
  };
  dbf::Area* selectedArea();
  dbf::Area& openCatalogued(const CatalogueEntry& e, dbf::Share share);
  void rebuildIndex(dbf::Area& a, const CatalogueEntry& e);
  bool reindexRequested(const std::string& name);
  void clearReindexRequest(const std::string& name);
  void closeArea(int area);
  std::string lockPath(const char* name) const;

  void registerFunctions();
  // Keeps why opening `table` (file, when known) failed, and tells it.
  void openFailed(std::string_view table, const std::string& file, const std::exception& e,
                  dbf::Share share = dbf::Share::Shared);
  void openFailed(OpenFailure f);

  RuntimeOptions opt_;
  dbf::Workspace ws_;
  vars::Store vars_;
  expr::Registry registry_;
  expr::Context ctx_{vars_, registry_, &ws_, &ws_.tableFunctions()};
  Catalogue catalogue_;
  WorkstationSettings settings_;
  std::vector<OpenRec> opened_;  // tables of table sets, in opening order
  bool autoOpen_ = true;
  int autoShare_ = 0;
  std::map<int, std::pair<core::Value, core::Value>> scopes_;  // CMXSETSCOPE bounds per area

  struct Locks;
  std::unique_ptr<Locks> locks_;
  int semDepth_ = 0;
  std::string processName_;

  std::unique_ptr<print::DeviceLayer> device_;
  std::string operator_;
  int level_ = 0;
  bool standalone_ = false;
  OpenFailure openFailure_, closeFailure_;
  std::vector<OpenFailure> closeFailures_;
  // Keeps a failed close of the table (lastCloseFailure, closeFailures).
  void keepCloseFailure(std::string_view table, const std::exception& e) noexcept;
  // Closes every open table, each whatever the others do; throws the first
  // failure.
  void closeEvery();
  int quietOpen_ = 0;
  bool ended_ = false;
};

// Password hashing (salted, slow): the stored form and its check.
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

}  // namespace suite
