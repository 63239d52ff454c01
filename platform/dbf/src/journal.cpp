// The group journal's file format and the state of a group (journal.hpp).
#include "journal.hpp"

#include <cassert>
#include <cerrno>

#include "core/checksum.hpp"

namespace dbf {

std::string journalPath(const std::string& tablePath) { return tablePath + ".jrn"; }

JournalMet::JournalMet(const std::string& tablePath)
    : core::Error(core::ErrorKind::Lock, "change", journalPath(tablePath), EAGAIN,
                  journalPath(tablePath) + ": the group of another process is to be settled first") {}

namespace journal {

namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t get32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint64_t get64(std::string_view s, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// A frame's checksum: salted with the group id, so that bytes another group
// left in the file never pass for this group's.
std::uint32_t frameSum(std::uint64_t id, std::string_view head, std::string_view payload) {
  std::string salt;
  put64(salt, id);
  return core::crc32(payload, core::crc32(head, core::crc32(salt)));
}

}  // namespace

std::uint32_t tagOf(std::uint64_t id) {
  const auto t = static_cast<std::uint32_t>(id ^ (id >> 32));
  return t == 0 ? 1 : t;
}

std::string header(std::uint64_t id) {
  std::string out(kMagic, sizeof kMagic);
  put64(out, id);
  put64(out, 0);
  put32(out, core::crc32(std::string_view(out).substr(0, 16)));
  put32(out, 0);
  return out;
}

std::string frame(std::uint64_t id, char kind, std::string_view payload) {
  std::string out(1, kind);
  put32(out, static_cast<std::uint32_t>(payload.size()));
  const std::uint32_t sum = frameSum(id, out, payload);
  out += payload;
  put32(out, sum);
  return out;
}

std::string recordFrame(std::uint64_t id, std::uint32_t recno, std::string_view image) {
  std::string payload;
  put32(payload, recno);
  payload += image;
  return frame(id, 'R', payload);
}

std::string doneMark(std::uint64_t id) {
  std::string out;
  put64(out, id ^ kDoneSalt);
  return out;
}

Content decode(std::string_view bytes) {
  Content c;
  if (bytes.size() < kHeader || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
    return c;
  if (get32(bytes, 24) != core::crc32(bytes.substr(0, 16))) return c;
  c.id = get64(bytes, 8);
  if (c.id == 0) return c;
  c.header = true;
  c.done = get64(bytes, kMarkAt) == (c.id ^ kDoneSalt);
  std::size_t at = kHeader;
  c.end = at;
  for (;;) {
    if (bytes.size() - at < 9) break;
    const std::string_view head = bytes.substr(at, 5);
    const char kind = head[0];
    const std::uint32_t len = get32(head, 1);
    if (bytes.size() - at - 9 < len) break;
    const std::string_view payload = bytes.substr(at + 5, len);
    if (get32(bytes, at + 5 + len) != frameSum(c.id, head, payload)) break;
    // the mark table comes first, once
    if ((kind == 'M') == c.hasMark) break;
    if (kind == 'M') {
      c.hasMark = true;
      c.markTable.assign(payload);
    } else if (kind == 'T') {
      c.tables.emplace_back(payload);
    } else if (kind == 'R' && len >= 4) {
      c.images.push_back({get32(payload, 0), std::string(payload.substr(4))});
    } else {
      break;
    }
    at += 9 + len;
    c.end = at;
  }
  return c;
}

}  // namespace journal

// ---------------------------------------------------------------- GroupState

void GroupState::check() const noexcept {
  assert(step_ != Step::Empty || (journaled_ == 0 && flagged_ == 0 && changed_ == 0));
  assert(flagged_ == 0 || journaled_ > 0);
  assert(changed_ == 0 || flagged_ > 0);
  assert(step_ != Step::Intent || flagged_ == 0);
  assert(step_ != Step::Changing || flagged_ > 0);
  assert(step_ != Step::Done || flagged_ > 0);
  assert(!rolledBack_ || step_ == Step::Settled);
}

void GroupState::journaled(std::size_t n) noexcept {
  assert(step_ == Step::Empty || step_ == Step::Intent || step_ == Step::Changing);
  journaled_ += n;
  if (step_ == Step::Empty && journaled_ > 0) step_ = Step::Intent;
  check();
}

void GroupState::flagged() noexcept {
  assert(step_ == Step::Intent || step_ == Step::Changing);
  ++flagged_;
  step_ = Step::Changing;
  check();
}

void GroupState::changed() noexcept {
  assert(step_ == Step::Changing);
  ++changed_;
  check();
}

void GroupState::done() noexcept {
  assert(step_ == Step::Changing);
  step_ = Step::Done;
  check();
}

void GroupState::settled(bool rolledBack) noexcept {
  assert(!over());
  assert(!rolledBack || step_ != Step::Done);
  step_ = Step::Settled;
  rolledBack_ = rolledBack;
  check();
}

void GroupState::left() noexcept {
  assert(!over() && step_ != Step::Done);
  step_ = Step::Left;
  check();
}

}  // namespace dbf
