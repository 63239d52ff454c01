/*
 * Runs the whole upgrade of a suite folder. upgradeSuite takes the lock, prepares the work folder
 * and calls MODYFIK_, or the run it was given, then rebuilds the indexes of the tables named in
 * context.reindex. MODYFIK_ merges the module catalogues into mervo.dbn early, since that loads
 * the catalogue the later steps look paths up in, then copies new tables, syncs structures and
 * runs the conversion steps. All of them share one UpgradeContext and its workspace. An exception
 * from the run ends up in result.error, and a work folder of the run's own is still cleared.
 */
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

// Merged in this order, so a later file can overwrite a row an earlier one brought. The marker is
// a file looked up under the root; Never still updates rows already in mervo.dbn but adds none.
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
  // Byte 0 is the table type and bytes 1 to 3 hold the date, so the comparison resumes at byte 4.
  return x[0] == y[0] && x.compare(4, std::string::npos, y, 4, std::string::npos) == 0;
}

void removeWork(UpgradeContext& c, std::string_view name) {
  if (!c.exists(name)) return;
  const std::string path = c.file(name).string();
  if (core::fio::unlink(path.c_str()) != 0) {
    // errno is saved before the string work below can change it.
    const int err = errno;
    throw UpgradeError("Nie mox`na usuna`c` " + path + ": " + core::errorText(core::IoError("delete file", path, err)));
  }
}

// The caller brings the separator inside keys and tags and commits the record; both lists must get
// the same number of entries to stay paired.
void appendTags(dbf::Area& m, const std::string& keys, const std::string& tags) {
  m.put("INDEX_KEY", trim(m.text("INDEX_KEY")) + keys);
  m.put("INDEX_NAME", trim(m.text("INDEX_NAME")) + tags);
}

}  // namespace

std::span<const ModuleCatalogue> moduleCatalogues() { return kModules; }

std::pair<bool, bool> sprawdz_konta(UpgradeContext& context, std::string_view file) {
  if (!context.exists(file)) return {false, false};
  AreaGuard g(context.ws);
  context.ws.setAutoIndex(false);
  DB_OPEN_(context, file, false, "SPR_KONT");
  dbf::Area& a = *context.ws.find("SPR_KONT");
  std::pair<bool, bool> r{a.fieldPos("KONTO2_2") > 0, a.fieldPos("KONTO2_3") > 0};
  DB_CLOSE_(context.ws, "SPR_KONT");
  return r;
}

// Puts the family's own tag and key in front of the lists in the rows of MERVO, which the caller
// must have open under that alias. Rows that already hold the tag or the key are passed over, so a
// second run adds nothing. PARAM3 with name list A and key list x becomes PARAM3|A and
// kod_strony|x.
bool param_idx(UpgradeContext& context, std::string_view stem, std::string_view alias, std::string_view tagStem,
               std::string_view key, bool numbered) {
  dbf::Area& mervo = *context.ws.find("MERVO");
  const std::uint32_t was = mervo.recno();
  bool ok = true;
  const std::string st = trim(stem);
  for (mervo.goTop(); !mervo.eof(); mervo.skip()) {
    const std::string name = mervo.text("BASE_NAME");
    const std::string names = mervo.text("INDEX_NAME"), keys = mervo.text("INDEX_KEY");
    // The family's tables only: the stem, then digits (XPARAM1 or PARAMX are others).
    const std::string tn = trim(name);
    // PARAM and PARAM12 pass, PARAMX fails at the X; with nothing after the stem the search finds
    // no stray character.
    const bool family = tn.rfind(st, 0) == 0 && tn.find_first_not_of("0123456789", st.size()) == std::string::npos;
    if (!family || trim(mervo.text("BASE_ALIAS")) != trim(alias) ||
        names.find(tagStem) != std::string::npos || keys.find(key) != std::string::npos)
      continue;
    const bool noNames = trim(names).empty(), noKeys = trim(keys).empty();
    // The two lists pair up by position, so one filled without the other cannot be extended. Rows
    // changed before this one stay committed.
    if (noNames != noKeys) {
      context.message({"MERVO.DBN, brak danych w polu INDEX_NAME lub INDEX_KEY !", "Modyfikacja pliku niekompletna !"});
      ok = false;
      break;
    }
    std::string number;
    if (numbered) {
      number = trim(name.size() > st.size() ? name.substr(st.size()) : std::string());
      // atof gives 0 for an empty or unreadable number, so a bare PARAM row stops here.
      if (std::atof(number.c_str()) < 1) {
        context.message({"Sprawdzic` numery przy nazwach baz " + name + " !", "Modyfikacja pliku niekompletna !"});
        ok = false;
        break;
      }
    }
    mervo.put("INDEX_NAME", std::string(tagStem) + number + (noNames ? "" : "|" + trim(names)));
    mervo.put("INDEX_KEY", std::string(key) + (noKeys ? "" : "|" + trim(keys)));
    mervo.commit();
  }
  mervo.goTo(was);
  return ok;
}

// Reads mervo.dbn and mervo.dbp into memory, dropping what was loaded before. Rows are sorted by
// name with equal names in record order; the paths must keep their record order, because
// PATH_TO_DBF_ picks them by position.
void loadCatalogue(UpgradeContext& context) {
  AreaGuard g(context.ws);
  context.ws.setAutoIndex(false);
  context.catalogue = {};
  DB_OPEN_(context, "mervo.dbn", false, "MERVO_L");
  dbf::Area& m = *context.ws.find("MERVO_L");
  for (m.goTop(); !m.eof(); m.skip())
    context.catalogue.dbn.push_back({m.text("BASE_NAME"), m.number("BASE_PATH"), m.text("BASE_ALIAS"), m.number("PRIORYTET")});
  DB_CLOSE_(context.ws, "MERVO_L");
  std::stable_sort(context.catalogue.dbn.begin(), context.catalogue.dbn.end(),
                   [](const LoadedRow& a, const LoadedRow& b) { return a.name < b.name; });
  DB_OPEN_(context, "mervo.dbp", false, "MERVO_P");
  dbf::Area& p = *context.ws.find("MERVO_P");
  for (p.goTop(); !p.eof(); p.skip()) context.catalogue.dbp.push_back(p.text("PATH_TEXT"));
  DB_CLOSE_(context.ws, "MERVO_P");
}

// Works on a copy of mervo.dbn in the work folder and replaces the live file only near the end, so
// a failure before that leaves it unchanged. Rows are matched by trimmed name, completed, sorted
// on PRIORYTET and written to a new table.
void mergeCatalogues(UpgradeContext& context) {
  WaitBox box(context, "modyfikacja bazy \"mervo.dbn\"");
  AreaGuard g(context.ws);
  context.ws.setAutoIndex(false);
  const std::string work(workDir);
  const auto [konto2, konto3] = sprawdz_konta(context, "MERVO\\MAIN_2.DBF");
  replaceFile(context, "mervo.dbn", work + "mervo.bak");
  replaceFile(context, "mervo.dbn", work + "mervo.new");
  DB_OPEN_(context, work + "mervo.new", false, "MERVO");
  dbf::Area& mervo = *context.ws.find("MERVO");
  std::map<std::string, std::uint32_t> byName;
  // emplace keeps the first record when a name occurs twice.
  for (mervo.goTop(); !mervo.eof(); mervo.skip()) byName.emplace(trim(mervo.text("BASE_NAME")), mervo.recno());

  for (const auto& mod : kModules) {
    const std::string file = work + std::string(mod.file);
    if (!context.exists(file)) {
      if (context.package) context.note("Brak katalogu modul`u: " + file);
      continue;
    }
    // Governs new names only; rows already in the catalogue are updated in any case.
    const bool mayAppend =
        mod.when == AppendWhen::Always || (mod.when == AppendWhen::IfFileExists && context.exists(mod.marker));
    DB_OPEN_(context, file, false, "TYMCZ");
    dbf::Area& tymcz = *context.ws.find("TYMCZ");
    for (tymcz.goTop(); !tymcz.eof(); tymcz.skip()) {
      const std::string name = trim(tymcz.text("BASE_NAME"));
      auto it = byName.find(name);
      if (it != byName.end() && trim(tymcz.text("BASE_ALIAS")) == "DANEPLAC") {
        mervo.goTo(it->second);
        static constexpr std::pair<const char*, const char*> tags[] = {
            {"ARCH1", "arch1"}, {"ARCH2", "arch2"}, {"ARCH3", "arch3"},
            {"ARCH4", "arch4"}, {"ARCH5", "arch5"}, {"KLASA", "nr_kl"}};
        // The existing row is kept here and gains just the tags it lacks. The field is read again
        // for each tag, since appendTags may have changed it.
        for (const auto& [tag, k] : tags)
          if (upper(mervo.text("INDEX_NAME")).find(tag) == std::string::npos)
            appendTags(mervo, std::string("| ") + k, std::string("| ") + tag);
        mervo.commit();
      } else if (it != byName.end()) {
        mervo.goTo(it->second);
        mervo.copyRecordFrom(tymcz);
        // The copy overwrote both lists, so the tags for the extra account fields are added after
        // it, two keys and two tags per field.
        if (trim(mervo.text("BASE_ALIAS")) == "MAIN_2") {
          std::string keys, tags;
          if (konto2) keys += "|Bank_2 + nr_prac|Bank_2 + Konto2_2", tags += "|MB_NR2|MKONT2";
          if (konto3) keys += "|Bank_3 + nr_prac|Bank_3 + Konto2_3", tags += "|MB_NR3|MKONT3";
          if (!keys.empty()) appendTags(mervo, keys, tags);
        }
        mervo.commit();
      } else if (mayAppend) {
        mervo.appendBlank();
        mervo.copyRecordFrom(tymcz);
        mervo.commit();
        // Known from now on, so the same name in a later module updates this row instead of adding
        // a second.
        byName.emplace(name, mervo.recno());
      }
    }
    DB_CLOSE_(context.ws, "TYMCZ");
  }
  if (!param_idx(context, "PARAM", "PARAMETR", "PARAM", "kod_strony", true)) context.note("Modyfikacja pliku niekompletna !");

  // The merged rows sorted on PRIORYTET (equal priorities in record order)
  // into a new file that replaces mervo.dbn when its rows changed.
  std::vector<std::pair<double, std::uint32_t>> order;
  for (mervo.goTop(); !mervo.eof(); mervo.skip()) order.emplace_back(mervo.number("PRIORYTET"), mervo.recno());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::string sorted = work + "mervo.srt";
  // A run that was stopped may have left its sorted file behind.
  removeWork(context, sorted);
  try {
    dbf::Table::create(context.file(sorted).string(), mervo.table().structure());
  } catch (const std::exception& e) {
    throw UpgradeError("Nie mox`na utworzyc` " + context.file(sorted).string() + ": " + core::errorText(e));
  }
  DB_OPEN_(context, sorted, false, "MERVO_S");
  dbf::Area& mervos = *context.ws.find("MERVO_S");
  for (const auto& [prio, rec] : order) {
    mervo.goTo(rec);
    mervos.appendBlank();
    mervos.copyRecordFrom(mervo);
    mervos.commit();
  }
  DB_CLOSE_(context.ws, "MERVO_S");
  DB_CLOSE_(context.ws, "MERVO");
  // The sorted table is closed by now, so its bytes on disk are complete when they are compared.
  if (!sameTableBytes(context.file(sorted), context.file("mervo.dbn"))) replaceFile(context, sorted, "mervo.dbn");
  for (const char* f : {"mervo.srt", "mervo.new", "mervo.bak"}) removeWork(context, work + f);
  loadCatalogue(context);
}

bool MODYFIK_(UpgradeContext& context) {
  AreaGuard g(context.ws);
  // Tables whose production index a killed run removed stay noted.
  {
    // A list that cannot be read stops the run: its tables would lose their index.
    const fs::path list = context.root / std::string(reindexList);
    std::string noted;
    if (core::fio::readAll(list.c_str(), noted) != 0 && errno != ENOENT) {
      const int err = errno;
      throw UpgradeError(core::causeText(core::causeOfErrno(err), list.string(), err));
    }
    std::istringstream pending(noted);
    for (std::string line; std::getline(pending, line);)
      if (!line.empty() && std::find(context.reindex.begin(), context.reindex.end(), line) == context.reindex.end())
        context.reindex.push_back(line);
  }
  context.catalogue = {};
  mergeCatalogues(context);
  FeldUsun0Prac(context);
  UzUsun0Prac(context);
  context.ws.setAutoIndex(false);
  copyNewTables(context);
  syncStructures(context);
  mainTwoFields(context);
  for (const auto& step : conversionSteps()) {
    step.run(context);
    // Checked after each step rather than once at the end, so a failure points to the step just
    // run.
    context.throwUnclosed();
  }
  context.catalogue = {};
  return true;
}

// Builds the tags of the named tables and returns the names done; a name with no tags or no file
// is passed over. Duplicates are dropped first, since a table may have been noted more than once.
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
        // The structure's own tag wins over a catalogue tag of the same name, whatever the letter
        // case, since it can carry a condition.
        const bool known = std::any_of(tags.begin(), tags.end(),
                                       [&](const TagDef& d) { return upper(std::string(d.name)) == upper(e->tags[i]); });
        if (!known) tags.push_back({e->tags[i], e->keys[i], {}});
      }
    if (tags.empty()) continue;
    // Some tag was found, so e is set whenever t is not.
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
  SuiteUpgrade result;
  // Held until the function returns, so the cleanup at the end is still covered.
  SuiteLock lock(root);
  if (!lock.held()) {
    result.error = lock.error() ? core::causeText(core::causeOfErrno(lock.error()), lock.file(), lock.error())
                           : "Inny program DORVEL pracuje na katalogu " + root.string();
    return result;
  }
  // every table is opened exclusive: nothing starts while others work
  if (suite::workstationsWorking(root)) {
    result.error = "Operacja wymaga zakon`czenia pracy na pozostal`ych stanowiskach !";
    return result;
  }
  UpgradeContext context(root, ws);
  // Called before the work folder is examined, so files it puts there count as a package.
  if (setup) setup(context);
  // A work folder that is missing or empty (the tree's own) holds no release
  // package: the run writes its templates there, marks the folder as its own
  // (so a killed run's folder is known again) and empties it at the end.
  std::error_code ec;
  const std::string mark = "MODYFIK\\dorvel.own";
  const fs::path work = context.file("MODYFIK");
  const bool hadFolder = fs::is_directory(work, ec);
  // A folder with files but no mark is a package: it is kept, and no templates are written. A
  // folder with the mark belongs to a run that was killed.
  const bool madeWork = !hadFolder || fs::is_empty(work, ec) || context.exists(mark);
  context.package = !madeWork;
  try {
    if (madeWork) {
      try {
        core::fio::makeDirs(work.string(), "upgrade work folder");
        core::fio::replaceFile(context.file(mark).string(), "dorvel\n", "upgrade mark");
      } catch (const core::Error& e) {
        throw UpgradeError("Nie mox`na przygotowac` katalogu roboczego " + work.string() + ": " + core::errorText(e));
      }
      writeTemplates(context.file("MODYFIK"));
    }
    if (run)
      run(context);
    else
      MODYFIK_(context);
    context.throwUnclosed();
    ws.closeAll();
    ws.setAutoIndex(true);
    result.reindexed = rebuildIndexes(root, ws, context.reindex);
    // Removed only after the rebuild succeeded; until then a failed run leaves the list for the
    // next one.
    core::fio::unlink((root / std::string(reindexList)).c_str());
    result.ok = true;
  } catch (const std::exception& e) {
    ws.closeAll();
    result.error = core::errorText(e);
  }
  // Reached after success and failure alike. hadFolder was taken before the folder could be made,
  // so an empty one that was there stays.
  if (madeWork) {
    for (const auto& e : fs::directory_iterator(work, ec)) core::fio::removeAll(e.path().c_str());
    if (!hadFolder) core::fio::rmdir(work.c_str());
  }
  result.log = std::move(context.log);
  result.messages = std::move(context.messages);
  return result;
}

}  // namespace upgrade
