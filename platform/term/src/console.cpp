#include "term/console.hpp"

#include "core/polish.hpp"

#include <cmath>
#include <span>
#include <vector>

namespace term {

Console::Console(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

std::optional<int> Console::readKey(std::optional<double> seconds) {
  if (closed_) {
    backend_->readAfterClose();
    throw ConsoleClosed{};
  }
  std::optional<int> k;
  if (!queue_.empty()) {
    k = queue_.front();
    queue_.pop_front();
  } else {
    refresh();
    int ms = !seconds ? 0 : *seconds <= 0 ? -1 : static_cast<int>(std::lround(*seconds * 1000.0));
    k = backend_->readKey(ms);
  }
  if (k) lastKey_ = *k;
  if (k == key::Close) {
    closed_ = true;
    queue_.clear();
    throw ConsoleClosed{};
  }
  return k;
}

int Console::inkey(std::optional<double> seconds) { return readKey(seconds).value_or(0); }

void Console::keyboard(std::string_view bytes) {
  queue_.clear();
  for (char ch : bytes) pushKey(static_cast<unsigned char>(ch));
}

void Console::pushKey(int code) {
  if (!closed_ && queue_.size() < typeahead_) queue_.push_back(code);
}

void Console::clearKeyboard() {
  queue_.clear();
  if (!closed_) backend_->drainTypeahead();
}

void Console::setTypeahead(std::size_t n) {
  typeahead_ = n;
  while (queue_.size() > n) queue_.pop_back();
}

core::Value Console::setKey(int key, core::Value handler) {
  core::Value prev = keyHandler(key);
  if (handler.isNil()) handlers_.erase(key);
  else handlers_[key] = std::move(handler);
  return prev;
}

core::Value Console::keyHandler(int key) const {
  auto it = handlers_.find(key);
  return it == handlers_.end() ? core::Value() : it->second;
}

bool Console::runKeyHandler(int key, const KeyContext& ctx) {
  core::Value h = keyHandler(key);  // a copy: the handler may rebind the key
  if (!h.isBlock()) return false;
  std::vector<core::Value> args{core::Value(ctx.procedure), core::Value(ctx.line), core::Value(ctx.variable),
                                ctx.field};
  h.block()->call(std::span<core::Value>(args));
  return true;
}

int SETCURSOR(Console& c, std::optional<int> shape) {
  int prev = static_cast<int>(c.screen().cursorShape());
  if (shape && *shape >= 0 && *shape <= 4) c.screen().setCursorShape(static_cast<CursorShape>(*shape));
  return prev;
}

int keyFromChar(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  if (ch < 128) return 0;
  for (int b = 128; b < 256; ++b)
    if (core::cp852ToUnicode(static_cast<unsigned char>(b)) == ch) return b;
  return 0;
}

char32_t charFromKey(int key) {
  if (key >= 32 && key < 127) return static_cast<char32_t>(key);
  if (key >= 128 && key < 256) return core::cp852ToUnicode(static_cast<unsigned char>(key));
  return 0;
}

}  // namespace term
