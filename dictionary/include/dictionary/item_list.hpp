// The HR data item list and the import of dictionary items (menu options).
#pragma once

#include <string_view>

namespace context {
class App;
}

namespace dictionary {

// "Edycja danych kadrowych": the list of item definitions with adding,
// changing and deleting; single-station work, tables exclusive.
void INST_DANYCH(context::App& app);
// Items for MAIN's dictionary-link columns made outside the program.
void SPROWADZ_S(context::App& app);
// Occurrences of cZnak in cTekst (0 for an empty cZnak).
int ILE_WYSTAPIEN(std::string_view cTekst, std::string_view cZnak);

}  // namespace dictionary
