/*
 * Runs a form as a Screen: each round calls `read` as its preparation, then looks up the last key
 * the console read in the key table, which goes round again, takes the form or gives it up. The
 * result is true only when the form was taken.
 */
#include "ui/form.hpp"

#include <optional>

#include "term/keys.hpp"
#include "ui/read.hpp"

namespace ui {

namespace key = term::key;

bool runForm(Screen& screen, Reader& r, const std::function<void()>& read, const FormKeys& f) {
  term::Console& con = r.console();
  bool taken = false;
  auto again = [](int) { return Next::Go; };
  auto take = [&](int) {
    // A refusal here, or by giveUp on Esc, answers Go, so the next round calls `read` again and
    // the form stays open.
    if (f.accept && !f.accept()) return Next::Go;
    taken = true;
    return Next::Stop;
  };
  KeyTable& t = screen.keys();
  t.add({key::Up, key::Down}, "\x18\x19", f.moves, again).quiet({key::Tab, key::ShiftTab}, again);
  if (!f.change.empty()) t.add({' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}, "Spacja/Cyfry", f.change, again);
  t.add({key::Enter}, "Enter", f.enter, take);
  if (f.insert)
    t.add({key::Ins}, "Ins", "Tryb wstawiania", [&r](int) {
      READINSERT(r, !READINSERT(r));
      return Next::Go;
    });
  if (f.write.empty()) t.quiet({key::CtrlW}, take);
  else t.add({key::CtrlW}, "Ctrl_W", f.write, take);
  t.quiet({key::PgUp, key::PgDn}, take);
  t.exit({key::Esc}, "Esc", f.escape, [&f](int) { return f.giveUp && !f.giveUp() ? Next::Go : Next::Stop; });
  screen.prepare = [&read] {
    read();
    return Next::Go;
  };
  // The read has already used up the key, so it is acted on from here; waiting would ask for a
  // second one.
  screen.pendingKey = [&con]() -> std::optional<int> { return con.lastKey(); };
  screen.run(nullptr);
  return taken;
}

}  // namespace ui
