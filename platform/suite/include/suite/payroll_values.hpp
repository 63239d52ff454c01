// Payroll items and values: the item definitions of DANEPLAC, the employees'
// input values of DANE_WE and the closed months of ARCHIW.
//
// A value is kept in hundredths as a little-endian integer: 4 bytes for a
// short item, 8 bytes (the field pads to 10) for an item with `dlugi` set. An
// archive record holds 4 bytes a month in `wartosci`, the relative month m
// (0 = the latest closed month) at byte m*4+1.
//
// The tables are found by alias and opened shared when they are not open;
// their order and record, and the selected work area, are left as they were.
// A table the object opened is its own: open while the object lives, closed
// when it goes; a table open before is never closed by it.
// Every write of an employee's value is made under the lock of his MAIN
// record: a lock this process holds already is used and kept, otherwise the
// record is locked for the write and released after it. A write that fails
// changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/value.hpp"

namespace dbf {
class Area;
}

namespace suite {

class Runtime;
class TableSet;

// Result codes of the writes (SAV_SKL, CHG_SKL, DEL_SKL, ZAP_PAR_ST).
enum PayResult : int {
  kPayDone = 0,
  kPayLocked = 1,       // the employee's MAIN record is held by another workstation
  kPayNoEmployee = 2,   // no such employee in MAIN
  kPayUnknownItem = 3,  // no such item in DANEPLAC
  kPayNothing = 4,      // nothing to delete
  kPayNoTable = 5,      // a table cannot be opened
  kPayBadValue = 6,     // the value does not fit the item
  kPayWriteFailed = 7,  // the record could not be locked or written
  kPayNoMonth = 8,      // no month to write (ZAP_PAR_ST)
};
// The reason of a result code, for messages.
std::string payResultText(int code);

// Item classes (KLASA_SP): the code of NR_KL less 32, so that the archive's
// NR_KL (CHR(32 + class)) equals the item's own. Class 0: none or unknown.
inline constexpr int kClassEmployeeParam = 'A' - 32;  // dp_wej, "Parametr Pracownika"
inline constexpr int kClassInput = 'B' - 32;          // monthly input items
inline constexpr int kClassSystemParam = 'C' - 32;    // dp_par_s, "Parametr Systemowy"

// Item lists of DANEPLAC(n).
inline constexpr int kListAll = 1;
inline constexpr int kListArchive = 12;
inline constexpr int kListSystemParams = 13;
inline constexpr int kListInput = 18;
inline constexpr int kListEmployeeValues = 21;

// Months held by an archive record of the usual width (480 / 4).
inline constexpr int kArchiveMonths = 120;

struct PayItem {
  std::string kod;    // two characters
  std::string nazwa;
  std::string skrot;
  bool kwota = false;    // an amount
  bool powtorz = false;  // an employee may have several values
  bool dlugi = false;    // long value
  int klasa = 0;
};

// One input value of an employee.
struct InputValue {
  std::string kod;
  double value = 0;
  std::string feld;  // FELD_PRZEP
  std::string uz;    // UZ_PRZEP
  std::uint32_t recno = 0;
};

// Value bytes of an item (4 or 8 bytes); nullopt when the value does not fit.
std::optional<std::string> encodeValue(double value, bool longItem);
double decodeValue(std::string_view bytes, bool longItem);

class PayrollValues {
public:
  explicit PayrollValues(Runtime& rt);
  // Closes the tables the object opened (a close that fails is told, see
  // TableSet); never throws.
  ~PayrollValues();
  PayrollValues(const PayrollValues&) = delete;
  PayrollValues& operator=(const PayrollValues&) = delete;

  // ---- items
  std::optional<PayItem> item(std::string_view code);
  // Class of an item; 0 when unknown.
  int KLASA_SP(std::string_view code);
  // The items of list `kind` by code (see kList*).
  std::vector<PayItem> items(int kind);
  // Loads list `kind` into the shared arrays dplac_kod, dplac_skrot,
  // dplac_nazwa, dplac_kwota, dplac_dlug, dplac_powt, dplac_klasa, dplac_zk1d
  // and dplac_zk1g (lower and upper bound of a value), and creates dp_wej,
  // dp_par_s and (when missing) zaglarch, the deepest relative month of the
  // archive. False when DANEPLAC cannot be opened.
  bool DANEPLAC(int kind);
  // Item picker over the loaded dplac_ lists: the index chosen (1-based), 0 on
  // Esc, with no screen or with an empty list. Sets nr_dp to the result.
  int SEL_SKL(int kind = 0);

  // ---- input values
  // The employee's (first) input value of the item.
  std::optional<double> WEZ_WE(std::string_view nr, std::string_view code);
  // Every input value of the employee in DANE_WE order; with `codes` only
  // those of the listed items.
  std::vector<InputValue> inputValues(std::string_view nr, const std::vector<std::string>* codes = nullptr);
  // Loads the employee's input values of the items listed in dplac_kod (all of
  // them when there is no such list) into the shared arrays we_sym (codes),
  // we_w1 (values), we_w2 and we_w3 (the two marks) and we_sk (record
  // numbers); returns their count.
  int POB_PR_WE(std::string_view nr);
  // POB_DP: the payroll data of the employee MAIN stands on, for selection
  // conditions over payroll items: the shared arrays dplac_kod (item codes of
  // his input values, in the order of DANE_WE's employee index), dplac_kwota
  // (the values, numbers) and dplac_dlug (whether the item is long). Empty
  // arrays when MAIN is not open or stands at its end. Returns the count.
  int POB_DP();
  // Adds a value (a repeatable item gets one more; an item that is not
  // repeatable has its value replaced).
  int SAV_SKL(std::string_view code, std::string_view nr, double value);
  // Sets the employee's value of the item (the first one), adding it when
  // there is none.
  int CHG_SKL(std::string_view code, std::string_view nr, double value);
  // Deletes the employee's value of the item equal to `value` (the first one
  // when no value is given); kPayNothing when there is none.
  int DEL_SKL(std::string_view code, std::string_view nr, std::optional<double> value);
  // Why the last of these writes gave kPayWriteFailed: its record held
  // elsewhere (InUse) or the cause of the failed write.
  core::Cause writeFailure() const { return writeFailure_; }

  // ---- archive
  // The employee's archived values of the item, relative month m at index m
  // (records of the same employee and item are added up); empty when there
  // are none.
  std::vector<double> archive(std::string_view nr, std::string_view code);
  // POB_RC_AR(name): loads into the shared array `name` the archive of the
  // employee of the current ARCHIW record and of the item dplac_kod[1] (else
  // the record's own), relative month m at position m + 1. Returns the number
  // of months.
  int POB_RC_AR(std::string_view name);
  // Writes the month's value of a system-parameter item: the archive record
  // of year `year` (employee number "#" + year) holds month 1..12 in its
  // first twelve slots.
  int ZAP_PAR_ST(std::string_view code, double value, int year, int month);
  std::optional<double> systemParam(std::string_view code, int year, int month);

  // ---- display helpers
  // Width of a dictionary value of a display kind ("2" mnemo, "3" kod_kedu,
  // other nazwa).
  int DAJ_DL_S(std::string_view kind);
  // Width of a heading whose lines are separated by ";" (the longest line in
  // display characters).
  static int S_NAG(std::string_view heading);

private:
  dbf::Area* table(std::string_view name);
  std::string employeeKey(std::string_view nr);
  enum class Write { Add, Change, Delete };
  int write(Write how, std::string_view code, std::string_view nr, std::optional<double> value);
  Runtime& rt_;
  core::Cause writeFailure_ = core::Cause::OtherIo;
  // The tables this object opened, in the order opened.
  std::vector<std::unique_ptr<TableSet>> opened_;
};

// The employee number as MAIN holds it (a number becomes STR(n, 5)).
std::string payEmployeeNumber(const core::Value& v);

// DANEPLAC, SEL_SKL, KLASA_SP, DAJ_DL_S, S_NAG, POB_PR_WE, WEZ_WE, SAV_SKL,
// CHG_SKL, DEL_SKL, ZAP_PAR_ST, POB_RC_AR, POB_DP as functions of texts.
void registerPayrollFunctions(Runtime& rt);

}  // namespace suite
