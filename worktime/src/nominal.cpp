/*
 * Works out how many minutes, and which kind code, the calendar template gives for a day.
 * ZROBWZTMP copies month rows of WZ_GODZ and WZ_GODZ2 into an indexed work table under kCopyAlias;
 * ILEZMIAN then counts a day's shift rows there, and nominalMinutes reads them and weighs them
 * against an entry already in the register. Both first call calendars::ZNAJDZ_ST and then take the
 * template number from WZORCE. The copy stays open until DEL_BT closes it and removes its files,
 * or CREATE_BT replaces it.
 */
#include "worktime/nominal.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "calendars/hours.hpp"
#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "suite/dictionaries.hpp"
#include "worktime/fraction.hpp"

namespace worktime {

namespace fs = std::filesystem;
using core::Value;

namespace {

// Must match the index expression of WZG_TMP: year 2024, template "001" and March give "2024001
// 3", the month padded to two places.
std::string rowKey(int year, std::string_view nr, int month) {
  return core::STR(year, 4) + std::string(nr) + core::STR(month, 2);
}

// Ends the walks over one key: rows of the same year, template and month lie together in the
// index, so the first row that differs is past them.
bool rowOf(dbf::Area& a, int year, std::string_view nr, int month) {
  return !a.eof() && static_cast<int>(a.number("rok")) == year && a.text("nr_wz") == nr &&
         static_cast<int>(a.number("mies")) == month;
}

// Counts months in one line so that a range can cross a year: 2023-12 is 24287 and 2024-1 is
// 24288.
int monthIndex(const Month& m) { return m.year * 12 + m.month - 1; }

void lower(std::string& s) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// symb1..3: the variables when set, else cut from symbol_obd.
std::string extraKind(context::App& app, int n) {
  const Value v = app.get("symb" + std::to_string(n));
  // A string wins even when it is blank; only a variable of another type falls back to symbol_obd.
  if (v.isString()) return v.str();
  const std::string obd = app.text("symbol_obd");
  const std::size_t at = static_cast<std::size_t>(n - 1) * 3;
  return at < obd.size() ? obd.substr(at, 3) : std::string();
}

}  // namespace

// Makes an empty table with the structure of the open table model and opens it as alias. A failure
// is shown as a message and returned as false, never thrown from the two guarded steps.
bool CREATE_BT(context::App& app, const std::string& path, std::string_view alias, std::string_view model) {
  dbf::KeepPlace keep(app.ws);
  dbf::Area* src = app.ws.find(model);
  // An earlier copy under this alias is closed first, so that its files can be removed and made
  // anew.
  if (app.ws.find(alias)) app.ws.close(alias);
  const std::string file = path + ".dbf";
  try {
    if (!src) throw core::IoError("CREATE_BT", file, ENOENT, std::string(model) + " is not open");
    core::fio::unlink(file.c_str());
    // The index goes with its table: one left behind would describe records that are gone.
    core::fio::unlink((path + ".cdx").c_str());
    dbf::Table::create(file, src->table().structure());
  } catch (const std::exception& e) {
    app.message({kCannotCreate, core::errorText(e)});
    return false;
  }
  try {
    app.ws.open(file, alias, dbf::Share::Exclusive, app.ws.lowestFree());
  } catch (const std::exception& e) {
    app.message({kCannotOpen, core::errorText(e)});
    return false;
  }
  return true;
}

void DEL_BT(context::App& app, std::string_view alias) {
  dbf::Area* a = app.ws.find(alias);
  if (!a) return;
  dbf::KeepPlace keep(app.ws);
  // The path is taken before the close, as the area no longer has a table to ask afterwards.
  const fs::path file = a->table().path();
  app.ws.close(a->number());
  core::fio::unlink(file.c_str());
  fs::path cdx = file;
  cdx.replace_extension(".cdx");
  core::fio::unlink(cdx.c_str());
}

std::string copyPath(context::App& app) {
  std::string name = "wz" + app.rt.NAZWA_PROCESU();
  lower(name);
  return (fs::path(app.pathKadr()) / name).string();
}

// Without from, the month of QOX_data or else of today is used; without to, the range is that one
// month. True means the copy was made, even if no row matched and it is empty.
bool ZROBWZTMP(context::App& app, std::optional<Month> from, std::optional<Month> to, std::optional<std::string> nrWz) {
  dbf::KeepPlace keep(app.ws);
  const Value qox = app.get("QOX_data");
  const core::Date work = qox.isDate() && !qox.date().empty() ? qox.date() : app.today();
  if (!from) from = Month{core::YEAR(work), core::MONTH(work)};
  if (!to) to = from;
  if (!CREATE_BT(app, copyPath(app), kCopyAlias, "WZ_GODZ")) return false;
  dbf::Area& tmp = *app.ws.find(kCopyAlias);
  try {
    tmp.indexOn("WZG_TMP", "STR(rok,4)+nr_wz+STR(mies,2)");
    for (std::string_view table : {"WZ_GODZ", "WZ_GODZ2"}) {
      dbf::Area* src = app.ws.find(table);
      if (!src) continue;
      dbf::KeepPlace place(*src);
      src->setOrder(1);
      auto copy = [&] {
        tmp.appendBlank();
        tmp.copyRecordFrom(*src);
        tmp.commit();
      };
      if (nrWz) {
        // The index is turned back into year and month for each seek: 24287 gives 2023 and 12,
        // 24288 gives 2024 and 1.
        for (int i = monthIndex(*from); i <= monthIndex(*to); ++i) {
          const int y = i / 12, m = i % 12 + 1;
          for (src->seek(Value(rowKey(y, *nrWz, m))); rowOf(*src, y, *nrWz, m); src->skip()) copy();
        }
      } else {
        // With no template given, the walk starts at the first row of the starting year and
        // filters months itself.
        for (src->seek(Value(core::STR(from->year, 4)), dbf::SeekMode::Soft); !src->eof(); src->skip()) {
          const int i = static_cast<int>(src->number("rok")) * 12 + static_cast<int>(src->number("mies")) - 1;
          // Rows run by year, template, month, so a month past the end may be followed by an
          // earlier month of the next template. Only a later year ends the walk.
          if (i > monthIndex(*to) && static_cast<int>(src->number("rok")) > to->year) break;
          if (i >= monthIndex(*from) && i <= monthIndex(*to)) copy();
        }
      }
    }
    tmp.goTop();
  } catch (const std::exception&) {
    // A half-filled copy is removed, otherwise ILEZMIAN and nominalMinutes would find it and read
    // too few rows.
    DEL_BT(app, kCopyAlias);
    app.message(kCannotCreate);
    return false;
  }
  return true;
}

Nominal DAJ_NOMIN(context::App& app, core::Date day, bool czyCp, bool dnizz, int skip) {
  dbf::Area* cur = app.ws.current();
  dbf::Area* czas = app.ws.find("CZAS_P");
  std::optional<Entry> entry;
  // Whether there is an entry is decided by the last seek in the selected area, while the entry
  // itself is read from CZAS_P.
  if (cur && cur->found() && czas && !czas->eof()) entry = readEntry(*czas);
  return nominalMinutes(app, day, czyCp, dnizz, skip, entry);
}

int ILEZMIAN(context::App& app, core::Date day) {
  dbf::KeepPlace keep(app.ws);
  calendars::ZNAJDZ_ST(app, day);
  dbf::Area* tmp = app.ws.find(kCopyAlias);
  dbf::Area* wz = app.ws.find("WZORCE");
  if (!tmp || !wz || wz->eof()) return 0;
  dbf::KeepPlace place(*tmp);
  const int year = core::YEAR(day), month = core::MONTH(day);
  const std::string nr = wz->text("nr_wz");
  const std::string field = "dzien_" + std::to_string(core::DAY(day));
  int n = 0;
  // The first row counts even with no hours, so a day off still has one shift; further rows count
  // only with hours. Rows of 480, 240 and 0 give 2, a single row of 0 gives 1.
  for (tmp->seek(Value(rowKey(year, nr, month))); rowOf(*tmp, year, nr, month); tmp->skip())
    if (n == 0 || tmp->number(field) > 0) ++n;
  return n;
}

// Without an entry the row reached by skip gives minutes and kind. With one, its kind, minutes and
// times decide whether the template replaces them. The fallback to wz_nomin and the scaling come
// last, in that order.
Nominal nominalMinutes(context::App& app, core::Date day, bool czyCp, bool dnizz, int skip,
                       const std::optional<Entry>& entry) {
  dbf::KeepPlace keep(app.ws);
  const bool existing = entry.has_value();
  const double oldMinutes = existing ? entry->lGodz : 0;
  const std::string oldKod = existing ? entry->kod : std::string();
  const bool oldTimes = existing && (entry->godzRoz != 0 || entry->godzZak != 0);
  bool replaced = false;
  if (skip < 0) skip = 0;

  const std::string status = calendars::ZNAJDZ_ST(app, day);
  Nominal r;
  dbf::Area* tmp = app.ws.find(kCopyAlias);
  dbf::Area* wz = app.ws.find("WZORCE");
  const int year = core::YEAR(day), month = core::MONTH(day);
  const std::string nr = wz && !wz->eof() ? wz->text("nr_wz") : std::string("   ");
  const std::string d = std::to_string(core::DAY(day));
  const double wzNomin = calendars::ZAM_MIN(app.text("wz_nomin"));
  if (!tmp || !tmp->seek(Value(rowKey(year, nr, month)))) {
    // With no row for the month, only a day of status "0" gets minutes, and the kind stays empty.
    r.minutes = status == "0" ? wzNomin : 0;
  } else {
    if (skip > 0) {
      tmp->skip(skip);
      if (!rowOf(*tmp, year, nr, month)) app.message(kBadRow, 3);
    }
    auto rowMinutes = [&] { return tmp->eof() ? 0.0 : tmp->number("dzien_" + d); };
    auto rowKod = [&] { return tmp->eof() ? std::string() : tmp->text("kod_" + d); };
    if (!existing) {
      r.minutes = rowMinutes();
      r.kod = rowKod();
    } else {
      suite::Dictionaries dict(app.rt);
      const std::string ob = app.text("symbol_ob");
      const bool presence = dict.CZY_OBEC(oldKod);
      // True for a presence kind that is neither symbol_ob nor one of the three extra kinds; the
      // loop below clears it on a match.
      bool otherPresence = presence && oldKod != ob;
      for (int n = 1; n <= 3 && otherPresence; ++n) {
        const std::string s = extraKind(app, n);
        if (!core::TRIM(s).empty() && s == oldKod) otherPresence = false;
      }
      const bool bare = oldMinutes == 0 && !oldTimes;
      while (rowOf(*tmp, year, nr, month)) {
        const std::string kod = rowKod();
        const double minutes = rowMinutes();
        // A row with minutes but a blank kind stands for symbol_ob.
        const bool sameKind = oldKod == kod || (core::TRIM(kod).empty() && oldKod == ob && minutes > 0);
        if ((sameKind && bare) || otherPresence) {
          r.minutes = minutes;
          r.kod = kod;
          replaced = true;
          break;
        }
        // An absence without minutes or times gathers the rows from here on: 480 and 240 give 720.
        if (!presence && bare) {
          r.minutes += minutes;
          r.kod = oldKod;
          replaced = true;
        } else {
          // The entry keeps its own values and replaced stays false, so the scaling below passes
          // them over.
          r.minutes = oldMinutes;
          r.kod = oldKod;
        }
        tmp->skip();
      }
    }
  }
  // Filled in before the scaling, so that the fallback minutes of a new day are scaled like
  // template minutes.
  if (status == "0" && r.minutes == 0 && czyCp) r.minutes = wzNomin;
  if ((!existing || replaced) && !core::ALLTRIM(app.text("symbol_eta")).empty() && (app.flag("czy_etat") || dnizz))
    if (const auto w = fractionWord(app)) r.minutes = scaleByWord(*w, r.minutes);
  // Hands the kind back to a caller that declared the variable; the registered DAJ_NOMIN returns
  // minutes only.
  if (Value* v = app.vars.find("_kod__kd")) *v = Value(r.kod);
  return r;
}

void registerNominalFunctions(context::App& app) {
  using C = expr::CallContext;
  // Anything but a number counts as 0, which for the skip of DAJ_NOMIN means the first row.
  auto whole = [](const Value& v) { return v.isNumber() ? static_cast<int>(v.num()) : 0; };
  app.registry.add("ZROBWZTMP", [&app, whole](C& c) {
    std::optional<Month> from, to;
    const Value qox = app.get("QOX_data");
    const core::Date work = qox.isDate() ? qox.date() : app.today();
    from = Month{c.arg(0).isNumber() ? whole(c.arg(0)) : core::YEAR(work),
                 c.arg(1).isNumber() ? whole(c.arg(1)) : core::MONTH(work)};
    // The end month needs both year and month; with one missing the range is the starting month
    // alone.
    if (c.arg(2).isNumber() && c.arg(3).isNumber()) to = Month{whole(c.arg(2)), whole(c.arg(3))};
    std::optional<std::string> nr;
    if (c.arg(4).isString()) nr = c.arg(4).str();
    return Value(ZROBWZTMP(app, from, to, nr));
  });
  app.registry.add("DAJ_NOMIN", [&app, whole](C& c) {
    const Value& d = c.arg(0);
    auto flag = [](const Value& v) { return v.isLogical() && v.logical(); };
    return Value(DAJ_NOMIN(app, d.isDate() ? d.date() : core::Date{}, flag(c.arg(1)), flag(c.arg(2)),
                           whole(c.arg(3)))
                     .minutes);
  });
  app.registry.add("ILEZMIAN", [&app](C& c) {
    const Value& d = c.arg(0);
    return Value(ILEZMIAN(app, d.isDate() ? d.date() : core::Date{}));
  });
  app.registry.add("CREATE_BT", [&app](C& c) {
    return Value(CREATE_BT(app, c.text(0), c.text(1), c.text(2)));
  });
  app.registry.add("DEL_BT", [&app](C& c) {
    // An argument that is not a string is ignored, and the alias is trimmed before the lookup.
    if (c.arg(0).isString()) DEL_BT(app, core::ALLTRIM(c.arg(0).str()));
    return Value();
  });
}

}  // namespace worktime
