#include "suite/settings.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "fspath.hpp"

namespace suite {

namespace fs = std::filesystem;

namespace {

bool same(std::string_view a, std::string_view b) { return core::UPPER(a) == core::UPPER(b); }

}  // namespace

namespace {

// A settings file refused for what it holds: the text is the clerk's.
core::IoError refused(const std::string& file, const std::string& text) {
  core::IoError e("settings", text);
  e.setCause(core::Cause::Told);
  e.setFile(file);
  return e;
}

}  // namespace

IniFile IniFile::load(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  const std::string name = path.string();
  if (fs::is_directory(path, ec)) throw refused(name, "Plik " + name + " jest katalogiem, nie plikiem ustawien` !");
  // read no further than a settings file can reach
  std::string data;
  const int fd = core::fio::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw core::IoError("settings", name, errno);
  const int rc = core::fio::readAll(fd, data, kMaxSettingsSize + 1);
  const int err = errno;
  core::fio::close(fd);
  if (rc != 0) throw core::IoError("settings", name, err);
  if (data.size() > kMaxSettingsSize)
    throw refused(name, "Plik ustawien` " + name + " jest za dux`y (dozwolone do " +
                            std::to_string(kMaxSettingsSize / 1024) + " KB) !");
  // a text file of lines: control bytes other than line breaks and tabs (a
  // DOS end-of-file mark at the end) mean something else stands there
  std::string_view body = data;
  while (!body.empty() && body.back() == '\x1a') body.remove_suffix(1);
  for (const char c : body) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
      throw refused(name, "Plik ustawien` " + name + " jest nieczytelny (to nie jest plik tekstowy) !");
  }
  return parse(data);
}

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  std::string section;
  std::size_t pos = 0;
  bool firstEol = true;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string raw(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    Line l;
    if (nl != std::string_view::npos) {
      l.eol = "\n";
      if (!raw.empty() && raw.back() == '\r') {
        raw.pop_back();
        l.eol = "\r\n";
      }
      if (firstEol) ini.eol_ = l.eol;
      firstEol = false;
    }
    l.text = raw;
    std::string_view body = raw;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    const std::string t = core::ALLTRIM(body);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = core::ALLTRIM(std::string_view(t).substr(1, t.size() - 2));
      ini.sections_.push_back(section);
      l.section = section;
    } else {
      l.section = section;
      const auto eq = t.find('=');
      if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos && eq > 0) {
        l.key = core::ALLTRIM(std::string_view(t).substr(0, eq));
        l.value = core::ALLTRIM(std::string_view(t).substr(eq + 1));
      }
    }
    ini.lines_.push_back(std::move(l));
  }
  return ini;
}

std::string IniFile::text() const {
  std::string out;
  for (const auto& l : lines_) out += l.text + l.eol;
  return out;
}

void IniFile::save(const fs::path& path) const { core::fio::replaceFile(path.string(), text(), "settings"); }

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  for (const auto& l : lines_)
    if (!l.key.empty() && same(l.section, section) && same(l.key, key)) return l.value;
  return std::nullopt;
}

std::string IniFile::getText(std::string_view section, std::string_view key, std::string_view def) const {
  auto v = get(section, key);
  return v ? *v : std::string(def);
}

long IniFile::getInt(std::string_view section, std::string_view key, long def) const {
  auto v = get(section, key);
  if (!v || v->empty()) return def;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  if (errno != 0 || end == v->c_str() || *end != '\0') return def;
  return n;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos)
    throw std::invalid_argument("settings: a value with a line break");
  for (auto& l : lines_)
    if (!l.key.empty() && same(l.section, section) && same(l.key, key)) {
      l.value = value;
      l.text = l.key + "=" + std::string(value);
      return;
    }
  Line nl;
  nl.section = std::string(section);
  nl.key = std::string(key);
  nl.value = std::string(value);
  nl.text = nl.key + "=" + nl.value;
  nl.eol = eol_;
  // after the last key (or the heading) of the section, else a new section at the end
  std::ptrdiff_t at = -1;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& l = lines_[i];
    if (!same(l.section, section)) continue;
    const bool heading = l.key.empty() && core::ALLTRIM(l.text).starts_with("[");
    if (heading || !l.key.empty()) at = static_cast<std::ptrdiff_t>(i) + 1;
  }
  if (at >= 0) {
    if (lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol_;
    lines_.insert(lines_.begin() + at, nl);
    return;
  }
  if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol_;
  Line head;
  head.section = std::string(section);
  head.text = "[" + head.section + "]";
  head.eol = eol_;
  sections_.push_back(head.section);
  lines_.push_back(head);
  lines_.push_back(nl);
}

std::string settingsFileName(std::string_view arg) {
  const std::string up = core::UPPER(arg);
  for (const char* n : kSettingsFiles)
    if (up == n) return n;
  return kSettingsFiles[0];
}

fs::path defaultSettingsDir() {
  if (const char* d = std::getenv("ZN_SETTINGS_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return fs::path(x) / "tarn_qvr";
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".config" / "tarn_qvr";
  return fs::path(".tarn_qvr");
}

WorkstationSettings WorkstationSettings::read(const fs::path& dir, std::string_view name) {
  const IniFile ini = IniFile::load(detail::resolve(dir, name));
  WorkstationSettings s;
  s.QVR = static_cast<int>(ini.getInt("Default", "QVR", 0));
  s.QVR_LPT = static_cast<int>(ini.getInt("Default", "QVR_LPT", 1));
  s.QOXOPERATOR = ini.getText("Default", "QOXOPERATOR");
  s.QVR_EXE = ini.getText("Default", "QVR_EXE");
  for (int n = 0; n < static_cast<int>(s.printerQueues.size()); ++n)
    s.printerQueues[static_cast<std::size_t>(n)] = ini.getText("Printers", "LPT" + std::to_string(n));
  const long lines = ini.getInt("Printers", "PAGE_LINES", kDefaultPageLines);
  s.pageLines = lines > 0 && lines <= 1000 ? static_cast<int>(lines) : kDefaultPageLines;
  return s;
}

}  // namespace suite
