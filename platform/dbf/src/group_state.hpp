// The state of one group (dbf::Group), named and checked at every step in
// every build, as ChangeStamp is: a step out of order throws core::Error
// before it does anything.
//   - nothing is changed before its image is journaled: a table flagged
//     holds journaled records, and changes are under way only in a flagged
//     table;
//   - the done mark comes after a change, and nothing is journaled or
//     changed once it is written, nor once the group is over;
//   - a step that failed leaves the group failed: only its rollback goes on
//     (SQLite's error state of a pager).
#pragma once

#include <cstddef>

namespace dbf {

class GroupState {
public:
  enum class Step { Empty, Intent, Changing, Done, Settled, Left, Failed };

  Step step() const { return step_; }
  // A step that journals or changes may begin (Empty, Intent, Changing).
  void mayGo(const char* op) const;
  // Images of n more records written and flushed.
  void journaled(std::size_t n);
  // A table's flag set (its changes may begin).
  void flagged();
  // A record of the group written.
  void changed();
  // The done mark written: the commit point.
  void done();
  // Over: committed and its journals gone, or rolled back.
  void settled(bool rolledBack);
  // A step failed before the done mark: only a rollback goes on.
  void failed() noexcept;
  // Left hot: neither done nor rolled back (a rollback that failed, or the
  // group given up), to its next meeting.
  void left() noexcept;
  bool rolledBack() const { return rolledBack_; }
  bool over() const { return step_ == Step::Settled || step_ == Step::Left; }

private:
  static void require(bool ok, const char* what);

  Step step_ = Step::Empty;
  std::size_t journaled_ = 0, flagged_ = 0, changed_ = 0;
  bool rolledBack_ = false;
};

}  // namespace dbf
