#include <gtest/gtest.h>

#include <string>

#include "term/keys.hpp"
#include "term/keyseq.hpp"

using namespace term;

namespace {

// The characters after an Esc as the terminal gives them, then silence.
struct Input {
  std::u32string chars;
  std::size_t at = 0;
  std::optional<char32_t> operator()(int) {
    if (at < chars.size()) return chars[at++];
    return std::nullopt;
  }
};

EscapeRead read(Input& in) {
  return readEscape([&in](int ms) { return in(ms); });
}

std::u32string wide(std::string_view s) { return std::u32string(s.begin(), s.end()); }

}  // namespace

TEST(KeySequences, EveryCommonVariantGivesItsKey) {
  struct Case {
    const char* seq;  // after Esc
    int key;
  };
  const Case cases[] = {
      // xterm, normal and application mode
      {"[A", key::Up}, {"[B", key::Down}, {"[C", key::Right}, {"[D", key::Left},
      {"OA", key::Up}, {"OB", key::Down}, {"OC", key::Right}, {"OD", key::Left},
      {"[H", key::Home}, {"[F", key::End}, {"OH", key::Home}, {"OF", key::End},
      {"OP", key::F1}, {"OQ", key::F2}, {"OR", key::F3}, {"OS", key::F4},
      {"OM", key::Enter}, {"Op", '0'}, {"Oy", '9'}, {"On", '.'}, {"Om", '-'},
      // PuTTY, tmux, the Linux console, rxvt
      {"[1~", key::Home}, {"[4~", key::End}, {"[7~", key::Home}, {"[8~", key::End},
      {"[2~", key::Ins}, {"[3~", key::Del}, {"[5~", key::PgUp}, {"[6~", key::PgDn},
      {"[11~", key::F1}, {"[12~", key::F2}, {"[13~", key::F3}, {"[14~", key::F4},
      {"[[A", key::F1}, {"[[B", key::F2}, {"[[C", key::F3}, {"[[D", key::F4}, {"[[E", key::F5},
      {"[15~", key::F5}, {"[17~", key::F6}, {"[18~", key::F7}, {"[19~", key::F8},
      {"[20~", key::F9}, {"[21~", key::F10}, {"[23~", key::F11}, {"[24~", key::F12},
      {"[Z", key::ShiftTab}, {"[25~", key::ShiftF(3)}, {"[31~", key::ShiftF(7)},
      // modifiers: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt
      {"[1;5A", key::CtrlUp}, {"[1;5B", key::CtrlDown}, {"[1;5C", key::CtrlRight},
      {"[1;5D", key::CtrlLeft}, {"[1;2A", key::Up}, {"[1;3A", key::AltUp},
      {"[1;5H", key::CtrlHome}, {"[1;5F", key::CtrlEnd}, {"[1;3H", key::AltHome},
      {"[1;5~", key::CtrlHome}, {"[4;5~", key::CtrlEnd}, {"[5;5~", key::CtrlPgUp},
      {"[6;5~", key::CtrlPgDn}, {"[6;6~", key::CtrlPgDn}, {"[5;3~", key::AltPgUp},
      {"[2;5~", key::CtrlIns}, {"[3;5~", key::CtrlDel}, {"[3;3~", key::AltDel},
      {"[1;2P", key::ShiftF(1)}, {"[1;5P", key::CtrlF(1)}, {"[1;5S", key::CtrlF(4)},
      {"[1;3Q", key::AltF(2)}, {"[15;2~", key::ShiftF(5)}, {"[18;2~", key::ShiftF(7)},
      {"[19;5~", key::CtrlF(8)}, {"[21;3~", key::AltF(10)}, {"[24;7~", key::CtrlF(12)},
      {"O5A", key::CtrlUp}, {"O2P", key::ShiftF(1)}, {"O5R", key::CtrlF(3)},
      // rxvt: ^ Ctrl, $ Shift, Oa Ctrl+Up, [a Shift+Up
      {"[7^", key::CtrlHome}, {"[8^", key::CtrlEnd}, {"[6^", key::CtrlPgDn}, {"[7$", key::Home},
      {"[14^", key::CtrlF(4)}, {"[13$", key::ShiftF(3)}, {"Oa", key::CtrlUp}, {"Od", key::CtrlLeft},
      {"[a", key::Up},
  };
  for (const Case& c : cases) {
    Input in{wide(c.seq)};
    EscapeRead r = read(in);
    EXPECT_EQ(r.key, c.key) << "Esc " << c.seq;
    EXPECT_FALSE(r.rest) << "Esc " << c.seq;
    EXPECT_EQ(in.at, in.chars.size()) << "Esc " << c.seq;
  }
}

TEST(KeySequences, UnknownSequencesAreDroppedWhole) {
  for (const char* seq : {"[200~", "[99~", "[1;5X", "[?1;2c", "[<0;3;4M", "[E", "OE", "[G", "[9;5~", "[1;99A",
                          "[1;2;3A", "[2 q", "[[Z"}) {
    Input in{wide(std::string(seq) + "1~x")};
    EscapeRead r = read(in);
    EXPECT_EQ(r.key, 0) << "Esc " << seq;
    EXPECT_FALSE(r.rest) << "Esc " << seq;
    // only the sequence was taken: what follows is typed text
    EXPECT_EQ(in.chars.substr(in.at), U"1~x") << "Esc " << seq;
  }
  // a sequence whose rest never comes is dropped too, never typed
  Input cut{wide("[1;")};
  EXPECT_EQ(read(cut).key, 0);
  EXPECT_EQ(cut.at, cut.chars.size());
  // a sequence broken by a control character: the character is kept
  Input broken{U"[1\r"};
  EscapeRead r = read(broken);
  EXPECT_EQ(r.key, 0);
  EXPECT_EQ(r.rest, U'\r');
}

TEST(KeySequences, EscAloneAndAltCombinations) {
  struct Case {
    std::u32string after;
    int key;
    std::optional<char32_t> rest;
  };
  const Case cases[] = {
      {U"", key::Esc, std::nullopt},
      {U"x", key::Alt('x'), std::nullopt},
      {U"7", key::Alt('7'), std::nullopt},
      {U"\r", key::AltEnter, std::nullopt},
      {U"\x7f", key::AltBackspace, std::nullopt},
      {U"\x1b", key::AltEsc, std::nullopt},
      {U"\x1b[A", key::AltUp, std::nullopt},
      {U"\x1b[6~", key::AltPgDn, std::nullopt},
      {U"\x1bOP", key::AltF(1), std::nullopt},
      {U"ą", key::Esc, U'ą'},
      {U",", key::Esc, U','},
      {U"O", key::Alt('O'), std::nullopt},
  };
  for (const Case& c : cases) {
    Input in{c.after};
    EscapeRead r = read(in);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.rest, c.rest);
  }
}
