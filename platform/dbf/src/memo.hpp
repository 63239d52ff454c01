// The .dbt memo file (dBase III layout): 512-byte blocks, block 0 holds the
// next free block number; a text ends with two 0x1A bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbf {

class Memo {
public:
  static void create(const std::string& path);
  explicit Memo(std::string path);
  // Takes over fd, opened on path.
  Memo(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~Memo();
  Memo(const Memo&) = delete;
  Memo& operator=(const Memo&) = delete;

  // The longest text a memo holds.
  static constexpr std::size_t kMaxText = 16u << 20;
  // core::FormatError when the block lies beyond the end of the file or the
  // text has no end mark before the file's end, the header's next free block
  // (when that lies after the block) or kMaxText (nothing past is read).
  std::string read(std::uint32_t block);
  // Stores a text in new blocks at the end; gives its first block.
  // core::FormatError when the header's next free block lies beyond the end
  // of the file (a damaged header is never trusted to grow the file) or the
  // text is longer than kMaxText.
  std::uint32_t write(std::string_view text);
  void zap();

private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace dbf
