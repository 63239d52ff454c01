// The key loop of a list screen. Each round: the screen's preparation, then
// the browse stabilised and its scroll marks drawn, then a key; a key read
// while the current row has gone (deleted here or on another workstation)
// only refreshes the list. An exit key ends the loop; the standard row moves
// (OBS_OBIEKT) and column moves come next; every other key goes to the
// screen's dispatch. The console's close is no key: it goes through the loop
// as term::ConsoleClosed.
//
// Data in use on another workstation (a lock or a group's journal waited
// for to the bound, or the wait given up with Esc) met anywhere in a round,
// a key's action included, does not end the list: the clerk is told, the
// list stays where it stood before the key, and nothing is read until the
// next key. That key leaves when it is an exit key; any other goes back to
// the place, has the rows read again (and the screen's own, by `reread`)
// and then acts, trying again. What the key's action left unwritten in the
// list's area is given up, never written by the move back.
#pragma once

#include <exception>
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
  // Tells the clerk of data in use elsewhere (the standard message when
  // empty).
  std::function<void(const std::exception&)> inUse;
  // Reads the screen's own rows again before the key after data in use
  // tries again.
  std::function<void()> reread;

  // Runs until an exit key or Stop; the last key acted on (0 when a
  // preparation ended it). A later run goes on where this one left: after
  // data in use, at the next key.
  int run(const std::function<Next(int key)>& dispatch);
  // Data in use met outside the loop (an exit key's action): told, and the
  // next run waits for a key before it reads anything.
  void metInUse(const std::exception& e);

private:
  Browse& b_;
  bool waiting_ = false;  // data in use was met: nothing is read before the next key
  Browse::Place shown_;   // where the list stood when last shown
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
