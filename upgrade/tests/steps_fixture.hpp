// A suite directory for the conversion steps: a loaded catalogue placing the
// payroll tables in MERVO\ and the others in the root, the work folder, and
// a step run twice (the second run must change no byte).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "upgrade/table_access.hpp"
#include "upgrade_testutil.hpp"

namespace upgradetest {

class StepDir : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
    c->catalogue.dbp = {"MERVO\\"};
    for (const char* t : {"MAIN", "MAIN_2", "ARCHIW", "DANE_WE", "DANEPLAC", "TRANS_KD", "DOKUMENT"})
      c->catalogue.dbn.push_back({t, 2, t, 10});
    std::filesystem::create_directories(dir_ / "MODYFIK");
  }
  void TearDown() override {
    ws.closeAll();
    TempDir::TearDown();
  }
  std::filesystem::path mervo(const std::string& t) { return dir_ / "MERVO" / (t + ".DBF"); }
  std::filesystem::path root(const std::string& t) { return dir_ / (t + ".DBF"); }
  std::vector<std::string> workFiles() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "MODYFIK")) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  template <class Fn>
  void twice(Fn step, const std::vector<std::filesystem::path>& files) {
    const auto work = workFiles();
    step(*c);
    ws.closeAll();
    std::vector<std::string> first;
    for (const auto& f : files) first.push_back(slurp(f));
    step(*c);
    ws.closeAll();
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(slurp(files[i]), first[i]) << files[i];
    EXPECT_EQ(workFiles(), work) << "work files left";
  }
  dbf::Area& open(const std::filesystem::path& f, const char* alias = "T") {
    ws.setAutoIndex(false);
    return ws.open(f.string(), alias, dbf::Share::Exclusive);
  }
  // One field of every visible record, in record order.
  std::vector<std::string> column(const std::filesystem::path& f, const char* field) {
    dbf::Area& a = open(f, "_COL");
    std::vector<std::string> out;
    for (a.goTop(); !a.eof(); a.skip()) out.push_back(a.text(field));
    ws.closeAll();
    return out;
  }
  dbf::Workspace ws;
  std::unique_ptr<upgrade::UpgradeContext> c;
};

}  // namespace upgradetest
