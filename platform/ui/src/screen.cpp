/*
 * Binds keys to actions for one interactive screen and runs its input loop. A single table of keys
 * yields the status row, the lookup of an action by code and the list of codes that leave, so what
 * the user reads and what the keys do share one source. The loop takes a key, finds its entry and
 * lets the action answer Go or Stop; with a browse, reading keys is handed to a BrowseLoop. Data
 * in use elsewhere arrives as an exception, is reported, and the loop goes on. Windows, colours
 * and the active key table are held for the life of the screen.
 */
#include "ui/screen.hpp"

#include <algorithm>
#include <utility>

#include "browse_loop.hpp"
#include "term/console.hpp"
#include "ui/read.hpp"

namespace ui {

namespace key = term::key;

KeyTable& KeyTable::add(std::vector<int> codes, std::string name, std::string label,
                        std::function<Next(int)> action) {
  keys_.push_back({std::move(codes), std::move(name), std::move(label), std::move(action), false});
  return *this;
}

// A quiet entry has an empty name, and that alone keeps it off the status row; dispatch also skips
// redrawing the row after it.
KeyTable& KeyTable::quiet(std::vector<int> codes, std::function<Next(int)> action) {
  keys_.push_back({std::move(codes), {}, {}, std::move(action), false});
  return *this;
}

// The exit flag puts the entry last on the status row and its codes into exitCodes. Without an
// action the key stops the screen; with one, the action's answer decides.
KeyTable& KeyTable::exit(std::vector<int> codes, std::string name, std::string label,
                         std::function<Next(int)> action) {
  keys_.push_back({std::move(codes), std::move(name), std::move(label), std::move(action), true});
  return *this;
}

// The first entry holding the code wins, so a code listed twice acts for the earlier entry. The
// pointer goes into the table and is good only until the table changes.
const ScreenKey* KeyTable::find(int code) const {
  for (const ScreenKey& k : keys_)
    if (std::find(k.codes.begin(), k.codes.end(), code) != k.codes.end()) return &k;
  return nullptr;
}

std::string KeyTable::statusLine() const {
  std::string line;
  // Two passes put the exits after the other keys whatever order they were added in, each group
  // keeping its own order.
  for (bool exits : {false, true})
    for (const ScreenKey& k : keys_) {
      if (k.exit != exits || k.name.empty()) continue;
      line += (line.empty() ? "" : ", ") + k.name + "-" + k.label;
    }
  return line;
}

std::vector<int> KeyTable::exitCodes() const {
  std::vector<int> out;
  for (const ScreenKey& k : keys_)
    if (k.exit) out.insert(out.end(), k.codes.begin(), k.codes.end());
  return out;
}

// Splits a status row back into key names: "Enter-Zatwierdzenie, Esc-Rezygnacja" gives "Enter" and
// "Esc". An item without a dash counts whole as a name, and blank items are dropped.
std::vector<std::string> statusKeys(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    const std::string_view item = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // The search starts at the second character, so a dash that opens the item is taken as part of
    // the name.
    const std::size_t dash = item.find('-', 1);
    std::string name(item.substr(0, dash));
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) out.push_back(name);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

namespace {

// A stored text as the status row shows it: the arrows of the console's
// control range drawn as arrows.
std::string onRow(std::string_view stored) {
  std::string out;
  for (const char c : shown(stored)) {
    switch (c) {
      case '\x18': out += "\u2191"; break;
      case '\x19': out += "\u2193"; break;
      case '\x1a': out += "\u2192"; break;
      case '\x1b': out += "\u2190"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Compares a table with a status row and collects every difference in one text; an empty result
// means they agree.
std::string keyTableMismatch(const KeyTable& table, std::string_view statusRow) {
  std::string row(statusRow);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  std::vector<std::string> want;
  // The same two passes as in statusLine, because the names are compared in order.
  for (bool exits : {false, true})
    for (const ScreenKey& k : table.entries())
      if (k.exit == exits && !k.name.empty()) want.push_back(onRow(k.name));
  std::string why;
  if (statusKeys(row) != want) why += "keys listed differ: \"" + row + "\"; ";
  if (onRow(fitStatus(table.statusLine())) != row) why += "not the table's line: \"" + row + "\"; ";
  if (shownWidth(fitStatus(table.statusLine())) > term::Screen::kCols) why += "wider than the row; ";
  for (const ScreenKey& k : table.entries()) {
    if (k.codes.empty()) why += k.name + " has no key; ";
    // A code that an earlier entry also holds is found there first, so this entry would not get
    // it.
    for (int code : k.codes)
      if (table.find(code) != &k) why += k.name + ": code " + std::to_string(code) + " goes elsewhere; ";
    if (!k.action && !k.exit) why += k.name + " does nothing; ";
  }
  return why;
}

// The ui keeps a pointer to this screen's table, and the one active before is remembered. Nested
// screens must therefore end in the reverse order of their start.
Screen::Screen(Ui& ui) : ui_(ui), status_(ui), titleRow_(ui), outerKeys_(ui.activeKeys()) {
  ui_.setActiveKeys(&keys_);
}

Screen::~Screen() {
  // windows last opened first; the colours and the lines come back after
  while (!windows_.empty()) windows_.pop_back();
  colours_.reset();
  ui_.setActiveKeys(outerKeys_);
}

// The screen owns the window; the caller gets just its handle, which stops being of use once the
// screen is destroyed.
int Screen::openWindow(int style, int top, int left, int bottom, int right, std::string_view title, int set) {
  windows_.push_back(std::make_unique<ScopedWindow>(ui_, style, top, left, bottom, right, title, set));
  return windows_.back()->handle();
}

// The first call creates the scoped colours that the destructor gives up; later calls switch the
// set and leave that object in place.
void Screen::useColours(int set) {
  if (!colours_) colours_.emplace(ui_, set);
  else K_SET_ZESTAW(ui_, set);
}

void Screen::title(std::string_view stored) {
  ui_.say(kTitleRow, 0, std::string(stored), ui_.color(kSetTitle, 1));
}

void Screen::showStatus() { STATLINE(ui_, keys_.statusLine()); }

void choiceKeys(KeyTable& keys) {
  // The keys are listed for the status row, while the list itself does the moving and choosing, so
  // the action merely answers Go.
  const auto byList = [](int) { return Next::Go; };
  keys.add({key::Up, key::Down}, "\x18\x19", "Poruszanie", byList)
      .add({key::Enter}, "Enter", "Wybo`r", byList)
      .exit({key::Esc}, "Esc", "Rezygnacja");
}

// The Ins action holds the reader by reference, so the reader must outlive the table.
void readerKeys(KeyTable& keys, Reader& reader) {
  keys.add({key::Enter}, "Enter", "Zatwierdzenie", [](int) { return Next::Go; })
      .add({key::Ins}, "Ins", "Tryb wstawiania",
           [&reader](int) {
             reader.setInsertMode(!reader.insertMode());
             return Next::Go;
           })
      .exit({key::Esc}, "Esc", "Rezygnacja");
}

// Runs the action for a key and says whether the screen goes on. An unknown code answers Go and
// changes nothing.
Next Screen::dispatch(int k) {
  if (const ScreenKey* entry = keys_.find(k)) {
    // The entry is used again after the action returns, so an action must not add keys to this
    // table.
    Next n = entry->action ? entry->action(k) : Next::Go;
    if (entry->exit && !entry->action) n = Next::Stop;
    // A named action may have drawn over the status row, so it is written again before the next
    // key.
    if (n == Next::Go && !entry->name.empty()) showStatus();
    return n;
  }
  return Next::Go;
}

void Screen::metInUse(const std::exception& e) {
  if (inUse) inUse(e);
  else tellInUse(ui_, e);
  showStatus();
}

// Returns the key that ended the screen, or 0 when `prepare` stopped it before a key was read.
int Screen::run(Browse* browse) {
  showStatus();
  if (browse) {
    BrowseLoop l(*browse);
    // the way out before the moves (Ctrl+W is also Ctrl+End)
    l.exitKeys = keys_.exitCodes();
    l.rowKeys = rowKeys;
    l.columnKeys = columnKeys;
    l.refreshVanished = refreshVanished;
    l.marks = marks;
    l.prepare = prepare;
    l.afterKey = afterKey;
    l.idle = idle;
    l.pendingKey = pendingKey;
    l.reread = reread;
    l.inUse = [this](const std::exception& e) { metInUse(e); };
    for (;;) {
      const int k = l.run([&](int code) { return dispatch(code); });
      // The loop gives back the key it ended on. An exit with an action still has its say here; an
      // exit without one, or a key outside the table, ends the screen at once.
      const ScreenKey* entry = keys_.find(k);
      // an exit whose action answers Go keeps the screen open
      try {
        if (entry && entry->exit && entry->action && entry->action(k) == Next::Go) {
          showStatus();
          continue;
        }
      } catch (const std::exception& e) {
        // Exceptions other than data in use go on to the caller, here and in the loop below.
        if (!inUseElsewhere(e)) throw;
        l.metInUse(e);
        continue;
      }
      return k;
    }
  }
  bool waiting = false;      // data in use was met: nothing is read before the next key
  std::optional<int> again;  // the key after it, trying again
  for (;;) {
    try {
      if (waiting) {
        // the way out leaves before anything is read again; another key
        // reads the rows again and acts (a screen that reads its keys in
        // `prepare`, a form, reads them again there)
        const int k = ui_.inkey(0);
        if (afterKey) afterKey();
        waiting = false;
        const ScreenKey* entry = keys_.find(k);
        const bool way = entry && entry->exit;
        // An exit whose action answers Go stays on the screen and falls through to the reread, but
        // its key is not played again.
        if (way && dispatch(k) == Next::Stop) return k;
        if (reread) reread();
        // With a `pendingKey` source the key is dropped, since `prepare` reads its keys afresh.
        if (!way && !pendingKey) again = k;
      }
      if (prepare && prepare() == Next::Stop) return 0;
      if (idle) idle();
      int k;
      if (again) {
        // The exchange empties `again`, so the saved key is played once.
        k = *std::exchange(again, std::nullopt);
      } else if (const std::optional<int> pending = pendingKey ? pendingKey() : std::nullopt) {
        k = *pending;
      } else {
        k = ui_.inkey(0);
        if (afterKey) afterKey();
      }
      if (dispatch(k) == Next::Stop) return k;
    } catch (const std::exception& e) {
      if (!inUseElsewhere(e)) throw;
      // If the second try failed too, the saved key is forgotten and the user is asked for a new
      // one.
      again.reset();
      waiting = true;
      metInUse(e);
    }
  }
}

}  // namespace ui
