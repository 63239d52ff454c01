// Whether the terminfo database knows the terminal TERM names.
#pragma once

namespace terminfo {

// True when TERM names a terminal the terminfo database describes (looked up
// for the output fd); nothing is kept. Looked up before the curses start,
// which keeps memory it never frees when it refuses a terminal.
bool knows(int fd);

}  // namespace terminfo
