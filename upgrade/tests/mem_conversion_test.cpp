/*
 * Builds memory-variable files of the old format byte by byte and checks what the conversion makes
 * of them. The first tests feed such bytes to the reader and to its name and date helpers. The
 * MemWalk tests lay out a program directory, run the walk over it and look at which files were
 * rewritten, replaced or left alone. Values read from either format are turned into the same short
 * text, so old input and new output can be compared directly.
 */
#include "upgrade/mem_conversion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/paths.hpp"
#include "dbf/table.hpp"
#include "tree_testutil.hpp"
#include "vars/memfile.hpp"

namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// One record of the old format.
std::string record(const std::string& name, unsigned char type, const std::string& value, int storedLen = -1) {
  // The header is 32 bytes: the name from byte 0, cut to 10 characters, the type at byte 11 and,
  // for character values, the length at bytes 16 and 17, low byte first. The value follows at
  // once.
  std::string h(32, '\0');
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 10));
  h[11] = static_cast<char>(type);
  if ((type & 0x7F) == 'C') {
    // By default the length counts the closing NUL, so "1.0" is stored as 4. Passing storedLen
    // writes that length as given and adds no NUL, which lets a case state an odd length.
    const int n = storedLen >= 0 ? storedLen : static_cast<int>(value.size()) + 1;
    h[16] = static_cast<char>(n & 0xFF);
    h[17] = static_cast<char>(n >> 8);
    std::string v = value;
    if (storedLen < 0) v.push_back('\0');
    return h + v;
  }
  return h + value;
}
std::string dbl(double d) {
  // The eight bytes are written lowest first by shifting, so the test data is the same whatever
  // the byte order of the machine.
  const auto bits = std::bit_cast<std::uint64_t>(d);
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return s;
}
std::string show(const core::Value& v) {
  if (v.isString()) return "C:" + v.str();
  if (v.isNumber()) return "N:" + std::to_string(v.num());
  if (v.isLogical()) return v.logical() ? "L:T" : "L:F";
  if (v.isDate()) return "D:" + std::to_string(v.date().jd);
  return "?";
}
V variables(std::string_view bytes) {
  V out;
  for (const auto& m : upgrade::oldMemVariables(bytes, "t")) out.push_back(m.name + "=" + show(m.value));
  return out;
}

TEST(OldMemRecords, ReadAsTheNewFileKeepsThem) {
  // The bytes are the double 2451545, the day number of 1 January 2000, lowest byte first. The
  // explicit length 8 is needed because the literal begins with NUL bytes.
  const std::string jan2000("\x00\x00\x00\x80\x2C\xB4\x42\x41", 8);
  const std::int32_t jd2000 = dbf::julianDay(2000, 1, 1);
  const struct {
    const char* what;
    std::string bytes;
    V want;
  } cases[] = {
      {"stored length 1", record("A", 0xC3, "", 1) + std::string(1, '\0'), {"A=C:"}},
      {"stored length 0", record("A", 0xC3, "", 0) + record("B", 0xCC, std::string(1, '\1')), {"A=C:", "B=L:T"}},
      {"end-of-file mark", record("T", 0xC3, "abc\x1A"), {"T=C:abc"}},
      {"CR LF", record("T", 0xC3, "A\r\nB"), {"T=C:A\r\nB"}},
      {"141 LF", record("T", 0xC3, "A\x8D\nB"), {"T=C:A\r\nB"}},
      {"141", record("T", 0xC3, "A\x8D" "B"), {"T=C:A\r\nB"}},
      {"CR LF LF", record("T", 0xC3, "A\r\n\nB"), {"T=C:A\r\nB"}},
      {"logicals", record("L1", 0xCC, "\x02") + record("L2", 0xCC, std::string(1, '\0')), {"L1=L:T", "L2=L:F"}},
      {"number", record("N", 0xCE, dbl(12.25)), {"N=N:12.250000"}},
      {"date", record("D", 0xC4, jan2000), {"D=D:" + std::to_string(jd2000)}},
      {"empty date", record("D", 0xC4, std::string(8, '\0')), {"D=D:0"}},
      {"ten-character name", record("ABCDEFGHIJ", 0xCE, dbl(1)), {"ABCDEFGHIJ=N:1.000000"}},
      {"type without 128", record("C", 0x43, "x"), {"C=C:x"}},
      {"desktop left out", record("oDeskTop", 0xCE, dbl(1)) + record("K", 0xCE, dbl(2)), {"K=N:2.000000"}},
      {"later value wins", record("K", 0xCE, dbl(1)) + record("M", 0xCE, dbl(3)) + record("K", 0xCE, dbl(2)),
       {"K=N:2.000000", "M=N:3.000000"}},
      {"unknown type ends", record("A", 0xCE, dbl(1)) + record("B", 0xC1, dbl(2)), {"A=N:1.000000"}},
      {"trailing byte", record("A", 0xCE, dbl(1)) + "\x1A", {"A=N:1.000000"}},
      {"one byte", "x", {}},
      {"nothing", "", {}},
  };
  // A failing case is told by its label. An unknown type or a rest too short for a header ends the
  // reading without an error and keeps the variables read so far.
  for (const auto& k : cases) EXPECT_EQ(variables(k.bytes), k.want) << k.what;
  // A record running past the end of the file is refused.
  EXPECT_THROW(variables(record("T", 0xC3, "abcdef").substr(0, 35)), core::Error);
  // The whole record has 32 + 8 = 40 bytes, so 36 leave half of the number. In the check before,
  // 35 of 39 bytes leave three of the seven value bytes.
  EXPECT_THROW(variables(record("N", 0xCE, dbl(1)).substr(0, 36)), core::Error);
}

TEST(OldMemRecords, NameFieldAndDayNumbers) {
  // Everything up to and including the end mark is kept and the rest becomes spaces: "ABC" and the
  // NUL, then six spaces make the ten characters.
  EXPECT_EQ(upgrade::GetVarName(std::string(1, '\0'), std::string("ABC\0DEFGHI", 10), 10), std::string("ABC\0      ", 10));
  EXPECT_EQ(upgrade::GetVarName(std::string(1, '\0'), "ABCDEFGHIJ", 10), "ABCDEFGHIJ");
  // Without the end mark in it the name comes back whole, even when it is longer than the width
  // asked for.
  EXPECT_EQ(upgrade::GetVarName("x", "abcdefghijkl", 5), "abcdefghijkl");
  EXPECT_EQ(upgrade::NumToDate(2451545).jd, dbf::julianDay(2000, 1, 1));
  EXPECT_TRUE(upgrade::NumToDate(-6291456).empty());
  EXPECT_TRUE(upgrade::NumToDate(0).empty());
}

class MemWalk : public treetest::TempDir {
protected:
  // A new file (made in small letters; found without regard to case).
  std::string xpf(const fs::path& p) {
    // The directory is the base and just the file name is looked up in it, so SPEC and spec remain
    // two different directories here.
    V out;
    for (const auto& m : vars::readMemFile(core::resolvePath(p.parent_path(), p.filename().string()))) out.push_back(m.name + "=" + show(m.value));
    std::string s;
    for (const auto& o : out) s += o + ";";
    return s;
  }
};

TEST_F(MemWalk, OldFilesBecomeNewOnesAndGoOnlyWhenConverted) {
  const std::string one = record("ver_A", 0xC3, "1.0");
  // The walk takes a directory for the program's only if this file is there. An empty one is
  // enough.
  spit(dir_ / "MERVO.DBN", "");
  spit(dir_ / "zunta.mem", one);
  spit(dir_ / "B.MEM", record("OLD", 0xCE, dbl(1)));
  // B.MEM and B.XPF both exist: the old file must go without its variable OLD replacing KEEP in
  // the new one.
  vars::writeMemFile(dir_ / "B.XPF", {{"KEEP", core::Value(2.0)}});
  spit(dir_ / "EMPTY.MEM", "");
  // The record has 36 bytes. 33 leave the header and one of four value bytes, so the conversion
  // has to fail and keep the file.
  spit(dir_ / "BROKEN.MEM", one.substr(0, 33));
  spit(dir_ / "notes.txt", one);
  // SPEC and spec are two directories only where file names are case-sensitive, which this test
  // relies on.
  for (const char* d : {"SPEC", "spec", "PRINTER", "OPISY", "OPISY/deep"}) fs::create_directories(dir_ / d);
  spit(dir_ / "SPEC" / "ZAS.ZUS", record("ZSX_DNI11", 0xC3, "AB"));
  // This file has the name of one to be converted but is already in the new format, so the walk
  // has to tell the formats apart by content.
  vars::writeMemFile(dir_ / "SPEC" / "PODAT.ZUS", {{"PD", core::Value(1.0)}});
  const auto podat = slurp(dir_ / "SPEC" / "PODAT.ZUS");
  spit(dir_ / "SPEC" / "OTHER.MEM", one);
  spit(dir_ / "spec" / "low.mem", one);
  spit(dir_ / "spec" / "ZAS.ZUS", one);
  // The literal is split because E is a hex digit and would otherwise become part of the escape.
  spit(dir_ / "PRINTER" / "hp.dru", record("DR_INIT", 0xC3, "\x1B" "E"));
  spit(dir_ / "PRINTER" / "keep.txt", one);
  spit(dir_ / "OPISY" / "a.mem", one);
  spit(dir_ / "OPISY" / "deep" / "d.mem", one);

  upgrade::MemConversion m;
  m.base = dir_;
  ASSERT_TRUE(upgrade::M2X_E(m, core::Value(dir_.string())));
  EXPECT_TRUE(m.messages.empty());
  // Both the file name and the variable name come out in capitals: zunta and ver_A were written in
  // small letters.
  EXPECT_EQ(xpf(dir_ / "ZUNTA.XPF"), "VER_A=C:1.0;");
  EXPECT_FALSE(fs::exists(dir_ / "zunta.mem"));
  EXPECT_EQ(xpf(dir_ / "B.XPF"), "KEEP=N:2.000000;") << "an existing new file stays";
  EXPECT_FALSE(fs::exists(dir_ / "B.MEM"));
  for (const char* kept : {"EMPTY.MEM", "BROKEN.MEM"}) EXPECT_TRUE(fs::exists(dir_ / kept)) << kept << " not converted, kept";
  EXPECT_FALSE(fs::exists(core::resolvePath(dir_, "EMPTY.XPF")));
  EXPECT_FALSE(fs::exists(core::resolvePath(dir_, "BROKEN.XPF")));
  EXPECT_EQ(slurp(dir_ / "notes.txt"), one);
  EXPECT_EQ(xpf(dir_ / "SPEC" / "ZAS.ZUS"), "ZSX_DNI11=C:AB;") << "rewritten under its own name";
  EXPECT_EQ(slurp(dir_ / "SPEC" / "PODAT.ZUS"), podat) << "already new";
  EXPECT_EQ(slurp(dir_ / "SPEC" / "OTHER.MEM"), one) << "only the four files of SPEC";
  EXPECT_EQ(xpf(dir_ / "spec" / "LOW.XPF"), "VER_A=C:1.0;") << "spec in small letters is an ordinary directory";
  EXPECT_FALSE(fs::exists(dir_ / "spec" / "low.mem"));
  EXPECT_EQ(slurp(dir_ / "spec" / "ZAS.ZUS"), one);
  EXPECT_EQ(xpf(dir_ / "PRINTER" / "hp.dru"), "DR_INIT=C:\x1B" "E;");
  EXPECT_EQ(slurp(dir_ / "PRINTER" / "keep.txt"), one);
  EXPECT_EQ(xpf(dir_ / "OPISY" / "A.XPF"), "VER_A=C:1.0;");
  EXPECT_EQ(slurp(dir_ / "OPISY" / "deep" / "d.mem"), one) << "deeper directories are not visited";

  // A second walk changes nothing.
  std::vector<std::pair<fs::path, std::string>> before;
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    if (e.is_regular_file()) before.emplace_back(e.path(), slurp(e.path()));
  // The trailing slash checks that the directory is accepted in that form too.
  ASSERT_TRUE(upgrade::M2X_E(m, core::Value(dir_.string() + "/")));
  for (const auto& [p, bytes] : before) EXPECT_EQ(slurp(p), bytes) << p;
}

TEST_F(MemWalk, RefusedDirectoriesAndNames) {
  upgrade::MemConversion m;
  m.base = dir_;
  int keys = 0;
  m.waitKey = [&] { ++keys; };
  // An unset value and an empty string are refused with the same message. A directory without
  // MERVO.DBN gets a different one, and its old file stays.
  EXPECT_FALSE(upgrade::M2X_E(m, core::Value()));
  EXPECT_FALSE(upgrade::M2X_E(m, core::Value(std::string())));
  spit(dir_ / "x.mem", record("A", 0xCE, dbl(1)));
  EXPECT_FALSE(upgrade::M2X_E(m, core::Value(dir_.string())));
  EXPECT_EQ(m.messages, (V{"Brak s`ciex`ki do katalogu programu VALDRIM.", "Brak s`ciex`ki do katalogu programu VALDRIM.",
                           "Niepoprawna s`ciez`ka do katalogu programu VALDRIM!"}));
  EXPECT_TRUE(fs::exists(dir_ / "x.mem"));
  m.messages.clear();
  upgrade::KONWMAIN(m, "");
  upgrade::KONWMAIN(m, "none");
  // With the last argument false a missing file is passed over without a message, so three calls
  // leave two messages.
  upgrade::KONWMAIN(m, "none", {}, false);
  EXPECT_EQ(m.messages, (V{"Pusta nazwa pliku *.MEM!", "File none.MEM nie istnieje!"}));
  // Of all the refused calls above just one waited for a key.
  EXPECT_EQ(keys, 1);
  upgrade::KONWMAIN(m, "x");  // the new name from the old one; the old file stays
  EXPECT_EQ(xpf(dir_ / "x.XPF"), "A=N:1.000000;");
  EXPECT_TRUE(fs::exists(dir_ / "x.mem"));
}

}  // namespace
