/*
 * Turns a month number, a date or a packed period into a year and a month, and runs two dialogs,
 * one for a month or month range and one for a pair of dates. A period is packed as year * 100 +
 * month, so periods compare as plain numbers. WYB_OKRESU fills its fields through ROK_ and
 * MIESIAC_ and packs the answer with monthValue. Both dialogs open a window, list the form's keys,
 * pass accessor fields to READMODAL and then look at the last key, since that tells Esc from an
 * accepted form.
 */
#include "ui/period.hpp"

#include <algorithm>

#include "core/strings.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "vars/store.hpp"

namespace ui {

// March 2024 becomes 202403; isMonthValue accepts this form and ROK_ and MIESIAC_ take it apart
// again.
core::Value monthValue(int year, int month) { return core::Value(year * 100 + month); }

// Months count from 1, so m = 1 reads element 0. A missing table, a month outside it or an element
// that is not a string gives nullopt, which callers must handle.
std::optional<std::string> monthName(vars::Store& vars, int m) {
  const core::Value* t = vars.find("tab_mies");
  if (!t || !t->isArray() || m < 1 || static_cast<std::size_t>(m) > t->arr()->size()) return std::nullopt;
  const core::Value& e = (*t->arr())[static_cast<std::size_t>(m - 1)];
  if (!e.isString()) return std::nullopt;
  return e.str();
}

core::Date workingDate(vars::Store& vars) {
  const core::Value* q = vars.find("QOX_data");
  if (q && q->isDate() && !q->date().empty()) return q->date();
  return core::DATE();
}

namespace {

// 202403 passes; 202413 fails on its month. A bare 7 fails because 7 / 100 is 0, which keeps this
// form apart from a month of the working year.
bool isMonthValue(const core::Value& m) {
  if (!m.isNumber()) return false;
  const long n = static_cast<long>(m.num());
  return n / 100 >= 1 && n % 100 >= 1 && n % 100 <= 12;
}

// 1 .. 12: that month of the working year.
bool isWorkingYearMonth(const core::Value& m) { return m.isNumber() && m.num() >= 1 && m.num() <= 12; }

// The keys of a form as its status row names them; the reader acts on them
// (the field moves, the end of the form), the table only lists them.
void formKeys(KeyTable& t) {
  const auto reader = [](int) { return Next::Go; };
  t.add({term::key::Up, term::key::Down}, "\x18\x19", "Pole", reader)
      .add({term::key::Enter}, "Enter", "Dalej", reader)
      .add({term::key::Ins}, "Ins", "Tryb wstawiania", reader)
      .add({term::key::CtrlW}, "Ctrl_W", "Zatwierdzenie", reader)
      .exit({term::key::Esc}, "Esc", "Rezygnacja");
}

}  // namespace

// A bare month 1 to 12 carries no year, so it ends at the last line and takes the working year, as
// does an empty date.
int ROK_(const core::Value& m, core::Date working) {
  if (isMonthValue(m)) return static_cast<int>(static_cast<long>(m.num()) / 100);
  if (m.isDate() && !m.date().empty()) return core::YEAR(m.date());
  return core::YEAR(working);
}

int MIESIAC_(const core::Value& m, core::Date working) {
  if (isMonthValue(m)) return static_cast<int>(static_cast<long>(m.num()) % 100);
  if (isWorkingYearMonth(m)) return static_cast<int>(m.num());
  if (m.isDate() && !m.date().empty()) return core::MONTH(m.date());
  return core::MONTH(working);
}

bool WYB_OKRESU(Reader& r, vars::Store& vars, int row, int col, core::Value& m, core::Value* m2) {
  Ui& ui = r.ui();
  const core::Date work = workingDate(vars);
  const int count = m2 ? 2 : 1;
  double month[2], year[2];
  month[0] = MIESIAC_(m, work);
  year[0] = ROK_(m, work);
  month[1] = m2 ? MIESIAC_(*m2, work) : month[0];
  year[1] = m2 ? ROK_(*m2, work) : year[0];
  // An end before the start is raised to the start before the form opens: 202405 with 202402 is
  // shown as 202405 for both.
  if (m2 && year[1] * 100 + month[1] < year[0] * 100 + month[0]) {
    month[1] = month[0];
    year[1] = year[0];
  }

  const int width = 36;
  // Keeps the whole window on rows 0 to 22 and columns 0 to 79: with two months row is at most 17
  // and bottom 22, with one month 19 and again 22.
  row = std::clamp(row, 0, 21 - 2 * count);
  col = std::clamp(col, 0, 79 - width);
  const int bottom = row + 1 + 2 * count;
  Screen screen(ui);
  screen.openWindow(kStyleDialog, row, col, bottom, col + width, m2 ? "Wybierz okres" : "Wybierz miesia`c", kSetDialog);
  formKeys(screen.keys());
  screen.showStatus();
  const term::Attr norm = ui.color(kSetDialog, 1);
  auto shownName = [&vars](int n) { return core::ALLTRIM(monthName(vars, n).value_or("")); };
  auto showName = [&](int i) {
    const int y = row + 1 + 2 * i;
    ui.say(y, col + 19, core::PADR(shownName(static_cast<int>(month[i])), 15), norm);
  };

  GetList list;
  for (int i = 0; i < count; ++i) {
    const int y = row + 1 + 2 * i;
    ui.say(y, col + 2, m2 ? (i == 0 ? "Od miesia`ca:" : "Do miesia`ca:") : "Miesia`c:", norm);
    ui.say(y + 1, col + 2, "Rok:", norm);
    showName(i);
    // The fields edit the local arrays, not m and m2. A value that is not a number is stored as 0,
    // which the range check then refuses.
    list.push_back(Get::accessor(i == 0 ? "MIESP" : "MIESK", [&month, i] { return core::Value(month[i]); },
                                 [&month, i](const core::Value& v) { month[i] = v.isNumber() ? v.num() : 0; }, y,
                                 col + 16, "99"));
    // Runs when the field is left, after the typed value is stored. The name is redrawn before the
    // test, so a refused month blanks the old name.
    list.back().valid = Check(std::function<bool()>([&, i] {
      showName(i);  // none for a month out of range
      return month[i] >= 1 && month[i] <= 12;
    }));
    list.back().valid.refusal = rangeText(core::Value(1), core::Value(12));
    list.push_back(Get::accessor(i == 0 ? "ROKP" : "ROKK", [&year, i] { return core::Value(year[i]); },
                                 [&year, i](const core::Value& v) { year[i] = v.isNumber() ? v.num() : 0; }, y + 1,
                                 col + 16, "9999"));
    list.back().valid = Check(std::function<bool()>([&, i] {
      return year[i] >= 1901 && year[i] <= 2099;
    }));
    list.back().valid.refusal = rangeText(core::Value(1901), core::Value(2099));
  }
  for (;;) {
    READMODAL(r, list);
    const int k = ui.console().lastKey();
    // m and m2 are written only after the loop, so Esc leaves the caller's values as they were.
    if (k == term::key::Esc) return false;
    // Each field's check sees only its own range; the order of the two months is tested here, once
    // the form is finished, and a wrong order reopens it with the typed values.
    if (!m2 || year[1] * 100 + month[1] >= year[0] * 100 + month[0]) break;
    KOM3(ui, "Koniec okresu nie mox`e poprzedzac` jego pocza`tku!", 0, 0, 3);
  }
  m = monthValue(static_cast<int>(year[0]), static_cast<int>(month[0]));
  if (m2) *m2 = monthValue(static_cast<int>(year[1]), static_cast<int>(month[1]));
  return true;
}

// Unlike WYB_OKRESU, the fields here work directly on the caller's start and end, which are stored
// as a field is left. Returns false on Esc.
bool readDatePair(Ui& ui, Reader& r, core::Value& start, core::Value& end, const DatePairForm& form) {
  Screen screen(ui);
  screen.openWindow(kStyleDialog, 10, 10, 13, 70, "Wprowadz` daty", kSetDialog);
  screen.useColours(kSetDialog);
  formKeys(screen.keys());
  screen.showStatus();
  const std::string l1 = "Data pocza`tkowa: ", l2 = "Data kon`cowa: ";
  const Attr norm = ui.color(kSetDialog, 1);
  const int c1 = 12 + shownWidth(l1) + form.gap, c2 = c1 + 11;
  for (;;) {
    ui.say(12, 12, l1, norm);
    ui.say(12, c2, l2, norm);
    GetList list;
    list.push_back(Get::accessor(
        form.startName, [&] { return start; }, [&](const core::Value& v) { start = v; }, 12, c1, "@D"));
    Get endField = Get::accessor(
        form.endName, [&] { return end; }, [&](const core::Value& v) { end = v; }, 12, c2 + shownWidth(l2) + form.gap,
        "@D");
    if (form.endValid) {
      // The check runs as the end field is left, when the reader has already stored the new end,
      // so endValid compares current values.
      endField.valid = Check(std::function<bool()>([&] { return form.endValid(start, end); }));
      endField.valid.refusal = form.refusal.empty() ? std::string(kEndBeforeStartRefusal) : form.refusal;
    }
    list.push_back(std::move(endField));
    READMODAL(r, list);
    if (ui.console().lastKey() == term::key::Esc) return false;
    // A read may be closed with Ctrl_W in the first field, without the end field's check having
    // run; accept is called after every read not ended by Esc, and its refusal starts the form
    // again.
    if (!form.accept || form.accept(start, end)) return true;
  }
}

}  // namespace ui
