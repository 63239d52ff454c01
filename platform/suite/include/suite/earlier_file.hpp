// A file an earlier version of the system left behind to be applied once by
// that version's rule: the journal of a change it had under way (the
// register days of a period entry, a template's month rows, the balances
// of a carry-over, an archive move, ...), which the next change undoes or
// finishes from it.
//
// Applied at most once. The file is moved aside ("<name>.uzyty" beside it,
// one rename) before its content is read and applied, so that a failure
// after the apply (the file's removal) can never apply it again, and two
// stations never apply it both (the second finds none). Applied, the moved
// file is removed (one that cannot be stays aside, never read again). Not
// applied (its records in use, a failed write), it is put back under its
// name for the next try. A damaged one is put back and refused, naming it.
// A process killed between the move and the end of the apply leaves the
// file aside: never applied twice, at the cost of never at all.
#pragma once

#include <string>

#include "core/value.hpp"

namespace suite {

class EarlierFile {
public:
  // Takes the file at path aside when it is there. Throws core::IoError
  // naming the file when it cannot be moved (nothing taken).
  explicit EarlierFile(std::string path);
  // Not applied: puts it back (never throws; one that cannot be put back
  // stays aside).
  ~EarlierFile();
  EarlierFile(const EarlierFile&) = delete;
  EarlierFile& operator=(const EarlierFile&) = delete;

  // There was one, taken aside.
  explicit operator bool() const { return taken_; }
  const std::string& path() const { return path_; }
  std::string aside() const { return path_ + ".uzyty"; }

  // Its content: the bytes, or the array of an array file (ARYREAD). A file
  // that cannot be read throws core::IoError, a damaged one
  // core::FormatError, each naming the file by its own name, after putting
  // it back.
  std::string text();
  core::Value array();
  // `read` parses the content: whatever it throws for a value out of place
  // (an element missing, of the wrong type, a number that does not read)
  // is the file's damage, thrown as core::FormatError naming it after
  // putting it back.
  template <class F>
  auto parse(F read) -> decltype(read()) {
    try {
      return read();
    } catch (...) {
      refuse();
    }
  }

  // Applied: the moved file removed (one that cannot be stays aside).
  void applied() noexcept;
  // Not applied: put back under its name. Throws core::IoError naming it
  // when it cannot be (it then stays aside: never applied).
  void putBack();

private:
  [[noreturn]] void refuse();
  std::string path_;
  bool taken_ = false;
};

}  // namespace suite
