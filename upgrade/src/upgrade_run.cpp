#include "upgrade/upgrade_run.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <sstream>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "suite/catalogue.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade/main2_fields.hpp"
#include "upgrade/structure_sync.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/templates.hpp"

namespace upgrade {
namespace fs = std::filesystem;

namespace {

constexpr ModuleCatalogue kModules[] = {
    {"kedu.dbn", AppendWhen::IfFileExists, "exe\\lundar.exe"},
    {"mod.dbn", AppendWhen::Never, ""},
    {"zunta.dbn", AppendWhen::IfFileExists, "exe\\zunta.exe"},
    {"oper.dbn", AppendWhen::Always, ""},
    {"trivan.dbn", AppendWhen::Always, ""},
};

std::string trim(std::string_view v) {
  auto b = v.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(v.substr(b, v.find_last_not_of(' ') - b + 1));
}

std::string upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

std::string slurp(const fs::path& p) {
  std::string s;
  core::fio::readAll(p.c_str(), s);
  return s;
}

// Two DBF files with the same structure and records (the update date aside).
bool sameTableBytes(const fs::path& a, const fs::path& b) {
  std::string x = slurp(a), y = slurp(b);
  if (x.size() != y.size() || x.size() < 4) return false;
  return x[0] == y[0] && x.compare(4, std::string::npos, y, 4, std::string::npos) == 0;
}

void removeWork(UpgradeContext& c, std::string_view name) {
  if (!c.exists(name)) return;
  if (core::fio::unlink(c.file(name).c_str()) != 0) throw UpgradeError("Nie mox`na usuna`c` " + std::string(name));
}

void appendTags(dbf::Area& m, const std::string& keys, const std::string& tags) {
  m.put("INDEX_KEY", trim(m.text("INDEX_KEY")) + keys);
  m.put("INDEX_NAME", trim(m.text("INDEX_NAME")) + tags);
}

}  // namespace

std::span<const ModuleCatalogue> moduleCatalogues() { return kModules; }

std::pair<bool, bool> sprawdz_konta(UpgradeContext& c, std::string_view file) {
  if (!c.exists(file)) return {false, false};
  AreaGuard g(c.ws);
  c.ws.setAutoIndex(false);
  DB_OPEN_(c, file, false, "SPR_KONT");
  dbf::Area& a = *c.ws.find("SPR_KONT");
  std::pair<bool, bool> r{a.fieldPos("KONTO2_2") > 0, a.fieldPos("KONTO2_3") > 0};
  DB_CLOSE_(c.ws, "SPR_KONT");
  return r;
}

bool param_idx(UpgradeContext& c, std::string_view stem, std::string_view alias, std::string_view tagStem,
               std::string_view key, bool numbered) {
  dbf::Area& m = *c.ws.find("MERVO");
  const std::uint32_t was = m.recno();
  bool ok = true;
  const std::string st = trim(stem);
  for (m.goTop(); !m.eof(); m.skip()) {
    const std::string name = m.text("BASE_NAME");
    const std::string names = m.text("INDEX_NAME"), keys = m.text("INDEX_KEY");
    // The family's tables only: the stem, then digits (XPARAM1 or PARAMX are others).
    const std::string tn = trim(name);
    const bool family = tn.rfind(st, 0) == 0 && tn.find_first_not_of("0123456789", st.size()) == std::string::npos;
    if (!family || trim(m.text("BASE_ALIAS")) != trim(alias) ||
        names.find(tagStem) != std::string::npos || keys.find(key) != std::string::npos)
      continue;
    const bool noNames = trim(names).empty(), noKeys = trim(keys).empty();
    if (noNames != noKeys) {
      c.message({"MERVO.DBN, brak danych w polu INDEX_NAME lub INDEX_KEY !", "Modyfikacja pliku niekompletna !"});
      ok = false;
      break;
    }
    std::string number;
    if (numbered) {
      number = trim(name.size() > st.size() ? name.substr(st.size()) : std::string());
      if (std::atof(number.c_str()) < 1) {
        c.message({"Sprawdzic` numery przy nazwach baz " + name + " !", "Modyfikacja pliku niekompletna !"});
        ok = false;
        break;
      }
    }
    m.put("INDEX_NAME", std::string(tagStem) + number + (noNames ? "" : "|" + trim(names)));
    m.put("INDEX_KEY", std::string(key) + (noKeys ? "" : "|" + trim(keys)));
    m.commit();
  }
  m.goTo(was);
  return ok;
}

void loadCatalogue(UpgradeContext& c) {
  AreaGuard g(c.ws);
  c.ws.setAutoIndex(false);
  c.catalogue = {};
  DB_OPEN_(c, "mervo.dbn", false, "MERVO_L");
  dbf::Area& m = *c.ws.find("MERVO_L");
  for (m.goTop(); !m.eof(); m.skip())
    c.catalogue.dbn.push_back({m.text("BASE_NAME"), m.number("BASE_PATH"), m.text("BASE_ALIAS"), m.number("PRIORYTET")});
  DB_CLOSE_(c.ws, "MERVO_L");
  std::stable_sort(c.catalogue.dbn.begin(), c.catalogue.dbn.end(),
                   [](const LoadedRow& a, const LoadedRow& b) { return a.name < b.name; });
  DB_OPEN_(c, "mervo.dbp", false, "MERVO_P");
  dbf::Area& p = *c.ws.find("MERVO_P");
  for (p.goTop(); !p.eof(); p.skip()) c.catalogue.dbp.push_back(p.text("PATH_TEXT"));
  DB_CLOSE_(c.ws, "MERVO_P");
}

void mergeCatalogues(UpgradeContext& c) {
  WaitBox box(c, "modyfikacja bazy \"mervo.dbn\"");
  AreaGuard g(c.ws);
  c.ws.setAutoIndex(false);
  const std::string work(workDir);
  const auto [konto2, konto3] = sprawdz_konta(c, "MERVO\\MAIN_2.DBF");
  replaceFile(c, "mervo.dbn", work + "mervo.bak");
  replaceFile(c, "mervo.dbn", work + "mervo.new");
  DB_OPEN_(c, work + "mervo.new", false, "MERVO");
  dbf::Area& m = *c.ws.find("MERVO");
  std::map<std::string, std::uint32_t> byName;
  for (m.goTop(); !m.eof(); m.skip()) byName.emplace(trim(m.text("BASE_NAME")), m.recno());

  for (const auto& mod : kModules) {
    const std::string file = work + std::string(mod.file);
    if (!c.exists(file)) {
      if (c.package) c.note("Brak katalogu modul`u: " + file);
      continue;
    }
    const bool mayAppend =
        mod.when == AppendWhen::Always || (mod.when == AppendWhen::IfFileExists && c.exists(mod.marker));
    DB_OPEN_(c, file, false, "TYMCZ");
    dbf::Area& t = *c.ws.find("TYMCZ");
    for (t.goTop(); !t.eof(); t.skip()) {
      const std::string name = trim(t.text("BASE_NAME"));
      auto it = byName.find(name);
      if (it != byName.end() && trim(t.text("BASE_ALIAS")) == "DANEPLAC") {
        m.goTo(it->second);
        static constexpr std::pair<const char*, const char*> tags[] = {
            {"ARCH1", "arch1"}, {"ARCH2", "arch2"}, {"ARCH3", "arch3"},
            {"ARCH4", "arch4"}, {"ARCH5", "arch5"}, {"KLASA", "nr_kl"}};
        for (const auto& [tag, k] : tags)
          if (upper(m.text("INDEX_NAME")).find(tag) == std::string::npos)
            appendTags(m, std::string("| ") + k, std::string("| ") + tag);
        m.commit();
      } else if (it != byName.end()) {
        m.goTo(it->second);
        m.copyRecordFrom(t);
        if (trim(m.text("BASE_ALIAS")) == "MAIN_2") {
          std::string keys, tags;
          if (konto2) keys += "|Bank_2 + nr_prac|Bank_2 + Konto2_2", tags += "|MB_NR2|MKONT2";
          if (konto3) keys += "|Bank_3 + nr_prac|Bank_3 + Konto2_3", tags += "|MB_NR3|MKONT3";
          if (!keys.empty()) appendTags(m, keys, tags);
        }
        m.commit();
      } else if (mayAppend) {
        m.appendBlank();
        m.copyRecordFrom(t);
        m.commit();
        byName.emplace(name, m.recno());
      }
    }
    DB_CLOSE_(c.ws, "TYMCZ");
  }
  if (!param_idx(c, "PARAM", "PARAMETR", "PARAM", "kod_strony", true)) c.note("Modyfikacja pliku niekompletna !");

  // The merged rows sorted on PRIORYTET (equal priorities in record order)
  // into a new file that replaces mervo.dbn when its rows changed.
  std::vector<std::pair<double, std::uint32_t>> order;
  for (m.goTop(); !m.eof(); m.skip()) order.emplace_back(m.number("PRIORYTET"), m.recno());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::string sorted = work + "mervo.srt";
  removeWork(c, sorted);
  try {
    dbf::Table::create(c.file(sorted).string(), m.table().structure());
  } catch (const std::exception& e) {
    throw UpgradeError("Nie mox`na utworzyc` " + sorted + ": " + core::errorText(e));
  }
  DB_OPEN_(c, sorted, false, "MERVO_S");
  dbf::Area& s = *c.ws.find("MERVO_S");
  for (const auto& [prio, rec] : order) {
    m.goTo(rec);
    s.appendBlank();
    s.copyRecordFrom(m);
    s.commit();
  }
  DB_CLOSE_(c.ws, "MERVO_S");
  DB_CLOSE_(c.ws, "MERVO");
  if (!sameTableBytes(c.file(sorted), c.file("mervo.dbn"))) replaceFile(c, sorted, "mervo.dbn");
  for (const char* f : {"mervo.srt", "mervo.new", "mervo.bak"}) removeWork(c, work + f);
  loadCatalogue(c);
}

bool MODYFIK_(UpgradeContext& c) {
  AreaGuard g(c.ws);
  // Tables whose production index a killed run removed stay noted.
  {
    // A list that cannot be read stops the run: its tables would lose their index.
    const fs::path list = c.root / std::string(reindexList);
    std::string noted;
    if (core::fio::readAll(list.c_str(), noted) != 0 && errno != ENOENT) {
      const int err = errno;
      throw UpgradeError(core::causeText(core::causeOfErrno(err), list.string(), err));
    }
    std::istringstream pending(noted);
    for (std::string line; std::getline(pending, line);)
      if (!line.empty() && std::find(c.reindex.begin(), c.reindex.end(), line) == c.reindex.end())
        c.reindex.push_back(line);
  }
  c.catalogue = {};
  mergeCatalogues(c);
  FeldUsun0Prac(c);
  UzUsun0Prac(c);
  c.ws.setAutoIndex(false);
  copyNewTables(c);
  syncStructures(c);
  mainTwoFields(c);
  for (const auto& step : conversionSteps()) step.run(c);
  c.catalogue = {};
  return true;
}

std::vector<std::string> rebuildIndexes(const fs::path& root, dbf::Workspace& ws, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::string> done;
  suite::Catalogue cat(root);
  std::error_code ec;
  for (const auto& name : names) {
    // The tags of the structures (with their conditions) and the tags the
    // catalogue row adds (the dictionary links of MAIN).
    const TableDef* t = findTable(name);
    const suite::CatalogueEntry* e = cat.find(name);
    std::vector<TagDef> tags;
    if (t) tags.assign(t->tags.begin(), t->tags.end());
    if (e)
      for (std::size_t i = 0; i < e->tags.size() && i < e->keys.size(); ++i) {
        if (e->tags[i].empty() || e->keys[i].empty()) continue;
        const bool known = std::any_of(tags.begin(), tags.end(),
                                       [&](const TagDef& d) { return upper(std::string(d.name)) == upper(e->tags[i]); });
        if (!known) tags.push_back({e->tags[i], e->keys[i], {}});
      }
    if (tags.empty()) continue;
    const fs::path file = t ? tableFile(root, *t) : fs::path(cat.tableFile(*e));
    if (!fs::exists(file, ec)) continue;
    buildTags(file, tags, ws);
    done.push_back(name);
  }
  return done;
}

SuiteUpgrade upgradeSuite(const fs::path& root, dbf::Workspace& ws,
                          const std::function<void(UpgradeContext&)>& setup,
                          const std::function<void(UpgradeContext&)>& run) {
  SuiteUpgrade r;
  SuiteLock lock(root);
  if (!lock.held()) {
    r.error = lock.error() ? core::causeText(core::causeOfErrno(lock.error()), lock.file(), lock.error())
                           : "Inny program DORVEL pracuje na katalogu " + root.string();
    return r;
  }
  // every table is opened exclusive: nothing starts while others work
  if (suite::workstationsWorking(root)) {
    r.error = "Operacja wymaga zakon`czenia pracy na pozostal`ych stanowiskach !";
    return r;
  }
  UpgradeContext c(root, ws);
  if (setup) setup(c);
  // A work folder that is missing or empty (the tree's own) holds no release
  // package: the run writes its templates there, marks the folder as its own
  // (so a killed run's folder is known again) and empties it at the end.
  std::error_code ec;
  const std::string mark = "MODYFIK\\dorvel.own";
  const fs::path work = c.file("MODYFIK");
  const bool hadFolder = fs::is_directory(work, ec);
  const bool madeWork = !hadFolder || fs::is_empty(work, ec) || c.exists(mark);
  c.package = !madeWork;
  try {
    if (madeWork) {
      core::fio::makeDirs(c.file("MODYFIK").c_str());
      try {
        core::fio::replaceFile(c.file(mark).string(), "dorvel\n", "upgrade mark");
      } catch (const core::Error&) {
        throw UpgradeError("Nie mox`na utworzyc` katalogu MODYFIK");
      }
      writeTemplates(c.file("MODYFIK"));
    }
    if (run)
      run(c);
    else
      MODYFIK_(c);
    ws.closeAll();
    ws.setAutoIndex(true);
    r.reindexed = rebuildIndexes(root, ws, c.reindex);
    core::fio::unlink((root / std::string(reindexList)).c_str());
    r.ok = true;
  } catch (const std::exception& e) {
    ws.closeAll();
    r.error = core::errorText(e);
  }
  if (madeWork) {
    for (const auto& e : fs::directory_iterator(work, ec)) core::fio::removeAll(e.path().c_str());
    if (!hadFolder) core::fio::rmdir(work.c_str());
  }
  r.log = std::move(c.log);
  r.messages = std::move(c.messages);
  return r;
}

}  // namespace upgrade
