// The program on a fresh copy of the demo directory, its employer set up and
// the messages it shows collected, for the tests of library logic.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"

namespace dicttest {

namespace fs = std::filesystem;

// The demo's HR data dictionary taken away, for the tests that build their
// own: no item, no data set and no user category row.
inline void emptyHrDictionary(suite::Runtime& rt) {
  ASSERT_TRUE(rt.OPEN_SET_("BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", "EEEE"));
  for (const char* t : {"DANE_KD", "ZESTAWY", "ZEST_DK"}) rt.workspace().find(t)->zap();
  dbf::Area& bk = *rt.workspace().find("BAZY_KD");
  bk.setOrder(0);
  for (bk.goTop(); !bk.eof(); bk.skip())
    if (bk.get("usuwalna").logical()) bk.deleteRecord();
  bk.pack();
  rt.CLOSE_SET_("BAZY_KD");
}

inline std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SuiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = testkit::copyDemo();
    program_ = testkit::makeProgram(root, nullptr, [this](suite::RuntimeOptions& o) {
      o.message = [this](const std::vector<std::string>& lines) { messages.push_back(lines); };
    });
    rt_ = &program_->runtime();
    rt_->INI_FIRM();
    emptyHrDictionary(*rt_);
  }
  void TearDown() override {
    rt_ = nullptr;
    program_.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  suite::Runtime& rt() { return *rt_; }
  dbf::Workspace& ws() { return rt_->workspace(); }
  std::string tableFile(std::string_view name) {
    const suite::CatalogueEntry* e = rt_->catalogue().find(name);
    return e ? rt_->catalogue().tableFile(*e) : std::string();
  }
  // Every message line joined, for searching.
  std::string shown() const {
    std::string s;
    for (const auto& m : messages)
      for (const auto& l : m) s += l + "\n";
    return s;
  }

  fs::path root;
  std::vector<std::vector<std::string>> messages;

private:
  std::unique_ptr<context::Program> program_;
  suite::Runtime* rt_ = nullptr;
};

}  // namespace dicttest
