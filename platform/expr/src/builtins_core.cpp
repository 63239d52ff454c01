// Built-ins that are the runtime's text, number and date functions of core.
#include <cstring>
#include <ctime>

#include "builtins_util.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/context.hpp"
#include "expr/registry.hpp"

namespace expr {

using core::Value;
using namespace builtin_util;

namespace {

constexpr long kMaxText = 1L << 24;  // longest text a built-in makes

long textLen(CallContext& cc, std::size_t i) {
  long n = lng(cc, i);
  if (n > kMaxText) throw core::ArgumentError(std::string(cc.name()), "length out of range");
  return n;
}

char fillChar(CallContext& cc, std::size_t i) {
  return cc.arg(i).isString() && !cc.arg(i).str().empty() ? cc.arg(i).str()[0] : ' ';
}

Value whole(double d) { return Value::number(d, -1, 0); }

// Little-endian integers packed in texts.
long long unpack(const std::string& s, std::size_t n, bool sign) {
  unsigned long long u = 0;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
    u |= static_cast<unsigned long long>(c) << (8 * i);
  }
  if (sign && n < 8 && (u >> (8 * n - 1)) & 1) u |= ~0ULL << (8 * n);
  return static_cast<long long>(u);
}

std::string pack(double v, std::size_t n) {
  auto u = static_cast<unsigned long long>(static_cast<long long>(v));
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

void registerBuiltinsCore(Registry& reg) {
  // built-ins only compute from their values: stored texts may call them
  auto add = [&](const char* name, PlainFunction fn) { reg.addBuiltin(name, fn, Access::Stored); };

  // Texts
  add("LEFT", [](CallContext& cc) { return Value(core::LEFT(str(cc, 0), lng(cc, 1))); });
  add("RIGHT", [](CallContext& cc) { return Value(core::RIGHT(str(cc, 0), lng(cc, 1))); });
  add("SUBSTR", [](CallContext& cc) {
    if (cc.arg(2).isNumber()) return Value(core::SUBSTR(str(cc, 0), lng(cc, 1), lng(cc, 2)));
    return Value(core::SUBSTR(str(cc, 0), lng(cc, 1)));
  });
  add("TRIM", [](CallContext& cc) { return Value(core::TRIM(str(cc, 0))); });
  add("RTRIM", [](CallContext& cc) { return Value(core::RTRIM(str(cc, 0))); });
  add("LTRIM", [](CallContext& cc) { return Value(core::LTRIM(str(cc, 0))); });
  add("ALLTRIM", [](CallContext& cc) { return Value(core::ALLTRIM(str(cc, 0))); });
  add("PADR", [](CallContext& cc) { return Value(core::PADR(cc.arg(0), textLen(cc, 1), fillChar(cc, 2))); });
  add("PAD", [](CallContext& cc) { return Value(core::PADR(cc.arg(0), textLen(cc, 1), fillChar(cc, 2))); });
  add("PADL", [](CallContext& cc) { return Value(core::PADL(cc.arg(0), textLen(cc, 1), fillChar(cc, 2))); });
  add("PADC", [](CallContext& cc) {
    return Value(core::PADC(core::padText(cc.arg(0)), textLen(cc, 1), fillChar(cc, 2)));
  });
  add("AT", [](CallContext& cc) { return Value(core::AT(str(cc, 0), str(cc, 1))); });
  add("RAT", [](CallContext& cc) { return Value(core::RAT(str(cc, 0), str(cc, 1))); });
  add("STRTRAN", [](CallContext& cc) {
    std::string_view rep = cc.arg(2).isString() ? std::string_view(cc.arg(2).str()) : std::string_view();
    long start = cc.arg(3).isNumber() ? lng(cc, 3) : 1;
    long count = cc.arg(4).isNumber() ? lng(cc, 4) : -1;
    const std::string& s = str(cc, 0);
    if (!rep.empty() && rep.size() > 1 &&
        static_cast<double>(s.size()) * static_cast<double>(rep.size()) > static_cast<double>(kMaxText))
      throw core::ArgumentError("STRTRAN", "result too long");
    return Value(core::STRTRAN(s, str(cc, 1), rep, start, count));
  });
  add("STUFF", [](CallContext& cc) {
    return Value(core::STUFF(str(cc, 0), lng(cc, 1), lng(cc, 2), cc.text(3)));
  });
  add("REPLICATE", [](CallContext& cc) {
    const std::string& s = str(cc, 0);
    long n = lng(cc, 1);
    if (n > 0 && static_cast<double>(s.size()) * static_cast<double>(n) > static_cast<double>(kMaxText))
      throw core::ArgumentError("REPLICATE", "result too long");
    return Value(core::REPLICATE(s, n));
  });
  add("SPACE", [](CallContext& cc) { return Value(core::SPACE(textLen(cc, 0))); });
  add("UPPER", [](CallContext& cc) { return Value(core::UPPER(str(cc, 0))); });
  add("LOWER", [](CallContext& cc) { return Value(core::LOWER(str(cc, 0))); });
  add("CHR", [](CallContext& cc) { return Value(core::CHR(lng(cc, 0))); });
  add("ASC", [](CallContext& cc) { return Value(core::ASC(str(cc, 0))); });
  add("ISDIGIT", [](CallContext& cc) { return Value(core::ISDIGIT(str(cc, 0))); });
  add("ISALPHA", [](CallContext& cc) { return Value(core::ISALPHA(str(cc, 0))); });
  add("ISUPPER", [](CallContext& cc) { return Value(core::ISUPPER(str(cc, 0))); });
  add("ISLOWER", [](CallContext& cc) { return Value(core::ISLOWER(str(cc, 0))); });
  add("EMPTY", [](CallContext& cc) { return Value(core::EMPTY(cc.arg(0))); });
  add("TRANSFORM", [](CallContext& cc) { return Value(core::TRANSFORM(cc.arg(0), str(cc, 1))); });
  // Polish letters stored as letter + backquote: display form, collation key, upper case
  add("_P", [](CallContext& cc) { return Value(core::P_(str(cc, 0))); });
  add("_PL", [](CallContext& cc) { return Value(core::PL_(str(cc, 0))); });
  add("_UPPER", [](CallContext& cc) { return Value(core::UPPER_(str(cc, 0))); });

  // Numbers
  add("STR", [](CallContext& cc) {
    if (!cc.arg(1).isNumber()) {
      num(cc, 0);
      return Value(core::STR(cc.arg(0).numberInfo()));
    }
    long w = lng(cc, 1);
    long d = cc.arg(2).isNumber() ? lng(cc, 2) : 0;
    if (w > 1024 || d > 64 || d < 0) throw core::ArgumentError("STR", "width or decimals out of range");
    return Value(core::STR(num(cc, 0), static_cast<int>(w), static_cast<int>(d)));
  });
  add("VAL", [](CallContext& cc) { return Value(core::VAL(str(cc, 0))); });
  add("INT", [](CallContext& cc) { return whole(core::INT(num(cc, 0))); });
  add("ROUND", [](CallContext& cc) {
    long d = lng(cc, 1);
    if (d > 64 || d < -64) throw core::ArgumentError("ROUND", "decimals out of range");
    return Value::number(core::ROUND(num(cc, 0), static_cast<int>(d)), -1, d > 0 ? static_cast<int>(d) : 0);
  });
  add("ABS", [](CallContext& cc) {
    num(cc, 0);
    const auto& n = cc.arg(0).numberInfo();
    return Value::number(core::ABS(n.v), n.width, n.dec);
  });
  add("MOD", [](CallContext& cc) { return Value(core::MOD(num(cc, 0), num(cc, 1))); });
  add("MIN", [](CallContext& cc) { return core::MIN(cc.arg(0), cc.arg(1)); });
  add("MAX", [](CallContext& cc) { return core::MAX(cc.arg(0), cc.arg(1)); });
  add("BIN2L", [](CallContext& cc) { return Value(unpack(str(cc, 0), 4, true)); });
  add("BIN2I", [](CallContext& cc) { return Value(unpack(str(cc, 0), 2, true)); });
  add("BIN2W", [](CallContext& cc) { return Value(unpack(str(cc, 0), 2, false)); });
  add("L2BIN", [](CallContext& cc) { return Value(pack(num(cc, 0), 4)); });
  add("I2BIN", [](CallContext& cc) { return Value(pack(num(cc, 0), 2)); });

  // Dates
  add("DTOS", [](CallContext& cc) { return Value(core::DTOS(date(cc, 0))); });
  add("STOD", [](CallContext& cc) { return Value(core::STOD(str(cc, 0))); });
  add("DTOC", [](CallContext& cc) { return Value(core::DTOC(date(cc, 0))); });
  add("CTOD", [](CallContext& cc) { return Value(core::CTOD(str(cc, 0))); });
  add("YEAR", [](CallContext& cc) { return Value(core::YEAR(date(cc, 0))); });
  add("MONTH", [](CallContext& cc) { return Value(core::MONTH(date(cc, 0))); });
  add("DAY", [](CallContext& cc) { return Value(core::DAY(date(cc, 0))); });
  add("DOW", [](CallContext& cc) { return Value(core::DOW(date(cc, 0))); });
  add("EOM", [](CallContext& cc) { return Value(core::EOM(date(cc, 0))); });
  add("BOM", [](CallContext& cc) { return Value(core::BOM(date(cc, 0))); });
  // Files: existence only (reading, not changing anything)
  add("FILE", [](CallContext& cc) {
    const auto& dir = cc.ctx().directory;
    return Value(core::fileExists(dir.empty() ? std::filesystem::current_path() : dir, str(cc, 0)));
  });

  add("DATE", [](CallContext& cc) {
    std::time_t t = std::chrono::system_clock::to_time_t(cc.ctx().now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return Value(core::makeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
  });
}

}  // namespace expr
