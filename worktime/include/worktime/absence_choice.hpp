// The absence choice for a day of the month calendar, and the unlock of
// marked entries that the period entry binds to F7.
#pragma once

#include <string>

#include "context/app.hpp"

namespace worktime {

inline constexpr const char* kUnlockQuestion =
    "Czy umox`liwic` edycje` danych przesl`anych z modul`u LUMEKA lub RCP?";
inline constexpr const char* kDismissed = "Pracownik zwolniony !";
inline constexpr const char* kSecondVacation = "Czy dopisac` dana` urlopowa`?";

// WYTRYCH: asks whether entries sent by the benefits module or the
// time-recording system may be changed; yes sets byl_wytrych (a no leaves it
// as it was). F7 does nothing while the question is shown.
void WYTRYCH(context::App& app);

// F7 bound to WYTRYCH while the period dialog's form is read. On leaving,
// F7 is bound to nothing, whatever it was bound to before.
class UnlockKey {
public:
  explicit UnlockKey(context::App& app);
  ~UnlockKey();
  UnlockKey(const UnlockKey&) = delete;
  UnlockKey& operator=(const UnlockKey&) = delete;

private:
  context::App& app_;
};

// CZYJUZJEST: whether the employee where MAIN stands already has an entry
// of the code on the day of the register's current entry. The register's
// selection, order and record are kept.
bool CZYJUZJEST(context::App& app, const std::string& kod);

// EDYCJA_DNIA: the absence list for the day in week wk, column kk (1-based)
// of the calendar's month (miesiac, rok). Normal mode: checks, then hands
// the chosen row (wiersz_tab, bez_kas) to the period entry USTALENIE_DATY
// and returns its result (0 after Esc). Selection only: the row chosen
// with Enter, 0 after Esc; nothing is read, written or saved.
int EDYCJA_DNIA(context::App& app, int wk, int kk, bool selectionOnly);

// WYTRYCH, CZYJUZJEST and EDYCJA_DNIA as public functions.
void registerAbsenceChoiceFunctions(context::App& app);

}  // namespace worktime
