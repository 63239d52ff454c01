// Browses over tables and arrays: columns from blocks, headings, separators,
// frozen columns, panning, and the movers of a key-limited table browse.
// Only the visible rows are read, by skipping from the current record.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "ui/ui.hpp"

namespace dbf {
class Area;
}

namespace ui {

struct Column {
  std::string heading;  // stored text; ";" starts a second line
  std::function<core::Value()> block;
  int width = 0;        // 0: the widest of the heading lines and the first value shown
  std::string picture;
  // Colour pair of a cell (normal, current) as 1-based positions in the
  // browse's colour list; the value shown is given.
  std::function<std::pair<int, int>(const core::Value&)> colorBlock;
  std::string colSep, headSep;  // empty: the browse's
};

// Separators of a list in a box: a line between columns and one under the
// headings joining it.
inline constexpr const char* kBoxColSep = " \xb3 ";
inline constexpr const char* kBoxHeadSep = "\xc4\xc2\xc4";
// A horizontal line `width` cells long (stored form), and the line under
// the headings of columns of the given widths joined as kBoxHeadSep joins them.
std::string hLine(int width);
std::string boxHeadLine(const std::vector<int>& widths);

class Browse {
public:
  // The browse's colours default to set 35 (elements 1 and 2).
  Browse(Ui& ui, int top, int left, int bottom, int right);
  ~Browse();
  Browse(const Browse&) = delete;
  Browse& operator=(const Browse&) = delete;

  // The number code blocks name this browse by while it exists.
  int handle() const { return handle_; }
  static Browse* byHandle(int handle);

  // Movement blocks: go to the first and last row; skip n rows and return
  // the number skipped (negative backwards).
  std::function<void()> goTopBlock, goBottomBlock;
  std::function<long(long)> skipBlock;
  // Whether there are no rows at all (checked at the current position).
  std::function<bool()> emptyBlock;
  // Whether the current row has gone (read again from the file: deleted here
  // or on another workstation).
  std::function<bool()> vanishedBlock;
  // Where the current row stands (a record number, an array position; 0 at
  // the end) and the move back there. A list whose key met data in use on
  // another workstation goes back to where it stood before the key.
  std::function<long()> placeBlock;
  std::function<void(long)> toPlaceBlock;

  std::string colorSpec;   // "normal,current,..."; empty: set 35
  std::string colSep = " ";
  // Column and heading separators of a list in a box.
  void boxSeparators() {
    colSep = kBoxColSep;
    headSep = kBoxHeadSep;
  }
  std::string headSep;     // drawn under the headings; its last character fills
  int freeze = 0;          // leftmost columns that never pan away
  bool wholeRow = false;   // the current row is highlighted across, not only its cell

  void addColumn(Column c);
  void addColumn(std::string heading, std::function<core::Value()> block, int width = 0) {
    addColumn(Column{std::move(heading), std::move(block), width, {}, {}, {}, {}});
  }
  void setColumn(int n, Column c);  // 1-based
  Column& column(int n) { return cols_.at(n - 1); }
  int colCount() const { return static_cast<int>(cols_.size()); }

  int top() const { return top_; }
  int left() const { return left_; }
  int bottom() const { return bottom_; }
  int right() const { return right_; }
  int colPos() const { return colPos_; }
  void setColPos(int n);
  int rowPos() const { return rowPos_ + 1; }  // 1-based row of the current record
  int rowCount() const;                        // data rows in the window
  int leftVisible() const { return leftVis_; }
  int rightVisible() const { return rightVis_; }
  bool hitTop() const { return hitTop_; }
  bool hitBottom() const { return hitBottom_; }
  bool stable() const { return stable_; }

  // Record moves.
  void down();
  void up();
  void pageDown();
  void pageUp();
  void goTop();
  void goBottom();
  // Column moves: one right / left, leftmost / rightmost visible, first /
  // last column, and panning the unfrozen columns by one.
  void colRight();
  void colLeft();
  void home();
  void end();
  void panHome();
  void panEnd();
  void panLeft();
  void panRight();

  // The current row and its line in the window; back() moves there again
  // (by toPlaceBlock, when set) and reads every row again at the next
  // stabilise.
  struct Place {
    long at = -1;  // -1: unknown (no placeBlock)
    int row = 0;
  };
  Place place() const;
  void back(const Place& p);

  // Rows are read again at the next stabilise: all of them, or the current one.
  void refreshAll();
  void refreshCurrent();
  // Draws what is pending; true when the display is complete.
  bool stabilize();
  // Scroll marks on the frame around the browse: more rows above or below,
  // more columns left or right.
  void drawMarks();
  // The standard keys (arrows, PgUp/PgDn, Ctrl+PgUp/PgDn, Home/End,
  // Ctrl+Home/End, Ctrl+Left/Right); false for other keys.
  bool applyKey(int key);
  // The keys applyKey moves by.
  static const std::vector<int>& moveKeys();

  Ui& ui() { return ui_; }

private:
  struct CellText {
    std::string text;  // display form (UTF-8)
    std::pair<int, int> color{1, 2};
  };
  void layout();
  void computeVisible();
  void readRow(int r);
  void drawRow(int r);
  void drawHeadings();
  std::string format(const Column& c, const core::Value& v) const;
  term::Attr colour(int n) const;
  void moved();

  Ui& ui_;
  int handle_;
  int top_, left_, bottom_, right_;
  std::vector<Column> cols_;
  std::vector<int> widths_;
  std::vector<int> visible_;       // column indexes (0-based) shown, left to right
  std::vector<std::vector<CellText>> rows_;
  int filled_ = 0;                 // rows holding data
  int headLines_ = 0, dataTop_ = 0;
  int colPos_ = 1, leftVis_ = 1, rightVis_ = 1;
  int rowPos_ = 0;
  int lastDrawnRow_ = -1;
  bool configured_ = false, full_ = true, current_ = false, stable_ = false;
  bool hitTop_ = false, hitBottom_ = false;
  std::vector<term::Attr> colors_;
  std::map<std::pair<int, int>, term::Cell> underMarks_;  // (row, col) of a mark cell
};

// ---- data sources

// The area's own movement: natural or index order, scope and filter. The
// move back to a place gives up first what the area holds unwritten (a key's
// action cut short), so that the move does not write it.
void attachTable(Browse& b, dbf::Area& a);
// Movement limited to the records whose index key begins with `key`.
void attachTable(Browse& b, dbf::Area& a, std::string key);
// An array browse moving `pos` (1-based) over `count()` rows.
void attachArray(Browse& b, std::function<std::size_t()> count, int& pos);
// Skips up to n visible records, stopping at either end; the number skipped.
long skipArea(dbf::Area& a, long n);

// ---- runtime names

// Draws what is pending; true when the browse is fully shown.
bool DBSTABILIZE(Browse& b);
// The scroll marks.
void TBSTRZALKI(Browse& b);
// One column right or left; pan right or left; first or last column.
void WPRAWO(Browse& b);
void WLEWO(Browse& b);
void CTRLWPRAWO(Browse& b);
void CTRLWLEWO(Browse& b);
void DOPOCZATKU(Browse& b);
void DOKONCA(Browse& b);
// The browse-key handler: the standard row and page movements (Up, Down,
// PgUp, PgDn, Ctrl+PgUp, Ctrl+PgDn); false for other keys, the column keys
// among them, which the caller handles.
bool OBS_OBIEKT(int key, Browse& b);
// When the current row has gone (deleted here or on another workstation):
// moves to the next row (the last when none follows), redraws the rows and
// gives true, and the caller drops the key it read.
bool IFDELFRESH(Browse& b);
// Go-top, go-bottom and skip of a browse over the records whose index key
// begins with `key`. Without such records NA_GORE and NA_DOL leave the area
// at its end.
void NA_GORE(dbf::Area& a, const std::string& key);
void NA_DOL(dbf::Area& a, const std::string& key);
long DO_REKORDU(dbf::Area& a, long n, const std::string& key);

}  // namespace ui
