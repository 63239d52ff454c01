// The storage-fault loop of the fault tests of long runs: the run is counted
// once, then made again with file call k failing as a full disk (ENOSPC) and
// as a failing device (EIO) would fail it, every call of a short run or about
// forty spread evenly over a long one. What the operator must be told is
// written here word for word, one sentence a fault, so that a wrong mapping
// of an error to its text fails the tests instead of passing them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "core/file_io.hpp"

namespace zntest {

// The standard message of each fault (stored notation), "@" standing for the
// file's path.
struct FaultSentence {
  int error;
  const char* sentence;
};
inline constexpr FaultSentence kFaultSentences[] = {
    {ENOSPC, "Brak miejsca na dysku na zapis pliku @ !"},
    {EIO, "Bl`a`d odczytu lub zapisu pliku @ (bl`a`d systemu nr 5) !"},
};

// One round of the loop: which call failed how, and what must be told.
struct FaultRound {
  int error = 0;
  long call = 0, calls = 0;
  std::string file;  // the failed call's file (a replaced file's temporary by the file it replaces)
  std::string told;  // the sentence naming the file (stored notation)
  std::string where;  // "call k of n failing with ..."

  // Whether text is the sentence: naming the file, or (a directory that
  // could not be flushed) a file in it.
  bool toldIn(const std::string& text) const {
    const std::string pattern = sentence();
    const std::size_t at = pattern.find('@');
    const std::string pre = pattern.substr(0, at), post = pattern.substr(at + 1);
    if (text.size() < pre.size() + post.size() || text.rfind(pre, 0) != 0 ||
        text.compare(text.size() - post.size(), post.size(), post) != 0)
      return false;
    const std::string named = text.substr(pre.size(), text.size() - pre.size() - post.size());
    return named == file || (std::filesystem::is_directory(file) && named.rfind(file + "/", 0) == 0);
  }
  // Whether text ends with the sentence (after what the run says before it).
  bool endsWithTold(const std::string& text) const {
    const std::string pre = sentence().substr(0, sentence().find('@'));
    for (std::size_t at = text.find(pre); at != std::string::npos; at = text.find(pre, at + 1))
      if (toldIn(text.substr(at))) return true;
    return false;
  }
  // Whether the sentence stands somewhere in text (among other lines).
  bool toldWithin(const std::string& text) const {
    const std::string pre = sentence().substr(0, sentence().find('@'));
    for (std::size_t at = text.find(pre); at != std::string::npos; at = text.find(pre, at + 1))
      for (std::size_t end = text.size(); end > at; --end)
        if (toldIn(text.substr(at, end - at))) return true;
    return false;
  }
  std::string sentence() const {
    for (const FaultSentence& s : kFaultSentences)
      if (s.error == error) return s.sentence;
    return "?";
  }
};

// The calls `run` makes on the files matching the pattern `files`.
inline long countCalls(const std::string& files, const std::function<void()>& run) {
  core::fio::FaultScope count({core::fio::kAnyOp, files, -1});
  run();
  return count.calls();
}

// For ENOSPC, then EIO, and each chosen call k of `calls`: reset(), run()
// with call k on `files` failing, then check(round). Stops at the first
// round that failed a test.
inline void eachFailingCall(const std::string& files, long calls, const std::function<void()>& reset,
                            const std::function<void()>& run, const std::function<void(const FaultRound&)>& check) {
  ASSERT_GT(calls, 10);
  const long stride = std::max(1L, calls / 40);
  for (const FaultSentence& s : kFaultSentences) {
    for (long k = 1; k <= calls; k += stride) {
      FaultRound r;
      r.error = s.error;
      r.call = k;
      r.calls = calls;
      r.where = "call " + std::to_string(k) + " of " + std::to_string(calls) + " failing with " + std::strerror(s.error);
      SCOPED_TRACE(r.where);
      reset();
      std::string failed;
      {
        core::fio::FaultScope fault({core::fio::kAnyOp, files, k, s.error});
        run();
        failed = fault.log();
      }
      ASSERT_FALSE(failed.empty());
      r.file = failed.substr(failed.find(' ') + 1, failed.find('\n') - failed.find(' ') - 1);
      r.file = std::regex_replace(r.file, std::regex("\\.[0-9]+\\.[0-9a-f]{8}\\.tmp$"), "");
      r.told = r.sentence();
      r.told.replace(r.told.find('@'), 1, r.file);
      check(r);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace zntest
