#include "suite/earlier_file.hpp"

#include <cerrno>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "suite/services.hpp"

namespace suite {

EarlierFile::EarlierFile(std::string path) : path_(std::move(path)) {
  const std::string moved = aside();
  if (core::fio::rename(path_.c_str(), moved.c_str()) != 0) {
    if (errno == ENOENT) return;  // none, or another station took it
    throw core::IoError("take aside", path_, errno);
  }
  taken_ = true;
  // a move lost with the power leaves the file under its name: applied then
  // by the next try, as when it was never taken
  (void)core::fio::syncParent(path_);
}

EarlierFile::~EarlierFile() {
  if (!taken_) return;
  const std::string moved = aside();
  (void)core::fio::rename(moved.c_str(), path_.c_str());
}

std::string EarlierFile::text() {
  std::string bytes;
  if (core::fio::readAll(aside().c_str(), bytes) != 0) {
    const int err = errno;
    putBack();
    throw core::IoError("read", path_, err);
  }
  return bytes;
}

core::Value EarlierFile::array() {
  const std::string bytes = text();
  return parse([&] { return arrayFromBytes(bytes); });
}

void EarlierFile::refuse() {
  try {
    putBack();
  } catch (const core::Error&) {
    // it stays aside: refused all the same
  }
  throw core::FormatError("read", path_, "damaged");
}

void EarlierFile::applied() noexcept {
  if (!taken_) return;
  taken_ = false;
  const std::string moved = aside();
  (void)core::fio::unlink(moved.c_str());
}

void EarlierFile::putBack() {
  if (!taken_) return;
  const std::string moved = aside();
  if (core::fio::rename(moved.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    taken_ = false;
    throw core::IoError("put back", path_, err);
  }
  taken_ = false;
}

}  // namespace suite
