#include "term/keyseq.hpp"

#include <string>
#include <vector>

#include "term/keys.hpp"

namespace term {

namespace {

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

struct Variants {
  int plain, ctrl, alt;
};
constexpr Variants kNav[] = {
    {key::Up, key::CtrlUp, key::AltUp},         {key::Down, key::CtrlDown, key::AltDown},
    {key::Left, key::CtrlLeft, key::AltLeft},   {key::Right, key::CtrlRight, key::AltRight},
    {key::Home, key::CtrlHome, key::AltHome},   {key::End, key::CtrlEnd, key::AltEnd},
    {key::PgUp, key::CtrlPgUp, key::AltPgUp},   {key::PgDn, key::CtrlPgDn, key::AltPgDn},
    {key::Ins, key::CtrlIns, key::AltIns},      {key::Del, key::CtrlDel, key::AltDel},
};

// A navigation key with modifiers: Ctrl wins over Alt, Shift alone adds nothing.
int nav(int plain, int mods) {
  for (const auto& v : kNav) {
    if (v.plain != plain) continue;
    if (mods & kCtrl) return v.ctrl;
    if (mods & kAlt) return v.alt;
    return v.plain;
  }
  return 0;
}

int fkey(int n, int mods) {
  if (n < 1 || n > 12) return 0;
  if (mods & kCtrl) return key::CtrlF(n);
  if (mods & kAlt) return key::AltF(n);
  if (mods & kShift) return key::ShiftF(n);
  return key::F(n);
}

// Modifiers from an xterm parameter (2..16; Meta counts as Alt); -1 when invalid.
int modsOf(int param) {
  if (param <= 1) return 0;
  if (param > 16) return -1;
  int m = param - 1;
  return (m & 7) | (m & 8 ? kAlt : 0);
}

// Keys of "CSI n ~" (and rxvt's ^ $ @ endings).
int tildeKey(int n, int mods) {
  switch (n) {
    case 1: case 7: return nav(key::Home, mods);
    case 2: return nav(key::Ins, mods);
    case 3: return nav(key::Del, mods);
    case 4: case 8: return nav(key::End, mods);
    case 5: return nav(key::PgUp, mods);
    case 6: return nav(key::PgDn, mods);
    case 11: case 12: case 13: case 14: case 15: return fkey(n - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return fkey(n - 11, mods);
    case 23: case 24: return fkey(n - 12, mods);
    // rxvt and PuTTY: Shift+F3 .. Shift+F10
    case 25: case 26: return fkey(n - 22, mods | kShift);
    case 28: case 29: return fkey(n - 23, mods | kShift);
    case 31: case 32: case 33: case 34: return fkey(n - 24, mods | kShift);
    default: return 0;
  }
}

// Keys named by a final letter (CSI or SS3).
int letterKey(char f, int mods, bool ss3) {
  switch (f) {
    case 'A': return nav(key::Up, mods);
    case 'B': return nav(key::Down, mods);
    case 'C': return nav(key::Right, mods);
    case 'D': return nav(key::Left, mods);
    case 'H': return nav(key::Home, mods);
    case 'F': return nav(key::End, mods);
    case 'P': case 'Q': case 'R': case 'S': return fkey(f - 'P' + 1, mods);
    default: break;
  }
  if (!ss3) {
    switch (f) {
      case 'Z': return key::ShiftTab;
      // rxvt: Shift with an arrow
      case 'a': return key::Up;
      case 'b': return key::Down;
      case 'c': return key::Right;
      case 'd': return key::Left;
      default: return 0;
    }
  }
  switch (f) {
    case 'M': return mods & kCtrl ? key::CtrlEnter : mods & kAlt ? key::AltEnter : key::Enter;
    // rxvt: Ctrl with an arrow
    case 'a': return key::CtrlUp;
    case 'b': return key::CtrlDown;
    case 'c': return key::CtrlRight;
    case 'd': return key::CtrlLeft;
    // the numeric keypad in application mode types its characters
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: break;
  }
  if (f >= 'p' && f <= 'y') return '0' + (f - 'p');
  return 0;
}

// The Alt form of a key read after a second Esc.
int withAlt(int k) {
  for (const auto& v : kNav)
    if (v.plain == k) return v.alt;
  for (int n = 1; n <= 12; ++n)
    if (k == key::F(n)) return key::AltF(n);
  if (k == key::Enter) return key::AltEnter;
  return k;
}

bool isFinal(char32_t c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

int sequenceKey(std::string_view seq) {
  if (seq.size() < 2) return 0;
  const char intro = seq[0];
  if (intro != '[' && intro != 'O') return 0;
  std::string_view body = seq.substr(1);
  // the Linux console's F1..F5: "[[A".."[[E"
  if (intro == '[' && body.size() == 2 && body[0] == '[')
    return body[1] >= 'A' && body[1] <= 'E' ? key::F(body[1] - 'A' + 1) : 0;
  const char fin = body.back();
  std::string_view params = body.substr(0, body.size() - 1);
  std::vector<int> nums;
  int cur = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 9999) return 0;
    } else if (c == ';') {
      nums.push_back(cur < 0 ? 1 : cur);
      cur = -1;
    } else {
      return 0;  // private or intermediate characters: nothing the program uses
    }
  }
  if (cur >= 0 || !params.empty()) nums.push_back(cur < 0 ? 1 : cur);
  if (nums.size() > 2) return 0;

  if (intro == '[' && (fin == '~' || fin == '^' || fin == '$' || fin == '@')) {
    if (nums.empty()) return 0;
    int mods = modsOf(nums.size() > 1 ? nums[1] : 1);
    if (mods < 0) return 0;
    if (fin == '^') mods |= kCtrl;
    if (fin == '$') mods |= kShift;
    if (fin == '@') mods |= kCtrl | kShift;
    return tildeKey(nums[0], mods);
  }
  // "[1;5A", "[5A" and the old SS3 form "O5A"
  int mods = 0;
  if (nums.size() == 2) {
    if (nums[0] != 1) return 0;
    mods = modsOf(nums[1]);
  } else if (nums.size() == 1) {
    mods = intro == 'O' ? modsOf(nums[0]) : nums[0] == 1 ? 0 : -1;
  }
  if (mods < 0) return 0;
  return letterKey(fin, mods, intro == 'O');
}

EscapeRead readEscape(const CharSource& next) {
  auto c = next(kEscWaitMs);
  if (!c) return {key::Esc, std::nullopt};
  bool alt = false;
  if (*c == 27) {
    // Esc Esc: Alt+Esc, or Alt with a key that sends a sequence (rxvt)
    c = next(kEscWaitMs);
    if (!c) return {key::AltEsc, std::nullopt};
    if (*c != '[' && *c != 'O') return {key::AltEsc, c};
    alt = true;
  }
  if (*c == '[' || *c == 'O') {
    std::string seq(1, static_cast<char>(*c));
    const bool csi = *c == '[';
    auto more = next(kSequenceWaitMs);
    if (!more) {
      // Esc and '[' or 'O' alone: Alt with that character
      if (alt) return {key::AltEsc, c};
      return {key::Alt(static_cast<char>(seq[0])), std::nullopt};
    }
    constexpr std::size_t kLongest = 32;
    bool known = true;
    for (;;) {
      if (*more < 0x20 || *more > 0x7E) return {0, more};  // broken off: the character is its own key
      if (seq.size() < kLongest) seq += static_cast<char>(*more);
      else known = false;
      const std::size_t len = seq.size();
      const bool linuxF = csi && len == 2 && seq[1] == '[';
      const bool rxvtShift = csi && *more == '$' && len > 2;
      const bool ss3Param = !csi && ((*more >= '0' && *more <= '9') || *more == ';');
      if (!linuxF && !ss3Param && (isFinal(*more) || rxvtShift)) break;
      more = next(kSequenceWaitMs);
      if (!more) return {0, std::nullopt};  // the rest never came: dropped
    }
    int k = known ? sequenceKey(seq) : 0;
    return {alt ? withAlt(k) : k, std::nullopt};
  }
  if (*c < 128) {
    const char ch = static_cast<char>(*c);
    if (int a = key::Alt(ch)) return {a, std::nullopt};
    if (ch == '\r') return {key::AltEnter, std::nullopt};
    if (ch == 127 || ch == 8) return {key::AltBackspace, std::nullopt};
  }
  return {key::Esc, c};
}

}  // namespace term
