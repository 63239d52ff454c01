// The report run: rows of the driving table in the chosen order, the
// caller's row function before each row ("T" leaves it out), child rows, the
// selection, page headings, column sums and the row count.
//
// Rows: the driving area in the order that the chosen sort block returns,
// from the start key (a text: soft seek; else the top) while the end block
// is true. With one child given as the rows' table (childRows) each accepted
// driving record is a group: a heading line of its list columns, then one
// row per child record. Otherwise a row per driving record, and a column of
// child table k shows that table's records on the lines below (the main
// columns only on the first). A child table in a key order is read from the
// seek of the main key while the child key equals it; in record order from
// its top, every record whose child key equals the main key.
//
// Blocks of the driving row are evaluated with the driving area selected;
// those of a child row with the child's area selected. The driving area's
// order and record and the selected area are put back afterwards.
// Errors of the caller's blocks propagate (core::Error); the run stops.
//
// Pages: each opens with the title, its number and the column headings and
// ends with the frame's bottom. The last record is held back until the next
// comes, so that the closing lines (the totals, the bottom, "Liczba pozycji:"
// and the note of an interruption) stand on the page of the last record. A
// record's lines (a driving record with its child lines) stay on one page
// when they fit on a page; a longer record goes on over page ends, its main
// cells (but summed figures) shown again on the first of its lines on each
// later page. A group's line stands inside the frame (a longer text over
// further lines of the table's width, every word printed) under a rule
// without joints into it, and goes on to a new page with its first row; a
// group that runs over a page end has its lines again under the new heading
// when they take no more of the page than they leave for its rows. A sum
// too wide for its column runs left over the blanks before it, else it is
// shown as a figure too wide for its column is ("***"): the frame stays
// closed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "report/columns.hpp"
#include "report/definition.hpp"

namespace dbf {
class Workspace;
}
namespace expr {
class Context;
}
namespace ui {
class Ui;
}

namespace report {

struct Child {
  std::string alias;
  core::Value childKey;   // evaluated on the child record
  core::Value motherKey;  // evaluated on the driving record
};

struct Source {
  int area = 0;  // the driving work area
  std::vector<core::Value> orderBlocks;
  std::vector<std::string> orderNames;
  std::vector<core::Value> listBlocks;
  std::vector<std::string> listHeadings;
  core::Value startBlock, endBlock;
  core::Value rowFunction, childFunction;
  std::vector<Child> children;
  bool childRows = false;
  core::Value lists;     // T_Glob: value lists of "S" columns
  std::string title;     // the caller's title; a definition's own title wins
  std::string subtitle;  // mk_dod_tyt
};

struct Env {
  expr::Context& ctx;
  dbf::Workspace& ws;
  ui::Ui* ui = nullptr;  // progress and Esc between rows; none in batch use
};

// Where the lines go.
class Sink {
public:
  virtual ~Sink() = default;
  virtual void line(std::string_view stored) = 0;
  virtual void eject() = 0;
};

struct Layout {
  int pageLength = 0;  // lines per page; 0: no page ends
  bool graphic = true; // frame of code page 852 box characters, else ASCII
};

struct RunResult {
  long rows = 0;
  bool interrupted = false;
};

// A definition's columns made ready for a run: widths and headings filled
// from the catalogue where the definition leaves them empty.
Definition completed(const Definition& d, const std::vector<Column>& cat, const core::Value& lists);
// The words of a text (between blanks).
std::vector<std::string> words(std::string_view text);
// A column heading over lines of at most `width` characters, broken between
// words (a word wider than the column is cut); at least one line.
std::vector<std::string> wrapHeading(std::string_view heading, int width);

// A column's value as printed in `width` characters.
std::string cell(const core::Value& v, const Column& c, int width, const core::Value& lists);
// Whether a column may be summed.
inline bool summable(const Column& c) { return c.desc.type == 'N'; }

// The fewest lines a page may have: the title and the headings, the tallest
// group's lines when the rows are grouped (the driving records walked as
// the run walks them, a group counted when a row of it is printed), one row
// and the closing lines. On a page too short for the note of an
// interruption too, the note stands on a page of its own. Throws
// CatalogueError for a definition that cannot run, core::Error from the
// caller's blocks.
int leastPageLength(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& def);
// The operator's message for pages of `lines` lines where `least` are needed.
std::vector<std::string> pageTooShort(int least, int lines);

// A page length below leastPageLength is refused before anything is printed:
// core::ToldError with the text of pageTooShort.
RunResult run(Env& env, const std::vector<Column>& cat, const Source& src, const Definition& def, const Layout& lay,
              Sink& out);

}  // namespace report
