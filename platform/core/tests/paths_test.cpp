#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"

namespace fs = std::filesystem;
using namespace core;

namespace {
struct TempDir {
  fs::path dir;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "core_paths_XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(dir); }
  void touch(const std::string& rel) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << "x";
  }
};
}  // namespace

TEST(Paths, ResolveWithoutRegardToCase) {
  TempDir t;
  t.touch("Zunta/STAZ.stz");
  t.touch("mervo.dbn");
  t.touch("wzg_tmp.dbf");
  t.touch("WZG_TMP.DBF");
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"ZUNTA\\staz.stz", "Zunta/STAZ.stz"},
      {"MERVO.DBN", "mervo.dbn"},
      {"WZG_TMP.DBF", "WZG_TMP.DBF"},  // exact match wins
      {"Wzg_Tmp.dbf", "wzg_tmp.dbf"},  // then the lower-case one
      {"MODYFIK\\Mervo.NEW", "modyfik/mervo.new"},
      {"zunta\\NOWY.txt", "Zunta/nowy.txt"},
      {".\\zunta\\..\\mervo.dbn", "mervo.dbn"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolvePath(t.dir, c.name), t.dir / c.want) << c.name;
  EXPECT_TRUE(fileExists(t.dir, "zunta\\staz.STZ"));
  EXPECT_FALSE(fileExists(t.dir, "zunta\\brak.stz"));
  EXPECT_EQ(resolvePath(t.dir, (t.dir / "MERVO.dbn").string()), t.dir / "mervo.dbn");
}

// A path is there or not; a look that cannot tell (a failing device, a
// folder that may not be read) is an error naming the path and its cause,
// never taken for "missing".
TEST(Paths, ExistsTellsMissingApartFromAFailedLook) {
  TempDir t;
  t.touch("Zunta/STAZ.stz");
  struct Case {
    const char* name;
    int fault;  // the errno every look fails with; 0: none
    bool found;
  } cases[] = {
      {"zunta\\staz.STZ", 0, true},
      {"ZUNTA", 0, true},
      {"zunta\\brak.stz", 0, false},
      {"zunta\\staz.stz\\dalej", 0, false},  // ENOTDIR
      {"zunta\\staz.stz", ENOENT, false},
      {"zunta\\staz.stz", ENOTDIR, false},
      {"zunta\\staz.stz", EIO, false},
      {"zunta\\staz.stz", EACCES, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.fault));
    const fs::path path = resolvePath(t.dir, c.name);
    std::optional<fio::FaultScope> fault;
    if (c.fault) fault.emplace(fio::Fault{fio::kStat, path.string(), 0, c.fault});
    if (c.fault == EIO || c.fault == EACCES) {
      try {
        fileExists(t.dir, c.name);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(e.errnum(), c.fault);
        EXPECT_EQ(e.file(), path.string());
        EXPECT_EQ(e.cause(), causeOfErrno(c.fault));
      }
      EXPECT_THROW(pathExists(path), IoError);
    } else {
      EXPECT_EQ(fileExists(t.dir, c.name), c.found);
      EXPECT_EQ(pathExists(path), c.found);
    }
  }
}

TEST(Paths, Wildcards) {
  TempDir t;
  t.touch("XOPISY/a.K01");
  t.touch("XOPISY/b.k01");
  t.touch("XOPISY/c.k02");
  t.touch("KDR_5.DBF");
  t.touch("kdr_5.cdx");
  t.touch("kdr_50.dbf");
  t.touch("README");
  auto names = [](const std::vector<fs::path>& v) {
    std::string s;
    for (const auto& p : v) s += p.filename().string() + " ";
    return s;
  };
  EXPECT_EQ(names(findFiles(t.dir, "xopisy\\*.k01")), "a.K01 b.k01 ");
  EXPECT_EQ(names(findFiles(t.dir, "KDR_5.*")), "KDR_5.DBF kdr_5.cdx ");
  EXPECT_EQ(names(findFiles(t.dir, "*.*")).find("README") != std::string::npos, true);
  EXPECT_TRUE(matchWildcard("k?r_*.dbf", "KDR_50.DBF"));
  EXPECT_FALSE(matchWildcard("*.dbf", "a.cdx"));
}

TEST(Paths, NamesAndExtensions) {
  EXPECT_EQ(toSlashes("MODYFIK\\mervo.new"), "MODYFIK/mervo.new");
  EXPECT_EQ(joinPath("dane\\", "\\x.dbf"), "dane/x.dbf");
  EXPECT_EQ(joinPath("dane", "x.dbf"), "dane/x.dbf");
  EXPECT_EQ(joinPath("", "x.dbf"), "x.dbf");
  EXPECT_EQ(fileExtension("ZUNTA\\staz.stz"), ".stz");
  EXPECT_EQ(fileExtension("dir.d\\plik"), "");
  EXPECT_EQ(replaceExtension("a\\b.dbf", "cdx"), "a\\b.cdx");
  EXPECT_EQ(replaceExtension("b.dbf", ""), "b");
  EXPECT_EQ(defaultExtension("ZUNTA_pd", ".xpf"), "ZUNTA_pd.xpf");
  EXPECT_EQ(defaultExtension("a.mem", ".xpf"), "a.mem");
  EXPECT_EQ(fileBaseName("ZUNTA\\staz.stz"), "staz.stz");
  EXPECT_EQ(fileDirName("ZUNTA\\staz.stz"), "ZUNTA/");
  EXPECT_EQ(fileDirName("staz.stz"), "");
}
