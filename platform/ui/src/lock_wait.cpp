#include "ui/lock_wait.hpp"

#include "term/console.hpp"
#include "term/keys.hpp"

namespace ui {

LockWaitBox::LockWaitBox(Ui& ui) : ui_(ui) { core::fio::setLockWaitWatcher(this); }

LockWaitBox::~LockWaitBox() {
  core::fio::setLockWaitWatcher(nullptr);
  ended();
}

std::string LockWaitBox::text(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return "Plik " + name + " jest zaje`ty na innym stanowisku - czekam (Esc-Rezygnacja)";
}

bool LockWaitBox::waiting(const std::string& path, int waitedMs) {
  if (waitedMs < kShowAfterMs) return true;
  if (!box_) {
    status_.emplace(ui_);
    box_.emplace(ui_, text(path), "Esc-Rezygnacja");
  }
  // every key waiting is read: Esc gives up, the others are dropped; the
  // console's close gives up too, and stays for the next read (the box is
  // called inside a lock call, which it never throws through)
  term::Console& con = ui_.console();
  if (con.closed()) return false;
  const int last = con.lastKey();
  try {
    for (;;) {
      const std::optional<int> k = con.readKey(std::nullopt);
      if (!k) break;
      if (*k == term::key::Esc) return false;
    }
  } catch (const term::ConsoleClosed&) {
    return false;
  }
  con.setLastKey(last);
  return true;
}

void LockWaitBox::ended() noexcept {
  try {
    box_.reset();
    status_.reset();
  } catch (...) {
  }
}

}  // namespace ui
