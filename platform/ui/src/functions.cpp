#include "ui/functions.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/picture.hpp"
#include "expr/registry.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/read.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"

namespace ui {

namespace {

using C = expr::CallContext;
using core::Value;

std::string text(const C& c, std::size_t i) { return c.text(i); }
// A screen position or count: a number beyond a million counts as missing.
int whole(const C& c, std::size_t i, int def = 0) {
  const double d = c.number(i, 1e9);
  return d > -1e6 && d < 1e6 ? static_cast<int>(d) : def;
}
// A text, or an array of texts.
Lines lines(const Value& v) {
  Lines out;
  if (v.isString()) out.push_back(v.str());
  else if (v.isArray())
    for (const Value& e : *v.arr()) out.push_back(core::textOr(e));
  return out;
}

// The browse a code block names by its handle; an unknown handle is an error.
Browse& browse(const C& c, std::size_t i) {
  Browse* found = Browse::byHandle(c.integer(i));
  if (!found) throw core::Error(core::ErrorKind::Argument, std::string(c.name()), "no such browse");
  return *found;
}

void addBrowseMove(expr::Registry& r, const char* name, void (*move)(Browse&)) {
  r.add(name, [move](C& c) {
    move(browse(c, 0));
    return Value();
  });
}

}  // namespace

void registerBrowseFunctions(expr::Registry& r) {
  r.add("DBSTABILIZE", [](C& c) { return Value(DBSTABILIZE(browse(c, 0))); });
  addBrowseMove(r, "TBSTRZALKI", TBSTRZALKI);
  r.add("OBS_OBIEKT", [](C& c) { return Value(OBS_OBIEKT(c.integer(0), browse(c, 1))); });
  r.add("IFDELFRESH", [](C& c) { return Value(IFDELFRESH(browse(c, 0))); });
  addBrowseMove(r, "WLEWO", WLEWO);
  addBrowseMove(r, "WPRAWO", WPRAWO);
  addBrowseMove(r, "CTRLWLEWO", CTRLWLEWO);
  addBrowseMove(r, "CTRLWPRAWO", CTRLWPRAWO);
  addBrowseMove(r, "DOPOCZATKU", DOPOCZATKU);
  addBrowseMove(r, "DOKONCA", DOKONCA);
}

void registerScreenFunctions(expr::Registry& r, Ui& ui, Reader& reader) {
  r.add("KOM3", [&ui](C& c) {
    KOM3(ui, lines(c.arg(0)), whole(c, 1), whole(c, 2), c.arg(3).isNumber() ? c.arg(3).num() : 0);
    return Value();
  });
  r.add("KOM4", [&ui](C& c) {
    std::optional<int> row;
    if (c.arg(1).isNumber()) row = whole(c, 1);
    return Value(KOM4(ui, text(c, 0), row));
  });
  r.add("DECYZJA", [&ui](C& c) {
    const bool yes = !c.arg(0).isLogical() || c.arg(0).logical();
    return Value(DECYZJA(ui, yes, text(c, 1), whole(c, 2), whole(c, 3), lines(c.arg(4))));
  });
  r.add("STATLINE", [&ui](C& c) {
    const bool redraw = !c.arg(1).isLogical() || c.arg(1).logical();
    if (c.arg(0).isNumber()) STATLINE(ui, whole(c, 0), redraw);
    else STATLINE(ui, text(c, 0), redraw);
    return Value();
  });
  r.add("_ROZWIN", [&ui](C& c) {
    return Value(ROZWIN_(ui, whole(c, 0, kStyleTitled), whole(c, 1), whole(c, 2), whole(c, 3), whole(c, 4),
                         text(c, 5), whole(c, 6, kSetFull)));
  });
  r.add("ZWIN", [&ui](C& c) {
    ZWIN(ui, whole(c, 0));
    return Value();
  });
  r.add("KOM5", [&ui](C& c) {
    std::optional<int> row, col;
    std::optional<double> time;
    if (c.arg(1).isNumber()) row = whole(c, 1);
    if (c.arg(2).isNumber()) col = whole(c, 2);
    if (c.arg(4).isNumber()) time = c.arg(4).num();
    const std::string title = c.text(3, "Komunikat");
    return Value(KOM5(ui, lines(c.arg(0)), row, col, title, time, whole(c, 5, kSetDialog)));
  });
  r.add("E_INKEY", [&ui](C& c) {
    std::optional<double> wait;
    if (c.arg(0).isNumber()) wait = c.arg(0).num();
    return Value(term::E_INKEY(ui.console(), wait));
  });
  // the picture formatting under its library name: a pure function
  r.add("E_TRANSFOR", [](C& c) { return Value(core::TRANSFORM(c.arg(0), text(c, 1))); }, expr::Access::Stored);
  r.add("K_SET_ZESTAW", [&ui](C& c) { return Value(K_SET_ZESTAW(ui, whole(c, 0))); });
  r.add("UNICHR", [](C& c) { return Value(UNICHR(whole(c, 0, -1))); });
  r.add("READMODAL", [&reader](C&) { return Value(READMODAL(reader)); });
  r.add("READINSERT", [&reader](C& c) {
    std::optional<bool> mode;
    if (c.arg(0).isLogical()) mode = c.arg(0).logical();
    return Value(READINSERT(reader, mode));
  });
  r.add("READKILL", [&reader](C& c) {
    READKILL(reader, !c.arg(0).isLogical() || c.arg(0).logical());
    return Value();
  });
  r.add("RANGECHECK", [&reader](C& c) { return Value(RANGECHECK(reader, c.arg(0), c.arg(1), c.arg(2))); });
  r.add("READVAR", [&reader](C&) { return Value(READVAR(reader)); });
  registerBrowseFunctions(r);
}

}  // namespace ui
