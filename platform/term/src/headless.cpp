#include "term/headless.hpp"

#include <stdexcept>

#include "term/console.hpp"
#include "term/keys.hpp"

namespace term {

HeadlessBackend& HeadlessBackend::key(int code) {
  script_.emplace_back(code);
  return *this;
}

HeadlessBackend& HeadlessBackend::keys(std::initializer_list<int> codes) {
  for (int c : codes) script_.emplace_back(c);
  return *this;
}

HeadlessBackend& HeadlessBackend::type(std::string_view utf8) {
  for (char32_t ch : decodeUtf8(utf8))
    if (int k = keyFromChar(ch)) script_.emplace_back(k);
  return *this;
}

HeadlessBackend& HeadlessBackend::script(std::string_view keys) {
  std::size_t i = 0;
  while (i < keys.size()) {
    if (keys[i] == ' ' || keys[i] == '\t' || keys[i] == '\n') {
      ++i;
    } else if (keys[i] == '"') {
      auto end = keys.find('"', i + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("key script: unterminated text");
      type(keys.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      auto end = keys.find_first_of(" \t\n", i);
      if (end == std::string_view::npos) end = keys.size();
      auto name = keys.substr(i, end - i);
      auto k = keyByName(name);
      if (!k) throw std::invalid_argument("key script: unknown key " + std::string(name));
      key(*k);
      i = end;
    }
  }
  return *this;
}

HeadlessBackend& HeadlessBackend::then(std::function<void()> action) {
  script_.emplace_back(std::move(action));
  return *this;
}

void HeadlessBackend::present(const Screen& s) {
  ++presents_;
  DiffBackend::present(s);
  if (onPresent_) onPresent_();
}

HeadlessBackend& HeadlessBackend::onPresent(std::function<void()> action) {
  onPresent_ = std::move(action);
  return *this;
}

HeadlessBackend& HeadlessBackend::typedAhead(std::string_view keys) {
  const std::size_t from = script_.size();
  script(keys);
  for (std::size_t i = from; i < script_.size(); ++i)
    if (const int* k = std::get_if<int>(&script_[i])) script_[i] = Ahead{*k};
  return *this;
}

HeadlessBackend& HeadlessBackend::elapse() {
  script_.emplace_back(Elapse{});
  return *this;
}

void HeadlessBackend::drainTypeahead() {
  while (!script_.empty() && std::holds_alternative<Ahead>(script_.front())) script_.pop_front();
}

std::optional<int> HeadlessBackend::readKey(int timeoutMs) {
  while (!script_.empty()) {
    auto step = std::move(script_.front());
    script_.pop_front();
    if (auto* k = std::get_if<int>(&step)) return *k;
    if (auto* a = std::get_if<Ahead>(&step)) return a->code;
    if (std::holds_alternative<Elapse>(step)) {
      if (timeoutMs >= 0) return std::nullopt;
      continue;
    }
    std::get<std::function<void()>>(step)();
  }
  if (timeoutMs < 0) throw ScriptExhausted();
  return std::nullopt;
}

}  // namespace term
