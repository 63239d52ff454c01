// Vacation balances: the five counters of a vacation type kept in MAIN_2
// columns that URLOPY links to the type, and their posting.
//
// A counter of a type settled in days holds whole days; one of a type
// settled in hours holds minutes. A kind that is not linked reads 0 and is
// never written. A posting is computed first and written only when every
// new value fits its column (all or nothing); the employee's MAIN_2 record is
// locked for the write (a lock already held by the caller is kept).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/app.hpp"

#include "dbf/group_run.hpp"

namespace dbf {
class Area;
}

namespace vacations {

enum Kind { NOM = 0, ZDP, ZP, BDP, BP };
inline constexpr int kKinds = 5;
// The stored rodzaj codes, in the fixed order of the kinds.
inline constexpr std::array<const char*, kKinds> kKindCodes{"NOM", "ZDP", "ZP ", "BDP", "BP "};

// One kind's link: the MAIN_2 column and its width (empty field: not linked).
struct Link {
  std::string field;
  int width = 0;
  bool linked() const { return !field.empty(); }
};

// The field mapping of one vacation type (zm_* of the callers).
struct Mapping {
  std::array<Link, kKinds> kinds;
  double stala = 0;
  bool kontrola = false;
};

// The fixed counters of the first vacation type, width 8 each.
Mapping fixedMapping();

// ROZMIAR_POLA: the number as decimal text (blanks removed) has at most
// `width` characters, a minus sign counted.
bool ROZMIAR_POLA(double value, int width);

// LADUJ_ZM: the mapping of the type at position n (1-based) of symb_ua, read
// from URLOPY (which must be open). The width is the dlugosc of the linked
// HR data item; when the row names no item that exists, the width of the
// MAIN_2 column itself (when MAIN_2 is open). A kind without a row stays
// unlinked. URLOPY's order and record and the selected area are kept.
Mapping LADUJ_ZM(context::App& app, int n);

// The codes of the vacation types (symb_ua), blank codes left out.
std::vector<std::string> typeCodes(context::App& app);
// Position of a code among them (1-based), 0 for none or a blank code.
int typePosition(context::App& app, std::string_view code);

// Counter values read from the MAIN_2 record (unlinked kinds 0).
using Counters = std::array<double, kKinds>;
Counters readCounters(const dbf::Area& main2, const Mapping& m);

// One write of a posting. `checked` false: written without the width check
// (setting to 0 and the single subtraction that gives 0).
struct Write {
  Kind kind;
  double value;
  bool checked;
};
struct Posting {
  std::vector<Write> writes;
  // Taking beyond the current balance under limit control: by how much.
  std::optional<double> excess;
};
// A returned amount: back to the current year first, then to the overdue
// balance (the whole rest, also beyond what was taken of it).
Posting computeReturn(const Mapping& m, Counters c, double amount);
// A taken amount: from the overdue balance first, then from the current year
// (which may go negative; `excess` tells when the type controls its limit).
Posting computeTake(const Mapping& m, Counters c, double amount);

// Failed: the posting and the changes that went with it (see applyPosting)
// could not be written; none of them was.
enum class PostResult { Posted, Nothing, Locked, DoesNotFit, Failed };
struct PostOutcome {
  PostResult result = PostResult::Nothing;
  Kind kind = NOM;  // DoesNotFit: the first kind whose value does not fit
  Posting posting;
  std::string why;  // Failed: the operator's message of the failure
  // Posted with a group: the operator's message of what failed after the
  // group was done (the posting and the group's changes stand); empty when
  // nothing did.
  std::string after;
};
// The first kind of a posting whose new value does not fit its column
// (unlinked kinds are passed over); none when every one fits.
std::optional<Kind> misfit(const dbf::Area& main2, const Mapping& m, const Posting& p);
// Puts the posting's values into the record where main2 stands (the caller
// holds it and writes it).
void putPosting(dbf::Area& main2, const Mapping& m, const Posting& p);
// Other records' changes written in one group with a posting: `with` makes
// them in the group (images taken, changes made) before the posting's own.
using WithPosting = std::function<void(dbf::GroupSteps&)>;
// Writes a computed posting to the MAIN_2 record where the area stands: every
// value checked first, then all written, or none. Unlinked kinds are skipped.
// Given `with`, its changes and the posting are one group (dbf::runGroup):
// all written (Posted, with `after` set when something failed after the
// group was done), or (Failed, nothing written, nothing told here, every
// area the group touched as the file holds it) none; a posting of no value
// then writes nothing, and `with` is not called.
PostOutcome applyPosting(dbf::Area& main2, const Mapping& m, const Posting& p, const WithPosting& with = {});

// Unit word and message picture of the limit message.
struct Unit {
  std::string word;     // "dni" or "godzin"
  std::string picture;  // message picture of hours
};

// MOD_URL_N: posts a returned amount (when above 0, with the mapping of type
// nrAscan) or else a taken amount (type nrBiez) to the employee where MAIN_2
// stands; shows the limit message. Locked and DoesNotFit show their message
// (the record in use; the balance that does not fit) and write nothing.
// Given `with`, the posting is written with its changes (applyPosting); a
// Failed write is the caller's to tell.
PostOutcome MOD_URL_N(context::App& app, double returned, double taken, int nrAscan, int nrBiez,
                      const WithPosting& with = {});
// MOD_URL: the same on the fixed counters, no limit control; a refused lock
// says "Nalex`y zmodyfikowac` liczbe` dni urlopu pobranego przez pracownika !".
PostOutcome MOD_URL(context::App& app, double returned, double taken);

inline constexpr const char* kLimitMessage = "Kontrola wykryl`a przekroczenie dopuszczalnej liczby ";
inline constexpr const char* kFixedLockMessage = "Nalex`y zmodyfikowac` liczbe` dni urlopu pobranego przez pracownika !";
// Caption of a kind in stored form ("Wartos`c` nominalna" ...).
const char* kindCaption(Kind k);

}  // namespace vacations
