// A framed block of lines (a card, a table) printed over pages of the open
// device. Every page of the block opens with the block's heading and ends
// with its frame closed; a row never parts from itself, and the block's
// closing lines stand on the page of its last row, so that no page holds a
// block's tail alone.
//
// The page length is the device's (p_licz_wie, lines counted in dev_ll);
// with none the block is printed as one run of lines. A page holding only
// the heading is never ended: a row longer than a page goes on over the page
// end as the device ends it, and no page is begun for the foot alone.
//
// The lines above the block (the header document) open its later pages
// only when they leave at least half of the page to the rows below the
// heading, cost no sheet more than the heading alone would and stand above
// more than one row on each page they open but the last; else the heading
// opens those
// pages alone (so a longer page never takes more sheets than a shorter one).
// On such a page the document stands only where the heading and that page's
// first row with the foot (or the closing lines) fit under it. On the first
// page, where the caller has printed them, the block starts on a new page
// when its heading and first row do not fit under them.
#pragma once

#include <string>
#include <vector>

namespace print {

class DeviceLayer;

struct PagedBlock {
  // Lines put above the heading on the pages the block goes on to (the
  // header document of a card); the caller prints them on the first page.
  std::vector<std::string> head;
  // The frame's top, the column headings and the rule under them.
  std::vector<std::string> opening;
  struct Row {
    std::vector<std::string> lines;  // kept on one page
    bool ruled = false;              // `rule` follows the row
  };
  std::vector<Row> rows;
  // A row's rule is left out at the foot of a page: `foot` stands there.
  std::string rule;
  // After the last row: the totals and the frame's bottom.
  std::vector<std::string> closing;
  // Closes the frame at the foot of a page the block goes on from.
  std::string foot;

  // The block's lines as one run, without page ends.
  std::vector<std::string> lines() const;
};

// Prints the block from the device's current line; the page is left open
// after the closing lines.
void printPaged(DeviceLayer& dev, const PagedBlock& block);

}  // namespace print
