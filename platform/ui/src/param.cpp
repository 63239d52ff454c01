#include "ui/param.hpp"

#include <algorithm>

#include "core/polish.hpp"
#include "term/keys.hpp"

namespace ui {

namespace key = term::key;

void READ_PAR(Reader& r, int row, int col, core::Value& value, std::string_view picture, Check valid) {
  Get field = Get::accessor(
      "", [&value] { return value; }, [&value](const core::Value& v) { value = v; }, row, col, std::string(picture));
  field.valid = std::move(valid);
  r.editField(field);
}

void WYBOR_OP(Reader& r, int row, int col, core::Value& value, const std::vector<std::string>& labels) {
  term::Console& con = r.console();
  const bool yesNo = labels.empty();
  std::vector<std::string> items = yesNo ? std::vector<std::string>{"Tak", "Nie"} : labels;
  int n = static_cast<int>(items.size());
  if (n == 0) return;
  int width = 0;
  for (const std::string& s : items) width = std::max(width, shownWidth(s));
  const core::Value orig = value;
  auto current = [&]() -> int {
    if (yesNo) return value.isLogical() && value.logical() ? 0 : 1;
    int p = value.isNumber() ? static_cast<int>(value.num()) : 1;
    return std::clamp(p, 1, n) - 1;
  };
  auto put = [&](int i) {
    if (yesNo) value = core::Value(i == 0);
    else value = core::Value::number(i + 1, value.isNumber() ? std::max<int>(value.numberInfo().width, 1) : -1, 0);
  };
  auto draw = [&](bool active) {
    std::string text = items[current()];
    std::u32string cells = core::toCodePoints(text);
    cells.resize(static_cast<std::size_t>(width), U' ');
    r.ui().screen().write(row, col, cells, active ? r.activeColor : r.fieldColor);
    r.ui().screen().setCursor(row, col);
  };
  for (;;) {
    draw(true);
    int k = 0;
    try {
      k = con.inkey(0);
    } catch (const term::ConsoleClosed&) {
      value = orig;  // the choice is given up
      throw;
    }
    if (k != 0 && con.keyHandler(k).isBlock()) {
      term::KeyContext ctx;
      ctx.field = value;
      con.runKeyHandler(k, ctx);
      continue;
    }
    int i = current();
    switch (k) {
      case ' ':
      case key::Right: put((i + 1) % n); continue;
      case key::Left: put((i + n - 1) % n); continue;
      case key::Esc: value = orig; break;
      case key::Enter:
      case key::Up:
      case key::Down:
      case key::Tab:
      case key::ShiftTab:
      case key::CtrlW:
      case key::PgUp:
      case key::PgDn: break;
      default: {
        if (k < 32 || k > 255) continue;
        char c = static_cast<char>(k >= 'a' && k <= 'z' ? k - 32 : k);
        if (yesNo) {
          if (c == 'T' || c == 'Y') put(0);
          else if (c == 'N') put(1);
          continue;
        }
        for (int j = 1; j <= n; ++j) {
          const std::string& l = items[(i + j) % n];
          char f = l.empty() ? 0 : l[0];
          if (f >= 'a' && f <= 'z') f = static_cast<char>(f - 32);
          if (f == c) {
            put((i + j) % n);
            break;
          }
        }
        continue;
      }
    }
    break;
  }
  draw(false);
}

bool INC_OPCJE(term::Console& con, int& opcja, int count, int) {
  int k = con.lastKey();
  count = std::max(count, 1);
  switch (k) {
    case key::Up:
    case key::ShiftTab: opcja = std::max(1, opcja - 1); return false;
    case key::Down:
    case key::Tab: opcja = std::min(count, opcja + 1); return false;
    case key::PgUp: opcja = 1; return false;
    case key::PgDn: opcja = count; return false;
    case key::Enter:
      if (opcja >= count) return true;
      ++opcja;
      return false;
    case key::CtrlW:
    case key::Esc:
    case key::Close: return true;
    default: return false;
  }
}

void ParamForm::field(int row, int col, core::Value& value, std::string picture, Check valid) {
  edits_.push_back([this, row, col, &value, picture = std::move(picture), valid = std::move(valid)] {
    READ_PAR(r_, row, col, value, picture, valid);
  });
}

void ParamForm::choice(int row, int col, core::Value& value, std::vector<std::string> labels) {
  edits_.push_back([this, row, col, &value, labels = std::move(labels)] { WYBOR_OP(r_, row, col, value, labels); });
}

int ParamForm::run(int first) {
  term::Console& con = r_.console();
  if (edits_.empty()) return con.lastKey();
  int opcja = std::clamp(first, 1, count());
  for (;;) {
    edits_[static_cast<std::size_t>(opcja - 1)]();
    if (afterEdit) afterEdit(opcja);
    if (INC_OPCJE(con, opcja, count())) return con.lastKey();
  }
}

}  // namespace ui
