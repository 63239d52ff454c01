// The key table of a screen that reads an entry form: while the form reads
// (READMODAL), each listed key of the table with an action runs it as the
// form's hot key; Enter and the ways out stay the form's own (their entries
// name what the form does with them). After an action the screen's status
// line is shown again. A key of the table pressed while one of its actions
// runs does nothing. The bindings the table covered come back when the
// scope ends, whichever way it ends, so nothing is left bound.
#pragma once

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"

namespace ui {

class FormHotKeys {
public:
  explicit FormHotKeys(Screen& screen) : con_(screen.ui().console()) {
    auto busy = std::make_shared<bool>(false);
    for (const ScreenKey& k : screen.keys().entries()) {
      if (k.exit || !k.action) continue;
      for (const int code : k.codes) {
        if (code == term::key::Enter) continue;
        const std::function<Next(int)> action = k.action;
        core::Value block(core::makeBlock([&screen, busy, action, code](std::span<core::Value>) {
          if (*busy) return core::Value();
          *busy = true;
          struct Free {
            bool& b;
            ~Free() { b = false; }
          } free{*busy};
          action(code);
          screen.showStatus();
          return core::Value();
        }));
        before_.emplace_back(code, con_.setKey(code, std::move(block)));
      }
    }
  }
  ~FormHotKeys() {
    for (auto it = before_.rbegin(); it != before_.rend(); ++it) con_.setKey(it->first, std::move(it->second));
  }
  FormHotKeys(const FormHotKeys&) = delete;
  FormHotKeys& operator=(const FormHotKeys&) = delete;

private:
  term::Console& con_;
  std::vector<std::pair<int, core::Value>> before_;
};

}  // namespace ui
