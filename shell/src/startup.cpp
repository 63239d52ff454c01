/*
 * Starts the program, runs its menu and guards what options do to open tables. MAIN opens a
 * variable frame, prepareRun declares the shared variables, restores saved parameters over their
 * defaults and loads the lists, and after the operator's login the menu calls runOption for its
 * functions. runOption compares the open tables before and after an option and closes those it
 * left. The variables live in a store under their names, so declarations have to come before the
 * assignments and lookups that use them.
 */
#include "shell/startup.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "shell/absence_list.hpp"
#include "shell/payroll_helpers.hpp"
#include "suite/workstations.hpp"
#include "suite_names.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/menu_engine.hpp"

namespace shell {

using core::Value;

namespace {

// The variable belongs to the frame open at the time of the call: MAIN's, for prepareRun and what
// it calls.
void priv(context::App& app, std::string_view name, Value v = {}) { app.vars.declarePrivate(name) = std::move(v); }
void pub(context::App& app, std::string_view name, Value v) { app.vars.declarePublic(name) = std::move(v); }

Value arrayOf(std::initializer_list<Value> items) { return Value::array(core::Array(items)); }

}  // namespace

void APPSYS(context::App& app) {
  pub(app, "QvrEkran", arrayOf({Value("TFONTEKRAN")}));
  app.ui.console().setTitle(core::P_(kTitle));
}

void TOTAL_POD(context::App& app) {
  app.var("p_numer") = Value(1);
  app.var("QOX_numer") = Value(1);
  app.var("ky_zakres") = Value(1);
  app.var("ky_index") = Value("");
  app.ui.screen().clear(app.ui.drawColor());
  app.ui.screen().setCursor(0, 0);
  ui::READKILL(app.reader, true);
  app.reader.getList().clear();
  app.rt.MAIN_SCR(true);
  ui::ScopedWindow loading(app.ui, app.rt.LAD_SCR());
  app.rt.INICJUJ(!app.rt.FILE_SIEC());
  app.var("QOX_zestaw") = Value(0);
  static const char* const dates[] = {"Data zatrudnienia", "Data urodzenia", "Data 3", "Data 4",
                                      "Data 5",            "Data 6",         "Data 7", "Data 8"};
  for (int i = 0; i < 8; ++i) pub(app, "pi_data_" + std::to_string(i + 1), Value(dates[i]));
  for (int i = 1; i <= 8; ++i) pub(app, "pi_archiw" + std::to_string(i), Value("Archiwum nr " + std::to_string(i)));
}

void createSharedVariables(context::App& app) {
  priv(app, "nazwa_dokumentu", Value(""));
  core::Array rows;
  // At this size setEmphasis reads rows 1 to 12 as on/off pairs for kinds 1 to 6.
  for (int i = 0; i < 13; ++i) rows.push_back(Value::array(2));
  priv(app, "kody_druk", Value::array(std::move(rows)));
  priv(app, "kody_spec", Value::array());
  priv(app, "kody_TRIV", Value::array());
  priv(app, "_kod_b", Value(100));
  priv(app, "kod_obec", Value(""));
  priv(app, "nieob", Value::array());
  priv(app, "tbl_stat", Value::array());
  priv(app, "data_biez");
  priv(app, "selekcja", Value::array());
  priv(app, "SLOWNIK_MNEMO", app.get("len_mnemo"));

  pub(app, "symbol_u_1", Value("   "));
  pub(app, "symb_ua", Value::array());
  pub(app, "symbol_ob", Value("   "));
  pub(app, "symbol_obu", Value(""));
  pub(app, "symbol_ww", Value(0));
  pub(app, "symbol_eta", Value(""));
  pub(app, "symbol_obd", Value(""));

  // Defaults for what ZUNTA_wz may not bring; restoreParameters doesn't insist on that file.
  pub(app, "wz_sl", Value("   "));
  pub(app, "wz_stat", Value(""));
  pub(app, "wz_bezwar", Value(false));
  pub(app, "wz_pict", Value("999.99"));
  pub(app, "wz_nomin", Value("00:00"));
  pub(app, "wz_kalen", Value("  "));
  pub(app, "wz_roz_ur", Value(1));
  pub(app, "wz_czy_pa", Value(false));
  pub(app, "wz_dwietab", Value(2));
  pub(app, "wz_dnizz", Value(""));
  pub(app, "wz_2poz1dz", Value(false));
  pub(app, "wz_zes_str", Value(true));
  pub(app, "_p_wytl", Value(7));
  pub(app, "_p_il_zn", Value(110));
  pub(app, "_p_rozdz", Value(2));
  pub(app, "wz_jubil", Value(20));
  pub(app, "wz_rm_pict", Value("99"));
  pub(app, "wz_rm_2str", Value(false));
  pub(app, "wz_bezp", Value("  "));
}

// The first two files are required, and failing to restore one ends the function before the later
// steps. The results for ZUNTA_wz and for par_prog under MERVO are not looked at, so their absence
// is no error here.
bool restoreParameters(context::App& app) {
  for (const char* required : {"ZUNTA_pd", "ZUNTA_pp"}) {
    if (!app.restore(app.memFile(required))) {
      app.message("Brak pliku " + std::string(required) + std::string(context::App::memExt) + " !", 3);
      return false;
    }
  }
  app.markSaved("_p_*");
  app.markSaved("symbol_*");
  // the presence entry keeps the name saved by WK_OBECNY
  if (core::EMPTY(app.get("symbol_obu"))) app.var("symbol_obu") = Value(kPresenceDefault);
  DEF_TAB_U(app);
  app.restore(app.memFile("ZUNTA_wz"));
  app.markSaved("wz_*");
  app.restore(core::resolvePath(app.currentDir(), std::string("MERVO\\par_prog") + std::string(context::App::memExt)));
  return true;
}

void DEF_TAB_U(context::App& app) {
  const std::string s = app.text("symbol_u_1");
  Value& ua = app.var("symb_ua");
  if (!ua.isArray()) ua = Value::array();
  // Three characters per symbol: ABCDEF gives ABC and DEF, and a rest shorter than three is
  // dropped. Entries are added after those symb_ua already holds.
  const std::size_t rozm = s.size() / 3;
  for (std::size_t i = 0; i < rozm; ++i) ua.arr()->push_back(Value(s.substr(3 * i, 3)));
}

void setEmphasis(context::App& app) {
  Value on(""), off("");
  const Value kody = app.get("kody_druk");
  const double k = app.num("_p_wytl");
  const std::size_t n = kody.isArray() ? kody.arr()->size() : 0;
  // With 13 rows the limit is (13 - 1) / 2 = 6, so kind 7, the default, leaves both sequences
  // empty. Casting before the subtraction keeps an empty table at -0.5 instead of wrapping round.
  if (!(k > (static_cast<double>(n) - 1) / 2) && k >= 1) {
    auto second = [&](std::size_t row) -> Value {
      // Rows count from 1: kind 2 takes row 3 for on and row 4 for off. A row without a second
      // element gives an empty string.
      const Value& r = (*kody.arr())[row - 1];
      return r.isArray() && r.arr()->size() >= 2 ? (*r.arr())[1] : Value("");
    };
    const auto kk = static_cast<std::size_t>(k);
    on = second(2 * kk - 1);
    off = second(2 * kk);
  }
  app.vars.assign("wyr_on", on);
  app.vars.assign("wyr_off", off);
}

// Takes today's day of the month into qoxData's month. For 10 April and a 25th today the result is
// 25 April; for 10 February 2023 and a 31st, adding 21 days gives 3 March, so the end of February
// is returned.
core::Date workingDay(core::Date qoxData, core::Date today) {
  core::Date d = core::addDays(qoxData, core::DAY(today) - core::DAY(qoxData));
  if (core::MONTH(d) != core::MONTH(qoxData) || core::YEAR(d) != core::YEAR(qoxData)) d = core::EOM(qoxData);
  return d;
}

std::string statusEntry(double kodStat, std::string_view nazwa) {
  // Code 5 becomes the digit and two blanks, so names start at the fourth character for codes of
  // one to three digits.
  return core::PADR(core::LTRIM(core::STR(kodStat, 3, 0)), 3) + std::string(nazwa);
}

void TWORZ_TS(context::App& app) {
  if (!app.rt.OPEN_SET_("STATUS", "S")) app.rt.MFKONIEC(kStartFailed);
  Value& tbl = app.var("tbl_stat");
  if (!tbl.isArray()) tbl = Value::array();
  if (dbf::Area* a = app.ws.find("STATUS")) {
    for (a->goTop(); !a->eof(); a->skip()) {
      const Value kod = a->get("kod_stat");
      const Value naz = a->get("nazwa_stat");
      tbl.arr()->push_back(Value(statusEntry(kod.isNumber() ? kod.num() : 0, core::textOr(naz))));
    }
  }
  app.rt.CLOSE_SET_("STATUS");
}

void openSetOrEnd(context::App& app, std::string_view names, std::string_view modes) {
  using namespace std::chrono;
  // The clock is checked after an attempt, so one attempt is made even with openRetry at zero;
  // between attempts the thread sleeps 200 ms.
  const auto until = steady_clock::now() + app.openRetry;
  bool open = false;
  {
    // Opening failures are kept quiet while retrying; the scope ends before the messages below, so
    // those are shown.
    suite::Runtime::QuietOpen quiet(app.rt);
    for (;;) {
      open = app.rt.OPEN_SET_(names, modes);
      if (open || steady_clock::now() >= until) break;
      std::this_thread::sleep_for(milliseconds(200));
    }
  }
  if (open) return;
  // the library tells why, naming the file
  if (app.rt.tellOpenFailure()) app.rt.MFKONIEC(kStartFailed);
  // name the table that cannot be opened: the first one that fails alone
  std::string busy;
  const auto list = splitNames(names);
  for (const auto& t : list) {
    if (!app.rt.OPEN_SET_(t, "S")) {
      busy = t;
      break;
    }
    app.rt.CLOSE_SET_(aliasOf(t));
  }
  // When the tables do open one by one, none can be singled out and the last in the list is named.
  if (busy.empty() && !list.empty()) busy = list.back();
  app.message({"Nie mox`na otworzyc` tabeli " + busy + " !",
               "Tabela jest ux`ywana na wyl`a`cznos`c` na innym stanowisku."},
              5);
  app.rt.MFKONIEC(kStartFailed);
}

core::Value runPublic(context::App& app, std::string_view name, std::span<const core::Value> args) {
  std::vector<Value> a(args.begin(), args.end());
  return expr::call(app.ctx, name, a);
}

void prepareRun(context::App& app) {
  // palette, Polish-letter switch and notes need nothing here
  for (const char* n : {"p_numer", "QOX_pic_na", "QOX_pic_n2", "QOX_pic_im", "QOX_numer", "QOX_zestaw", "ky_zakres",
                        "ky_tab", "ky_index"})
    priv(app, n);
  priv(app, "p_index", Value(1));
  app.rt.NET_INI_("MERVO", false);
  // registered first: a DORVEL that starts now sees this workstation
  if (suite::upgradeRunning(app.rt.root())) {
    app.rt.message({"Trwa aktualizacja bazy danych programem DORVEL.", "Prosze` uruchomic` program po jej zakon`czeniu."});
    app.rt.MFKONIEC(kStartFailed);
  }
  app.rt.INI_FIRM();
  TOTAL_POD(app);
  priv(app, "lok_alfa", Value(true));
  priv(app, "kod_zestawu", Value(0));
  priv(app, "sa_MERVO", Value(core::fileExists(app.currentDir(), "MERVO" + std::string(context::App::memExt))));
  app.ui.console().setTypeahead(53);
  // Defaults first, then the files: restoreParameters writes over variables declared here, and a
  // required file that fails ends the start.
  createSharedVariables(app);
  if (!restoreParameters(app)) app.rt.MFKONIEC(kStartFailed);
  priv(app, "slowakt", app.get("pustykod"));
  priv(app, "glodek", Value(true));
  PRZYP_KODY(app);
  priv(app, "wyr_on");
  priv(app, "wyr_off");
  setEmphasis(app);
  TWORZ_NIEOB(app);
  TWORZ_TS(app);
  const Value qox = app.get("QOX_data");
  // Without a date in QOX_data today serves as both arguments, and the result is today.
  app.var("data_biez") = Value(workingDay(qox.isDate() ? qox.date() : app.today(), app.today()));
  priv(app, "Bazy", arrayOf({Value("MAIN"), Value("DANE_WE")}));
  app.rt.CLOSE_ONLY_("DANEPLAC");
}

namespace {

// The libraries' own tables: the workstation registry's calls close them and
// an option reopens them.
bool libraryTable(const std::string& alias) {
  const std::string a = core::UPPER(alias);
  return a == "RAPORT" || a == "UPR_OPER";
}

bool among(const std::vector<std::string>& list, const std::string& alias) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& a) { return core::UPPER(a) == core::UPPER(alias); });
}

}  // namespace

// Before A, B and after B, C gives C as open and A as closed. open keeps the order of after, and
// runOption walks it backwards when closing.
OptionTables tablesLeft(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  OptionTables out;
  for (const std::string& a : after)
    if (!libraryTable(a) && !among(before, a)) out.open.push_back(a);
  for (const std::string& a : before)
    if (!libraryTable(a) && !among(after, a)) out.closed.push_back(a);
  return out;
}

OptionTables runOption(context::App& app, std::string_view name, std::span<const core::Value> args) {
  const std::vector<std::string> before = app.rt.openAliases();
  try {
    runPublic(app, name, args);
  } catch (const suite::ProgramEnd&) {
    // The program's end passes through untouched; the handler below would close tables and treat
    // it as an option's error.
    throw;
  } catch (...) {
    // the program's end inside the option, whose close failed: the end goes
    // on (the failure is kept for the program to tell), the menu does not
    if (app.rt.ended()) throw suite::ProgramEnd{1};
    const std::vector<std::string> now = app.rt.openAliases();
    // Backwards through the list; here library tables the option opened are closed too, unlike
    // after a normal return.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      if (among(before, *it)) continue;
      // the option's own error is the one told; a table that cannot be
      // closed is kept for the program's end
      app.rt.closeAtScopeEnd(*it, true, true);
    }
    throw;
  }
  OptionTables left = tablesLeft(before, app.rt.openAliases());
  // In a debug build the differences are written to stderr and the assertion stops the program;
  // otherwise the tables left open are closed and the difference goes back to the caller. Tables
  // the option closed are not reopened.
  if (left.empty()) return left;
#ifndef NDEBUG
  auto list = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& a : v) s += (s.empty() ? "" : ", ") + a;
    return s;
  };
  std::string what = "zunta: opcja " + std::string(name);
  if (!left.open.empty()) what += " zostawia otwarte tabele: " + list(left.open) + ";";
  if (!left.closed.empty()) what += " zamyka tabele otwarte przed nia`: " + list(left.closed) + ";";
  std::fputs(core::P_(what + "\n").c_str(), stderr);
  assert(left.empty() && "an option leaves open the tables open before it, and only those");
#endif
  // the next option finds the tables as this one found them
  for (auto it = left.open.rbegin(); it != left.open.rend(); ++it) app.rt.closeAtScopeEnd(*it, true);
  return left;
}

int MAIN(context::App& app) {
  // Opened before prepareRun, so the privates declared there last until MAIN is left.
  vars::Store::Frame frame(app.vars);
  prepareRun(app);
  // the workstation's operator: unknown or with a password, nobody works
  const std::string op = app.rt.operatorName();
  bool in = false;
  {
    // The login uses an empty password and stays quiet about tables, because the reason is sorted
    // out and told below.
    suite::Runtime::QuietOpen quiet(app.rt);
    in = app.rt.login(op, "");
  }
  if (!in) {
    // the operators' table that could not be opened is told as such; held
    // alone elsewhere, it is a workstation working alone
    const suite::OpenFailure& f = app.rt.lastOpenFailure();
    // Failure counts as a table problem just when the last open failure names UPR_OPER, compared
    // without regard to case or outer blanks; otherwise the login itself was refused.
    const bool unopened = f.reason != suite::OpenReason::None && core::UPPER(core::ALLTRIM(f.table)) == "UPR_OPER";
    if (unopened && f.reason == suite::OpenReason::Held && !f.busy && f.share == dbf::Share::Shared)
      app.message(std::vector<std::string>{"Na innym stanowisku trwa praca na wyl`a`cznos`c` !",
                                           "Prosze` spro`bowac` po`z`niej."},
                  5);
    else if (unopened)
      app.rt.tellOpenFailure();
    else
      app.message("Nie mox`na zalogowac` operatora " + op + " !", 3);
    app.rt.MFKONIEC(kStartFailed);
  }
  const ui::MenuTree tree = ui::loadMenu(app.menuFile());
  ui::FEKRAN(app.ui, tree, [&](const std::string& fn, std::span<const Value> args) { runOption(app, fn, args); });
  app.rt.MFKONIEC();
  return 0;
}

}  // namespace shell
