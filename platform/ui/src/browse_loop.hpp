// The key loop of a list screen. Each round: the screen's preparation, then
// the browse stabilised and its scroll marks drawn, then a key; a key read
// while the current row has gone (deleted here or on another workstation)
// only refreshes the list. An exit key ends the loop; the standard row moves
// (OBS_OBIEKT) and column moves come next; every other key goes to the
// screen's dispatch. The console's close is no key: it goes through the loop
// as term::ConsoleClosed.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "term/keys.hpp"
#include "ui/list_keys.hpp"
#include "ui/tbrowse.hpp"

namespace ui {

class BrowseLoop {
public:
  explicit BrowseLoop(Browse& b) : b_(b) {}

  // Keys that end the loop before anything else sees them; the screen that
  // asks before leaving takes them out and answers Stop itself. The close
  // key ends the loop whatever this holds.
  std::vector<int> exitKeys{term::key::Esc};
  bool rowKeys = true;     // OBS_OBIEKT
  bool columnKeys = true;  // columnKey
  bool marks = true;       // TBSTRZALKI when the list is fully shown
  // A key read while the current row has gone only refreshes the list; a
  // screen that checks the row itself in each action turns this off.
  bool refreshVanished = true;

  // Run at the start of each round; Stop ends the loop.
  std::function<Next()> prepare;
  // Run after a key is read (a screen selects its table again here: a key
  // handler may have selected another).
  std::function<void()> afterKey;
  // Run when the list is shown, before a key is waited for.
  std::function<void()> idle;
  // A key to act on without waiting (and without the vanished-row check).
  std::function<std::optional<int>()> pendingKey;

  // Runs until an exit key or Stop; the last key acted on (0 when a
  // preparation ended it).
  int run(const std::function<Next(int key)>& dispatch);

private:
  Browse& b_;
};

// A pick list over an array in a browse that the caller built with
// attachArray(b, count, row): standard moves, type-ahead, Enter takes the
// current row, Esc gives up (the console's close goes through). `other` sees any other key
// (Stop ends the list with no row); `idle` runs whenever the list is shown
// and waits for a key; `afterKey` runs on each key read, before it acts (a
// list that follows its data reads it again there). The chosen 1-based row,
// or 0.
int pickFromArray(Browse& b, int& row, TypeAhead& typing, const std::function<Next(int key)>& other = {},
                  const std::function<void()>& idle = {}, const std::function<void()>& afterKey = {});

}  // namespace ui
