// The console: the logical screen, a backend, the key queue and key handlers.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "term/backend.hpp"
#include "term/keys.hpp"
#include "term/screen.hpp"

namespace term {

// What a key handler (SETKEY) is given: procedure, line, variable name and
// the active entry field (NIL outside an entry form).
struct KeyContext {
  std::string procedure;
  int line = 0;
  std::string variable;
  core::Value field;
};

// The console is closed: its terminal went away, or the process got SIGHUP
// or SIGTERM. Every key read raises it from the moment the close is met (the
// read that meets it and every later one, waiting, timed or looking), so
// that no screen can take the close for a key (Esc among them) and go on:
// the program unwinds through its guards, which release and never write,
// and its main ends it. It is no std::exception: a screen's catch of errors
// lets it pass.
struct ConsoleClosed {};

class Console {
public:
  explicit Console(std::unique_ptr<Backend> backend);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Backend& backend() { return *backend_; }

  // Sends the logical screen to the backend (only changed cells are drawn).
  // Key waits do this themselves.
  void refresh() { backend_->present(screen_); }

  // Next key from the queue or the device. seconds: nullopt only looks,
  // 0 waits for ever, otherwise waits at most that long. Returns 0 when no
  // key came (a queued key 0 also returns 0). A key read becomes LASTKEY.
  // Raises ConsoleClosed once the console is closed (the close key met).
  int inkey(std::optional<double> seconds = std::nullopt);
  // As inkey, but tells whether a key was read at all.
  std::optional<int> readKey(std::optional<double> seconds);
  int lastKey() const { return lastKey_; }
  void setLastKey(int k) { lastKey_ = k; }
  // Whether the close was met: every read raises ConsoleClosed from then on.
  bool closed() const { return closed_; }
  // Forgets the close met, for a test that goes on with its headless
  // console after trying a close.
  void reopen() { closed_ = false; }

  // KEYBOARD: empties the queue and queues the bytes of the text as keys.
  void keyboard(std::string_view bytes);
  // Appends one key to the queue (dropped when the type-ahead is full or
  // the console is closed).
  void pushKey(int code);
  // CLEAR_KEYBOARD: discards queued keys and keys typed ahead (the device is
  // left alone once the console is closed).
  void clearKeyboard();
  void setTypeahead(std::size_t n);
  std::size_t typeahead() const { return typeahead_; }
  std::size_t pending() const { return queue_.size(); }

  // SETKEY: binds a block (NIL unbinds) and returns the previous binding.
  core::Value setKey(int key, core::Value handler);
  core::Value keyHandler(int key) const;
  // Runs the handler bound to the key with the context; false when none.
  bool runKeyHandler(int key, const KeyContext& ctx = {});

  void setTitle(std::string_view utf8) { backend_->setTitle(utf8); }
  void beep() { backend_->beep(); }

private:
  Screen screen_;
  std::unique_ptr<Backend> backend_;
  std::deque<int> queue_;
  std::size_t typeahead_ = 50;
  int lastKey_ = 0;
  bool closed_ = false;
  std::map<int, core::Value> handlers_;
};

// Runtime names.
inline int INKEY(Console& c, std::optional<double> wait = std::nullopt) { return c.inkey(wait); }
inline int E_INKEY(Console& c, std::optional<double> wait = std::nullopt) { return c.inkey(wait); }
inline int LASTKEY(const Console& c) { return c.lastKey(); }
inline void KEYBOARD(Console& c, std::string_view bytes) { c.keyboard(bytes); }
inline void CLEAR_KEYBOARD(Console& c) { c.clearKeyboard(); }
inline core::Value SETKEY(Console& c, int key, core::Value handler) { return c.setKey(key, std::move(handler)); }
// SETCURSOR: sets the shape (0 hidden, 1 underline, 2 block, ...) and returns the previous one.
int SETCURSOR(Console& c, std::optional<int> shape = std::nullopt);
// K_CLOSE(): the console-close key; K_CLOSE(key): whether key is it. No
// read returns it (the read raises ConsoleClosed instead); it names the
// close in key scripts and between a backend and the console.
constexpr int K_CLOSE() { return key::Close; }
constexpr bool K_CLOSE(int k) { return k == key::Close; }

// A typed character as a key: ASCII as is, other characters (Polish letters
// among them) as their code-page 852 bytes; 0 for characters not in it.
int keyFromChar(char32_t ch);
// The displayed character of a character key (32..255); 0 for other keys.
char32_t charFromKey(int key);

}  // namespace term
