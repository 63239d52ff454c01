/*
 * Runs list screens: BrowseLoop::run reads keys, tries the standard moves and hands the rest to
 * the screen's dispatch, and pickFromArray builds a pick list with type-ahead on top of it. Data
 * in use is caught inside the loop and sets waiting_, which makes the next round, or the next run,
 * start by reading a key; any other exception goes out to the caller.
 */
#include "browse_loop.hpp"

#include <algorithm>
#include <utility>

#include "core/error.hpp"
#include "ui/dialogs.hpp"
#include "ui/screen.hpp"

namespace ui {

namespace key = term::key;

bool columnKey(int k, Browse& b) {
  switch (k) {
    case key::Left: WLEWO(b); return true;
    case key::Right: WPRAWO(b); return true;
    case key::CtrlLeft: CTRLWLEWO(b); return true;
    case key::CtrlRight: CTRLWPRAWO(b); return true;
    case key::Home:
    case key::CtrlHome: DOPOCZATKU(b); return true;
    case key::End:
    case key::CtrlEnd: DOKONCA(b); return true;
    default: return false;
  }
}

bool inUseElsewhere(const std::exception& e) { return core::causeOf(e) == core::Cause::InUse; }

void tellInUse(Ui& ui, const std::exception& e) { KOM3(ui, core::errorText(e)); }

void BrowseLoop::metInUse(const std::exception& e) {
  waiting_ = true;
  if (inUse) inUse(e);
  else tellInUse(b_.ui(), e);
}

int BrowseLoop::run(const std::function<Next(int)>& dispatch) {
  const auto exits = [this](int k) { return std::find(exitKeys.begin(), exitKeys.end(), k) != exitKeys.end(); };
  // While a wait is left from metInUse, shown_ keeps the place last shown, since back() needs that
  // one and not where a failed action stopped.
  if (!waiting_) shown_ = b_.place();
  std::optional<int> again;  // the key after data in use, trying again
  for (;;) {
    try {
      if (waiting_) {
        const int k = b_.ui().inkey(0);
        if (afterKey) afterKey();
        if (exits(k)) return k;
        // Cleared before the list is put back and read again: if either step meets data in use,
        // the catch sets it once more and the loop waits for another key.
        waiting_ = false;
        b_.back(shown_);
        if (reread) reread();
        again = k;
      }
      if (prepare && prepare() == Next::Stop) return 0;
      if (DBSTABILIZE(b_) && marks) TBSTRZALKI(b_);
      shown_ = b_.place();
      if (idle) idle();
      int k;
      // The exchange empties `again`, so the key is tried once; it passes over pendingKey, the
      // wait for a key and the vanished-row check.
      if (again) {
        k = *std::exchange(again, std::nullopt);
      } else if (const std::optional<int> pending = pendingKey ? pendingKey() : std::nullopt) {
        k = *pending;
      } else {
        k = b_.ui().inkey(0);
        if (afterKey) afterKey();
        if (refreshVanished && IFDELFRESH(b_)) continue;
      }
      if (exits(k)) return k;
      if (rowKeys && OBS_OBIEKT(k, b_)) continue;
      if (columnKeys && columnKey(k, b_)) continue;
      if (dispatch && dispatch(k) == Next::Stop) return k;
    } catch (const std::exception& e) {
      if (!inUseElsewhere(e)) throw;
      again.reset();
      metInUse(e);
    }
  }
}

}  // namespace ui

#include "core/polish.hpp"
#include "core/utf8.hpp"
#include "term/console.hpp"

namespace ui {

// A letter is kept only when find_ matches the longer text; otherwise it is dropped but still
// counts as handled. find_ answers a 0-based index, negative for no match, while row is 1-based:
// index 4 gives row 5.
bool TypeAhead::key(int k, int& row) {
  if (k == key::Backspace) {
    if (!typed_.empty()) {
      // A Polish letter takes two bytes in typed_, and erasing one would leave half a letter.
      const std::size_t n = typed_.size() >= 2 && core::isPolishPair(typed_, typed_.size() - 2) ? 2 : 1;
      typed_.erase(typed_.size() - n);
      if (const int i = find_(typed_); i >= 0) row = i + 1;
    }
    return true;
  }
  const char32_t ch = term::charFromKey(k);
  if (ch < U' ' || (k >= 128 && ch < 128)) return false;
  std::string next = typed_ + core::storedFromUtf8(term::encodeUtf8(std::u32string(1, ch)));
  if (const int i = find_(next); i >= 0) {
    typed_ = std::move(next);
    row = i + 1;
  }
  return true;
}

int pickFromArray(Browse& b, int& row, TypeAhead& typing, const std::function<Next(int)>& other,
                  const std::function<void()>& idle, const std::function<void()>& afterKey) {
  BrowseLoop loop(b);
  loop.marks = false;
  loop.idle = idle;
  loop.afterKey = afterKey;
  int chosen = 0;
  loop.run([&](int k) {
    if (k == key::Enter) {
      chosen = row;
      return Next::Stop;
    }
    // Typing comes before `other`, which therefore never sees Backspace or a letter, even one that
    // matches nothing.
    if (typing.key(k, row)) {
      b.refreshAll();
      return Next::Go;
    }
    return other ? other(k) : Next::Go;
  });
  return chosen;
}

}  // namespace ui
