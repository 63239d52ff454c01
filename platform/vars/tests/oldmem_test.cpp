#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "vars/memfile.hpp"
#include "vars/oldmem.hpp"

using core::Value;

namespace {

std::string header(const std::string& name, unsigned char type, unsigned char len, unsigned char dec) {
  std::string h(32, '\0');
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 10));
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(len);
  h[17] = static_cast<char>(dec);
  return h;
}

std::string text(const std::string& name, const std::string& value) {
  std::size_t stored = value.size() + 1;
  return header(name, 'C' + 128, stored & 0xFF, stored >> 8) + value + '\0';
}

std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(OldMem, RecordsInFileOrder) {
  const std::string y2k = bytes({0x00, 0x00, 0x00, 0x80, 0x2C, 0xB4, 0x42, 0x41});  // JD 2451545
  const std::string half = bytes({0, 0, 0, 0, 0, 0, 0xE0, 0x3F});                   // 0.5
  std::string file = header("QOX_DATA", 'D' + 128, 8, 0) + y2k +       //
                     header("NODAY", 'D' + 128, 8, 0) + std::string(8, '\0') +  //
                     header("HALF", 'N' + 128, 10, 2) + half +                //
                     header("YES", 'L' + 128, 1, 0) + "\x02" +                 //
                     header("NO", 'L' + 128, 1, 0) + std::string(1, '\0') +    //
                     text("SYMBOL_OBU", "A\r\nB") +                         // ten characters, no NUL
                     header("EMPTY1", 'C' + 128, 1, 0) + std::string(1, '\0') +  //
                     header("EMPTY0", 'C' + 128, 0, 0) +                    // stored length 0
                     header("PLAIN", 'C', 2, 0) + std::string("x\0", 2) +                  // type byte without the 128
                     text("LONG", std::string(300, 'z')) +                  //
                     header("QOX_DATA", 'N' + 128, 10, 0) + half +          // a repeated name
                     "\x1A";                                                // one trailing byte
  auto v = vars::readOldMem(file, "old.mem");
  std::vector<std::pair<std::string, Value>> want = {
      {"QOX_DATA", Value(core::Date{2451545})},
      {"NODAY", Value(core::Date{})},
      {"HALF", Value(0.5)},
      {"YES", Value(true)},
      {"NO", Value(false)},
      {"SYMBOL_OBU", Value("A\r\nB")},
      {"EMPTY1", Value("")},
      {"EMPTY0", Value("")},
      {"PLAIN", Value("x")},
      {"LONG", Value(std::string(300, 'z'))},
      {"QOX_DATA", Value(0.5)},
  };
  ASSERT_EQ(v.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(v[i].name, want[i].first) << i;
    EXPECT_EQ(v[i].value, want[i].second) << i << " " << v[i].value.debugString();
  }
}

TEST(OldMem, StopsAndRefuses) {
  // An unknown type letter ends the reading; what came before stays.
  auto v = vars::readOldMem(header("A", 'L' + 128, 1, 0) + "\x01" + header("B", 'X' + 128, 1, 0) + "junk", "f");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_TRUE(vars::readOldMem("", "f").empty());
  EXPECT_TRUE(vars::readOldMem("\x1A", "f").empty());
  // A file in the current format holds no old-format variable.
  EXPECT_TRUE(vars::readOldMem(vars::encodeMemFile({{"X", Value("C")}}), "f").empty());

  const std::string good = text("NAME", "value") + header("N", 'N' + 128, 10, 0) + std::string(8, '\0');
  for (std::size_t cut : {77, 70, 40, 37, 20, 11}) {
    try {
      vars::readOldMem(good.substr(0, cut), "zas.zus");
      ADD_FAILURE() << "accepted a record cut at " << cut;
    } catch (const core::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("zas.zus"), std::string::npos) << e.what();
    }
  }
  // A stored length larger than the rest of the file.
  EXPECT_THROW(vars::readOldMem(header("T", 'C' + 128, 0xFF, 0xFF) + "abc", "f"), core::FormatError);
}
