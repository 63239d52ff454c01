// A prompter for tests: answers questions from a script and keeps every
// text shown, "?" before a question, "!" before a message.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "settings/editor.hpp"

namespace settingstest {

class ScriptedPrompter : public settings::Prompter {
public:
  std::deque<bool> answers;
  std::vector<std::string> shown;
  bool ask(std::string_view text) override {
    shown.push_back("?" + std::string(text));
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void tell(std::string_view text) override { shown.push_back("!" + std::string(text)); }
};

}  // namespace settingstest
