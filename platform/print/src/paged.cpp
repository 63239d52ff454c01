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

namespace {

int count(std::size_t n) { return static_cast<int>(n); }

// The device the block goes to.
class ToDevice {
public:
  explicit ToDevice(DeviceLayer& dev) : dev_(dev) {}
  int used() const { return dev_.linesOnPage(); }
  void line(const std::string& l) { dev_.DEV_LINIA(core::Value(l)); }
  void eject() { dev_.DEV_EJECT(); }

private:
  DeviceLayer& dev_;
};

// The pages a block would take, counted as the device counts its lines: a
// line on a full page first ends it, a page without a line is not ended.
class Counter {
public:
  Counter(int perPage, int used) : perPage_(perPage), used_(used) {}
  int used() const { return used_; }
  void line(const std::string&) {
    if (perPage_ > 0 && used_ >= perPage_) eject();
    ++used_;
  }
  void eject() {
    if (used_ > 0) ++ended_;
    used_ = 0;
  }
  // The pages ended and the page begun.
  int pages() const { return ended_ + (used_ > 0 ? 1 : 0); }

private:
  int perPage_, used_, ended_ = 0;
};

// Whether the document repeated on a page the block goes on from left it a
// single row.
struct Laid {
  bool lonely = false;
};

// The block over the pages of `out`, the document (`head`) above the
// heading of its later pages when `repeat`.
template <class Out>
Laid lay(Out& out, const PagedBlock& b, int perPage, bool repeat) {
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
  if (perPage > 0 && out.used() > 0 && out.used() + opening + need(0) > perPage) out.eject();
  for (const std::string& l : b.opening) out.line(l);
  Laid laid;
  // lines of the page before its first row: the page is not ended there
  int opened = out.used();
  bool ruled = false;     // the row before wants its rule, if the page goes on
  bool headed = false;    // the document stands above this page's heading
  std::size_t rows = 0;   // rows on this page
  for (std::size_t i = 0; i < b.rows.size(); ++i) {
    const PagedBlock::Row& row = b.rows[i];
    const int used = out.used();
    if (perPage > 0 && used > opened && used + (ruled ? 1 : 0) + need(i) > perPage) {
      // the foot closes the page; on a page the device has filled already
      // (a row longer than the page) it would stand alone on the next
      if (foot && used < perPage) out.line(b.foot);
      out.eject();
      laid.lonely = laid.lonely || (headed && rows < 2);
      // the document where it goes on to the page with the heading and the row
      headed = repeat && count(b.head.size()) + opening + need(i) <= perPage;
      if (headed)
        for (const std::string& l : b.head) out.line(l);
      for (const std::string& l : b.opening) out.line(l);
      opened = out.used();
      ruled = false;
      rows = 0;
    }
    if (ruled) out.line(b.rule);
    for (const std::string& l : row.lines) out.line(l);
    ruled = row.ruled;
    ++rows;
  }
  if (ruled) out.line(b.rule);
  for (const std::string& l : b.closing) out.line(l);
  return laid;
}

}  // namespace

void printPaged(DeviceLayer& dev, const PagedBlock& b) {
  const int perPage = dev.linesPerPage();
  const int head = count(b.head.size()), opening = count(b.opening.size()), foot = b.foot.empty() ? 0 : 1;
  // The document goes on to the later pages when it leaves at least half of
  // the page to the rows, costs no sheet more than the heading alone and
  // stands above more than one row on each of them but the last.
  bool repeat = false;
  if (perPage > 0 && head > 0 && 2 * (perPage - head - opening - foot) >= perPage) {
    Counter alone(perPage, dev.linesOnPage()), under(perPage, dev.linesOnPage());
    lay(alone, b, perPage, false);
    const Laid laid = lay(under, b, perPage, true);
    repeat = under.pages() <= alone.pages() && !laid.lonely;
  }
  ToDevice out(dev);
  lay(out, b, perPage, repeat);
}

}  // namespace print
