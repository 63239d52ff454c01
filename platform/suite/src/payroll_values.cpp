// Payroll items and values.
#include "suite/payroll_values.hpp"
#include "fields.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/registry.hpp"
#include "suite/company.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace suite {

namespace {

bool fieldFlag(const dbf::Area& a, std::string_view field) {
  if (a.fieldPos(field) <= 0) return false;
  core::Value v = a.get(field);
  return v.isLogical() && v.logical();
}

int fieldWidth(const dbf::Area& a, std::string_view field) {
  const int pos = a.fieldPos(field);
  return pos > 0 ? a.field(pos).len : 0;
}

std::string itemCode(std::string_view code) { return core::PADR(code.substr(0, std::min<std::size_t>(2, code.size())), 2); }

int classOf(std::string_view nrKl) {
  if (nrKl.empty()) return 0;
  const int c = static_cast<unsigned char>(nrKl[0]);
  return c > 32 ? c - 32 : 0;
}

PayItem itemOf(const dbf::Area& dp) {
  PayItem it;
  it.kod = itemCode(fieldText(dp, "kod"));
  it.nazwa = fieldText(dp, "nazwa");
  it.skrot = fieldText(dp, "skrot");
  it.kwota = fieldFlag(dp, "kwota_p");
  it.powtorz = fieldFlag(dp, "powtorz");
  it.dlugi = fieldFlag(dp, "dlugi");
  it.klasa = classOf(fieldText(dp, "NR_KL"));
  return it;
}

// Tries a lock for a short while, as _REC_LOCK does.
bool lockRecord(dbf::Area& a, std::uint32_t recno) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::milliseconds(100);
  for (;;) {
    if (a.lock(recno, true)) return true;
    if (clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool holdsLock(dbf::Area& a, std::uint32_t recno) {
  const auto& held = a.table().lockedRecords();
  return a.table().exclusive() || std::find(held.begin(), held.end(), recno) != held.end();
}

// The lock of a record taken for one write: given back on every way out,
// the write's change given up first when it failed. A lock held before the
// write is not this guard's to give back.
struct WriteLock {
  dbf::Area& area;
  std::uint32_t recno;
  bool lockedHere;
  ~WriteLock() {
    if (lockedHere) area.release(recno);
  }
};

// Records whose key (first two fields' text) begins with `key`: through the
// tag when the table has it, else by a walk in natural order.
std::vector<std::uint32_t> recordsOf(dbf::Area& a, std::string_view tag, std::string_view f1,
                                     std::string_view v1, std::string_view f2, std::string_view v2) {
  std::vector<std::uint32_t> out;
  auto match = [&] { return fieldText(a, f1) == v1 && (f2.empty() || fieldText(a, f2) == v2); };
  if (a.setOrder(tag)) {
    a.seek(core::Value(std::string(v1) + std::string(v2)));
    for (; !a.eof() && match(); a.skip()) out.push_back(a.recno());
    return out;
  }
  a.setOrder(0);
  for (a.goTop(); !a.eof(); a.skip())
    if (match()) out.push_back(a.recno());
  return out;
}

// The lock of an employee's MAIN record for one write.
class EmployeeLock {
public:
  EmployeeLock() = default;
  EmployeeLock(const EmployeeLock&) = delete;
  EmployeeLock& operator=(const EmployeeLock&) = delete;
  ~EmployeeLock() {
    if (taken_) main_->release(recno_);
  }
  int take(dbf::Area& main, std::string_view nr, dbf::KeepPlace& keep) {
    // Callers usually stand on the employee; otherwise he is sought.
    if (!main.eof() && !main.deleted() && fieldText(main, "nr_prac") == nr) {
      recno_ = main.recno();
    } else {
      keep.keep(main);
      auto recs = recordsOf(main, "MAINPRAC", "nr_prac", nr, {}, {});
      if (recs.empty()) return kPayNoEmployee;
      recno_ = recs.front();
    }
    main_ = &main;
    if (holdsLock(main, recno_)) return kPayDone;
    if (!lockRecord(main, recno_)) return kPayLocked;
    taken_ = true;
    return kPayDone;
  }

private:
  dbf::Area* main_ = nullptr;
  std::uint32_t recno_ = 0;
  bool taken_ = false;
};

// Sets a shared variable: the visible one, else a new public.
void share(vars::Store& v, std::string_view name, core::Value value) {
  if (!v.exists(name)) v.declarePublic(name);
  v.assign(name, std::move(value));
}

}  // namespace

std::string payResultText(int code) {
  switch (code) {
    case kPayDone: return "zapisano";
    case kPayLocked: return "dane pracownika sa` zablokowane przez inne stanowisko";
    case kPayNoEmployee: return "brak pracownika";
    case kPayUnknownItem: return "brak danej pl`acowej";
    case kPayNothing: return "brak wartos`ci do usunie`cia";
    case kPayNoTable: return "nie mox`na otworzyc` bazy";
    case kPayBadValue: return "wartos`c` nie mies`ci sie` w danej";
    case kPayWriteFailed: return "bl`a`d zapisu";
    case kPayNoMonth: return "brak miesia`ca";
  }
  return "bl`a`d " + std::to_string(code);
}

std::optional<std::string> encodeValue(double value, bool longItem) {
  if (!std::isfinite(value)) return std::nullopt;
  const double h = std::round(value * 100);
  const double hi = longItem ? 9.2e18 : 2147483647.0;
  const double lo = longItem ? -9.2e18 : -2147483648.0;
  if (h > hi || h < lo) return std::nullopt;
  const std::int64_t n = static_cast<std::int64_t>(h);
  const int bytes = longItem ? 8 : 4;
  std::string s(static_cast<std::size_t>(bytes), '\0');
  const auto u = static_cast<std::uint64_t>(n);
  for (int i = 0; i < bytes; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

double decodeValue(std::string_view bytes, bool longItem) {
  const std::size_t n = longItem ? 8 : 4;
  if (bytes.size() < n) return 0;
  std::uint64_t u = 0;
  for (std::size_t i = 0; i < n; ++i) u |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  std::int64_t v = longItem ? static_cast<std::int64_t>(u) : static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
  return static_cast<double>(v) / 100.0;
}

std::string payEmployeeNumber(const core::Value& v) {
  if (v.isNumber()) return core::STR(v.num(), 5);
  return core::textOr(v);
}

PayrollValues::PayrollValues(Runtime& rt) : rt_(rt) {}

PayrollValues::~PayrollValues() {
  // last opened, first closed
  while (!opened_.empty()) opened_.pop_back();
}

dbf::Area* PayrollValues::table(std::string_view name) {
  const CatalogueEntry* e = rt_.catalogue().find(name);
  std::string alias = e ? e->alias : std::string(name);
  if (dbf::Area* a = rt_.workspace().find(alias)) return a;
  const int sel = rt_.workspace().selected();
  auto set = std::make_unique<TableSet>(rt_, name, "S");
  rt_.workspace().setSelected(sel);
  if (!*set) return nullptr;
  opened_.push_back(std::move(set));
  return rt_.workspace().find(alias);
}

std::string PayrollValues::employeeKey(std::string_view nr) {
  dbf::Area* we = table("DANE_WE");
  const int w = we ? fieldWidth(*we, "NR_PRAC") : 5;
  return core::PADR(nr, w > 0 ? w : 5);
}

// ---- items

std::optional<PayItem> PayrollValues::item(std::string_view code) {
  dbf::Area* dp = table("DANEPLAC");
  if (!dp || core::TRIM(code).empty()) return std::nullopt;
  dbf::KeepPlace keep(rt_.workspace());
  keep.keep(*dp);
  auto recs = recordsOf(*dp, "DP_KOD", "kod", itemCode(code), {}, {});
  if (recs.empty()) return std::nullopt;
  dp->goTo(recs.front());
  return itemOf(*dp);
}

int PayrollValues::KLASA_SP(std::string_view code) {
  auto it = item(code);
  return it ? it->klasa : 0;
}

std::vector<PayItem> PayrollValues::items(int kind) {
  std::vector<PayItem> out;
  dbf::Area* dp = table("DANEPLAC");
  if (!dp) return out;
  dbf::KeepPlace keep(rt_.workspace());
  keep.keep(*dp);
  const bool byCode = dp->setOrder("DP_KOD");
  if (!byCode) dp->setOrder(0);
  for (dp->goTop(); !dp->eof(); dp->skip()) {
    PayItem it = itemOf(*dp);
    if (core::TRIM(it.kod).empty()) continue;
    const bool sys = it.klasa == kClassSystemParam;
    if (kind == kListSystemParams && !sys) continue;
    if ((kind == kListInput || kind == kListEmployeeValues) && sys) continue;
    out.push_back(std::move(it));
  }
  if (!byCode) std::stable_sort(out.begin(), out.end(), [](const PayItem& a, const PayItem& b) { return a.kod < b.kod; });
  return out;
}

bool PayrollValues::DANEPLAC(int kind) {
  vars::Store& v = rt_.vars();
  share(v, "dp_wej", core::Value(kClassEmployeeParam));
  share(v, "dp_par_s", core::Value(kClassSystemParam));
  if (!v.exists("zaglarch")) share(v, "zaglarch", core::Value(kArchiveMonths - 1));
  if (!table("DANEPLAC")) return false;
  core::Array kod, skrot, nazwa, kwota, dlug, powt, klasa, zk1d, zk1g;
  for (const auto& it : items(kind)) {
    kod.emplace_back(it.kod);
    skrot.emplace_back(it.skrot);
    nazwa.emplace_back(it.nazwa);
    kwota.emplace_back(it.kwota);
    dlug.emplace_back(it.dlugi);
    powt.emplace_back(it.powtorz);
    klasa.emplace_back(it.klasa);
    zk1d.emplace_back(0.0);
    zk1g.emplace_back(it.dlugi ? 99999999.99 : 21474836.47);
  }
  share(v, "dplac_kod", core::Value::array(std::move(kod)));
  share(v, "dplac_skrot", core::Value::array(std::move(skrot)));
  share(v, "dplac_nazwa", core::Value::array(std::move(nazwa)));
  share(v, "dplac_kwota", core::Value::array(std::move(kwota)));
  share(v, "dplac_dlug", core::Value::array(std::move(dlug)));
  share(v, "dplac_powt", core::Value::array(std::move(powt)));
  share(v, "dplac_klasa", core::Value::array(std::move(klasa)));
  share(v, "dplac_zk1d", core::Value::array(std::move(zk1d)));
  share(v, "dplac_zk1g", core::Value::array(std::move(zk1g)));
  return true;
}

int PayrollValues::SEL_SKL(int) {
  int chosen = 0;
  vars::Store& v = rt_.vars();
  core::Value* kod = v.find("dplac_kod");
  core::Value* skrot = v.find("dplac_skrot");
  core::Value* nazwa = v.find("dplac_nazwa");
  std::vector<std::string> rows;
  if (kod && kod->isArray()) {
    const auto& k = *kod->arr();
    auto text = [](core::Value* arr, std::size_t i) {
      if (!arr || !arr->isArray() || i >= arr->arr()->size()) return std::string();
      const core::Value& x = (*arr->arr())[i];
      return core::textOr(x);
    };
    for (std::size_t i = 0; i < k.size(); ++i) {
      if (!k[i].isString() || core::TRIM(k[i].str()).empty()) break;
      rows.push_back(k[i].str() + " " + ROWNAJ_L(text(skrot, i), 10) + " " + ROWNAJ_L(text(nazwa, i), 30));
    }
  }
  if (rt_.ui() && !rows.empty()) {
    ui::Ui& ui = *rt_.ui();
    const int height = std::min<int>(static_cast<int>(rows.size()), 14);
    const int top = 5, left = 16, width = 2 + 1 + 10 + 1 + 30;
    ui::Screen screen(ui);
    screen.openWindow(ui::kStyleFrame, top, left, top + height + 1, left + width + 1, "", ui::kSetChoice);
    ui::choiceKeys(screen.keys());
    screen.showStatus();
    chosen = ui::ACHOICE(ui, top + 1, left + 1, top + height, left + width, rows);
  }
  share(v, "nr_dp", core::Value(chosen));
  return chosen;
}

// ---- input values

std::vector<InputValue> PayrollValues::inputValues(std::string_view nr, const std::vector<std::string>* codes) {
  std::vector<InputValue> out;
  std::vector<std::string> raw;
  dbf::Area* we = table("DANE_WE");
  if (!we) return out;
  const std::string key = employeeKey(nr);
  {
    dbf::KeepPlace keep(rt_.workspace());
    keep.keep(*we);
    for (auto r : recordsOf(*we, "DW_PRAC", "NR_PRAC", key, {}, {})) {
      we->goTo(r);
      InputValue iv;
      iv.kod = itemCode(fieldText(*we, "KOD"));
      if (codes && std::find(codes->begin(), codes->end(), iv.kod) == codes->end()) continue;
      iv.feld = fieldText(*we, "FELD_PRZEP");
      iv.uz = fieldText(*we, "UZ_PRZEP");
      iv.recno = r;
      out.push_back(std::move(iv));
      raw.push_back(fieldText(*we, "WARTOSC"));
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto it = item(out[i].kod);
    out[i].value = decodeValue(raw[i], it && it->dlugi);
  }
  return out;
}

std::optional<double> PayrollValues::WEZ_WE(std::string_view nr, std::string_view code) {
  const std::vector<std::string> codes{itemCode(code)};
  auto vals = inputValues(nr, &codes);
  if (vals.empty()) return std::nullopt;
  return vals.front().value;
}

int PayrollValues::POB_PR_WE(std::string_view nr) {
  vars::Store& v = rt_.vars();
  std::vector<std::string> codes;
  bool listed = false;
  if (core::Value* k = v.find("dplac_kod"); k && k->isArray()) {
    listed = true;
    for (const auto& x : *k->arr())
      if (x.isString() && !core::TRIM(x.str()).empty()) codes.push_back(itemCode(x.str()));
  }
  auto vals = inputValues(nr, listed ? &codes : nullptr);
  core::Array sym, w1, w2, w3, sk;
  for (const auto& x : vals) {
    sym.emplace_back(x.kod);
    w1.emplace_back(x.value);
    w2.emplace_back(x.feld);
    w3.emplace_back(x.uz);
    sk.emplace_back(static_cast<double>(x.recno));
  }
  share(v, "we_sym", core::Value::array(std::move(sym)));
  share(v, "we_w1", core::Value::array(std::move(w1)));
  share(v, "we_w2", core::Value::array(std::move(w2)));
  share(v, "we_w3", core::Value::array(std::move(w3)));
  share(v, "we_sk", core::Value::array(std::move(sk)));
  return static_cast<int>(vals.size());
}

int PayrollValues::POB_DP() {
  std::vector<InputValue> vals;
  std::vector<bool> longs;
  if (dbf::Area* main = table("MAIN"); main && !main->eof()) {
    vals = inputValues(fieldText(*main, "nr_prac"));
    for (const auto& x : vals) {
      auto it = item(x.kod);
      longs.push_back(it && it->dlugi);
    }
  }
  core::Array kod, kwota, dlug;
  for (std::size_t i = 0; i < vals.size(); ++i) {
    kod.emplace_back(vals[i].kod);
    kwota.emplace_back(vals[i].value);
    dlug.emplace_back(static_cast<bool>(longs[i]));
  }
  vars::Store& v = rt_.vars();
  share(v, "dplac_kod", core::Value::array(std::move(kod)));
  share(v, "dplac_kwota", core::Value::array(std::move(kwota)));
  share(v, "dplac_dlug", core::Value::array(std::move(dlug)));
  return static_cast<int>(vals.size());
}

int PayrollValues::write(Write how, std::string_view code, std::string_view nr, std::optional<double> value) {
  dbf::Area* main = table("MAIN");
  dbf::Area* we = table("DANE_WE");
  if (!main || !we || !table("DANEPLAC")) return kPayNoTable;
  const auto it = item(code);
  if (!it) return kPayUnknownItem;
  std::string bytes;
  if (how != Write::Delete) {
    auto b = value ? encodeValue(*value, it->dlugi) : std::nullopt;
    if (!b) return kPayBadValue;
    bytes = *b;
  }
  const std::string key = employeeKey(nr);
  dbf::KeepPlace keep(rt_.workspace());
  keep.keep(*we);
  EmployeeLock guard;
  const int mw = fieldWidth(*main, "nr_prac");
  if (int r = guard.take(*main, core::PADR(nr, mw > 0 ? mw : 5), keep)) return r;

  const auto recs = recordsOf(*we, "DW_PRAC", "NR_PRAC", key, "KOD", it->kod);
  std::uint32_t target = 0;
  switch (how) {
    case Write::Add:
      if (!it->powtorz && !recs.empty()) target = recs.front();
      break;
    case Write::Change:
      if (!recs.empty()) target = recs.front();
      break;
    case Write::Delete:
      for (auto r : recs) {
        we->goTo(r);
        if (!value || std::llround(decodeValue(fieldText(*we, "WARTOSC"), it->dlugi) * 100) == std::llround(*value * 100)) {
          target = r;
          break;
        }
      }
      if (!target) return kPayNothing;
      break;
  }
  try {
    if (!target) {
      we->appendRecord([&] {
        we->put("NR_PRAC", core::Value(key));
        we->put("KOD", core::Value(it->kod));
        we->put("WARTOSC", core::Value(bytes));
      });
      return kPayDone;
    }
    const bool held = holdsLock(*we, target);
    if (!held && !lockRecord(*we, target)) {
      writeFailure_ = core::Cause::InUse;
      return kPayWriteFailed;
    }
    const WriteLock lock{*we, target, !held};
    we->goTo(target);
    if (how == Write::Delete) {
      we->deleteRecord();
    } else {
      we->put("WARTOSC", core::Value(bytes));
      we->save();
    }
  } catch (const core::Error& e) {
    writeFailure_ = e.cause();
    return kPayWriteFailed;
  }
  return kPayDone;
}

int PayrollValues::SAV_SKL(std::string_view code, std::string_view nr, double value) {
  return write(Write::Add, code, nr, value);
}

int PayrollValues::CHG_SKL(std::string_view code, std::string_view nr, double value) {
  return write(Write::Change, code, nr, value);
}

int PayrollValues::DEL_SKL(std::string_view code, std::string_view nr, std::optional<double> value) {
  return write(Write::Delete, code, nr, value);
}

// ---- archive

namespace {

// A month slot never written (blanks) counts as 0.
double slotValue(std::string_view bytes, std::size_t month) {
  const std::size_t at = month * 4;
  if (at + 4 > bytes.size()) return 0;
  std::string_view s = bytes.substr(at, 4);
  if (s == "    ") return 0;
  return decodeValue(s, false);
}

std::string systemKey(int year, int width) { return core::PADR("#" + std::to_string(year), width > 0 ? width : 5); }

}  // namespace

std::vector<double> PayrollValues::archive(std::string_view nr, std::string_view code) {
  std::vector<double> out;
  dbf::Area* ar = table("ARCHIW");
  if (!ar) return out;
  dbf::KeepPlace keep(rt_.workspace());
  keep.keep(*ar);
  const int w = fieldWidth(*ar, "nr_prac");
  for (auto r : recordsOf(*ar, "ARCH_PRAC", "nr_prac", core::PADR(nr, w > 0 ? w : 5), "sk_plac", itemCode(code))) {
    ar->goTo(r);
    const std::string bytes = fieldText(*ar, "wartosci");
    const std::size_t months = bytes.size() / 4;
    if (out.size() < months) out.resize(months, 0.0);
    for (std::size_t m = 0; m < months; ++m) out[m] += slotValue(bytes, m);
  }
  return out;
}

int PayrollValues::POB_RC_AR(std::string_view name) {
  std::vector<double> vals;
  std::size_t months = kArchiveMonths;
  if (dbf::Area* ar = table("ARCHIW")) {
    months = static_cast<std::size_t>(fieldWidth(*ar, "wartosci") / 4);
    std::string code = fieldText(*ar, "sk_plac");
    if (core::Value* k = rt_.vars().find("dplac_kod"); k && k->isArray() && !k->arr()->empty()) {
      const core::Value& first = k->arr()->front();
      if (first.isString() && !core::TRIM(first.str()).empty()) code = first.str();
    }
    const std::string nr = fieldText(*ar, "nr_prac");
    if (!ar->eof() && !core::TRIM(nr).empty()) vals = archive(nr, code);
  }
  months = std::max(months, vals.size());
  vals.resize(months, 0.0);
  core::Array a;
  for (double x : vals) a.emplace_back(x);
  share(rt_.vars(), name, core::Value::array(std::move(a)));
  return static_cast<int>(months);
}

int PayrollValues::ZAP_PAR_ST(std::string_view code, double value, int year, int month) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return kPayNoMonth;
  dbf::Area* ar = table("ARCHIW");
  if (!ar || !table("DANEPLAC")) return kPayNoTable;
  const auto it = item(code);
  if (!it) return kPayUnknownItem;
  const auto bytes = encodeValue(value, false);
  if (!bytes) return kPayBadValue;
  const int ww = fieldWidth(*ar, "wartosci");
  if (ww < month * 4) return kPayBadValue;
  dbf::KeepPlace keep(rt_.workspace());
  keep.keep(*ar);
  const std::string key = systemKey(year, fieldWidth(*ar, "nr_prac"));
  const auto recs = recordsOf(*ar, "ARCH_PRAC", "nr_prac", key, "sk_plac", it->kod);
  try {
    if (recs.empty()) {
      std::string slots(static_cast<std::size_t>(ww), '\0');
      slots.replace(static_cast<std::size_t>(month - 1) * 4, 4, *bytes);
      ar->appendRecord([&] {
        ar->put("nr_prac", core::Value(key));
        if (ar->fieldPos("NR_KL") > 0) ar->put("NR_KL", core::Value(std::string(1, static_cast<char>(32 + it->klasa))));
        ar->put("sk_plac", core::Value(it->kod));
        ar->put("wartosci", core::Value(slots));
      });
      return kPayDone;
    }
    const std::uint32_t target = recs.front();
    const bool held = holdsLock(*ar, target);
    if (!held && !lockRecord(*ar, target)) return kPayWriteFailed;
    const WriteLock lock{*ar, target, !held};
    ar->goTo(target);
    std::string slots = fieldText(*ar, "wartosci");
    slots.replace(static_cast<std::size_t>(month - 1) * 4, 4, *bytes);
    ar->put("wartosci", core::Value(slots));
    ar->save();
  } catch (const core::Error&) {
    return kPayWriteFailed;
  }
  return kPayDone;
}

std::optional<double> PayrollValues::systemParam(std::string_view code, int year, int month) {
  dbf::Area* ar = table("ARCHIW");
  if (!ar || month < 1 || month > 12) return std::nullopt;
  dbf::KeepPlace keep(rt_.workspace());
  keep.keep(*ar);
  const auto recs =
      recordsOf(*ar, "ARCH_PRAC", "nr_prac", systemKey(year, fieldWidth(*ar, "nr_prac")), "sk_plac", itemCode(code));
  if (recs.empty()) return std::nullopt;
  ar->goTo(recs.front());
  return slotValue(fieldText(*ar, "wartosci"), static_cast<std::size_t>(month - 1));
}

// ---- display helpers

int PayrollValues::DAJ_DL_S(std::string_view kind) {
  dbf::Area* sl = table("SLOWNIK");
  if (!sl) return 0;
  const std::string k = core::ALLTRIM(kind);
  return fieldWidth(*sl, k == "3" ? "kod_kedu" : k == "2" ? "mnemo" : "nazwa");
}

int PayrollValues::S_NAG(std::string_view heading) {
  std::size_t widest = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = heading.find(';', from);
    const std::string_view line = heading.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    widest = std::max(widest, core::displayWidth(line));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return static_cast<int>(widest);
}

// ---- registration

void registerPayrollFunctions(Runtime& rt) {
  using C = expr::CallContext;
  const auto P = expr::Access::ProgramOnly;
  // an object per call: what a call opens is closed when it returns
  auto pv = [&rt] { return std::make_unique<PayrollValues>(rt); };
  auto num = [](C& c, std::size_t i) { return c.arg(i).isNumber() ? static_cast<int>(c.arg(i).num()) : 0; };
  auto value = [](C& c, std::size_t i) -> std::optional<double> {
    if (c.arg(i).isNumber()) return c.arg(i).num();
    return std::nullopt;
  };
  auto& r = rt.registry();
  r.add("DANEPLAC", [=](C& c) { return core::Value(pv()->DANEPLAC(num(c, 0))); }, expr::Access::Stored);
  r.add("SEL_SKL", [=](C& c) { return core::Value(pv()->SEL_SKL(num(c, 0))); }, P);
  r.add("KLASA_SP", [=](C& c) { return core::Value(pv()->KLASA_SP(c.text(0))); }, expr::Access::Stored);
  r.add("DAJ_DL_S", [=](C& c) {
    return core::Value(pv()->DAJ_DL_S(c.arg(0).isNumber() ? std::to_string(num(c, 0)) : c.text(0)));
  }, expr::Access::Stored);
  r.add("S_NAG", [=](C& c) { return core::Value(PayrollValues::S_NAG(c.text(0))); }, expr::Access::Stored);
  r.add("POB_PR_WE", [=](C& c) { return core::Value(pv()->POB_PR_WE(payEmployeeNumber(c.arg(0)))); }, expr::Access::Stored);
  r.add("WEZ_WE", [=](C& c) {
    auto v = pv()->WEZ_WE(payEmployeeNumber(c.arg(0)), c.text(1));
    if (v && c.byRef(2)) c.ref(2) = core::Value(*v);
    return core::Value(v.has_value());
  }, expr::Access::Stored);
  r.add("POB_DP", [=](C&) { return core::Value(pv()->POB_DP()); });
  r.add("POB_RC_AR", [=](C& c) { return core::Value(pv()->POB_RC_AR(c.text(0))); }, expr::Access::Stored);
  r.add("SAV_SKL", [=](C& c) {
    auto v = value(c, 3);
    return core::Value(v ? pv()->SAV_SKL(c.text(0), payEmployeeNumber(c.arg(2)), *v) : int{kPayBadValue});
  }, P);
  r.add("CHG_SKL", [=](C& c) {
    auto v = value(c, 3);
    return core::Value(v ? pv()->CHG_SKL(c.text(0), payEmployeeNumber(c.arg(2)), *v) : int{kPayBadValue});
  }, P);
  r.add("DEL_SKL", [=](C& c) { return core::Value(pv()->DEL_SKL(c.text(0), payEmployeeNumber(c.arg(2)), value(c, 3))); }, P);
  r.add("ZAP_PAR_ST", [=, &rt](C& c) {
    auto v = value(c, 1);
    if (!v) return core::Value(int{kPayBadValue});
    // The month: a date, a month of the working year, or YYYYMM.
    int year = 0, month = 0;
    if (core::Value* m = rt.vars().find("miesp")) {
      if (m->isDate()) {
        year = core::YEAR(m->date());
        month = core::MONTH(m->date());
      } else if (m->isNumber()) {
        const int n = static_cast<int>(m->num());
        if (n >= 1 && n <= 12) {
          month = n;
          core::Value* d = rt.vars().find("QOX_data");
          year = d && d->isDate() ? core::YEAR(d->date()) : 0;
        } else if (n > 100000) {
          year = n / 100;
          month = n % 100;
        }
      }
    }
    return core::Value(pv()->ZAP_PAR_ST(c.text(0), *v, year, month));
  }, P);
}

}  // namespace suite
