// Feeds arbitrary bytes to the table reader as a DBF file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "dbf/table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/zn_dbf_fuzz_" + std::to_string(::getpid()) + ".dbf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  try {
    auto t = dbf::Table::open(path, dbf::Share::Shared);
    std::vector<char> rec(t->recordLength());
    core::Value v;
    const std::uint32_t n = std::min<std::uint32_t>(t->recordCount(), 64);
    for (std::uint32_t r = 1; r <= n; ++r) {
      if (!t->readRecord(r, rec.data())) break;
      for (std::size_t i = 0; i < t->fields().size(); ++i) t->getField(rec.data(), static_cast<int>(i), v);
    }
  } catch (const core::Error&) {
  }
  ::unlink(path.c_str());
  ::unlink((path.substr(0, path.size() - 4) + ".dbt").c_str());
  return 0;
}
