/*
 * Turns a call's positional arguments into a Request, opens the Composer on it, and prints a
 * finished Definition through the device layer. Both GENERUJ forms meet in the one taking a
 * builder, so a failure while building ends as a message and the caller's work area is selected
 * again. printThrough does its checks (line width, device choice, page length) before DEV_OPEN,
 * since after that point the device also has to be closed. While it prints, run() sends its lines
 * to a LayerSink, which passes them to the device.
 */
#include "report/generuj.hpp"

#include <cctype>
#include <optional>

#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "expr/error.hpp"
#include "print/layer.hpp"
#include "report/composer.hpp"
#include "ui/dialogs.hpp"
#include "vars/store.hpp"

namespace report {

namespace {

using core::Value;

// Positions count from 1, as in the caller's argument list. A position past the end gives the
// shared static nil, so the returned reference stays valid and an omitted argument reads like a
// nil one.
const Value& arg(std::span<const Value> a, std::size_t n) {
  static const Value nil;
  return n >= 1 && n <= a.size() ? a[n - 1] : nil;
}

// A lone value becomes a list of one and nil an empty list, so callers may pass either a scalar or
// an array.
std::vector<Value> list(const Value& v) {
  if (v.isArray()) return *v.arr();
  if (v.isNil()) return {};
  return {v};
}

std::vector<std::string> texts(const Value& v) {
  std::vector<std::string> out;
  for (const Value& e : list(v)) out.push_back(core::textOr(e));
  return out;
}

Value var(expr::Context& ctx, std::string_view name) {
  const Value* v = ctx.vars.find(name);
  return v ? *v : Value();
}

}  // namespace

// An empty text gives the default and a missing dot is added, so "abc" becomes ".abc". After the
// dot, one to four letters or digits are accepted; a lone "." or a five-letter extension throws.
std::string extensionOf(std::string_view given) {
  std::string e = core::ALLTRIM(given);
  if (e.empty()) return ".zst";
  if (e[0] != '.') e = "." + e;
  bool ok = e.size() >= 2 && e.size() <= 5;
  for (std::size_t i = 1; i < e.size(); ++i) ok = ok && std::isalnum(static_cast<unsigned char>(e[i]));
  if (!ok) throw CatalogueError("zl`e rozszerzenie pliko`w definicji \"" + e + "\"");
  return e;
}

void LayerSink::line(std::string_view stored) { d_.DEV_LINIA(Value(stored)); }
void LayerSink::eject() { d_.DEV_EJECT(); }

// Reads everything from the arguments and from variables visible in ctx, and prints nothing. Bad
// input leaves as an exception, which GENERUJ turns into a message.
Request readCall(expr::Context& ctx, dbf::Workspace& ws, std::span<const Value> args) {
  Request r;
  r.catalogue = buildCatalogue(arg(args, 3), arg(args, 4), arg(args, 5), arg(args, 2));
  Source& s = r.source;
  s.area = ws.selected();
  if (!ws.current()) throw CatalogueError("brak wybranej tabeli");
  s.title = core::textOr(arg(args, 1), core::textOr(arg(args, 7)));
  s.orderBlocks = list(arg(args, 8));
  s.orderNames = texts(arg(args, 9));
  // Names are matched to blocks by index, so the list is cut or filled with empty names to the
  // number of blocks: two blocks and one name leave the second name empty. The headings below
  // follow the same rule.
  s.orderNames.resize(s.orderBlocks.size());
  s.listBlocks = list(arg(args, 10));
  s.listHeadings = texts(arg(args, 11));
  s.listHeadings.resize(s.listBlocks.size());
  s.startBlock = arg(args, 12);
  s.endBlock = arg(args, 13);
  s.rowFunction = arg(args, 15);
  s.childFunction = arg(args, 16);
  const Value& child = arg(args, 17);
  // One table name given as text also sets childRows; an array of names does not. A blank text
  // adds no child table.
  if (child.isString() && !core::ALLTRIM(child.str()).empty()) {
    s.childRows = true;
    s.children.push_back({core::ALLTRIM(child.str()), arg(args, 18), arg(args, 19)});
  } else if (child.isArray()) {
    const auto names = texts(child);
    const auto ck = list(arg(args, 18)), mk = list(arg(args, 19));
    // Keys are paired with tables by index in the loop below, so all three lists must have one
    // length before it runs.
    if (ck.size() != names.size() || mk.size() != names.size())
      throw CatalogueError("listy tabel podrze`dnych i ich kluczy maja` ro`x`ne dl`ugos`ci");
    for (std::size_t i = 0; i < names.size(); ++i) s.children.push_back({core::ALLTRIM(names[i]), ck[i], mk[i]});
  }
  s.lists = var(ctx, "T_Glob");
  const Value sub = var(ctx, "mk_dod_tyt");
  if (sub.isString()) s.subtitle = sub.str();
  const Value ext = var(ctx, "extension");
  r.extension = extensionOf(core::textOr(ext));

  const Value& first = arg(args, 14);
  if (first.isString()) {
    const std::string& t = first.str();
    // Column numbers stand in fields of three characters: "  1 12  3" gives 1, 12 and 3. The last
    // field may be shorter. Numbers outside the catalogue are dropped, so with ten columns the 12
    // is passed over.
    for (std::size_t i = 0; i + 1 <= t.size(); i += 3) {
      const double n = core::VAL(t.substr(i, 3)).v;
      if (n >= 1 && n <= static_cast<double>(r.catalogue.size())) r.initial.columns.push_back({static_cast<int>(n), 0, false, {}});
    }
  }
  r.initial.sort = 1;
  return r;
}

// Counts one bar before each column and one after the last: widths 10, 20 and 8 give 38 + 4 = 42.
// The definition is completed first, on a copy, and def stays as it was.
int printedWidth(const Definition& def, const std::vector<Column>& catalogue, const core::Value& lists) {
  const Definition full = completed(def, catalogue, lists);
  int w = static_cast<int>(full.columns.size()) + 1;  // the bars
  for (const ChosenColumn& c : full.columns) w += c.width;
  return w;
}

// Asks only when the line length is known and exceeded: width 130 on a line of 80 asks, while a
// line of 0 or less passes without a question.
bool printAnyway(ui::Ui& ui, int width, int line) {
  return line <= 0 || width <= line ||
         ui::DECYZJA(ui, false, "Drukowac` mimo to ?", 0, 0,
                     {"Wydruk ma szerokos`c` " + std::to_string(width) + " znako`w,",
                      "a wiersz strony " + std::to_string(line) + " znako`w."});
}

// False means that the operator turned back, the page was too short, the run failed or DEV_CLOSE
// reported false. A preview skips both the width question and the device choice.
bool printThrough(Host& host, const Request& req, const Definition& def, bool preview) {
  print::DeviceLayer& d = host.device;
  if (!preview && host.ui) {
    // wider than the page's line: the clerk goes on or back
    const Value il = var(host.ctx, "_p_il_zn");
    const int page = il.isNumber() ? static_cast<int>(il.num()) : 0;
    // Stays 0 when the definition cannot be completed, so no width question is asked here and the
    // failure is left to the later steps.
    int width = 0;
    try {
      width = printedWidth(def, req.catalogue, req.source.lists);
    } catch (const CatalogueError&) {
    }
    if (!printAnyway(*host.ui, width, page)) return false;
  }
  // Lives until the function returns, so the private variable that sends a preview to the screen
  // stays in force through DEV_OPEN, the run and DEV_CLOSE.
  std::optional<vars::Store::Frame> frame;
  if (preview) {
    frame.emplace(host.ctx.vars);
    host.ctx.vars.declarePrivate("urzadzenie") = Value(static_cast<int>(print::Target::Screen));
  } else if (!d.WYB_URZ()) {
    return false;
  }
  // a page too short for the heading, a row and the closing lines: nothing
  // is opened or printed
  const Value pl = var(host.ctx, "p_licz_wie");
  // The device's own page length goes first, then p_licz_wie. With neither, page is 0 and the
  // length check is skipped.
  const int page = d.pageLines() > 0 ? d.pageLines() : pl.isNumber() ? static_cast<int>(pl.num()) : 0;
  if (page > 0) {
    int least = 0;
    try {
      Env env{host.ctx, host.ws, nullptr};
      least = leastPageLength(env, req.catalogue, req.source, def);
    } catch (const core::Error&) {
      // the run tells what fails
    }
    // After a failed calculation least is still 0, so this test passes and the run goes ahead.
    if (page < least) {
      if (host.message) host.message(pageTooShort(least, page));
      return false;
    }
  }
  bool ok = expr::sequence([&] {
    d.DEV_OPEN();
    const Value pl = var(host.ctx, "p_licz_wie");
    Layout lay;
    lay.pageLength = pl.isNumber() ? static_cast<int>(pl.num()) : 0;
    const Value g = var(host.ctx, "p_graf");
    lay.graphic = !g.isLogical() || g.logical();
    Env env{host.ctx, host.ws, host.ui};
    LayerSink sink(d);
    try {
      run(env, req.catalogue, req.source, def, lay, sink);
      // The last page is ended like every other: the next job starts on a
      // fresh sheet, and the preview shows the page's end line.
      d.DEV_EJECT();
    } catch (const core::Error& e) {
      // Closed here because the Break skips the DEV_CLOSE at the end of the function, which is
      // reached only after a successful run.
      d.DEV_CLOSE();
      if (host.message) host.message({"Zestawienie nie zostal`o wykonane:", core::errorText(e)});
      throw expr::Break();
    }
  });
  if (!ok) return false;
  return d.DEV_CLOSE();
}

void GENERUJ(Host& host, std::span<const Value> args) {
  // The arguments are read inside the builder, not before the call, so that an exception from
  // readCall falls within the other overload's try.
  GENERUJ(host, [&] { return readCall(host.ctx, host.ws, args); });
}

void GENERUJ(Host& host, const std::function<Request()>& build) {
  // Building the request and composing may both change the selected area; it is put back after a
  // failure and after the composer alike.
  const int selected = host.ws.selected();
  Request req;
  try {
    req = build();
    host.ws.setSelected(req.source.area);
    if (!host.ws.current()) throw CatalogueError("brak wybranej tabeli");
  } catch (const std::exception& e) {
    host.ws.setSelected(selected);
    if (host.message) host.message({"Zestawienie nie mox`e byc` wykonane:", core::errorText(e)});
    return;
  }
  if (host.ui) Composer(host, req).run();
  host.ws.setSelected(selected);
}

}  // namespace report
