// Printed data-set forms: one framed form per employee with his values of
// the items of one HR data set.
//
// The items of the chosen set are loaded once per run into descriptors
// (FormItem), in set order. For each employee the payroll values are read
// again and the form is printed page by page: a 4-line header, name-value
// lines inside a two-column frame, and each group of multi-valued items
// (items of one KDR_ table) as a table when it fits the line width, else as
// numbered record blocks (" cd. " where a record goes on over a page end),
// or one line " brak danych" when the employee has no record. Every form
// ends with a page eject.
//
// Values are read natively from the item's table on its current record
// (MAIN and its related tables stand on the employee); the stored picture
// is taken as a literal picture, never evaluated. Nothing is written to any
// table; every table is opened shared.
//
// Lines are W = _p_il_zn characters wide (visible width: a Polish pair counts
// one, the emphasis sequences none); pages hold P = p_licz_wie lines. A page
// too small for the form's rules is refused before anything is printed
// (minPageLength), so the page loop always moves on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "print/device.hpp"
#include "context/app.hpp"

namespace reports {

// One item of the chosen set.
struct FormItem {
  int kod_b = 0;
  int width = 0;            // display width; 0 or less: a payroll item
  std::string name;         // for a name-value line (";" made blanks)
  std::string picture;      // the literal picture ("" none)
  std::string baza;         // table alias (HR items)
  std::string atrybut;      // column name, trimmed (HR items)
  std::string heading;      // column heading, lines separated by ";"
  int headingLines = 1;
  int columnWidth = 0;      // set by the table groups
  int decimals = 0;
  bool slownik = false;
  std::string typSl;        // dictionary display kind
  std::string kodSlow;      // dictionary letter
  bool wiele = false;       // multi-valued category
  bool printed = false;
  // payroll items
  std::string payCode;      // two characters
  double value = 0;         // this employee's value
  int fromMonth = 0, toMonth = 0;  // archive months (earlier, later)

  bool payroll() const { return width <= 0; }
  bool multi() const { return width > 0 && wiele; }
};

// What the loading step keeps besides the descriptors.
struct FormSet {
  std::vector<FormItem> items;
  int inputCount = 0;                 // il_dpw
  int archiveCount = 0;               // il_dpa
  std::vector<std::string> inputCodes;  // dplac_kod, ascending
  std::vector<bool> inputAmount;        // dplac_kwota
};

// wydruk_f: the items of set `setCode` (ZEST_DK, DANE_KD, BAZY_KD and
// DANEPLAC open). Also fills the variables dplac_kod, dplac_kwota,
// dplac_dlug and maxfaceta when they exist.
FormSet loadFormSet(context::App& app, int setCode);

// _odczyt_dp: value of every payroll item for the employee MAIN stands on.
void readPayrollValues(context::App& app, FormSet& set);

// war_dk: the text of one item for the current employee (or the current
// record of its multi-valued table).
std::string valueText(context::App& app, const FormItem& item);

// ---- layout pieces (stored text; W the line width)
// centrowanie: the text centred in `width` with `fill`; a longer text as it is.
std::string centrowanie(std::string_view text, int width, char fill = ' ');
std::string centrowanie(std::string_view text, int width, std::string_view fill);

struct FrameLines {
  print::FrameChars f;
  int w = 110;
  std::string ogv_z2() const;
  std::string ogv_z1() const;
  std::string odv_1() const;
  std::string odv_2() const;
  std::string ogv_n2(int n) const;
  std::string ogv_ncd2(int n) const;
  std::string ogv_n1(int n) const;
  std::string own(int n) const;

private:
  std::string numbered(const std::string& c1, int n, std::string_view suffix, const std::string& j,
                       const std::string& c2) const;
};

// Where the form's lines go, with the line count of the current page.
class FormOutput {
public:
  virtual ~FormOutput() = default;
  virtual void line(const std::string& stored) = 0;
  virtual void eject() = 0;
  virtual int ll() const = 0;
  virtual void setLl(int n) = 0;
};

// The form's fixed data for one employee's header.
struct FormHeader {
  std::string nrPrac, status, nazwisko, imie, setName;
  std::string wyrOn, wyrOff;
};

struct FormLayout {
  int width = 110;     // W
  int pageLength = 0;  // P
  bool graphic = true;
};

// The smallest page length the form's rules can print `set` on.
int minPageLength(const FormSet& set, int width);

// drukuj_f's page loop for the employee MAIN stands on (payroll values read
// and printed flags cleared by the caller). Multi-valued groups read their
// table from the employee's first record (the relation from MAIN).
void printForm(context::App& app, FormSet& set, const FormHeader& head, const FormLayout& lay, FormOutput& out);

// The device layer (DEV_LINIA, DEV_EJECT, dev_ll) as a form's output.
std::unique_ptr<FormOutput> deviceOutput(context::App& app);

// The header of the employee MAIN stands on.
FormHeader formHeader(context::App& app, std::string_view setName);

// FORMULARZE: the menu option.
void FORMULARZE(context::App& app);

}  // namespace reports
