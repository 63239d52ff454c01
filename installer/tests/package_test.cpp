// The package: check, directory, extraction, member lists and the join.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/file_io.hpp"
#include "testpkg.hpp"

namespace {

using namespace installer;
using namespace insttest;

// Builds small package images in temporary directories, runs the installer's package routines on
// them, and compares the return values, the files left on disk and the Polish messages. An
// Operator collects those messages, and the helper here gives the newest one, or an empty string
// when nothing was logged, so an expected "" means silence. LISTA_PLIKOW has to read a package's
// directory before find or EXTRACT_FILE can use it, and has to be called again once VALDRIM.DAT is
// rewritten. Joining diskettes is driven through the Operator's answer callback, which plays the
// person changing disks.
std::string lastMessage(const Operator& op) { return op.log().empty() ? std::string() : op.log().back(); }

// An image too short for the check gets the plain "damaged" message, while a wrong signature,
// extra bytes or altered content get the longer "damaged or changed" one.
TEST(Package, IntegrityCheck) {
  const std::string good = buildPackage({{"_QVR_BAZ\\A.TXT", "alpha"}, {"B.TXT", "beta"}});
  std::string resigned = good;
  resigned.replace(0, 8, "Tarn-Qvx");
  // The checksum sits in four bytes at offset 12, after the 8-byte signature at offset 0. Storing
  // a fresh one for the altered image leaves the signature as the reason for refusal; without this
  // step the case would only repeat the checksum test.
  resigned.replace(12, 4, N2BIN(packageChecksum(resigned)));
  std::string flipped = good;
  // One flipped bit in the last byte keeps the length the same, so only a checksum over the
  // content can notice it.
  flipped.back() ^= 1;
  const std::string changed = "Plik \"VALDRIM.DAT\" / zostal` uszkodzony lub jego zawartos`c` zostal`a zmieniona.";
  struct Case {
    const char* name;
    std::string image;
    bool ok;
    std::string message;
  } cases[] = {
      {"good", good, true, ""},
      {"short", good.substr(0, 10), false, "Plik \"VALDRIM.DAT\" / zostal` uszkodzony."},
      {"re-signed", resigned, false, changed},
      {"byte appended", good + "x", false, changed},
      {"content changed", flipped, false, changed},
  };
  for (const auto& c : cases) {
    TempDir t;
    writeFile(t.path() / "VALDRIM.DAT", c.image);
    Operator op;
    EXPECT_EQ(SPRAWDZ_SUME(op, t.path().string()), c.ok) << c.name;
    // Both ways of writing the same directory must give the same answer.
    EXPECT_EQ(SPRAWDZ_SUME(op, t.dir()), c.ok) << c.name;
    EXPECT_EQ(lastMessage(op), c.message) << c.name;
  }
  TempDir none;
  Operator op;
  EXPECT_FALSE(SPRAWDZ_SUME(op, none.dir()));
  EXPECT_EQ(lastMessage(op), "Brak mox`liwos`ci otwarcia pliku / \"VALDRIM.DAT\".");
}

// The marker must be exactly "CD" or "DD" in capitals, and VALDRIM.DAT must lie beside it. The
// flag is true only for an accepted "DD".
TEST(Package, MediumMarker) {
  struct Case {
    std::string marker;
    bool package, result, dd;
  } cases[] = {{"CD", true, true, false}, {"DD", true, true, true},   {"cd", true, false, false},
               {"C", true, false, false}, {"CD", false, false, false}, {"XX", true, false, false}};
  for (const auto& c : cases) {
    TempDir t;
    writeFile(t.path() / "dysk_1", c.marker);
    if (c.package) writeFile(t.path() / "VALDRIM.DAT", "x");
    // Starting from the opposite of the expected value proves that CD_EDITION sets the flag in
    // every case, also when it returns false.
    bool dd = !c.dd;
    EXPECT_EQ(CD_EDITION(t.path(), dd), c.result) << c.marker;
    EXPECT_EQ(dd, c.dd) << c.marker;
  }
  TempDir empty;
  bool dd = true;
  EXPECT_FALSE(CD_EDITION(empty.path(), dd));
  EXPECT_FALSE(dd);
}

// The name is what follows the last backslash, so "A\B\" has an empty name. REL_PATH keeps the
// closing backslash, and both functions trim outer blanks; REL_PATH also drops a leading ".\".
TEST(Package, PathParts) {
  struct Case {
    std::string path, name, rel;
  } cases[] = {{"_QVR_BAZ\\ZUNTA.0", "ZUNTA.0", "_QVR_BAZ\\"}, {"ZUNTA.0", "ZUNTA.0", ""},
               {"A\\B\\", "", "A\\B\\"},                      {".\\A\\X.TXT", "X.TXT", "A\\"},
               {"  A\\X  ", "X", "A\\"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EXTRACT_NAME(c.path), c.name) << c.path;
    EXPECT_EQ(REL_PATH(c.path), c.rel) << c.path;
  }
  using V = std::vector<std::string>;
  // SPLIT_PATH parts the last level from everything above it and ends both pieces with a
  // backslash, whether or not the input had one: "C:\A" gives "C:\" and "A\". An empty path gives
  // no pieces.
  EXPECT_EQ(SPLIT_PATH("C:\\A\\B\\"), (V{"C:\\A\\", "B\\"}));
  EXPECT_EQ(SPLIT_PATH("C:\\A"), (V{"C:\\", "A\\"}));
  EXPECT_EQ(SPLIT_PATH("A\\B"), (V{"A\\", "B\\"}));
  EXPECT_TRUE(SPLIT_PATH("").empty());
}

TEST(Package, DirectoryReader) {
  TempDir t;
  // one entry carrying the end marker
  writeFile(t.path() / "VALDRIM.DAT", buildPackage({{"ONE.TXT", "1"}}));
  PackageDirectory d;
  Operator op;
  // Besides filling the entries in memory, the call writes them to _tmp_qvr.dbf, one row per
  // entry, and that table is opened below.
  ASSERT_TRUE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  EXPECT_EQ(d.endPosition(), 160u);
  ASSERT_EQ(d.entries().size(), 1u);
  auto tab = dbf::Table::open((t.path() / "_tmp_qvr.dbf").string(), dbf::Share::Exclusive);
  EXPECT_EQ(tab->recordCount(), 1u);
  // The table is held exclusively, and the next LISTA_PLIKOW writes the same file, so it has to be
  // released first.
  tab->close();
  // two members of one name: the earlier is found; a name that is only a prefix is not
  writeFile(t.path() / "VALDRIM.DAT",
            buildPackage({{"A\\ZUNTA.0", "first"}, {"B\\ZUNTA.0", "second"}, {"ZUNTA.01", "longer"}}));
  ASSERT_TRUE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  // The lookup ignores case and compares the bare name without its directory, yet needs the whole
  // name: "ZUNTA" matches neither "ZUNTA.0" nor "ZUNTA.01".
  ASSERT_NE(d.find("zunta.0"), nullptr);
  EXPECT_EQ(d.find("zunta.0")->sciezka, "A\\ZUNTA.0");
  EXPECT_EQ(d.find("ZUNTA"), nullptr);
  // no marked entry: the end of the file
  std::string image = buildPackage({{"A", "1"}, {"B", "2"}});
  // The end marker is a four-byte field at offset 110 of an entry. Zeroing it in the second entry,
  // and cutting the image right behind that entry, makes the reader run out of file while looking
  // for a third.
  image.replace(kHeaderSize + kEntrySize + 110, 4, N2BIN(0));
  writeFile(t.path() / "VALDRIM.DAT", image.substr(0, kHeaderSize + 2 * kEntrySize));
  EXPECT_FALSE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  EXPECT_EQ(lastMessage(op), "Bl`a`d!!!");
  // a damaged second entry: two rows, the second blank
  image = buildPackage({{"A", "1"}, {"B", "2"}});
  image.replace(kHeaderSize + kEntrySize, 8, "FILE0002");
  writeFile(t.path() / "VALDRIM.DAT", image);
  EXPECT_FALSE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  EXPECT_EQ(lastMessage(op), "Gl`o`wny plik instalacyjny jest uszkodzony. / Instalacja zostanie przerwana!");
  tab = dbf::Table::open((t.path() / "_tmp_qvr.dbf").string(), dbf::Share::Exclusive);
  EXPECT_EQ(tab->recordCount(), 2u);
}

// Attributes, date and time come from the package entry, and the stored path is created in lower
// case below the output directory.
TEST(Package, ExtractionCopiesBytesModeAndTime) {
  TempDir t;
  // One byte more than 16384, so that this member needs a second chunk holding a single byte,
  // while its first 16384 bytes fill exactly one.
  std::string big(16385, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  writeFile(t.path() / "VALDRIM.DAT",
            buildPackage({{"EMPTY.TXT", "", "R", "20250102", "030405"},
                          {"_QVR_BAZ\\EXACT.BIN", big.substr(0, 16384), "", "20240229", "235959"},
                          {".\\SUB\\DEEP\\BIG.BIN", big, "RS"},
                          {"ZUNTA.0", "zunta"}}));
  PackageDirectory d;
  Operator op;
  ASSERT_TRUE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  const fs::path out = t.sub("out");
  int chunks = 0;
  // The callback runs once per chunk and the counter is never reset: 0 after the empty member, 1
  // after the 16384-byte one, then 1 + 2 = 3 after the 16385-byte one.
  d.progress = [&](std::uint64_t, std::uint64_t) { ++chunks; };
  ASSERT_TRUE(d.EXTRACT_FILE(op, "EMPTY.TXT", t.dir(), out.string()));
  EXPECT_EQ(chunks, 0);
  ASSERT_TRUE(d.EXTRACT_FILE(op, "EXACT.BIN", t.dir(), out.string()));
  EXPECT_EQ(chunks, 1);
  // The last argument replaces only the file name; the member's own directories, sub/deep, are
  // kept.
  ASSERT_TRUE(d.EXTRACT_FILE(op, "BIG.BIN", t.dir(), out.string(), "renamed.bin"));
  EXPECT_EQ(chunks, 3);
  ASSERT_TRUE(d.EXTRACT_FILE(op, "zunta.0", t.dir(), out.string()));
  EXPECT_EQ(readFile(out / "empty.txt"), "");
  EXPECT_EQ(readFile(out / "_qvr_baz" / "exact.bin"), big.substr(0, 16384));
  EXPECT_EQ(readFile(out / "sub" / "deep" / "renamed.bin"), big);
  EXPECT_EQ(readFile(out / "zunta.0"), "zunta");
  struct stat st{};
  ASSERT_EQ(::stat((out / "empty.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // read-only
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 20250102 reads as 125, 0 and 2. The time 030405
  // becomes 3 * 10000 + 4 * 100 + 5 = 30405. The stored time is taken as local time.
  EXPECT_EQ(tm.tm_year, 125);
  EXPECT_EQ(tm.tm_mon, 0);
  EXPECT_EQ(tm.tm_mday, 2);
  EXPECT_EQ(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec, 30405);
  ASSERT_EQ(::stat((out / "_qvr_baz" / "exact.bin").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u);
  // a second extraction over the read-only file
  EXPECT_TRUE(d.EXTRACT_FILE(op, "EMPTY.TXT", t.dir(), out.string()));
}

TEST(Package, ExtractionRefusesWhatIsMissingOrOutside) {
  TempDir t;
  writeFile(t.path() / "VALDRIM.DAT", buildPackage({{"..\\EVIL.TXT", "x"},
                                                    {"\\ROOT.TXT", "x"},
                                                    {"C:\\DRIVE.TXT", "x"},
                                                    {"A\\..\\..\\UP.TXT", "x"},
                                                    {"OK.TXT", "fine"}}));
  PackageDirectory d;
  Operator op;
  ASSERT_TRUE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  const fs::path out = t.sub("inner/out");
  for (const char* name : {"EVIL.TXT", "ROOT.TXT", "DRIVE.TXT", "UP.TXT"}) {
    EXPECT_FALSE(d.EXTRACT_FILE(op, name, t.dir(), out.string())) << name;
    EXPECT_NE(lastMessage(op).find("Niedozwolona"), std::string::npos) << name;
  }
  // The member's own path is harmless here; the replacement name climbs out and must be refused
  // too. It would otherwise land in inner/escape.txt.
  EXPECT_FALSE(d.EXTRACT_FILE(op, "OK.TXT", t.dir(), out.string(), "../escape.txt"));
  EXPECT_FALSE(d.EXTRACT_FILE(op, "NONE.TXT", t.dir(), out.string()));
  EXPECT_EQ(lastMessage(op), "Brak pliku \"NONE.TXT\" / w pliku instalacyjnym \"VALDRIM.DAT\".");
  EXPECT_FALSE(fs::exists(t.path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(t.path() / "inner" / "escape.txt"));
  EXPECT_FALSE(fs::exists(t.path() / "up.txt"));
  // a directory level that cannot be made
  writeFile(t.path() / "VALDRIM.DAT", buildPackage({{"BLOCK\\X.TXT", "x"}}));
  // The directory object still holds the entries of the previous package, so the rewritten one
  // must be listed before X.TXT can be found.
  ASSERT_TRUE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  // A plain file takes the lower-case name the directory would need, so creating that level fails.
  // The message still shows the path as the package spells it, "BLOCK\".
  writeFile(out / "block", "a file in the way");
  EXPECT_FALSE(d.EXTRACT_FILE(op, "X.TXT", t.dir(), out.string()));
  EXPECT_EQ(lastMessage(op), "Brak mox`liwos`ci utworzenia podkatalogo`w / w kartotece: \"" + out.string() + "/BLOCK\\\".");
  // the package gone
  fs::remove(t.path() / "VALDRIM.DAT");
  EXPECT_FALSE(d.EXTRACT_FILE(op, "X.TXT", t.dir(), out.string()));
}

// A member whose writing fails: a full disk is named as the cause wherever
// the disk fills (at the member's first, middle or last chunk); another
// failure is not taken for one.
TEST(Package, AFullDiskInTheMiddleOfAMemberIsNamed) {
  TempDir t;
  // Five bytes short of three chunks gives exactly three writes, the last one partial.
  writeFile(t.path() / "VALDRIM.DAT", buildPackage({{"MERVO.DBC", std::string(3 * kChunk - 5, 'm')}}));
  PackageDirectory d;
  Operator op;
  ASSERT_TRUE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  const fs::path out = t.sub("out");
  const std::string failed = "Bl`a`d podczas rozpakowywania pliku / \"MERVO.DBC\".";
  for (const int error : {ENOSPC, EIO})
    for (const long call : {1L, 2L, 3L}) {
      SCOPED_TRACE(std::to_string(error) + " at write " + std::to_string(call));
      {
        // The injected error hits the given write call to a file under the output directory and
        // ends with this block, so each round starts clean. The count of 1 below confirms that the
        // chosen write was really reached.
        core::fio::FaultScope fault({core::fio::kWrite, (out / "*").string(), call, error});
        EXPECT_FALSE(d.EXTRACT_FILE(op, "MERVO.DBC", t.dir(), out.string()));
        EXPECT_EQ(fault.injected(), 1);
      }
      EXPECT_EQ(lastMessage(op), error == ENOSPC ? failed + " / Brak miejsca na dysku w katalogu " + out.string() + " !"
                                                 : failed);
    }
  // Six failed attempts must leave nothing behind that hinders a later extraction with the same
  // directory object.
  ASSERT_TRUE(d.EXTRACT_FILE(op, "MERVO.DBC", t.dir(), out.string()));
  EXPECT_EQ(readFile(out / "mervo.dbc"), std::string(3 * kChunk - 5, 'm'));
}

// Order matters, as whole vectors are compared. In "KPKk" the repeated K adds nothing twice, and
// the P members come before the K members although K stands first. Lower-case letters select
// nothing: "pk" with "X" yields just the common list.
TEST(Package, MemberLists) {
  auto names = [](const MemberList& l) {
    std::vector<std::string> v;
    for (const auto& p : l) v.push_back(p.second);
    return v;
  };
  const std::vector<std::string> common = {"$m.rar",      "praxel.xpf",  "warunki.ins", "valdrim.xpf", "winrar.exe",
                                           "default.sfx", "$DP.rar",     "$y.rar",      "$DL.rar"};
  auto u = names(installMembers("", "U"));
  auto expectU = common;
  expectU.insert(expectU.end(), {"bis.bat", "$f.rar"});
  EXPECT_EQ(u, expectU);
  auto kp = names(installMembers("KPKk", "K"));
  auto expectKP = common;
  expectKP.insert(expectKP.end(), {"bis.bat", "$P.rar", "MERVO.XPF", "DRUK.DBC", "MERVO.DBC", "DANE_PLC.DBC",
                                   "PARAM_PL.DBC", "$K.rar", "ZUNTA.XPF"});
  EXPECT_EQ(kp, expectKP);
  EXPECT_EQ(names(installMembers("pk", "X")), common);
}

TEST(Package, MemberPreparationStopsAtTheFirstFailure) {
  TempDir t;
  writeFile(t.path() / "VALDRIM.DAT", buildPackage(fullMembersWithout("_QVR_BAZ\\WARUNKI.INS")));
  PackageDirectory d;
  Operator op;
  ASSERT_TRUE(d.LISTA_PLIKOW(op, t.dir(), t.dir()));
  const fs::path out = t.sub("out");
  EXPECT_FALSE(PRZYG_INST(op, d, "K", "K", t.dir(), out.string()));
  // The common list has praxel.xpf, warunki.ins and valdrim.xpf in that order. With the middle one
  // absent, the first is already extracted and the last is never tried.
  EXPECT_TRUE(fs::exists(out / "_qvr_baz" / "praxel.xpf"));
  EXPECT_FALSE(fs::exists(out / "_qvr_baz" / "valdrim.xpf"));
}

TEST(Package, DisketteJoin) {
  const std::string package = buildPackage({{"A.TXT", std::string(5000, 'a')}, {"B.TXT", "b"}});
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    bool ok;
  } cases[] = {
      {"one part", {package}, true},
      {"three parts", {package.substr(0, 100), package.substr(100, 2000), package.substr(2100)}, true},
      {"overshoot", {package.substr(0, 100), package.substr(100) + "extra"}, false},
  };
  for (const auto& c : cases) {
    TempDir t;
    const fs::path disk = t.sub("a"), target = t.sub("target");
    // An older joined file lies in the target; the result must equal the package alone, so it has
    // to be replaced and not appended to.
    writeFile(target / "valdrim.dat", "an old joined package");
    // Changing a diskette means emptying the drive directory, then writing the marker and the
    // part. The index is zero-based, the marker is not: part 0 comes with DYSK_1.
    auto insert = [&](std::size_t n) {
      for (const auto& e : fs::directory_iterator(disk)) fs::remove(e.path());
      writeFile(disk / ("DYSK_" + std::to_string(n + 1)), "");
      writeFile(disk / "valdrim.dat", c.parts[n]);
    };
    insert(0);
    // Written only once, after the first insert, and wiped by the next one. It reaches the target
    // only if it is copied before the first change of diskette.
    writeFile(disk / "czytaj.txt", "czytaj");
    std::size_t next = 1;
    int asked = 0;
    Operator op;
    // A question titled "Uwaga" is answered by putting the first diskette back. Any other asks for
    // the next part: with next at 1 the text must name number 2. When the parts run out the answer
    // is 0, a refusal.
    op.answer = [&](std::string_view q, const Lines& lines) {
      ++asked;
      if (q == "Uwaga") {
        insert(0);
        return 1;
      }
      EXPECT_EQ(lines.at(0), "Wl`o`x` do stacji dyskietke` numer " + std::to_string(next + 1) + ".");
      if (next >= c.parts.size()) return 0;
      insert(next++);
      return 1;
    };
    EXPECT_EQ(POLACZ_PLIK(op, disk.string(), target.string()), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(readFile(target / "valdrim.dat"), package) << c.name;
      EXPECT_TRUE(SPRAWDZ_SUME(op, target.string()));
    }
    // Success or not, the first diskette must be back in the drive at the end. With a single part
    // it never left, so no question may be asked.
    EXPECT_TRUE(fs::exists(disk / "dysk_1") || fs::exists(disk / "DYSK_1")) << c.name;
    EXPECT_EQ(readFile(target / "czytaj.txt"), "czytaj");
    if (std::string(c.name) == "one part") { EXPECT_EQ(asked, 0); }
  }
}

TEST(Package, DisketteJoinGivenUp) {
  TempDir t;
  const fs::path disk = t.sub("a"), target = t.sub("target");
  const std::string package = buildPackage({{"A.TXT", "aaaa"}});
  writeFile(disk / "DYSK_1", "");
  writeFile(disk / "valdrim.dat", package.substr(0, 50));
  Operator op;  // nobody to change the diskette: no
  EXPECT_FALSE(POLACZ_PLIK(op, disk.string(), target.string()));
  // Five bytes cannot hold even the 8-byte signature, so the join fails as a read error instead of
  // asking for another diskette.
  writeFile(disk / "valdrim.dat", "short");
  EXPECT_FALSE(POLACZ_PLIK(op, disk.string(), target.string()));
  EXPECT_EQ(lastMessage(op), "Wysta`pil` bl`a`d podczas odczytu pliku z dyskietki.");
}

}  // namespace
