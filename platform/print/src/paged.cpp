#include "print/paged.hpp"

#include "core/value.hpp"
#include "print/layer.hpp"

namespace print {

std::vector<std::string> PagedBlock::lines() const {
  std::vector<std::string> out = opening;
  for (const Row& r : rows) {
    out.insert(out.end(), r.lines.begin(), r.lines.end());
    if (r.ruled) out.push_back(rule);
  }
  out.insert(out.end(), closing.begin(), closing.end());
  return out;
}

void printPaged(DeviceLayer& dev, const PagedBlock& b) {
  auto out = [&dev](const std::string& l) { dev.DEV_LINIA(core::Value(l)); };
  auto count = [](std::size_t n) { return static_cast<int>(n); };
  const int perPage = dev.linesPerPage();
  const int foot = b.foot.empty() ? 0 : 1;
  // row i, then room to close the page: the foot, or the closing lines after
  // the last row
  auto need = [&](std::size_t i) {
    if (i >= b.rows.size()) return count(b.closing.size());
    const PagedBlock::Row& row = b.rows[i];
    return count(row.lines.size()) + (i + 1 == b.rows.size() ? (row.ruled ? 1 : 0) + count(b.closing.size()) : foot);
  };
  const int opening = count(b.opening.size());
  // Lines put above the block on its first page (the header document) keep
  // that page to themselves when the heading and the first row do not fit
  // under them.
  if (perPage > 0 && dev.linesOnPage() > 0 && dev.linesOnPage() + opening + need(0) > perPage) dev.DEV_EJECT();
  for (const std::string& l : b.opening) out(l);
  // lines of the page before its first row: the page is not ended there
  int opened = dev.linesOnPage();
  bool ruled = false;  // the row before wants its rule, if the page goes on
  for (std::size_t i = 0; i < b.rows.size(); ++i) {
    const PagedBlock::Row& row = b.rows[i];
    const int used = dev.linesOnPage();
    if (perPage > 0 && used > opened && used + (ruled ? 1 : 0) + need(i) > perPage) {
      // the foot closes the page; on a page the device has filled already
      // (a row longer than the page) it would stand alone on the next
      if (foot && used < perPage) out(b.foot);
      dev.DEV_EJECT();
      // the document goes on to the page when the heading and the row fit
      // under it, else the heading stands alone
      if (!b.head.empty() && count(b.head.size()) + opening + need(i) <= perPage)
        for (const std::string& l : b.head) out(l);
      for (const std::string& l : b.opening) out(l);
      opened = dev.linesOnPage();
      ruled = false;
    }
    if (ruled) out(b.rule);
    for (const std::string& l : row.lines) out(l);
    ruled = row.ruled;
  }
  if (ruled) out(b.rule);
  for (const std::string& l : b.closing) out(l);
}

}  // namespace print
