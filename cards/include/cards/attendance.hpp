// The attendance listing's pieces: its column catalogue and its employee
// filter (the listing itself is GEN_OBEC, year_cards.hpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace context {
class App;
}
namespace suite {
struct DivisionRights;
}

namespace cards {

// The catalogue handed to the report engine: value blocks, type strings and
// headings; employee columns first, then one per dictionary linked to MAIN,
// then the register's day columns read from registerAlias.
struct AttendanceCatalogue {
  std::vector<core::Value> values;
  std::vector<std::string> types, headings;
  bool pseudo = false;            // MAIN has the text field nr_pseudo
  std::string lastDictionaryTag;  // kd_all
};
AttendanceCatalogue attendanceCatalogue(context::App& app, const std::string& registerAlias);

// The employee on MAIN is listed: the operator may see him and he has a
// register entry in the months; the register is left limited to those
// entries (its first order).
bool attendanceFilter(context::App& app, const std::string& registerAlias, int fromYear, int fromMonth, int toYear,
                      int toMonth, suite::DivisionRights& rights);

class AttendanceRun;
// The listing's run in progress, for MY_F_OB by name.
struct AttendanceSlot {
  AttendanceRun* open = nullptr;
};

// One run of the listing: the months, and the operator's rights read once.
// While it lives it is shown in `slot` (MY_F_OB filters by it).
class AttendanceRun {
public:
  AttendanceRun(context::App& app, std::string registerAlias, int fromYear, int fromMonth, int toYear, int toMonth,
                AttendanceSlot* slot = nullptr);
  ~AttendanceRun();
  AttendanceRun(const AttendanceRun&) = delete;
  AttendanceRun& operator=(const AttendanceRun&) = delete;
  // The report engine's arguments (MAIN, SLOWNIK, the register open).
  std::vector<core::Value> call();
  // mk_dod_tyt: "Wskazany okres: " and the two months.
  std::string subtitle() const;
  bool filter();

private:
  context::App& app_;
  std::string alias_;
  int y1_, m1_, y2_, m2_;
  std::unique_ptr<suite::DivisionRights> rights_;
  AttendanceSlot* slot_;
  AttendanceRun* before_;
};

// MY_F_OB: the filter of the run in the slot (false when none).
bool MY_F_OB(const AttendanceSlot& slot);

}  // namespace cards
