#include "print/device.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#include "core/error.hpp"
#include "core/file_io.hpp"

namespace print {

core::CodePage codePageOf(int p_pol) {
  switch (p_pol) {
    case 1: return core::CodePage::Mazovia;
    case 2: return core::CodePage::Cp852;
    default: return core::CodePage::Plain;
  }
}

FrameChars FrameChars::of(bool graphic) {
  if (graphic)
    return {"\xC4", "\xB3", "\xDA", "\xBF", "\xC0", "\xD9", "\xC2", "\xC1", "\xC3", "\xB4", "\xC5"};
  return {"-", "|", "/", "\\", "\\", "/", "-", "-", "|", "|", "+"};
}

Converter::Converter(core::CodePage cp, std::vector<std::string> sequences) : cp_(cp) {
  for (auto& s : sequences)
    if (!s.empty()) seq_.push_back(std::move(s));
  std::sort(seq_.begin(), seq_.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  seq_.erase(std::unique(seq_.begin(), seq_.end()), seq_.end());
}

std::size_t Converter::sequenceAt(std::string_view s, std::size_t i) const {
  for (const auto& q : seq_)
    if (s.compare(i, q.size(), q) == 0) return q.size();
  return 0;
}

std::string Converter::operator()(std::string_view stored) const {
  if (seq_.empty()) return core::P_(stored, cp_);
  std::string out;
  std::size_t plain = 0, i = 0;
  while (i < stored.size()) {
    if (std::size_t n = sequenceAt(stored, i)) {
      out += core::P_(stored.substr(plain, i - plain), cp_);
      out.append(stored.substr(i, n));
      i += n;
      plain = i;
    } else {
      ++i;
    }
  }
  out += core::P_(stored.substr(plain), cp_);
  return out;
}

std::string Converter::strip(std::string_view stored) const {
  if (seq_.empty()) return std::string(stored);
  std::string out;
  for (std::size_t i = 0; i < stored.size();) {
    if (std::size_t n = sequenceAt(stored, i)) {
      i += n;
    } else {
      out += stored[i++];
    }
  }
  return out;
}

std::size_t Converter::visibleWidth(std::string_view stored) const { return core::displayWidth(strip(stored)); }

namespace {

// Why a file could not be written, for the clerk.
const char* reasonText(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return "Katalog pliku nie istnieje.";
    case EACCES:
    case EPERM: return "Brak uprawnien` do zapisu pliku.";
    case EROFS: return "Pro`ba zapisu na dysk zabezpieczony przed zapisem.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Brak miejsca na dysku.";
    case EISDIR: return "Podana nazwa jest nazwa` katalogu.";
    case ENAMETOOLONG: return "Za dl`uga nazwa pliku.";
    default: return "Nierozpoznany bl`a`d zapisu pliku.";
  }
}

// A failure whose text is already the clerk's.
[[noreturn]] void told(const char* op, std::string text, std::string file = {}) {
  core::IoError e(op, std::move(text));
  e.setCause(core::Cause::Told);
  if (!file.empty()) e.setFile(std::move(file));
  throw e;
}

// The file's name and the reason, one line each.
[[noreturn]] void fileError(const char* op, const std::filesystem::path& file, int err) {
  told(op, "Nie mox`na zapisac` pliku " + file.string() + " !\n" + reasonText(err), file.string());
}

}  // namespace

Device::Device(DeviceOptions opt) : opt_(std::move(opt)) {
  if (opt_.target == Target::File) {
    if (opt_.file.empty()) told("DEV_OPEN", "Nie podano nazwy pliku wydruku !");
    // The file is made sure of at once, but emptied only by the first byte
    // printed: a printout with nothing in it leaves no empty file behind and
    // an earlier file of that name as it was.
    file_ = core::fio::open(opt_.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file_ >= 0) {
      created_ = true;
    } else if (errno == EEXIST) {
      file_ = core::fio::open(opt_.file.c_str(), O_WRONLY | O_CLOEXEC);
      emptyFirst_ = true;
    }
    if (file_ < 0) fileError("DEV_OPEN", opt_.file, errno);
  } else if (opt_.target == Target::Screen) {
    screen_.emplace_back();
  } else if (opt_.target != Target::Printer) {
    told("DEV_OPEN", "Nie wybrano urza`dzenia wydruku !");
  }
}

Device::~Device() {
  if (file_ >= 0) {
    flushFile();
    core::fio::close(file_);
    dropUnwritten();
  }
}

// A file this device created and never wrote to is taken away again.
void Device::dropUnwritten() {
  if (created_ && !written_) core::fio::unlink(opt_.file.c_str());
  created_ = false;
}

// Writes the bytes held for the file; errno on failure (the bytes are
// dropped all the same: the failure is told, nothing is written twice).
bool Device::flushFile() {
  const bool ok = core::fio::writeFull(file_, buf_.data(), buf_.size()) == 0;
  const int err = errno;
  buf_.clear();
  errno = err;
  return ok;
}

void Device::put(std::string_view bytes) {
  if (closed_) told("DEV_LINIA", "Urza`dzenie wydruku jest jux` zamknie`te !");
  if (bytes.empty()) return;
  if (emptyFirst_) {
    // the earlier file of that name gives way to this printout (a device
    // such as a terminal has nothing to empty)
    struct stat st {};
    if (core::fio::fstat(file_, &st) != 0) fileError("DEV_LINIA", opt_.file, errno);
    if (S_ISREG(st.st_mode) && core::fio::ftruncate(file_, 0) != 0) fileError("DEV_LINIA", opt_.file, errno);
    emptyFirst_ = false;
  }
  written_ = true;
  buf_.append(bytes);
  if (file_ >= 0 && buf_.size() >= kFileBuffer && !flushFile()) fileError("DEV_LINIA", opt_.file, errno);
}

void Device::line(std::string_view stored) {
  pageOutput_ = true;
  if (opt_.target == Target::Screen) {
    screen_.back() += opt_.convert.strip(stored);
    screen_.emplace_back();
    return;
  }
  put(opt_.convert(stored));
  put(opt_.target == Target::Printer ? "\r\n" : "\n");
}

void Device::raw(std::string_view bytes) {
  pageOutput_ = true;
  if (opt_.target == Target::Screen) {
    screen_.back() += opt_.convert.strip(bytes);
    return;
  }
  put(bytes);
}

void Device::eject() {
  if (!pageOutput_) return;
  pageOutput_ = false;
  if (opt_.target == Target::Screen) {
    if (!screen_.back().empty()) screen_.emplace_back();
    screen_.back() = "\f";
    screen_.emplace_back();
    return;
  }
  put("\f");
  // a page ended is a page on disk: a failure shows at the page it hits
  if (file_ >= 0 && !flushFile()) fileError("DEV_EJECT", opt_.file, errno);
}

void Device::close() {
  if (closed_) return;
  closed_ = true;
  if (file_ >= 0) {
    const int fd = file_;
    const bool flushed = flushFile();
    const int err = errno;
    file_ = -1;
    buf_.clear();
    const bool closedOk = core::fio::close(fd) == 0;
    const int closeErr = errno;
    dropUnwritten();
    if (!flushed || !closedOk) fileError("DEV_CLOSE", opt_.file, flushed ? closeErr : err);
  } else if (opt_.target == Target::Printer) {
    std::string bytes = std::move(buf_);
    buf_.clear();
    if (!bytes.empty()) runLp(opt_.queue, opt_.jobTitle, bytes);
  } else if (opt_.target == Target::Screen) {
    if (!screen_.empty() && screen_.back().empty()) screen_.pop_back();
  }
}

}  // namespace print
