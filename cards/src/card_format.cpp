/*
 * Turns numbers into card cells, evaluates a formula column for a month and restores saved
 * settings from a file into program variables. PODMIEN_ALG rewrites a formula for one day;
 * WYK_SUMY evaluates the result and passes the value to cellText, which formats it through
 * WG_FORMATU or leaves the cell blank. WYK_SUMY takes its input from the current records of EW_DEF
 * and EW_DEF_P and from program variables, and leaves its texts in the array named by _naz.
 * registerCardFormats offers four of these functions to the expression registry.
 */
#include "cards/card_format.hpp"

#include <cerrno>
#include <filesystem>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "context/app.hpp"
#include "suite/company.hpp"
#include "suite/services.hpp"
#include "vars/memfile.hpp"
#include "vars/oldmem.hpp"

namespace cards {

using core::Value;

namespace {

std::string trimmed(std::string_view s) { return core::ALLTRIM(s); }

}  // namespace

std::size_t columnWidth(std::string_view format, std::string_view heading) {
  return std::max(trimmed(format).size(), trimmed(heading).size());
}

// A colon in the format makes value a count of minutes: the characters before it set the width of
// the hours, those after it the width of the minutes. Under "99:99", 125 gives 2 hours and 5
// minutes, while 6000 gives 100 hours, which do not fit in two characters and print as "**".
// Without a colon the format is a TRANSFORM picture.
std::string WG_FORMATU(double value, std::string_view format, std::string_view heading) {
  const std::string f(format);
  const std::size_t p = f.find(':');
  std::string text;
  if (p == std::string::npos) {
    text = core::TRANSFORM(Value(value), f);
  } else {
    const long hw = static_cast<long>(p), mw = static_cast<long>(f.size() - p - 1);
    // whole minutes first, so that 59.6 minutes never print as ":60"
    const double minutes = core::ROUND(value, 0);
    const double h = core::INT(minutes / 60);
    const std::string hours = core::formatFixed(h, 0);
    text = (static_cast<long>(hours.size()) > hw ? std::string(static_cast<std::size_t>(hw), '*') : core::PADL(hours, hw)) +
           ":" + suite::STRZER(minutes - h * 60, static_cast<int>(mw));
  }
  // The width is never below the text's own, so PADL only adds blanks on the left and cuts
  // nothing.
  const std::size_t width = std::max(text.size(), trimmed(heading).size());
  return core::PADL(text, static_cast<long>(width));
}

std::string cellText(double value, std::string_view format, std::string_view heading) {
  // Zero and negative values both come out as blanks, as wide as the column.
  if (value > 0) return WG_FORMATU(value, trimmed(format), heading);
  return std::string(columnWidth(format, heading), ' ');
}

std::string PODMIEN_ALG(std::string_view formula, int day, std::string_view variant) {
  std::string out;
  std::string_view rest = formula;
  const std::string index = std::string(variant) + "[" + std::to_string(day) + "]";
  // Each capital X starts a code of three characters, or fewer at the end of the text, and the
  // index goes after it: on day 5 with variant N, "X01+X02" becomes "X01N[5]+X02N[5]". A capital X
  // used for anything else in a formula would be treated the same way. The search resumes behind
  // the copied code, so inserted text is never scanned.
  for (std::size_t p = rest.find('X'); p != std::string_view::npos; p = rest.find('X')) {
    out += rest.substr(0, p);
    const std::size_t n = std::min<std::size_t>(3, rest.size() - p);
    out += rest.substr(p, n);
    out += index;
    rest.remove_prefix(p + n);
  }
  out += rest;
  return out;
}

std::string damagedSettingsText(std::string_view file) {
  return "Plik ustawien` modul`u zasil`ko`w " + std::string(file) + " jest uszkodzony !";
}

Settings ZCZYT_ZSX(context::App& app) {
  const std::filesystem::path file = std::filesystem::path(app.text("_path_spec")) / "zas.zus";
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined counts as Missing
  // too.
  if (!std::filesystem::is_regular_file(file, ec)) return Settings::Missing;
  std::vector<vars::MemVar> stored;
  try {
    std::string bytes;
    if (core::fio::readAll(file.c_str(), bytes) != 0) throw core::IoError("read", file.string(), errno ? errno : EIO);
    // the program's own format starts with its signature; anything else was
    // written by the module in the old format
    if (bytes.rfind("ZNMEMXPF", 0) == 0)
      stored = vars::decodeMemFile(bytes, file.string());
    else
      stored = vars::readOldMem(bytes, file.string());
  } catch (const core::Error& e) {
    // a file that cannot be read is told as such, never as damaged
    app.message(e.cause() == core::Cause::Damaged ? damagedSettingsText(file.filename().string()) : core::errorText(e),
                3);
    return Settings::Damaged;
  }
  // Reached only when the whole file was decoded, so a failure above leaves the variables
  // untouched.
  for (const vars::MemVar& v : stored) {
    // only what the caller created; a text of the old format carries its
    // terminating byte
    if (!app.vars.exists(v.name)) continue;
    Value val = v.value;
    if (val.isString()) {
      std::string t = val.str();
      while (!t.empty() && t.back() == '\0') t.pop_back();
      val = Value(t);
    }
    app.vars.assign(v.name, val);
  }
  return Settings::Restored;
}

// Called by the cards' own code only; no stored text needs them.
bool WYK_SUMY(context::App& app) {
  dbf::Area* def = app.ws.find("EW_DEF");
  dbf::Area* layout = app.ws.find("EW_DEF_P");
  // The result is true on failure, and having no current record in either table counts as one.
  if (!def || !layout || def->eof() || layout->eof()) return true;
  std::string variant = core::TRIM(layout->text("czy_dzien"));
  if (variant.empty()) variant = "N";
  const std::string algorytm = def->text("algorytm"), format = core::ALLTRIM(layout->text("f_mies")),
                    heading = layout->text("n_mies");
  const std::vector<std::string> lines =
      core::UPPER(core::LEFT(core::LTRIM(algorytm), 3)) == "NOM"
          ? std::vector<std::string>{"Na wydruku ewidencji miesie`cznej", "nie nalex`y ustawiac` jako kolumn",
                                     "godzin i dni nominalnych.", "Wyzeruj ich kolejnos`c` w definicji."}
          : std::vector<std::string>{"Bl`e`dnie zdefiniowany algorytm dla danej: " + def->text("kod"),
                                     "(" + core::ALLTRIM(def->text("nazwa")) + ")"};
  // the formula reads the other columns' day arrays and the day number `i`
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("i");
  const std::string name = app.text("_naz");
  if (!app.vars.find(name)) return true;
  std::vector<Value> texts(32, Value(""));
  double total = 0;
  bool failed = false;
  for (int i = 1; i <= 31 && !failed; ++i) {
    app.vars.assign("i", Value(i));
    // The day number is part of the text, so the formula is rewritten for each day.
    const std::string text = PODMIEN_ALG(algorytm, i, variant);
    double value = 0;
    if (!text.empty()) {
      try {
        const Value v = expr::Expr::stored(text).eval(app.ctx);
        if (!v.isNumber()) throw core::TypeError("WYK_SUMY", "not a number");
        value = v.num();
      } catch (const core::Error&) {
        app.message(lines, 3);
        // Ends the loop after this day; its cell is still written, from zero, and so comes out
        // blank.
        failed = true;
        value = 0;
      }
    }
    total += value;
    texts[static_cast<std::size_t>(i - 1)] = Value(cellText(value, format, heading));
  }
  texts[31] = Value(cellText(total, format, heading));
  // elements past the computed days stay as they were
  Value* days = app.vars.find(name);
  if (!days->isArray()) *days = Value::array();
  if (days->arr()->size() < 32) days->arr()->resize(32, Value(""));
  for (std::size_t k = 0; k < 32; ++k)
    if (!failed || k < 31) (*days->arr())[k] = texts[k];
  return failed;
}

void registerCardFormats(context::App& app) {
  using C = expr::CallContext;
  app.registry.add("WG_FORMATU", [&app](C& c) {
    dbf::Area* p = app.ws.find("EW_DEF_P");
    const std::string heading = p && !p->eof() ? p->text("n_mies") : std::string();
    return Value(WG_FORMATU(c.number(0), c.text(1), heading));
  }, expr::Access::ProgramOnly);
  app.registry.add("PODMIEN_ALG", [](C& c) {
    return Value(PODMIEN_ALG(c.text(0), c.integer(1), c.text(2)));
  }, expr::Access::ProgramOnly);
  app.registry.add("WYK_SUMY", [&app](C&) { return Value(WYK_SUMY(app)); }, expr::Access::ProgramOnly);
  app.registry.add("ZCZYT_ZSX", [&app](C&) {
    // An expression gets an empty value whatever the outcome; a damaged file has already been
    // reported by message.
    ZCZYT_ZSX(app);
    return Value();
  }, expr::Access::ProgramOnly);
}

}  // namespace cards
