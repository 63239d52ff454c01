// Opens an index file made of arbitrary bytes, walks, seeks and changes it.
// Every failure must be a core::Error; nothing may crash or read out of bounds.
// After a reset, rebuilding the tags must always give a valid file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../src/impl.hpp"

namespace {

void rebuild_all(idx::IndexFile& f, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < f.tag_count(); ++i) {
    idx::Tag t = f.tag(i);
    idx::BulkKeys keys(t.key_length());
    std::string key(t.key_length(), 'k');
    for (std::uint32_t r = 1; r <= 300; ++r) {
      key[r % key.size()] = static_cast<char>(data[r % size]);
      keys.add(key, r);
    }
    t.build(keys);
    t.insert(key, 1000);
  }
  f.validate();
}

void exercise(const std::string& path, const std::uint8_t* data, std::size_t size) {
  idx::OpenOptions o;
  o.mode = idx::OpenMode::Exclusive;
  o.cache_pages = 64;
  o.open_timeout_ms = 0;
  o.allow_damaged = (size & 1) != 0;
  auto f = idx::IndexFile::open(path, o);
  try {
    f->validate();
  } catch (const core::Error&) {
  }
  std::size_t n = f->tag_count();
  for (std::size_t i = 0; i < n; ++i) {
    idx::Tag t = f->tag(i);
    try {
      t.info();
    } catch (const core::Error&) {
    }
    std::size_t klen = t.key_length();
    std::string key(klen, ' ');
    for (std::size_t k = 0; k < klen && k < size; ++k) key[k] = static_cast<char>(data[(k * 7) % size]);
    idx::Cursor c;
    try {
      int steps = 0;
      for (bool ok = t.first(c); ok && steps < 5000; ok = t.next(c)) ++steps;
    } catch (const core::Error&) {
    }
    try {
      int steps = 0;
      for (bool ok = t.last(c); ok && steps < 5000; ok = t.prev(c)) ++steps;
    } catch (const core::Error&) {
    }
    try {
      t.seek(c, key.substr(0, 1 + key.size() / 2), true);
      t.seek_last(c, key.substr(0, 1));
      t.count_range(key.substr(0, 1), key);
    } catch (const core::Error&) {
    }
    try {
      for (std::uint32_t r = 1; r < 40; ++r) {
        key[r % klen] = static_cast<char>(r);
        t.insert(key, r);
        if (r % 3 == 0) t.erase(key, r - 1);
      }
      f->validate();
    } catch (const core::Error&) {
    }
  }
  bool was_reset = false;
  try {
    f->reset();
    was_reset = true;
  } catch (const core::Error&) {
  }
  if (was_reset && size > 0) {
    try {
      rebuild_all(*f, data, size);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "rebuild after reset failed: %s\n", e.what());
      __builtin_trap();
    }
  }
  f->close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * idx::kPage) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  // Mostly seal every page so that the structure checks behind the checksum get exercised.
  if (size > 0 && (data[size - 1] & 1) == 0) {
    for (std::size_t off = 0; off + idx::kPage <= bytes.size(); off += idx::kPage) idx::seal_page(bytes.data() + off);
  }
  std::string path = "/tmp/zn_index_fuzz_" + std::to_string(::getpid()) + ".cdx";
  if (FILE* fp = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
  } else {
    return 0;
  }
  try {
    exercise(path, bytes.data(), bytes.size());
  } catch (const idx::LockError&) {
    __builtin_trap();  // nobody else holds the file
  } catch (const core::Error&) {
  }
  std::remove(path.c_str());
  return 0;
}
