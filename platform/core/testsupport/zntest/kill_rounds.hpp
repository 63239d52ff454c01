// The rounds of a kill loop (a change killed at call k, for chosen k), each
// judged by what it found: whole or absent, and as told when the kill came
// after the change's last call (it ran to its end). On the share models the
// calls a change makes move with a walk's lease and the machine's timing,
// so a kill at call k may find it done in one run and not in the next, and
// a kill at the last call counted may miss a run of fewer calls: no round
// is judged by its place in the count.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace zntest {

struct KillRounds {
  int whole = 0, absent = 0;
  void found(bool done) { ++(done ? whole : absent); }
  // Killed at its first call nothing stands; at its last calls all of it,
  // where the count holds from run to run (off the share models).
  void expectBoth() const {
    EXPECT_GT(absent, 0) << "no round found the change absent";
    if (!std::getenv("SHARE_US")) {
      EXPECT_GT(whole, 0) << "no round found the change whole";
    }
  }
};

}  // namespace zntest
