// File helpers of the memory-file code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vars::detail {

// The whole file; core::IoError (op, naming the file) when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path, const char* op);
// Writes a temporary file beside the target, flushes it and renames it over
// the target, then flushes the directory. Keeps the old file's permissions.
// First removes what killed saves of the same file left (their temporary
// file names the process; see fileio.cpp).
void writeFileAtomic(const std::filesystem::path& path, std::string_view data, const char* op);

// An exclusive open-file-description lock on a lock file, held while alive.
class FileLock {
public:
  FileLock(const std::filesystem::path& lockPath, const char* op);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

private:
  int fd_ = -1;
};

}  // namespace vars::detail
