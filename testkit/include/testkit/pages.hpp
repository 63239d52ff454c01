// The pages of a printout written to a file, for checks of its page
// structure: the texts between form feeds, each without its form feed.
#pragma once

#include <string>
#include <vector>

namespace testkit {

// The pages of `text`; a text after the last form feed (a page that was
// never ended) is a page too, so a printout that ends properly has its last
// form feed as its last byte and no such page.
inline std::vector<std::string> printedPages(const std::string& text) {
  std::vector<std::string> pages;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\f', from);
    if (end == std::string::npos) {
      pages.push_back(text.substr(from));
      break;
    }
    pages.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return pages;
}

// The lines of a page (without their line ends).
inline std::vector<std::string> pageLines(const std::string& page) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < page.size()) {
    std::size_t end = page.find('\n', from);
    if (end == std::string::npos) end = page.size();
    std::string l = page.substr(from, end - from);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
    from = end + 1;
  }
  return lines;
}

}  // namespace testkit
