/*
 * Turns the caller's parallel lists into the column catalogue and works out how wide a column
 * prints. buildCatalogue walks the lists by position and hands each description to
 * parseDescriptor, which reads it from left to right. The result feeds naturalWidth, which relies
 * on the parser having refused list number 0. A description that cannot be read ends the whole
 * catalogue with a CatalogueError, so no partial catalogue is returned.
 */
#include "report/columns.hpp"

#include <algorithm>
#include <cctype>

#include "core/strings.hpp"
#include "print/device.hpp"

namespace report {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

[[noreturn]] void bad(std::string_view text, const std::string& why) {
  throw CatalogueError("opis kolumny \"" + std::string(text) + "\": " + why);
}

}  // namespace

// Reads flag, type, width, decimals, quoted picture, ";call" and "$" in that order. The parts
// after the type may be absent. "1n 62;" gives flag set, type N in lower case, width 6, 2 decimals
// and an empty call.
Descriptor parseDescriptor(std::string_view text) {
  Descriptor d;
  if (text.size() < 2) bad(text, "za kro`tki");
  if (text[0] != '0' && text[0] != '1') bad(text, "pierwszy znak nie jest 0 ani 1");
  d.flag = text[0] == '1';
  const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
  if (std::string_view("CNDLS").find(t) == std::string_view::npos) bad(text, "nieznany typ");
  d.type = t;
  d.lowerCase = text[1] != t;
  std::size_t i = 2;
  int width = 0;
  if (i + 1 < text.size() && text[i] == ' ' && digit(text[i + 1])) {
    // a one-digit width after a blank (" 6" in "1n 62;")
    width = text[i + 1] - '0';
    i += 2;
  } else if (i < text.size() && digit(text[i])) {
    width = text[i] - '0';
    ++i;
    // Two digits in a row are one width, so "0N102" is width 10 with 2 decimals, while "0N82"
    // would be width 82. A one-digit width before decimals needs a blank on one side.
    if (i < text.size() && digit(text[i])) width = width * 10 + (text[i++] - '0');
  }
  if (t == 'S') {
    // For S the number picks a value list, counted from 1. The width stays 0 and is found later by
    // naturalWidth from the list's texts.
    if (width == 0) bad(text, "brak numeru listy wartos`ci");
    d.listIndex = width;
  } else {
    d.width = width;
  }
  // i is 3 here only after a single width digit with no blank before it: "0N8 2" skips the blank
  // and reads 2 as decimals. The form with a leading blank has already moved i to 4.
  if (i == 3 && i < text.size() && text[i] == ' ') ++i;  // a one-digit width and a blank
  if (i < text.size() && digit(text[i])) d.decimals = text[i++] - '0';
  std::string_view rest = trimmed(text.substr(std::min(i, text.size())));
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t end = rest.find('"', 1);
    if (end == std::string_view::npos) bad(text, "niezamknie`ty wzorzec");
    d.picture = std::string(rest.substr(1, end - 1));
    rest = trimmed(rest.substr(end + 1));
  }
  // The "$" is taken off the very end before the call is read, so it stands after the call:
  // ";f()$" gives the call "f()" and sets dollar.
  if (!rest.empty() && rest.back() == '$') {
    d.dollar = true;
    rest = trimmed(rest.substr(0, rest.size() - 1));
  }
  if (!rest.empty()) {
    if (rest.front() != ';') bad(text, "nieczytelny koniec \"" + std::string(rest) + "\"");
    d.call = std::string(trimmed(rest.substr(1)));
  }
  // A number needs room for one digit and the point besides its decimals: width 4 with 2 decimals
  // passes, width 3 does not. Width 0 means not given and is not checked.
  if (t == 'N' && d.width > 0 && d.decimals > 0 && d.decimals + 2 > d.width) bad(text, "za dux`o miejsc dziesie`tnych");
  return d;
}

std::vector<Column> buildCatalogue(const core::Value& pola, const core::Value& typy, const core::Value& naglowki,
                                   const core::Value& dzieci) {
  if (!pola.isArray() || !typy.isArray() || !naglowki.isArray())
    throw CatalogueError("katalog kolumn: brak list kolumn, opiso`w lub nagl`o`wko`w");
  const auto& p = *pola.arr();
  const auto& t = *typy.arr();
  const auto& n = *naglowki.arr();
  if (p.size() != t.size() || p.size() != n.size())
    throw CatalogueError("katalog kolumn: listy kolumn, opiso`w i nagl`o`wko`w maja` ro`x`ne dl`ugos`ci");
  // Anything but an array means no table numbers, and the columns keep the default table.
  const core::Array* dz = dzieci.isArray() ? dzieci.arr().get() : nullptr;
  if (dz && dz->size() != p.size()) throw CatalogueError("katalog kolumn: lista tabel kolumn ma inna` dl`ugos`c`");
  std::vector<Column> out;
  out.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::string no = "kolumna " + std::to_string(i + 1) + ": ";
    Column c;
    if (!p[i].isBlock() && !p[i].isString()) throw CatalogueError(no + "brak wartos`ci");
    c.value = p[i];
    if (!t[i].isString()) throw CatalogueError(no + "brak opisu");
    // The parser knows only the text, so its error is thrown again with the column's number in
    // front.
    try {
      c.desc = parseDescriptor(t[i].str());
    } catch (const CatalogueError& e) {
      throw CatalogueError(no + core::errorText(e));
    }
    c.heading = core::textOr(n[i]);
    if (dz) {
      const core::Value& v = (*dz)[i];
      if (!v.isString()) throw CatalogueError(no + "brak numeru tabeli");
      const std::string s = v.str();
      const std::size_t bar = s.find('|');
      // Only the part before the first bar counts: " 12|x" gives table 12. A sign or an empty
      // number is refused.
      const std::string num = core::ALLTRIM(bar == std::string::npos ? s : s.substr(0, bar));
      if (num.empty() || !std::all_of(num.begin(), num.end(), digit))
        throw CatalogueError(no + "zl`y numer tabeli \"" + s + "\"");
      c.table = std::stoi(num);
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The width used when the operator has set none. Dates take 10 whatever the description says. An S
// column takes its longest list text, measured as visible characters rather than stored bytes. A
// picture can only widen the result, and anything still at 0 becomes 10.
int naturalWidth(const Column& c, const core::Value& lists) {
  int w = c.desc.width;
  switch (c.desc.type) {
    case 'D': w = 10; break;
    case 'L': w = std::max(w, 1); break;
    case 'N': if (w == 0) w = 10; break;
    case 'S':
      w = 0;
      if (lists.isArray() && c.desc.listIndex <= static_cast<int>(lists.arr()->size())) {
        const core::Value& l = (*lists.arr())[static_cast<std::size_t>(c.desc.listIndex - 1)];
        if (l.isArray())
          for (const core::Value& e : *l.arr())
            if (e.isString()) w = std::max(w, static_cast<int>(print::Converter().visibleWidth(e.str())));
      }
      break;
    default: break;
  }
  if (!c.desc.picture.empty()) w = std::max(w, static_cast<int>(c.desc.picture.size()));
  if (w == 0) w = 10;
  return w;
}

}  // namespace report
