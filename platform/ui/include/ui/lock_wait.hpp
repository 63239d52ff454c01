// Lock waits told on the screen. While the watcher is installed, a wait for
// a lock that lasts past half a second opens a wait box naming the file and
// the key, and the status line names Esc; Esc gives the wait up (the caller
// then fails as at the bound of the wait, and nothing is changed). Other keys
// pressed meanwhile are dropped. The console's close gives the wait up too;
// the box never raises it (the next read outside the wait does). The box,
// the status line and the screen are put back when the wait ends, however
// it ends.
#pragma once

#include <optional>
#include <string>

#include "core/file_io.hpp"
#include "ui/guards.hpp"
#include "ui/ui.hpp"

namespace ui {

class LockWaitBox final : public core::fio::LockWaitWatcher {
public:
  // Installs itself as the process's watcher (on this thread) for its life.
  explicit LockWaitBox(Ui& ui);
  ~LockWaitBox() override;
  LockWaitBox(const LockWaitBox&) = delete;
  LockWaitBox& operator=(const LockWaitBox&) = delete;

  bool waiting(const std::string& path, int waitedMs) override;
  void ended() noexcept override;

  // The text of the box for a file (stored form).
  static std::string text(const std::string& path);
  static constexpr int kShowAfterMs = 500;

private:
  Ui& ui_;
  std::optional<KeepStatus> status_;
  std::optional<WaitBox> box_;
};

}  // namespace ui
