// Test packages: a temporary directory removed afterwards, archives made by
// the extractor program, and a complete package of every member the
// installer asks for.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "dbf/table.hpp"
#include "installer/files.hpp"
#include "installer/install.hpp"
#include "installer/package.hpp"
#include "vars/memfile.hpp"

namespace insttest {

namespace fs = std::filesystem;

// Builds test fixtures by going through real files: helpers write into a temporary directory, turn
// the files into an archive or a table, read the result back as a string, and let the directory
// vanish at scope exit. Those strings become the contents of the member list, which a caller packs
// into a package and passes on to be laid out as an installation medium. Each temporary directory
// belongs to one object, so a path taken from it is good only while that object lives.
class TempDir {
public:
  TempDir() {
    char t[] = "/tmp/zn_inst_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable local
    // array; path_ takes its own copy before the array goes.
    path_ = ::mkdtemp(t);
  }
  ~TempDir() {
    std::error_code ec;
    // Owner rights are put back on the top directory first, because a test that took them away
    // would otherwise block the removal. The error_code forms keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  // A copy would delete the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string dir() const { return path_.string() + "/"; }
  // Creates the directory as well as naming it, parents included; one that already exists is
  // simply returned.
  fs::path sub(const std::string& name) const {
    fs::create_directories(path_ / name);
    return path_ / name;
  }

private:
  fs::path path_;
};

inline void writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  // The unnamed stream is closed at the end of this statement, so the data can be read back as
  // soon as the function returns.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that can't be opened gives an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tar archive of the files (name -> content), made by the extractor program.
inline std::string makeArchive(const std::map<std::string, std::string>& files) {
  TempDir t;
  const fs::path src = t.sub("src");
  for (const auto& [name, data] : files) writeFile(src / name, data);
  const fs::path out = t.path() / "a.tar";
  // With -C the names are taken relative to src, so a member is stored as "exe/praxel.exe" without
  // the temporary path.
  std::vector<std::string> argv = {"bsdtar", "-c", "-f", out.string(), "-C", src.string()};
  for (const auto& [name, data] : files) argv.push_back(name);
  if (installer::runProgram(argv) != 0) throw std::runtime_error("bsdtar");
  return readFile(out);
}

// A ustar archive with one member of any name (for names the tool refuses).
inline std::string rawTar(const std::string& name, const std::string& data) {
  // Every replacement below swaps equal lengths, so the header stays 512 bytes. The name must fit
  // its 100-byte field.
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  h.replace(100, 7, "0000644");
  h.replace(108, 7, "0000000");
  h.replace(116, 7, "0000000");
  char size[12];
  // The size is eleven octal digits: 10 bytes of data give "00000000012".
  std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(data.size()));
  h.replace(124, 11, size);
  h.replace(136, 11, "00000000000");
  h[156] = '0';
  h.replace(257, 6, std::string("ustar\0", 6));
  h.replace(263, 2, "00");
  // The checksum is counted with its own field as eight spaces, and after all other fields are
  // set.
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char cs[8];
  std::snprintf(cs, sizeof cs, "%06o", sum);
  h.replace(148, 7, std::string(cs, 6) + '\0');
  std::string body = data;
  // Rounds up to whole blocks: 5 bytes become 512, 512 stay 512, and empty data adds none.
  body.resize((data.size() + 511) / 512 * 512, '\0');
  return h + body + std::string(1024, '\0');
}

inline std::string memImage(const std::vector<vars::MemVar>& v) { return vars::encodeMemFile(v); }

// The table catalogue with its first row's remark.
inline std::string catalogueImage(const std::string& uwagi) {
  TempDir t;
  const fs::path p = t.path() / "mervo.dbn";
  dbf::Table::create(p.string(), {{"BASE_NAME", 'C', 10, 0}, {"UWAGI", 'C', 20, 0}});
  {
    // The table is closed before readFile takes the file's image below.
    auto tab = dbf::Table::open(p.string(), dbf::Share::Exclusive);
    std::vector<char> rec(tab->recordLength());
    tab->blankRecord(rec.data());
    // Field numbers follow the order given to create: 0 is BASE_NAME, 1 is UWAGI.
    tab->putField(rec.data(), 0, core::Value(std::string("MAIN")));
    tab->putField(rec.data(), 1, core::Value(uwagi));
    tab->appendRecord(rec.data(), false);
    tab->close();
  }
  return readFile(p);
}

// Every member of an installation, update and executables-only run; the
// archives hold programs below "exe/", the table package the catalogue.
inline std::vector<installer::MemberSpec> fullMembers(const std::string& version = "26.04a") {
  using installer::MemberSpec;
  std::vector<MemberSpec> m;
  auto add = [&](const std::string& name, const std::string& data, const std::string& attrib = "") {
    // The prefix is part of the stored path, so fullMembersWithout needs it too.
    m.push_back({"_QVR_BAZ\\" + name, data, attrib, "20260415", "103000"});
  };
  auto mem = [&](const std::string& name) {
    // The variable holds the member's own name, which makes each of these images distinguishable.
    add(installer::FMEMORXPF(name), memImage({{"ZMIENNA", core::Value(name)}}));
  };
  add("PRAXEL.0", makeArchive({{"exe/praxel.exe", "launcher"}}));
  mem("PRAXEL.MEM");
  add("WARUNKI.INS", "Warunki instalacji");
  // Only VER_PRAXEL follows the version argument; VER_ZUNTA stays "26.04".
  add(installer::FMEMORXPF("VALDRIM.MEM"),
      memImage({{"VER_PRAXEL", core::Value(version)}, {"VER_ZUNTA", core::Value(std::string("26.04"))}}));
  add("WINRAR.EXE", "extractor");
  add("DEFAULT.SFX", "sfx");
  add(std::string(installer::kPrintUtility) + ".0", makeArchive({{"exe/qvrdos.exe", "dos print"}}));
  add(std::string(installer::kSecondUtility) + ".0", makeArchive({{"exe/qvrokn.exe", "second"}}));
  add("XBAZY", makeArchive({{"mervo.dbn", catalogueImage("Konwersja ok")}, {"main.cdx", "index"}}));
  add("DLL.0", makeArchive({{"exe/qvr.dll", "dll"}}));
  add("XFBIS.BAT", "@rem complete\r\n");
  add("XUBIS.BAT", "@rem update\r\n");
  add("XCBIS.BAT", "@rem executables\r\n");
  add("MODYFIK.0", makeArchive({{"modyfik/readme.txt", "upgrade files"}}));
  add("PRAXEL.DBC", "dbc");
  // Each stem gives three members: MERVO makes MERVO.0, holding exe/mervo.exe with the text
  // "program MERVO" and marked "R", then its memory file and MERVO.DBC.
  for (const char* stem : {"MERVO", "VORNA", "ZUNTA", "GORVASK", "LUNDAR", "ZUS", "VESKA", "FELD", "INST", "TRIVAN"}) {
    std::string lower = stem;
    for (auto& c : lower) c = static_cast<char>(std::tolower(c));
    add(std::string(stem) + ".0", makeArchive({{"exe/" + lower + ".exe", std::string("program ") + stem}}), "R");
    mem(std::string(stem) + ".MEM");
    add(std::string(stem) + ".DBC", "dbc");
  }
  for (const char* f : {"DRUK.DBC", "DANE_PLC.DBC", "PARAM_PL.DBC"}) add(f, "dbc");
  add("CZYTAJ.TXT", "czytaj");
  return m;
}

// fullMembers() less the member stored under path.
inline std::vector<installer::MemberSpec> fullMembersWithout(const std::string& path) {
  auto m = fullMembers();
  // The comparison is exact, case included; a path that matches nothing leaves the list complete.
  m.erase(std::remove_if(m.begin(), m.end(), [&](const installer::MemberSpec& x) { return x.path == path; }), m.end());
  return m;
}

// An installation medium: the package, the marker, fonts and the tool.
inline void makeMedium(const fs::path& dir, const std::string& package, const std::string& marker = "CD") {
  writeFile(dir / "VALDRIM.DAT", package);
  writeFile(dir / "dysk_1", marker);
  writeFile(dir / "fonty" / "firma.ttf", "font");
  writeFile(dir / "setup" / "glyfex.exe", "tool");
  writeFile(dir / "setup" / "GLYFEX.EXE.MANIFEST", "manifest");
}

// Files below dir matching a mask, recursively (names relative to dir).
inline std::vector<std::string> filesBelow(const fs::path& dir, const std::string& mask = "*") {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (core::matchWildcard(mask, e.path().filename().string()))
      out.push_back(e.path().lexically_relative(dir).string());
  // Directory iteration has no fixed order, so sorting lets callers compare the list directly.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace insttest
