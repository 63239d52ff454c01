// Reading the operator's text of a failed file call in tests.
#pragma once

#include <filesystem>
#include <string>

#include "core/error.hpp"

namespace zntest {

// Whether text is the standard message of the failure (error) naming file,
// or (a directory that could not be flushed) naming a file in it.
inline bool toldFor(const std::string& text, int error, const std::string& file) {
  const std::string model = core::causeText(core::causeOfErrno(error), "\x01", error);
  const std::string pre = model.substr(0, model.find('\x01')), post = model.substr(model.find('\x01') + 1);
  if (text.size() < pre.size() + post.size() || text.rfind(pre, 0) != 0 ||
      text.compare(text.size() - post.size(), post.size(), post) != 0)
    return false;
  const std::string named = text.substr(pre.size(), text.size() - pre.size() - post.size());
  return named == file || (std::filesystem::is_directory(file) && named.rfind(file + "/", 0) == 0);
}

}  // namespace zntest
