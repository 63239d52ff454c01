// The temporary order of MAIN by date of birth used by the HR report's sort
// choice "Wedl`ug daty urodzenia": a single-tag index file in the HR data
// directory (_path_kadr) named after this process (NAZWA_PROCESU() + "Z"),
// so workstations never share it.
//
// Rob_porz builds it on MAIN (which must be open) the first time in a run:
// the key is the date of birth followed by surname and first name when
// QOX_alfa is true, else by the employee number. MAIN's order and record
// are put back. It returns the order's number: MAIN's catalogue index count
// plus 1. removeBirthOrder closes the order and deletes its file; a run that
// used the order calls it at its end (also when nothing was built, so a
// file left by a killed process of the same name goes too).
#pragma once

#include <filesystem>

namespace suite {
class Runtime;
}

namespace reports {

std::filesystem::path birthOrderPath(suite::Runtime& rt);
int Rob_porz(suite::Runtime& rt);
void removeBirthOrder(suite::Runtime& rt);

}  // namespace reports
