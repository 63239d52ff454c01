// A framed printout read as paper: each page against what every page of a
// table must show. One checker for the report engine's printouts and the
// cards, so that both are held to the same rules:
//   - no page is longer than the page length;
//   - every page opens with the heading, under the document when the
//     document is there (whole); a page holding the document alone may
//     only open a card, the card's heading following on the next page;
//   - every page holds a data row (a page with the totals among them) and
//     closes the frame: its last line but the trailers is a bottom rule;
//   - no page is made of frame lines alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings.hpp"
#include "print/device.hpp"
#include "testkit/pages.hpp"

namespace testkit {

struct Paper {
  int pageLength = 0;
  // The beginnings of the lines each page opens with (after the document).
  // In a line holding "{page}" that stands for the page's number, counted
  // from 1 in each printout, and blanks are not compared.
  std::vector<std::string> heading;
  // The document above the heading: its first line and its length (none
  // when documentLines is 0).
  std::string documentFirst;
  std::size_t documentLines = 0;
  std::function<bool(std::string_view)> isRow;
  std::function<bool(std::string_view)> isTotals;
  print::FrameChars frame = print::FrameChars::of(true);
  // Beginnings of the lines that may follow the frame's bottom on a page.
  std::vector<std::string> trailers;
};

namespace detail {

inline std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (const char c : s)
    if (c != ' ') out += c;
  return out;
}

inline bool opensWith(std::string_view line, std::string_view start, std::size_t page) {
  const std::size_t at = start.find("{page}");
  if (at == std::string_view::npos) return line.substr(0, start.size()) == start;
  std::string want(start.substr(0, at));
  want += std::to_string(page) + std::string(start.substr(at + 6));
  return withoutBlanks(line).rfind(withoutBlanks(want), 0) == 0;
}

// A line of frame characters only (a rule, a top or a bottom).
inline bool frameLine(std::string_view line, const print::FrameChars& f) {
  const std::string pieces[] = {f.h, f.v, f.tl, f.tr, f.bl, f.br, f.tDown, f.tUp, f.tLeft, f.tRight, f.cross};
  const std::string trimmed = core::LTRIM(line);
  std::string_view s = trimmed;
  if (s.empty()) return false;
  while (!s.empty()) {
    bool matched = false;
    for (const std::string& p : pieces)
      if (!p.empty() && s.substr(0, p.size()) == p) {
        s.remove_prefix(p.size());
        matched = true;
        break;
      }
    if (!matched) return false;
  }
  return true;
}

}  // namespace detail

// The faults of a printout (the bytes of a file, pages ended by form feeds),
// each naming its page (from 1); none when it reads right.
inline std::vector<std::string> paperFaults(const std::string& printout, const Paper& p) {
  std::vector<std::string> faults;
  const std::vector<std::string> pages = printedPages(printout);
  bool anyRow = false;
  for (const std::string& page : pages)
    for (const std::string& l : pageLines(page)) anyRow = anyRow || p.isRow(l);
  bool cardFollows = false;  // the page before held a document alone
  for (std::size_t n = 0; n < pages.size(); ++n) {
    const std::vector<std::string> l = pageLines(pages[n]);
    const std::string at = "page " + std::to_string(n + 1) + ": ";
    auto fault = [&](const std::string& what) { faults.push_back(at + what + "\n" + pages[n]); };
    if (p.pageLength > 0 && l.size() > static_cast<std::size_t>(p.pageLength))
      fault(std::to_string(l.size()) + " lines on a page of " + std::to_string(p.pageLength));
    std::size_t top = 0;
    if (p.documentLines > 0 && !l.empty() && l[0] == p.documentFirst) {
      top = p.documentLines;
      if (l.size() == top) {
        if (n + 1 == pages.size()) fault("the document alone ends the printout");
        cardFollows = true;
        continue;
      }
    } else if (cardFollows && !l.empty() && l[0] == p.documentFirst) {
      fault("a document alone, then the document again");
    }
    cardFollows = false;
    bool heading = l.size() >= top + p.heading.size();
    for (std::size_t i = 0; heading && i < p.heading.size(); ++i)
      heading = detail::opensWith(l[top + i], p.heading[i], n + 1);
    if (!heading) fault("the page does not open with the heading");
    bool row = false, totals = false, framed = true;
    for (std::size_t i = top; i < l.size(); ++i) {
      row = row || p.isRow(l[i]);
      totals = totals || (p.isTotals && p.isTotals(l[i]));
      framed = framed && (l[i].empty() || detail::frameLine(l[i], p.frame));
    }
    if (framed) fault("frame lines alone");
    if (totals && !row) fault("the totals without a row");
    if (anyRow && !row) fault("no row");
    std::size_t last = l.size();
    while (last > top) {
      const std::string& s = l[last - 1];
      bool trailer = false;
      for (const std::string& t : p.trailers) trailer = trailer || s.rfind(t, 0) == 0;
      if (!trailer) break;
      --last;
    }
    if (last == top || core::LTRIM(l[last - 1]).rfind(p.frame.bl, 0) != 0)
      fault("the frame is not closed");
  }
  return faults;
}

}  // namespace testkit
