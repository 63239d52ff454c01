// A small program on the terminal backend: draws frames and a Polish text and
// lists the codes of the keys it receives, until 'q' or the console's close
// (then "close" is written to the file named by the first argument, if any).
// With "stay" as the second argument it swallows the close and goes on
// reading keys, as a program that does not wind down; its pid is written
// beside the file (<file>.pid).
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/polish.hpp"
#include "term/console.hpp"
#include "term/terminal.hpp"

int main(int argc, char** argv) {
  term::Console con(term::makeTerminalBackend());
  term::Screen& s = con.screen();
  con.setTitle("term demo");
  s.clear(term::parseColor("W/B"));
  s.box(1, 2, 6, 60, term::kFrameDouble, term::parseColor("W+/B"));
  s.box(8, 2, 12, 40, term::kFrameSingle, term::parseColor("GR+/B"));
  // Stored texts: a backquote pair and code-page 852 frame bytes.
  s.write(3, 5, core::P_("Baza pracowniko`w jest pusta !"), term::parseColor("W+/B"));
  s.write(4, 5, core::P_("\xC9\xCD\xCD\xBB \xB3"), term::parseColor("W+/B"));
  s.write(24, 70, "ostatni: Z", term::parseColor("W/B"));  // up to the last cell
  s.write(10, 4, "READY", term::parseColor("W/B"));
  const bool stay = argc > 2 && std::string(argv[2]) == "stay";
  if (argc > 1) std::ofstream(std::string(argv[1]) + ".pid") << getpid() << "\n";
  std::string codes = "KEYS:";
  bool told = false;
  while (true) {
    int k = 0;
    try {
      k = con.inkey(0);
    } catch (const term::ConsoleClosed&) {
      if (argc > 1 && !told) std::ofstream(argv[1]) << "close\n";
      told = true;
      if (!stay) break;
      continue;  // a program that swallows the close and keeps asking
    }
    if (k == 'q') break;
    codes += ' ' + std::to_string(k);
    s.write(14, 0, codes, term::parseColor("W/B"));
  }
  return 0;
}
