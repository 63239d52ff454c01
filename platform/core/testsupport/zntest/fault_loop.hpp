// The storage-fault loop of the fault tests of long runs: the run is counted
// once, then made again with file call k failing as a full disk (ENOSPC) and
// as a failing device (EIO) would fail it, and where asked with a disk that
// stays full from call k on, every call of a short run or about forty spread
// evenly over a long one. What the operator must be told is
// written here word for word, one sentence a fault, so that a wrong mapping
// of an error to its text fails the tests instead of passing them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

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

// How the chosen call fails: once (the next call goes through), or with
// every call after it too, as a disk that stays full until someone frees it.
// Only the calls of `ops` are counted and failed: a full disk refuses the
// writes, flushes and truncations; reads, locks, closes and the rest still
// go through.
struct FaultKind {
  int error;
  bool onward;
  unsigned ops = core::fio::kAnyOp;
};
// The single failures of each sentence's error.
inline constexpr FaultKind kEachFaultOnce[] = {{ENOSPC, false}, {EIO, false}};
// The same and a full disk from call k on.
inline constexpr FaultKind kEachFaultAndFullDisk[] = {
    {ENOSPC, false}, {EIO, false}, {ENOSPC, true, core::fio::kWrite | core::fio::kSync | core::fio::kTruncate}};
// A device that dies at call k: that call and every later one fail, reads
// too; only the locks (held by the share, not the disk) still go through.
inline constexpr FaultKind kDeadDevice = {EIO, true, core::fio::kAnyOp & ~core::fio::kLock};
// The single failures, a full disk and a dead device from call k on.
inline constexpr FaultKind kEachFaultFullDiskAndDeadDevice[] = {
    {ENOSPC, false}, {EIO, false}, {ENOSPC, true, core::fio::kWrite | core::fio::kSync | core::fio::kTruncate},
    kDeadDevice};

// Whether call k (from 1) of a fault scope's trace was a lock's release:
// one the system refused keeps its lock until the file is closed.
inline bool releaseAt(const std::string& trace, long k) {
  std::size_t at = 0;
  for (long i = 1; i < k; ++i) {
    at = trace.find('\n', at);
    if (at == std::string::npos) return false;
    ++at;
  }
  const std::string call = trace.substr(at, trace.find('\n', at) - at);
  return call.rfind("lock ", 0) == 0 && call.size() > 2 && call.compare(call.size() - 2, 2, " u") == 0;
}

// One round of the loop: which call failed how, and what must be told.
struct FaultRound {
  int error = 0;
  bool onward = false;  // every call from `call` on failed, until the run ended
  long call = 0, calls = 0;
  std::string file;  // the failed call's file (a replaced file's temporary by the file it replaces)
  // Onward, the files of the later failed calls: a run may pass over a
  // failure it can do without (a look that is made again) and tell the next.
  std::vector<std::string> laterFiles;
  std::string told;  // the sentence naming the file (stored notation)
  std::string where;  // "call k of n failing with ..."
  // Call k was a lock's release: one the system refused keeps its lock
  // until the file is closed.
  bool release = false;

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
    // a table's rebuild works in "_<pid>_<name>.new" beside it, told by the table
    const std::regex rebuilt("^(.*/)_[0-9]+_([^/]+)\\.new$");
    auto names = [&](const std::string& f) {
      return named == f || (std::filesystem::is_directory(f) && named.rfind(f + "/", 0) == 0) ||
             named == std::regex_replace(f, rebuilt, "$1$2");
    };
    return names(file) || std::any_of(laterFiles.begin(), laterFiles.end(), names);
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

// The calls (of ops) `run` makes on the files matching the pattern `files`.
inline long countCalls(const std::string& files, const std::function<void()>& run,
                       unsigned ops = core::fio::kAnyOp) {
  core::fio::FaultScope count({ops, files, -1});
  run();
  return count.calls();
}

// For each kind (ENOSPC, then EIO, once; a full disk from call k on when
// asked) and each chosen call k of `calls` (the calls of every kind; a kind
// of fewer ops counts its own once more, after a reset()): reset(), run()
// with call k (and, onward, every later call) on `files` failing, then, with
// the fault gone, check(round). Stops at the first round that failed a test.
inline void eachFailingCall(const std::string& files, long allCalls, const std::function<void()>& reset,
                            const std::function<void()>& run, const std::function<void(const FaultRound&)>& check,
                            const std::vector<FaultKind>& kinds = {std::begin(kEachFaultOnce),
                                                                    std::end(kEachFaultOnce)}) {
  ASSERT_GT(allCalls, 10);
  for (const FaultKind& kind : kinds) {
    long calls = allCalls;
    if (kind.ops != core::fio::kAnyOp) {
      reset();
      calls = countCalls(files, run, kind.ops);
    }
    const long stride = std::max(1L, calls / 40);
    long rounds = 0, missed = 0;
    for (long k = 1; k <= calls; k += stride) {
      FaultRound r;
      r.error = kind.error;
      r.onward = kind.onward;
      r.call = k;
      r.calls = calls;
      r.where = "call " + std::to_string(k) + (kind.onward ? " and on" : "") + " of " + std::to_string(calls) +
                " failing with " + std::strerror(kind.error);
      SCOPED_TRACE(r.where);
      reset();
      std::string failed;
      {
        core::fio::Fault f{kind.ops, files, k, kind.error};
        f.onward = kind.onward;
        f.trace = true;
        core::fio::FaultScope fault(f);
        run();
        failed = fault.log();
        r.release = releaseAt(fault.trace(), k);
      }
      ++rounds;
      // No call failed: this run made fewer calls than counted (on a share
      // model the count moves with timing). Nothing to judge in the round.
      if (failed.empty()) {
        ++missed;
        continue;
      }
      const std::regex temporary("\\.[0-9]+\\.[0-9a-f]{8}\\.tmp$");
      for (std::size_t at = 0, end; at < failed.size(); at = end + 1) {
        end = std::min(failed.find('\n', at), failed.size());
        const std::size_t space = failed.find(' ', at);
        // A rename of a new file's temporary over the file fails as a write of the file.
        const std::regex renamed(failed.compare(at, space - at, "rename") == 0 ? "\\.tmp[0-9]+$" : "$^");
        const std::string f =
            std::regex_replace(std::regex_replace(failed.substr(space + 1, end - space - 1), temporary, ""), renamed, "");
        if (r.file.empty()) {
          r.file = f;
        } else if (f != r.file && std::find(r.laterFiles.begin(), r.laterFiles.end(), f) == r.laterFiles.end()) {
          r.laterFiles.push_back(f);
        }
      }
      r.told = r.sentence();
      r.told.replace(r.told.find('@'), 1, r.file);
      check(r);
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_LT(missed, rounds) << "no round of " << std::strerror(kind.error) << " met its failing call";
  }
}

}  // namespace zntest
