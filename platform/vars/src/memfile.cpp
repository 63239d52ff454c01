#include "vars/memfile.hpp"

#include <bit>
#include <cerrno>
#include <cstring>

#include "core/checksum.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "fileio.hpp"

namespace vars {

namespace {

constexpr std::string_view kMagic = "ZNMEMXPF";
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kCrcSize = 4;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Bounds-checked reading of a file image.
class Reader {
public:
  Reader(std::string_view data, std::string_view file) : d_(data), file_(file) {}

  [[noreturn]] void damaged(const std::string& why) const {
    throw core::FormatError("RESTORE", std::string(file_), "damaged memory file (" + why + ")");
  }
  std::string_view bytes(std::size_t n) {
    if (n > d_.size() - pos_) damaged("an entry runs past the end");
    auto s = d_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  std::uint64_t le(std::size_t n) {
    auto s = bytes(n);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    return v;
  }
  std::size_t left() const { return d_.size() - pos_; }

private:
  std::string_view d_;
  std::string_view file_;
  std::size_t pos_ = 0;
};

}  // namespace

bool matchesMask(std::string_view name, std::string_view mask) {
  // Greedy matching with one backtrack point for the last `*`.
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || upper(mask[m]) == upper(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool isSavable(const core::Value& v) {
  return v.isString() || v.isNumber() || v.isDate() || v.isLogical();
}

std::string encodeMemFile(const std::vector<MemVar>& vars) {
  std::string out(kMagic);
  put16(out, kVersion);
  put16(out, 0);
  put32(out, static_cast<std::uint32_t>(vars.size()));
  for (const auto& v : vars) {
    if (v.name.empty() || v.name.size() > 255)
      throw core::ArgumentError("SAVE", "variable name of unsupported length: \"" + v.name + "\"");
    if (!isSavable(v.value))
      throw core::ArgumentError("SAVE", "variable " + v.name + " of type " + v.value.letter() + " cannot be saved");
    out.push_back(static_cast<char>(v.name.size()));
    out += upperName(v.name);
    out.push_back(v.value.letter());
    switch (v.value.type()) {
      case core::Type::Character: {
        const std::string& s = v.value.str();
        if (s.size() > 0xFFFFFFFFu) throw core::ArgumentError("SAVE", "text of " + v.name + " is too long");
        put32(out, static_cast<std::uint32_t>(s.size()));
        out += s;
        break;
      }
      case core::Type::Number: {
        const core::Number& n = v.value.numberInfo();
        put64(out, std::bit_cast<std::uint64_t>(n.v));
        put16(out, static_cast<std::uint16_t>(n.width));
        put16(out, static_cast<std::uint16_t>(n.dec));
        break;
      }
      case core::Type::Date:
        put32(out, static_cast<std::uint32_t>(v.value.date().jd));
        break;
      default:
        out.push_back(v.value.logical() ? 1 : 0);
        break;
    }
  }
  put32(out, core::crc32(out));
  return out;
}

std::vector<MemVar> decodeMemFile(std::string_view bytes, std::string_view fileName) {
  Reader whole(bytes, fileName);
  if (bytes.size() < kHeaderSize + kCrcSize || bytes.substr(0, kMagic.size()) != kMagic)
    whole.damaged("not a memory file of this format");
  std::string_view body = bytes.substr(0, bytes.size() - kCrcSize);
  Reader crc(bytes.substr(body.size()), fileName);
  if (crc.le(4) != core::crc32(body)) whole.damaged("checksum mismatch");

  Reader r(body, fileName);
  r.bytes(kMagic.size());
  if (auto ver = r.le(2); ver != kVersion) r.damaged("unknown version " + std::to_string(ver));
  r.le(2);
  std::uint64_t count = r.le(4);
  std::vector<MemVar> out;
  // Each entry takes at least 4 bytes, so a wild count cannot exhaust memory.
  if (count > r.left() / 4) r.damaged("entry count too large");
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::size_t len = static_cast<std::size_t>(r.le(1));
    if (len == 0) r.damaged("empty variable name");
    MemVar v;
    v.name = upperName(r.bytes(len));
    char type = static_cast<char>(r.le(1));
    switch (type) {
      case 'C':
        v.value = core::Value(std::string(r.bytes(static_cast<std::size_t>(r.le(4)))));
        break;
      case 'N': {
        double d = std::bit_cast<double>(r.le(8));
        auto width = static_cast<std::int16_t>(r.le(2));
        auto dec = static_cast<std::int16_t>(r.le(2));
        v.value = core::Value(core::Number{d, width, dec});
        break;
      }
      case 'D':
        v.value = core::Value(core::Date{static_cast<std::int32_t>(static_cast<std::uint32_t>(r.le(4)))});
        break;
      case 'L': {
        auto b = r.le(1);
        if (b > 1) r.damaged("bad logical value");
        v.value = core::Value(b == 1);
        break;
      }
      default:
        r.damaged("unknown type");
    }
    out.push_back(std::move(v));
  }
  if (r.left() != 0) r.damaged("data after the last entry");
  return out;
}

std::vector<MemVar> readMemFile(const std::filesystem::path& path) {
  return decodeMemFile(detail::readWholeFile(path, "RESTORE"), path.string());
}

void writeMemFile(const std::filesystem::path& path, const std::vector<MemVar>& vars) {
  detail::writeFileAtomic(path, encodeMemFile(vars), "SAVE");
}

std::size_t saveMemory(Store& store, const std::filesystem::path& path, const std::vector<std::string>& like,
                       const std::vector<std::string>& except) {
  auto any = [](const std::string& name, const std::vector<std::string>& masks) {
    for (const auto& m : masks)
      if (matchesMask(name, m)) return true;
    return false;
  };
  std::vector<MemVar> vars;
  store.forEachVisible([&](const std::string& name, core::Value& value, Scope) {
    if (!isSavable(value) || name.empty() || name.size() > 255) return;
    if ((like.empty() || any(name, like)) && !any(name, except)) vars.push_back(MemVar{name, value});
  });
  writeMemFile(path, vars);
  return vars.size();
}

std::size_t restoreMemory(Store& store, const std::filesystem::path& path) {
  auto vars = readMemFile(path);
  for (auto& v : vars) store.assign(v.name, std::move(v.value));
  return vars.size();
}

void updateMemFile(const std::filesystem::path& path, const std::vector<MemVar>& vars) {
  for (const auto& v : vars)
    if (!isSavable(v.value))
      throw core::ArgumentError("SAVE", "variable " + v.name + " of type " + v.value.letter() + " cannot be saved");
  detail::FileLock lock(path.string() + ".lck", "SAVE");
  std::vector<MemVar> merged;
  const int present = core::fio::exists(path.c_str());
  if (present < 0) throw core::IoError("SAVE", path.string(), errno);
  if (present) merged = readMemFile(path);
  for (const auto& v : vars) {
    std::string key = upperName(v.name);
    bool found = false;
    for (auto& m : merged) {
      if (upperName(m.name) == key) {
        m.value = v.value;
        found = true;
      }
    }
    if (!found) merged.push_back(MemVar{key, v.value});
  }
  writeMemFile(path, merged);
}

void modifyMemFile(const std::filesystem::path& path, const std::function<bool(std::vector<MemVar>&)>& change) {
  detail::FileLock lock(path.string() + ".lck", "SAVE");
  std::vector<MemVar> vars;
  const int present = core::fio::exists(path.c_str());
  if (present < 0) throw core::IoError("SAVE", path.string(), errno);
  if (present) vars = readMemFile(path);
  if (!change(vars)) return;
  for (const auto& v : vars)
    if (!isSavable(v.value))
      throw core::ArgumentError("SAVE", "variable " + v.name + " of type " + v.value.letter() + " cannot be saved");
  writeMemFile(path, vars);
}

}  // namespace vars
