// The terminal backend on ncursesw: UTF-8 output, 16 colours, the runtime's
// key codes decoded from the terminal's sequences (term/keyseq.hpp); a
// sequence nobody knows is dropped whole.
//
// Keys the terminal cannot tell apart fall back as follows: Shift with an
// arrow or a navigation key gives the plain key; Ctrl+Shift gives the Ctrl
// key; Ctrl+Backspace gives Backspace; Alt with a letter arrives as Esc
// followed by the letter and is read as the Alt key; Ctrl+Enter is Ctrl+J
// (10); keys a terminal sends nothing for (Ctrl+F keys on some terminals)
// never arrive.
#pragma once

#include <memory>

#include "term/backend.hpp"

namespace term {

// Takes over the process's terminal (stdin/stdout) until destroyed; sets the
// character type locale to the environment's (C.UTF-8 when that is not
// UTF-8). SIGHUP, SIGTERM and the loss of the terminal arrive as key::Close
// (their handler only notes them and wakes the wait), so the console raises
// term::ConsoleClosed at that read and every later one; a program that keeps
// asking for keys long after is ended. Throws std::runtime_error when the
// terminal cannot be started, and core::ToldError (its Polish sentence) when
// stdin or stdout is no terminal or the terminal is smaller than the 80x25
// screen at the start (a terminal made smaller later shows that it is too
// small until it is made large enough again).
std::unique_ptr<Backend> makeTerminalBackend();

}  // namespace term
