/*
 * Computes and books changes of an employee's leave counters in MAIN_2. A mapping ties the five
 * balance kinds to columns, either fixed ones or those linked in URLOPY for a leave type.
 * MOD_URL_N and MOD_URL lock the record, read the counters, compute a posting in memory and pass
 * it to applyPosting, which writes it after checking that every value fits. The computing
 * functions touch no table, so a refused posting leaves the record as it was.
 */
#include "vacations/balances.hpp"

#include <cmath>

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "core/error.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "shell/hours.hpp"
#include "suite/record_lock.hpp"
#include "suite/services.hpp"
#include "ui/dialogs.hpp"
#include "vacations/types.hpp"

namespace vacations {

using core::Value;

namespace {

// Indexed by Kind, so the order must stay NOM, ZDP, ZP, BDP, BP, as in fixedMapping().
const char* const kCaptions[kKinds] = {"Wartos`c` nominalna", "Zalegl`y do pobrania", "Zalegl`y pobrany",
                                       "Biex`a`cy do pobrania", "Biex`a`cy pobrany"};

// The MAIN_2 column's own width (0 when the table or the column is missing).
int columnWidth(context::App& app, const std::string& field) {
  dbf::Area* m2 = app.ws.find("MAIN_2");
  if (!m2 || field.empty()) return 0;
  const int pos = m2->fieldPos(field);
  return pos > 0 ? m2->field(pos).len : 0;
}

// Whether the value fits the column as the table stores it.
bool fitsColumn(const dbf::Area& a, const std::string& field, double v) {
  // The value is formatted with the column's own decimals: in a column of width 6 with 2 decimals
  // 123.5 becomes "123.50" and fits, while 1234.5 needs 7 places. A missing column fits nothing.
  const int pos = a.fieldPos(field);
  if (pos <= 0) return false;
  const auto& f = a.field(pos);
  return static_cast<int>(core::formatFixed(v, f.dec).size()) <= f.len;
}

}  // namespace

const char* kindCaption(Kind k) { return kCaptions[k]; }

// Needs no URLOPY table: the five columns are named here and each takes values of up to 8
// characters.
Mapping fixedMapping() {
  Mapping m;
  const char* fields[kKinds] = {"u_nom_1", "u_zdp_1", "u_zp_1", "u_bdp_1", "u_bp_1"};
  for (int i = 0; i < kKinds; ++i) m.kinds[static_cast<std::size_t>(i)] = {fields[i], 8};
  return m;
}

// Whole values are measured without decimals and a minus sign takes a place: 120 fits width 3,
// -120 does not. With width 0 nothing fits, as the text has at least one character.
bool ROZMIAR_POLA(double value, int width) {
  const double whole = std::floor(value);
  const std::string text =
      whole == value ? core::formatFixed(value, 0) : core::ALLTRIM(core::STR(value));
  return static_cast<int>(text.size()) <= width;
}

// Codes come as stored, with their padding, in the order that gives types their positions;
// anything but an array gives an empty list.
std::vector<std::string> typeCodes(context::App& app) {
  std::vector<std::string> out;
  const Value ua = app.get("symb_ua");
  if (!ua.isArray()) return out;
  for (const Value& v : *ua.arr())
    out.push_back(core::textOr(v));
  // a list of one blank code is the empty list it is created as
  if (out.size() == 1 && core::TRIM(out[0]).empty()) out.clear();
  return out;
}

// The position is 1-based, 0 for a blank or unknown code. The comparison includes padding, so
// `code` must come at its stored width.
int typePosition(context::App& app, std::string_view code) {
  if (core::TRIM(code).empty()) return 0;
  const auto codes = typeCodes(app);
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == code) return static_cast<int>(i) + 1;
  return 0;
}

// Builds the mapping of the type at 1-based position n. A position out of range or a missing
// URLOPY gives a mapping without links, and a kind whose row is not found stays unlinked.
Mapping LADUJ_ZM(context::App& app, int n) {
  Mapping m;
  const auto codes = typeCodes(app);
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u || n < 1 || static_cast<std::size_t>(n) > codes.size()) return m;
  const std::string code = codes[static_cast<std::size_t>(n - 1)];
  dbf::KeepPlace keep(app.ws);
  const int oldOrder = u->order();
  // Record 0 stands for end of file, in which case there is no record to go back to.
  const std::uint32_t oldRec = u->eof() ? 0 : u->recno();
  dbf::Area* dk = app.ws.find("DANE_KD");
  u->setOrder(2);
  for (int i = 0; i < kKinds; ++i) {
    const std::string kind = core::TRIM(kKindCodes[static_cast<std::size_t>(i)]);
    // A soft seek may stop on a neighbouring row, so both the type and the kind are compared
    // before the row is used.
    if (!u->seek(Value(code + kind), dbf::SeekMode::Soft) || u->text("kod_sl") != code ||
        core::TRIM(u->text("rodzaj")) != kind)
      continue;
    Link& l = m.kinds[static_cast<std::size_t>(i)];
    l.field = core::ALLTRIM(u->text("n_pola"));
    l.width = 0;
    const std::string item = u->text("kod_dk");
    // The width comes from the linked DANE_KD item's dlugosc. That table may be in use by the
    // caller, so its order and record are put back at once.
    if (dk && !core::TRIM(item).empty() && dk->fieldPos("kod_dk") > 0) {
      const int old = dk->order();
      const std::uint32_t rec = dk->eof() ? 0 : dk->recno();
      dk->setOrder("DK_KOD");
      if (dk->seek(Value(item)) && dk->text("kod_dk") == item) l.width = static_cast<int>(dk->number("dlugosc"));
      dk->setOrder(old);
      if (rec) dk->goTo(rec);
    }
    // Without a usable item length the width of the MAIN_2 column itself applies.
    if (l.width <= 0) l.width = columnWidth(app, l.field);
    // The constant and the limit check belong to the whole type and are taken from its NOM row; a
    // kontrola that is not logical counts as off.
    if (i == NOM) {
      m.stala = u->number("stala");
      const Value k = u->get("kontrola");
      m.kontrola = k.isLogical() && k.logical();
    }
  }
  u->setOrder(oldOrder);
  if (oldRec) u->goTo(oldRec);
  return m;
}

// Unlinked kinds, missing columns and a table at its end read as 0, so the computations need no
// special case for them.
Counters readCounters(const dbf::Area& main2, const Mapping& m) {
  Counters c{};
  for (int i = 0; i < kKinds; ++i) {
    const Link& l = m.kinds[static_cast<std::size_t>(i)];
    if (l.linked() && !main2.eof() && main2.fieldPos(l.field) > 0)
      c[static_cast<std::size_t>(i)] = main2.number(l.field);
  }
  return c;
}

namespace {

// A running posting: reads see the values written so far by this posting.
struct Run {
  const Mapping& m;
  Counters c;
  Posting p;
  double get(Kind k) const { return m.kinds[k].linked() ? c[k] : 0.0; }
  // A kind without a link is dropped silently: it gets no write and goes on reading as 0.
  // `checked` false spares the value the type's width test in misfit(), not the column test.
  void set(Kind k, double v, bool checked = true) {
    if (!m.kinds[k].linked()) return;
    c[k] = v;
    p.writes.push_back({k, v, checked});
  }
};

}  // namespace

// Gives days back to the current year first and the rest to the arrears. With BP 3, BDP 10, ZP 5,
// ZDP 0, returning 5 makes BDP 13 and BP 0, then the remaining 2 make ZDP 2 and ZP 3.
Posting computeReturn(const Mapping& m, Counters c, double u) {
  Run r{m, c, {}};
  const double bp = r.get(BP);
  if (u <= bp) {
    r.set(BDP, r.get(BDP) + u);
    r.set(BP, bp - u);
    return r.p;
  }
  r.set(BDP, r.get(BDP) + bp);
  r.set(BP, r.get(BP) - bp, false);
  u -= bp;
  const double zp = r.get(ZP);
  if (zp >= u) {
    r.set(ZDP, r.get(ZDP) + u);
    r.set(ZP, zp - u);
  } else {
    // More is returned than was ever taken: ZP stops at 0 and the surplus still goes to ZDP. With
    // ZP 1, ZDP 0 and 2 left to return, ZDP becomes 2.
    u -= zp;
    r.set(ZDP, r.get(ZDP) + zp + u);
    r.set(ZP, 0, false);
  }
  return r.p;
}

// Uses up the arrears before the current year. With ZDP 2, BDP 10 and the rest 0, taking 5 makes
// ZP 2 and ZDP 0, then BP 3 and BDP 7.
Posting computeTake(const Mapping& m, Counters c, double d) {
  Run r{m, c, {}};
  const double zdp = r.get(ZDP);
  if (zdp - d >= 0) {
    r.set(ZDP, zdp - d);
    r.set(ZP, r.get(ZP) + d);
    return r.p;
  }
  d -= zdp;
  r.set(ZP, r.get(ZP) + zdp);
  r.set(ZDP, 0, false);
  // Must precede the write of BDP, whose old value it needs. The excess does not stop the posting:
  // with BDP 1 and 3 to take it is 2, and BDP goes to -2.
  if (m.kontrola && r.get(BDP) - d < 0) r.p.excess = std::fabs(r.get(BDP) - d);
  r.set(BP, r.get(BP) + d);
  r.set(BDP, r.get(BDP) - d);
  return r.p;
}

// Names the first kind whose value cannot be stored. The column test applies to every write, the
// type's width to checked ones.
std::optional<Kind> misfit(const dbf::Area& main2, const Mapping& m, const Posting& p) {
  for (const Write& w : p.writes) {
    const Link& l = m.kinds[w.kind];
    const bool ok = main2.fieldPos(l.field) > 0 && fitsColumn(main2, l.field, w.value) &&
                    (!w.checked || ROZMIAR_POLA(w.value, l.width));
    if (!ok) return w.kind;
  }
  return std::nullopt;
}

// Neither checks, locks nor commits: the caller has run misfit(), holds the record and saves it.
void putPosting(dbf::Area& main2, const Mapping& m, const Posting& p) {
  for (const Write& w : p.writes) main2.put(m.kinds[w.kind].field, Value(w.value));
}

// Writes all of the posting or nothing. An empty posting or a table at its end returns before any
// check, with the result untouched.
PostOutcome applyPosting(dbf::Area& main2, const Mapping& m, const Posting& p, const WithPosting& with) {
  PostOutcome out;
  out.posting = p;
  if (p.writes.empty()) return out;
  if (main2.eof()) return out;
  if (const auto k = misfit(main2, m, p)) {
    out.result = PostResult::DoesNotFit;
    out.kind = *k;
    return out;
  }
  suite::RecordLock lock(main2, main2.recno());
  if (!lock.held()) {
    out.result = PostResult::Locked;
    return out;
  }
  if (!with) {
    putPosting(main2, m, p);
    main2.commit();
    out.result = PostResult::Posted;
    return out;
  }
  // `with` may move MAIN_2, so the record is noted and found again before the balances are put.
  // Its steps run in the same group as the balances.
  const std::uint32_t recno = main2.recno();
  const dbf::GroupOutcome done = dbf::runGroup([&](dbf::GroupSteps& g) {
    g.touch(main2);
    with(g);
    main2.goTo(recno);
    putPosting(main2, m, p);
    g.save(main2);
  });
  if (!done.done()) {
    out.result = PostResult::Failed;
    out.why = done.failureText();
    return out;
  }
  out.result = PostResult::Posted;
  // The group is done, so the result is Posted even if something failed afterwards; that text is
  // handed over in `after`.
  out.after = done.failureText();
  return out;
}

namespace {

// Speaks for a refused lock and for a value that does not fit; other results get no message here.
void tellOutcome(context::App& app, const PostOutcome& o, const Mapping& m, const char* lockedText) {
  if (o.result == PostResult::Locked) app.message(lockedText, 3);
  if (o.result == PostResult::DoesNotFit)
    app.message(std::vector<std::string>{"Nowa wartos`c` \"" + std::string(kindCaption(o.kind)) + "\" (" +
                                             core::TRIM(m.kinds[o.kind].field) + ") nie mies`ci sie` w polu.",
                                         "Urlop nie zostal` zaksie`gowany !"},
                3);
}

}  // namespace

// Positions are 1-based in the type list, nrAscan for the days returned and nrBiez for those
// taken. `returned` is looked at first, so a call with both amounts positive posts just the
// return.
PostOutcome MOD_URL_N(context::App& app, double returned, double taken, int nrAscan, int nrBiez,
                      const WithPosting& with) {
  dbf::Area* m2 = app.ws.find("MAIN_2");
  if (!m2 || m2->eof()) return {};
  Mapping m;
  if (returned > 0 && nrAscan > 0) m = LADUJ_ZM(app, nrAscan);
  if (taken > 0 && nrBiez > 0) {
    const Mapping t = LADUJ_ZM(app, nrBiez);
    // each row found overrides what was loaded before
    for (int i = 0; i < kKinds; ++i)
      if (t.kinds[static_cast<std::size_t>(i)].linked()) m.kinds[static_cast<std::size_t>(i)] = t.kinds[static_cast<std::size_t>(i)];
    // Unlike the links, these two are taken from the type being used even when its NOM row was not
    // found.
    m.stala = t.stala;
    m.kontrola = t.kontrola;
  }
  const int roz = app.wzRozUr();
  // Affects just the wording of the limit message; the amounts are posted as given.
  Unit unit{"dni", ""};
  // hours: the BP column is one of annual leave, or the type is settled in hours
  const int type = taken > 0 && nrBiez > 0 ? nrBiez : nrAscan;
  const auto codes = typeCodes(app);
  const bool typeInHours =
      type > 0 && static_cast<std::size_t>(type) <= codes.size() && CZY_UR_WYPOCZ(app, codes[static_cast<std::size_t>(type - 1)]);
  if (m.kinds[BP].linked() && (typeInHours || suite::CZY_U_WYPOCZ(app.rt, "main_2", m.kinds[BP].field)))
    unit = {"godzin", roz == 1 ? "999" : "999:99"};
  if (!(returned > 0) && !(taken > 0)) return {};
  // the record is held and read again before the new values are computed
  suite::RecordLock lock(*m2, m2->recno());
  if (!lock.held()) {
    PostOutcome o;
    o.result = PostResult::Locked;
    tellOutcome(app, o, m, suite::kRecordInUse);
    return o;
  }
  // Going to the same record again reads it afresh under the lock.
  m2->goTo(m2->recno());
  const Counters c = readCounters(*m2, m);
  const Posting p = returned > 0 ? computeReturn(m, c, returned) : computeTake(m, c, taken);
  PostOutcome o = applyPosting(*m2, m, p, with);
  tellOutcome(app, o, m, suite::kRecordInUse);
  // Told after the posting, as a warning: the leave is already booked at this point.
  if (o.result == PostResult::Posted && p.excess) {
    std::string amount;
    if (unit.word == "godzin") {
      const Value h = shell::NA_GODZINY(Value(*p.excess), Value(unit.picture), Value(), roz);
      amount = h.isString() ? h.str() : core::STR(h.isNumber() ? h.num() : 0);
    } else {
      amount = core::STR(*p.excess, 3);
    }
    app.message(std::string(kLimitMessage) + unit.word + " o " + amount, 0);
  }
  return o;
}

// The same path as MOD_URL_N over the fixed columns, without leave types, accompanying steps or a
// limit message.
PostOutcome MOD_URL(context::App& app, double returned, double taken) {
  dbf::Area* m2 = app.ws.find("MAIN_2");
  if (!m2 || m2->eof()) return {};
  const Mapping m = fixedMapping();
  if (!(returned > 0) && !(taken > 0)) return {};
  suite::RecordLock lock(*m2, m2->recno());
  if (!lock.held()) {
    PostOutcome o;
    o.result = PostResult::Locked;
    tellOutcome(app, o, m, kFixedLockMessage);
    return o;
  }
  m2->goTo(m2->recno());
  const Counters c = readCounters(*m2, m);
  const Posting p = returned > 0 ? computeReturn(m, c, returned) : computeTake(m, c, taken);
  PostOutcome o = applyPosting(*m2, m, p);
  tellOutcome(app, o, m, kFixedLockMessage);
  return o;
}

}  // namespace vacations
