// The confirmation dialog of a vacation posting (OKR_URL) and its check
// (POP_LDU). The operator confirms or corrects the amount taken or returned;
// the dialog ends only with an accepted amount that was posted (or with
// nothing to post): a balance that does not fit, or an employee record in use
// on another workstation, is told and the amount can be entered again.
#pragma once

#include <string>

#include "core/value.hpp"
#include "context/app.hpp"
#include "vacations/balances.hpp"

namespace vacations {

// What the caller counted (days, and minutes of the same days).
struct PostingRequest {
  int wiersz = 11;
  double sumaUb = 0, liczbaU = 0;    // days removed / of those working days
  double sumaDb = 0, liczbaD = 0;    // days written / of those working days
  double sumaUbg = 0, liczbaUg = 0;  // minutes of the removed days
  double sumaDbg = 0, liczbaDg = 0;  // minutes of the written days
  bool urWypocz = false, popUrl = false, urlop = false;
  int nrAscan = 0, nrBiez = 0;  // type positions of the returned and the taken days
};

// Hour mode of the dialog: (urWypocz or popUrl) and not urlop.
inline bool hourMode(const PostingRequest& r) { return (r.urWypocz || r.popUrl) && !r.urlop; }

// The amounts as the dialog's field holds them: numbers in day mode, hours
// text ("hh:mm" or whole hours) in hour mode.
struct Amounts {
  core::Value returned, taken;
  double ceilReturned = 0, ceilTaken = 0;
};
enum class Verdict { Accepted, Refused };
struct CheckResult {
  Verdict result = Verdict::Accepted;
  // The day already holds a vacation settled in hours: the dialog may end.
  bool sameDayVacation = false;
};
// POP_LDU: validates the amount being edited (`editingTaken`); may set the
// taken amount to its ceiling when the operator keeps the computed value.
CheckResult POP_LDU(context::App& app, Amounts& a, bool editingTaken, bool urWypocz, bool popUrl, bool urlop);

// OKR_URL: the dialog and the posting (MOD_URL_N when urlopy.dbf exists).
// Given `with`, its changes are written in one group with the posting (see
// applyPosting); a posting that writes nothing leaves them to the caller, a
// group that could not be written (Failed, told by the caller) ends the
// dialog. Returns the last posting's outcome (Nothing when none was made).
PostOutcome OKR_URL(context::App& app, const PostingRequest& r, const WithPosting& with = {});

}  // namespace vacations
