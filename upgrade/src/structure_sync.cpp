/*
 * Brings installed tables in line with the package, by copying whole tables, merging rows by key,
 * or rebuilding a table into the structure of its template. For a rebuild, syncTable compares
 * first, reads the target structure, then has each surviving record pass through convert and
 * applyFills, which work by field name on the old and the new record. Before an installed table is
 * changed its production index is dropped and its name noted in the reindex list, in memory and on
 * disk. Areas are opened with automatic indexes off, so no index is updated beside changing
 * records.
 */
#include "upgrade/structure_sync.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <map>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "upgrade/template_check.hpp"

namespace upgrade {
namespace fs = std::filesystem;

namespace {

// Raises the letters a to z and leaves other bytes as they are: " czas_p " gives "CZAS_P". A blank
// name gives an empty string.
std::string upperTrim(std::string_view v) {
  auto b = v.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::string s(v.substr(b, v.find_last_not_of(' ') - b + 1));
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

bool isBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// One record of a table during a rebuild, read and written by field name.
struct Rec {
  // Both members are borrowed. buf must be a record laid out by the fields of t, because offsets
  // and types are taken from t.
  dbf::Table& t;
  char* buf;
  int pos(std::string_view name) const { return t.fieldIndex(name); }
  const dbf::Field* field(std::string_view name) const {
    int i = pos(name);
    return i < 0 ? nullptr : &t.fields()[static_cast<std::size_t>(i)];
  }
  // An absent field gives a default Value, so callers check the type before they use the content,
  // as aktArch1 does with isLogical.
  core::Value get(std::string_view name) const {
    core::Value v;
    if (int i = pos(name); i >= 0) t.getField(buf, i, v);
    return v;
  }
  std::string text(std::string_view name) const {
    return core::textOr(get(name));
  }
  // Stores v when the field exists and v has its type.
  void put(std::string_view name, const core::Value& v) {
    int i = pos(name);
    if (i < 0) return;
    const char ft = t.fields()[static_cast<std::size_t>(i)].type;
    // A value of another type is dropped without an error and the field keeps what the buffer
    // held. A rule returning the wrong type therefore shows only as a column that was not filled.
    const bool fits = (ft == 'C' && v.isString()) || (ft == 'M' && v.isString()) ||
                      ((ft == 'N' || ft == 'F') && v.isNumber()) || (ft == 'L' && v.isLogical()) ||
                      (ft == 'D' && v.isDate());
    if (fits) t.putField(buf, i, v);
  }
};

struct RebuildCtx {
  UpgradeContext& c;
  std::string table;  // "DANE_KD.DBF"
  Rec oldRec;
  Rec newRec;
};

using FillFn = core::Value (*)(RebuildCtx&);

struct FillRule {
  std::string_view table;  // template name
  std::string_view field;
  FillFn value;
  bool onWidthChange;  // also when the old character field has another width
};

// Writes the byte code of the first character as a number three wide: "A" is 65 and gives " 65".
// The cast keeps codes above 127 positive; an empty code gives "  0".
core::Value wypNrFeld(RebuildCtx& r) {
  std::string k = r.newRec.text("KOD_FELD");
  return core::STR(static_cast<unsigned char>(k.empty() ? 0 : k[0]), 3);
}
// A number already present wins; the byte code of KOD_UZ is used when NR_UZ is blank. This matters
// because applyFills runs this rule for UZ_OPIS even when the old table had the field.
core::Value wypNrUz(RebuildCtx& r) {
  std::string n = r.newRec.text("NR_UZ");
  if (!isBlank(n)) return n;
  std::string k = r.newRec.text("KOD_UZ");
  return core::STR(static_cast<unsigned char>(k.empty() ? 0 : k[0]), 3);
}
// The first character of KOD_LISTY picks the table to search: "A" is 65, so UZ65 is opened and its
// first row with the same full code supplies nr_prac. A missing table or row gives an empty
// string. A number already in the new record is returned before any file is touched.
core::Value uzWypNrPrac(RebuildCtx& rebuild) {
  std::string nr = rebuild.newRec.text("NR_PRAC");
  if (!isBlank(nr)) return nr;
  const std::string lista = rebuild.newRec.text("KOD_LISTY");
  const std::string name = "UZ" + std::to_string(static_cast<unsigned char>(lista.empty() ? ' ' : lista[0]));
  const std::string file = PATH_TO_DBF_(rebuild.c.catalogue, name) + name + ".DBF";
  std::string found;
  if (rebuild.c.exists(file)) {
    AreaGuard g(rebuild.c.ws);
    DB_OPEN_(rebuild.c, file, false, "UZLISTA_");
    dbf::Area& a = *rebuild.c.ws.find("UZLISTA_");
    for (a.goTop(); !a.eof(); a.skip())
      if (a.text("kod_listy") == lista) {
        found = a.text("nr_prac");
        break;
      }
    DB_CLOSE_(rebuild.c.ws, "UZLISTA_");
  }
  return found;
}
// A record flagged in CZY_ARCH takes its ARCH1 from KOL. Otherwise the new record's own value
// comes back, so storing it changes nothing.
core::Value aktArch1(RebuildCtx& rebuild) {
  const dbf::Field* f = rebuild.oldRec.field("ARCH1");
  if ((!f || f->type != 'C') && rebuild.oldRec.field("CZY_ARCH")) {
    core::Value arch = rebuild.oldRec.get("CZY_ARCH");
    if (arch.isLogical() && arch.logical()) return rebuild.oldRec.get("KOL");
  }
  return rebuild.newRec.get("ARCH1");
}
core::Value uzup0Wartosci(RebuildCtx& r) {
  const dbf::Field* f = r.newRec.field("WARTOSCI");
  return UZUP0(r.oldRec.text("WARTOSCI"), f ? f->len : 0);
}
core::Value nrKl(RebuildCtx& r) { return r.newRec.text("KOD").substr(0, 1); }
core::Value kol(RebuildCtx& r) { return r.newRec.get("KOL"); }
core::Value yes(RebuildCtx&) { return true; }
core::Value transSymbol(RebuildCtx&) { return std::string("T   1"); }

// Names are matched against the upper-case table name. A rule normally runs when the new structure
// has the field and the old one lacked it. The last flag adds the case of a changed width:
// WARTOSCI going from 12 to 16 characters gets four zero bytes at its end.
constexpr FillRule kFillRules[] = {
    {"FELD_OPIS", "NR_FELD", wypNrFeld, false},
    {"FELD_KONF", "KOL_PAS", kol, false},
    {"TRANS_KD", "CZY_NIESUM", yes, false},
    {"TRANS_KD", "SYMBOL", transSymbol, false},
    {"KONTR_KD", "WARTOSCI", uzup0Wartosci, true},
    {"DOKUMENT", "EDYCJA", yes, false},
    {"DANEPLAC", "NR_KL", nrKl, false},
    {"DANEPLAC", "ARCH1", aktArch1, false},
    {"UZ_NAG", "NR_PRAC", uzWypNrPrac, false},
    {"UZ_OPIS", "NR_UZ", wypNrUz, false},
};

void convert(RebuildCtx& rebuild, std::string_view name) {
  if (name == "DANE_KD") {
    // typ_sl only where the old table had none to keep, from its mnemo flag.
    if (!rebuild.oldRec.field("TYP_SL") && rebuild.oldRec.field("MNEMO")) {
      core::Value sl = rebuild.oldRec.get("SLOWNIK"), mn = rebuild.oldRec.get("MNEMO");
      // With SLOWNIK true, TYP_SL becomes "2" when MNEMO is also true and "1" when it is not. With
      // SLOWNIK false the field is left alone.
      if (sl.isLogical() && sl.logical()) rebuild.newRec.put("TYP_SL", std::string(mn.isLogical() && mn.logical() ? "2" : "1"));
    }
  } else if (name == "WZORCE" || name == "WZ_GODZ") {
    core::Value v = rebuild.oldRec.get("NR_WZ");
    std::string s = v.isNumber() ? core::STR(v.num(), 3) : core::RTRIM(core::textOr(v));
    // Numbers and text end in the same right-aligned form: 7 and "7  " both become "  7". Index
    // keys join this field to others by position, so a left-aligned value would sort and seek
    // differently.
    if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');
    rebuild.newRec.put("NR_WZ", s);
  }
}

void applyFills(RebuildCtx& rebuild, std::string_view name) {
  // These two tables have their rules run on existing fields too, so NR_FELD is derived again from
  // its code while NR_UZ is completed where blank.
  const bool everyRecord = name == "FELD_OPIS" || name == "UZ_OPIS";
  for (const auto& rule : kFillRules) {
    if (rule.table != name) continue;
    const dbf::Field* nf = rebuild.newRec.field(rule.field);
    if (!nf) continue;
    const dbf::Field* of = rebuild.oldRec.field(rule.field);
    const bool applies = !of || everyRecord || (rule.onWidthChange && of->type == 'C' && of->len != nf->len);
    if (applies) rebuild.newRec.put(rule.field, rule.value(rebuild));
  }
}

}  // namespace

// Cuts or extends to exactly newdl bytes, extending with zero bytes and not with blanks: "ab" with
// 4 gives a, b, 0, 0. A negative length counts as 0.
std::string UZUP0(std::string_view dana, int newdl) {
  std::string s(dana.substr(0, static_cast<std::size_t>(std::max(newdl, 0))));
  s.resize(static_cast<std::size_t>(std::max(newdl, 0)), '\0');
  return s;
}

// The source is read whole before the target is touched, so a read failure leaves the installed
// file as it was. Reading and writing have separate messages.
void replaceFile(UpgradeContext& context, std::string_view src, std::string_view dst) {
  const fs::path from = context.file(src), to = context.file(dst);
  core::fio::makeDirs(to.parent_path().c_str());
  std::string data;
  try {
    data = core::fio::readFile(from.string(), "upgrade copy");
  } catch (const core::Error& e) {
    throw UpgradeError("Nie mox`na odczytac` " + from.string() + ": " + core::errorText(e));
  }
  try {
    core::fio::replaceFile(to.string(), data, "upgrade copy");
  } catch (const core::Error& e) {
    throw UpgradeError("Nie mox`na skopiowac` " + from.string() + " do " + to.string() + ": " + core::errorText(e));
  }
  // the run's own work files are no news to the operator
  if (upperTrim(dst).starts_with(workDir)) context.step();
  else context.note("Skopiowano " + from.string() + " do " + to.string());
}

void dropProductionIndex(UpgradeContext& context, std::string_view tableFile) {
  // Noted in the list first: a run killed after the removal leaves the note.
  const std::string name = upperTrim(core::replaceExtension(core::fileBaseName(tableFile), ""));
  // The list in memory keeps a table from being noted twice in one run; the line is added to it
  // after the write to disk has succeeded.
  if (std::find(context.reindex.begin(), context.reindex.end(), name) == context.reindex.end()) {
    const std::string line = name + "\n";
    const std::string list = (context.root / std::string(reindexList)).string();
    const int fd = core::fio::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && core::fio::writeFull(fd, line.data(), line.size()) == 0 && core::fio::fsync(fd) == 0;
    // Taken before close, which may set errno itself and hide the cause of the failed write.
    const int err = ok ? 0 : errno;
    if (fd >= 0) core::fio::close(fd);
    if (!ok)
      throw UpgradeError("Nie mox`na zapisac` " + list + ": " + core::causeText(core::causeOfErrno(err), list, err));
    context.reindex.push_back(name);
  }
  const std::string cdx = core::replaceExtension(tableFile, ".cdx");
  if (context.exists(cdx)) {
    // An index that vanished since the check is the state wanted here, so ENOENT is no error.
    if (core::fio::unlink(context.file(cdx).c_str()) != 0 && errno != ENOENT) {
      const int err = errno;
      const std::string path = context.file(cdx).string();
      throw UpgradeError("Nie mox`na usuna`c` " + path + ": " + core::errorText(core::IoError("delete file", path, err)));
    }
  }
}

void copyNewTables(UpgradeContext& context, std::span<const CopyDef> list) {
  WaitBox box(context, "kopiowanie nowych baz danych");
  AreaGuard g(context.ws);
  context.ws.setAutoIndex(false);
  for (const auto& def : list) {
    const std::string name = upperTrim(def.name);
    const std::string dir = PATH_TO_DBF_(context.catalogue, name);
    const std::string installed = dir + name + ".DBF";
    const std::string package = std::string(workDir) + name + ".DBF";
    const bool have = context.exists(installed);
    // A table is copied whole when it is missing, marked as always replaced, or empty. czy_pusty
    // stands last so that it is not asked about a missing file.
    if (!have || def.alwaysReplaced || czy_pusty(context, installed)) {
      if (!context.exists(package)) {
        if (context.package) context.note("Brak kopii bazy w pakiecie: " + context.file(package).string());
        continue;
      }
      dropProductionIndex(context, installed);
      const std::string pkgMemo = std::string(workDir) + name + ".DBT";
      // The memo file goes in first: if the run stops between the two copies, the new table does
      // not stand beside the old memo file.
      if (context.exists(pkgMemo)) replaceFile(context, pkgMemo, dir + name + ".DBT");
      replaceFile(context, package, installed);
      continue;
    }
    if (def.mergeKey.empty() || !context.exists(package)) continue;
    // Row merge by key: package rows the installed table lacks are appended;
    // rows present get the package's name and show flag.
    DB_OPEN_(context, installed, false, "GLOWNA");
    DB_OPEN_(context, package, false, "TYMCZ");
    dbf::Area& gl = *context.ws.find("GLOWNA");
    dbf::Area& tm = *context.ws.find("TYMCZ");
    std::map<std::string, std::uint32_t> byKey;
    // emplace keeps the first entry, so with duplicate keys the earliest visible record receives
    // the package's values.
    for (gl.goTop(); !gl.eof(); gl.skip()) byKey.emplace(gl.text(def.mergeKey), gl.recno());
    bool dropped = false;
    // Called right before a real change, so a merge that finds nothing to do leaves the index in
    // place.
    auto change = [&] {
      if (!dropped) dropProductionIndex(context, installed);
      dropped = true;
    };
    for (tm.goTop(); !tm.eof(); tm.skip()) {
      const std::string key = tm.text(def.mergeKey);
      auto it = byKey.find(key);
      if (it == byKey.end()) {
        change();
        gl.appendBlank();
        gl.copyRecordFrom(tm);
        gl.commit();
        // A key repeated in the package then updates the row just added and is not appended again.
        byKey.emplace(key, gl.recno());
        continue;
      }
      gl.goTo(it->second);
      for (const char* field : {"nazwa", "czy_pok"}) {
        if (gl.fieldPos(field) == 0 || tm.fieldPos(field) == 0) continue;
        core::Value nv = tm.get(field);
        if (gl.get(field) == nv) continue;
        change();
        gl.put(field, nv);
      }
      gl.commit();
    }
    DB_CLOSE_(context.ws, "TYMCZ");
    DB_CLOSE_(context.ws, "GLOWNA");
  }
}

bool syncTable(UpgradeContext& context, const TemplateDef& def) {
  AreaGuard g(context.ws);
  context.ws.setAutoIndex(false);
  const std::string name = upperTrim(def.name);
  const std::string dir = PATH_TO_DBF_(context.catalogue, name);
  const std::string installed = dir + name + ".DBF";
  const std::string tpl = std::string(workDir) + name + ".STM";
  if (czy_str_ok(context, installed, tpl, def.keep)) return false;
  if (!context.exists(installed) || !context.exists(tpl)) return false;
  DB_OPEN_(context, tpl, false, "TYMCZ");
  // Copied out before the close, because the area it is read from goes away with it.
  const dbf::Structure target = context.ws.at("TYMCZ").table().structure();
  DB_CLOSE_(context.ws, "TYMCZ");
  dropProductionIndex(context, installed);
  DB_OPEN_(context, installed, false, "GLOWNA");
  dbf::Table& old = context.ws.at("GLOWNA").table();
  try {
    dbf::rebuildTable(
        old, target, [](const char* rec) { return rec[0] != '*'; },
        [&](const char* oldBuf, dbf::Table& nt, char* newBuf) {
          // The const is cast away to fit Rec; convert and the fill functions read the old record
          // and never put into it.
          RebuildCtx r{context, name + ".DBF", Rec{old, const_cast<char*>(oldBuf)}, Rec{nt, newBuf}};
          convert(r, name);
          applyFills(r, name);
        });
  } catch (const UpgradeError&) {
    DB_CLOSE_(context.ws, "GLOWNA");
    throw;
  } catch (const std::exception& e) {
    DB_CLOSE_(context.ws, "GLOWNA");
    throw UpgradeError("Nie mox`na przebudowac` " + context.file(installed).string() + ": " + core::errorText(e));
  }
  DB_CLOSE_(context.ws, "GLOWNA");
  context.rebuilt(installed);
  return true;
}

// The two uakt_stma calls come before the loop, so both tables are compared after that step. The
// result holds the names of the tables rebuilt, in list order; an error in one table stops the
// rest.
std::vector<std::string> syncStructures(UpgradeContext& context, std::span<const TemplateDef> list) {
  WaitBox box(context, "modyfikacja baz danych");
  for (const char* t : {"CZAS_P", "DANEPLAC"})
    uakt_stma(context, PATH_TO_DBF_(context.catalogue, t) + t, std::string(workDir) + t + ".STM");
  std::vector<std::string> rebuilt;
  for (const auto& def : list)
    if (syncTable(context, def)) rebuilt.emplace_back(def.name);
  return rebuilt;
}

}  // namespace upgrade
