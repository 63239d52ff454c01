/*
 * Tests the path from stored text to the bytes of a file or the lines of a screen printout. The
 * converter and the code page choice are tested alone, page breaks and titles against whole
 * expected files, and failures by the message the operator gets. The layers run without a ui, so
 * the variables choose the device and no dialog opens.
 */
#include "print/device.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/polish.hpp"
#include "expr/error.hpp"
#include "print/layer.hpp"
#include "print_fixture.hpp"

namespace {

using namespace printtest;
using core::Value;

// The literals are split because a hex escape takes in the hex digits that follow: "\x1bE" would
// be one number, not ESC and E.
TEST(Converter, PassesSequencesAndConvertsTheRest) {
  // ESC sequences with a byte above 127 must not be converted.
  print::Converter c(core::CodePage::Mazovia, {"\x1b" "E", "\x1b" "F", "\x1b(\xA5"});
  // In Mazovia z` becomes A6 and o` becomes A2, while the sequences around them stay as they are.
  EXPECT_EQ(c("\x1b" "Ez`o`l\x1b" "F"), "\x1b" "E\xA6\xA2l\x1b" "F");
  EXPECT_EQ(c("a\x1b(\xA5" "b"), "a\x1b(\xA5" "b");
  EXPECT_EQ(c.visibleWidth("\x1b" "Ez`o`l`w\x1b" "F"), 4u);
  EXPECT_EQ(c.strip("\x1b" "Ex\x1b" "F"), "x");
  print::Converter plain(core::CodePage::Plain);
  // Plain drops the accent mark and keeps the letter; the byte above 127 stays.
  EXPECT_EQ(plain("Z`l`\xC4"), "Zl\xC4");
}

TEST(CodePage, FromPolishLetterStandard) {
  EXPECT_EQ(print::codePageOf(1), core::CodePage::Mazovia);
  EXPECT_EQ(print::codePageOf(2), core::CodePage::Cp852);
  EXPECT_EQ(print::codePageOf(4), core::CodePage::Plain);
}

// A two-page framed printout: a title on every page (tytul_proc), a frame,
// lines with Polish letters, a code page 852 byte and an emphasis sequence.
struct Case {
  const char* expected;
  bool graf;
  int p_pol;
};

class FramedPrintout : public ::testing::TestWithParam<Case> {};

// The middle piece replaces one fill: width 20 gives ten fills, mid and nine fills, so the width
// stays 20.
std::string framedLine(const std::string& left, const std::string& mid,
                       const std::string& right, const std::string& fill, int width) {
  std::string s = left;
  for (int i = 0; i < width; ++i) s += i == width / 2 ? mid : fill;
  return s + right;
}

TEST_P(FramedPrintout, ToFileByteExact) {
  const Case c = GetParam();
  TempDir dir;
  Env env;
  print::DeviceLayer* layerPtr = nullptr;
  // Registered in capitals but named in small letters in tytul_proc, so the title needs a lookup
  // that ignores case. The layer is built later and reached through a pointer, which must be set
  // before the first line is printed.
  env.registry.add("_TEST_TYTUL", [&](expr::CallContext&) {
    print::DeviceLayer& l = *layerPtr;
    const int page = static_cast<int>(env.vars.find("dev_ss")->num());
    l.DEV_LINIA(Value("str " + std::to_string(page) + "   Zestawienie nieobecnos`ci"));
    // DEV_LINIA has counted the line already; this adds one more, so a title takes two lines of
    // the page.
    env.vars.assign("dev_ll", Value(env.vars.find("dev_ll")->num() + 1));
    return Value();
  });
  print::DeviceLayer layer(env.ctx, nullptr);
  layerPtr = &layer;
  env.vars.assign("urzadzenie", Value(2));
  env.vars.assign("rap_file", Value((dir.path / "out.txt").string()));
  env.vars.assign("p_graf", Value(c.graf));
  env.vars.assign("p_pol", Value(c.p_pol));
  env.vars.assign("p_licz_wie", Value(8));
  env.vars.assign("tytul_proc", Value("_test_tytul"));
  env.vars.assign("wyr_on", Value("\x1b" "E"));
  env.vars.assign("wyr_off", Value("\x1b" "F"));
  ASSERT_TRUE(layer.WYB_URZ());
  layer.DEV_OPEN();
  const print::FrameChars f = layer.frame();
  // Page 1: title (2 lines) + top, 3 rows, bottom = 8 lines; the next line ends the page.
  layer.DEV_LINIA(Value(framedLine(f.tl, f.tDown, f.tr, f.h, 20)));
  core::Array rows;
  for (const char* name : {"Ka`cka Zofia", "Z`ro`d\xB3l`o"})
    rows.emplace_back(f.v + core::padRightDisplay(name, 10) + f.v + "  " + f.v);
  // Padding is applied to the word alone, since the sequences take bytes but no columns.
  rows.emplace_back(f.v + "\x1b" "E" + core::padRightDisplay("We`giel", 10) + "\x1b" "F" + f.v + "  " + f.v);
  layer.DEV_LINIA(Value::array(rows));
  layer.DEV_LINIA(Value(framedLine(f.bl, f.tUp, f.br, f.h, 20)));
  // Two for the title, one top, three rows and one bottom make 7. The next line is the eighth and
  // still fits; the one after it finds dev_ll at 8 and opens page 2 with its title.
  EXPECT_EQ(env.vars.find("dev_ll")->num(), 7);
  layer.DEV_LINIA(Value(framedLine(f.tLeft, f.cross, f.tRight, f.h, 20)));
  layer.DEV_LINIA(Value("Koniec strony 2: Z`AZ`O`L/ G`E`S`L`A\x1b" "E JAZ`N`\x1b" "F"));
  EXPECT_EQ(env.vars.find("dev_ss")->num(), 2);
  layer.DEV_EJECT();
  layer.DEV_EJECT();  // nothing more on the page: no second form feed
  EXPECT_EQ(env.vars.find("dev_ll")->num(), 0);
  ASSERT_TRUE(layer.DEV_CLOSE());
  const std::string got = readFile(dir.path / "out.txt");
  const std::string want = readFile(fs::path(ZN_PRINT_TESTDATA) / c.expected);
  // On a mismatch the output is kept in the working directory to compare with the expected file.
  if (got != want) std::ofstream(std::string(c.expected) + ".actual", std::ios::binary) << got;
  EXPECT_EQ(got, want) << "actual output written to " << c.expected << ".actual";
}

// Both frame styles with both code pages; p_pol 2 is Cp852 and 1 is Mazovia.
INSTANTIATE_TEST_SUITE_P(Modes, FramedPrintout,
                         ::testing::Values(Case{"framed_graf_cp852.txt", true, 2},
                                           Case{"framed_graf_mazovia.txt", true, 1},
                                           Case{"framed_plain_cp852.txt", false, 2},
                                           Case{"framed_plain_mazovia.txt", false, 1}));

// A device layer printing to a file, its messages kept.
struct FileLayer {
  Env env;
  std::vector<std::string> shown;
  print::DeviceLayer layer;
  // config() runs while layer is being built and its lambda writes to shown, so shown is declared
  // before layer.
  explicit FileLayer(const std::string& file) : layer(env.ctx, nullptr, config()) {
    env.vars.assign("urzadzenie", Value(2));
    env.vars.assign("rap_file", Value(file));
  }
  print::LayerConfig config() {
    print::LayerConfig cfg;
    cfg.message = [this](const std::vector<std::string>& l) { shown = l; };
    return cfg;
  }
};

TEST(Device, FullDiskIsAnErrorTheOperatorSees) {
  FileLayer f("/dev/full");
  print::DeviceLayer& layer = f.layer;
  const std::vector<std::string>& shown = f.shown;
  layer.DEV_OPEN();
  bool broke = false;
  try {
    // Writes to /dev/full fail for lack of space, but buffering can delay that, so the error may
    // come from a line or from the close. Both ways must end in the same message.
    for (int i = 0; i < 20000; ++i) layer.DEV_LINIA(Value(std::string(100, 'x')));
    broke = !layer.DEV_CLOSE();
  } catch (const expr::Break&) {
    broke = true;
    EXPECT_FALSE(layer.DEV_CLOSE());
  }
  EXPECT_TRUE(broke);
  EXPECT_EQ(shown, (std::vector<std::string>{"Bl`a`d urza`dzenia wydruku:", "Nie mox`na zapisac` pliku /dev/full !",
                                              "Brak miejsca na dysku."}));
}

// A printout with nothing in it writes no file: a new one is not left
// behind empty, an earlier one stays as it was. The first line printed
// replaces an earlier file whole.
TEST(Device, APrintoutWithoutALineWritesNoFile) {
  TempDir dir;
  const fs::path file = dir.path / "wydruk.txt";
  {
    FileLayer f(file.string());
    f.layer.DEV_OPEN();
    f.layer.DEV_EJECT();
    EXPECT_FALSE(f.layer.printedAny());
    EXPECT_TRUE(f.layer.DEV_CLOSE());
  }
  EXPECT_FALSE(fs::exists(file));
  // Longer than the later text, so a file not cut to length would show a leftover tail.
  std::ofstream(file, std::ios::binary) << "earlier printout, longer than the next\n";
  {
    FileLayer f(file.string());
    f.layer.DEV_OPEN();
    EXPECT_TRUE(f.layer.DEV_CLOSE());
  }
  EXPECT_EQ(readFile(file), "earlier printout, longer than the next\n");
  {
    FileLayer f(file.string());
    f.layer.DEV_OPEN();
    f.layer.DEV_LINIA(Value("nowy"));
    f.layer.DEV_EJECT();
    EXPECT_TRUE(f.layer.printedAny());
    EXPECT_TRUE(f.layer.DEV_CLOSE());
  }
  EXPECT_EQ(readFile(file), "nowy\n\f");
}

// Told in Polish, with the file's name; nothing is left open.
TEST(Device, AFileThatCannotBeCreatedBreaks) {
  TempDir dir;
  const std::string missing = (dir.path / "brak" / "x.txt").string();
  struct Case {
    std::string file, reason;
  } cases[] = {
      {missing, "Katalog pliku nie istnieje."},
      {dir.path.string(), "Podana nazwa jest nazwa` katalogu."},
  };
  for (const Case& c : cases) {
    FileLayer f(c.file);
    print::DeviceLayer& layer = f.layer;
    EXPECT_THROW(layer.DEV_OPEN(), expr::Break);
    // Checked before the DEV_LINIA below, whose own failure puts another message in shown.
    EXPECT_EQ(f.shown, (std::vector<std::string>{"Bl`a`d urza`dzenia wydruku:", "Nie mox`na zapisac` pliku " + c.file + " !",
                                                c.reason}));
    EXPECT_FALSE(layer.isOpen());
    EXPECT_THROW(layer.DEV_LINIA(Value("a")), expr::Break);
  }
}

TEST(Device, ScreenLinesKeepPageEnds) {
  print::DeviceOptions o;
  o.target = print::Target::Screen;
  o.convert = print::Converter(core::CodePage::Cp852, {"\x1b" "E"});
  print::Device d(std::move(o));
  d.line("a`\x1b" "Eb");
  d.eject();
  d.eject();
  d.line("c");
  d.close();
  // The emphasis sequence is gone, the letter keeps its stored form, and the second eject on an
  // empty page adds no mark.
  EXPECT_EQ(d.screenLines(), (std::vector<std::string>{"a`b", "\f", "c"}));
}

}  // namespace
