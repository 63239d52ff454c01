// Feeds arbitrary text to the parsers and converters of core.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/compare.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"

using namespace core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int w = static_cast<int8_t>(data[0]);
  int d = static_cast<int8_t>(data[1]) % 20;
  std::string_view all(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t cut = all.find('\n');
  std::string_view a = all.substr(0, cut);
  std::string_view b = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);

  Number n = VAL(a);
  (void)STR(n);
  (void)STR(n.v * 1e10, w, d);
  (void)ROUND(n.v / 7, d);
  (void)CTOD(a);
  (void)STOD(a);

  Picture p = Picture::parse(a);
  for (const Value& v : {Value(n), Value(-n.v * 1000.5), Value(b), Value(CTOD(b)), Value(w > 0)}) {
    (void)TRANSFORM(v, p);
    if (v.isNil()) continue;
    EditMask m(p, v);
    std::string buf = m.toBuffer(v);
    for (int i = -1; i <= m.length(); ++i) {
      (void)m.apply(i, b.empty() ? 'x' : b[0]);
      (void)m.nextEditable(i);
      (void)m.prevEditable(i);
    }
    (void)m.fromBuffer(buf);
    (void)m.fromBuffer(b);
  }

  for (CodePage cp : {CodePage::Utf8, CodePage::Cp852, CodePage::Mazovia, CodePage::Iso8859_2, CodePage::Cp1250,
                      CodePage::Plain})
    (void)P_(a, cp);
  std::string stored = storedFromUtf8(a);
  if (P_(stored) != std::string(a) && stored.find('?') == std::string::npos) {
    // everything storedFromUtf8 keeps must come back unchanged
    bool ascii = true;
    for (char c : a) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && a.find('`') == std::string_view::npos) __builtin_trap();
  }
  if (PL_(a).size() != a.size()) __builtin_trap();
  (void)UPPER_(a);
  if (displayWidth(padRightDisplay(a, w)) != static_cast<std::size_t>(w > 0 ? w : 0)) __builtin_trap();
  (void)padCenterDisplay(a, w);

  (void)compareText(a, b, false);
  (void)SUBSTR(a, w, d);
  (void)STUFF(a, w, d, b);
  (void)STRTRAN(a, b.substr(0, 2), "xy", w, d);
  (void)AT(b, a);
  (void)RAT(b, a);
  return 0;
}
