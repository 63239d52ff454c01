// A fresh temporary directory per test, removed at the end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace dbftest {

class TempDir : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zn_dbf_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void spit(const std::string& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  std::filesystem::path dir_;
};

}  // namespace dbftest

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "zntest/child_station.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace dbftest {

// A stand-in compiler for tests: "F1+F2+..." of fields of the selected area
// (one field gives its own value), "UPPER(F)" upper-cases a character field.
inline dbf::Compiler fieldCompiler(dbf::Workspace& ws) {
  return [&ws](std::string_view text, bool) {
    std::vector<std::pair<std::string, bool>> parts;
    std::string t(text);
    std::size_t start = 0;
    while (start <= t.size()) {
      std::size_t plus = t.find('+', start);
      std::string p = t.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      while (!p.empty() && p.front() == ' ') p.erase(0, 1);
      while (!p.empty() && p.back() == ' ') p.pop_back();
      bool up = false;
      if (p.size() > 7 && (p.rfind("UPPER(", 0) == 0 || p.rfind("upper(", 0) == 0)) {
        up = true;
        p = p.substr(6, p.size() - 7);
      }
      parts.emplace_back(p, up);
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
    return dbf::Expr{t, [&ws, parts] {
                       const int a = ws.selectedArea();
                       core::Value v;
                       if (parts.size() == 1 && !parts[0].second) {
                         int pos = ws.fieldPos(a, parts[0].first);
                         if (pos == 0) throw core::ArgumentError("test compiler", "no field " + parts[0].first);
                         ws.getField(a, pos, v);
                         return v;
                       }
                       std::string acc;
                       for (auto& [name, up] : parts) {
                         ws.getField(a, ws.fieldPos(a, name), v);
                         std::string s = v.str();
                         if (up)
                           for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                         acc += s;
                       }
                       return core::Value(acc);
                     }};
  };
}

// A workspace compiling with fieldCompiler.
struct FieldWorkspace : dbf::Workspace {
  FieldWorkspace() { setCompiler(fieldCompiler(*this)); }
};

// What a second process does to hold a table for a test: it opens the table
// shared (with `lockFile` its file lock taken too) and answers 'y' to every
// command while it holds it, 'n' when the lock was refused; the table stays
// open until the station ends.
inline std::function<zntest::ChildStation::Answer()> holder(const std::string& table, bool lockFile = false) {
  return [table, lockFile] {
    auto ws = std::make_shared<FieldWorkspace>();
    dbf::Area& a = ws->open(table, "", dbf::Share::Shared);
    const bool held = !lockFile || a.lockFile();
    return zntest::ChildStation::Answer([ws, held](char) { return held ? 'y' : 'n'; });
  };
}

// What f gives in a child process of its own (a fresh open as another
// workstation makes it); an exception there gives "error: " and its text.
inline std::string inChild(const std::function<std::string()>& f) {
  int fds[2];
  if (::pipe(fds) != 0) return "error: pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "error: fork";
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      out = f();
    } catch (const std::exception& e) {
      out = std::string("error: ") + e.what();
    }
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return out;
}

// The records of order o in its order, beside the records a sort of the
// table by the order's key gives. The area is left in order o.
struct OrderAgainstSort {
  std::vector<std::uint32_t> walked, sorted;
};
inline OrderAgainstSort orderAgainstSort(dbf::Area& a, int o) {
  const std::string field = a.orderKey(o);
  std::vector<std::pair<std::string, std::uint32_t>> byKey;
  a.setOrder(0);
  for (a.goTop(); !a.eof(); a.skip()) byKey.emplace_back(a.get(field).str(), a.recno());
  std::sort(byKey.begin(), byKey.end());
  OrderAgainstSort out;
  for (const auto& entry : byKey) out.sorted.push_back(entry.second);
  a.setOrder(o);
  for (a.goTop(); !a.eof(); a.skip()) out.walked.push_back(a.recno());
  return out;
}

}  // namespace dbftest
