#include "ui/read.hpp"

#include <algorithm>
#include <charconv>

#include "core/compare.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "vars/store.hpp"

namespace ui {

namespace key = term::key;

// ---- text forms

std::string editFromStored(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (core::isPolishPair(s, i)) {
      int code = term::keyFromChar(core::polishLetter(s[i]));
      out += code > 0 ? static_cast<char>(code) : s[i];
      ++i;
    } else {
      out += s[i];
    }
  }
  out.resize(std::max(out.size(), s.size()), ' ');
  return out;
}

namespace {

// The stored pair of an edit byte that is a Polish letter ("" for others).
std::string storedPair(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80) return {};
  std::string u8;
  term::appendUtf8(u8, core::cp852ToUnicode(byte));
  std::string st = core::storedFromUtf8(u8);
  return st.size() == 2 && st[1] == '`' ? st : std::string();
}

}  // namespace

std::size_t storedSize(std::string_view e) {
  std::size_t end = e.size();
  while (end > 0 && e[end - 1] == ' ') --end;
  std::size_t n = 0;
  for (std::size_t i = 0; i < end; ++i) n += storedPair(e[i]).empty() ? 1 : 2;
  return n;
}

std::string storedFromEdit(std::string_view e, std::size_t width) {
  std::string out;
  for (char c : e) {
    std::string pair = storedPair(c);
    if (pair.empty()) out += c;
    else out += pair;
  }
  while (out.size() > width && !out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > width) {
    // a pair cut in two leaves its letter alone: blank it
    if (width > 0 && core::isPolishPair(out, width - 1)) out[width - 1] = ' ';
    out.resize(width);
  }
  out.resize(width, ' ');
  return out;
}

TextCompiler compilerFor(expr::Context& ctx) {
  return [&ctx](std::string_view text) -> std::function<core::Value()> {
    expr::Expr e = expr::Expr::compile(text);
    return [e, &ctx] { return e.eval(ctx); };
  };
}

// ---- factories

namespace {

struct Path {
  std::string base;
  std::vector<int> idx;
};

Path parsePath(std::string_view name) {
  Path p;
  std::size_t bracket = name.find('[');
  p.base = std::string(name.substr(0, bracket));
  while (bracket != std::string_view::npos && bracket < name.size()) {
    std::size_t e = name.find_first_of(",]", bracket + 1);
    if (e == std::string_view::npos) break;
    std::string_view num = name.substr(bracket + 1, e - bracket - 1);
    while (!num.empty() && num.front() == ' ') num.remove_prefix(1);
    int v = 0;
    std::from_chars(num.data(), num.data() + num.size(), v);
    p.idx.push_back(v);
    bracket = name[e] == ',' ? e : name.find('[', e);
  }
  return p;
}

core::Value* element(core::Value* v, const std::vector<int>& idx) {
  for (int i : idx) {
    if (!v || !v->isArray()) return nullptr;
    auto& a = *v->arr();
    if (i < 1 || i > static_cast<int>(a.size())) return nullptr;
    v = &a[i - 1];
  }
  return v;
}

}  // namespace

Get Get::variable(vars::Store& store, std::string name, int row, int col, std::string picture) {
  Get entry;
  entry.row = row;
  entry.col = col;
  entry.picture = std::move(picture);
  Path p = parsePath(name);
  entry.name = std::move(name);
  entry.get = [&store, p] {
    core::Value* v = element(store.find(p.base), p.idx);
    if (!v) throw core::Error(core::ErrorKind::UnknownVariable, "GET", p.base);
    return *v;
  };
  entry.set = [&store, p](const core::Value& nv) {
    if (p.idx.empty()) {
      store.assign(p.base, nv);
      return;
    }
    core::Value* v = element(store.find(p.base), p.idx);
    if (!v) throw core::Error(core::ErrorKind::UnknownVariable, "GET", p.base);
    *v = nv;
  };
  return entry;
}

Get Get::field(dbf::Area& area, std::string_view fieldName, int row, int col, std::string picture) {
  int pos = area.fieldPos(fieldName);
  if (pos <= 0) throw core::ArgumentError("GET", "unknown field " + std::string(fieldName));
  Get entry;
  entry.row = row;
  entry.col = col;
  entry.picture = std::move(picture);
  entry.name = core::UPPER_(fieldName);
  entry.get = [&area, pos] { return area.get(pos); };
  entry.set = [&area, pos](const core::Value& v) { area.put(pos, v); };
  return entry;
}

Get Get::accessor(std::string name, std::function<core::Value()> get, std::function<void(const core::Value&)> set,
                  int row, int col, std::string picture) {
  Get entry;
  entry.row = row;
  entry.col = col;
  entry.name = std::move(name);
  entry.get = std::move(get);
  entry.set = std::move(set);
  entry.picture = std::move(picture);
  return entry;
}

// ---- one field being edited

class FieldEditor {
public:
  FieldEditor(Reader& r, const Get& field)
      : r_(r),
        g_(field),
        orig_(field.get()),
        pic_(core::Picture::parse(field.picture)),
        mask_(pic_, editValue(orig_)),
        width_(orig_.isString() ? orig_.str().size() : 0) {
    load(orig_);
    clear_ = mask_.clearOnFirstKey() || mask_.type() == core::Type::Number;
  }

  ReadExit run();
  void draw(bool active);

private:
  core::Value editValue(const core::Value& v) const {
    if (v.isString()) return core::Value(editFromStored(v.str()));
    if (v.isNil() && pic_.has('D')) return core::Value(core::Date{});
    return v;
  }
  void load(const core::Value& v) {
    buf_ = mask_.toBuffer(editValue(v));
    if (static_cast<int>(buf_.size()) < mask_.length()) buf_.resize(mask_.length(), ' ');
    pos_ = std::max(0, mask_.firstEditable());
    off_ = 0;
    changed_ = false;
    full_ = false;
  }
  // Positions the text can still use: a Polish letter takes two stored bytes
  // but one position, so each one costs a position at the end.
  int cells() const {
    const int len = mask_.length();
    if (width_ == 0) return len;
    int polish = 0;
    for (char c : buf_)
      if (storedSize(std::string_view(&c, 1)) == 2) ++polish;
    return std::max(0, std::min(len, static_cast<int>(width_) - polish));
  }
  core::Value value() const {
    core::Value v = mask_.fromBuffer(buf_);
    if (v.isString()) {
      std::size_t width = orig_.isString() ? std::max(orig_.str().size(), v.str().size()) : v.str().size();
      v = core::Value(storedFromEdit(v.str(), orig_.isString() ? orig_.str().size() : width));
    }
    return v;
  }
  // A typed date is empty or a real day: "31.02.2024" is neither.
  bool dateWhole() const {
    if (!changed_ || mask_.type() != core::Type::Date) return true;
    bool blank = true;
    for (int i = 0; i < mask_.length(); ++i)
      if (mask_.editable(i) && buf_[i] != ' ') blank = false;
    if (blank) return true;
    core::Value v = mask_.fromBuffer(buf_);
    return v.isDate() && !v.date().empty();
  }
  void assign() {
    if (changed_) {
      g_.set(value());
      updated_ = true;
      changed_ = false;
    }
  }
  void type(char c);
  bool toMinutes(char c);
  void refuse(const std::string& stored);
  std::string numberForm() const;
  std::string fullText() const;
  void toDecimal();
  void shiftLeft(int at);

  Reader& r_;
  const Get& g_;
  core::Value orig_;
  core::Picture pic_;
  core::EditMask mask_;
  std::size_t width_;  // stored length of a text (0: not a text)
  std::string buf_;
  int pos_ = 0, off_ = 0;
  bool clear_ = false, changed_ = false, full_ = false;

public:
  bool advance_ = false;   // a field follows: typing past the end goes there
  bool typedOut_ = false;  // left by typing past the end
  bool updated_ = false;
};

void FieldEditor::draw(bool active) {
  term::Screen& s = r_.con_.screen();
  int w = mask_.displayWidth();
  // a field that would run through the frame of the window it lies in
  // scrolls inside the window instead
  const auto& wins = r_.ui_.windows();
  if (!wins.empty()) {
    const Window& win = wins.back();
    if (g_.row > win.top && g_.row < win.bottom && g_.col > win.left && g_.col < win.right)
      w = std::max(1, std::min(w, win.right - g_.col));
  }
  if (active) {
    if (pos_ < off_) off_ = pos_;
    if (pos_ >= off_ + w) off_ = pos_ - w + 1;
  }
  const int room = cells();
  std::u32string text, beyond;
  for (int i = 0; i < w; ++i) {
    int j = off_ + i;
    unsigned char b = j < static_cast<int>(buf_.size()) ? static_cast<unsigned char>(buf_[j]) : ' ';
    if (j < room) text += core::cp852ToUnicode(b);
    else beyond += U' ';
  }
  s.write(g_.row, g_.col, text, active ? r_.activeColor : r_.fieldColor);
  // room a text cannot take is not shown as field
  if (!beyond.empty()) s.write(g_.row, g_.col + static_cast<int>(text.size()), beyond, r_.ui_.drawColor());
  if (active) s.setCursor(g_.row, g_.col + pos_ - off_);
}

void FieldEditor::shiftLeft(int at) {
  // closes the gap at `at` within its run of editable positions
  int i = at;
  for (int n = mask_.nextEditable(i); n == i + 1; i = n, n = mask_.nextEditable(i)) buf_[i] = buf_[n];
  buf_[i] = ' ';
}

void FieldEditor::toDecimal() {
  int dp = mask_.decimalPos();
  if (dp < 0) return;
  std::string digits;
  for (int i = 0; i < dp; ++i)
    if (mask_.editable(i) && buf_[i] != ' ') digits += buf_[i];
  int k = static_cast<int>(digits.size());
  for (int i = dp - 1; i >= 0; --i) {
    if (!mask_.editable(i)) continue;
    buf_[i] = k > 0 ? digits[--k] : ' ';
  }
  int n = mask_.nextEditable(dp);
  if (n >= 0) pos_ = n;
  changed_ = true;
}

void FieldEditor::refuse(const std::string& stored) {
  r_.con_.beep();
  r_.con_.clearKeyboard();  // what was typed after it is not taken as if it fitted
  KOM3(r_.ui_, stored, 0, 0, 3);
}

// A text field with no room for the letter typed.
std::string FieldEditor::fullText() const {
  return "Pole jest pel`ne: mies`ci " + std::to_string(width_) + " znako`w, a polska litera zajmuje dwa !";
}

// A number's picture as the clerk types it: "9999999999", "999.99".
std::string FieldEditor::numberForm() const {
  std::string form;
  for (int i = 0; i < mask_.length(); ++i) form += mask_.editable(i) ? '9' : i == mask_.decimalPos() ? '.' : ' ';
  return core::ALLTRIM(form);
}

// Hours and minutes ("999:99"): a typed ':' or '.' ends the hours, which
// stand right-aligned, and goes on to the minutes.
bool FieldEditor::toMinutes(char c) {
  if (mask_.type() != core::Type::Character || (c != ':' && c != '.')) return false;
  const std::string& t = pic_.tmpl;
  const std::size_t colon = t.find(':');
  if (colon == std::string::npos || colon == 0 || t.size() != colon + 3 || buf_.size() < t.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (i != colon && t[i] != '9') return false;
  const int hours = static_cast<int>(colon);
  if (pos_ > hours) return false;
  if (clear_) {
    for (int i = 0; i < mask_.length(); ++i)
      if (mask_.editable(i)) buf_[i] = ' ';
    clear_ = false;
  }
  std::string digits;
  for (int i = 0; i < pos_ && i < hours; ++i)
    if (buf_[i] != ' ') digits += buf_[i];
  const int lead = hours - static_cast<int>(digits.size());
  for (int i = 0; i < hours; ++i) buf_[i] = i < lead ? ' ' : digits[static_cast<std::size_t>(i - lead)];
  pos_ = hours + 1;
  full_ = false;
  changed_ = true;
  return true;
}

void FieldEditor::type(char c) {
  if (mask_.type() == core::Type::Number && (c == '.' || c == ',')) {
    if (mask_.decimalPos() < 0) {
      refuse("Dozwolona liczba bez cze`s`ci dziesie`tnej: " + numberForm() + " !");
      return;
    }
    if (clear_) {
      for (int i = 0; i < mask_.length(); ++i)
        if (mask_.editable(i)) buf_[i] = ' ';
      clear_ = false;
    }
    toDecimal();
    return;
  }
  if (toMinutes(c)) return;
  // A field whose Polish letters took the room of the last places is full
  // sooner than it looks to the clerk: that is said, not only beeped.
  if ((full_ || pos_ >= cells()) && cells() < mask_.length()) {
    refuse(fullText());
    return;
  }
  if (full_ || pos_ >= cells() || !mask_.editable(pos_) || !mask_.accepts(pos_, c)) {
    if (mask_.type() == core::Type::Number) refuse("Dozwolona postac` liczby: " + numberForm() + " !");
    else r_.con_.beep();
    return;
  }
  const std::string before = buf_;
  if (clear_) {
    for (int i = 0; i < mask_.length(); ++i)
      if (mask_.editable(i)) buf_[i] = ' ';
    if (mask_.type() == core::Type::Number) {
      int dp = mask_.decimalPos();
      for (int i = dp + 1; dp >= 0 && i < mask_.length(); ++i)
        if (mask_.editable(i)) buf_[i] = '0';
    }
    pos_ = std::max(0, mask_.firstEditable());
    clear_ = false;
  }
  char ch = mask_.apply(pos_, c);
  if (r_.insert_) {
    int last = pos_;
    for (int n = mask_.nextEditable(last); n == last + 1; n = mask_.nextEditable(last)) last = n;
    for (int i = last; i > pos_; --i) buf_[i] = buf_[i - 1];
  }
  buf_[pos_] = ch;
  if (width_ > 0 && storedSize(buf_) > width_) {
    buf_ = before;
    refuse(fullText());
    return;
  }
  changed_ = true;
  // A full field goes on to the next field of the form; the form's last
  // field keeps the cursor and the next key beeps. A field filled early by
  // its Polish letters keeps the cursor too, and the next letter is refused
  // with the reason, so that it does not run on into the next field.
  int n = mask_.nextEditable(pos_);
  if (n >= 0 && n < cells()) pos_ = n;
  else if (advance_ && cells() == mask_.length()) typedOut_ = true;
  else full_ = true;
}

ReadExit FieldEditor::run() {
  term::Console& con = r_.con_;
  for (;;) {
    draw(true);
    typedOut_ = false;
    int k = 0;
    try {
      k = con.inkey(0);
    } catch (const term::ConsoleClosed&) {
      // the console is gone: the field keeps nothing typed, and the close
      // goes on through the screens around the form
      if (updated_ || changed_) g_.set(orig_);
      throw;
    }
    if (k != 0 && con.keyHandler(k).isBlock()) {
      assign();  // the handler sees the typed text
      term::KeyContext ctx;
      ctx.variable = g_.name;
      ctx.field = g_.get();
      con.runKeyHandler(k, ctx);
      if (r_.killed_) return ReadExit::Killed;
      core::Value now = g_.get();
      if (!(now == ctx.field)) load(now);
      if (r_.lastExit_ == ReadExit::Write) return ReadExit::Write;
      continue;
    }
    ReadExit exit = ReadExit::None;
    switch (k) {
      case key::Ins:
        r_.insert_ = !r_.insert_;
        con.screen().setCursorShape(r_.insert_ ? term::CursorShape::Block : term::CursorShape::Underline);
        break;
      case key::Esc:
        if (updated_ || changed_) {
          g_.set(orig_);
          changed_ = false;
        }
        return ReadExit::Escape;
      case key::Enter: exit = ReadExit::Enter; break;
      case key::Up:
      case key::ShiftTab: exit = ReadExit::Up; break;
      case key::Down:
      case key::Tab: exit = ReadExit::Down; break;
      case key::CtrlW:
      case key::PgUp:
      case key::PgDn: exit = ReadExit::Write; break;
      case key::Left: {
        int p = mask_.prevEditable(pos_);
        if (p >= 0) pos_ = p;
        break;
      }
      case key::Right: {
        int n = mask_.nextEditable(pos_);
        if (n >= 0 && n < cells()) pos_ = n;
        break;
      }
      case key::Home: pos_ = std::max(0, mask_.firstEditable()); break;
      case key::End: {
        int last = pos_;
        for (int i = 0; i < mask_.length(); ++i)
          if (mask_.editable(i) && buf_[i] != ' ') last = i;
        int n = mask_.nextEditable(last);
        pos_ = (n >= 0 && n < cells() && buf_[last] != ' ') ? n : last;
        break;
      }
      case key::Backspace: {
        if (full_) {  // the cursor stands on the last letter typed
          shiftLeft(pos_);
          changed_ = true;
          break;
        }
        int p = mask_.prevEditable(pos_);
        if (p >= 0) {
          pos_ = p;
          shiftLeft(p);
          changed_ = true;
        }
        break;
      }
      case key::Del:
        if (mask_.editable(pos_)) {
          shiftLeft(pos_);
          changed_ = true;
        }
        break;
      case 25:  // Ctrl+Y: clears to the end
        for (int i = pos_; i < mask_.length(); ++i)
          if (mask_.editable(i)) buf_[i] = ' ';
        changed_ = true;
        break;
      default:
        if (k >= 32 && k <= 255) {
          type(static_cast<char>(k));
          if (typedOut_) exit = ReadExit::Down;
        }
        break;
    }
    if (k != 0 && !(k >= 32 && k <= 255)) clear_ = full_ = false;
    if (exit == ReadExit::None) continue;
    if (!dateWhole()) {  // an impossible date stays to be mended, never stored as empty
      con.beep();
      con.clearKeyboard();
      KOM3(r_.ui_, impossibleDateText(buf_), 0, 0, 3);
      clear_ = typedOut_ = full_ = false;
      pos_ = std::max(0, mask_.firstEditable());  // the date is typed again from its start
      continue;
    }
    assign();
    load(g_.get());
    if (!r_.test(g_.valid, g_.get())) {
      if (!g_.valid.refusal.empty()) {
        con.clearKeyboard();  // keys typed ahead do not take the message away unseen
        KOM3(r_.ui_, g_.valid.refusal, 0, 0, 3);
      }
      // a refused number is typed again whole, as when the field was entered
      clear_ = mask_.clearOnFirstKey() || mask_.type() == core::Type::Number;
      typedOut_ = false;
      continue;
    }
    // a message shown by the check read keys of its own
    con.setLastKey(typedOut_ ? key::Enter : k);
    return exit;
  }
}

// ---- reader

Reader::Reader(Ui& ui, TextCompiler compiler)
    : fieldColor(ui.color(kSetDialog, 6)),
      activeColor(ui.color(kSetDialog, 7)),
      ui_(ui),
      con_(ui.console()),
      compiler_(std::move(compiler)) {}

void Reader::kill() {
  killed_ = true;
  list_.clear();
}

bool Reader::test(const Check& c, const core::Value& value) {
  core::Value res;
  if (c.fn) return c.fn();
  if (c.block) {
    std::vector<core::Value> args{value};
    res = c.block->call(std::span<core::Value>(args));
  } else if (!c.text.empty()) {
    auto it = compiled_.find(c.text);
    if (it == compiled_.end()) {
      if (!compiler_) throw core::Error(core::ErrorKind::Other, "READ", "no compiler for " + c.text);
      it = compiled_.emplace(c.text, compiler_(c.text)).first;
    }
    res = it->second();
  } else {
    return true;
  }
  return !res.isLogical() || res.logical();
}

namespace {

// The read's active field given back on every way out (the close of the
// console among them).
struct KeepActive {
  const Get*& active;
  const Get* outer = active;
  ~KeepActive() { active = outer; }
};

}  // namespace

bool Reader::readModal(GetList& list, int start) {
  const KeepActive keep{active_};
  killed_ = false;
  lastExit_ = ReadExit::None;
  bool updated = false;
  int n = static_cast<int>(list.size());
  auto drawAll = [&] {
    for (const Get& field : list) FieldEditor(*this, field).draw(false);
  };
  drawAll();
  // first field that may be entered, from the one asked for
  int i = std::clamp(start, 0, std::max(n - 1, 0));
  while (i < n && !test(list[i].when, list[i].get())) ++i;
  while (i >= 0 && i < n && !killed_) {
    active_ = &list[i];
    FieldEditor ed(*this, list[i]);
    ed.advance_ = i + 1 < n;
    ReadExit ex = ed.run();
    updated = updated || ed.updated_;
    lastExit_ = ex;
    if (ex == ReadExit::Killed || killed_) break;  // the fields are gone
    ed.draw(false);
    if (ex == ReadExit::Escape || ex == ReadExit::Write) break;
    int dir = ex == ReadExit::Up ? -1 : 1;
    int j = i + dir;
    while (j >= 0 && j < n && !test(list[j].when, list[j].get())) j += dir;
    if (j >= n) {
      if (ex == ReadExit::Enter) break;
      continue;  // stays on the last field
    }
    if (j < 0) continue;
    i = j;
  }
  return updated;
}

bool Reader::editField(const Get& field) {
  const KeepActive keep{active_};
  active_ = &field;
  FieldEditor ed(*this, field);
  lastExit_ = ed.run();
  if (lastExit_ != ReadExit::Killed) ed.draw(false);
  return ed.updated_;
}

Reader::Saved Reader::save() {
  Saved s{std::move(list_), active_, killed_, lastExit_};
  list_.clear();
  return s;
}

void Reader::restore(Saved s) {
  list_ = std::move(s.list);
  active_ = s.active;
  killed_ = s.killed;
  lastExit_ = s.lastExit;
}

bool READMODAL(Reader& r) { return r.readModal(r.getList()); }
bool READMODAL(Reader& r, GetList& list, int start) { return r.readModal(list, start); }

bool READINSERT(Reader& r, std::optional<bool> mode) {
  bool prev = r.insertMode();
  if (mode) r.setInsertMode(*mode);
  return prev;
}

void READKILL(Reader& r, bool kill) {
  if (kill) r.kill();
}

bool RANGECHECK(Reader& r, const core::Value& v, const core::Value& lo, const core::Value& hi) {
  bool ok = false;
  if (v.isNumber() && lo.isNumber() && hi.isNumber()) ok = v.num() >= lo.num() && v.num() <= hi.num();
  else if (v.isDate() && lo.isDate() && hi.isDate()) ok = v.date() >= lo.date() && v.date() <= hi.date();
  else if (v.isString() && lo.isString() && hi.isString()) ok = v.str() >= lo.str() && v.str() <= hi.str();
  if (!ok) {
    r.console().beep();
    r.console().clearKeyboard();
    KOM3(r.ui(), rangeText(lo, hi), 0, 0, 3);
  }
  return ok;
}

std::string impossibleDateText(std::string_view shown) {
  // day, month and year in the order DTOC shows them
  int part[3] = {0, 0, 0};
  bool seen[3] = {false, false, false};
  int n = 0;
  for (char c : shown) {
    if (c >= '0' && c <= '9') {
      if (n < 3) {
        part[n] = part[n] * 10 + (c - '0');
        seen[n] = true;
      }
    } else if (c == '.' || c == '-' || c == '/') {
      ++n;
    }
  }
  const int d = part[0], m = part[1], y = part[2];
  if (!seen[1] || m < 1 || m > 12) return "Niepoprawna data - dozwolone miesia`ce: od 1 do 12 !";
  if (!seen[2]) return "Niepoprawna data - prosze` wpisac` dzien`, miesia`c i rok !";
  const int days = core::daysInMonth(y, m);
  if (!seen[0] || d < 1 || d > days)
    return "Niepoprawna data - dozwolone dni: od 1 do " + std::to_string(days) + " !";
  return "Niepoprawna data - prosze` wpisac` dzien`, miesia`c i rok !";
}

std::string rangeText(const core::Value& lo, const core::Value& hi) {
  auto text = [](const core::Value& v) {
    if (v.isNumber()) return core::ALLTRIM(core::STR(v.num(), 20, v.num() == static_cast<double>(static_cast<long long>(v.num())) ? 0 : 2));
    if (v.isDate()) return core::DTOC(v.date());
    return core::ALLTRIM(core::textOr(v));
  };
  return "Dozwolone wartos`ci: od " + text(lo) + " do " + text(hi) + " !";
}

Check rangeCheck(Reader& r, core::Value lo, core::Value hi) {
  return Check(core::makeBlock([&r, lo, hi](std::span<core::Value> a) {
    return core::Value(RANGECHECK(r, a.empty() ? core::Value() : a[0], lo, hi));
  }));
}

Reader::Saved SAVEGETS(Reader& r) { return r.save(); }
void RESTGETS(Reader& r, Reader::Saved saved) { r.restore(std::move(saved)); }

}  // namespace ui
