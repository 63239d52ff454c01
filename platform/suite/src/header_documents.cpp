#include "suite/header_documents.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "expr/error.hpp"
#include "print/layer.hpp"
#include "suite/runtime.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/progress.hpp"

namespace suite {

namespace fs = std::filesystem;

namespace {

std::string var(Runtime& rt, std::string_view name) {
  const core::Value* v = rt.vars().find(name);
  return v ? core::textOr(*v) : std::string();
}

bool endsWithDok(const std::string& name) {
  return name.size() > 4 && core::LOWER(name.substr(name.size() - 4)) == ".dok";
}

// The file of a document name in dir, found without regard to case.
fs::path findIn(const fs::path& dir, const std::string& file) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (core::LOWER(e.path().filename().string()) == core::LOWER(file)) return e.path();
  return dir / file;
}

}  // namespace

std::string defaultDocument(std::string_view kind) { return "NAGL_" + core::ALLTRIM(std::string(kind)); }

std::string HeaderDocuments::DAJ_NAG_K(std::string_view kind) {
  const fs::path dir = var(rt_, "_path_kadr");
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string f = e.path().filename().string();
    if (e.is_regular_file() && endsWithDok(f)) names.push_back(f.substr(0, f.size() - 4));
  }
  std::sort(names.begin(), names.end());
  if (names.empty() || !rt_.ui()) return {};
  std::vector<std::string> items{"Bez dokumentu nagl`o`wkowego"};
  items.insert(items.end(), names.begin(), names.end());
  ui::MenuOptions o;
  o.title = "Dokument nagl`o`wkowy";
  const std::string own = core::LOWER(defaultDocument(kind));
  for (std::size_t i = 0; i < names.size(); ++i)
    if (core::LOWER(names[i]) == own) o.first = static_cast<int>(i) + 2;
  // the list reads the keys; the screen names them (the arrows left and
  // right do nothing here and are not named)
  ui::Screen screen(*rt_.ui());
  ui::choiceKeys(screen.keys());
  screen.showStatus();
  const int k = ui::MENU(*rt_.ui(), items, o);
  return k >= 2 ? names[static_cast<std::size_t>(k - 2)] : std::string();
}

bool HeaderDocuments::PRZYG_DOKI(bool) {
  pages_.clear();
  const std::string dir = var(rt_, "_path_kadr");
  const std::string full = core::ALLTRIM(var(rt_, "nazwa_pliku"));
  std::string name;
  if (full.size() > dir.size() && core::LOWER(full.substr(0, dir.size())) == core::LOWER(dir))
    name = full.substr(dir.size());
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos ||
      !endsWithDok(name)) {
    rt_.message({"Niedozwolona nazwa dokumentu nagl`o`wkowego:", full});
    return false;
  }
  std::string text;
  if (core::fio::readAll(findIn(dir, name).c_str(), text) != 0) {
    rt_.message({"Brak dokumentu nagl`o`wkowego:", full});
    return false;
  }
  pages_.assign(1, {});
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // a form feed ends the page; blanks about it make no line
    std::size_t from = 0;
    for (bool first = true;; first = false) {
      const std::size_t ff = line.find('\f', from);
      const std::string piece = line.substr(from, ff == std::string::npos ? ff : ff - from);
      if (!first) pages_.emplace_back();
      if (!piece.empty() || (first && ff == std::string::npos)) pages_.back().push_back(filledIn(piece));
      if (ff == std::string::npos) break;
      from = ff + 1;
    }
  }
  return true;
}

std::string HeaderDocuments::filledIn(const std::string& line) {
  expr::Context& ctx = rt_.context();
  std::string out;
  // the document's own text: a tab goes to the next column of eight, other
  // control characters are not printed
  auto text = [&out](std::string_view t) {
    for (const char c : t) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == '\t') {
        do out += ' ';
        while (core::displayWidth(out) % 8 != 0);
      } else if (u >= 0x20 && u != 0x7F) {
        out += c;
      }
    }
  };
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = line.find("{{", at);
    const std::size_t close = open == std::string::npos ? open : line.find("}}", open + 2);
    if (close == std::string::npos) {
      text(std::string_view(line).substr(at));
      break;
    }
    text(std::string_view(line).substr(at, open - at));
    std::string value = "???";
    try {
      expr::RestrictedScope restricted(ctx);
      const core::Value v = expr::evaluate(ctx, line.substr(open + 2, close - open - 2));
      if (v.isString()) value = v.str();
      else if (v.isNumber()) value = core::ALLTRIM(core::STR(v.num()));
      else if (v.isDate()) value = core::DTOC(v.date());
      else if (v.isLogical()) value = v.logical() ? "T" : "N";
    } catch (const core::Error&) {
    }
    out += value;
    at = close + 2;
  }
  return out;
}

std::string HeaderDocuments::DRUKUJ_D() {
  try {
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      if (p) rt_.device().DEV_EJECT();
      for (const auto& l : pages_[p]) rt_.device().DEV_LINIA(core::Value(l));
    }
  } catch (const expr::Break&) {
    return "T";
  }
  if (rt_.ui() && ui::PRZERWANIE(*rt_.ui())) return "T";
  return " ";
}

void registerHeaderDocumentFunctions(Runtime& rt) {
  using C = expr::CallContext;
  auto docs = std::make_shared<HeaderDocuments>(rt);
  const auto P = expr::Access::ProgramOnly;
  rt.registry().add("DAJ_NAG_K", [docs](C& c) {
    return core::Value(docs->DAJ_NAG_K(c.text(0)));
  }, P);
  rt.registry().add("PRZYG_DOKI", [docs](C& c) {
    return core::Value(docs->PRZYG_DOKI(c.arg(0).isLogical() && c.arg(0).logical()));
  }, P);
  rt.registry().add("DRUKUJ_D", [docs](C&) { return core::Value(docs->DRUKUJ_D()); }, P);
}

}  // namespace suite
