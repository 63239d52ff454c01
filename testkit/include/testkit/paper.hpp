// A framed printout read as paper: each page against what every page of a
// table must show. One checker for the report engine's printouts and the
// cards, so that both are held to the same rules:
//   - no page is longer than the page length;
//   - every page opens with the heading, under the document when the
//     document is there (whole, its parts ended by form feeds and its lines
//     going on over page ends as the device ends them); a page holding the
//     document (or its last part) alone may only open a card, the card's
//     heading following on the next page;
//   - every page holds a data row (a page with the totals among them) and
//     closes the frame: its last line but the trailers is a bottom rule;
//   - no page is made of frame lines alone;
//   - no line of the table (the frame's top to its bottom: rows, group
//     lines, the totals) is wider than the frame's top (stored text or
//     printer bytes of a one-byte code page);
//   - a page the document is repeated on (above a card's later row) holds
//     more than one row, or the card's last;
//   - when the records are given: the rows are theirs, in their order; a
//     record's lines are not split over a page end when they fit on a page
//     (with the heading and the frame's bottom, or the closing lines after
//     the last record), and a page a record goes on to names it;
//   - when the groups are given: every group's lines (between a rule and the
//     first row below them) spell one group's text whole, and every group's
//     text is printed.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/polish.hpp"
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
  // The document above the heading: its parts between form feeds, each by
  // its first line and its length (no parts: no document). A later page of
  // a card may repeat the last part.
  struct Part {
    std::string first;
    std::size_t lines = 0;
  };
  std::vector<Part> document;
  std::function<bool(std::string_view)> isRow;
  std::function<bool(std::string_view)> isTotals;
  // A row a card begins with (a document above any other row is repeated),
  // and the row it ends with.
  std::function<bool(std::string_view)> opensCard, endsCard;
  print::FrameChars frame = print::FrameChars::of(true);
  // Beginnings of the lines that may follow the frame's bottom on a page.
  std::vector<std::string> trailers;
  // The records in their order: the name a record's first row shows (see
  // recordName) and the rows it takes.
  struct Record {
    std::string name;
    std::size_t rows = 0;
  };
  std::vector<Record> records;
  std::function<std::string(std::string_view)> recordName;
  // The texts of the groups as printed (in the printout's code page).
  std::vector<std::string> groups;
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

// Reads the header document over pages: where it stands, how far down the
// page of its end it reaches.
class DocumentReader {
public:
  DocumentReader(const std::vector<Paper::Part>& parts, int pageLength) : parts_(parts), length_(pageLength) {}
  bool reading() const { return part_ < parts_.size(); }
  // A page that begins the document.
  bool begins(const std::vector<std::string>& l) const {
    return !parts_.empty() && !l.empty() && l[0] == parts_[0].first;
  }
  void start() {
    part_ = 0;
    done_ = 0;
  }
  // The document's lines on the page `l`, checked; the lines it takes on the
  // page (the whole page when the document goes on to the next).
  std::size_t read(const std::vector<std::string>& l, bool& goesOn, std::string& fault) {
    const Paper::Part& p = parts_[part_];
    if (done_ == 0 && (l.empty() || l[0] != p.first)) fault = "the document's part does not open the page";
    const std::size_t left = p.lines - done_;
    const std::size_t room = length_ > 0 ? static_cast<std::size_t>(length_) : left;
    if (left > room) {
      // the device ends the page
      done_ += room;
      goesOn = true;
      if (l.size() != room) fault = "the document does not fill the page the device ends";
      return l.size();
    }
    done_ = 0;
    ++part_;
    goesOn = part_ < parts_.size();
    // a form feed ends the part's page
    if (goesOn && l.size() != left) fault = "a form feed of the document does not end its page";
    return left;
  }

private:
  const std::vector<Paper::Part>& parts_;
  int length_;
  std::size_t part_ = 0, done_ = 0;  // the part being read, its lines read
};

}  // namespace detail

// The faults of a printout (the bytes of a file, pages ended by form feeds),
// each naming its page (from 1); none when it reads right.
inline std::vector<std::string> paperFaults(const std::string& printout, const Paper& p) {
  std::vector<std::string> faults;
  const std::vector<std::string> pages = printedPages(printout);
  bool anyRow = false;
  std::size_t closing = 0;  // the lines after the last row
  for (const std::string& page : pages) {
    const std::vector<std::string> l = pageLines(page);
    for (std::size_t i = 0; i < l.size(); ++i)
      if (p.isRow(l[i])) {
        anyRow = true;
        closing = l.size() - i - 1;
      }
  }
  const print::FrameChars& f = p.frame;
  detail::DocumentReader doc(p.document, p.pageLength);
  bool cardFollows = false;  // the page before held the document alone
  std::size_t record = 0, recordRow = 0;
  std::vector<std::string> groups, groupsSeen;  // blanks aside
  for (const std::string& g : p.groups) groups.push_back(detail::withoutBlanks(g));
  for (std::size_t n = 0; n < pages.size(); ++n) {
    const std::vector<std::string> l = pageLines(pages[n]);
    const std::string at = "page " + std::to_string(n + 1) + ": ";
    auto fault = [&](const std::string& what) { faults.push_back(at + what + "\n" + pages[n]); };
    if (p.pageLength > 0 && l.size() > static_cast<std::size_t>(p.pageLength))
      fault(std::to_string(l.size()) + " lines on a page of " + std::to_string(p.pageLength));
    std::size_t top = 0;
    bool document = false;
    if (!doc.reading() && doc.begins(l)) doc.start();
    if (doc.reading()) {
      if (cardFollows) fault("a document alone, then the document again");
      bool goesOn = false;
      std::string wrong;
      top = doc.read(l, goesOn, wrong);
      if (!wrong.empty()) fault(wrong);
      if (goesOn) continue;
      document = true;
      if (l.size() == top) {
        if (n + 1 == pages.size()) fault("the document alone ends the printout");
        cardFollows = true;
        continue;
      }
    } else if (!p.document.empty() && !l.empty() && l[0] == p.document.back().first) {
      top = p.document.back().lines;
      document = true;
      if (cardFollows) fault("a document alone, then the document again");
    }
    cardFollows = false;
    bool heading = l.size() >= top + p.heading.size();
    for (std::size_t i = 0; heading && i < p.heading.size(); ++i)
      heading = detail::opensWith(l[top + i], p.heading[i], n + 1);
    if (!heading) fault("the page does not open with the heading");
    bool totals = false, framed = true, ends = false;
    std::size_t rows = 0, firstRow = l.size();
    for (std::size_t i = top; i < l.size(); ++i) {
      if (p.isRow(l[i])) {
        firstRow = std::min(firstRow, i);
        ++rows;
      }
      ends = ends || (p.endsCard && p.endsCard(l[i]));
      totals = totals || (p.isTotals && p.isTotals(l[i]));
      framed = framed && (l[i].empty() || detail::frameLine(l[i], f));
    }
    if (framed) fault("frame lines alone");
    if (totals && rows == 0) fault("the totals without a row");
    if (anyRow && rows == 0) fault("no row");
    if (document && p.opensCard && firstRow < l.size() && !p.opensCard(l[firstRow]) && rows < 2 && !ends)
      fault("one row under the repeated document");
    std::size_t last = l.size();
    while (last > top) {
      const std::string& s = l[last - 1];
      bool trailer = false;
      for (const std::string& t : p.trailers) trailer = trailer || s.rfind(t, 0) == 0;
      if (!trailer) break;
      --last;
    }
    if (last == top || core::LTRIM(l[last - 1]).rfind(f.bl, 0) != 0) fault("the frame is not closed");
    // the table's lines within its frame
    std::size_t frameTop = top;
    while (frameTop < last && core::LTRIM(l[frameTop]).rfind(f.tl, 0) != 0) ++frameTop;
    for (std::size_t i = frameTop; i < last; ++i)
      if (core::displayWidth(l[i]) > core::displayWidth(l[frameTop])) fault("a line wider than the frame: " + l[i]);
    // the groups: the lines under a rule down to the first row
    if (!p.groups.empty()) {
      std::string text;
      bool inGroup = false;
      for (std::size_t i = frameTop + 1; i < last; ++i) {
        const bool rule = detail::frameLine(l[i], f);
        const bool row = p.isRow(l[i]) || (p.isTotals && p.isTotals(l[i]));
        if (inGroup && (rule || row)) {
          groupsSeen.push_back(text);
          if (std::find(groups.begin(), groups.end(), text) == groups.end()) fault("a group's text not whole: " + text);
          inGroup = false;
        }
        if (rule) {
          // the rule under the headings, or one between groups
          inGroup = l[i].rfind(f.tLeft, 0) == 0 && l[i].find(f.cross) == std::string::npos;
          const bool empty = i + 1 < last && (p.isRow(l[i + 1]) || (p.isTotals && p.isTotals(l[i + 1])) ||
                                              detail::frameLine(l[i + 1], f));
          if (empty) inGroup = false;
          text.clear();
        } else if (inGroup) {
          std::string_view s = l[i];
          if (s.rfind(f.v, 0) == 0) s.remove_prefix(f.v.size());
          if (s.size() >= f.v.size() && s.substr(s.size() - f.v.size()) == f.v) s.remove_suffix(f.v.size());
          text += detail::withoutBlanks(s);
        }
      }
      if (inGroup) fault("a group's lines without a row");
    }
    // the records: in order, together while they fit, named where they go on
    if (!p.records.empty()) {
      bool first = true;
      for (std::size_t i = top; i < last; ++i) {
        if (!p.isRow(l[i])) continue;
        if (record >= p.records.size()) {
          fault("a row after the last record: " + l[i]);
          break;
        }
        const Paper::Record& r = p.records[record];
        const std::string name = p.recordName(l[i]);
        if (recordRow == 0 && name != r.name) fault("the row of \"" + name + "\" where \"" + r.name + "\" is due");
        if (recordRow > 0 && first) {
          if (name != r.name) fault("a page goes on with \"" + r.name + "\" and names \"" + name + "\"");
          const std::size_t after = record + 1 == p.records.size() ? closing : 1;
          if (firstRow + r.rows + after <= static_cast<std::size_t>(p.pageLength))
            fault("\"" + r.name + "\" split though its " + std::to_string(r.rows) + " rows fit on a page");
        }
        first = false;
        if (++recordRow == r.rows) {
          ++record;
          recordRow = 0;
        }
      }
    }
  }
  if (!p.records.empty() && record != p.records.size())
    faults.push_back("the rows end at record " + std::to_string(record + 1) + " of " +
                     std::to_string(p.records.size()));
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (std::find(groupsSeen.begin(), groupsSeen.end(), groups[i]) == groupsSeen.end())
      faults.push_back("a group not printed: " + p.groups[i]);
  return faults;
}

}  // namespace testkit
