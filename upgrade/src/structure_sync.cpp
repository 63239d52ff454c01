#include "upgrade/structure_sync.hpp"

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
  dbf::Table& t;
  char* buf;
  int pos(std::string_view name) const { return t.fieldIndex(name); }
  const dbf::Field* field(std::string_view name) const {
    int i = pos(name);
    return i < 0 ? nullptr : &t.fields()[static_cast<std::size_t>(i)];
  }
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

core::Value wypNrFeld(RebuildCtx& r) {
  std::string k = r.newRec.text("KOD_FELD");
  return core::STR(static_cast<unsigned char>(k.empty() ? 0 : k[0]), 3);
}
core::Value wypNrUz(RebuildCtx& r) {
  std::string n = r.newRec.text("NR_UZ");
  if (!isBlank(n)) return n;
  std::string k = r.newRec.text("KOD_UZ");
  return core::STR(static_cast<unsigned char>(k.empty() ? 0 : k[0]), 3);
}
core::Value uzWypNrPrac(RebuildCtx& r) {
  std::string nr = r.newRec.text("NR_PRAC");
  if (!isBlank(nr)) return nr;
  const std::string lista = r.newRec.text("KOD_LISTY");
  const std::string name = "UZ" + std::to_string(static_cast<unsigned char>(lista.empty() ? ' ' : lista[0]));
  const std::string file = PATH_TO_DBF_(r.c.catalogue, name) + name + ".DBF";
  std::string found;
  if (r.c.exists(file)) {
    AreaGuard g(r.c.ws);
    DB_OPEN_(r.c, file, false, "UZLISTA_");
    dbf::Area& a = *r.c.ws.find("UZLISTA_");
    for (a.goTop(); !a.eof(); a.skip())
      if (a.text("kod_listy") == lista) {
        found = a.text("nr_prac");
        break;
      }
    DB_CLOSE_(r.c.ws, "UZLISTA_");
  }
  return found;
}
core::Value aktArch1(RebuildCtx& r) {
  const dbf::Field* f = r.oldRec.field("ARCH1");
  if ((!f || f->type != 'C') && r.oldRec.field("CZY_ARCH")) {
    core::Value arch = r.oldRec.get("CZY_ARCH");
    if (arch.isLogical() && arch.logical()) return r.oldRec.get("KOL");
  }
  return r.newRec.get("ARCH1");
}
core::Value uzup0Wartosci(RebuildCtx& r) {
  const dbf::Field* f = r.newRec.field("WARTOSCI");
  return UZUP0(r.oldRec.text("WARTOSCI"), f ? f->len : 0);
}
core::Value nrKl(RebuildCtx& r) { return r.newRec.text("KOD").substr(0, 1); }
core::Value kol(RebuildCtx& r) { return r.newRec.get("KOL"); }
core::Value yes(RebuildCtx&) { return true; }
core::Value transSymbol(RebuildCtx&) { return std::string("T   1"); }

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

void convert(RebuildCtx& r, std::string_view name) {
  if (name == "DANE_KD") {
    // typ_sl only where the old table had none to keep, from its mnemo flag.
    if (!r.oldRec.field("TYP_SL") && r.oldRec.field("MNEMO")) {
      core::Value sl = r.oldRec.get("SLOWNIK"), mn = r.oldRec.get("MNEMO");
      if (sl.isLogical() && sl.logical()) r.newRec.put("TYP_SL", std::string(mn.isLogical() && mn.logical() ? "2" : "1"));
    }
  } else if (name == "WZORCE" || name == "WZ_GODZ") {
    core::Value v = r.oldRec.get("NR_WZ");
    std::string s = v.isNumber() ? core::STR(v.num(), 3) : core::RTRIM(core::textOr(v));
    if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');
    r.newRec.put("NR_WZ", s);
  }
}

void applyFills(RebuildCtx& r, std::string_view name) {
  const bool everyRecord = name == "FELD_OPIS" || name == "UZ_OPIS";
  for (const auto& rule : kFillRules) {
    if (rule.table != name) continue;
    const dbf::Field* nf = r.newRec.field(rule.field);
    if (!nf) continue;
    const dbf::Field* of = r.oldRec.field(rule.field);
    const bool applies = !of || everyRecord || (rule.onWidthChange && of->type == 'C' && of->len != nf->len);
    if (applies) r.newRec.put(rule.field, rule.value(r));
  }
}

}  // namespace

std::string UZUP0(std::string_view dana, int newdl) {
  std::string s(dana.substr(0, static_cast<std::size_t>(std::max(newdl, 0))));
  s.resize(static_cast<std::size_t>(std::max(newdl, 0)), '\0');
  return s;
}

void replaceFile(UpgradeContext& c, std::string_view src, std::string_view dst) {
  const fs::path from = c.file(src), to = c.file(dst);
  core::fio::makeDirs(to.parent_path().c_str());
  std::string data;
  try {
    data = core::fio::readFile(from.string(), "upgrade copy");
  } catch (const core::Error& e) {
    throw UpgradeError("Nie mox`na odczytac` " + std::string(src) + ": " + core::errorText(e));
  }
  try {
    core::fio::replaceFile(to.string(), data, "upgrade copy");
  } catch (const core::Error& e) {
    throw UpgradeError("Nie mox`na skopiowac` " + std::string(src) + " do " + std::string(dst) + ": " + core::errorText(e));
  }
  // the run's own work files are no news to the operator
  if (upperTrim(dst).starts_with(workDir)) c.step();
  else c.note("Skopiowano " + std::string(src) + " do " + std::string(dst));
}

void dropProductionIndex(UpgradeContext& c, std::string_view tableFile) {
  // Noted in the list first: a run killed after the removal leaves the note.
  const std::string name = upperTrim(core::replaceExtension(core::fileBaseName(tableFile), ""));
  if (std::find(c.reindex.begin(), c.reindex.end(), name) == c.reindex.end()) {
    const std::string line = name + "\n";
    const int fd = core::fio::open((c.root / std::string(reindexList)).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 &&
                    core::fio::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                    core::fio::fsync(fd) == 0;
    if (fd >= 0) core::fio::close(fd);
    if (!ok) throw UpgradeError("Nie mox`na zapisac` " + std::string(reindexList));
    c.reindex.push_back(name);
  }
  const std::string cdx = core::replaceExtension(tableFile, ".cdx");
  if (c.exists(cdx)) {
    if (core::fio::unlink(c.file(cdx).c_str()) != 0 && errno != ENOENT) throw UpgradeError("Nie mox`na usuna`c` " + cdx);
  }
}

void copyNewTables(UpgradeContext& c, std::span<const CopyDef> list) {
  WaitBox box(c, "kopiowanie nowych baz danych");
  AreaGuard g(c.ws);
  c.ws.setAutoIndex(false);
  for (const auto& def : list) {
    const std::string name = upperTrim(def.name);
    const std::string dir = PATH_TO_DBF_(c.catalogue, name);
    const std::string installed = dir + name + ".DBF";
    const std::string package = std::string(workDir) + name + ".DBF";
    const bool have = c.exists(installed);
    if (!have || def.alwaysReplaced || czy_pusty(c, installed)) {
      if (!c.exists(package)) {
        if (c.package) c.note("Brak kopii bazy w pakiecie: " + package);
        continue;
      }
      dropProductionIndex(c, installed);
      const std::string pkgMemo = std::string(workDir) + name + ".DBT";
      if (c.exists(pkgMemo)) replaceFile(c, pkgMemo, dir + name + ".DBT");
      replaceFile(c, package, installed);
      continue;
    }
    if (def.mergeKey.empty() || !c.exists(package)) continue;
    // Row merge by key: package rows the installed table lacks are appended;
    // rows present get the package's name and show flag.
    DB_OPEN_(c, installed, false, "GLOWNA");
    DB_OPEN_(c, package, false, "TYMCZ");
    dbf::Area& gl = *c.ws.find("GLOWNA");
    dbf::Area& tm = *c.ws.find("TYMCZ");
    std::map<std::string, std::uint32_t> byKey;
    for (gl.goTop(); !gl.eof(); gl.skip()) byKey.emplace(gl.text(def.mergeKey), gl.recno());
    bool dropped = false;
    auto change = [&] {
      if (!dropped) dropProductionIndex(c, installed);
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
        byKey.emplace(key, gl.recno());
        continue;
      }
      gl.goTo(it->second);
      for (const char* f : {"nazwa", "czy_pok"}) {
        if (gl.fieldPos(f) == 0 || tm.fieldPos(f) == 0) continue;
        core::Value nv = tm.get(f);
        if (gl.get(f) == nv) continue;
        change();
        gl.put(f, nv);
      }
      gl.commit();
    }
    DB_CLOSE_(c.ws, "TYMCZ");
    DB_CLOSE_(c.ws, "GLOWNA");
  }
}

bool syncTable(UpgradeContext& c, const TemplateDef& def) {
  AreaGuard g(c.ws);
  c.ws.setAutoIndex(false);
  const std::string name = upperTrim(def.name);
  const std::string dir = PATH_TO_DBF_(c.catalogue, name);
  const std::string installed = dir + name + ".DBF";
  const std::string tpl = std::string(workDir) + name + ".STM";
  if (czy_str_ok(c, installed, tpl, def.keep)) return false;
  if (!c.exists(installed) || !c.exists(tpl)) return false;
  DB_OPEN_(c, tpl, false, "TYMCZ");
  const dbf::Structure target = c.ws.at("TYMCZ").table().structure();
  DB_CLOSE_(c.ws, "TYMCZ");
  dropProductionIndex(c, installed);
  DB_OPEN_(c, installed, false, "GLOWNA");
  dbf::Table& old = c.ws.at("GLOWNA").table();
  try {
    dbf::rebuildTable(
        old, target, [](const char* rec) { return rec[0] != '*'; },
        [&](const char* oldBuf, dbf::Table& nt, char* newBuf) {
          RebuildCtx r{c, name + ".DBF", Rec{old, const_cast<char*>(oldBuf)}, Rec{nt, newBuf}};
          convert(r, name);
          applyFills(r, name);
        });
  } catch (const UpgradeError&) {
    DB_CLOSE_(c.ws, "GLOWNA");
    throw;
  } catch (const std::exception& e) {
    DB_CLOSE_(c.ws, "GLOWNA");
    throw UpgradeError("Nie mox`na przebudowac` " + installed + ": " + core::errorText(e));
  }
  DB_CLOSE_(c.ws, "GLOWNA");
  c.rebuilt(installed);
  return true;
}

std::vector<std::string> syncStructures(UpgradeContext& c, std::span<const TemplateDef> list) {
  WaitBox box(c, "modyfikacja baz danych");
  for (const char* t : {"CZAS_P", "DANEPLAC"})
    uakt_stma(c, PATH_TO_DBF_(c.catalogue, t) + t, std::string(workDir) + t + ".STM");
  std::vector<std::string> rebuilt;
  for (const auto& def : list)
    if (syncTable(c, def)) rebuilt.emplace_back(def.name);
  return rebuilt;
}

}  // namespace upgrade
