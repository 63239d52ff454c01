// What the tests of "a change done is told done" share: the call of a
// run's trace that wrote a group's done mark, and a watch on the screens a
// run presents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/polish.hpp"
#include "term/headless.hpp"

namespace testkit {

// The call (from 1) that wrote the done mark of the run's last group, in a
// fault scope's trace of the writes, flushes and truncations: its last
// write of a journal ("<table>.jrn"); 0 when there is none.
inline long doneMarkCall(const std::string& trace) {
  long call = 0, mark = 0;
  for (std::size_t at = 0; at < trace.size();) {
    std::size_t nl = trace.find('\n', at);
    if (nl == std::string::npos) nl = trace.size();
    const std::string_view line(trace.data() + at, nl - at);
    ++call;
    if (line.rfind("write ", 0) == 0 && line.size() > 4 && line.substr(line.size() - 4) == ".jrn") mark = call;
    at = nl + 1;
  }
  return mark;
}

// Whether the screens presented while it lives showed each text (stored
// notation: "x`" for "ż").
class ScreenWatch {
public:
  ScreenWatch(term::HeadlessBackend& keys, const std::vector<std::string>& stored) : keys_(keys) {
    for (const std::string& s : stored) texts_.push_back(core::P_(s));
    seen_.assign(texts_.size(), false);
    keys_.onPresent([this] {
      const std::string now = keys_.text();
      for (std::size_t i = 0; i < texts_.size(); ++i)
        if (now.find(texts_[i]) != std::string::npos) seen_[i] = true;
    });
  }
  ~ScreenWatch() { stop(); }
  // Watches no more.
  void stop() { keys_.onPresent({}); }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;
  bool seen(std::size_t i) const { return seen_[i]; }

private:
  term::HeadlessBackend& keys_;
  std::vector<std::string> texts_;
  std::vector<bool> seen_;
};

}  // namespace testkit
