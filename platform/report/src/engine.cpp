#include "report/engine.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/compare.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "print/device.hpp"
#include "ui/progress.hpp"

namespace report {

namespace {

using core::Value;

int headingWidth(std::string_view h) { return static_cast<int>(core::displayWidth(h)); }

// The widest word of a heading: a column is never narrower.
int widestWord(std::string_view h) {
  int widest = 0;
  for (const std::string& w : words(h)) widest = std::max(widest, headingWidth(w));
  return widest;
}

}  // namespace

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t b = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > b) out.emplace_back(text.substr(b, i - b));
  }
  return out;
}

std::vector<std::string> wrapHeading(std::string_view heading, int width) {
  std::vector<std::string> lines;
  std::string cur;
  for (const std::string& w : words(heading)) {
    if (!cur.empty() && headingWidth(cur) + 1 + headingWidth(w) <= width) {
      cur += " " + w;
      continue;
    }
    if (!cur.empty()) lines.push_back(cur);
    cur = w;
    // a word wider than the column is cut into pieces (a pair is never split)
    while (headingWidth(cur) > width && width > 0) {
      const std::string piece = core::RTRIM(core::padRightDisplay(cur, width));
      if (piece.empty()) break;
      lines.push_back(piece);
      cur = cur.substr(piece.size());
    }
  }
  if (!cur.empty() || lines.empty()) lines.push_back(cur);
  return lines;
}

namespace {

// A block or an expression text, evaluated with the selected area as it is.
class Evaluator {
public:
  Evaluator(expr::Context& ctx, const Value& v) : ctx_(ctx), v_(v) {
    if (v.isString() && !core::ALLTRIM(v.str()).empty()) e_ = expr::Expr::stored(v.str());
  }
  bool given() const { return v_.isBlock() || e_.valid(); }
  Value operator()() const {
    if (v_.isBlock()) return expr::evalBlock(v_);
    if (e_.valid()) {
      expr::RestrictedScope r(ctx_);
      return e_.eval(ctx_);
    }
    return {};
  }

private:
  expr::Context& ctx_;
  Value v_;
  expr::Expr e_;
};

constexpr long kLook = 64;

// Hours, numbers or dates written as text: digits with their separators.
bool figureText(std::string_view s) {
  bool digit = false;
  for (const char ch : s) {
    if (ch >= '0' && ch <= '9') digit = true;
    else if (ch != ' ' && ch != ':' && ch != '.' && ch != ',' && ch != '-') return false;
  }
  return digit;
}

bool leftOut(const Value& v) { return v.isString() && v.str() == "T"; }

bool sameKey(const Value& a, const Value& b) {
  if (a.isString() && b.isString()) return core::RTRIM(a.str()) == core::RTRIM(b.str());
  if (a.type() != b.type()) return false;
  return core::EXACT_EQ(a, b) || (a.isNumber() && core::EQ(a, b)) || (a.isDate() && core::EQ(a, b));
}

class Selected {
public:
  Selected(dbf::Workspace& ws, int area) : ws_(ws), old_(ws.selected()) { ws_.setSelected(area); }
  ~Selected() { ws_.setSelected(old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

private:
  dbf::Workspace& ws_;
  int old_;
};

// Lines of a page's top: the title (and the second title line), an empty
// line, the frame's top, the column headings and the rule under them.
int headerLines(const Definition& def, const Source& src) {
  std::size_t headings = 1;
  for (const ChosenColumn& c : def.columns) headings = std::max(headings, wrapHeading(c.heading, c.width).size());
  return 4 + static_cast<int>(headings) + (src.subtitle.empty() ? 0 : 1);
}

// Lines after the last row: the rule and the totals line, the frame's
// bottom, the count and the note of an interruption.
int closingLines(bool anySum, bool interrupted) { return (anySum ? 2 : 0) + 2 + (interrupted ? 1 : 0); }

bool summed(const Definition& def) {
  return std::any_of(def.columns.begin(), def.columns.end(), [](const ChosenColumn& c) { return c.sum; });
}

bool grouped(const Source& src) { return src.childRows && !src.listBlocks.empty(); }

// The lines go out through the sink over pages of `page_` lines. Every page
// opens with the title and the headings and closes the frame. A row is held
// back until the next one comes, so that the closing lines go on the page of
// the last row. A group's line goes out with its first row; a group that goes
// on over a page end has its line again under the new heading.
class Writer {
public:
  Writer(Sink& out, const Definition& def, const std::vector<Column>& cat, const Source& src, const Layout& lay)
      : out_(out), def_(def), cat_(cat), src_(src), f_(print::FrameChars::of(lay.graphic)) {
    inner_ = 0;
    for (const ChosenColumn& c : def_.columns) inner_ += c.width;
    inner_ += static_cast<int>(def_.columns.size()) - 1;
    const std::string title = def_.title.empty() ? src_.title : def_.title;
    title_ = core::ALLTRIM(title);
    std::size_t headingLines = 1;
    for (const ChosenColumn& c : def_.columns) {
      heads_.push_back(wrapHeading(c.heading, c.width));
      headingLines = std::max(headingLines, heads_.back().size());
    }
    headingLines_ = static_cast<int>(headingLines);
    header_ = headerLines(def_, src_);
    page_ = std::max(lay.pageLength, 0);
  }

  // The next row opens a group: its line goes out with that row.
  void group(const std::string& text) {
    next_.group = groupLines(text);
    next_.opensGroup = true;
  }

  void row(const std::vector<std::string>& cells) {
    std::string s = f_.v;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) s += f_.v;
      s += cells[i];
    }
    // the row before goes out now: a row follows it
    if (held_) place(*held_, 1);
    next_.row = s + f_.v;
    held_ = std::move(next_);
    next_ = {};
  }

  void end(const std::vector<double>& sums, bool anySum, long count, bool interrupted) {
    int closing = closingLines(anySum, interrupted);
    // on a page with room for the heading, a row and the closing lines but
    // not the note, the note goes on a page of its own
    const int group = held_ && (held_->opensGroup || !group_.empty()) ? 1 : 0;
    const bool noteApart = interrupted && page_ > 0 && header_ + group + 1 + closing > page_;
    if (noteApart) --closing;
    if (held_) {
      place(*held_, closing);
    } else {
      // no row: the heading and the closing lines
      group_.clear();
      newPage(false, closing);
    }
    if (anySum) {
      // right under the heading the rule is there already
      if (held_) emit(rule(f_.tLeft, f_.cross, f_.tRight));
      emit(totals(sums));
    }
    emit(rule(f_.bl, f_.tUp, f_.br));
    emit("Liczba pozycji: " + std::to_string(count));
    if (!interrupted) return;
    if (noteApart) {
      out_.eject();
      lines_ = 0;
    }
    emit("Wydruk przerwany przez operatora.");
  }

private:
  struct Row {
    std::vector<std::string> group;  // the lines of the group it opens
    bool opensGroup = false;
    std::string row;
  };

  // A row (with the line of the group it opens) and `after` lines that must
  // stand on its page below it: the frame's bottom, or the closing lines.
  void place(const Row& r, int after) {
    const int need = 1 + after + (r.opensGroup ? static_cast<int>(r.group.size()) : 0);
    // a page end before a new group repeats no group
    if (r.opensGroup) group_ = r.group;
    if (!started_) {
      newPage(r.opensGroup, need);
    } else if (page_ > 0 && lines_ + (r.opensGroup ? 1 : 0) + need > page_) {
      emit(rule(f_.bl, f_.tUp, f_.br));
      out_.eject();
      newPage(r.opensGroup, need);
    } else if (r.opensGroup) {
      // a rule without joints into the group's line
      emit(rule(f_.tLeft, f_.tUp, f_.tRight));
      for (const std::string& l : group_) emit(l);
    }
    emit(r.row);
  }

  // A page's top: the heading, then the lines of the group in force. A
  // group's lines that do not leave room for `need` lines more below them
  // are cut (its first line stays: the least page holds it).
  void newPage(bool opensGroup, int need) {
    started_ = true;
    lines_ = 0;
    heading(!group_.empty());
    std::size_t n = group_.size();
    if (page_ > 0) {
      const int room = page_ - header_ - (need - (opensGroup ? static_cast<int>(n) : 0));
      n = std::min(n, static_cast<std::size_t>(std::max(room, 1)));
    }
    for (std::size_t i = 0; i < n; ++i) emit(group_[i]);
  }

  // The group's line within the table's frame: a text wider than the table
  // goes on over further lines, broken between words.
  std::vector<std::string> groupLines(const std::string& text) const {
    if (headingWidth(text) <= inner_) return {f_.v + core::padRightDisplay(text, inner_) + f_.v};
    std::vector<std::string> out;
    for (const std::string& piece : wrapHeading(text, inner_))
      out.push_back(f_.v + core::padRightDisplay(piece, inner_) + f_.v);
    return out;
  }

  // The sums line. A sum wider than its column is printed whole: it runs left
  // over the blanks and column bars before it (one blank kept before it), and
  // only when those are too few is its field widened.
  std::string totals(const std::vector<double>& sums) const {
    std::vector<std::string> g{f_.v};  // one entry per printed character
    std::size_t free = 0;              // blanks and bars at the end of g
    bool label = false;
    auto put = [&](const std::string& text, bool blank) {
      for (char ch : text) {
        g.emplace_back(1, ch);
        free = blank && ch == ' ' ? free + 1 : 0;
      }
    };
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
      const ChosenColumn& c = def_.columns[i];
      if (i) {
        g.push_back(f_.v);
        ++free;
      }
      if (c.sum) {
        const Column& col = cat_[static_cast<std::size_t>(c.column - 1)];
        std::string t = core::formatFixed(sums[i], col.desc.decimals);
        const std::size_t w = static_cast<std::size_t>(c.width);
        if (t.size() < w) t.insert(0, w - t.size(), ' ');
        const std::size_t over = std::min(t.size() - w, free > 0 ? free - 1 : 0);
        g.resize(g.size() - over);
        put(t, false);
      } else if (!label) {
        put(core::padRightDisplay("Razem", c.width), true);
        label = true;
      } else {
        put(std::string(static_cast<std::size_t>(c.width), ' '), true);
      }
    }
    std::string s;
    for (const std::string& ch : g) s += ch;
    return s + f_.v;
  }

  std::string rule(const std::string& l, const std::string& m, const std::string& r) const {
    std::string s = l;
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
      if (i) s += m;
      for (int k = 0; k < def_.columns[i].width; ++k) s += f_.h;
    }
    return s + r;
  }

  void emit(const std::string& s) {
    out_.line(s);
    ++lines_;
  }

  // The page's title, its number and the column headings; the rule under
  // them has no joints down into a group's line that follows.
  void heading(bool groupNext) {
    ++pageNo_;
    const std::string no = "Strona: " + std::to_string(pageNo_);
    const int w = std::max(inner_ + 2, headingWidth(title_) + 2 + static_cast<int>(no.size()));
    emit(core::padRightDisplay(title_, w - static_cast<int>(no.size())) + no);
    if (!src_.subtitle.empty()) emit(core::RTRIM(src_.subtitle));
    emit("");
    emit(rule(f_.tl, f_.tDown, f_.tr));
    for (int k = 0; k < headingLines_; ++k) {
      std::string s = f_.v;
      for (std::size_t i = 0; i < def_.columns.size(); ++i) {
        if (i) s += f_.v;
        const std::vector<std::string>& h = heads_[i];
        s += core::padRightDisplay(static_cast<std::size_t>(k) < h.size() ? h[static_cast<std::size_t>(k)] : "",
                                   def_.columns[i].width);
      }
      emit(s + f_.v);
    }
    emit(rule(f_.tLeft, groupNext ? f_.tUp : f_.cross, f_.tRight));
  }

  Sink& out_;
  const Definition& def_;
  const std::vector<Column>& cat_;
  const Source& src_;
  print::FrameChars f_;
  std::string title_;
  std::vector<std::vector<std::string>> heads_;  // each column's heading lines
  int headingLines_ = 1;
  std::vector<std::string> group_;  // the lines of the group in force, none outside a group
  Row next_;                        // the group the next row opens
  std::optional<Row> held_;         // the last row, not yet printed
  bool started_ = false;            // the first page is open
  int inner_ = 0, header_ = 0, page_ = 0, lines_ = 0, pageNo_ = 0;
};

}  // namespace

int leastPageLength(const std::vector<Column>& cat, const Source& src, const Definition& defIn) {
  const Definition def = completed(defIn, cat, src.lists);
  return headerLines(def, src) + (grouped(src) ? 1 : 0) + 1 + closingLines(summed(def), false);
}

std::vector<std::string> pageTooShort(int least, int lines) {
  return {"Strona wydruku ma za mal`o wierszy dla nagl`o`wka zestawienia:",
          "potrzeba co najmniej " + std::to_string(least) + ", ustawiono " + std::to_string(lines) + "."};
}

Definition completed(const Definition& d, const std::vector<Column>& cat, const core::Value& lists) {
  Definition out = d;
  for (ChosenColumn& c : out.columns) {
    if (c.column < 1 || c.column > static_cast<int>(cat.size())) throw CatalogueError("brak kolumny " + std::to_string(c.column));
    const Column& col = cat[static_cast<std::size_t>(c.column - 1)];
    if (c.heading.empty()) c.heading = col.heading;
    // the data's width; the heading goes over lines, its words whole
    if (c.width <= 0) c.width = std::max(naturalWidth(col, lists), widestWord(c.heading));
    if (!summable(col)) c.sum = false;
  }
  return out;
}

std::string cell(const Value& v, const Column& c, int width, const Value& lists) {
  if (v.isNil()) return std::string(static_cast<std::size_t>(width), ' ');
  const char t = c.desc.type;
  const bool right = v.isNumber();
  std::string s;
  if (!c.desc.picture.empty()) {
    s = core::TRANSFORM(v, c.desc.picture);
  } else if (t == 'S' && (v.isNumber() || v.isString())) {
    // a number is the element's position, a text the code it begins with
    s = v.isString() ? v.str() : std::string();
    if (lists.isArray() && c.desc.listIndex <= static_cast<int>(lists.arr()->size())) {
      const Value& l = (*lists.arr())[static_cast<std::size_t>(c.desc.listIndex - 1)];
      if (l.isArray() && v.isNumber()) {
        const long n = static_cast<long>(v.num());
        if (n >= 1 && n <= static_cast<long>(l.arr()->size()) && (*l.arr())[static_cast<std::size_t>(n - 1)].isString())
          s = (*l.arr())[static_cast<std::size_t>(n - 1)].str();
      } else if (l.isArray() && !core::ALLTRIM(v.str()).empty()) {
        for (const Value& e : *l.arr())
          if (e.isString() && core::ALLTRIM(e.str().substr(0, 3)) == core::ALLTRIM(v.str())) {
            s = e.str();
            break;
          }
      }
    }
    return core::padRightDisplay(s, width);
  } else if (v.isNumber()) {
    const int dec = t == 'N' ? c.desc.decimals : std::max(0, static_cast<int>(v.numberInfo().dec));
    s = core::STR(v.num(), width, dec);
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  } else if (v.isDate()) {
    s = core::DTOC(v.date());
    if (!v.date().empty() && static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  } else if (v.isLogical()) {
    s = v.logical() ? "T" : "N";
  } else if (v.isString()) {
    s = v.str();
  }
  if (!right) {
    if (static_cast<int>(core::displayWidth(s)) <= width || !figureText(s)) return core::padRightDisplay(s, width);
    // a figure held as text gives up blanks only
    const std::string r = core::RTRIM(s);
    if (static_cast<int>(r.size()) <= width) return core::padRightDisplay(r, width);
    const std::string a = core::LTRIM(r);
    if (static_cast<int>(a.size()) <= width) return core::padLeftDisplay(a, width);
    return std::string(static_cast<std::size_t>(width), '*');
  }
  // a number narrower than its picture loses leading blanks, never digits
  if (static_cast<int>(core::displayWidth(s)) > width) s = core::LTRIM(s);
  if (static_cast<int>(core::displayWidth(s)) > width) return std::string(static_cast<std::size_t>(width), '*');
  return core::padLeftDisplay(s, width);
}

namespace {

// The definition with its widths and headings, its columns checked.
Definition checkedDefinition(const std::vector<Column>& cat, const Source& src, const Definition& defIn) {
  Definition def = completed(defIn, cat, src.lists);
  if (def.columns.empty()) throw CatalogueError("zestawienie bez kolumn");
  for (const Condition& c : def.conditions)
    if (c.column < 1 || c.column > static_cast<int>(cat.size())) throw CatalogueError("brak kolumny " + std::to_string(c.column));
  return def;
}

// The catalogue columns the report shows or tests, each with its value.
struct Needed {
  std::vector<char> needed;
  std::vector<std::unique_ptr<Evaluator>> value;
};

Needed neededColumns(Env& env, const std::vector<Column>& cat, const Definition& def) {
  const std::size_t n = cat.size();
  Needed out;
  out.needed.assign(n, 0);
  for (const ChosenColumn& c : def.columns) out.needed[static_cast<std::size_t>(c.column - 1)] = 1;
  for (const Condition& c : def.conditions) out.needed[static_cast<std::size_t>(c.column - 1)] = 1;
  out.value.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    if (out.needed[i]) out.value[i] = std::make_unique<Evaluator>(env.ctx, cat[i].value);
  return out;
}

struct ChildRt {
  dbf::Area* area = nullptr;
  std::unique_ptr<Evaluator> childKey, motherKey;
  bool used = false;
};

// The child tables, open, with their keys; those a needed column reads are
// used (the only one when its records are the report's lines).
std::vector<ChildRt> childTables(Env& env, const std::vector<Column>& cat, const Source& src, const Needed& cols) {
  std::vector<ChildRt> kids(src.children.size());
  for (std::size_t k = 0; k < kids.size(); ++k) {
    kids[k].area = env.ws.find(src.children[k].alias);
    if (!kids[k].area) throw CatalogueError("tabela \"" + src.children[k].alias + "\" nie jest otwarta");
    kids[k].childKey = std::make_unique<Evaluator>(env.ctx, src.children[k].childKey);
    kids[k].motherKey = std::make_unique<Evaluator>(env.ctx, src.children[k].motherKey);
  }
  if (src.childRows && kids.size() != 1) throw CatalogueError("wiersze podrze`dne wymagaja` jednej tabeli");
  for (std::size_t i = 0; i < cat.size(); ++i)
    if (cols.needed[i] && cat[i].table > 0 && !src.childRows) {
      if (cat[i].table > static_cast<int>(kids.size()))
        throw CatalogueError("kolumna " + std::to_string(i + 1) + ": brak tabeli " + std::to_string(cat[i].table));
      kids[static_cast<std::size_t>(cat[i].table - 1)].used = true;
    }
  if (src.childRows) kids[0].used = true;
  return kids;
}

// The driving table's order and record put back after the run.
struct RestorePlace {
  dbf::Area* a;
  int order;
  std::uint32_t rec;
  ~RestorePlace() {
    try {
      a->setOrder(order);
      if (rec) a->goTo(rec);
    } catch (...) {
    }
  }
};

// The driving table in the chosen sort's order, at the start key (or the top).
void startDriver(Env& env, dbf::Area& drive, const Source& src, const Definition& def, const Evaluator& startKey) {
  if (def.sort >= 1 && def.sort <= static_cast<int>(src.orderBlocks.size())) {
    const Value o = Evaluator(env.ctx, src.orderBlocks[static_cast<std::size_t>(def.sort - 1)])();
    if (o.isNumber()) drive.setOrder(static_cast<int>(o.num()));
  }
  const Value start = startKey();
  if (start.isString() && !start.str().empty()) drive.seek(start, dbf::SeekMode::Soft);
  else drive.goTop();
}

// The walk over the driving records: their lines, the sums and the count.
class Pass {
public:
  Pass(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& def, Needed& cols,
       std::vector<ChildRt>& kids, const Evaluator& childFn, const std::vector<std::unique_ptr<Evaluator>>& listCols,
       Writer& w)
      : env_(env), cat_(cat), src_(src), def_(def), cols_(cols), kids_(kids), childFn_(childFn), listCols_(listCols),
        w_(w), n_(cat.size()), vals_(n_), cells_(def.columns.size()), sums_(def.columns.size(), 0.0) {}

  // a column's value by its number in the catalogue
  auto valueOf() {
    return [this](int col) -> const Value& { return vals_[static_cast<std::size_t>(col - 1)]; };
  }
  const std::vector<double>& sums() const { return sums_; }
  long entries() const { return entries_; }
  RunResult& result() { return res_; }

  // The child records are the lines, the list columns over each record's
  // first line.
  void childRowsRecord(const Selection& sel) {
    bool first = true;
    eachChild(kids_[0], [&] {
      if (childFn_.given() && leftOut(childFn_())) return;
      evalTable(-1);
      if (!sel.test(valueOf())) return;
      if (first && !listCols_.empty()) w_.group(groupText());
      first = false;
      print(true, -1);
      ++entries_;
    });
  }

  // The main line, with the first record of each child table used; the
  // further records of the children on lines of their own.
  void mainRecord(const Selection& sel) {
    evalTable(0);
    std::vector<std::vector<std::vector<Value>>> childVals(kids_.size());
    for (std::size_t k = 0; k < kids_.size(); ++k) {
      if (!kids_[k].used) continue;
      const int table = static_cast<int>(k) + 1;
      eachChild(kids_[k], [&] {
        if (childFn_.given() && leftOut(childFn_())) return;
        std::vector<Value> row(n_);
        for (std::size_t i = 0; i < n_; ++i)
          if (cols_.needed[i] && cat_[i].table == table) row[i] = (*cols_.value[i])();
        childVals[k].push_back(std::move(row));
      });
    }
    std::size_t lines = 1;
    for (const auto& cv : childVals) lines = std::max(lines, cv.size());
    bool mainShown = false;
    for (std::size_t line = 0; line < lines; ++line) {
      for (std::size_t k = 0; k < kids_.size(); ++k) {
        if (!kids_[k].used) continue;
        const int table = static_cast<int>(k) + 1;
        for (std::size_t i = 0; i < n_; ++i)
          if (cols_.needed[i] && cat_[i].table == table)
            vals_[i] = line < childVals[k].size() ? childVals[k][line][i] : Value();
      }
      if (!sel.test(valueOf())) continue;
      print(!mainShown, -1);
      mainShown = true;
    }
    if (mainShown) ++entries_;
  }

private:
  void evalTable(int table) {
    for (std::size_t i = 0; i < n_; ++i)
      if (cols_.needed[i] && (src_.childRows || cat_[i].table == table)) vals_[i] = (*cols_.value[i])();
  }

  void print(bool mainCells, int table) {
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
      const ChosenColumn& c = def_.columns[i];
      const Column& col = cat_[static_cast<std::size_t>(c.column - 1)];
      const bool shown = src_.childRows || (col.table == 0 ? mainCells : col.table == table || table < 0);
      const Value& v = vals_[static_cast<std::size_t>(c.column - 1)];
      cells_[i] = cell(shown ? v : Value(), col, c.width, src_.lists);
      // the figure as printed is summed
      if (c.sum && shown && v.isNumber()) sums_[i] += core::ROUND(v.num(), col.desc.decimals);
    }
    w_.row(cells_);
    ++res_.rows;
  }

  // the records of child k that belong to the driving record
  void eachChild(ChildRt& k, const std::function<void()>& fn) {
    const Value key = (*k.motherKey)();
    Selected sel2(env_.ws, k.area->number());
    if (k.area->order() > 0) {
      k.area->seek(key, dbf::SeekMode::Soft);
      for (; !k.area->eof(); k.area->skip(1)) {
        if (!sameKey((*k.childKey)(), key)) break;
        fn();
      }
    } else {
      for (k.area->goTop(); !k.area->eof(); k.area->skip(1))
        if (sameKey((*k.childKey)(), key)) fn();
    }
  }

  // the list columns' values, read on the driving table
  std::string groupText() {
    std::string g;
    Selected back(env_.ws, src_.area);
    for (const auto& lc : listCols_) {
      const Value v = (*lc)();
      if (!g.empty()) g += " ";
      g += v.isString() ? core::RTRIM(v.str()) : v.isDate() ? core::DTOC(v.date()) : v.isNumber() ? core::ALLTRIM(core::STR(v.numberInfo())) : std::string();
    }
    return g;
  }

  Env& env_;
  const std::vector<Column>& cat_;
  const Source& src_;
  const Definition& def_;
  Needed& cols_;
  std::vector<ChildRt>& kids_;
  const Evaluator& childFn_;
  const std::vector<std::unique_ptr<Evaluator>>& listCols_;
  Writer& w_;
  const std::size_t n_;
  std::vector<Value> vals_;
  std::vector<std::string> cells_;
  std::vector<double> sums_;
  RunResult res_;
  long entries_ = 0;  // records of the report: an employee with his child lines is one
};

}  // namespace

RunResult run(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& defIn, const Layout& lay,
              Sink& out) {
  const Definition def = checkedDefinition(cat, src, defIn);
  dbf::Area* drive = env.ws.area(src.area);
  if (!drive) throw CatalogueError("brak tabeli zestawienia");
  if (lay.pageLength > 0) {
    const int least = leastPageLength(cat, src, def);
    if (lay.pageLength < least) {
      const std::vector<std::string> why = pageTooShort(least, lay.pageLength);
      throw core::ToldError(why[0] + " " + why[1]);
    }
  }
  const Selection sel(env.ctx, def.conditions);
  Needed cols = neededColumns(env, cat, def);
  std::vector<ChildRt> kids = childTables(env, cat, src, cols);
  const Evaluator rowFn(env.ctx, src.rowFunction), childFn(env.ctx, src.childFunction);
  const Evaluator startKey(env.ctx, src.startBlock), endTest(env.ctx, src.endBlock);
  std::vector<std::unique_ptr<Evaluator>> listCols;
  for (const Value& b : src.listBlocks) listCols.push_back(std::make_unique<Evaluator>(env.ctx, b));

  Selected keepSelected(env.ws, src.area);
  RestorePlace restore{drive, drive->order(), drive->recno()};
  startDriver(env, *drive, src, def, startKey);

  Writer w(out, def, cat, src, lay);
  const bool anySum = summed(def);
  Pass pass(env, cat, src, def, cols, kids, childFn, listCols, w);
  RunResult& res = pass.result();

  std::optional<ui::Progress> progress;
  long total = 0, done = 0;
  if (env.ui) {
    progress.emplace(*env.ui);
    progress->openBars("Wydruk zestawienia");
    total = static_cast<long>(drive->recCount());
  }
  for (; !drive->eof(); drive->skip(1)) {
    // Esc between rows, looked for every kLook rows (a look takes the keys typed ahead)
    if (progress && ++done % kLook == 0) {
      progress->overall(done, total);
      if (ui::PRZERWANIE(*env.ui)) {
        res.interrupted = true;
        break;
      }
    }
    if (endTest.given()) {
      const Value e = endTest();
      if (!e.isLogical() || !e.logical()) break;
    }
    if (rowFn.given() && leftOut(rowFn())) continue;
    if (src.childRows) pass.childRowsRecord(sel);
    else pass.mainRecord(sel);
  }
  if (progress) progress->closeBars();
  w.end(pass.sums(), anySum, pass.entries(), res.interrupted);
  return res;
}

}  // namespace report
