#include "core/picture.hpp"

#include <algorithm>
#include <cmath>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"

namespace core {

namespace {

bool isDigitSlot(char c) { return c == '9' || c == '#' || c == '*' || c == '$'; }
bool isTextSlot(char c) {
  return c == 'A' || c == 'N' || c == 'X' || c == '9' || c == '#' || c == '!' || c == 'L' || c == 'Y' ||
         c == '*' || c == '$' || c == 'a' || c == 'n' || c == 'x' || c == 'l' || c == 'y';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '`' || b >= 0x80;
}
char upperByte(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (static_cast<unsigned char>(c) >= 0x80) return UPPER_(std::string_view(&c, 1))[0];
  return c;
}

std::string_view stripQuotes(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  std::size_t e = s.find_last_not_of(' ');
  if (b != std::string_view::npos && e > b && (s[b] == '\'' || s[b] == '"') && s[e] == s[b])
    return s.substr(b + 1, e - b - 1);
  return s;
}

// Sign and parentheses, zero blanking, alignment and the CR/DB marks.
std::string finishNumber(std::string out, bool neg, bool zero, const Picture& p) {
  if (neg && p.has('(')) {
    std::size_t m = out.find('-');
    if (m != std::string::npos) out[m] = ' ';
    std::size_t f = out.find_first_not_of(' ');
    if (f == std::string::npos) f = out.size();
    if (f > 0) out[f - 1] = '(';
    else out.insert(out.begin(), '(');
    out += ')';
  }
  if (p.has('C') && !neg && !zero) out += " CR";
  if (p.has('X') && neg) out += " DB";
  if (p.has('Z') && zero) return std::string(out.size(), ' ');
  if (p.has('B')) {
    std::size_t n = out.size();
    out = LTRIM(out);
    out.append(n - out.size(), ' ');
  }
  return out;
}

std::string transformNumber(const Number& n, const Picture& p) {
  const std::string& t = p.tmpl;
  bool euro = p.has('E');
  std::size_t dp = t.find('.');
  int intSlots = 0, decSlots = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (isDigitSlot(t[i])) (dp == std::string::npos || i < dp ? intSlots : decSlots)++;

  if (intSlots + decSlots == 0) {
    std::string s = STR(n);
    std::string fixed = formatFixed(n.v, defaultDecimals(n));
    bool neg = !fixed.empty() && fixed[0] == '-';
    bool zero = fixed.find_first_of("123456789") == std::string::npos;
    if (euro) std::replace(s.begin(), s.end(), '.', ',');
    return finishNumber(s, neg, zero, p);
  }

  std::string fixed = formatFixed(n.v, decSlots);
  bool neg = !fixed.empty() && fixed[0] == '-';
  if (neg) fixed.erase(0, 1);
  bool zero = fixed.find_first_of("123456789") == std::string::npos;
  std::size_t pt = fixed.find('.');
  std::string ip = fixed.substr(0, pt);
  std::string fp = pt == std::string::npos ? std::string() : fixed.substr(pt + 1);
  if (intSlots == 0 && ip == "0") ip.clear();
  bool overflow = !std::isfinite(n.v) || static_cast<int>(ip.size()) > intSlots;

  std::string out;
  std::string padded = overflow ? std::string() : std::string(intSlots - ip.size(), ' ') + ip;
  int slot = 0, decSlot = 0;
  bool started = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    bool inInt = dp == std::string::npos || i < dp;
    if (i == dp) {
      out += euro ? ',' : '.';
    } else if (isDigitSlot(c)) {
      char ch;
      if (overflow) ch = '*';
      else if (inInt) ch = padded[slot++];
      else ch = decSlot < static_cast<int>(fp.size()) ? fp[decSlot++] : '0';  // digits beyond the exact ones
      if (ch == ' ' && (c == '*' || c == '$')) ch = c;
      if (isDigit(ch)) started = true;
      out += ch;
    } else if (c == ',' && inInt) {
      out += (started || overflow) ? (euro ? '.' : ',') : ' ';
    } else {
      out += c;
    }
  }
  if (neg && !overflow && !p.has('(')) {
    // the sign goes to the blank just left of the first digit
    std::size_t end = dp == std::string::npos ? out.size() : dp;
    std::size_t f = 0;
    while (f < end && !isDigit(out[f])) ++f;
    std::size_t b = f;
    while (b > 0 && out[b - 1] != ' ' && out[b - 1] != '*' && out[b - 1] != '$') --b;
    if (b == 0) {
      std::fill(out.begin(), out.end(), '*');
      for (std::size_t i = 0; i < t.size(); ++i)
        if (!isDigitSlot(t[i]) && t[i] != ',') out[i] = i == dp ? (euro ? ',' : '.') : t[i];
      return out;
    }
    out[b - 1] = '-';
  }
  return finishNumber(out, neg, zero, p);
}

std::string transformText(const std::string& s, const Picture& p) {
  bool up = p.has('!');
  if (p.tmpl.empty()) return up ? UPPER_(s) : s;
  bool insert = p.has('R');
  std::string out;
  std::size_t si = 0;
  for (char c : p.tmpl) {
    if (isTextSlot(c)) {
      char ch = si < s.size() ? s[si] : ' ';
      ++si;
      if (up || c == '!') ch = upperByte(ch);
      out += ch;
    } else {
      out += c;
      if (!insert) ++si;
    }
  }
  return out;
}

}  // namespace

Picture Picture::parse(std::string_view text) {
  Picture p;
  text = stripQuotes(text);
  if (!text.empty() && text[0] == '@') {
    std::size_t i = 1;
    while (i < text.size() && text[i] != ' ') {
      char c = upperByte(text[i++]);
      if (c == 'S') {
        int n = 0;
        while (i < text.size() && isDigit(text[i]) && n < 100000) n = n * 10 + (text[i++] - '0');
        p.scroll = n;
      }
      if (p.functions.find(c) == std::string::npos) p.functions += c;
    }
    if (i < text.size()) p.tmpl = std::string(stripQuotes(text.substr(i + 1)));
  } else {
    p.tmpl = std::string(text);
  }
  return p;
}

bool Picture::has(char fn) const { return functions.find(upperByte(fn)) != std::string::npos; }

std::string TRANSFORM(const Value& v, std::string_view picture) { return TRANSFORM(v, Picture::parse(picture)); }

std::string TRANSFORM(const Value& v, const Picture& p) {
  switch (v.type()) {
    case Type::Number: return transformNumber(v.numberInfo(), p);
    case Type::Character: return transformText(v.str(), p);
    case Type::Date: return DTOC(v.date());
    case Type::Logical: {
      char t = p.tmpl.empty() ? 'L' : upperByte(p.tmpl[0]);
      if (t == 'Y') return v.logical() ? "Y" : "N";
      return v.logical() ? "T" : "F";
    }
    default: return {};
  }
}

// ---- editing ----

EditMask::EditMask(const Picture& picture, const Value& initial) : pic_(picture), type_(initial.type()) {
  switch (type_) {
    case Type::Number: {
      const Number& n = initial.numberInfo();
      bool hasSlots = std::any_of(pic_.tmpl.begin(), pic_.tmpl.end(), isDigitSlot);
      if (hasSlots) {
        tmpl_ = pic_.tmpl;
        std::size_t dp = tmpl_.find('.');
        width_ = static_cast<int>(tmpl_.size());
        dec_ = 0;
        if (dp != std::string::npos)
          for (std::size_t i = dp + 1; i < tmpl_.size(); ++i) dec_ += isDigitSlot(tmpl_[i]);
      } else {
        dec_ = defaultDecimals(n);
        width_ = std::max(defaultWidth(n), static_cast<int>(STR(n).size()));
        int intDigits = std::max(1, width_ - (dec_ > 0 ? dec_ + 1 : 0));
        tmpl_ = std::string(intDigits, '9');
        if (dec_ > 0) tmpl_ += "." + std::string(dec_, '9');
      }
      break;
    }
    case Type::Date: tmpl_ = "99.99.9999"; break;
    case Type::Logical:
      tmpl_ = (!pic_.tmpl.empty() && upperByte(pic_.tmpl[0]) == 'Y') ? "Y" : "L";
      break;
    case Type::Character:
      tmpl_ = pic_.tmpl.empty() ? std::string(initial.str().size(), 'X') : pic_.tmpl;
      break;
    default: break;
  }
}

int EditMask::displayWidth() const {
  int len = length();
  return pic_.scroll > 0 && pic_.scroll < len ? pic_.scroll : len;
}

bool EditMask::isSlot(int pos) const {
  if (pos < 0 || pos >= length()) return false;
  char c = tmpl_[pos];
  if (type_ == Type::Number || type_ == Type::Date) return isDigitSlot(c);
  return isTextSlot(c);
}

bool EditMask::editable(int pos) const { return isSlot(pos); }

int EditMask::decimalPos() const {
  if (type_ != Type::Number) return -1;
  std::size_t dp = tmpl_.find('.');
  return dp == std::string::npos ? -1 : static_cast<int>(dp);
}

bool EditMask::accepts(int pos, char c) const {
  if (!isSlot(pos)) return false;
  if (static_cast<unsigned char>(c) < 0x20) return false;
  char t = upperByte(tmpl_[pos]);
  switch (type_) {
    case Type::Number: return isDigit(c) || c == ' ' || c == '-' || c == '+';
    case Type::Date: return isDigit(c) || c == ' ';
    case Type::Logical: {
      char u = upperByte(c);
      return t == 'Y' ? (u == 'Y' || u == 'N') : (u == 'T' || u == 'F' || u == 'Y' || u == 'N');
    }
    default: break;
  }
  if (pic_.has('A') && !isLetter(c) && c != ' ') return false;
  switch (t) {
    case '9': return isDigit(c);
    case '#': return isDigit(c) || c == ' ' || c == '+' || c == '-';
    case '*':
    case '$': return isDigit(c);
    case 'A': return isLetter(c) || c == ' ';
    case 'N': return isLetter(c) || isDigit(c) || c == ' ';
    case 'L': {
      char u = upperByte(c);
      return u == 'T' || u == 'F' || u == 'Y' || u == 'N';
    }
    case 'Y': {
      char u = upperByte(c);
      return u == 'Y' || u == 'N';
    }
    default: return true;  // X and !
  }
}

char EditMask::apply(int pos, char c) const {
  if (!accepts(pos, c)) return 0;
  char t = upperByte(tmpl_[pos]);
  if (pic_.has('!') || t == '!' || t == 'L' || t == 'Y' || type_ == Type::Logical) return upperByte(c);
  return c;
}

int EditMask::nextEditable(int pos) const {
  for (int i = pos + 1; i < length(); ++i)
    if (isSlot(i)) return i;
  return -1;
}

int EditMask::prevEditable(int pos) const {
  for (int i = std::min(pos, length()) - 1; i >= 0; --i)
    if (isSlot(i)) return i;
  return -1;
}

std::string EditMask::toBuffer(const Value& v) const {
  Picture p;
  p.tmpl = tmpl_;
  switch (type_) {
    case Type::Number:
      if (pic_.has('E')) p.functions = "E";
      return transformNumber(v.isNumber() ? v.numberInfo() : Number{}, p);
    case Type::Character:
      if (pic_.has('R')) p.functions += 'R';
      if (pic_.has('!')) p.functions += '!';
      return transformText(core::textOr(v), p);
    case Type::Date: return DTOC(v.isDate() ? v.date() : Date{});
    case Type::Logical: {
      bool b = v.isLogical() && v.logical();
      return tmpl_ == "Y" ? (b ? "Y" : "N") : (b ? "T" : "F");
    }
    default: return {};
  }
}

Value EditMask::fromBuffer(std::string_view buf) const {
  switch (type_) {
    case Type::Number: {
      std::string digits;
      int dp = decimalPos();
      for (int i = 0; i < static_cast<int>(buf.size()) && i < length(); ++i) {
        if (i == dp) digits += '.';
        else if (isSlot(i) && buf[i] != ' ') digits += buf[i];
      }
      bool neg = digits.find('-') != std::string::npos;
      std::string clean;
      for (char c : digits)
        if (isDigit(c) || c == '.') clean += c;
      double v = VAL(clean).v;
      if (neg && v != 0) v = -v;
      return Value::number(v, width_, dec_);
    }
    case Type::Character: {
      if (!pic_.has('R') || pic_.tmpl.empty()) return Value(buf);
      std::string out;
      for (int i = 0; i < static_cast<int>(buf.size()); ++i)
        if (i >= length() || isSlot(i)) out += buf[i];
      return Value(std::move(out));
    }
    case Type::Date: return Value(CTOD(buf));
    case Type::Logical: {
      char u = buf.empty() ? 'F' : upperByte(buf[0]);
      return Value(u == 'T' || u == 'Y');
    }
    default: return Value();
  }
}

}  // namespace core
