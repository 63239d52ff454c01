// A suite root in a fresh temporary directory: catalogue, directory list and
// table files made from the suite's table structures.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"
#include "zntest/child_station.hpp"

namespace suitetest {

namespace fs = std::filesystem;

// The catalogue (mervo.dbn) and directory list (mervo.dbp) layouts and the
// tables these tests open, as the suite keeps them.
struct TableSpec {
  std::string name, alias;
  int dir;  // the catalogue's directory number; 1 is the suite root
  dbf::Structure fields;
  std::vector<std::pair<std::string, std::string>> tags;  // name, key
  bool memo;
  int priority;
};

inline const dbf::Structure& catalogueStructure() {
  static const dbf::Structure s = {{"BASE_NAME", 'C', 10, 0},   {"BASE_ALIAS", 'C', 10, 0}, {"BASE_PATH", 'N', 3, 0},
                                   {"INDEX_NAME", 'C', 254, 0}, {"INDEX_KEY", 'C', 1024, 0}, {"DBTFILE", 'L', 1, 0},
                                   {"PRIORYTET", 'N', 3, 0},    {"uwagi", 'C', 20, 0}};
  return s;
}

// Directories 2, 3, ...: record k of mervo.dbp is directory k + 1.
inline const std::vector<std::string>& numberedDirectories() {
  static const std::vector<std::string> d = {"MERVO\\", "SPEC\\", "OPISY\\", "TRIVAN\\",
                                             "WSPOLNE\\", "ZUNTA\\", "XML\\", "PIT\\"};
  return d;
}

inline const std::vector<TableSpec>& suiteTables() {
  static const std::vector<TableSpec> t = {
      {"RAPORT", "RAPORT", 1,
       {{"data", 'D', 8, 0}, {"czas", 'C', 8, 0}, {"stanow", 'N', 3, 0}, {"operator", 'C', 10, 0},
        {"kod", 'N', 4, 0}, {"opis", 'C', 80, 0}},
       {{"RAP_DATA", "DTOS(data)+czas"}}, false, 1},
      {"UPR_OPER", "UPR_OPER", 1,
       {{"operator", 'C', 10, 0}, {"nazwa", 'C', 30, 0}, {"haslo", 'C', 100, 0}, {"poziom", 'N', 1, 0},
        {"dzialy", 'C', 60, 0}},
       {{"UPR_OPER", "UPPER(operator)"}}, false, 2},
      {"MAIN", "MAIN", 2,
       {{"NR_PRAC", 'C', 5, 0},    {"NAZWISKO", 'C', 25, 0}, {"NAZWISKO2", 'C', 15, 0}, {"IMIE", 'C', 15, 0},
        {"STATUS", 'N', 3, 0},     {"NR_PSEUDO", 'C', 10, 0}, {"DATA_ZATR", 'D', 8, 0},  {"DATA_ZWOL", 'D', 8, 0},
        {"DATA_UR", 'D', 8, 0},    {"STAT_OBL", 'N', 1, 0},   {"MIES_ARC", 'N', 2, 0},   {"ROK_ARC", 'N', 4, 0},
        {"DATA_ZAMKN", 'D', 8, 0}, {"DNI_RDZ", 'N', 2, 0},    {"DNI_POZA", 'N', 2, 0},   {"NOTKA", 'M', 10, 0},
        {"OPERATOR", 'C', 20, 0},  {"DATA_WPR", 'D', 8, 0},   {"POWOD_WPR", 'C', 50, 0}},
       {{"MAINPRAC", "nr_prac"}, {"MAINNAZW", "_PL(nazwisko+imie)"}, {"NR_PSEUDO", "nr_pseudo"}}, true, 10},
      {"SLOWNIK", "SL", 2,
       {{"kod", 'C', 3, 0},      {"skrot", 'C', 7, 0},   {"nazwa", 'C', 14, 0},   {"mnemo", 'C', 20, 0},
        {"wart", 'C', 4, 0},     {"ptrup1", 'C', 3, 0},  {"ptrup2", 'C', 3, 0},   {"ptrup3", 'C', 3, 0},
        {"KOD_KEDU", 'C', 12, 0}, {"ZM_ED", 'L', 1, 0},  {"NIEDRUK", 'L', 1, 0},  {"DOP_ZUS", 'N', 1, 0},
        {"OBL_ZAS", 'N', 1, 0}},
       {{"SLKOD", "kod"}, {"SLSKROT", "skrot"}}, false, 12},
      {"STATUS", "STATUS", 2, {{"kod_stat", 'N', 3, 0}, {"nazwa_stat", 'C', 20, 0}}, {{"STATUS", "kod_stat"}}, false,
       13},
      {"URLOPY", "URLOPY", 7,
       {{"kod_sl", 'C', 3, 0}, {"rodzaj", 'C', 3, 0}, {"kod_dk", 'C', 3, 0}, {"n_bazy", 'C', 8, 0},
        {"n_pola", 'C', 10, 0}, {"stala", 'N', 9, 2}, {"kontrola", 'L', 1, 0}, {"czy_wypocz", 'L', 1, 0}},
       {{"URL_KOD", "kod_sl"}, {"URL_RODZ", "kod_sl+rodzaj"}}, false, 46},
  };
  return t;
}

inline const TableSpec* findTable(std::string_view name) {
  for (const TableSpec& t : suiteTables())
    if (t.name == name) return &t;
  return nullptr;
}

// The directory of a numbered directory below the root, with slashes.
inline fs::path directoryOf(int number) {
  if (number <= 1) return {};
  std::string d = numberedDirectories().at(static_cast<std::size_t>(number - 2));
  for (char& c : d)
    if (c == '\\') c = '/';
  return d;
}

class SuiteDir : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zn_suite_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "settings");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Catalogue rows (and table files, unless withFiles is false) for the named
  // tables of the suite's structures. haslo is widened so that a hash fits.
  void makeSuite(const std::vector<std::string>& names, bool withFiles = true) {
    dbf::Table::create((root_ / "mervo.dbn").string(), catalogueStructure());
    dbf::Table::create((root_ / "mervo.dbp").string(), {{"PATH_TEXT", 'C', 64, 0}});
    {
      auto dbp = dbf::Table::open((root_ / "mervo.dbp").string(), dbf::Share::Exclusive);
      std::vector<char> rec(dbp->recordLength());
      for (const std::string& d : numberedDirectories()) {
        dbp->blankRecord(rec.data());
        dbp->putField(rec.data(), 0, d);
        dbp->appendRecord(rec.data(), false);
      }
    }
    for (const auto& n : names) addTable(n, withFiles);
  }

  void addTable(const std::string& name, bool withFile = true) {
    const TableSpec* t = findTable(name);
    ASSERT_NE(t, nullptr) << name;
    std::string tags, keys;
    for (const auto& [tag, key] : t->tags) {
      tags += (tags.empty() ? "" : "| ") + tag;
      keys += (keys.empty() ? "" : "| ") + key;
    }
    {
      auto dbn = dbf::Table::open((root_ / "mervo.dbn").string(), dbf::Share::Exclusive);
      std::vector<char> rec(dbn->recordLength());
      dbn->blankRecord(rec.data());
      auto put = [&](const char* f, core::Value v) { dbn->putField(rec.data(), dbn->fieldIndex(f), v); };
      put("BASE_NAME", t->name);
      put("BASE_ALIAS", t->alias);
      put("BASE_PATH", t->dir);
      put("INDEX_NAME", tags);
      put("INDEX_KEY", keys);
      put("DBTFILE", t->memo);
      put("PRIORYTET", t->priority);
      dbn->appendRecord(rec.data(), false);
    }
    if (!withFile) return;
    fs::create_directories(root_ / directoryOf(t->dir));
    dbf::Table::create(tableFile(name).string(), t->fields);
  }

  fs::path tableFile(const std::string& name) const {
    const TableSpec* t = findTable(name);
    return root_ / directoryOf(t->dir) / (t->name + ".dbf");
  }

  suite::RuntimeOptions options() const {
    suite::RuntimeOptions o;
    o.root = root_;
    o.settingsDir = root_ / "settings";
    o.message = [this](const std::vector<std::string>& lines) {
      for (const auto& l : lines) messages_.push_back(l);
    };
    return o;
  }

  std::unique_ptr<suite::Runtime> runtime() const { return std::make_unique<suite::Runtime>(options()); }

  // Runs fn in a child process; returns its pid. The child's exit code is
  // fn's result.
  static pid_t spawn(const std::function<int()>& fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int rc = 99;
      try {
        rc = fn();
      } catch (...) {
        rc = 98;
      }
      ::_exit(rc);
    }
    return pid;
  }
  static int wait(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  fs::path root_;
  mutable std::vector<std::string> messages_;
};

using zntest::Pipe;

}  // namespace suitetest
