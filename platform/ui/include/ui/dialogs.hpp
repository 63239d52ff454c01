// Message boxes and questions. Texts are given in stored form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.hpp"

namespace ui {

using Lines = std::vector<std::string>;

// The lines (stored form) as a box shows them: a line wider than `width`
// columns goes on over the next lines, broken after a path's "/" or at a
// blank (the blank dropped), cut where a single word has no room. Every box
// below wraps its lines so, to the 76 columns inside the screen's frame.
Lines wrapLines(const Lines& lines, int width);

// Every box below is a screen of its own while it is open: it names its keys
// on the status row and gives back the status row and the title row of the
// screen below when it closes.
//
// A key meant for a box never acts below it. A box that any key closes (the
// message boxes, the summary) says so on its row, "Dowolny klawisz-Dalej",
// and takes the key, a letter too: a letter that closes a refusal is not
// typed into the field. Keys typed while a box was up, a key pressed just as
// a timed box closes by itself among them, are dropped when it closes; keys
// the program queued before the box appeared stay for the screen below.

// Message box (set 37), centred where row/col are 0. time: 0 stays for a time
// that grows with the text (3 to 10 seconds), 3..10 that many seconds; any
// key ends it sooner (the key is taken). The box is gone when the call returns.
void KOM3(Ui& ui, const Lines& lines, int row = 0, int col = 0, double time = 0);
void KOM3(Ui& ui, std::string_view text, int row = 0, int col = 0, double time = 0);
// A key the caller acts on once the box has closed (LASTKEY tells it):
// named on the box's row before "Dowolny klawisz-Dalej" ("F7", "Odblokuj").
struct BoxKey {
  int code;
  std::string name, label;
};
// KOM3 whose row names those keys too; any key still closes the box.
void KOM3(Ui& ui, const Lines& lines, const std::vector<BoxKey>& named, int row = 0, int col = 0, double time = 0);

// One-line notice (set 38) that stays while the caller works; returns its
// handle for ZWIN. The screen is brought up to date at once. The status row
// shows `keys` (stored form; empty when the caller takes no key meanwhile)
// until the box closes.
int KOM4(Ui& ui, std::string_view text, std::optional<int> row = std::nullopt, std::string_view keys = "");

// Titled message window (default set 38). Without a time it stays open and its
// handle is returned (the status row empty until it closes); with time 0 it
// waits for a key, with time t at most t seconds, then closes and 0 is
// returned.
int KOM5(Ui& ui, const Lines& lines, std::optional<int> row = std::nullopt, std::optional<int> col = std::nullopt,
         std::string_view title = "Komunikat", std::optional<double> time = std::nullopt, int set = kSetDialog);

// A pause of `time` seconds in which the operator may press a key; LASTKEY
// then tells which (0 when none, 27 when the operator gave up). The status
// row names Esc.
void KOM2(Ui& ui, int row = 0, int col = 0, double time = 1, bool box = true);

// Yes/no question with the default answer preselected; true for yes, false
// for no and for Esc (the console's close raises term::ConsoleClosed, as in
// every box). Keys: Left/Right/Tab move, Enter takes, T/Y and N answer at
// once. The status row reads
// "←→-Tak/Nie, Enter-Zatwierdzenie, Esc-Nie".
bool DECYZJA(Ui& ui, bool yes, std::string_view question, int row = 0, int col = 0, const Lines& lines = {});
bool MY_DECYZJA(Ui& ui, bool yes, std::string_view question, int row = 0, int col = 0, const Lines& lines = {});

// Choice among buttons: the number of the chosen one, 0 on Esc. The first
// letter of a button chooses it.
int ALERT_(Ui& ui, std::string_view prompt, const Lines& buttons, int dflt = 1, bool flag = false,
           const Lines& lines = {}, std::string_view title = "");

// The closing summary of a batch run: the lines in a titled box until a key.
void SKONCZYLEM(Ui& ui, const Lines& lines, std::string_view title = "Komunikat");

}  // namespace ui
