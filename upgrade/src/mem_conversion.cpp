/*
 * Converts files of saved memory variables from the old format to the XPF format. MemToXpf handles
 * one file: it reads the bytes, leaves a file already in the new format alone, decodes and tidies
 * the variables, writes them and reads the result back. KONWMAIN applies it to a name or mask and
 * deletes nothing, while M2X_E checks the program directory and has KONQVRM2X walk it, deleting
 * .MEM files once their XPF file exists. Outcomes of single files are gathered in conversion.log;
 * what the user must see goes through conversion.message.
 */
#include "upgrade/mem_conversion.hpp"

#include <algorithm>
#include <system_error>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "vars/oldmem.hpp"

namespace upgrade {
namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only; bytes of national characters stay as they are.
std::string upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

std::string trim(std::string_view v) {
  auto b = v.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(v.substr(b, v.find_last_not_of(' ') - b + 1));
}

// Works in one pass over the original text, so inserted text is never searched again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out.append(to);
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

// The part from the last dot, at most four characters, in upper case.
std::string extensionTest(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : upper(name.substr(dot, 4));
}

// The name less its last four characters (".MEM"), in upper case.
std::string baseName(const std::string& name) {
  const std::string t = trim(name);
  return upper(t.substr(0, t.size() >= 4 ? t.size() - 4 : 0));
}

std::string slurp(const fs::path& p, bool& ok) {
  std::string s;
  ok = core::fio::readAll(p.c_str(), s) == 0;
  return s;
}

// The signature alone is not enough: the content must also decode, otherwise the file is treated
// as an old one.
bool isNewFormat(std::string_view bytes) {
  if (bytes.substr(0, 8) != "ZNMEMXPF") return false;
  try {
    vars::decodeMemFile(bytes, "");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The old file deleted; false (after the message) when it cannot be.
bool removeOld(MemConversion& conversion, const fs::path& file) {
  if (core::fio::unlink(file.c_str()) == 0) {
    conversion.log.push_back("deleted " + file.string());
    return true;
  }
  conversion.message({"Bl`a`d w kasowaniu zbioru:" + file.string()});
  return false;
}

// A ".MEM" file converted into target unless that exists; the old file goes
// when the new one was written and checked, or was there already.
bool convertAndRemove(MemConversion& conversion, const fs::path& source, const fs::path& target) {
  std::error_code ec;
  // An existing target is not overwritten; it counts as the finished conversion and only the
  // source is removed.
  if (fs::exists(target, ec)) return removeOld(conversion, source);
  if (MemToXpf(conversion, source, target) == MemResult::Written) return removeOld(conversion, source);
  // A file that was not converted is kept and still gives true, so one bad file does not stop the
  // walk. Only a failed deletion gives false.
  conversion.log.push_back("kept " + source.string());
  return true;
}

fs::path resolveCase(const fs::path& dir, const std::string& name) { return core::resolvePath(dir, name); }

}  // namespace

// Returns cString up to and including the first cSearchFor, or all of it when that is empty or not
// found. The result is padded to nEndPoint but never cut: "=" in "AB=5" with 5 gives "AB=" and two
// spaces.
std::string GetVarName(std::string_view cSearchFor, std::string_view cString, std::size_t nEndPoint) {
  const auto at = cSearchFor.empty() ? std::string_view::npos : cString.find(cSearchFor);
  std::string r(at == std::string_view::npos ? cString : cString.substr(0, at + cSearchFor.size()));
  if (r.size() < nEndPoint) r.append(nEndPoint - r.size(), ' ');
  return r;
}

// Takes a Julian day number. The range test is negated so that NaN also yields the empty date, and
// a number that passes fits the 32-bit cast, which drops any fraction.
core::Date NumToDate(double nDate) {
  // Day 1 of year 1 to the last day of year 9999.
  if (!(nDate >= 1721426.0 && nDate <= 5373484.0)) return core::Date{};
  return core::Date{static_cast<std::int32_t>(nDate)};
}

// Drops one closing end-of-file byte and turns hard and soft line breaks into CR LF. All forms
// first shrink to the single byte 8D: "A\r\nB\x8D\nC" becomes "A\x8DB\x8DC" and then
// "A\r\nB\r\nC". Expanding must come last, or the steps before it would undo it.
std::string oldMemText(std::string_view raw) {
  std::string s(raw);
  if (!s.empty() && s.back() == '\x1A') s.pop_back();
  replaceAll(s, "\r\n", "\x8D");
  replaceAll(s, "\x8D\n", "\x8D");
  replaceAll(s, "\x8D", "\r\n");
  return s;
}

// Names are compared without regard to case. A repeated variable keeps its first place and
// spelling but takes the last value, and ODESKTOP is left out.
std::vector<vars::MemVar> oldMemVariables(std::string_view bytes, std::string_view fileName) {
  std::vector<vars::MemVar> out;
  for (auto& var : vars::readOldMem(bytes, fileName)) {
    if (upper(var.name) == "ODESKTOP") continue;
    if (var.value.isString()) var.value = core::Value(oldMemText(var.value.str()));
    if (var.value.isDate()) var.value = core::Value(NumToDate(var.value.date().jd));
    auto same = std::find_if(out.begin(), out.end(), [&](const vars::MemVar& o) { return upper(o.name) == upper(var.name); });
    if (same != out.end()) same->value = std::move(var.value);
    else out.push_back(std::move(var));
  }
  return out;
}

// The source is read completely before anything is written, so file and xpf may be the same path,
// as KONQVRM2X uses it for conversion in place.
MemResult MemToXpf(MemConversion& conversion, const fs::path& file, const fs::path& xpf) {
  bool ok = false;
  const std::string bytes = slurp(file, ok);
  if (!ok) {
    conversion.log.push_back("cannot read " + file.string());
    return MemResult::Failed;
  }
  if (isNewFormat(bytes)) return MemResult::AlreadyNew;
  std::vector<vars::MemVar> converted;
  try {
    converted = oldMemVariables(bytes, file.string());
  } catch (const core::Error& e) {
    conversion.log.push_back("damaged " + file.string() + ": " + e.what());
    return MemResult::Damaged;
  }
  // A file without variables creates no target, so convertAndRemove keeps its source.
  if (converted.empty()) return MemResult::NoVariable;
  try {
    vars::writeMemFile(xpf, converted);
    // Read back: the file must hold exactly what was read.
    if (vars::encodeMemFile(vars::readMemFile(xpf)) != vars::encodeMemFile(converted)) {
      conversion.log.push_back("written file differs: " + xpf.string());
      return MemResult::Failed;
    }
  } catch (const std::exception& e) {
    conversion.log.push_back("cannot write " + xpf.string() + ": " + e.what());
    return MemResult::Failed;
  }
  conversion.log.push_back("converted " + file.string() + " -> " + xpf.string());
  return MemResult::Written;
}

// lKom switches the messages only; the wait for a key after an empty name happens either way.
void KONWMAIN(MemConversion& conversion, std::string_view cMemFile, std::string_view cXpfFile, bool lKom) {
  std::string name(cMemFile);
  // The extension is added before the mask test, so "AB*" searches for "AB*.MEM".
  if (!name.empty() && name.find('.') == std::string::npos) name += ".MEM";
  if (name.empty()) {
    if (lKom) conversion.message({"Pusta nazwa pliku *.MEM!"});
    if (conversion.waitKey) conversion.waitKey();
    return;
  }
  const bool mask = name.find_first_of("*?") != std::string::npos;
  std::vector<fs::path> files;
  if (mask) {
    files = core::findFiles(conversion.base, name);
  } else if (fs::path p = core::resolvePath(conversion.base, name); fs::is_regular_file(p)) {
    files.push_back(p);
  }
  if (files.empty()) {
    if (lKom) conversion.message({"File " + name + " nie istnieje!"});
    return;
  }
  for (const auto& file : files) {
    std::string target(cXpfFile);
    // Without a target name the extension is exchanged: "DANE.MEM" gives "DANE.XPF". With a mask
    // the path of the found file is used, since name is then only the pattern.
    if (target.empty()) {
      const std::string src = mask ? file.string() : name;
      const auto dot = src.rfind('.');
      target = src.substr(0, dot + 1) + "XPF";
    }
    MemToXpf(conversion, file, core::resolvePath(conversion.base, target));
  }
}

bool KONQVRM2X(MemConversion& conversion, const fs::path& dir) {
  std::error_code ec;
  // The entries are gathered before any conversion because the loop below creates and deletes
  // files in this same directory. Sorting makes the order of work and of the log repeatable.
  std::vector<fs::directory_entry> entries;
  for (const auto& e : fs::directory_iterator(dir, ec)) entries.push_back(e);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    if (e.is_directory(ec)) {
      // These files keep their names, so source and target are one path and nothing is deleted. On
      // a second run MemToXpf answers AlreadyNew and leaves them untouched.
      if (name == "SPEC") {
        for (const char* f : {"GORVASK.PLT", "PODAT.ZUS", "ZAOKRAG.ZUS", "ZAS.ZUS"}) {
          const fs::path p = resolveCase(e.path(), f);
          if (fs::is_regular_file(p, ec)) MemToXpf(conversion, p, p);
        }
      } else if (name == "PRINTER") {
        for (const auto& p : core::findFiles(e.path(), "*.DRU"))
          if (extensionTest(p.filename().string()) == ".DRU") MemToXpf(conversion, p, p);
      } else {
        for (const auto& p : core::findFiles(e.path(), "*.MEM")) {
          const std::string n = p.filename().string();
          if (extensionTest(n) != ".MEM") continue;
          // The first old file that cannot be deleted ends the whole walk; what was converted
          // before it stays converted.
          if (!convertAndRemove(conversion, p, resolveCase(e.path(), baseName(n) + ".XPF"))) return false;
        }
      }
      continue;
    }
    if (!e.is_regular_file(ec) || extensionTest(name) != ".MEM") continue;
    if (!convertAndRemove(conversion, e.path(), resolveCase(dir, baseName(name) + ".XPF"))) return false;
  }
  return true;
}

// The value must be a non-empty string, and MERVO.DBN must exist in the directory it names. This
// is tested before the walk because the walk deletes files, so a wrong path leaves the directory
// unchanged.
bool M2X_E(MemConversion& conversion, const core::Value& cKatGl) {
  if (!cKatGl.isString() || cKatGl.str().empty()) {
    conversion.message({"Brak s`ciex`ki do katalogu programu VALDRIM."});
    return false;
  }
  const fs::path dir = core::resolvePath(conversion.base, trim(cKatGl.str()));
  std::error_code ec;
  if (!fs::is_regular_file(core::resolvePath(dir, "MERVO.DBN"), ec)) {
    conversion.message({"Niepoprawna s`ciez`ka do katalogu programu VALDRIM!"});
    return false;
  }
  return KONQVRM2X(conversion, dir);
}

}  // namespace upgrade
