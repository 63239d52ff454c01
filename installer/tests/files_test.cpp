// The file services: errors, retries, the restart batch, clean-ups, the
// guard, the base files, fonts and the archive extractor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/file_io.hpp"
#include "suite/runtime.hpp"
#include "testpkg.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace installer;
using namespace insttest;

// Gives an empty string when nothing was logged, so a test can expect "" for a run without
// messages and back() is not called on an empty log.
std::string lastMessage(const Operator& op) { return op.log().empty() ? std::string() : op.log().back(); }

TEST(Files, RestartBatch) {
  EXPECT_EQ(restartBatch("", ""), "@$sh.exe\r\n@rem Prosze nie modyfikowac tego pliku\r\n");
  // The two fixed lines with their CR LF ends: 10 bytes for the first and 40 for the remark.
  EXPECT_EQ(restartBatch("", "").size(), 50u);
  // A path with a drive needs two steps, CD to the folder without its last backslash and then the
  // drive letter alone. The del line uses the path as given, backslash included.
  EXPECT_EQ(restartBatch("C:\\PROG\\", "A:"),
            "@$sh.exe\r\n@CD C:\\PROG\r\n@C:\r\n@$sh.exe second A:\r\n@del C:\\PROG\\$sh.exe\r\n"
            "@rem Prosze nie modyfikowac tego pliku\r\n");
  // Without a drive there is no drive line. The del line joins folder and program name as they
  // come, so a folder passed without its closing backslash gives \PROG$sh.exe.
  EXPECT_EQ(restartBatch("\\PROG", "A:\\"),
            "@$sh.exe\r\n@CD \\PROG\r\n@$sh.exe second A:\\\r\n@del \\PROG$sh.exe\r\n"
            "@rem Prosze nie modyfikowac tego pliku\r\n");
  TempDir t;
  Operator op;
  ASSERT_TRUE(ZMODYFIKUJ_BATCHA(op, "/prog/", t.path().string()));
  EXPECT_EQ(readFile(resolveName(t.dir(), "DORVEL.bat")), restartBatch("/prog/", t.path().string()));
  EXPECT_FALSE(ZMODYFIKUJ_BATCHA(op, "", (t.path() / "missing").string()));
  EXPECT_EQ(lastMessage(op), "Wysta`pil` bl`a`d podczas zapisu danych na dyskietke`.");
}

TEST(Files, ErrorNumbersAndDescriptions) {
  struct Case {
    int err, dos;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5}, {EBADF, 6},
               {ENOMEM, 8}, {EROFS, 19},  {EIO, 29},   {EBUSY, 32}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(dosError(c.err), c.dos) << c.err;
  // The description shows the file name in capitals, whatever case the caller passed.
  EXPECT_EQ(blad_ferror(2, "a.txt"), (Lines{"Brak pliku ", "A.TXT"}));
  EXPECT_EQ(blad_ferror(32, "a.txt"), (Lines{"Plik A.TXT", "czasowo zablokowany."}));
  EXPECT_EQ(blad_ferror(4, "x").size(), 7u);
  EXPECT_EQ(blad_ferror(0, "x"), (Lines{"Brak szczego`l`owego opisu."}));
  // A number without a description of its own, here 77, gets the same text as 0.
  EXPECT_EQ(blad_ferror(77, "x"), (Lines{"Brak szczego`l`owego opisu."}));
  EXPECT_EQ(dosErrorText(0), "Bl`a`d DOS-a nr 0");
  // The limit is 33 characters. A name of 34 loses its first four and gets "..." in front, so 3 +
  // 30 makes 33 again; the leading 'b' shows that the end of the name is what stays.
  const std::string p33(33, 'a'), p34 = "b" + std::string(33, 'a');
  EXPECT_EQ(displayName(p33), p33);
  EXPECT_EQ(displayName(p34), "..." + std::string(30, 'a'));
}

TEST(Files, CreationWithRetry) {
  TempDir t;
  Operator op;
  const fs::path file = t.path() / "later" / "_inst.bat";
  std::vector<std::string> asked;
  // The script goes by the number of questions so far. The folder "later" does not exist, so the
  // first attempt fails; it is made only at the third question, just before the answer 2 asks for
  // another attempt, which then succeeds.
  op.answer = [&](std::string_view q, const Lines&) {
    asked.emplace_back(q);
    if (asked.size() == 1) return 1;  // the description
    if (asked.size() == 2) return 0;  // its OK box
    fs::create_directories(file.parent_path());
    return 2;  // again
  };
  // SHARECREATE returns false when the file was written, so EXPECT_FALSE stands for success here.
  EXPECT_FALSE(SHARECREATE(op, file, "@winrar.exe x -o+ $K.RAR >rap.txt"));
  EXPECT_EQ(readFile(file), "@winrar.exe x -o+ $K.RAR >rap.txt");
  ASSERT_EQ(asked.size(), 3u);
  // The second question is the box with the description, titled with the DOS number: the missing
  // folder gives ENOENT, which maps to 2.
  EXPECT_EQ(asked[1], "Bl`a`d DOS-a nr 2");
  // an empty text: an empty file
  EXPECT_FALSE(SHARECREATE(op, file, ""));
  EXPECT_EQ(readFile(file), "");
  // giving up leaves the run
  op.answer = [](std::string_view, const Lines&) { return 3; };
  EXPECT_THROW(SHARECREATE(op, t.path() / "none" / "x.bat", "x"), BreakOff);
  // With no answer callback there is nobody to ask, and the failure must end in BreakOff just as
  // giving up does.
  op.answer = {};
  EXPECT_THROW(SHARECREATE(op, t.path() / "none" / "x.bat", "x"), BreakOff);
}

TEST(Files, IndexAndSemaphoreCleanUp) {
  TempDir t, outside;
  const fs::path root = t.sub("firma");
  // The masks ignore case and must match the whole extension: main.cdx, deep.CDX, lock.sem and
  // x.Sem go at any depth, while MAIN.CDX2 stays.
  for (const char* f : {"main.cdx", "MAIN.CDX2", "a/b/c/deep.CDX", "a/lock.sem", "a/keep.dbf", "a/b/x.Sem", "keep.txt"})
    writeFile(root / f, "x");
  writeFile(outside.path() / "foreign.cdx", "x");
  // The link leads out of the tree. The clean-up must not follow it, or it would delete index
  // files of a folder that is not the suite's.
  fs::create_directory_symlink(outside.path(), root / "link");
  WYWAL_CDX(root.string() + "/");
  // Folders are listed too: a/b and a/b/c remain although their only files were deleted, and the
  // link itself is kept.
  EXPECT_EQ(filesBelow(root), (std::vector<std::string>{"MAIN.CDX2", "a", "a/b", "a/b/c", "a/keep.dbf", "keep.txt",
                                                        "link"}));
  EXPECT_TRUE(fs::exists(outside.path() / "foreign.cdx"));
  // a folder emptied by mask; a missing one is no fault
  writeFile(root / "pit" / "a.txt", "x");
  writeFile(root / "pit" / "b.dat", "x");
  DELFILE(root / "pit", "*.txt");
  EXPECT_EQ(filesBelow(root / "pit"), (std::vector<std::string>{"b.dat"}));
  DELFILE(root / "none", "*.*");
}

TEST(Files, UpdateGuard) {
  // The mark in the catalogue is compared with its case, but blanks at its end do not count.
  struct Case {
    std::string uwagi;
    bool ok;
  } cases[] = {{"Konwersja ok", true}, {"Konwersja ok   ", true}, {"konwersja OK", false}, {"", false}};
  for (const auto& c : cases) {
    TempDir t;
    writeFile(t.path() / "mervo.dbn", catalogueImage(c.uwagi));
    Operator op;
    EXPECT_EQ(SPR_CZY_MOZNA(op, t.dir(), "Tarn-Qvr"), c.ok) << c.uwagi;
    if (!c.ok) {
      EXPECT_EQ(lastMessage(op), "Zainstalowana wersja systemu \"VALDRIM\" / jest zbyt stara aby uruchomic` to "
                                 "uaktualnienie. / Konieczne jest zainstalowanie wersji pos`redniej. / Prosze` "
                                 "skontaktowac` sie` z firma` \"Tarn-Qvr\"");
    }
  }
  TempDir none;
  Operator op;
  // A missing catalogue is refused with another message than one that is too old, so the operator
  // can tell the two apart.
  EXPECT_FALSE(SPR_CZY_MOZNA(op, none.dir()));
  EXPECT_EQ(lastMessage(op), "Brak mox`liwos`ci otwarcia pliku mervo.dbn / Instalacja zostanie przerwana.");
}

TEST(Files, UpdateGuardWhileAnotherWorkstationHasTheCatalogueOpen) {
  TempDir t;
  writeFile(t.path() / "mervo.dbn", catalogueImage("Konwersja ok"));
  const std::string file = (t.path() / "mervo.dbn").string();
  // Declared outside the callback so that the table stays open between two commands: 'o' opens it,
  // 'c' closes it.
  std::unique_ptr<dbf::Table> held;
  zntest::ChildStation other([&] {
    return zntest::ChildStation::Answer([&](char c) {
      if (c == 'o') held = dbf::Table::open(file, dbf::Share::Shared);
      if (c == 'c') held.reset();
      return 'y';
    });
  });
  ASSERT_TRUE(other.ask('o'));
  Operator op;
  // The other side opened the table as shared, and the guard still refuses: any other user of the
  // catalogue is enough to stop an update.
  EXPECT_FALSE(SPR_CZY_MOZNA(op, t.dir()));
  EXPECT_EQ(lastMessage(op), "Brak mox`liwos`ci otwarcia pliku mervo.dbn / Instalacja zostanie przerwana.");
  ASSERT_TRUE(other.ask('c'));
  // The same folder passes once the table is closed, so the refusal left nothing behind that would
  // block the next attempt.
  EXPECT_TRUE(SPR_CZY_MOZNA(op, t.dir()));
}

// A program of the suite keeps no table open between options: its entry in
// the workstation registry tells that it works on the suite.
TEST(Files, UpdateGuardWhileAWorkstationWorksOnTheSuite) {
  TempDir t;
  writeFile(t.path() / "mervo.dbn", catalogueImage("Konwersja ok"));
  {
    zntest::ChildStation station([&] {
      suite::RuntimeOptions o;
      o.root = t.path();
      o.settingsDir = t.path();
      auto rt = std::make_shared<suite::Runtime>(o);
      rt->NET_INI_("MERVO", false);
      // The callback holds the shared pointer, which keeps the runtime alive after this function
      // returns; without it the runtime would be gone before the guard is tried.
      return zntest::ChildStation::Answer([rt](char) { return 'y'; });
    });
    // The letter does not matter, since each gets 'y'. The answer shows that the runtime has been
    // set up before the guard runs.
    ASSERT_TRUE(station.ask('r'));
    Operator op;
    EXPECT_FALSE(SPR_CZY_MOZNA(op, t.dir()));
    EXPECT_EQ(lastMessage(op), "Brak mox`liwos`ci otwarcia pliku mervo.dbn / Instalacja zostanie przerwana.");
  }
  Operator op;
  EXPECT_TRUE(SPR_CZY_MOZNA(op, t.dir()));
}

TEST(Files, BaseFileCopy) {
  // "K" takes the memory files and read.txt, "U" only read.txt. The copies get lower-case names,
  // A.XPF.OLD counts as a memory file, and notes.txt and the archive are left behind in both
  // cases.
  struct Case {
    const char* kind;
    std::vector<std::string> copied;
  } cases[] = {{"K", {"a.xpf.old", "praxel.xpf", "read.txt", "zunta.xpf"}}, {"U", {"read.txt"}}};
  for (const auto& c : cases) {
    TempDir t;
    const fs::path from = t.sub("_qvr_baz"), to = t.sub("prog");
    for (const char* f : {"PRAXEL.XPF", "zunta.xpf", "READ.TXT", "notes.txt", "A.XPF.OLD", "$K.rar"})
      writeFile(from / f, f);
    Operator op;
    EXPECT_TRUE(INSTALUJ(op, c.kind, from.string(), to.string()));
    EXPECT_EQ(filesBelow(to), c.copied) << c.kind;
  }
  TempDir empty;
  Operator op;
  // A source folder with nothing to copy is a success, not a fault.
  EXPECT_TRUE(INSTALUJ(op, "K", empty.sub("a").string(), empty.sub("b").string()));
  EXPECT_TRUE(filesBelow(empty.path() / "b").empty());
}

TEST(Files, Fonts) {
  const std::string tail = " / Fonty firmowe nie be`da` poprawnie obsl`ux`one!";
  struct Case {
    const char* name;
    std::vector<std::string> medium;
    bool ok;
    std::string message;
  } cases[] = {
      {"all", {"fonty/a.ttf", "fonty/b.ttf", "setup/glyfex.exe", "setup/GLYFEX.EXE.MANIFEST"}, true, ""},
      {"no fonts", {"fonty/readme", "setup/glyfex.exe"}, false, "Brak fonto`w z`ro`dl`owych w katalogu FONTY." + tail},
      {"no tool", {"fonty/a.ttf", "setup/GLYFEX.EXE.MANIFEST"}, false, "Brak pliku GLYFEX.EXE w katalogu instalacyjnym." + tail},
      {"no manifest", {"fonty/a.ttf", "setup/glyfex.exe"}, false,
       "Brak pliku GLYFEX.EXE.MANIFEST w katalogu instalacyjnym." + tail},
  };
  for (const auto& c : cases) {
    TempDir t;
    const fs::path medium = t.sub("cd"), prog = t.sub("prog");
    for (const auto& f : c.medium) writeFile(medium / f, "new " + f);
    writeFile(prog / "fonty" / "a.ttf", "old");
    writeFile(prog / "exe" / "glyfex.exe", "old tool");
    // The installed tool is read-only, and the copy must replace it all the same.
    fs::permissions(prog / "exe" / "glyfex.exe", fs::perms::owner_read);
    Operator op;
    EXPECT_EQ(KOP_FONTY(op, medium.string(), prog.string() + "/"), c.ok) << c.name;
    EXPECT_EQ(lastMessage(op), c.message) << c.name;
    // The steps run in the order fonts, tool, manifest. Without fonts the run stops before the
    // tool, but a missing manifest is noticed only after the tool was copied, so that case fails
    // and still leaves the new tool.
    const bool toolCopied = std::find(c.medium.begin(), c.medium.end(), "setup/glyfex.exe") != c.medium.end() &&
                            std::string(c.name) != "no fonts";
    EXPECT_EQ(readFile(prog / "exe" / "glyfex.exe"), toolCopied ? "new setup/glyfex.exe" : "old tool") << c.name;
    if (std::string(c.name) == "all") {
      EXPECT_EQ(readFile(prog / "fonty" / "a.ttf"), "new fonty/a.ttf");
      EXPECT_EQ(readFile(prog / "exe" / "glyfex.exe.manifest"), "new setup/GLYFEX.EXE.MANIFEST");
    }
  }
}

TEST(Files, VersionAndCleanUp) {
  TempDir t;
  writeFile(t.path() / "v.xpf", memImage({{"VER_PRAXEL", core::Value(std::string("18.04a"))}}));
  EXPECT_EQ(CZYT_WERSJA(t.path() / "v.xpf"), "18.04a");
  EXPECT_EQ(CZYT_WERSJA(t.path() / "none.xpf"), "");
  writeFile(t.path() / "bad.xpf", "not a memory file");
  // A file that is not a memory file gives an empty version, like a missing one, and must not
  // throw.
  EXPECT_EQ(CZYT_WERSJA(t.path() / "bad.xpf"), "");
  const fs::path prog = t.sub("prog");
  for (const char* f : {"_TMP_QVR.DBF", "bis.bat", "winrar.exe", "default.sfx", "$dp.rar", "keep.dbf",
                        "_qvr_baz/x/y.txt", "modyfik/a.dbf"})
    writeFile(prog / f, "x");
  POSPRZATAJ((prog / "_qvr_baz").string(), prog.string());
  // The staging folder is emptied but stays itself, while modyfik goes with its contents.
  EXPECT_EQ(filesBelow(prog), (std::vector<std::string>{"_qvr_baz", "keep.dbf"}));
  // An empty staging path is accepted, and a second clean-up of the same folder removes nothing
  // more.
  POSPRZATAJ("", prog.string());
  EXPECT_EQ(filesBelow(prog), (std::vector<std::string>{"_qvr_baz", "keep.dbf"}));
}

TEST(Files, ArchivesAreUnpackedWithTheirNamesChecked) {
  TempDir t;
  const fs::path target = t.sub("prog");
  writeFile(t.path() / "good.rar", makeArchive({{"exe/zunta.exe", "zunta"}, {"opisy/a.txt", "a"}}));
  // Unpacked as written, this name would land beside the target folder, which is where the check
  // for evil.txt looks.
  writeFile(t.path() / "up.rar", rawTar("../evil.txt", "evil"));
  writeFile(t.path() / "abs.rar", rawTar("/tmp/zn_inst_abs_evil.txt", "evil"));
  writeFile(t.path() / "junk.rar", "not an archive");
  Operator op;
  Extractor ex;
  EXPECT_TRUE(unpackArchive(op, ex, t.path() / "good.rar", target));
  EXPECT_EQ(readFile(target / "exe" / "zunta.exe"), "zunta");
  for (const char* a : {"up.rar", "abs.rar", "junk.rar", "missing.rar"}) {
    EXPECT_FALSE(unpackArchive(op, ex, t.path() / a, target)) << a;
  }
  EXPECT_FALSE(fs::exists(t.path() / "evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/zn_inst_abs_evil.txt"));
  // no extractor program
  Extractor none{"zn-no-such-extractor"};
  EXPECT_FALSE(unpackArchive(op, none, t.path() / "good.rar", target));
  EXPECT_EQ(lastMessage(op), "Bl`a`d rozpakowywania archiwum \"good.rar\".");
}

// An archive that cannot be unpacked on a full disk says the disk is full.
TEST(Files, AnArchiveNotUnpackedOnAFullDiskSaysSo) {
  TempDir t;
  const fs::path target = t.sub("prog");
  // lists its member, then fails to write it
  const fs::path stub = t.path() / "stub-extractor";
  // Called with -t the stub names one member and succeeds; called in any other way it fails
  // without writing anything.
  writeFile(stub, "#!/bin/sh\ncase \"$1\" in -t) echo a.txt; exit 0;; esac\nexit 1\n");
  fs::permissions(stub, fs::perms::owner_all);
  writeFile(t.path() / "$K.rar", "archive");
  Operator op;
  const Extractor ex{stub.string()};
  // First without the fault: the same failure with room on the disk must not blame the disk.
  EXPECT_FALSE(unpackArchive(op, ex, t.path() / "$K.rar", target));
  EXPECT_EQ(lastMessage(op), "Bl`a`d rozpakowywania archiwum \"$K.rar\".");
  {
    // The stub writes nothing itself, so the full disk can only show in a write the installer
    // makes below the target.
    core::fio::FaultScope full({core::fio::kWrite, target.string() + "/*", 0, ENOSPC});
    EXPECT_FALSE(unpackArchive(op, ex, t.path() / "$K.rar", target));
  }
  EXPECT_EQ(lastMessage(op), "Bl`a`d rozpakowywania archiwum \"$K.rar\". / Brak miejsca na dysku w katalogu " +
                                 target.string() + " !");
  // Whatever was written to find that out must not stay in the target.
  EXPECT_TRUE(fs::is_empty(target));
}

TEST(Files, PackageBatchRun) {
  TempDir t;
  const fs::path staging = t.sub("prog/_qvr_baz"), prog = t.path() / "prog", rob = t.sub("tmp");
  writeFile(staging / "$K.rar", makeArchive({{"exe/zunta.exe", "zunta"}}));
  writeFile(rob / "a.txt", "x");
  Operator op;
  Extractor ex;
  // no batch: the message, the clean-up and the end of the run
  EXPECT_THROW(RUN_PRG(op, ex, staging.string(), prog.string() + "/", rob.string(), "bis", "", "", false, {"$K.rar"}),
               BreakOff);
  EXPECT_EQ(lastMessage(op), "Brak zbioru \"bis\" na dyskietce instalacyjnej!");
  EXPECT_FALSE(fs::exists(rob));
  writeFile(staging / "bis.bat", "@rem");
  // With an empty work directory there is none to remove, and the run returns normally.
  RUN_PRG(op, ex, staging.string(), prog.string() + "/", "", "bis", "", "", false, {"$K.rar"});
  EXPECT_EQ(readFile(prog / "exe" / "zunta.exe"), "zunta");
  EXPECT_EQ(readFile(prog / "bis.bat"), "@rem");
  // an archive that does not unpack is a failure
  EXPECT_THROW(RUN_PRG(op, ex, staging.string(), prog.string() + "/", "", "bis", "", "", false, {"$P.rar"}), BreakOff);
  // an extractor that cannot be started: the batch's shell did not run
  writeFile(rob / "a.txt", "x");
  EXPECT_THROW(RUN_PRG(op, Extractor{"zn-no-such-extractor"}, staging.string(), prog.string() + "/", rob.string(), "bis",
                       "", "", false, {"$K.rar"}),
               BreakOff);
  // An extractor that does not start has its own message, apart from that of an archive that fails
  // to unpack.
  EXPECT_EQ(lastMessage(op), "Bl`a`d RunShell'a.Powto`rz instalacje` !");
  EXPECT_FALSE(fs::exists(rob));
}

}  // namespace
