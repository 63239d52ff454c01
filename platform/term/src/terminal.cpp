#include "term/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ncursesw/curses.h>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "term/keyseq.hpp"
#include "terminfo_lookup.hpp"

namespace term {

namespace {

// Set by the SIGHUP and SIGTERM handler, which also writes a byte to the
// wake pipe: a signal that comes between the look at the flag and the wait
// for a key ends that wait instead of being slept through.
volatile std::sig_atomic_t g_hangup = 0;
int g_wake[2] = {-1, -1};
extern "C" void onHangup(int) {
  g_hangup = 1;
  const int saved = errno;
  if (g_wake[1] >= 0 && ::write(g_wake[1], "!", 1) < 0) {
    // a full pipe already wakes the wait
  }
  errno = saved;
}

void closeWake() {
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}


// Console colour order to curses colour numbers.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class Terminal final : public DiffBackend {
public:
  Terminal() {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
      throw core::ToldError("Program pracuje tylko w oknie terminala: wejs`cie lub wyjs`cie nie jest terminalem.");
    const char* ctype = std::setlocale(LC_CTYPE, "");
    if (!ctype || (!std::strstr(ctype, "UTF-8") && !std::strstr(ctype, "utf8")))
      std::setlocale(LC_CTYPE, "C.UTF-8");
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = onHangup;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, &oldHup_);
    sigaction(SIGTERM, &sa, &oldTerm_);

    // a terminal the terminfo database does not know is told by its name
    const char* termName = std::getenv("TERM");
    const bool known = termName && *termName && terminfo::knows(STDOUT_FILENO);
    scr_ = known ? newterm(nullptr, stdout, stdin) : nullptr;
    if (!scr_) {
      sigaction(SIGHUP, &oldHup_, nullptr);
      sigaction(SIGTERM, &oldTerm_, nullptr);
      closeWake();
      throw core::ToldError(termName && *termName
                                ? "Nieznany rodzaj terminala w zmiennej TERM: \"" + core::shownOutside(termName) + "\"."
                                : std::string("Brak zmiennej TERM: nie wiadomo, jaki to terminal."));
    }
    set_term(scr_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);  // escape sequences are decoded here, whatever terminfo says
    intrflush(stdscr, FALSE);
    if (has_colors()) {
      start_color();
      colors16_ = COLORS >= 16;
    }
    hasCursorStyle_ = tigetstr(const_cast<char*>("Ss")) != nullptr &&
                      tigetstr(const_cast<char*>("Ss")) != reinterpret_cast<char*>(-1);
    const std::string term = termName;
    hasTitle_ = term.find("xterm") != std::string::npos || term.find("tmux") != std::string::npos ||
                term.find("screen") != std::string::npos || term.find("rxvt") != std::string::npos;
    measure();
    if (tooSmall_) {
      // a start on a screen that cannot hold the program's does not start
      release();
      throw core::ToldError("Okno terminala jest za mal`e: potrzeba 80x25, jest " + std::to_string(termCols_) + "x" +
                            std::to_string(termRows_) + ".");
    }
  }

  ~Terminal() override {
    if (hasCursorStyle_) emit("\033[0 q");
    curs_set(1);
    release();
  }

  void present(const Screen& s) override {
    last_ = &s;
    if (tooSmall_) return;
    DiffBackend::present(s);
  }

  std::optional<int> readKey(int timeoutMs) override {
    while (true) {
      if (g_hangup) return closeKey();
      // What curses holds (a character put back, a resize) or has arrived
      // comes first; only then is there a wait, which a signal ends.
      wint_t ch = 0;
      wtimeout(stdscr, 0);
      int rc = wget_wch(stdscr, &ch);
      if (rc == ERR && timeoutMs != 0) {
        if (g_hangup) return closeKey();
        const Ready r = waitForInput(timeoutMs);
        if (r == Ready::Timeout) return std::nullopt;
        if (r == Ready::Interrupted) continue;
        wtimeout(stdscr, timeoutMs);
        rc = wget_wch(stdscr, &ch);
      }
      if (rc == ERR) {
        if (g_hangup) return closeKey();
        if (timeoutMs < 0) {
          // A blocking read failed: the terminal is gone.
          if (++failures_ > 3) g_hangup = 1;
          continue;
        }
        return std::nullopt;
      }
      failures_ = 0;
      if (rc == KEY_CODE_YES) {
        if (ch == KEY_RESIZE) {
          checkSize();
          if (!tooSmall_ && last_) {
            werase(stdscr);  // nothing stays beyond the 80x25 screen
            clearok(stdscr, TRUE);
            invalidate();
            DiffBackend::present(*last_);
          }
          continue;
        }
        continue;
      }
      if (ch == 27) {
        if (int k = afterEscape(); k != 0) return k;
        continue;  // a sequence nobody knows is no key
      }
      if (int k = fromChar(static_cast<char32_t>(ch)); k != 0 || ch == 0) return k;
    }
  }

  void drainTypeahead() override { flushinp(); }

  void readAfterClose() override {
    if (++closes_ > kClosesBeforeEnd) {
      std::fputs("the terminal is gone and the program did not end: ending it\n", stderr);
      std::_Exit(1);
    }
  }

  void setTitle(std::string_view utf8) override {
    if (!hasTitle_) return;
    std::string seq = "\033]0;";
    for (char c : utf8)
      if (static_cast<unsigned char>(c) >= 32) seq += c;
    seq += '\007';
    emit(seq.c_str());
  }

  void beep() override { ::beep(); }

private:
  enum class Ready { Input, Timeout, Interrupted };

  // Waits for a byte (or the end) of the terminal, a signal or `ms` (-1: no
  // limit). The handler's byte in the wake pipe ends the wait, so the flag
  // is looked at again before any read that could block.
  Ready waitForInput(int ms) {
    pollfd p[2] = {{fileno(stdin), POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int rc = ::poll(p, g_wake[0] >= 0 ? 2 : 1, ms);
    if (rc < 0) return Ready::Interrupted;
    if (rc == 0) return Ready::Timeout;
    // the terminal hung up (a timed wait would otherwise come back at once
    // with no key, over and over)
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) g_hangup = 1;
    if (g_wake[0] >= 0 && (p[1].revents & POLLIN)) {
      char buf[16];
      while (::read(g_wake[0], buf, sizeof buf) > 0) {
      }
      if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return Ready::Interrupted;
    }
    return Ready::Input;
  }

  // The console raises its close at every read once the close key is
  // given, and the program unwinds to its end; one that still keeps asking
  // for keys with nobody at the terminal (a loop that catches everything)
  // would hold its locks for good, so it is ended (the kernel lets go of
  // its locks; every table write is safe against a process that dies).
  static constexpr int kClosesBeforeEnd = 200;

  int closeKey() { return key::Close; }

protected:
  void drawCell(int row, int col, const Cell& c) override {
    wchar_t w[2] = {static_cast<wchar_t>(c.ch), 0};
    attr_t attrs = A_NORMAL;
    int fg = c.attr & 15, bg = c.attr >> 4;
    if (!colors16_) {
      if (fg & 8) attrs |= A_BOLD;
      fg &= 7;
      bg &= 7;
    }
    short pair = pairFor(fg, bg);
    cchar_t cc;
    setcchar(&cc, w, attrs, pair, nullptr);
    // the terminal's very last cell is inserted, so that it does not scroll;
    // elsewhere an insert would push the cell after it along the row
    if (row == termRows_ - 1 && col == termCols_ - 1) mvwins_wch(stdscr, row, col, &cc);
    else mvwadd_wch(stdscr, row, col, &cc);
  }

  void drawCursor(int row, int col, CursorShape shape) override {
    cursorRow_ = row;
    cursorCol_ = col;
    shape_ = shape;
  }

  void flush() override {
    if (shape_ == CursorShape::Hidden) {
      curs_set(0);
    } else {
      wmove(stdscr, cursorRow_, cursorCol_);
      curs_set(shape_ == CursorShape::Underline || hasCursorStyle_ ? 1 : 2);
    }
    wrefresh(stdscr);
    if (hasCursorStyle_ && shape_ != sentShape_ && shape_ != CursorShape::Hidden) {
      emit(shape_ == CursorShape::Underline ? "\033[4 q" : "\033[2 q");
      sentShape_ = shape_;
    }
  }

private:
  void emit(const char* seq) {
    std::fputs(seq, stdout);
    std::fflush(stdout);
  }

  short pairFor(int fg, int bg) {
    if (!has_colors()) return 0;
    int key = fg | (bg << 4);
    auto it = pairs_.find(key);
    if (it != pairs_.end()) return it->second;
    if (nextPair_ >= COLOR_PAIRS || nextPair_ > 32767) return 0;
    auto cc = [this](int c) { return static_cast<short>(kCursesColor[c & 7] + ((c & 8) && colors16_ ? 8 : 0)); };
    short p = static_cast<short>(nextPair_++);
    init_pair(p, cc(fg), cc(bg));
    pairs_[key] = p;
    return p;
  }

  // The terminal given back as it was found.
  void release() {
    endwin();
    delscreen(scr_);
    sigaction(SIGHUP, &oldHup_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    closeWake();
  }

  void measure() {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    termRows_ = rows;
    termCols_ = cols;
    tooSmall_ = rows < Screen::kRows || cols < Screen::kCols;
  }

  // After a resize: a terminal too small says so until it is large enough.
  void checkSize() {
    measure();
    const int rows = termRows_, cols = termCols_;
    if (tooSmall_) {
      werase(stdscr);
      std::string msg = "Okno terminala jest za małe: potrzeba 80x25, jest " + std::to_string(cols) + "x" +
                        std::to_string(rows) + ".";
      mvwaddnstr(stdscr, 0, 0, msg.c_str(), -1);
      wrefresh(stdscr);
    }
  }

  static int fromChar(char32_t ch) {
    if (ch == 127) return key::Backspace;
    if (ch == '\r') return key::Enter;
    if (ch < 32) return static_cast<int>(ch);
    return keyFromChar(ch);
  }

  // One character from the terminal, waiting at most `ms`; a resize is
  // kept for the next read.
  std::optional<char32_t> rawChar(int ms) {
    wtimeout(stdscr, ms);
    wint_t ch = 0;
    int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) return std::nullopt;
    if (rc == KEY_CODE_YES) {
      ungetch(static_cast<int>(ch));
      return std::nullopt;
    }
    return static_cast<char32_t>(ch);
  }

  // Esc alone, Alt with a key, or a whole escape sequence (0: dropped).
  int afterEscape() {
    EscapeRead r = readEscape([this](int ms) { return rawChar(ms); });
    if (r.rest) unget_wch(static_cast<wchar_t>(*r.rest));
    return r.key;
  }

  SCREEN* scr_ = nullptr;
  struct sigaction oldHup_ {};
  struct sigaction oldTerm_ {};
  const Screen* last_ = nullptr;
  bool tooSmall_ = false;
  int termRows_ = Screen::kRows, termCols_ = Screen::kCols;
  bool colors16_ = false;
  bool hasCursorStyle_ = false;
  bool hasTitle_ = false;
  int failures_ = 0;
  int closes_ = 0;
  int cursorRow_ = 0, cursorCol_ = 0;
  CursorShape shape_ = CursorShape::Underline;
  CursorShape sentShape_ = CursorShape::Hidden;
  std::unordered_map<int, short> pairs_;
  int nextPair_ = 1;
};

}  // namespace

std::unique_ptr<Backend> makeTerminalBackend() { return std::make_unique<Terminal>(); }

}  // namespace term
