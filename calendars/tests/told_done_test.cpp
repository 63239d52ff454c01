// A change of the templates whose group is done is told done: with the disk
// full from the call after its done mark on, the clerk driving the screens
// by keys reads that the change is made (and what failed after it), never
// that it failed, and a fresh open in another process finds it whole. Each
// run is a station of its own (a child process on the demo's copy).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calendars/options.hpp"
#include "calendars/template_list.hpp"
#include "calendars/templates.hpp"
#include "calendars/year_grid.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "testkit/told_done.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zntest/child_process.hpp"

namespace {

namespace fio = core::fio;
namespace fs = std::filesystem;
using core::Value;

constexpr unsigned kWrites = fio::kWrite | fio::kSync | fio::kTruncate;

// A change as the clerk makes it: keys up to it, the key that makes it,
// and what the clerk reads once it is made.
struct Flow {
  const char* name;
  const char* before;
  const char* change;
  const char* made;
  std::function<void(context::App&)> setup;
  // the screen it runs in (the template list, unless given)
  std::function<void(context::App&)> screen;
};

void in2028(context::App& app) {
  using namespace std::chrono;
  app.ctx.clock = [] { return system_clock::time_point(sys_days(year(2028) / 3 / 1) + hours(12)); };
}

const std::vector<Flow>& flows() {
  static const std::vector<Flow> all{
      {"delete", "Down Del", "T", calendars::kTemplateDeleted, {}, {}},
      {"move", "Down Right Enter \"2031\"", "Enter", calendars::kTemplateMoved, {}, {}},
      {"copy", "\"2027\" Down F8 T Enter Enter", "Enter", calendars::kTemplateCopied, {}, {}},
      {"year copy", "\"2027\" Ctrl+F8", "T", "Wzorce z poprzedniego roku zostal`y skopiowane.", in2028, {}},
      {"grid", "F4 \"0800\" Ctrl+W N Right Right Right Right Right Enter Down Enter", "Ctrl+W",
       calendars::kTemplateSaved, {},
       [](context::App& app) {
         if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE", "SSSSS"))
           throw std::runtime_error("open");
         dbf::Area& wz = *app.ws.find("WZORCE");
         app.ws.select(wz.number());
         wz.setOrder(1);
         if (!wz.seek(Value(calendars::yearKey(2026) + "  2")) || !calendars::recLock(app))
           throw std::runtime_error("hold");
         calendars::EDYCJA_WZ(app, app.rt, false);
       }},
  };
  return all;
}

// What the run of a flow in a child process read: whether the clerk was told
// the change made, and told it failed; the calls the fault saw (a trace
// of them when counting).
struct FlowRun {
  bool made = false, failed = false;
  std::string trace;
};

// The run ends where the change's next key is asked for (its message, or
// the screen after it): what follows is not the change's.
FlowRun runFlow(const fs::path& root, const Flow& f, const fio::Fault& fault) {
  const fs::path result = root / "flow_result";
  fs::remove(result);
  zntest::answerOf([&] {
    term::HeadlessBackend* keys = nullptr;
    auto program = testkit::makeProgram(root, &keys, {}, calendars::registerOptions);
    context::App& app = program->app();
    vars::Store::Frame frame(app.vars);
    shell::prepareRun(app);
    app.var("QOX_data") = Value(core::makeDate(2026, 5, 4));
    if (f.setup) f.setup(app);
    std::optional<fio::FaultScope> scope;
    testkit::ScreenWatch watch(*keys, {f.made, "nie zostal`", "bez zmian", "Nie wszystkie wzorce"});
    auto end = [&] {
      const std::string trace = scope ? scope->trace() : std::string();
      std::ofstream(result, std::ios::binary)
          << (watch.seen(0) ? "m" : "-") << (watch.seen(1) || watch.seen(2) || watch.seen(3) ? "f" : "-") << trace;
    };
    keys->script(f.before).then([&] { scope.emplace(fault); });
    keys->script(f.change).then([&] {
      end();
      ::_exit(0);
    });
    try {
      if (f.screen) f.screen(app);
      else calendars::ED_WZORCE(app, Value("e"));
    } catch (const core::Error&) {
      // a failure out of the screen is the menu's to tell
    }
    end();
    return std::string();
  });
  std::ifstream in(result, std::ios::binary);
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FlowRun r;
  if (out.size() < 2) {
    r.trace = "no result";
    return r;
  }
  r.made = out[0] == 'm';
  r.failed = out[1] == 'f';
  r.trace = out.substr(2);
  return r;
}

// The live records of the template tables as a fresh open reads them.
std::string fresh(const fs::path& root) {
  return zntest::answerOf([&] {
    auto rt = testkit::stationRuntime(root, "WZORCE | WZ_GODZ | WZ_GODZ2", "SSS");
    std::multiset<std::string> lines;
    for (const char* alias : {"WZORCE", "WZ_GODZ", "WZ_GODZ2"}) {
      dbf::Area& a = *rt->workspace().find(alias);
      for (a.goTop(); !a.eof(); a.skip()) {
        std::string line = alias;
        for (int i = 1; i <= a.fieldCount(); ++i) line += "|" + core::TRIM(std::string(a.raw(i)));
        lines.insert(line);
      }
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  });
}

class ToldDone : public testkit::ZuntaTest, public ::testing::WithParamInterface<std::size_t> {
protected:
  void SetUp() override {
    ASSERT_TRUE(rt().OPEN_SET_("WZORCE | WZ_GODZ | WZ_GODZ2", "SSS"));
    for (const char* t : {"WZORCE", "WZ_GODZ", "WZ_GODZ2"}) {
      const std::string dbf = app().ws.find(t)->table().path();
      for (const char* ext : {".dbf", ".cdx"}) paths.push_back(dbf.substr(0, dbf.size() - 4) + ext);
    }
    dir = fs::path(paths[0]).parent_path();
    rt().CLOSE_SET_("MAIN");
    saved = root / "saved_tables";
    fs::create_directories(saved);
    for (const std::string& f : paths) fs::copy_file(f, saved / fs::path(f).filename());
    for (const auto& e : fs::directory_iterator(dir)) before.insert(e.path().filename().string());
  }
  void restore() {
    for (const std::string& f : paths)
      fs::copy_file(saved / fs::path(f).filename(), f, fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(dir))
      if (!before.count(e.path().filename().string())) fs::remove_all(e.path());
  }
  std::vector<std::string> paths;
  fs::path dir, saved;
  std::set<std::string> before;
};

TEST_P(ToldDone, AfterItsDoneMarkTheChangeIsToldMadeAndIsWhole) {
  const Flow& f = flows()[GetParam()];
  const std::string pattern = dir.string() + "/*";
  restore();
  const std::string none = fresh(root);
  fio::Fault counting{kWrites, pattern, -1};
  counting.trace = true;
  const FlowRun all = runFlow(root, f, counting);
  ASSERT_FALSE(all.failed);
  const std::string whole = fresh(root);
  ASSERT_NE(whole, none) << all.trace;
  const long mark = testkit::doneMarkCall(all.trace);
  ASSERT_GT(mark, 0) << all.trace;
  restore();
  fio::Fault full{kWrites, pattern, mark + 1, ENOSPC};
  full.onward = true;
  const FlowRun r = runFlow(root, f, full);
  EXPECT_TRUE(r.made) << "the clerk was not told the change made";
  EXPECT_FALSE(r.failed) << "the clerk was told the change failed";
  EXPECT_EQ(fresh(root), whole);
}

INSTANTIATE_TEST_SUITE_P(Templates, ToldDone, ::testing::Range<std::size_t>(0, 5),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                           std::string name = flows()[p.param].name;
                           std::erase(name, ' ');
                           name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
                           return name;
                         });

}  // namespace
