#include "monthly/fill.hpp"

#include <cmath>
#include <tuple>

#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "monthly/formula.hpp"
#include "monthly/options.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employee_runs.hpp"
#include "suite/payroll_values.hpp"
#include "suite/record_lock.hpp"
#include "suite/scoped.hpp"
#include "ui/period.hpp"
#include "worktime/fraction.hpp"
#include "worktime/nominal.hpp"
#include "worktime/presence_fill.hpp"
#include "worktime/register.hpp"

namespace monthly {

using core::Value;

namespace {

// The run's tables; payroll input values only when they are taken.
std::string tableSet(const FillSettings& s) {
  return std::string("MAIN | SLOWNIK | ") + (s.jakie.find('3') != std::string::npos ? "DANE_WE | " : "") +
         "EW_DEF | " + valuesTable(s.kind) + " | WZ_GODZ | WZ_GODZ2 | CZAS_P | WZORCE | TRANS_KD | KODY_NO";
}

std::string num(long n) { return std::to_string(n); }

bool has(const std::string& s, char c) { return s.find(c) != std::string::npos; }

int posIn(const std::vector<std::string>& list, const std::string& kod) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == kod) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::vector<std::string> summaryText(const FillCounts& c) {
  std::vector<std::string> lines{"Operacja zostal`a zakon`czona.",
                                 "Liczba przetworzonych pracowniko`w: " + num(c.processed),
                                 "Liczba wpisanych danych:      " + num(c.values),
                                 "Liczba pracowniko`w o niedoste`pnych danych: " + num(c.locked + c.unavailable)};
  if (c.unsavedTables > 0) lines.push_back(suite::unsavedTablesLine(c.unsavedTables));
  return lines;
}

std::optional<std::string> missingSetting(context::App& app) {
  if (core::TRIM(app.text("wz_sl")).empty()) return std::string("Nalex`y wskazac` sl`ownik kalendarzowy !");
  if (core::TRIM(app.text("symbol_ob")).empty()) return std::string("Nalex`y wskazac` sl`owo dla liczby godzin pracy !");
  return std::nullopt;
}

std::pair<core::Date, core::Date> settlementPeriod(core::Date working, int day) {
  const core::Date first = core::BOM(working), last = core::EOM(working);
  if (day <= 1 || day > 31) return {first, last};
  const core::Date prev = core::BOM(core::addDays(first, -1));
  const int y = core::YEAR(prev), m = core::MONTH(prev);
  const core::Date from = day <= core::daysInMonth(y, m) ? core::makeDate(y, m, day) : prev;
  const int endDay = day - 1 > core::DAY(last) ? core::DAY(last) : day - 1;
  return {from, core::makeDate(core::YEAR(first), core::MONTH(first), endDay)};
}

struct FillRun::Impl {
  std::optional<vars::Store::Frame> frame;
  std::optional<suite::TableSet> set;
  bool copy = false, copyFailed = false;  // the template copy made (when an entry needs it)
  std::vector<Item> items;                  // by code
  struct Kind {
    bool czyDziu = false, czyAll = false;
  };
  std::map<std::string, Kind> kinds;        // first item of each register kind
  std::vector<std::string> absences;        // nieob codes
  std::map<std::string, bool> presence;     // CZY_OBEC cache
  // the copy's rows of a template month: minutes by day per shift row, and
  // the first row's nominal days and minutes
  struct TemplateMonth {
    std::vector<std::vector<double>> rows;
    double nomDni = 0, nomMinutes = 0;
  };
  std::map<std::tuple<int, std::string, int>, TemplateMonth> months;  // year, nr_wz, month
  const TemplateMonth& templateMonth(int year, int month);
  std::optional<worktime::FractionWord> fraction;  // the employee's, when the time is scaled
  std::map<int, std::string> templateOf;        // the employee's template number by year
  // the template number found for a year and a calendar word of MAIN
  std::string calendarField;                    // "SL_" + the calendar dictionary's short name, "" when none
  std::string monthSuffix;                      // STR(year, 4) + STR(month, 2) of the record filled
  std::map<std::pair<int, std::string>, std::string> templateOfWord;
  dbf::Area *main = nullptr, *values = nullptr, *czas = nullptr, *wzorce = nullptr, *trans = nullptr,
            *wzGodz = nullptr, *wzGodz2 = nullptr;
  int czNr = 0, czData = 0, czKod = 0, czGodz = 0;
  int mainStatus = 0, mainNr = 0, mainWord = 0, valNr = 0, valRok = 0, valMies = 0;  // field positions
  struct Fields {
    int days = 0, minutes = 0;  // positions in the values table, 0 = none
  };
  std::vector<Fields> fields;   // of items, by code
  std::vector<char> counts, computed;  // of items: a register kind counted, a formula
  // an item's formula, read once, with the fields of its references (0 = none)
  struct Computed {
    Formula formula;
    std::vector<int> days, minutes;
  };
  std::vector<Computed> formulas;  // of items
  std::vector<std::optional<double>> refValues;
  // the days of the period: date, its parts and its DTOS text
  struct Day {
    core::Date date;
    int year = 0, month = 0, day = 0;
    long key = 0;  // yyyymmdd
  };
  std::vector<Day> days;
  // an employee's register entries of the period, by day
  struct Read {
    int code = 0;  // in codes
    double lGodz = 0;
    std::uint32_t recno = 0;
  };
  // what the run knows of each register kind met
  struct Code {
    std::string kod;
    bool counted = false, czyAll = false, presence = false;
    int ob = -1, nb = -1;  // in the presence codes, in the absences
  };
  std::vector<Code> codes;
  std::string symbolOb;
  bool scaled = false;
  std::vector<std::vector<Read>> byDay;
  std::vector<std::uint32_t> entries;  // the employee's register records of the period
  // Monthly records are written in sections of employees holding the values
  // table's file lock (one write of the records and indexes per section);
  // when another workstation holds a record, employee by employee.
  bool bulk = false;
  int inSection = 0;
  bool startSection() {
    if (!bulk && !values->table().exclusive()) bulk = values->beginBulk();
    return bulk || values->table().exclusive();
  }
  // Employee records are locked all at once for a section (one lock for
  // many); the one being filled stays locked when they are let go early.
  // When another workstation holds one, they go one by one for a while.
  std::uint32_t runFirst = 0, runCount = 0, current = 0;
  int oneByOne = 0, runUsed = 0;
  bool inRun(std::uint32_t rec) const { return rec >= runFirst && rec - runFirst < runCount; }
  void releaseRun() {
    if (!runCount) return;
    const std::uint32_t first = runFirst, count = runCount;
    runCount = 0;
    if (current >= first && current - first < count) {
      main->table().unlockRecordRun(first, current - first);
      main->table().unlockRecordRun(current + 1, first + count - current - 1);
    } else {
      main->table().unlockRecordRun(first, count);
    }
  }
  // The values the run put in the current record (field positions), and
  // those of the records of the section not yet written: the summary counts
  // them as written only once the file holds them.
  struct Written {
    std::uint32_t recno = 0;
    std::string nr;
    std::vector<int> positions;
  };
  int year = 0, month = 0;  // of the records written
  std::vector<int> positions;
  std::vector<Written> written;
  FillCounts* summary = nullptr;
  // The employee being filled, and whether his record has been counted by
  // what the file holds (recount) since his turn began.
  std::string currentNr;
  bool currentSettled = false;
  // After a failed write: the values the file holds of those put (none of a
  // record it does not hold or cannot read).
  long stored(const Written& w) {
    dbf::Table& t = values->table();
    std::vector<char> rec(t.recordLength());
    long n = 0;
    try {
      if (w.recno == 0 || w.recno > t.recordCount(true) || !t.readRecord(w.recno, rec.data()) || rec[0] == '*')
        return 0;
      core::Value v;
      // the employee's record of the month, not another one under its number
      t.getField(rec.data(), valNr - 1, v);
      if (!v.isString() || core::TRIM(v.str()) != core::TRIM(w.nr)) return 0;
      t.getField(rec.data(), valRok - 1, v);
      if (!v.isNumber() || v.num() != year) return 0;
      t.getField(rec.data(), valMies - 1, v);
      if (!v.isNumber() || v.num() != month) return 0;
      for (int pos : w.positions) {
        t.getField(rec.data(), pos - 1, v);
        n += v.isNumber() && v.num() > 0;
      }
    } catch (const std::exception&) {
      return 0;
    }
    return n;
  }
  // The summary after a record or section the file may not hold: its values
  // counted as the file holds them, an employee missing any of his among
  // those with unavailable data.
  void recount(const std::vector<Written>& put) {
    for (const Written& w : put) {
      if (w.nr == currentNr) currentSettled = true;
      const long n = stored(w);
      summary->values -= static_cast<long>(w.positions.size()) - n;
      if (n < static_cast<long>(w.positions.size())) ++summary->unavailable;
    }
  }
  void endSection() {
    inSection = 0;
    releaseRun();
    std::vector<Written> put = std::move(written);
    written.clear();
    if (!bulk) return;
    bulk = false;
    try {
      values->unlockAll();
    } catch (...) {
      recount(put);
      throw;
    }
  }
};

namespace {
constexpr int kSection = 256;  // employees written together
constexpr std::size_t kReadAhead = 8;  // register records fetched ahead of the walk
}

std::optional<std::vector<std::string>> presenceCodes(context::App& app) {
  const std::string obec = core::TRIM(app.text("kod_obec"));
  if (obec.empty()) {
    app.message("Nie wskazano sl`ownika obecnos`ci !", 4);
    return std::nullopt;
  }
  std::vector<std::string> out;
  if (dbf::Area* sl = app.ws.find("SL")) {
    dbf::KeepPlace keep(*sl);
    sl->setOrder(1);
    for (sl->seek(Value(obec.substr(0, 1)), dbf::SeekMode::Soft); !sl->eof(); sl->skip()) {
      const std::string kod = sl->text("kod");
      if (kod.empty() || kod[0] != obec[0]) break;
      if (!core::TRIM(kod.substr(1)).empty()) out.push_back(kod);
    }
  }
  return out;
}

std::optional<std::pair<bool, bool>> itemOfKind(context::App& app, std::string_view kod) {
  dbf::Area* ewDef = app.ws.find("EW_DEF");
  if (!ewDef) return std::nullopt;
  for (const Item& i : readItems(*ewDef, kByKind))
    if (i.counts() && i.kodSl == kod) return std::pair{i.czyDziu, i.czyAll};
  return std::nullopt;
}

int absencePosition(context::App& app, std::string_view kod) {
  const Value nieob = app.get("nieob");
  if (!nieob.isArray()) return 0;
  int n = 0;
  for (const Value& e : *nieob.arr()) {
    ++n;
    if (e.isArray() && e.arr()->size() >= 3 && core::textOr((*e.arr())[2]) == kod) return n;
  }
  return 0;
}

FillRun::FillRun(context::App& app, FillSettings s) : app_(app), s_(std::move(s)), impl_(std::make_unique<Impl>()) {
  impl_->summary = &counts_;
  if (!askPayroll) askPayroll = [](const std::vector<std::string>&) { return false; };
  FillRunSlot& slot = app_.slot<FillRunSlot>();
  shownBefore_ = slot.open;
  slot.open = this;
}

FillRun::~FillRun() {
  app_.slot<FillRunSlot>().open = shownBefore_;
  if (impl_->copy) worktime::DEL_BT(app_, worktime::kCopyAlias);
  if (impl_->values) {
    // a record whose write failed is not written by the section's end
    impl_->values->discard();
    try {
      impl_->endSection();
    } catch (const std::exception&) {
    }
  }
  if (impl_->main) {
    try {
      impl_->current = 0;
      impl_->releaseRun();
      impl_->main->unlockAll();
    } catch (const std::exception&) {
    }
  }
  impl_->set.reset();  // a close that fails is told, never thrown
}

void FillRun::finish() {
  if (impl_->values) impl_->endSection();
  if (impl_->main) impl_->releaseRun();
}

void FillRun::close() {
  finish();
  if (impl_->main) impl_->main->unlockAll();
  impl_->main = impl_->values = nullptr;
  if (impl_->set) counts_.unsavedTables += suite::closeRunTables(app_.rt, {&*impl_->set});
  impl_->set.reset();
}

bool FillRun::prepare() {
  Impl& run = *impl_;
  run.frame.emplace(app_.vars);
  const std::string obd = app_.text("symbol_obd");
  app_.vars.declarePrivate("symb1") = Value(obd.size() > 2 ? obd.substr(0, 3) : std::string());
  app_.vars.declarePrivate("symb2") = Value(obd.size() > 5 ? obd.substr(3, 3) : std::string());
  app_.vars.declarePrivate("symb3") = Value(obd.size() > 7 ? obd.substr(6, 3) : std::string());
  app_.vars.declarePrivate("czy_etat") = Value(s_.czyEtat);
  app_.vars.declarePrivate("brak_kalen") = Value(false);
  app_.vars.declarePrivate("_kod__kd") = Value("");

  run.set.emplace(app_.rt, tableSet(s_), "SSSSSSSSSSSS");
  if (!*run.set) {
    run.set.reset();
    return false;
  }
  run.main = app_.ws.find("MAIN");
  run.values = app_.ws.find(valuesTable(s_.kind));
  run.czas = app_.ws.find("CZAS_P");
  run.wzorce = app_.ws.find("WZORCE");
  run.trans = app_.ws.find("TRANS_KD");
  run.wzGodz = app_.ws.find("WZ_GODZ");
  run.wzGodz2 = app_.ws.find("WZ_GODZ2");
  // presence codes (TWORZ_OB)
  if (auto codes = monthly::presenceCodes(app_)) tObec_.insert(tObec_.end(), codes->begin(), codes->end());
  // hours worked brought from payroll
  const std::string ob = app_.text("symbol_ob");
  run.symbolOb = ob;
  run.scaled = !core::TRIM(app_.text("symbol_eta")).empty() && s_.czyEtat;
  if (run.trans) {
    dbf::KeepPlace keep(*run.trans);
    // the table's key (symbol + code): the lowest table with the code decides
    run.trans->setOrder(1);
    for (run.trans->goTop(); !run.trans->eof(); run.trans->skip())
      if (run.trans->text("kod_sl") == ob) {
        czyNomin_ = run.trans->text("kierunek") == "K";
        break;
      }
  }
  // a template for each year of the period
  for (int year : {core::YEAR(s_.from), core::YEAR(s_.to)}) {
    dbf::KeepPlace keep(*run.wzorce);
    run.wzorce->setOrder(1);
    if (!run.wzorce->seek(Value(core::STR(year, 4)))) {
      app_.message("Nie ma ani jednego wzorca kalendarzowego na rok: " + std::to_string(year) + " !", 3);
      run.set.reset();
      return false;
    }
  }
  if (dbf::Area* ewDef = app_.ws.find("EW_DEF")) {
    run.items = readItems(*ewDef, kByCode);
    for (const Item& i : readItems(*ewDef, kByKind))
      if (i.counts() && !run.kinds.count(i.kodSl)) run.kinds[i.kodSl] = {i.czyDziu, i.czyAll};
  }
  const Value nieob = app_.get("nieob");
  if (nieob.isArray())
    for (const Value& e : *nieob.arr())
      run.absences.push_back(e.isArray() && e.arr()->size() >= 3 ? core::textOr((*e.arr())[2]) : std::string());
  run.czNr = run.czas->fieldPos("nr_prac");
  run.czData = run.czas->fieldPos("data");
  run.czKod = run.czas->fieldPos("kod");
  run.czGodz = run.czas->fieldPos("l_godz");
  run.mainStatus = run.main->fieldPos("status");
  run.mainNr = run.main->fieldPos("nr_prac");
  run.valNr = run.values->fieldPos("nr_prac");
  run.valRok = run.values->fieldPos("rok");
  run.valMies = run.values->fieldPos("mies");
  for (const Item& i : run.items) {
    run.fields.push_back({run.values->fieldPos(daysField(i.kod)), run.values->fieldPos(minutesField(i.kod))});
    run.counts.push_back(i.counts());
    run.computed.push_back(i.computed());
  }
  for (const Item& i : run.items) {
    Impl::Computed c{Formula(i.computed() && !isNominal(i.algorytm) ? i.algorytm : std::string()), {}, {}};
    for (const std::string& code : c.formula.references()) {
      std::size_t j = 0;
      while (j < run.items.size() && run.items[j].kod != code) ++j;
      // an item the run does not know (defined meanwhile): its field, when the table has it
      c.days.push_back(j < run.items.size() ? run.fields[j].days : run.values->fieldPos("D" + code.substr(1)));
      c.minutes.push_back(j < run.items.size() ? run.fields[j].minutes : run.values->fieldPos("G" + code.substr(1)));
    }
    run.formulas.push_back(std::move(c));
  }
  for (core::Date d = s_.from; d <= s_.to; d = core::addDays(d, 1))
    run.days.push_back({d, core::YEAR(d), core::MONTH(d), core::DAY(d), core::YEAR(d) * 10000L + core::MONTH(d) * 100 + core::DAY(d)});
  run.values->setOrder(1);
  run.monthSuffix = monthKey("", core::YEAR(s_.to), core::MONTH(s_.to));
  const std::string symbol = core::TRIM(suite::Dictionaries(app_.rt).DAJ_SL_KAL(app_.text("wz_sl"), false, false));
  if (!symbol.empty() && run.main->fieldPos("SL_" + symbol) > 0) {
    run.calendarField = "SL_" + symbol;
    run.mainWord = run.main->fieldPos(run.calendarField);
  }
  return true;
}

void FillRun::employee() {
  Impl& run = *impl_;
  if (!run.main || run.main->eof()) return;
  // his record locked for the work (read again under the lock); a lock this
  // process held before stays
  dbf::Area& main = *run.main;
  const std::uint32_t rec = main.recno();
  run.current = 0;
  if (!run.inRun(rec) || run.runUsed >= kSection) {
    run.releaseRun();
    run.runUsed = 0;
    dbf::Table& t = main.table();
    if (run.oneByOne > 0) {
      --run.oneByOne;
    } else if (!t.exclusive() && !t.isLocked(rec)) {
      const std::uint32_t n = main.recCount();
      if (n > 1 && rec <= n && t.lockRecordRun(1, n)) {
        run.runFirst = 1;
        run.runCount = n;
      } else {
        run.oneByOne = kSection;
      }
    }
  }
  const bool heldBefore = main.table().exclusive() || (main.table().isLocked(rec) && !run.inRun(rec));
  // Every employee reached is counted once: held elsewhere, or processed;
  // one processed whose values the file does not hold when a failure breaks
  // the run off (his record's write, or a read before it) is among those
  // with unavailable data.
  bool locked = false;
  try {
    locked = main.lock(rec, true);
  } catch (...) {
    ++counts_.processed;
    ++counts_.unavailable;
    throw;
  }
  if (!locked) {
    ++counts_.locked;
    return;
  }
  run.current = rec;
  ++run.runUsed;
  // his lock goes with him, unless held before or still part of a run
  struct EmployeeLock {
    Impl& run;
    dbf::Area& a;
    std::uint32_t rec;
    bool heldBefore;  // locked before this employee's turn: not this guard's to give back
    ~EmployeeLock() {
      run.current = 0;
      if (!heldBefore && !run.inRun(rec)) a.release(rec);
    }
  } employeeLock{run, main, rec, heldBefore};
  const Value status = run.main->get(run.mainStatus);
  if (!status.isNumber() || status.num() <= 0) return;
  ++counts_.processed;
  run.currentNr = core::textOr(run.main->get(run.mainNr));
  run.currentSettled = false;
  try {
    fillEmployee();
  } catch (...) {
    if (!run.currentSettled) ++counts_.unavailable;
    throw;
  }
}

void FillRun::fillEmployee() {
  Impl& run = *impl_;
  if (showName) showName(run.main->text("imie") + run.main->text("nazwisko"));
  const std::string nr = core::textOr(run.main->get(run.mainNr));
  app_.var("brak_kalen") = Value(false);
  if (s_.kind == "D") {
    fillRegister();
    return;
  }
  if (!has(s_.jakie, '1') && !has(s_.jakie, '2')) return;
  // a template for every year of the period, else nothing of his is written;
  // the template found for a calendar word serves every employee of that word
  run.templateOf.clear();
  const std::string word = run.calendarField.empty() ? std::string() : core::textOr(run.main->get(run.mainWord));
  for (core::Date d : {s_.from, s_.to}) {
    const int year = core::YEAR(d);
    if (run.templateOf.count(year)) continue;
    if (!run.calendarField.empty()) {
      auto known = run.templateOfWord.find({year, word});
      if (known != run.templateOfWord.end()) {
        run.templateOf[year] = known->second;
        continue;
      }
    }
    calendars::ZNAJDZ_ST(app_, d, false);
    if (app_.flag("brak_kalen") || run.wzorce->eof()) {
      ++counts_.unavailable;
      return;
    }
    run.templateOf[year] = run.wzorce->text("nr_wz");
    if (!run.calendarField.empty()) run.templateOfWord[{year, word}] = run.templateOf[year];
  }
  fillMonth(nr);
}

void FillRun::fillRegister() {
  const worktime::FillCount c = worktime::fillMonth(app_, s_.from, s_.wypWolne, s_.czyEtat);
  counts_.values += c.entries;
  if (c.noTemplate || c.noCopy || c.failed) ++counts_.unavailable;
}

// The period's sums by kind: presence minutes and days (by presence code),
// absence minutes and days (by absence code), the calendar's nominal time.
struct FillRun::Totals {
  std::vector<double> ob1, ob2, nb1, nb2;
  double lNomin = 0, dNomin = 0;
};

struct FillRun::Record {
  // under the section's file lock (else the record's own lock); appended by this run
  bool inBulkSection = false, appended = false;
  std::optional<suite::RecordLock> lock;
  std::uint32_t recno = 0;
};

bool FillRun::presenceKind(const std::string& kod) {
  Impl& run = *impl_;
  auto it = run.presence.find(kod);
  if (it != run.presence.end()) return it->second;
  const bool p = suite::Dictionaries(app_.rt).CZY_OBEC(kod);
  run.presence[kod] = p;
  return p;
}

// The register kinds, each looked up once in the run.
int FillRun::codeOf(std::string_view kod) {
  Impl& run = *impl_;
  for (std::size_t i = 0; i < run.codes.size(); ++i)
    if (run.codes[i].kod == kod) return static_cast<int>(i);
  Impl::Code c;
  c.kod = std::string(kod);
  auto kind = run.kinds.find(c.kod);
  c.counted = kind != run.kinds.end() && kind->second.czyDziu;
  c.czyAll = kind != run.kinds.end() && kind->second.czyAll;
  c.presence = presenceKind(c.kod);
  c.ob = posIn(tObec_, c.kod);
  c.nb = posIn(run.absences, c.kod);
  run.codes.push_back(std::move(c));
  return static_cast<int>(run.codes.size() - 1);
}

// The employee's entries of the period, read in one walk, by day. The
// entries' records, listed from the index at once, come in date order: the
// day found moves on with them (a record changed meanwhile is checked again
// here).
void FillRun::readEntries(const std::string& nr) {
  Impl& run = *impl_;
  dbf::Area& czas = *run.czas;
  const auto& days = run.days;
  auto& byDay = run.byDay;
  byDay.resize(days.size());
  for (auto& day : byDay) day.clear();
  czas.setOrder(1);
  auto& recs = run.entries;
  recs.clear();
  czas.recordsBetween(Value(worktime::dayKey(nr, s_.from)), Value(worktime::dayKey(nr, s_.to)), recs);
  const dbf::Table& table = czas.table();
  for (std::size_t i = 0; i < recs.size() && i < kReadAhead; ++i) table.prefetch(recs[i]);
  Value v;
  std::size_t day = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (i + kReadAhead < recs.size()) table.prefetch(recs[i + kReadAhead]);
    czas.goTo(recs[i]);
    if (czas.eof() || czas.deleted() || czas.raw(run.czNr) != nr) continue;
    const std::string_view text = czas.raw(run.czData);
    long date = 0;
    bool digits = text.size() == 8;
    for (std::size_t j = 0; j < text.size() && digits; ++j) {
      digits = text[j] >= '0' && text[j] <= '9';
      date = date * 10 + (text[j] - '0');
    }
    if (!digits) continue;
    if (day == days.size() || days[day].key > date) day = 0;
    while (day < days.size() && days[day].key < date) ++day;
    if (day == days.size() || days[day].key != date) continue;
    Impl::Read r;
    r.code = codeOf(czas.raw(run.czKod));
    czas.get(run.czGodz, v);
    r.lGodz = v.isNumber() ? v.num() : 0;
    r.recno = czas.recno();
    byDay[day].push_back(r);
  }
}

// The template month rows of the copy (first and further shifts), read once
// per month of the period.
const FillRun::Impl::TemplateMonth& FillRun::Impl::templateMonth(int year, int month) {
  Impl& run = *this;
  const std::string& nrWz = run.templateOf[year];
  auto [it, added] = run.months.try_emplace({year, nrWz, month});
  Impl::TemplateMonth& t = it->second;
  if (!added) return t;
  // the rows of the first shift, then those of the further shifts
  for (dbf::Area* rows : {run.wzGodz, run.wzGodz2}) {
    if (!rows) continue;
    dbf::KeepPlace keep(*rows);
    rows->setOrder(1);
    std::vector<int> fields(32);
    for (int day = 1; day <= 31; ++day)
      fields[static_cast<std::size_t>(day)] = rows->fieldPos("dzien_" + std::to_string(day));
    const int nomDni = rows->fieldPos("nom_dni"), nomGodz = rows->fieldPos("nom_godz");
    for (rows->seek(Value(core::STR(year, 4) + nrWz + core::STR(month, 2))); !rows->eof(); rows->skip()) {
      if (static_cast<int>(rows->number("rok")) != year || rows->text("nr_wz") != nrWz ||
          static_cast<int>(rows->number("mies")) != month)
        break;
      if (t.rows.empty()) {
        t.nomDni = nomDni > 0 ? rows->get(nomDni).num() : 0;
        t.nomMinutes = nomGodz > 0 ? rows->get(nomGodz).num() * 60 : 0;
      }
      std::vector<double> minutes(32);
      for (int day = 1; day <= 31; ++day) {
        const int f = fields[static_cast<std::size_t>(day)];
        if (f > 0) minutes[static_cast<std::size_t>(day)] = rows->get(f).num();
      }
      t.rows.push_back(std::move(minutes));
    }
  }
  return t;
}

// The nominal minutes of an absence entry without minutes: those of the
// day's last shift, from the template copy (made at the first such entry of
// the run). Nothing when the copy cannot be made.
std::optional<double> FillRun::absenceNominal(core::Date d, std::uint32_t recno) {
  Impl& run = *impl_;
  if (!run.copy && !run.copyFailed) {
    run.endSection();  // nothing held while a failure is told
    run.copy = worktime::ZROBWZTMP(app_, worktime::Month{core::YEAR(s_.from), core::MONTH(s_.from)},
                                 worktime::Month{core::YEAR(s_.to), core::MONTH(s_.to)});
    run.copyFailed = !run.copy;
  }
  if (!run.copy) return std::nullopt;
  dbf::Area& czas = *run.czas;
  dbf::KeepPlace keep(czas);
  czas.goTo(recno);
  const worktime::Entry entry = worktime::readEntry(czas);
  const int shifts = worktime::ILEZMIAN(app_, d);
  double tmp = 0;
  for (int j = 1; j <= shifts; ++j) tmp = worktime::nominalMinutes(app_, d, false, false, j - 1, entry).minutes;
  return tmp;
}

// The period's entries summed by kind; a day without entries adds its
// shifts' nominal minutes as DAJ_NOMIN gives them (with the calendar). False
// when the employee is unavailable.
bool FillRun::sumEntries(Totals& t) {
  Impl& run = *impl_;
  const std::optional<worktime::FractionWord>& fraction = run.fraction;
  const bool withCalendar = has(s_.jakie, '2');
  const Impl::TemplateMonth* shown = nullptr;
  int shownYear = 0, shownMonth = 0;
  auto dayNominal = [&](const Impl::Day& d) {
    if (!shown || d.year != shownYear || d.month != shownMonth) {
      shownYear = d.year;
      shownMonth = d.month;
      shown = &run.templateMonth(shownYear, shownMonth);
    }
    const auto& rows = shown->rows;
    if (rows.empty()) return 0.0;
    const std::size_t day = static_cast<std::size_t>(d.day);
    double total = 0;
    for (std::size_t j = 0; j < rows.size(); ++j)
      if (j == 0 || rows[j][day] > 0) total += fraction ? worktime::scaleByWord(*fraction, rows[j][day]) : rows[j][day];
    return total;
  };
  for (std::size_t k = 0; k < run.days.size(); ++k) {
    const std::vector<Impl::Read>& entries = run.byDay[k];
    if (entries.empty()) {
      if (!withCalendar) continue;
      const double day = dayNominal(run.days[k]);
      t.lNomin += day;
      if (day > 0) ++t.dNomin;
      continue;
    }
    for (const Impl::Read& e : entries) {
      const Impl::Code& code = run.codes[static_cast<std::size_t>(e.code)];
      const bool counted = code.counted;
      if (code.presence) {
        const int i = code.ob;
        if (i < 0) continue;
        t.ob1[static_cast<std::size_t>(i)] += e.lGodz;
        if (e.lGodz > 0 && counted) t.ob2[static_cast<std::size_t>(i)] += 1;
        continue;
      }
      const int ii = code.nb;
      if (ii < 0) continue;
      double tmp = 0;
      if (e.lGodz == 0) {
        const std::optional<double> nominal = absenceNominal(run.days[k].date, e.recno);
        if (!nominal) return false;
        tmp = *nominal;
      }
      t.nb1[static_cast<std::size_t>(ii)] += e.lGodz != 0 ? e.lGodz : tmp;
      if (counted) t.nb2[static_cast<std::size_t>(ii)] += (e.lGodz != 0 || tmp > 0 || code.czyAll) ? 1 : 0;
    }
  }
  return true;
}

// Payroll input values of the presence kinds (WEZ_Z_PLAC); those of another
// month than the record's only when the operator takes them.
void FillRun::addPayrollValues(const std::string& nr, Totals& t) {
  Impl& run = *impl_;
  const int year = core::YEAR(s_.to), month = core::MONTH(s_.to);
  dbf::KeepPlace keep(*run.trans);
  run.trans->setOrder(0);
  bool any = false;
  for (run.trans->goTop(); !run.trans->eof() && !any; run.trans->skip()) any = run.trans->text("kierunek") == "K";
  bool take = any;
  if (any) {
    int pm = static_cast<int>(run.main->number("mies_arc")) + 1, py = static_cast<int>(run.main->number("rok_arc"));
    if (pm > 12) {
      pm = 1;
      ++py;
    }
    if (pm != month || py != year) {
      const auto stored = ui::monthName(app_.vars, pm);
      const std::string name = stored ? core::TRIM(*stored) : std::to_string(pm);
      run.endSection();  // nothing held while the operator answers
      take = askPayroll({"Pracownik nr " + core::ALLTRIM(nr) + " ma w MERVO ",
                         "biex`a`cy miesia`c " + name + "/" + core::STR(py, 4)});
    }
  }
  if (!take) return;
  suite::PayrollValues pay(app_.rt);
  for (run.trans->goTop(); !run.trans->eof(); run.trans->skip()) {
    if (run.trans->text("kierunek") != "K") continue;
    const int i = posIn(tObec_, run.trans->text("kod_sl"));
    if (i < 0) continue;
    const std::string g = core::TRIM(run.trans->text("kod_godz")), dn = core::TRIM(run.trans->text("kod_dni"));
    if (!g.empty())
      if (auto v = pay.WEZ_WE(nr, g.substr(0, 2))) t.ob1[static_cast<std::size_t>(i)] += *v * 60;
    if (!dn.empty())
      if (auto v = pay.WEZ_WE(nr, dn.substr(0, 2))) t.ob2[static_cast<std::size_t>(i)] += *v;
  }
}

// The employee's monthly record, found or appended: in a section under the
// file lock, or locked alone. False when it is unavailable.
bool FillRun::openRecord(const std::string& nr, Record& r) {
  Impl& run = *impl_;
  dbf::Area& values = *run.values;
  r.inBulkSection = run.startSection();
  if (values.seek(Value(nr + run.monthSuffix))) {
    if (!r.inBulkSection) {
      r.lock.emplace(values, values.recno());
      if (!r.lock->held()) return false;
    }
  } else {
    try {
      values.appendBlank();
    } catch (const core::Error&) {
      return false;
    }
    r.appended = true;
    values.put(run.valNr, Value(nr));
    values.put(run.valRok, Value(core::YEAR(s_.to)));
    values.put(run.valMies, Value(core::MONTH(s_.to)));
  }
  r.recno = values.recno();
  return true;
}

void FillRun::writeValue(int pos, double v, bool minutes) {
  if (pos <= 0) return;
  impl_->values->put(pos, Value(minutes ? std::round(v) : core::ROUND(v, 2)));
  if (v > 0) {
    ++counts_.values;
    impl_->positions.push_back(pos);
  }
}

// The items of a register kind, from the sums.
void FillRun::writeCounted(const Totals& t) {
  Impl& run = *impl_;
  for (std::size_t k = 0; k < run.items.size(); ++k) {
    const Item& i = run.items[k];
    if (!run.counts[k]) continue;
    if (presenceKind(i.kodSl)) {
      const int p = posIn(tObec_, i.kodSl);
      if (p < 0) continue;
      writeValue(run.fields[k].minutes, t.ob1[static_cast<std::size_t>(p)], true);
      writeValue(run.fields[k].days, t.ob2[static_cast<std::size_t>(p)], false);
    } else {
      const int p = posIn(run.absences, i.kodSl);
      if (p < 0) continue;
      writeValue(run.fields[k].minutes, t.nb1[static_cast<std::size_t>(p)], true);
      writeValue(run.fields[k].days, t.nb2[static_cast<std::size_t>(p)], false);
    }
  }
}

// The formulas in code order over the record's own fields; the texts of
// those that fail. A result its field cannot hold fails like an error.
std::vector<std::vector<std::string>> FillRun::writeComputed() {
  Impl& run = *impl_;
  const std::optional<worktime::FractionWord>& fraction = run.fraction;
  dbf::Area& values = *run.values;
  const int year = core::YEAR(s_.to), month = core::MONTH(s_.to);
  std::vector<std::vector<std::string>> failures;
  Value v;
  for (std::size_t k = 0; k < run.items.size(); ++k) {
    const Item& i = run.items[k];
    if (!run.computed[k]) continue;
    if (isNominal(i.algorytm)) {
      const Impl::TemplateMonth& t = run.templateMonth(year, month);
      double minutes = t.nomMinutes;
      // scaled as the days' nominal time is: thirds exact
      if (fraction && minutes != 0) minutes = worktime::scaleByWord(*fraction, minutes);
      writeValue(run.fields[k].days, t.nomDni, false);
      writeValue(run.fields[k].minutes, minutes, true);
      continue;
    }
    auto evaluate = [&](bool days) {
      const Impl::Computed& c = run.formulas[k];
      const std::vector<int>& pos = days ? c.days : c.minutes;
      run.refValues.resize(pos.size());
      for (std::size_t j = 0; j < pos.size(); ++j) {
        if (pos[j] <= 0) {
          run.refValues[j].reset();
          continue;
        }
        values.get(pos[j], v);
        run.refValues[j] = v.isNumber() ? v.num() : 0;
      }
      return c.formula.evaluate(run.refValues);
    };
    FormulaResult d = evaluate(true);
    d.ok = d.ok && fitsField(values, run.fields[k].days, std::max(0.0, d.value));
    if (!d.ok) failures.push_back(formulaErrorText(i.kod, i.nazwa));
    writeValue(run.fields[k].days, d.ok ? std::max(0.0, d.value) : 0, false);
    if (!d.ok) continue;
    FormulaResult g = evaluate(false);
    g.ok = g.ok && fitsField(values, run.fields[k].minutes, std::round(std::max(0.0, g.value)));
    if (!g.ok) failures.push_back(formulaErrorText(i.kod, i.nazwa));
    writeValue(run.fields[k].minutes, g.ok ? std::max(0.0, g.value) : 0, true);
  }
  return failures;
}

void FillRun::addPayroll(std::vector<double>& ob1, std::vector<double>& ob2) {
  Impl& run = *impl_;
  if (!run.main || run.main->eof() || !run.trans) return;
  Totals t;
  t.ob1.assign(tObec_.size(), 0);
  t.ob2.assign(tObec_.size(), 0);
  addPayrollValues(run.main->text("nr_prac"), t);
  for (std::size_t i = 0; i < tObec_.size(); ++i) {
    if (i < ob1.size()) ob1[i] += t.ob1[i];
    if (i < ob2.size()) ob2[i] += t.ob2[i];
  }
}

int FillRun::itemSums(const std::string& algorytm, const std::string& nazwa, const std::string& nn) {
  Impl& run = *impl_;
  if (!run.values || run.values->eof()) return 0;
  dbf::Area& values = *run.values;
  const int dPos = values.fieldPos("D" + nn), gPos = values.fieldPos("G" + nn);
  int above = 0;
  auto write = [&](int pos, double v, bool minutes) {
    if (pos <= 0) return;
    values.put(pos, Value(minutes ? std::round(v) : core::ROUND(v, 2)));
    if (v > 0) ++above;
  };
  if (isNominal(algorytm)) {
    const Impl::TemplateMonth& t = run.templateMonth(core::YEAR(s_.to), core::MONTH(s_.to));
    double minutes = t.nomMinutes;
    if (run.fraction && minutes != 0) minutes = worktime::scaleByWord(*run.fraction, minutes);
    write(dPos, t.nomDni, false);
    write(gPos, minutes, true);
    return above;
  }
  auto field = [&](std::string_view code, bool days) -> std::optional<double> {
    if (code.size() != 3) return std::nullopt;
    const int pos = values.fieldPos(std::string(days ? "D" : "G") + std::string(code.substr(1)));
    if (pos <= 0) return std::nullopt;
    const Value v = values.get(pos);
    return v.isNumber() ? v.num() : 0;
  };
  auto failed = [&] {
    const std::vector<std::string> lines = formulaErrorText("X" + nn, nazwa);
    if (formulaError)
      formulaError(lines);
    else
      formulaFailed(app_, lines);
  };
  const Formula f(algorytm);
  FormulaResult d = f.evaluate([&](std::string_view code) { return field(code, true); });
  d.ok = d.ok && fitsField(values, dPos, std::max(0.0, d.value));
  write(dPos, d.ok ? std::max(0.0, d.value) : 0, false);
  if (!d.ok) {
    failed();
    return above;
  }
  FormulaResult g = f.evaluate([&](std::string_view code) { return field(code, false); });
  g.ok = g.ok && fitsField(values, gPos, std::round(std::max(0.0, g.value)));
  write(gPos, g.ok ? std::max(0.0, g.value) : 0, true);
  if (!g.ok) failed();
  return above;
}

void FillRun::fillMonth(const std::string& nr) {
  Impl& run = *impl_;
  Totals t;
  t.ob1.assign(tObec_.size(), 0);
  t.ob2.assign(tObec_.size(), 0);
  t.nb1.assign(run.absences.size(), 0);
  t.nb2.assign(run.absences.size(), 0);
  readEntries(nr);
  run.fraction.reset();
  if (run.scaled) run.fraction = worktime::fractionWord(app_);
  if (!sumEntries(t)) {
    ++counts_.unavailable;
    return;
  }
  // the calendar's nominal time counts as presence unless payroll gives it
  if (!czyNomin_) {
    const int i = posIn(tObec_, run.symbolOb);
    if (i >= 0) {
      t.ob1[static_cast<std::size_t>(i)] += t.lNomin;
      t.ob2[static_cast<std::size_t>(i)] += t.dNomin;
    }
  }
  if (has(s_.jakie, '3') && run.trans) addPayrollValues(nr, t);

  Record r;
  if (!openRecord(nr, r)) {
    ++counts_.unavailable;
    return;
  }
  // the record is written once
  dbf::Area& values = *run.values;
  run.positions.clear();
  std::vector<std::vector<std::string>> failures;
  {
    // An appended record's own lock goes back on every way out (a section's
    // file lock covers it otherwise); a write that failed is given up.
    struct NewLock {
      dbf::Area& a;
      const Record& r;
      ~NewLock() {
        if (r.appended && !r.inBulkSection) a.release(r.recno);
      }
    } newLock{values, r};
    // values put but never written (a read failing on the way) are given
    // up with the record's changes, and not counted
    try {
      writeCounted(t);
      failures = writeComputed();
    } catch (...) {
      counts_.values -= static_cast<long>(run.positions.size());
      run.positions.clear();
      values.discard();
      throw;
    }
    run.year = core::YEAR(s_.to);
    run.month = core::MONTH(s_.to);
    Impl::Written put{r.recno, nr, std::move(run.positions)};
    run.positions.clear();
    try {
      values.save();
    } catch (...) {
      run.recount({put});
      throw;
    }
    // a section's records are written when it ends
    if (run.bulk) run.written.push_back(std::move(put));
  }
  if (r.inBulkSection && ++run.inSection >= kSection) run.endSection();
  if (failures.empty()) return;
  run.endSection();  // nothing held while the messages are read
  for (const auto& lines : failures) {
    if (formulaError)
      formulaError(lines);
    else
      formulaFailed(app_, lines);
  }
}

}  // namespace monthly
