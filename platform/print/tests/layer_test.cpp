/*
 * Drives print::DeviceLayer through its call order: WYB_URZ chooses the device, DEV_OPEN starts
 * the job, DEV_LINIA and DEV_EJECT fill it, and DEV_CLOSE delivers it. Device 1 is followed into a
 * shell script that stands in for lp, device 3 into a preview callback, and device 2 only as far
 * as its file name. Layer and caller exchange settings through named variables in Env, such as
 * urzadzenie, rap_file and p_licz_wie, so the tests both set and read them there.
 */
#include "print/layer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdlib.h>
#include <sys/stat.h>

#include "expr/error.hpp"
#include "print_fixture.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/ui.hpp"

namespace {

using namespace printtest;
using core::Value;

// A stub lp first on PATH: it keeps its arguments and the bytes it got, and
// fails with a message when the file "fail" exists beside it.
class LpStub : public ::testing::Test {
protected:
  void SetUp() override {
    const fs::path lp = dir.path / "lp";
    std::ofstream(lp) << "#!/bin/sh\n"
                         "d=$(dirname \"$0\")\n"
                         "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                         "cat > \"$d/data\"\n"
                         "if [ -f \"$d/fail\" ]; then echo 'lp: The printer or class does not exist.' >&2; exit 1; fi\n"
                         "echo 'request id is q-1 (1 file(s))'\n";
    ::chmod(lp.c_str(), 0755);
    const char* old = ::getenv("PATH");
    // Copied, because a later setenv may invalidate the pointer from getenv; an unset PATH is kept
    // as empty text, since a string cannot be built from null.
    oldPath = old ? old : "";
    ::setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", oldPath.c_str(), 1); }

  print::DeviceLayer layer(print::LayerConfig cfg = {}) {
    cfg.queueOf = [](int n) { return n == 2 ? std::string("kadry-laser") : std::string(); };
    cfg.defaultPrinter = 2;
    // The default handler writes into the fixture, so a layer made here must not outlive it.
    if (!cfg.message) cfg.message = [this](const std::vector<std::string>& l) { shown = l; };
    return print::DeviceLayer(env.ctx, nullptr, cfg);
  }

  TempDir dir;
  Env env;
  std::string oldPath;
  std::vector<std::string> shown;
};

TEST_F(LpStub, PrinterJobGoesToLpWithAnArgumentVector) {
  print::DeviceLayer l = layer();
  env.vars.assign("urzadzenie", Value(1));
  env.vars.assign("p_pol", Value(2));
  ASSERT_TRUE(l.WYB_URZ());
  EXPECT_EQ(env.vars.find("dev_druk_lp")->str(), "kadry-laser");
  l.DEV_OPEN();
  l.DEV_LINIA(Value("Z`o`l`w; rm -rf ~"));
  l.DEV_EJECT();
  EXPECT_FALSE(fs::exists(dir.path / "data"));  // nothing goes out before DEV_CLOSE
  ASSERT_TRUE(l.DEV_CLOSE());
  // The queue travels as an argument of its own, and no file name follows because the job comes on
  // standard input.
  EXPECT_EQ(readFile(dir.path / "args"), "-d\nkadry-laser\n");
  // A backtick accents the letter before it: Z` o` l` become the single bytes 8D A2 88 of code
  // page 852. The line then gets CR LF and the eject a form feed.
  EXPECT_EQ(readFile(dir.path / "data"), "\x8D\xA2\x88w; rm -rf ~\r\n\f");
  EXPECT_TRUE(shown.empty());
}

// lp missing, not to be run, or refusing the job: a Polish message with the
// queue, DEV_CLOSE false (nothing reported as printed).
TEST_F(LpStub, APrinterThatCannotPrintIsToldInPolish) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* queue;
    std::vector<std::string> shown;
  };
  const std::string heading = "Bl`a`d urza`dzenia wydruku:";
  // The last case leaves only the stub's directory on PATH; otherwise the search would pass over
  // the file it may not execute and could reach a real lp further on.
  const Case cases[] = {
      {"no lp", [] { ::setenv("PATH", "/nonexistent", 1); }, "kadry-laser",
       {heading, "Nie mox`na wydrukowac` na drukarce kadry-laser !", "Brak polecenia drukowania lp w systemie."}},
      {"lp refuses", [&] { std::ofstream(dir.path / "fail") << ""; }, "brak",
       {heading, "Nie mox`na wydrukowac` na drukarce brak !",
        "Polecenie drukowania lp zakon`czyl`o sie` bl`e`dem (kod 1)."}},
      {"lp not executable", [&] {
         ::chmod((dir.path / "lp").c_str(), 0644);
         ::setenv("PATH", dir.path.c_str(), 1);
       }, "",
       {heading, "Nie mox`na wydrukowac` na drukarce !", "Brak uprawnien` do uruchomienia polecenia drukowania lp."}},
  };
  for (const Case& c : cases) {
    c.arrange();
    print::DeviceLayer l = layer();
    env.vars.assign("urzadzenie", Value(1));
    env.vars.assign("dev_druk_lp", Value(c.queue));
    // The fixture's list outlives each round, so a message left from the previous case could pass
    // for this one.
    shown.clear();
    l.DEV_OPEN();
    l.DEV_LINIA(Value("x"));
    EXPECT_FALSE(l.DEV_CLOSE()) << c.what;
    EXPECT_EQ(shown, c.shown) << c.what;
    ::setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);
    // The cases share one directory, so each round undoes every arrangement; removing a file that
    // is not there is no error.
    fs::remove(dir.path / "fail");
    ::chmod((dir.path / "lp").c_str(), 0755);
  }
}

// The console owns the backend and keys only points at it. Each member is built from the one
// before, so their order must stay.
struct Screen {
  term::HeadlessBackend* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui ui{con};
};

TEST(Layer, OperatorChoosesTheScreenAndSeesThePreview) {
  Screen s;
  Env env;
  std::vector<std::string> previewed;
  print::LayerConfig cfg;
  cfg.preview = [&](const std::vector<std::string>& l) { previewed = l; };
  print::DeviceLayer l(env.ctx, &s.ui, cfg);
  s.keys->script("E");  // the menu's letter: Ekran
  ASSERT_TRUE(l.WYB_URZ());
  EXPECT_EQ(env.vars.find("urzadzenie")->num(), 3);
  l.DEV_OPEN();
  l.DEV_LINIA(Value::array({Value("Wiersz 1"), Value("Z`ro`dl`o")}));
  l.DEV_EJECT();
  l.DEV_LINIA(Value("Wiersz 3"));
  ASSERT_TRUE(l.DEV_CLOSE());
  // An array prints one line per element, and the eject arrives as an element of its own.
  EXPECT_EQ(previewed, (std::vector<std::string>{"Wiersz 1", "Z`ro`dl`o", "\f", "Wiersz 3"}));
}

// The configured page length becomes p_licz_wie (a public) when the device
// is chosen and opened; the preview shows the same pages. Without one the
// caller's p_licz_wie stands.
TEST(Layer, PageLengthSetWhenTheDeviceIsChosen) {
  Screen s;
  Env env;
  std::vector<std::string> previewed;
  print::LayerConfig cfg;
  cfg.pageLines = 2;
  cfg.preview = [&](const std::vector<std::string>& l) { previewed = l; };
  print::DeviceLayer l(env.ctx, &s.ui, cfg);
  s.keys->script("E");
  ASSERT_TRUE(l.WYB_URZ());
  EXPECT_EQ(env.vars.find("p_licz_wie")->num(), 2);
  EXPECT_EQ(env.vars.scopeOf("p_licz_wie"), vars::Scope::Public);
  // A different value put in between shows that DEV_OPEN sets the length again.
  env.vars.assign("p_licz_wie", Value(7));
  l.DEV_OPEN();
  EXPECT_EQ(env.vars.find("p_licz_wie")->num(), 2);
  l.DEV_LINIA(Value::array({Value("1"), Value("2"), Value("3")}));
  ASSERT_TRUE(l.DEV_CLOSE());
  EXPECT_EQ(previewed, (std::vector<std::string>{"1", "2", "\f", "3"}));

  Env other;
  print::DeviceLayer plain(other.ctx, nullptr);
  other.vars.assign("p_licz_wie", Value(5));
  other.vars.assign("urzadzenie", Value(3));
  // With no screen to ask on, the device already in urzadzenie is accepted.
  ASSERT_TRUE(plain.WYB_URZ());
  EXPECT_EQ(other.vars.find("p_licz_wie")->num(), 5);
}

TEST(Layer, FileNameAskedAndEscGivesUp) {
  Screen s;
  Env env;
  print::DeviceLayer l(env.ctx, &s.ui);
  env.vars.assign("rap_file", Value("raport.txt"));
  s.keys->script("P Esc");
  EXPECT_FALSE(l.WYB_URZ());
  EXPECT_EQ(s.con.lastKey(), 27);
  EXPECT_EQ(env.vars.find("urzadzenie"), nullptr);
  // Ctrl+Y empties the field first, as it starts with the old raport.txt.
  s.keys->script("P Ctrl+Y \"lista.txt\" Enter");
  ASSERT_TRUE(l.WYB_URZ());
  EXPECT_EQ(env.vars.find("rap_file")->str(), "lista.txt");
  EXPECT_EQ(env.vars.find("urzadzenie")->num(), 2);
  // urzadzenie is 2 by now, yet with a screen the menu still asks, and Esc there gives false.
  s.keys->script("Esc");
  EXPECT_FALSE(l.WYB_URZ());
}

}  // namespace
