// Escape sequences of real terminals as the runtime's key codes: xterm in
// normal and application mode, rxvt, the Linux console, PuTTY and tmux, with
// the Shift, Alt and Ctrl modifiers (";2".. ";8").
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace term {

// The next character from the terminal, waiting at most `timeoutMs`; nullopt
// when none came in time.
using CharSource = std::function<std::optional<char32_t>(int timeoutMs)>;

// How long a character after Esc may take to count as part of a sequence
// (a lone Esc is Esc), and how long a started sequence waits for its rest.
inline constexpr int kEscWaitMs = 40;
inline constexpr int kSequenceWaitMs = 300;

struct EscapeRead {
  int key = 0;                     // 0: a sequence nobody knows, dropped whole
  std::optional<char32_t> rest;    // a character read that belongs to no sequence
};

// Reads what follows an Esc just received: Esc alone, Alt with a key, or a
// whole CSI or SS3 sequence (up to its final character).
EscapeRead readEscape(const CharSource& next);

// The key of a whole sequence given without its Esc ("[1~", "OA", "[1;5A",
// "[[A"); 0 when unknown.
int sequenceKey(std::string_view seq);

}  // namespace term
