// The terminfo look-up of the terminal TERM names, apart from the rest of the
// terminal backend: the terminfo header's names (a struct `term` among them)
// would clash with the backend's own.
#include "terminfo_lookup.hpp"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace terminfo {

bool knows(int fd) {
  int found = 0;
  if (setupterm(nullptr, fd, &found) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace terminfo
