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
#include <vector>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"
#include "upgrade/structures.hpp"

namespace suitetest {

namespace fs = std::filesystem;

inline dbf::Structure structureOf(std::span<const upgrade::FieldDef> fields) {
  dbf::Structure s;
  for (const auto& f : fields) s.push_back({std::string(f.name), f.type, f.len, f.dec});
  return s;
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
    const auto& cat = upgrade::catalogueTable();
    dbf::Table::create((root_ / "mervo.dbn").string(), structureOf(cat.fields));
    dbf::Table::create((root_ / "mervo.dbp").string(), structureOf(upgrade::directoryTable().fields));
    {
      auto dbp = dbf::Table::open((root_ / "mervo.dbp").string(), dbf::Share::Exclusive);
      std::vector<char> rec(dbp->recordLength());
      for (const auto& d : upgrade::directories()) {
        if (d.number < 2) continue;
        dbp->blankRecord(rec.data());
        dbp->putField(rec.data(), 0, std::string(d.path));
        dbp->appendRecord(rec.data(), false);
      }
    }
    for (const auto& n : names) addTable(n, withFiles);
  }

  void addTable(const std::string& name, bool withFile = true) {
    const upgrade::TableDef* t = upgrade::findTable(name);
    ASSERT_NE(t, nullptr) << name;
    std::string tags, keys;
    for (const auto& tg : t->tags) {
      tags += (tags.empty() ? "" : "| ") + std::string(tg.name);
      keys += (keys.empty() ? "" : "| ") + std::string(tg.key);
    }
    int pathNumber = 1;
    for (const auto& d : upgrade::directories())
      if (d.path == t->dir && d.number > 0) pathNumber = d.number;
    {
      auto dbn = dbf::Table::open((root_ / "mervo.dbn").string(), dbf::Share::Exclusive);
      std::vector<char> rec(dbn->recordLength());
      dbn->blankRecord(rec.data());
      auto put = [&](const char* f, core::Value v) { dbn->putField(rec.data(), dbn->fieldIndex(f), v); };
      put("BASE_NAME", std::string(t->name));
      put("BASE_ALIAS", std::string(t->alias));
      put("BASE_PATH", pathNumber);
      put("INDEX_NAME", tags);
      put("INDEX_KEY", keys);
      put("DBTFILE", t->memo);
      put("PRIORYTET", t->priority);
      dbn->appendRecord(rec.data(), false);
    }
    if (!withFile) return;
    fs::path dir = root_;
    std::string d(t->dir);
    for (char& c : d)
      if (c == '\\') c = '/';
    if (!d.empty()) {
      dir = root_ / d;
      fs::create_directories(dir);
    }
    dbf::Structure s = structureOf(t->fields);
    for (auto& f : s)
      if (core::UPPER(f.name) == "HASLO") f.len = 100;
    dbf::Table::create((dir / (std::string(t->name) + ".dbf")).string(), s);
  }

  fs::path tableFile(const std::string& name) const {
    const upgrade::TableDef* t = upgrade::findTable(name);
    std::string d(t->dir);
    for (char& c : d)
      if (c == '\\') c = '/';
    return root_ / d / (std::string(t->name) + ".dbf");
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

// A one-way signal between processes.
class Pipe {
public:
  Pipe() { (void)!::pipe(fd_); }
  ~Pipe() {
    ::close(fd_[0]);
    ::close(fd_[1]);
  }
  void signal() { (void)!::write(fd_[1], "x", 1); }
  bool waitSignal() {
    char c;
    return ::read(fd_[0], &c, 1) == 1;
  }

private:
  int fd_[2];
};

}  // namespace suitetest
