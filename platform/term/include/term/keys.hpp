// Key codes of the runtime's console, as programs compare them with LASTKEY().
#pragma once

#include <optional>
#include <string_view>

namespace term::key {

inline constexpr int None = 0;
inline constexpr int Enter = 13;
inline constexpr int CtrlEnter = 10;
inline constexpr int Esc = 27;
inline constexpr int Ins = 22;
inline constexpr int Del = 7;
inline constexpr int Backspace = 8;
inline constexpr int CtrlBackspace = 127;
inline constexpr int Tab = 9;
inline constexpr int ShiftTab = 271;
inline constexpr int CtrlTab = 404;
inline constexpr int CtrlW = 23;

inline constexpr int Up = 5;
inline constexpr int Down = 24;
inline constexpr int Left = 19;
inline constexpr int Right = 4;
inline constexpr int Home = 1;
inline constexpr int End = 6;
inline constexpr int PgUp = 18;
inline constexpr int PgDn = 3;

inline constexpr int CtrlHome = 29;
inline constexpr int CtrlEnd = 23;  // same code as Ctrl+W
inline constexpr int CtrlPgUp = 31;
inline constexpr int CtrlPgDn = 30;
inline constexpr int CtrlRight = 2;
inline constexpr int CtrlLeft = 26;
inline constexpr int CtrlUp = 397;
inline constexpr int CtrlDown = 401;
inline constexpr int CtrlIns = 402;
inline constexpr int CtrlDel = 403;

inline constexpr int AltHome = 407;
inline constexpr int AltUp = 408;
inline constexpr int AltPgUp = 409;
inline constexpr int AltLeft = 411;
inline constexpr int AltRight = 413;
inline constexpr int AltEnd = 415;
inline constexpr int AltDown = 416;
inline constexpr int AltPgDn = 417;
inline constexpr int AltIns = 418;
inline constexpr int AltDel = 419;
inline constexpr int AltEnter = 284;
inline constexpr int AltEsc = 257;
inline constexpr int AltBackspace = 270;

inline constexpr int F1 = 28;
// F2..F10 are -1..-9.
constexpr int F(int n) { return n == 1 ? F1 : n <= 10 ? -(n - 1) : n == 11 ? -40 : -41; }
constexpr int ShiftF(int n) { return n <= 10 ? -(9 + n) : n == 11 ? -42 : -43; }
constexpr int CtrlF(int n) { return n <= 10 ? -(19 + n) : n == 11 ? -44 : -45; }
constexpr int AltF(int n) { return n <= 10 ? -(29 + n) : n == 11 ? -46 : -47; }
inline constexpr int F2 = -1, F3 = -2, F4 = -3, F5 = -4, F6 = -5, F7 = -6, F8 = -7, F9 = -8,
                     F10 = -9, F11 = -40, F12 = -41;

// Alt with a letter (either case) or a digit; 0 for other characters.
constexpr int Alt(char c) {
  constexpr int letters[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                               305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};
  if (c >= 'a' && c <= 'z') return letters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
  if (c >= '1' && c <= '9') return 376 + (c - '1');
  if (c == '0') return 385;
  return 0;
}

// The console's close event: the terminal was closed or the process got SIGHUP.
inline constexpr int Close = 1015;

}  // namespace term::key

namespace term {
// A key's code from its name as HeadlessBackend::script writes it ("Enter",
// "Ctrl+Right", "F2", "Alt+X", "#23", a single character); nullopt if unknown.
std::optional<int> keyByName(std::string_view name);
}  // namespace term
