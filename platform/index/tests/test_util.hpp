#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "index/index_file.hpp"

namespace idx_test {

class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zn_index_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

using Model = std::set<std::pair<std::string, std::uint32_t>>;

inline std::string make_key(std::uint64_t v, std::size_t len) {
  std::string s = std::to_string(v);
  if (s.size() < len) s = std::string(len - s.size(), ' ') + s;
  return s.substr(0, len);
}

// Every entry of the tag in order, walked forwards.
inline Model walk(const idx::Tag& tag, bool backwards = false) {
  Model out;
  idx::Cursor c;
  std::pair<std::string, std::uint32_t> prev;
  bool have = backwards ? tag.last(c) : tag.first(c);
  bool first = true;
  while (have) {
    std::pair<std::string, std::uint32_t> e{std::string(c.key_text()), c.recno()};
    if (!first) {
      if (backwards) EXPECT_LT(e, prev); else EXPECT_GT(e, prev);
    }
    out.insert(e);
    prev = e;
    first = false;
    have = backwards ? tag.prev(c) : tag.next(c);
  }
  return out;
}

}  // namespace idx_test
