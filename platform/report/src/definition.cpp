/*
 * Writes a report layout as a text of key=value lines closed by a checksum, reads it back, and
 * keeps such texts as files in one directory under one extension. Reading is strict: parse() takes
 * the lines in a single order, checks numbers against the caller's limits and stored values
 * against the registry, then serializes the result and demands the same bytes. A change to
 * serialize() therefore needs the matching change in parse(), or existing files are refused.
 * Failures come back as an empty result or false, with the reason in `why` when the caller gave
 * one.
 */
#include "report/definition.hpp"

#include <cctype>
#include <cstdio>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"

namespace report {

namespace {

constexpr std::string_view kHeader = "ZN-ZESTAWIENIE 1";
constexpr std::size_t kMaxFile = 256 * 1024;
constexpr int kMaxWidth = 250;

std::string checksum(std::string_view s) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  // Eight hex digits and the closing zero. Leading zeros are kept, so the text has a fixed length.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

// Fields separated by ";", the last one taking the rest of the line.
std::vector<std::string_view> split(std::string_view s, std::size_t n) {
  std::vector<std::string_view> out;
  // Stops one field early so that the last keeps its own semicolons: "3;12;0;Kwota; netto" with n
  // 4 ends in "Kwota; netto". Too few separators give fewer fields, which callers must check
  // before indexing.
  while (out.size() + 1 < n) {
    const std::size_t p = s.find(';');
    if (p == std::string_view::npos) break;
    out.push_back(s.substr(0, p));
    s.remove_prefix(p + 1);
  }
  out.push_back(s);
  return out;
}

bool number(std::string_view s, int lo, int hi, int& out) {
  // Six digits at most keep the sum below far within an int. `out` is written only on success.
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (s.size() > 1 && s[0] == '0') return false;  // one spelling per number
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

bool plainText(std::string_view s) {
  // The unsigned type matters: bytes from 128 up, as in letters outside ASCII, would be negative
  // in a signed char and be refused as control characters.
  for (unsigned char c : s)
    if (c < 32 || c == 127) return false;
  return true;
}

}  // namespace

std::string serialize(const Definition& d) {
  std::string s(kHeader);
  s += "\ntytul=" + d.title + "\nsort=" + std::to_string(d.sort) + "\n";
  for (const ChosenColumn& c : d.columns)
    s += "kolumna=" + std::to_string(c.column) + ";" + std::to_string(c.width) + ";" + (c.sum ? "1" : "0") + ";" +
         c.heading + "\n";
  // The value goes last because it may hold semicolons, as a heading may in the column lines.
  for (const Condition& c : d.conditions)
    s += std::string("warunek=") + (c.orJoin ? "L" : "I") + ";" + std::to_string(c.column) + ";" + c.relation + ";" +
         c.value + "\n";
  // The right side is built before the append, so the sum covers everything up to "suma=" and not
  // itself.
  s += "suma=" + checksum(s) + "\n";
  return s;
}

std::optional<Definition> parse(std::string_view bytes, const expr::Registry& reg, const Limits& lim,
                                std::string* why) {
  auto fail = [&](std::string r) -> std::optional<Definition> {
    if (why) *why = std::move(r);
    return std::nullopt;
  };
  if (bytes.size() > kMaxFile) return fail("plik jest za dux`y");
  // the checksum line closes the file
  const std::size_t sumAt = bytes.rfind("suma=");
  // The last "suma=" is the one searched for, as a title or a value may hold the same letters. It
  // must also begin a line.
  if (sumAt == std::string_view::npos || (sumAt > 0 && bytes[sumAt - 1] != '\n')) return fail("brak sumy kontrolnej");
  const std::string_view body = bytes.substr(0, sumAt);
  // The whole tail is compared, so anything after the checksum line, or a missing line end, is
  // refused too.
  if (bytes.substr(sumAt) != "suma=" + checksum(body) + "\n") return fail("plik jest uszkodzony (suma kontrolna)");

  Definition d;
  bool header = false, title = false, sort = false;
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < body.size()) {
    const std::size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) return fail("niepel`ny wiersz");
    const std::string_view line = body.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    const std::string where = "wiersz " + std::to_string(lineNo) + ": ";
    if (!plainText(line)) return fail(where + "niedozwolony znak");
    if (lineNo == 1) {
      if (line != kHeader) return fail("to nie jest definicja zestawienia");
      header = true;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(where + "brak \"=\"");
    const std::string_view key = line.substr(0, eq), val = line.substr(eq + 1);
    // The conditions on these branches fix the order: one title, one sort, then columns, then
    // conditions. A repeated or misplaced line falls through to the last branch and is refused.
    if (key == "tytul" && !title && d.columns.empty()) {
      d.title = std::string(val);
      title = true;
    } else if (key == "sort" && title && !sort && d.columns.empty()) {
      if (!number(val, 1, lim.sortCount, d.sort)) return fail(where + "zl`y numer porza`dku");
      sort = true;
    } else if (key == "kolumna" && sort && d.conditions.empty()) {
      const auto f = split(val, 4);
      ChosenColumn c;
      // The field count is tested first, which makes the indexing valid. Width 0, the mark of a
      // width not yet set, is refused, so a layout has to go through completed() before it is
      // saved.
      if (f.size() != 4 || !number(f[0], 1, lim.catalogueSize, c.column) || !number(f[1], 1, kMaxWidth, c.width) ||
          (f[2] != "0" && f[2] != "1"))
        return fail(where + "zl`a kolumna");
      c.sum = f[2] == "1";
      c.heading = std::string(f[3]);
      d.columns.push_back(std::move(c));
    } else if (key == "warunek" && sort) {
      const auto f = split(val, 4);
      Condition c;
      if (f.size() != 4 || (f[0] != "I" && f[0] != "L") || !number(f[1], 1, lim.catalogueSize, c.column) ||
          !knownRelation(f[2]))
        return fail(where + "zl`y warunek");
      c.orJoin = f[0] == "L";
      c.relation = std::string(f[2]);
      c.value = std::string(f[3]);
      // The value is evaluated when a report runs, so a text with a macro or an unregistered
      // function is turned away here and the whole file with it.
      const std::string bad = checkStoredText(reg, c.value);
      if (!bad.empty()) return fail(where + "warunek odrzucony: " + bad);
      d.conditions.push_back(std::move(c));
    } else {
      return fail(where + "nieoczekiwany wiersz \"" + std::string(key) + "\"");
    }
  }
  // The title needs no test of its own, since sort is accepted only after it. An empty body ends
  // here as well.
  if (!header || !sort) return fail("niepel`na definicja");
  // what is kept must be what was read
  if (serialize(d) != bytes) return fail("plik nie jest w postaci zapisywanej przez program");
  return d;
}

DefinitionStore::DefinitionStore(std::filesystem::path dir, std::string extension)
    : dir_(std::move(dir)), ext_(std::move(extension)) {}

// One to eight letters, digits or underscores. This keeps separators, dots and wildcards out of
// the name, which pathOf() puts into a file pattern without checking it.
bool DefinitionStore::validName(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

std::filesystem::path DefinitionStore::pathOf(std::string_view name) const {
  const std::string file = std::string(name) + ext_;
  // Returns at the first match, so saving "raport" over an existing "RAPORT.ZST" reuses that file
  // instead of making a second one. With no match the path for a new file follows.
  for (const auto& p : core::findFiles(dir_, file)) return p;  // an existing file in any case
  return dir_ / file;
}

std::vector<std::string> DefinitionStore::names() const {
  std::vector<std::string> out;
  for (const auto& p : core::findFiles(dir_, "*" + ext_)) {
    const std::string base = p.filename().string();
    // The extension is cut by length, not by its letters, since the file may have it in another
    // case.
    const std::string name = base.substr(0, base.size() - ext_.size());
    // Files whose names load() would refuse are left out of the list.
    if (validName(name)) out.push_back(name);
  }
  return out;
}

bool DefinitionStore::save(std::string_view name, const Definition& d, std::string* why) const {
  if (!validName(name)) {
    if (why) *why = "zl`a nazwa \"" + std::string(name) + "\" (do 8 liter lub cyfr)";
    return false;
  }
  // A line break in a heading or title would split its line in the file, and parse() would refuse
  // the other control characters, so both are stopped before anything is written.
  for (const ChosenColumn& c : d.columns)
    if (!plainText(c.heading) || c.heading.find('\n') != std::string::npos) {
      if (why) *why = "niedozwolony znak w nagl`o`wku";
      return false;
    }
  if (!plainText(d.title)) {
    if (why) *why = "niedozwolony znak w tytule";
    return false;
  }
  try {
    core::fio::replaceFile(pathOf(name).string(), serialize(d), "zapis definicji");
  } catch (const core::Error& e) {
    if (why) *why = core::errorText(e);
    return false;
  }
  return true;
}

std::optional<Definition> DefinitionStore::load(std::string_view name, const expr::Registry& reg, const Limits& lim,
                                                std::string* why) const {
  if (!validName(name)) {
    if (why) *why = "zl`a nazwa \"" + std::string(name) + "\"";
    return std::nullopt;
  }
  std::string bytes;
  try {
    bytes = core::fio::readFile(pathOf(name).string(), "odczyt definicji");
  } catch (const core::Error& e) {
    if (why) *why = core::errorText(e);
    return std::nullopt;
  }
  // The limits are those of the present catalogue: a file using column 12 is refused when only 10
  // columns are offered.
  return parse(bytes, reg, lim, why);
}

}  // namespace report
