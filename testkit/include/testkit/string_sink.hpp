// A report sink that keeps what is printed in one string: each line ends
// with "\n", a page eject is "\f".
#pragma once

#include <string>
#include <string_view>

#include "report/engine.hpp"

namespace testkit {

class StringSink : public report::Sink {
public:
  void line(std::string_view s) override { out += std::string(s) + "\n"; }
  void eject() override { out += "\f"; }
  std::string out;
};

}  // namespace testkit
