// Company-data services.
#include "suite/company.hpp"
#include "fields.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/registry.hpp"
#include "fspath.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "term/screen.hpp"
#include "ui/list_keys.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"
#include "vars/memfile.hpp"

namespace suite {

// Blanks go on the left here, so the text stands at the right edge; ROWNAJ_L fills on the right
// and CENTR on both sides. Widths are places on the screen, not bytes.
std::string ROWNAJ(std::string_view text, long width) { return core::padLeftDisplay(text, width); }
std::string ROWNAJ_L(std::string_view text, long width) { return core::padRightDisplay(text, width); }
std::string CENTR(std::string_view text, long width) { return core::padCenterDisplay(text, width); }

namespace {

// The result is a view into the caller's text and must not outlive it. NUL bytes are dropped at
// the end only.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool validDate(int year, int month, int day) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table of days. Century years are leap only when
  // divisible by 400: 29 February passes in 2000 and fails in 1900.
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = days[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

}  // namespace

bool VPESEL(std::string_view value) {
  std::string_view s = trimBlanks(value);
  // A blank field counts as valid; a caller that needs the number must test for blank itself.
  if (s.empty()) return true;
  if (s.size() != 11) return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  auto d = [&](std::size_t i) { return s[i] - '0'; };
  static constexpr std::array<int, 10> w{1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
  int sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) sum += w[i] * d(i);
  // The check digit brings the weighted sum up to a multiple of 10: a sum of 87 needs 3. The outer
  // % 10 turns the 10 that a sum of 90 would give into 0.
  if ((10 - sum % 10) % 10 != d(10)) return false;
  int yy = d(0) * 10 + d(1), mm = d(2) * 10 + d(3), dd = d(4) * 10 + d(5);
  static constexpr std::array<int, 5> century{1900, 2000, 2100, 2200, 1800};
  // The century is coded in the month by steps of 20: 07 is July of 19yy, 27 July of 20yy, 87 July
  // of 18yy. Two digits give at most 99, so c stays within the table, and a month such as 20
  // becomes 0, which validDate refuses.
  int c = mm / 20;  // 0..4
  return validDate(century[static_cast<std::size_t>(c)] + yy, mm - c * 20, dd);
}

bool VNIP(std::string_view value) {
  std::string_view s = trimBlanks(value);
  if (s.empty()) return true;
  // Dashes and blanks may stand between digits, in any grouping, but not at either end.
  if (!isDigit(s.front()) || !isDigit(s.back())) return false;
  std::string digits;
  for (char c : s) {
    if (isDigit(c))
      digits += c;
    else if (c != '-' && c != ' ')
      return false;
  }
  if (digits.size() != 10) return false;
  static constexpr std::array<int, 9> w{6, 5, 7, 2, 3, 4, 5, 6, 7};
  int sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) sum += w[i] * (digits[i] - '0');
  // 123-456-32-18 gives the sum 118, and 118 % 11 = 8 matches the last digit. A remainder of 10
  // has no single digit, so such a number is refused whatever its end.
  int check = sum % 11;
  return check != 10 && check == digits[9] - '0';
}

void registerCompanyFunctions(expr::Registry& r) {
  using C = expr::CallContext;
  // A missing or non-numeric width counts as 0. The registered functions copy these two helpers
  // ([=]) because they are called after this function has returned.
  auto width = [](C& c) { return c.arg(1).isNumber() ? static_cast<long>(c.arg(1).num()) : 0L; };
  auto text = [](C& c) { return core::padText(c.arg(0)); };
  r.add("ROWNAJ", [=](C& c) { return core::Value(ROWNAJ(text(c), width(c))); }, expr::Access::Stored);
  r.add("ROWNAJ_L", [=](C& c) { return core::Value(ROWNAJ_L(text(c), width(c))); }, expr::Access::Stored);
  r.add("CENTR", [=](C& c) { return core::Value(CENTR(text(c), width(c))); }, expr::Access::Stored);
  r.add("VPESEL", [=](C& c) { return core::Value(VPESEL(text(c))); }, expr::Access::Stored);
  r.add("VNIP", [=](C& c) { return core::Value(VNIP(text(c))); }, expr::Access::Stored);
}

void companySetUp(Runtime& rt, bool workingDateGiven) {
  vars::Store& v = rt.vars();
  v.declarePublic("QOX_firma");
  // Set to empty before the file is looked for, so the variable exists even when the file is
  // missing or cannot be read.
  v.assign("QOX_firma", core::Value(std::string()));
  std::error_code ec;
  const std::filesystem::path file = detail::resolve(rt.root(), "MERVO.xpf");
  if (!std::filesystem::exists(file, ec)) return;
  std::vector<vars::MemVar> saved;
  try {
    saved = vars::readMemFile(file);
  } catch (const core::Error& e) {
    // An unreadable file is reported but does not stop the start; the variables keep the values
    // they had.
    rt.message({"Nie mox`na odczytac` danych firmy:", core::errorText(e)});
    return;
  }
  for (const auto& m : saved) {
    const std::string name = core::UPPER(m.name);
    // A saved date yields to a working date already given, and an empty one is ignored. Here and
    // below a variable of the wrong type is passed over, as are all other names in the file.
    if (name == "QOX_DATA" && m.value.isDate() && !workingDateGiven && !m.value.date().empty())
      v.assign("QOX_data", m.value);
    else if (name == "QOX_ALFA" && m.value.isLogical())
      v.assign("QOX_alfa", m.value);
    else if (name == "QOX_FIRMA" && m.value.isString())
      v.assign("QOX_firma", m.value);
  }
}

namespace {

struct Office {
  std::uint32_t recno;
  std::string nr;    // as stored
  std::string name;  // stored form
  std::string key;   // _PL of the name
};

// Only the first character decides: "12a" is searched for as a number.
bool isDigitText(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// Finds the first office whose number or name key begins with the typed text and gives its index
// from 0, or -1. A search by number also follows the list's order, which is by name, so it need
// not find the lowest number. Empty text would match the first office; FIND_SKARB keeps it out.
int findOffice(const std::vector<Office>& all, const std::string& typed) {
  const bool byNumber = isDigitText(typed);
  const std::string want = byNumber ? typed : core::PL_(typed);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& k = byNumber ? core::ALLTRIM(all[i].nr) : all[i].key;
    if (k.compare(0, want.size(), want) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Copies the offices into memory, sorts them by name and lets the operator choose one. The result
// is the number as stored, and a table that was already open is left on the chosen record. ""
// means no choice, and then the last key is set to Esc, except without a screen, where nothing is
// touched.
std::string FIND_SKARB(Runtime& rt, std::string_view start, int row) {
  ui::Ui* ui = rt.ui();
  if (!ui) return {};
  term::Console& con = ui->console();
  dbf::Area* sk = rt.workspace().find("SKARBOWY");
  std::optional<TableSet> own;  // opened for the call: closed when it returns
  if (!sk) {
    // Opening a table can change the selected area, so the caller's selection is put back.
    const int sel = rt.workspace().selected();
    if (own.emplace(rt, "SKARBOWY", "S"); *own) sk = rt.workspace().find("SKARBOWY");
    rt.workspace().select(sel);
  }
  if (!sk) {
    con.setLastKey(term::key::Esc);
    return {};
  }
  // 0 stands for end of file; record numbers begin at 1, so it matches no office below.
  const std::uint32_t before = sk->eof() ? 0 : sk->recno();
  const int order = sk->order();
  std::vector<Office> all;
  sk->setOrder(0);
  for (sk->goTop(); !sk->eof(); sk->skip()) {
    Office o{sk->recno(), fieldText(*sk, "nr_skarb"), fieldText(*sk, "nazwa"), {}};
    o.key = core::PL_(o.name);
    all.push_back(std::move(o));
  }
  sk->setOrder(order);
  auto back = [&] {
    // End of file is not a record to go to; it is reached again by stepping past the last one.
    if (before)
      sk->goTo(before);
    else
      sk->goBottom(), sk->skip();
  };
  back();
  if (all.empty()) {
    con.setLastKey(term::key::Esc);
    return {};
  }
  // Stable, so offices with equal keys stay in record order.
  std::stable_sort(all.begin(), all.end(), [](const Office& a, const Office& b) { return a.key < b.key; });
  int pos = 1;
  const std::string want = core::ALLTRIM(start);
  // Opens on the office numbered `start` or, when that is blank, on the record the table stood at;
  // with no match the first row stays.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (want.empty() ? all[i].recno == before : core::ALLTRIM(all[i].nr) == want) pos = static_cast<int>(i) + 1;

  const int top = std::clamp(row, 1, 10);
  // Row 5 gives a window from 5 to 17, cut short where it would reach the title row.
  const int bottom = std::min(top + 12, ui::kTitleRow - 1);
  const int left = 18, right = left + 43;
  bool chosen = false;
  {
    ui::Screen screen(*ui);
    screen.openWindow(ui::kStyleTitled, top, left, bottom, right, "Urze`dy skarbowe", ui::kSetChoice);
    ui::Browse b(*ui, top + 1, left + 1, bottom - 1, right - 1);
    ui::attachArray(b, [&] { return all.size(); }, pos);
    b.addColumn({"", [&] { return core::Value(all[static_cast<std::size_t>(pos - 1)].nr); }, 4, "", {}, "", ""});
    b.addColumn({"", [&] { return core::Value(all[static_cast<std::size_t>(pos - 1)].name); }, 35, "", {}, "", ""});
    // Erasing all typed text must not move the bar, hence -1 for empty text.
    ui::TypeAhead typing([&](const std::string& typed) { return typed.empty() ? -1 : findOffice(all, typed); });
    std::vector<int> typeKeys{term::key::Backspace};
    for (int k = 32; k < 256; ++k)
      if (k != 127) typeKeys.push_back(k);
    auto move = [&](int k) {
      ui::OBS_OBIEKT(k, b);
      return ui::Next::Go;
    };
    screen.keys()
        .add({term::key::Up, term::key::Down}, "\x18\x19", "Poruszanie", move)
        .quiet({term::key::PgUp, term::key::PgDn, term::key::CtrlPgUp, term::key::CtrlPgDn}, move)
        .quiet(std::move(typeKeys),
               [&](int k) {
                 // The search changes pos behind the browse's back, so the rows have to be drawn
                 // again.
                 if (typing.key(k, pos)) b.refreshAll();
                 return ui::Next::Go;
               })
        .add({term::key::Enter}, "Enter", "Wybo`r",
             [&](int) {
               chosen = true;
               return ui::Next::Stop;
             })
        .exit({term::key::Esc}, "Esc", "Rezygnacja");
    screen.rowKeys = false;
    screen.marks = false;
    screen.run(&b);
  }
  std::string result;
  if (chosen) {
    const Office& o = all[static_cast<std::size_t>(pos - 1)];
    // Rows count from 1, the vector from 0.
    result = o.nr;
    sk->goTo(o.recno);
  }
  // Set explicitly so that the caller can tell choice from refusal by the last key, whatever keys
  // the window handled.
  con.setLastKey(chosen ? term::key::Enter : term::key::Esc);
  return result;
}

void registerCompanyServices(Runtime& rt) {
  // Holds rt by reference, so rt must outlive the registered function.
  rt.registry().add("FIND_SKARB", [&rt](expr::CallContext& c) {
    std::string start = c.text(0);
    int row = c.arg(1).isNumber() ? static_cast<int>(c.arg(1).num()) : 5;
    return core::Value(FIND_SKARB(rt, start, row));
  }, expr::Access::ProgramOnly);
}

}  // namespace suite
