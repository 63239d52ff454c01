/*
 * Gives the print tests a throwaway directory, a byte-exact file reader and an expression context
 * with its own variables.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "expr/context.hpp"
#include "expr/registry.hpp"
#include "vars/store.hpp"

namespace printtest {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp fills in the X's in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "zn_print_XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ctx is built from the two members above it.
struct Env {
  vars::Store vars;
  expr::Registry registry;
  expr::Context ctx{vars, registry};
};

}  // namespace printtest
