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

// Characters inside the table's frame: the columns and the bars between.
int innerWidth(const Definition& def) {
  int inner = static_cast<int>(def.columns.size()) - 1;
  for (const ChosenColumn& c : def.columns) inner += c.width;
  return inner;
}

// A group's text over lines of the table's width, broken between words.
std::vector<std::string> wrapGroup(const std::string& text, int inner) {
  if (headingWidth(text) <= inner) return {text};
  return wrapHeading(text, inner);
}

// The lines go out through the sink over pages of `page_` lines. Every page
// opens with the title and the headings and closes the frame. A record (its
// lines) is held back until the next one comes, so that the closing lines go
// on the page of the last record. A record stays on one page when it fits on
// a page; a longer one goes on over page ends, the first of its lines on each
// later page showing its main cells. A group's lines go out with its first
// record, whole; a group that goes on over a page end has its lines again
// under the new heading when they leave at least as many lines for its rows.
class Writer {
public:
  Writer(Sink& out, const Definition& def, const std::vector<Column>& cat, const Source& src, const Layout& lay)
      : out_(out), def_(def), cat_(cat), src_(src), f_(print::FrameChars::of(lay.graphic)) {
    inner_ = innerWidth(def_);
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

  // The next record opens a group: its lines go out with that record.
  void group(const std::string& text) {
    next_.group.clear();
    for (const std::string& piece : wrapGroup(text, inner_))
      next_.group.push_back(f_.v + core::padRightDisplay(piece, inner_) + f_.v);
    next_.opensGroup = true;
  }

  // A record: the cells of each of its lines. On a page the record goes on
  // to, its first line there shows the first line's cells of the columns
  // `repeated` marks.
  void record(const std::vector<std::vector<std::string>>& lines, const std::vector<char>& repeated) {
    // the record before goes out now: a record follows it
    if (held_) place(*held_, 1);
    for (const std::vector<std::string>& cells : lines) {
      next_.lines.push_back(row(cells));
      std::vector<std::string> shown = cells;
      for (std::size_t i = 0; i < shown.size() && i < repeated.size(); ++i)
        if (repeated[i]) shown[i] = lines.front()[i];
      next_.cont.push_back(row(shown));
    }
    held_ = std::move(next_);
    next_ = {};
  }

  void end(const std::vector<double>& sums, bool anySum, long count, bool interrupted) {
    int closing = closingLines(anySum, interrupted);
    // on a page with room for the heading, a row and the closing lines but
    // not the note, the note goes on a page of its own
    const int group = held_ && held_->opensGroup ? static_cast<int>(held_->group.size()) : 0;
    const bool noteApart = interrupted && page_ > 0 && header_ + group + 1 + closing > page_;
    if (noteApart) --closing;
    if (held_) {
      place(*held_, closing);
    } else {
      // no row: the heading and the closing lines
      group_.clear();
      newPage(closing, false);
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
  struct Record {
    std::vector<std::string> group;  // the lines of the group it opens
    bool opensGroup = false;
    std::vector<std::string> lines;  // as printed
    std::vector<std::string> cont;   // the same, as a page the record goes on to opens with them
  };

  std::string row(const std::vector<std::string>& cells) const {
    std::string s = f_.v;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) s += f_.v;
      s += cells[i];
    }
    return s + f_.v;
  }

  bool fits(int lines) const { return page_ == 0 || lines <= page_; }

  // A record (with the lines of the group it opens) and `after` lines that
  // must stand on the page of its last line: the frame's bottom, or the
  // closing lines.
  void place(const Record& r, int after) {
    const int n = static_cast<int>(r.lines.size());
    // a record longer than a page starts where its first line fits
    const int whole = n + after, first = 1 + (n == 1 ? after : 1);
    if (r.opensGroup) {
      // a page end before a new group repeats no group
      group_ = r.group;
      const int g = static_cast<int>(group_.size());
      const int with = fits(header_ + g + whole) ? whole : first;
      if (!started_) {
        newPage(with, true);
      } else if (page_ > 0 && lines_ + 1 + g + with > page_) {
        closePage();
        newPage(with, true);
      } else {
        // a rule without joints into the group's lines
        emit(rule(f_.tLeft, f_.tUp, f_.tRight));
        groupLines(with);
      }
    } else {
      const int need = fits(header_ + whole) ? whole : first;
      if (!started_) {
        newPage(need, false);
      } else if (page_ > 0 && lines_ + need > page_) {
        closePage();
        newPage(need, false);
      }
    }
    for (int k = 0; k < n; ++k) {
      const int below = k + 1 == n ? after : 1;
      if (k > 0 && page_ > 0 && lines_ + 1 + below > page_) {
        closePage();
        const int rest = n - k + after;
        newPage(fits(header_ + rest) ? rest : 1 + below, false);
        emitRow(r.cont[static_cast<std::size_t>(k)]);
      } else {
        emitRow(r.lines[static_cast<std::size_t>(k)]);
      }
    }
  }

  // A page's top: the heading, then the lines of the group in force: always
  // for a group it opens, else when they leave room for `need` lines below
  // them and take no more of the page than its rows.
  void newPage(int need, bool opening) {
    started_ = true;
    lines_ = 0;
    const int g = static_cast<int>(group_.size());
    const bool shown =
        g > 0 && (opening || page_ == 0 || (header_ + g + need <= page_ && header_ + 2 * g + 1 <= page_));
    heading(shown);
    if (shown) groupLines(need);
  }

  // The group's lines, `need` lines below the last of them on its page. A
  // text longer than the page (the least page is reckoned before the run)
  // goes on to the next page: no word of it is left out.
  void groupLines(int need) {
    for (std::size_t i = 0; i < group_.size(); ++i) {
      const int below = i + 1 == group_.size() ? need : 1;
      if (page_ > 0 && lines_ > header_ && lines_ + 1 + below > page_) {
        closePage();
        lines_ = 0;
        heading(true);
      }
      emit(group_[i]);
      groupLast_ = true;
    }
  }

  void emitRow(const std::string& s) {
    emit(s);
    groupLast_ = false;
  }

  // The frame's bottom (without joints under a group's line) and the page's end.
  void closePage() {
    emit(rule(f_.bl, groupLast_ ? f_.h : f_.tUp, f_.br));
    out_.eject();
  }

  // The sums line. A sum wider than its column runs left over the blanks and
  // column bars before it (one blank kept before it); when those are too few
  // it is shown as a row's figure too wide for its column is.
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
        std::size_t over = t.size() - w;
        if (over > (free > 0 ? free - 1 : 0)) {
          t.assign(w, '*');
          over = 0;
        }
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
    groupLast_ = false;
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
  Record next_;                     // the group the next record opens
  std::optional<Record> held_;      // the last record, not yet printed
  bool started_ = false;            // the first page is open
  bool groupLast_ = false;          // the last line printed is a group's
  int inner_ = 0, header_ = 0, page_ = 0, lines_ = 0, pageNo_ = 0;
};

}  // namespace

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

// What a run evaluates: the selection, the needed columns' values, the
// child tables and the caller's blocks.
struct Prepared {
  Prepared(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& def)
      : sel(env.ctx, def.conditions), cols(neededColumns(env, cat, def)), kids(childTables(env, cat, src, cols)),
        rowFn(env.ctx, src.rowFunction), childFn(env.ctx, src.childFunction), startKey(env.ctx, src.startBlock),
        endTest(env.ctx, src.endBlock) {
    for (const Value& b : src.listBlocks) listCols.push_back(std::make_unique<Evaluator>(env.ctx, b));
  }
  const Selection sel;
  Needed cols;
  std::vector<ChildRt> kids;
  const Evaluator rowFn, childFn, startKey, endTest;
  std::vector<std::unique_ptr<Evaluator>> listCols;
};

// Whether the walk goes on to the current driving record (the end block),
// and whether the record is printed (the row function).
enum class Step { Stop, Skip, Take };
Step step(const Prepared& p) {
  if (p.endTest.given()) {
    const Value e = p.endTest();
    if (!e.isLogical() || !e.logical()) return Step::Stop;
  }
  if (p.rowFn.given() && leftOut(p.rowFn())) return Step::Skip;
  return Step::Take;
}

// The walk over the driving records: their lines, the sums and the count.
class Pass {
public:
  Pass(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& def, Prepared& p, Writer* w)
      : env_(env), cat_(cat), src_(src), def_(def), p_(p), w_(w), n_(cat.size()), vals_(n_),
        sums_(def.columns.size(), 0.0) {
    // a record going on over a page end names itself by its main cells (a
    // summed figure is not shown twice)
    for (const ChosenColumn& c : def_.columns)
      repeated_.push_back(!src_.childRows && cat_[static_cast<std::size_t>(c.column - 1)].table == 0 && !c.sum);
  }

  // a column's value by its number in the catalogue
  auto valueOf() {
    return [this](int col) -> const Value& { return vals_[static_cast<std::size_t>(col - 1)]; };
  }
  const std::vector<double>& sums() const { return sums_; }
  long entries() const { return entries_; }
  RunResult& result() { return res_; }

  // The child records are the lines, the list columns over each record's
  // first line.
  void childRowsRecord() {
    bool first = true;
    eachChild(p_.kids[0], [&] {
      if (p_.childFn.given() && leftOut(p_.childFn())) return true;
      evalTable(-1);
      if (!p_.sel.test(valueOf())) return true;
      if (first && !p_.listCols.empty()) w_->group(groupText());
      first = false;
      w_->record({lineCells(true, -1)}, repeated_);
      ++entries_;
      return true;
    });
  }

  // The main line, with the first record of each child table used; the
  // further records of the children on lines of their own. The lines are
  // one record.
  void mainRecord() {
    evalTable(0);
    std::vector<std::vector<std::vector<Value>>> childVals(p_.kids.size());
    for (std::size_t k = 0; k < p_.kids.size(); ++k) {
      if (!p_.kids[k].used) continue;
      const int table = static_cast<int>(k) + 1;
      eachChild(p_.kids[k], [&] {
        if (p_.childFn.given() && leftOut(p_.childFn())) return true;
        std::vector<Value> row(n_);
        for (std::size_t i = 0; i < n_; ++i)
          if (p_.cols.needed[i] && cat_[i].table == table) row[i] = (*p_.cols.value[i])();
        childVals[k].push_back(std::move(row));
        return true;
      });
    }
    std::size_t lines = 1;
    for (const auto& cv : childVals) lines = std::max(lines, cv.size());
    std::vector<std::vector<std::string>> printed;
    for (std::size_t line = 0; line < lines; ++line) {
      for (std::size_t k = 0; k < p_.kids.size(); ++k) {
        if (!p_.kids[k].used) continue;
        const int table = static_cast<int>(k) + 1;
        for (std::size_t i = 0; i < n_; ++i)
          if (p_.cols.needed[i] && cat_[i].table == table)
            vals_[i] = line < childVals[k].size() ? childVals[k][line][i] : Value();
      }
      if (!p_.sel.test(valueOf())) continue;
      printed.push_back(lineCells(printed.empty(), -1));
    }
    if (printed.empty()) return;
    w_->record(printed, repeated_);
    ++entries_;
  }

  // The lines the text of the current driving record's group takes, 0 when
  // none of its rows is printed.
  int groupLinesOf(int inner) {
    const int lines = static_cast<int>(wrapGroup(groupText(), inner).size());
    bool any = false;
    eachChild(p_.kids[0], [&] {
      if (p_.childFn.given() && leftOut(p_.childFn())) return true;
      evalTable(-1);
      any = p_.sel.test(valueOf());
      return !any;
    });
    return any ? lines : 0;
  }

  // the list columns' values, read on the driving table
  std::string groupText() {
    std::string g;
    Selected back(env_.ws, src_.area);
    for (const auto& lc : p_.listCols) {
      const Value v = (*lc)();
      if (!g.empty()) g += " ";
      g += v.isString() ? core::RTRIM(v.str()) : v.isDate() ? core::DTOC(v.date()) : v.isNumber() ? core::ALLTRIM(core::STR(v.numberInfo())) : std::string();
    }
    return g;
  }

private:
  void evalTable(int table) {
    for (std::size_t i = 0; i < n_; ++i)
      if (p_.cols.needed[i] && (src_.childRows || cat_[i].table == table)) vals_[i] = (*p_.cols.value[i])();
  }

  std::vector<std::string> lineCells(bool mainCells, int table) {
    std::vector<std::string> cells(def_.columns.size());
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
      const ChosenColumn& c = def_.columns[i];
      const Column& col = cat_[static_cast<std::size_t>(c.column - 1)];
      const bool shown = src_.childRows || (col.table == 0 ? mainCells : col.table == table || table < 0);
      const Value& v = vals_[static_cast<std::size_t>(c.column - 1)];
      cells[i] = cell(shown ? v : Value(), col, c.width, src_.lists);
      // the figure as printed is summed
      if (c.sum && shown && v.isNumber()) sums_[i] += core::ROUND(v.num(), col.desc.decimals);
    }
    ++res_.rows;
    return cells;
  }

  // the records of child k that belong to the driving record, while fn
  // answers true
  void eachChild(ChildRt& k, const std::function<bool()>& fn) {
    const Value key = (*k.motherKey)();
    Selected sel2(env_.ws, k.area->number());
    if (k.area->order() > 0) {
      k.area->seek(key, dbf::SeekMode::Soft);
      for (; !k.area->eof(); k.area->skip(1)) {
        if (!sameKey((*k.childKey)(), key)) break;
        if (!fn()) return;
      }
    } else {
      for (k.area->goTop(); !k.area->eof(); k.area->skip(1))
        if (sameKey((*k.childKey)(), key) && !fn()) return;
    }
  }

  Env& env_;
  const std::vector<Column>& cat_;
  const Source& src_;
  const Definition& def_;
  Prepared& p_;
  Writer* w_;
  const std::size_t n_;
  std::vector<Value> vals_;
  std::vector<char> repeated_;  // the main cells, by the definition's columns
  std::vector<double> sums_;
  RunResult res_;
  long entries_ = 0;  // records of the report: an employee with his child lines is one
};

// The most lines a group's text takes in the printout: the driving records
// walked as the run walks them, a group counted when a row of it is printed.
int tallestGroup(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& def, dbf::Area& drive) {
  Prepared p(env, cat, src, def);
  Selected keepSelected(env.ws, src.area);
  RestorePlace restore{&drive, drive.order(), drive.recno()};
  startDriver(env, drive, src, def, p.startKey);
  Pass pass(env, cat, src, def, p, nullptr);
  const int inner = innerWidth(def);
  int tallest = 0;
  for (; !drive.eof(); drive.skip(1)) {
    const Step s = step(p);
    if (s == Step::Stop) break;
    if (s == Step::Skip) continue;
    if (static_cast<int>(wrapGroup(pass.groupText(), inner).size()) > tallest)
      tallest = std::max(tallest, pass.groupLinesOf(inner));
  }
  return tallest;
}

int leastPage(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& def, dbf::Area& drive) {
  const int group = grouped(src) ? std::max(1, tallestGroup(env, cat, src, def, drive)) : 0;
  return headerLines(def, src) + group + 1 + closingLines(summed(def), false);
}

dbf::Area& driving(Env& env, const Source& src) {
  dbf::Area* drive = env.ws.area(src.area);
  if (!drive) throw CatalogueError("brak tabeli zestawienia");
  return *drive;
}

}  // namespace

int leastPageLength(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& def) {
  const Definition checked = checkedDefinition(cat, src, def);
  return leastPage(env, cat, src, checked, driving(env, src));
}

RunResult run(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& defIn, const Layout& lay,
              Sink& out) {
  const Definition def = checkedDefinition(cat, src, defIn);
  dbf::Area& drive = driving(env, src);
  if (lay.pageLength > 0) {
    const int least = leastPage(env, cat, src, def, drive);
    if (lay.pageLength < least) {
      const std::vector<std::string> why = pageTooShort(least, lay.pageLength);
      throw core::ToldError(why[0] + " " + why[1]);
    }
  }
  Prepared p(env, cat, src, def);
  Selected keepSelected(env.ws, src.area);
  RestorePlace restore{&drive, drive.order(), drive.recno()};
  startDriver(env, drive, src, def, p.startKey);

  Writer w(out, def, cat, src, lay);
  const bool anySum = summed(def);
  Pass pass(env, cat, src, def, p, &w);
  RunResult& res = pass.result();

  std::optional<ui::Progress> progress;
  long total = 0, done = 0;
  if (env.ui) {
    progress.emplace(*env.ui);
    progress->openBars("Wydruk zestawienia");
    total = static_cast<long>(drive.recCount());
  }
  for (; !drive.eof(); drive.skip(1)) {
    // Esc between rows, looked for every kLook rows (a look takes the keys typed ahead)
    if (progress && ++done % kLook == 0) {
      progress->overall(done, total);
      if (ui::PRZERWANIE(*env.ui)) {
        res.interrupted = true;
        break;
      }
    }
    const Step s = step(p);
    if (s == Step::Stop) break;
    if (s == Step::Skip) continue;
    if (src.childRows) pass.childRowsRecord();
    else pass.mainRecord();
  }
  if (progress) progress->closeBars();
  w.end(pass.sums(), anySum, pass.entries(), res.interrupted);
  return res;
}

}  // namespace report
