// A table with its index and memo file together: a sound set of the three
// files is damaged at the places the input gives, then opened, walked in
// every order, sought, read (memo texts too) and changed as the input says.
// Every failure must be a core::Error; nothing may crash, read out of bounds
// or grow a file without bound.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "zntest/expr_runtime.hpp"

namespace {

// The scratch directory, in memory where the system has one, removed when
// the process ends.
struct Scratch {
  std::string path;
  Scratch() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path root = std::filesystem::is_directory(shm, ec) && ::access("/dev/shm", W_OK) == 0
                                           ? shm
                                           : std::filesystem::temp_directory_path();
    path = (root / "zn_area_fuzz_XXXXXX").string();
    if (!::mkdtemp(path.data())) std::abort();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& dir() {
  static const Scratch s;
  return s.path;
}

std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void spit(const std::string& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

using Runtime = zntest::ExprRuntime;

const char* const kExt[3] = {".dbf", ".cdx", ".dbt"};

// The sound files, made once.
const std::vector<std::string>& base() {
  static const std::vector<std::string> files = [] {
    const std::string p = dir() + "/base.dbf";
    dbf::Table::create(p, {{"KOD", 'C', 6, 0}, {"NAZW", 'C', 12, 0}, {"KWOTA", 'N', 8, 2}, {"UWAGI", 'M', 10, 0}});
    {
      Runtime rt;
      dbf::Area& a = rt.ws.open(p, "", dbf::Share::Exclusive);
      for (int i = 0; i < 40; ++i) {
        a.appendBlank();
        a.put("KOD", core::Value(std::to_string(1000 + (i * 37) % 97)));
        a.put("NAZW", core::Value(std::string("nazw") + static_cast<char>('a' + i % 26)));
        a.put("KWOTA", core::Value(i * 1.5));
        if (i % 3 == 0) a.put("UWAGI", core::Value(std::string(static_cast<std::size_t>(20 + i * 30), 'u')));
        if (i % 7 == 0) a.deleteRecord();
      }
      a.indexOn("KOD", "KOD");
      a.indexOn("NAZW", "UPPER(NAZW)+KOD", "KWOTA > 3");
      rt.ws.closeAll();
    }
    std::vector<std::string> out;
    for (const char* e : kExt) out.push_back(slurp(dir() + "/base" + e));
    return out;
  }();
  return files;
}

void exercise(Runtime& rt, const std::string& p, const std::uint8_t* ops, std::size_t n) {
  dbf::Area& a = rt.ws.open(p, "", (n > 0 && ops[0] & 1) ? dbf::Share::Exclusive : dbf::Share::Shared);
  core::Value v;
  auto readAll = [&] {
    for (int f = 1; f <= a.fieldCount(); ++f) a.get(f, v);
  };
  for (int order = 0; order <= a.orderCount(); ++order) {
    a.setOrder(order);
    int steps = 0;
    for (a.goTop(); !a.eof() && steps < 100; a.skip(), ++steps) {
      try {
        readAll();
      } catch (const core::Error&) {
      }
    }
    a.keyCount();
  }
  int rewrites = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint8_t op = ops[i];
    try {
      switch (op % 8) {
        case 0: a.setOrder(op / 8 % 3); break;
        case 1: a.seek(core::Value(std::to_string(1000 + op))); break;
        case 2: a.goTo(op / 8); readAll(); break;
        case 3:
          a.lock();
          a.appendBlank();
          a.put("KOD", core::Value(std::to_string(op)));
          a.put("UWAGI", core::Value(std::string(op, 'x')));
          a.commit();
          break;
        case 4:
          if (a.lock()) {
            a.put("NAZW", core::Value(std::string(op % 5 + 1, 'n')));
            a.put("UWAGI", core::Value(std::string("memo")));
            a.commit();
          }
          break;
        case 5:
          if (a.lock()) a.deleteRecord();
          break;
        case 6: a.skip(op % 2 ? 5 : -5); break;
        case 7:
          // rewrites every file: a few per input keep the run fast
          if (++rewrites > 2) break;
          if (a.table().exclusive()) a.pack();
          else a.reindex();
          break;
      }
    } catch (const core::Error&) {
    }
  }
  a.unlockAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& sound = base();
  // Input: a patch count, patches of (file, 3-byte offset, byte), then operations.
  std::vector<std::string> files = sound;
  std::size_t at = 0;
  const std::size_t patches = size > 0 ? data[at++] % 32 : 0;
  for (std::size_t i = 0; i < patches && at + 5 <= size; ++i, at += 5) {
    std::string& f = files[data[at] % 3];
    if (f.empty()) continue;
    const std::size_t off = (static_cast<std::size_t>(data[at + 1]) | (static_cast<std::size_t>(data[at + 2]) << 8) |
                             (static_cast<std::size_t>(data[at + 3]) << 16)) % f.size();
    f[off] = static_cast<char>(data[at + 4]);
  }
  const std::string p = dir() + "/t.dbf";
  for (int i = 0; i < 3; ++i) spit(dir() + "/t" + kExt[i], files[static_cast<std::size_t>(i)]);
  {
    // one runtime for the run; each input closes what it opened
    static Runtime rt;
    try {
      exercise(rt, p, data + at, size - at);
    } catch (const core::Error&) {
    }
    try {
      rt.ws.closeAll();
    } catch (const core::Error&) {
    }
  }
  // Nothing grew without bound.
  for (const char* e : kExt) {
    struct stat st {};
    if (::stat((dir() + "/t" + e).c_str(), &st) == 0 && st.st_size > (std::int64_t{64} << 20)) std::abort();
  }
  return 0;
}

