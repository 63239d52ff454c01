// The smaller services of the screen and payroll libraries.
#include "suite/services.hpp"

#include "fields.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/paths.hpp"
#include "core/checksum.hpp"
#include "core/compare.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "print/layer.hpp"
#include "suite/runtime.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"

#include "fspath.hpp"

namespace suite {

std::string STRZER(double n, int width) {
  width = std::max(width, 0);
  const double r = std::round(n);
  std::string digits = r >= 0 && r < 1e18 ? std::to_string(static_cast<long long>(r)) : std::string();
  if (digits.empty() || static_cast<int>(digits.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
}

long ASCAN_EXACT(const core::Value& array, const core::Value& v, long start) {
  if (!array.isArray()) return 0;
  const core::ArrayPtr a = array.arr();
  for (std::size_t i = static_cast<std::size_t>(std::max(start, 1L)) - 1; i < a->size(); ++i) {
    const core::Value& e = (*a)[i];
    if (v.isBlock()) {
      core::Value arg = e;
      const core::Value r = expr::evalBlock(v, std::span<core::Value>(&arg, 1));
      if (r.isLogical() && r.logical()) return static_cast<long>(i) + 1;
    } else if (e.type() == v.type() && e == v) {
      return static_cast<long>(i) + 1;
    }
  }
  return 0;
}

std::string NTOC(double n, int base, int width, char pad) {
  if (base < 2 || base > 36) base = 10;
  unsigned long long x = n > 0 && n < 1.8e19 ? static_cast<unsigned long long>(n) : 0;
  std::string out;
  do {
    const int d = static_cast<int>(x % static_cast<unsigned>(base));
    out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
    x /= static_cast<unsigned>(base);
  } while (x);
  if (width > 0 && static_cast<int>(out.size()) < width) out.insert(0, static_cast<std::size_t>(width) - out.size(), pad);
  return out;
}

std::string CHARREPL(std::string_view chars, std::string_view text, std::string_view with) {
  std::string out(text);
  if (with.empty()) return out;
  for (char& c : out) {
    const std::size_t k = chars.find(c);
    if (k != std::string_view::npos) c = with[std::min(k, with.size() - 1)];
  }
  return out;
}

long NUMAT(std::string_view what, std::string_view text) {
  if (what.empty()) return 0;
  long n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

namespace {

// Offset of the n-th occurrence (n <= 0: the last), npos when none.
std::size_t nthAt(std::string_view what, std::string_view text, long n) {
  if (what.empty()) return std::string_view::npos;
  std::size_t found = std::string_view::npos;
  long k = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
    found = at;
    if (++k == n) return at;
  }
  return n <= 0 ? found : std::string_view::npos;
}

}  // namespace

std::string BEFORATNUM(std::string_view what, std::string_view text, long n) {
  const std::size_t at = nthAt(what, text, n);
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

std::string AFTERATNUM(std::string_view what, std::string_view text, long n) {
  const std::size_t at = nthAt(what, text, n);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at + what.size()));
}

namespace {

// The k-th anniversary of a date; 29 February falls on 1 March in other years.
core::Date anniversary(core::Date from, int k) {
  const core::Ymd d = core::toYmd(from);
  const int y = d.y + k;
  if (d.m == 2 && d.d == 29 && !core::isLeapYear(y)) return core::makeDate(y, 3, 1);
  return core::makeDate(y, d.m, d.d);
}

}  // namespace

YearsDays LATA_DNI(core::Date from, core::Date to) {
  if (from.empty() || to.empty() || to < from) return {};
  const core::Ymd a = core::toYmd(from), b = core::toYmd(to);
  int k = std::max(0, b.y - a.y + 1);
  // the k-th year is complete when its last day (the day before the
  // anniversary) is not after the end
  while (k > 0 && core::addDays(anniversary(from, k), -1) > to) --k;
  const long days = core::diffDays(to, anniversary(from, k)) + 1;
  return {k, static_cast<int>(days)};
}

std::string FMEMORXPF(std::string_view name) {
  std::string n(core::TRIM(name));
  const std::size_t slash = n.find_last_of("/\\");
  const std::size_t dot = n.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) n.resize(dot);
  return n + ".xpf";
}

bool COPYFILE(std::string_view from, std::string_view to, bool overwrite) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  const std::filesystem::path a = detail::resolve(cwd, core::TRIM(from)), b = detail::resolve(cwd, core::TRIM(to));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(a, ec)) return false;
  return core::fio::copyFile(a.c_str(), b.c_str(), overwrite) == 0;
}

int WEEK(core::Date d) {
  if (d.empty()) return 0;
  const int dow = (core::DOW(d) + 5) % 7;  // Monday 0 .. Sunday 6
  const core::Date thursday = core::addDays(d, 3 - dow);
  const core::Date jan1 = core::makeDate(core::YEAR(thursday), 1, 1);
  return static_cast<int>(core::diffDays(thursday, jan1) / 7) + 1;
}

bool DELSTRUCT(std::string_view dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path cwd = fs::weakly_canonical(fs::current_path(), ec);
  fs::path target;
  try {
    target = fs::weakly_canonical(detail::resolve(cwd, core::TRIM(dir)), ec);
  } catch (const core::PathError&) {
    return false;  // outside the current directory
  }
  if (ec || core::TRIM(dir).empty() || target == target.root_path() || !fs::is_directory(target, ec)) return false;
  // the current directory and those above it stay
  const auto rel = cwd.lexically_relative(target);
  if (!rel.empty() && *rel.begin() != "..") return false;
  bool ok = true;
  for (const auto& e : fs::directory_iterator(target, ec))
    if (core::fio::removeAll(e.path().c_str()) != 0) ok = false;
  return ok && !ec;
}

std::string E_DIRNAME() {
  std::error_code ec;
  std::string d = std::filesystem::current_path(ec).string();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

namespace {

// A table of the catalogue for a look-up: the open one, or opened shared for
// the look-up and closed after it. The selected area is kept.
class LookupTable {
public:
  LookupTable(Runtime& rt, std::string_view name) : rt_(rt), selected_(rt.workspace().selected()) {
    area_ = rt.workspace().find(name);
    if (area_) {
      order_ = area_->order();
      recno_ = area_->eof() ? 0 : area_->recno();
    } else if (rt.OPEN_SET_(name, "S")) {
      area_ = rt.workspace().find(name);
      opened_ = std::string(name);
    }
  }
  ~LookupTable() {
    if (!opened_.empty()) {
      rt_.closeAtScopeEnd(opened_);
    } else if (area_) {
      // the caller's place back; a read that fails leaves the area where the
      // lookup left it (the caller's next move tells the file's error)
      try {
        area_->setOrder(order_);
        if (recno_) area_->goTo(recno_);
      } catch (...) {
      }
    }
    rt_.workspace().setSelected(selected_);
  }
  LookupTable(const LookupTable&) = delete;
  LookupTable& operator=(const LookupTable&) = delete;
  dbf::Area* operator->() { return area_; }
  explicit operator bool() const { return area_ != nullptr; }

private:
  Runtime& rt_;
  dbf::Area* area_ = nullptr;
  std::string opened_;
  int selected_;
  int order_ = 0;
  std::uint32_t recno_ = 0;
};

// URLOPY's czy_wypocz of the first row that `match` accepts.
// The type is settled in hours when its rows carry the flag (the NOM row
// holds it); `match` picks the type by one of its rows.
bool leaveFlag(Runtime& rt, const std::function<bool(dbf::Area&)>& match) {
  LookupTable u(rt, "URLOPY");
  if (!u || u->fieldPos("czy_wypocz") <= 0) return false;
  u->setOrder(0);
  std::string type;
  bool found = false;
  for (u->goTop(); !u->eof() && !found; u->skip())
    if (match(*u.operator->())) {
      type = core::UPPER(core::TRIM(fieldText(*u.operator->(), "kod_sl")));
      found = true;
    }
  if (!found) return false;
  for (u->goTop(); !u->eof(); u->skip()) {
    if (core::UPPER(core::TRIM(fieldText(*u.operator->(), "kod_sl"))) != type) continue;
    const core::Value v = u->get("czy_wypocz");
    if (v.isLogical() && v.logical()) return true;
  }
  return false;
}

}  // namespace

std::string NAME_ST(Runtime& rt, double status) {
  LookupTable t(rt, "STATUS");
  if (!t || t->fieldPos("kod_stat") <= 0) return {};
  t->setOrder(0);
  for (t->goTop(); !t->eof(); t->skip())
    if (t->get("kod_stat").isNumber() && t->get("kod_stat").num() == status) return fieldText(*t.operator->(), "nazwa_stat");
  return {};
}

bool CZY_U_WYPOCZ(Runtime& rt, std::string_view code) {
  const std::string want = core::UPPER(core::TRIM(code));
  if (want.empty()) return false;
  return leaveFlag(rt, [&](dbf::Area& a) { return core::UPPER(core::TRIM(fieldText(a, "kod_sl"))) == want; });
}

bool CZY_U_WYPOCZ(Runtime& rt, std::string_view table, std::string_view field) {
  const std::string t = core::UPPER(core::ALLTRIM(table)), f = core::UPPER(core::ALLTRIM(field));
  if (t.empty() || f.empty()) return false;
  return leaveFlag(rt, [&](dbf::Area& a) {
    return core::UPPER(core::ALLTRIM(fieldText(a, "n_bazy"))) == t && core::UPPER(core::ALLTRIM(fieldText(a, "n_pola"))) == f;
  });
}

bool WYK_R_SELEKCJI(Runtime& rt, std::string_view condition) {
  if (core::ALLTRIM(condition).empty()) return true;
  try {
    expr::RestrictedScope restricted(rt.context());
    const core::Value v = expr::evaluate(rt.context(), condition);
    return v.isLogical() && v.logical();
  } catch (const core::Error&) {
    return false;
  }
}

// ---- array files

namespace {

constexpr char kMagic[8] = {'Z', 'N', 'A', 'R', 'R', 'A', 'Y', 1};
constexpr int kMaxDepth = 64;

template <class T>
void putLe(std::string& out, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
}

void encode(std::string& out, const core::Value& v, int depth) {
  if (depth > kMaxDepth) throw core::ArgumentError("ARYWRITE", "arrays nested too deep");
  switch (v.type()) {
    case core::Type::Nil: out += 'U'; break;
    case core::Type::Logical: out += 'L'; out += v.logical() ? '\1' : '\0'; break;
    case core::Type::Number: {
      const core::Number& n = v.numberInfo();
      std::uint64_t bits;
      std::memcpy(&bits, &n.v, sizeof bits);
      out += 'N';
      putLe(out, bits);
      putLe(out, static_cast<std::uint16_t>(n.width));
      putLe(out, static_cast<std::uint16_t>(n.dec));
      break;
    }
    case core::Type::Character:
      out += 'C';
      putLe(out, static_cast<std::uint32_t>(v.str().size()));
      out += v.str();
      break;
    case core::Type::Date: out += 'D'; putLe(out, static_cast<std::uint32_t>(v.date().jd)); break;
    case core::Type::Array: {
      const core::ArrayPtr a = v.arr();
      out += 'A';
      putLe(out, static_cast<std::uint32_t>(a->size()));
      for (const core::Value& e : *a) encode(out, e, depth + 1);
      break;
    }
    case core::Type::Block: throw core::ArgumentError("ARYWRITE", "a code block cannot be kept in an array file");
  }
}

struct Reader {
  std::string_view s;
  std::size_t at = 0;
  [[noreturn]] static void damaged() { throw core::FormatError("ARYREAD", "the array file is damaged"); }
  void need(std::size_t n) const {
    if (s.size() - at < n) damaged();
  }
  template <class T>
  T getLe() {
    need(sizeof(T));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    at += sizeof(T);
    return static_cast<T>(v);
  }
  core::Value value(int depth) {
    if (depth > kMaxDepth) damaged();
    need(1);
    switch (s[at++]) {
      case 'U': return {};
      case 'L': {
        need(1);
        const char b = s[at++];
        if (b != 0 && b != 1) damaged();
        return core::Value(b == 1);
      }
      case 'N': {
        const std::uint64_t bits = getLe<std::uint64_t>();
        const auto w = static_cast<std::int16_t>(getLe<std::uint16_t>());
        const auto d = static_cast<std::int16_t>(getLe<std::uint16_t>());
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return core::Value::number(x, w, d);
      }
      case 'C': {
        const std::uint32_t n = getLe<std::uint32_t>();
        need(n);
        core::Value v(std::string(s.substr(at, n)));
        at += n;
        return v;
      }
      case 'D': return core::Value(core::Date{static_cast<std::int32_t>(getLe<std::uint32_t>())});
      case 'A': {
        const std::uint32_t n = getLe<std::uint32_t>();
        need(n);  // every element takes at least one byte
        core::Array a;
        a.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) a.push_back(value(depth + 1));
        return core::Value::array(std::move(a));
      }
      default: damaged();
    }
  }
};

}  // namespace

std::string arrayFileBytes(const core::Value& array) {
  if (!array.isArray()) throw core::ArgumentError("ARYWRITE", "not an array");
  std::string out(kMagic, sizeof kMagic);
  encode(out, array, 0);
  putLe(out, core::crc32(out));
  return out;
}

core::Value arrayFromBytes(std::string_view bytes) {
  if (bytes.size() < sizeof kMagic + 1 + 4 || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
    Reader::damaged();
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader crc{bytes.substr(bytes.size() - 4)};
  if (crc.getLe<std::uint32_t>() != core::crc32(body)) Reader::damaged();
  Reader r{body, sizeof kMagic};
  core::Value v = r.value(0);
  if (!v.isArray() || r.at != body.size()) Reader::damaged();
  return v;
}

void ARYWRITE(const std::string& path, const core::Value& array) {
  core::fio::replaceFile(path, arrayFileBytes(array), "ARYWRITE");
}

core::Value ARYREAD(const std::string& path) {
  std::string bytes;
  if (core::fio::readAll(path.c_str(), bytes) != 0) throw core::IoError("ARYREAD", path, errno);
  try {
    return arrayFromBytes(bytes);
  } catch (const core::Error&) {
    throw core::FormatError("ARYREAD", path, "the array file is damaged");
  }
}

}  // namespace suite
