/*
 * Transfers the figures of one employee at a time to payroll and notes in a control record of
 * KONTR_KD what was sent for each kind. employee() locks the MAIN row it stands on, withdraws
 * figures whose kind has gone, adds up day entries and monthly items per kind, then hands each
 * figure to PLACUJ_TAB. That method compares the figure with the noted one and sends only what
 * differs, unless the run is forced. The steps share the current employee number and the position
 * of the control table, so the right control record must be current before a figure is placed.
 */
#include "payroll/transfer.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "calendars/templates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "monthly/records.hpp"
#include "payroll/control.hpp"
#include "payroll/tables.hpp"
#include "suite/dictionaries.hpp"
#include "suite/payroll_values.hpp"
#include "ui/dialogs.hpp"

namespace payroll {

using core::Value;

namespace {

constexpr const char* kSet =
    "DANEPLAC | MAIN | SLOWNIK | DANE_WE | EW_DEF | EW_MIES | CZAS_P | WZORCE | TRANS_KD |KONTR_KD | STATUS";
constexpr const char* kSet1 =
    "DANEPLAC | MAIN | SLOWNIK | DANE_WE | EW_DEF | EW_MIES1 | CZAS_P | WZORCE | TRANS_KD |KONTR_KD | STATUS";
// The seeks below fix the key layouts: order 1 is employee and date, order 4 is employee, year,
// month and kind.
constexpr int kCzasByDate = 1, kCzasByMonthKind = 4;

// Halves go away from zero: 125 minutes become 2.08 hours.
double round2(double v) { return std::round(v * 100) / 100; }

// The figures of one kind.
struct Figures {
  std::string kind;
  double days = 0, minutes = 0;
  // Index k - 1 holds the days whose calendar status is the k-th code of the status list.
  double statusDays[5] = {0, 0, 0, 0, 0};
};

// The fields of a transfer-table row the transfer reads.
struct Row {
  // kodGodz takes the hours; kodGodz1, when filled, takes the hours correction once the month is
  // closed.
  std::string kodDni, kodStat[5], kodGodz, kodGodz1;
  bool alg = false, toHr = false;
};

std::string code2(const std::string& s) { return core::LEFT(s, 2); }

}  // namespace

const char* runTableNames(bool period) { return period ? kSet1 : kSet; }

// nr counts from 1; a position outside the list gives false instead of reading past its end.
bool CZY_ZLICZYC(std::string_view status, int nr, const calendars::StatusList& list) {
  return nr >= 1 && static_cast<std::size_t>(nr) <= list.codes.size() &&
         list.codes[static_cast<std::size_t>(nr - 1)] == status;
}

std::vector<std::string> summaryLines(const Counts& c) {
  auto n = [](long v) { return std::to_string(v); };
  // A backtick marks the Polish form of the letter before it, so l` is shown as ł.
  std::vector<std::string> lines{"Operacja zostal`a zakon`czona.",
                                 "Liczba przepisanych pracowniko`w: " + n(c.prac),
                                 "Liczba przepisanych danych:      " + n(c.nieob),
                                 "Liczba wykasowanych danych:      " + n(c.kas),
                                 "Liczba pracowniko`w o niedoste`pnych danych: " + n(c.lock)};
  if (c.bledy == 0)
    lines.emplace_back("Nie stwierdzono bl`e`do`w krytycznych!");
  else
    lines.push_back("Podczas przepisywania danych wysta`pil`y bl`e`dy w " + n(c.bledy) +
                    (c.bledy > 1 ? " przypadkach !" : " przypadku !"));
  return lines;
}

struct Transfer::Impl {
  context::App& app;
  RunSpec spec;
  dbf::Area *main, *czas, *values, *trans, *kontr;
  suite::PayrollValues pay;
  suite::Dictionaries dict;
  std::vector<monthly::Item> items;
  calendars::StatusList statuses;
  std::map<std::string, bool> presence;
  // When set, figures are sent even if unchanged, and PLACUJ_TAB saves without deleting the
  // previous value first.
  bool bezwar = false;
  // The last answer about a closed month. A value up to kNo is asked for again at the next
  // employee; a higher one holds for the rest of the run.
  int stat_przep = kAskNone;
  // per employee
  std::string nr;
  // stat_prac notes that the question was put for this employee; changed notes that payroll data
  // was altered, which decides whether stat_obl is written.
  bool stat_prac = false, closed = false, changed = false;

  // The choice of the values table reads the member spec, not s, which has been moved from by
  // then. This works because spec is declared before values; keep that order.
  Impl(context::App& a, RunSpec s)
      : app(a), spec(std::move(s)), main(need("MAIN")), czas(need("CZAS_P")),
        values(need(monthly::valuesTable(spec.period ? "M1" : "M"))), trans(need("TRANS_KD")),
        kontr(need("KONTR_KD")), pay(a.rt), dict(a.rt) {
    // Without EW_DEF the item list stays empty and the monthly record adds no figures.
    if (dbf::Area* d = app.ws.find("EW_DEF")) items = monthly::readItems(*d, monthly::kByCode);
    statuses = calendars::ZCZYT_STAT(app.text("wz_stat"));
    bezwar = app.flag("wz_bezwar");
  }
  // The kinds the monthly record supplies (presence items and formula rows
  // that are sent), with their days and minutes.
  std::vector<Figures> monthFigures(const std::optional<monthly::MonthRecord>& record) {
    std::vector<Figures> monthKinds;
    if (!record) return monthKinds;
    auto add = [&](const std::string& k, const monthly::Item& it) {
      // Looked up afresh on each call, since emplace_back may move the elements.
      Figures* f = nullptr;
      for (Figures& g : monthKinds)
        if (g.kind == k) f = &g;
      const auto r = row(k);
      // A kind left out here is also missing from the supplied set, so SPR_KASOWANE can withdraw
      // what an earlier run sent for it.
      if (!r || r->toHr) return;  // nothing is sent for it
      if (!f) f = &monthKinds.emplace_back(Figures{k});
      const monthly::ItemValue v = record->value(it.kod);
      f->days += v.days;
      f->minutes += v.minutes;
    };
    // Several items may point to one presence kind; their days and minutes are summed under it.
    // Formula items below go under their own code.
    for (const monthly::Item& it : items)
      if (it.counts() && isPresence(it.kodSl)) add(it.kodSl, it);
    for (const monthly::Item& it : items) {
      const auto r = row(it.kod);
      if (r && r->alg) add(it.kod, it);
    }
    return monthKinds;
  }
  dbf::Area* need(std::string_view alias) { return &openArea(app.ws, alias); }
  bool isPresence(const std::string& kind) {
    auto it = presence.find(kind);
    if (it != presence.end()) return it->second;
    return presence[kind] = dict.CZY_OBEC(kind);
  }
  // Relies on the order set by the constructor and moves the position of TRANS_KD. No row means
  // that this transfer table does not handle the kind.
  std::optional<Row> row(const std::string& kind) {
    if (!trans->seek(Value(spec.idTab + kind))) return std::nullopt;
    Row r;
    r.kodDni = code2(trans->text("kod_dni"));
    for (int k = 0; k < 5; ++k) r.kodStat[k] = code2(trans->text("kod_stat" + std::to_string(k + 1)));
    r.kodGodz = code2(trans->text("kod_godz"));
    r.kodGodz1 = code2(trans->text("kod_godz1"));
    r.alg = trans->get("czy_alg").logical();
    r.toHr = trans->text("kierunek") == "K";
    return r;
  }
  // The control record of the kind, locked by this process; false when it
  // cannot be had.
  bool lockControl() {
    if (kontr->table().exclusive() || kontr->table().isLocked(kontr->recno())) return true;
    return kontr->lock(kontr->recno(), false);
  }
  // Returns false without touching the record when the lock is refused or LAD_STR yields no text
  // for the value.
  bool setSlot(int n, long v) {
    if (!lockControl()) return false;
    const auto s = LAD_STR(kontr->text("wartosci"), n, v);
    if (!s) return false;
    kontr->put("wartosci", Value(*s));
    kontr->save();
    return true;
  }
  // Every payroll call goes through here, so the log also holds the failed ones with their result.
  int call(PayCall::Kind kind, const std::string& kod, double value, std::vector<PayCall>& log) {
    const int r = kind == PayCall::Delete ? pay.DEL_SKL(kod, nr, value) : pay.SAV_SKL(kod, nr, value);
    log.push_back({kind, kod, nr, value, r});
    return r;
  }
};

Transfer::Transfer(context::App& app, RunSpec spec) : m_(std::make_unique<Impl>(app, std::move(spec))) {
  m_->trans->setOrder(kBySymbolKind);
  m_->trans->setScope(Value(m_->spec.idTab), Value(m_->spec.idTab));
  // The callback can be replaced; if it is emptied, the answer is kAskNone and nothing is sent to
  // a closed month. It holds app by reference.
  askClosed = [&app](const std::string& who) {
    return ui::ALERT_(app.ui, "Wybierz", {"TAK", "NIE", "Wszystkie TAK", "Wszystkie Nie"}, 2, false,
                      {"W MERVO jest jux` zamknie`ty przepisywany miesia`c.", "Aktualnie przetwarzany pracownik: " + who,
                       "Czy na pewno chcesz przepisac` dane?"});
  };
}

Transfer::~Transfer() {
  // The alias is compared first, because the area may have been closed or reopened since and the
  // stored pointer must not be used then.
  if (m_->app.ws.find("TRANS_KD") == m_->trans) m_->trans->clearScope();
}

void Transfer::employee() {
  Impl& run = *m_;
  dbf::KeepPlace keep(run.app.ws);
  dbf::Area& main = *run.main;
  if (main.eof()) return;
  run.app.ws.select(main.number());
  // The row is held from the start because setStatObl writes to it at the end. A refused lock
  // skips the employee before anything has been sent.
  if (!main.table().exclusive() && !main.table().isLocked(main.recno()) && !main.lock(main.recno(), false)) {
    ++counts_.lock;
    return;
  }
  run.nr = main.text("nr_prac");
  run.stat_prac = false;
  run.changed = false;
  run.closed = static_cast<int>(main.number("rok_arc")) == run.spec.year &&
             static_cast<int>(main.number("mies_arc")) == run.spec.month;
  // Five is the size of both statusDays and kodStat; further list entries are not counted.
  const int il_st = static_cast<int>(std::min<std::size_t>(run.statuses.codes.size(), 5));
  vars::Store::Frame frame(run.app.vars);
  // Private to this call; it is read after each calendar lookup to learn whether the calendar was
  // missing.
  run.app.vars.declarePrivate("brak_kalen") = Value(false);

  // the kinds the monthly record supplies
  std::vector<Figures> kinds;
  // The reference is good only until the next call, which may grow the vector.
  auto find = [&](const std::string& k) -> Figures& {
    for (Figures& f : kinds)
      if (f.kind == k) return f;
    kinds.push_back({k});
    return kinds.back();
  };
  const auto record = monthly::readMonth(*run.values, run.items, run.nr, run.spec.year, run.spec.month);
  const std::vector<Figures> monthKinds = run.monthFigures(record);
  std::set<std::string> supplied;
  for (const Figures& f : monthKinds) supplied.insert(f.kind);

  // Withdrawals come before any new figure is sent, and they stand even if the calendar turns out
  // to be missing below.
  const bool deleted = SPR_KASOWANE(supplied);

  // day entries of absence kinds
  dbf::Area& czas = *run.czas;
  bool counted = false, calendarMissing = false;
  {
    dbf::KeepPlace place(czas);
    run.app.ws.select(czas.number());
    czas.setOrder(kCzasByDate);
    const std::string month6 = core::DTOS(run.spec.from).substr(0, 6);
    // The soft seek lands on the first entry at or after the start, so the first day itself need
    // not have one; within() then decides whether it belongs.
    czas.seek(Value(run.nr + (run.spec.period ? core::DTOS(run.spec.from) : month6)), dbf::SeekMode::Soft);
    auto within = [&] {
      if (czas.eof() || czas.text("nr_prac") != run.nr) return false;
      const core::Date d = czas.get("data").date();
      return run.spec.period ? (d >= run.spec.from && d <= run.spec.to) : core::DTOS(d).substr(0, 6) == month6;
    };
    if (within() || deleted) {
      counted = true;
      // Counted in advance; taken back below if the calendar is missing or no figure is sent.
      ++counts_.prac;
    }
    for (; within(); czas.skip()) {
      const std::string kind = czas.text("kod");
      // Presence figures come from the monthly record, so counting their day entries too would
      // double them.
      if (run.isPresence(kind)) continue;
      const core::Date d = czas.get("data").date();
      const double minutes = czas.number("l_godz");
      // The place is kept so that skip() goes on from this entry whatever the calendar lookup does
      // to the area.
      const std::uint32_t rec = czas.recno();
      const std::string status = calendars::ZNAJDZ_ST(run.app, d);
      if (run.app.flag("brak_kalen")) {
        calendarMissing = true;
        break;
      }
      czas.goTo(rec);
      Figures& f = find(kind);
      // One entry is one day: three entries of 480 minutes give 3 days and 1440 minutes.
      f.days += 1;
      f.minutes += minutes;
      for (int k = 1; k <= il_st; ++k)
        if (CZY_ZLICZYC(status, k, run.statuses)) f.statusDays[k - 1] += 1;
    }
  }
  if (record && !counted) {
    counted = true;
    ++counts_.prac;
  }
  if (calendarMissing) {
    // nothing is written from figures that lack their day statuses
    ++counts_.bledy;
    if (counted) --counts_.prac;
    // SPR_KASOWANE may already have deleted figures in payroll, so the status still has to be
    // written.
    if (run.changed) setStatObl();
    return;
  }
  // A kind with both day entries and a monthly figure gets the sum of the two.
  for (const Figures& f : monthKinds) {
    Figures& g = find(f.kind);
    g.days += f.days;
    g.minutes += f.minutes;
  }
  if (!counted) return;

  const long before = counts_.nieob;
  dbf::Area& kontr = *run.kontr;
  for (const Figures& f : kinds) {
    const auto r = run.row(f.kind);
    if (!r || r->toHr) continue;
    run.app.ws.select(kontr.number());
    kontr.setOrder(1);
    // PLACUJ_TAB reads and writes whichever control record is current, so it must be found or made
    // before the calls below.
    if (!kontr.seek(Value(controlKey(run.spec.year, run.spec.month, run.nr, f.kind)))) {
      // a record that could not be written is not made, and its lock goes back
      try {
        kontr.appendRecord([&] {
          kontr.put("nr_prac", Value(run.nr));
          kontr.put("rok", Value(run.spec.year));
          kontr.put("mies", Value(run.spec.month));
          kontr.put("kod_sl", Value(f.kind));
          kontr.put("wartosci", Value(emptySlots()));
        });
      } catch (const core::Error&) {
        ++counts_.bledy;  // the kind cannot be sent without its control record
        continue;
      }
    } else if (kontr.text("wartosci").find_first_not_of(' ') == std::string::npos) {
      if (!run.lockControl()) continue;
      kontr.put("wartosci", Value(emptySlots()));
      kontr.save();
    }
    // Slots of the control record: 1 days, 2 to 6 days by status, 7 minutes, 8 the minutes of a
    // correction after closing.
    PLACUJ_TAB(f.days, r->kodDni, 1);
    // Monthly figures carry no day statuses, so only absence kinds without a formula fill slots 2
    // to 6; status 5 goes to slot 6.
    if (!run.isPresence(f.kind) && !r->alg)
      for (int k = 1; k <= il_st; ++k) PLACUJ_TAB(f.statusDays[k - 1], r->kodStat[k - 1], k + 1);
    PLACUJ_TAB(f.minutes, r->kodGodz, 7, true, r->kodGodz1, 8);
  }
  // nieob grows only for positive figures, so an employee with nothing but deletions, zeros or
  // unchanged figures is not counted.
  if (counts_.nieob == before) --counts_.prac;
  if (run.changed) setStatObl();
}

const RunSpec& Transfer::spec() const { return m_->spec; }

// Runs the withdrawal step alone for the current MAIN row. The employee number is set first
// because the control key and the payroll calls take it from there.
bool Transfer::purgeGone() {
  Impl& run = *m_;
  if (run.main->eof()) return false;
  run.nr = run.main->text("nr_prac");
  const auto record = monthly::readMonth(*run.values, run.items, run.nr, run.spec.year, run.spec.month);
  std::set<std::string> supplied;
  for (const Figures& f : run.monthFigures(record)) supplied.insert(f.kind);
  return SPR_KASOWANE(supplied);
}

void Transfer::figure(double value, const std::string& kod, int nr, bool hours, const std::string& kod2, int nr2) {
  if (m_->kontr->eof()) return;
  PLACUJ_TAB(value, kod, nr, hours, kod2, nr2);
}

void Transfer::setStatObl() {
  dbf::Area& main = *m_->main;
  main.put("stat_obl", Value(1));
  main.commit();
}

// Withdraws what the control records say was sent for kinds that now have neither a monthly figure
// nor a day entry in the month. Returns whether at least one slot was cleared.
bool Transfer::SPR_KASOWANE(const std::set<std::string>& supplied) {
  Impl& run = *m_;
  dbf::KeepPlace keep(run.app.ws);
  dbf::KeepPlace czasPlace(*run.czas);
  dbf::KeepPlace kontrPlace(*run.kontr);
  const long before = counts_.kas;
  dbf::Area& czas = *run.czas;
  dbf::Area& kontr = *run.kontr;
  czas.setOrder(kCzasByMonthKind);
  kontr.setOrder(1);
  run.app.ws.select(kontr.number());
  const std::string prefix = controlKey(run.spec.year, run.spec.month, run.nr);
  // Record numbers are gathered first, so the writes and moves in the second loop cannot disturb
  // the walk along the index.
  std::vector<std::uint32_t> recs;
  kontr.seek(Value(prefix), dbf::SeekMode::Soft);
  for (; !kontr.eof() && core::LEFT(kontr.keyValue().str(), static_cast<long>(prefix.size())) == prefix; kontr.skip())
    recs.push_back(kontr.recno());
  const std::string monthKey = run.nr + core::STR(run.spec.year, 4) + core::STR(run.spec.month, 2);
  for (std::uint32_t rec : recs) {
    kontr.goTo(rec);
    const std::string kind = kontr.text("kod_sl");
    if (supplied.count(kind) || czas.seek(Value(monthKey + kind))) continue;
    const auto r = run.row(kind);
    // Without a row the payroll codes are unknown, so the noted figures stay.
    if (!r) continue;
    kontr.goTo(rec);
    // In slot order, so that slot n belongs to codes[n - 1].
    const std::string codes[7] = {r->kodDni, r->kodStat[0], r->kodStat[1], r->kodStat[2],
                                  r->kodStat[3], r->kodStat[4], r->kodGodz};
    for (int slot = 1; slot <= 7; ++slot) {
      const long v = WART_LICZB(kontr.text("wartosci"), slot);
      if (v == 0 || core::TRIM(codes[slot - 1]).empty()) continue;
      // Slot 7 holds minutes while payroll was given hours: 450 is deleted as 7.5.
      const double sent = slot == 7 ? round2(v / 60.0) : static_cast<double>(v);
      if (!run.lockControl()) break;  // tried again at the next run
      // The slot keeps its figure unless payroll confirms the deletion, so a later run can try
      // again.
      if (run.call(PayCall::Delete, codes[slot - 1], sent, calls_) != suite::kPayDone) continue;
      run.changed = true;
      if (run.setSlot(slot, 0)) ++counts_.kas;
    }
  }
  return counts_.kas > before;
}

// Sends one figure and notes it in slot nr. With hours set, value is in minutes and payroll gets
// it divided by 60; kod2 and nr2 serve only corrections to a closed month. An empty code means the
// figure is not wanted.
void Transfer::PLACUJ_TAB(double value, const std::string& kod, int nr, bool hours, const std::string& kod2, int nr2) {
  Impl& run = *m_;
  if (core::TRIM(kod).empty()) return;
  dbf::KeepPlace keep(run.app.ws);
  dbf::Area& kontr = *run.kontr;
  const long old = WART_LICZB(kontr.text("wartosci"), nr);
  const double divisor = hours ? 60 : 1;
  // Slots hold whole numbers, so changes are detected on the rounded figure.
  const long whole = std::lround(value);
  // the control record is held before payroll is called, so that nothing is
  // sent that could not be noted
  auto held = [&] {
    if (run.lockControl()) return true;
    ++counts_.bledy;
    return false;
  };
  if (!run.closed) {
    // In an open month the new figure replaces the old: with 2 noted and 3 now, payroll gets a
    // deletion of 2, then a save of 3, and the slot ends at 3.
    if (old == whole && !run.bezwar) return;
    if (whole > kMaxInt || whole < kMinInt) {
      ui::KOM3(run.app.ui, kOutOfRange, 0, 0, 3);
      ++counts_.bledy;
      return;
    }
    if (!held()) return;
    if (old != 0 && !run.bezwar) {
      const int r = run.call(PayCall::Delete, kod, round2(old / divisor), calls_);
      // The slot is zeroed straight after the deletion. If the save then fails, the record shows
      // nothing sent and the next run does not delete a second time. An item payroll no longer had
      // is accepted too.
      if ((r != suite::kPayDone && r != suite::kPayNothing) || !run.setSlot(nr, 0)) {
        ++counts_.bledy;
        return;
      }
      if (r == suite::kPayDone) run.changed = true;
    }
    if (run.call(PayCall::Save, kod, round2(value / divisor), calls_) != suite::kPayDone) {
      ++counts_.bledy;
      return;
    }
    run.changed = true;
    if (!run.setSlot(nr, whole)) {
      ++counts_.bledy;
      return;
    }
    if (value > 0) ++counts_.nieob;
    return;
  }
  // a closed month: the item receives the correction in place of what it holds
  const bool other = hours && !core::TRIM(kod2).empty();
  const std::string target = other ? kod2 : kod;
  // With 480 minutes noted and 420 now, the correction is -1 hour. Slot nr is left alone in a
  // closed month, so a repeated run works out the same correction.
  const double correction = round2((value - old) / divisor);
  const std::optional<double> holds = run.pay.WEZ_WE(run.nr, target);
  // nothing to do while the item still holds what was sent before the
  // closing and the figure is the same, or when it holds the correction
  const bool untouched = whole == old && (!holds || round2(*holds) == round2(old / divisor));
  // Leaving here also spares the user the question when there is nothing to send.
  if (!run.bezwar && (untouched || (holds ? round2(*holds) == correction : correction == 0))) return;
  const long slotValue = std::lround(value - old);
  // Only a correction with its own code is noted in a slot, so only then does the range matter.
  if (other && (slotValue > kMaxInt || slotValue < kMinInt)) {
    ui::KOM3(run.app.ui, kOutOfRange, 0, 0, 3);
    ++counts_.bledy;
    return;
  }
  if (run.stat_przep <= kNo && !run.stat_prac) {
    const std::string who = core::ALLTRIM(run.main->text("imie")) + " " + core::ALLTRIM(run.main->text("nazwisko"));
    run.stat_przep = askClosed ? askClosed(who) : kAskNone;
    run.stat_prac = true;
  }
  if (run.stat_przep != kYes && run.stat_przep != kAllYes) return;
  if (!held()) return;
  // What the item holds is deleted so that the correction replaces it.
  if (holds && !run.bezwar) {
    const int r = run.call(PayCall::Delete, target, round2(*holds), calls_);
    if (r != suite::kPayDone && r != suite::kPayNothing) {
      ++counts_.bledy;
      return;
    }
    if (r == suite::kPayDone) run.changed = true;
  }
  if (run.call(PayCall::Save, target, correction, calls_) != suite::kPayDone) {
    ++counts_.bledy;
    return;
  }
  // Set before the slot is written, because payroll has changed even if noting it fails.
  run.changed = true;
  if (other && !run.setSlot(nr2, slotValue)) {
    ++counts_.bledy;
    return;
  }
  if (correction > 0) ++counts_.nieob;
}

}  // namespace payroll
