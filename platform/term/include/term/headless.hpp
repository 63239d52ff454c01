// A console backend without a terminal, for tests: keys come from a script,
// the screen as drawn is read back as text.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "term/backend.hpp"

namespace term {

// Thrown when a program waits for a key and the script has none left.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("headless console: no more keys in the script") {}
};

class HeadlessBackend : public DiffBackend {
public:
  // Script steps, taken in order when the program reads keys.
  HeadlessBackend& key(int code);
  HeadlessBackend& keys(std::initializer_list<int> codes);
  // Each character of the UTF-8 text as a key (see keyFromChar).
  HeadlessBackend& type(std::string_view utf8);
  // Keys by name, separated by blanks: Enter Esc Ins Del Bs Tab ShiftTab Up
  // Down Left Right Home End PgUp PgDn Close, F1..F12, Ctrl+, Alt+ and Shift+
  // forms (Ctrl+Home, Ctrl+W, Alt+X, Shift+F3, Ctrl+F2 ...), #n for code n, and
  // "text" typed character by character. Throws std::invalid_argument on an
  // unknown name.
  HeadlessBackend& script(std::string_view keys);
  // Runs the action when reached (e.g. to look at the screen while the
  // program waits); reading then goes on with the next step.
  HeadlessBackend& then(std::function<void()> action);
  // Keys (a key script) typed before the program looks for them: a clearing
  // of the keyboard drops those still waiting, as a terminal's type-ahead.
  HeadlessBackend& typedAhead(std::string_view keys);
  // The time a timed wait (or a look) waits passes with no key: that wait
  // returns nothing; a wait for ever goes on with the next step.
  HeadlessBackend& elapse();
  // Runs the action after every presented screen (to see what a step shows
  // and takes away again without reading a key); empty to stop.
  HeadlessBackend& onPresent(std::function<void()> action);
  bool scriptDone() const { return script_.empty(); }

  // What was last presented.
  const Screen& shown() const { return drawn(); }
  std::string line(int row) const { return drawn().line(row); }
  std::string text() const { return drawn().dump(); }
  const std::string& title() const { return title_; }
  int presents() const { return presents_; }
  int beeps() const { return beeps_; }

  void present(const Screen& s) override;
  // A wait for ever with an empty script throws ScriptExhausted; a timed
  // wait or a look returns nothing at once (no real time passes).
  std::optional<int> readKey(int timeoutMs) override;
  void setTitle(std::string_view utf8) override { title_ = utf8; }
  void beep() override { ++beeps_; }
  void drainTypeahead() override;

protected:
  void drawCell(int, int, const Cell&) override {}
  void drawCursor(int, int, CursorShape) override {}

private:
  struct Ahead {
    int code;
  };
  struct Elapse {};
  std::deque<std::variant<int, std::function<void()>, Ahead, Elapse>> script_;
  std::function<void()> onPresent_;
  std::string title_;
  int presents_ = 0;
  int beeps_ = 0;
};

}  // namespace term
