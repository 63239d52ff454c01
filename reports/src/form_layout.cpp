// The page layout of the data-set forms: header, frames, name-value lines,
// the page loop and the multi-valued groups.
#include <algorithm>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "reports/forms.hpp"
#include "suite/payroll_values.hpp"

namespace reports {

using core::Value;

namespace {

// A line with its visible width (emphasis sequences take none).
struct Line {
  std::string s;
  // Positions are compared with this count and not with s.size(), as s also holds the emphasis
  // sequences.
  std::size_t vis = 0;
  Line& add(std::string_view t) {
    s += t;
    vis += core::displayWidth(t);
    return *this;
  }
  Line& emph(const FormHeader& h, std::string_view t) {
    s += h.wyrOn;
    s += t;
    s += h.wyrOff;
    vis += core::displayWidth(t);
    return *this;
  }
  // an emphasised text cut so that the line stays within visible length n
  Line& emphWithin(const FormHeader& h, std::string_view t, std::size_t n) {
    // The remaining room cannot go negative: with 50 columns used and n at 56 it is 6, with 60
    // used it is 0 and the text disappears.
    const long room = static_cast<long>(n) - static_cast<long>(std::min(vis, n));
    // padRightDisplay both cuts and pads; TRIM takes the padding off again so that blanks are not
    // emphasised. Callers fill up with to().
    return emph(h, core::TRIM(core::padRightDisplay(t, room)));
  }
  // fill appended up to visible length n; nothing cut
  Line& to(std::size_t n, std::string_view fill = " ") {
    while (vis < n) add(fill);
    return *this;
  }
};

// A count of zero or less gives an empty string, which the frame lines get for their right part
// when w is 38 or less.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The parts of a heading between ";".
std::vector<std::string> headingParts(std::string_view h) {
  // Empty parts are kept: "A;;B" gives "A", "" and "B", and a heading without ";" gives one part.
  // The number of parts is therefore the number of semicolons plus one, the same count loadFormSet
  // puts in headingLines.
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = h.find(';', from);
    out.emplace_back(h.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return out;
}

}  // namespace

// A text wider than the width comes back uncut. Otherwise an odd remainder goes to the right: 3
// characters in 10 get 3 fills before and 4 after. The fill must take at least one column, or the
// padding loop would not end.
std::string centrowanie(std::string_view text, int width, std::string_view fill) {
  const int len = static_cast<int>(core::displayWidth(text));
  if (len > width) return std::string(text);
  Line l;
  l.add(repeat(fill, (width - len) / 2)).add(text).to(static_cast<std::size_t>(width), fill);
  return l.s;
}

// The view of the parameter is used only during the call; the result owns its characters.
std::string centrowanie(std::string_view text, int width, char fill) {
  return centrowanie(text, width, std::string_view(&fill, 1));
}

// ---- frame lines

std::string FrameLines::ogv_z2() const {
  // The parts add up to w: for 80 they are 1 + 35 + 1 + 42 + 1. The junction lands at offset 36,
  // where nameValueLine puts its bar for names that fit. The lines ending in 2 use corners and
  // stand at the edge of a frame; those ending in 1 use side junctions and join the boxes above
  // and below.
  return f.tl + repeat(f.h, 35) + f.tDown + repeat(f.h, w - 38) + f.tr;
}
std::string FrameLines::ogv_z1() const {
  return f.tLeft + repeat(f.h, 35) + f.tDown + repeat(f.h, w - 38) + f.tRight;
}
std::string FrameLines::odv_1() const {
  return f.tLeft + repeat(f.h, 35) + f.tUp + repeat(f.h, w - 38) + f.tRight;
}
std::string FrameLines::odv_2() const {
  return f.bl + repeat(f.h, 35) + f.tUp + repeat(f.h, w - 38) + f.br;
}
std::string FrameLines::numbered(const std::string& c1, int n, std::string_view suffix, const std::string& j,
                                 const std::string& c2) const {
  // Has the same geometry as the plain frame lines, with the number set into the left part: the
  // corner, one dash, a blank, the number and the suffix, then dashes up to offset 36.
  Line l;
  l.add(c1).add(f.h).add(" ").add(core::LTRIM(core::STR(n, 5, 0))).add(suffix);
  l.to(36, f.h).add(j).to(static_cast<std::size_t>(w - 1), f.h).add(c2);
  return l.s;
}
std::string FrameLines::ogv_n2(int n) const { return numbered(f.tl, n, " ", f.tDown, f.tr); }
// The "cd." suffix heads a record that is carried over from the previous page.
std::string FrameLines::ogv_ncd2(int n) const { return numbered(f.tl, n, " cd. ", f.tDown, f.tr); }
std::string FrameLines::ogv_n1(int n) const { return numbered(f.tLeft, n, " ", f.tDown, f.tRight); }
// Separates two records of one group; the cross continues the middle bar both upwards and
// downwards.
std::string FrameLines::own(int n) const { return numbered(f.tLeft, n, " ", f.cross, f.tRight); }

// ---- groups

namespace {

struct Group {
  std::vector<std::size_t> members;  // indexes in the set
  int width = 0;                     // szerokosc
  bool table = false;                // fits the line
  int headLines = 1;                 // ilosc_wn
};

// Collects the non-payroll items of one table from the whole set, not only neighbouring ones. It
// also writes columnWidth into the items, which the table drawing reads afterwards.
Group groupOf(context::App& app, std::vector<FormItem>& items, std::size_t at, int W) {
  Group g;
  suite::PayrollValues pv(app.rt);
  const std::string baza = core::UPPER(core::ALLTRIM(items[at].baza));
  for (std::size_t i = 0; i < items.size(); ++i) {
    FormItem& it = items[i];
    if (it.payroll() || core::UPPER(core::ALLTRIM(it.baza)) != baza) continue;
    g.members.push_back(i);
    const int head = suite::PayrollValues::S_NAG(core::ALLTRIM(it.heading));
    const int val = it.slownik ? pv.DAJ_DL_S(it.typSl) : it.width;
    it.columnWidth = std::max(head, val);
    g.width += it.columnWidth + 3;
    g.headLines = std::max(g.headLines, it.headingLines);
  }
  // Each column counts its text, a blank on both sides and a bar, and the last bar is taken off:
  // widths 10 and 5 give 13 + 8 - 1 = 20. Such a table fits from W = 22, as the outer frame takes
  // two more columns.
  g.width -= 1;
  g.table = W - 2 >= g.width;
  return g;
}

}  // namespace

int minPageLength(const FormSet& set, int width) {
  // a name-value line needs the header, the frame's top and three more
  // lines; " brak danych" one more; a table its heading lines, the top,
  // the separator, a row and the bottom below the header
  int p = 10;
  std::vector<FormItem> items = set.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].multi()) continue;
    // Starts at -1 to follow the same sum as groupOf, with no bar after the last column.
    int head = 1, w = -1;
    const std::string baza = core::UPPER(core::ALLTRIM(items[i].baza));
    for (const FormItem& it : items) {
      if (it.payroll() || core::UPPER(core::ALLTRIM(it.baza)) != baza) continue;
      head = std::max(head, it.headingLines);
      const int hw = suite::PayrollValues::S_NAG(core::ALLTRIM(it.heading));
      w += std::max(hw, it.width) + 3;
    }
    // Only groups that fit as a table raise the minimum: three heading lines need 11 lines, while
    // one or two stay within 10. A wider group is printed as name-value lines.
    if (width - 2 >= w) p = std::max(p, 8 + head);
  }
  return p;
}

// ---- the page loop

namespace {

// Lays out one form. The bottom border of a box is held back in two versions until the next step
// is known: buf1_ when another box follows on the page, buf2_ when the page ends. The line count
// is kept by the output, and the page header takes four lines, so ll() == 4 means that nothing
// stands below the header yet.
class Printer {
public:
  // items_ refers to the caller's set, so the printed marks and column widths stay there after
  // printing.
  Printer(context::App& app, FormSet& set, const FormHeader& head, const FormLayout& lay, FormOutput& out)
      : app_(app), items_(set.items), head_(head), W(lay.width), P(lay.pageLength), out_(out) {
    fl_.f = print::FrameChars::of(lay.graphic);
    fl_.w = W;
  }

  void run() {
    std::size_t l = 0;
    clearBuf();
    // l is the next item not yet handled. A pass prints the header if the page is new, then a run
    // of single-valued items, then at most one group, and closes the page if it is full. An empty
    // set prints nothing, not even a header.
    while (l < items_.size()) {
      if (out_.ll() == 0) {
        header();
        clearBuf();
        // A group that opens the page draws its own top edge, so the plain one is left out.
        if (!(items_[l].multi() && !items_[l].printed)) out_.line(fl_.ogv_z2());
      }
      // With P = 60 an item is printed while ll() is at most 56, which leaves room for the
      // borders. From 57 on, the count is set to 59, which ends this loop and makes the check at
      // the end of the pass turn the page.
      while (l < items_.size() && !items_[l].multi() && out_.ll() < P - 1) {
        if (out_.ll() < P - 3) {
          if (pending()) {
            printBuf(1);
            out_.line(fl_.ogv_z1());
          }
          nameValue(items_[l]);
          danaPoj_ = true;
          ++l;
        } else {
          if (pending()) printBuf(2);
          out_.setLl(P - 1);
        }
      }
      // The bottom border is buffered only after the whole run of items. If the page is full, the
      // check below prints it at once as the closing edge.
      if (danaPoj_) {
        danaPoj_ = false;
        setBuf(fl_.odv_1(), fl_.odv_2());
      }
      // A group prints all its members at its first one, so later members are only stepped over.
      // group() advances l itself, and leaves it alone when the group has to wait for the next
      // page.
      if (l < items_.size() && items_[l].multi()) {
        if (!items_[l].printed) group(l);
        else ++l;
      }
      // Also taken after the last item, so a form ends with its frame closed and the page ejected
      // even when lines are left.
      if (out_.ll() == P - 1 || l >= items_.size()) {
        if (pending()) printBuf(2);
        newPage();
      }
    }
  }

private:
  bool pending() const { return !buf1_.empty(); }
  void setBuf(std::string a, std::string b) {
    buf1_ = std::move(a);
    buf2_ = std::move(b);
  }
  void clearBuf() { buf1_.clear(), buf2_.clear(); }
  // Printing one version uses up both, since they are alternatives for the same border.
  void printBuf(int which) {
    out_.line(which == 1 ? buf1_ : buf2_);
    clearBuf();
  }
  // Prints no header: a caller in the middle of a group must do that itself, while run() does so
  // when it finds the line count at 0.
  void newPage() {
    out_.eject();
    ++strona_;
  }

  void header() {
    const print::FrameChars& f = fl_.f;
    const auto W1 = static_cast<std::size_t>(W - 1);
    Line a, b, c, d;
    a.add(f.tl).add(f.h).add(" Strona ").add(core::LTRIM(core::STR(strona_, 2, 0))).add(" ");
    a.to(56, f.h).add(f.tDown).to(W1, f.h).add(f.tr);
    b.add(f.v).add(" Numer pracownika: ").emph(head_, core::ALLTRIM(head_.nrPrac));
    // "Status: " at 35, or further left when the status needs the room: the
    // bar stays at 57 and a value left of it is cut only when nothing helps
    const std::string status = core::ALLTRIM(head_.status);
    const std::size_t statusLabel = 8;
    // The label starts at offset 34, or earlier for a long status: with a 5-character number, a
    // status of 9 characters leaves it at 34 and one of 20 moves it to 28. It stays at least one
    // blank behind the number, and what still does not fit is cut at 56.
    const std::size_t statusAt = std::max<std::size_t>(
        b.vis + 1, std::min<std::size_t>(34, 56 - std::min<std::size_t>(56, statusLabel + core::displayWidth(status))));
    b.to(statusAt);
    b.add("Status: ").emphWithin(head_, status, 56).to(56).add(f.v).add(" Nazwa zestawu:");
    b.to(W1).add(f.v);
    const std::string imieLabel = "Imie`: ";
    // The surname stops early enough to leave room for the first name's label before the bar; a
    // short one is padded to offset 35.
    c.add(f.v).add(" Nazwisko: ").emphWithin(head_, core::ALLTRIM(head_.nazwisko), 56 - core::displayWidth(imieLabel)).to(35);
    c.add(imieLabel).emphWithin(head_, core::ALLTRIM(head_.imie), 56).to(56).add(f.v).add(" ");
    // the set's name is cut to the frame
    const long room = std::max<long>(0, static_cast<long>(W1) - static_cast<long>(c.vis));
    c.emph(head_, core::TRIM(core::padRightDisplay(core::ALLTRIM(head_.setName), room))).to(W1).add(f.v);
    d.add(f.bl).add(repeat(f.h, 55)).add(f.tUp).to(W1, f.h).add(f.br);
    // Exactly four lines have to come out here, because the layout code tests for ll() == 4.
    for (const Line* x : {&a, &b, &c, &d}) out_.line(x->s);
  }

  // V, the name, V and the value in the rest of the line
  std::string nameValueLine(const std::string& name, const std::string& value) {
    const print::FrameChars& f = fl_.f;
    Line l;
    // a name longer than the line leaves room for nothing but its frame
    l.add(f.v).add(" ").add(core::TRIM(core::padRightDisplay(name, std::max(0, W - 4)))).to(36).add(f.v).add(" ");
    // Leaves a blank before the closing bar. With W = 80 and a name that fits its column, 38
    // columns are used and the value gets 40.
    const long width = static_cast<long>(W) - static_cast<long>(l.vis) - 2;
    l.add(core::padRightDisplay(value, std::max<long>(0, width))).to(static_cast<std::size_t>(W - 1)).add(f.v);
    return l.s;
  }
  void nameValue(const FormItem& it) { out_.line(nameValueLine(it.name, valueText(app_, it))); }

  // A missing table or an end of file counts as no match. Nothing here seeks: the child must
  // already stand on the employee's first record, and the loops that call this rely on the
  // employee's records following one another.
  bool sameEmployee(dbf::Area* t) {
    dbf::Area* m = app_.ws.find("MAIN");
    return t && m && !t->eof() && !m->eof() && t->text("nr_prac") == m->text("nr_prac");
  }

  // Prints the group as a "brak danych" line, a table or numbered records. The index moves on only
  // when something was printed.
  void group(std::size_t& at) {
    dbf::KeepPlace keep(app_.ws);
    const Group g = groupOf(app_, items_, at, W);
    const print::FrameChars& f = fl_.f;
    dbf::Area* t = app_.ws.find(core::ALLTRIM(items_[at].baza));
    bool printed = false;
    if (t) app_.ws.setSelected(t->number());
    if (!sameEmployee(t)) {
      if (out_.ll() == 4) out_.line(fl_.ogv_z2());
      if (out_.ll() < P - 4) {
        if (pending()) {
          printBuf(1);
          out_.line(fl_.ogv_z1());
        }
        Line l;
        // The limit of W - 16 makes the longest line come out at exactly W: bar, blank, name, bar,
        // the 12 characters of " brak danych" and the closing bar.
        l.add(f.v).add(" ").add(core::TRIM(core::padRightDisplay(items_[at].name, std::max(0, W - 16)))).to(36);
        l.add(f.v).add(" brak danych").to(static_cast<std::size_t>(W - 1)).add(f.v);
        out_.line(l.s);
        ++at;
        setBuf(fl_.odv_1(), fl_.odv_2());
        printed = true;
      } else {
        // There is no room left, so the frame is closed and the page marked as full. The index
        // stays, and the group is tried again below the next header.
        printBuf(2);
        out_.setLl(P - 1);
      }
    } else if (g.table) {
      tableLayout(g, t, f);
      ++at;
      printed = true;
    } else {
      recordLayout(g, t);
      ++at;
      printed = true;
    }
    // Marks the members wherever they stand in the set, so that run() does not print the same
    // table again.
    if (printed)
      for (std::size_t i : g.members) items_[i].printed = true;
  }

  std::string tableFrame(const Group& g, const std::string& j, const std::string& left, const std::string& right) {
    const print::FrameChars& f = fl_.f;
    std::string s;
    // Matches the spacing of tableLine so that the junctions meet the bars. For widths 10 and 5
    // both are 18 characters before centring, with the junction at offset 11.
    for (std::size_t i : g.members) s += repeat(f.h, items_[i].columnWidth + 1) + j + f.h;
    s.resize(s.size() >= 3 ? s.size() - 3 : 0);  // the frame characters are single bytes
    return left + centrowanie(s, W - 2, f.h) + right;
  }
  std::string tableLine(const std::vector<std::string>& cells) {
    const print::FrameChars& f = fl_.f;
    std::string s;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) s += " " + f.v + " ";
      s += cells[i];
    }
    return f.v + centrowanie(s, W - 2, ' ') + f.v;
  }

  void tableLayout(const Group& g, dbf::Area* t, const print::FrameChars& f) {
    std::vector<std::string> heads;
    for (int line = 1; line <= g.headLines; ++line) {
      std::vector<std::string> cells;
      for (std::size_t i : g.members) {
        const FormItem& it = items_[i];
        // Headings are aligned at the bottom: where the tallest has three lines, a one-line
        // heading gets two blank cells and stands in the third.
        const int skip = g.headLines - it.headingLines;
        std::string part;
        if (line > skip) {
          const auto parts = headingParts(it.heading);
          const auto k = static_cast<std::size_t>(line - skip - 1);
          if (k < parts.size()) part = parts[k];
        }
        cells.push_back(core::padRightDisplay(part, it.columnWidth));
      }
      heads.push_back(tableLine(cells));
    }
    const std::string ogh2 = tableFrame(g, f.tDown, f.tl, f.tr), ogh1 = tableFrame(g, f.tDown, f.tLeft, f.tRight);
    const std::string ows = tableFrame(g, f.cross, f.tLeft, f.tRight), odh2 = tableFrame(g, f.tUp, f.bl, f.br);
    const std::string odh1 = tableFrame(g, f.tUp, f.tLeft, f.tRight);
    auto headings = [&](const std::string& top) {
      out_.line(top);
      for (const auto& h : heads) out_.line(h);
      out_.line(ows);
    };
    // A fresh page takes the table directly. Joining a box above needs headLines + 5 lines: the
    // old border, the new top, the headings, the separator, one row and the bottom. When these do
    // not fit, the page is turned first.
    if (out_.ll() == 4) {
      headings(ogh2);
    } else if (out_.ll() >= P - g.headLines - 4) {
      printBuf(2);
      newPage();
      header();
      headings(ogh2);
    } else {
      printBuf(1);
      headings(ogh1);
    }
    while (sameEmployee(t)) {
      std::vector<std::string> cells;
      for (std::size_t i : g.members)  // a value wider than its column is cut to it
        cells.push_back(core::padRightDisplay(valueText(app_, items_[i]), items_[i].columnWidth));
      const std::string row = tableLine(cells);
      if (out_.ll() == 4) {
        out_.line(ogh2);
      } else if (out_.ll() == P - 1) {
        // The closing edge takes the page's last line. The rows go on below a new header and top
        // edge, without the column headings being repeated.
        out_.line(odh2);
        newPage();
        header();
        out_.line(ogh2);
      }
      out_.line(row);
      t->skip();
    }
    // The bottom is held back, because only the next item shows whether a box follows or the page
    // ends.
    setBuf(odh1, odh2);
  }

  void recordLayout(const Group& g, dbf::Area* t) {
    int nr = 1;  // records are numbered within the group
    // Opens the first record's box: joined to the box above when lines are left, on a new page
    // when they are not, or directly below the header.
    if (out_.ll() < P - 3 && pending()) {
      printBuf(1);
      out_.line(fl_.ogv_n1(1));
    } else if (out_.ll() >= P - 3 && pending()) {
      printBuf(2);
      newPage();
      header();
      out_.line(fl_.ogv_n2(1));
    } else if (out_.ll() == 4) {
      out_.line(fl_.ogv_n2(1));
    }
    const std::size_t n = g.members.size();
    while (sameEmployee(t)) {
      std::size_t k = 0;
      // k advances only when a field has been printed. The branches that turn the page leave it
      // alone, so the same field is tried again on the new page.
      while (k < n) {
        const FormItem& it = items_[g.members[k]];
        if (k == 0) {
          if (pending() && out_.ll() < P - 3) {
            printBuf(1);
            nameValue(it);
            ++k;
          } else if (pending() || out_.ll() >= P - 1) {
            // the page cannot take the record's first line
            if (pending()) printBuf(2);
            newPage();
            header();
            // The held-back separator carrying this record's number was dropped in favour of the
            // closing edge, so the number is printed again in the new top line.
            out_.line(fl_.ogv_n2(nr));
          } else {
            nameValue(it);
            ++k;
          }
        } else if (out_.ll() == P - 1) {
          // The page ends inside a record: the frame is closed on the last line and reopened with
          // the same number and the "cd." mark.
          clearBuf();
          out_.line(fl_.odv_2());
          newPage();
          header();
          out_.line(fl_.ogv_ncd2(nr));
        } else {
          nameValue(it);
          ++k;
        }
        if (k == n) {
          // The skip comes before the check, so sameEmployee looks at the following record and
          // decides between a numbered separator and the end of the group.
          t->skip();
          if (sameEmployee(t)) setBuf(fl_.own(nr + 1), fl_.odv_2());
          else setBuf(fl_.odv_1(), fl_.odv_2());
        }
      }
      ++nr;
    }
  }

  context::App& app_;
  std::vector<FormItem>& items_;
  const FormHeader& head_;
  const int W, P;
  FormOutput& out_;
  FrameLines fl_;
  std::string buf1_, buf2_;
  int strona_ = 1;
  // Set while name-value lines have been printed whose bottom border is not yet buffered.
  bool danaPoj_ = false;
};

}  // namespace

// A new Printer for each call means that page numbers start from 1 in every form.
void printForm(context::App& app, FormSet& set, const FormHeader& head, const FormLayout& lay, FormOutput& out) {
  Printer(app, set, head, lay, out).run();
}

}  // namespace reports
