// B+tree operations of one tag.
#include "impl.hpp"

#include <algorithm>
#include <new>

namespace idx {

namespace {

// Starts loading the entries the first four halvings of a binary search over
// n entries of es bytes look at, so that their cache misses overlap.
inline void prefetch_search(const std::uint8_t* first, std::uint32_t n, std::uint32_t es) {
  // Below 32 entries the fifteen probe points would lie at most two entries apart, so the search
  // starts without early loads.
  if (n < 32) return;
  // Probe points are the multiples of n/16. With n = 160 the first middle is 80, the next 40 or
  // 120, then 20, 60, 100 or 140, then an odd multiple of 10: all of them among the entries 10,
  // 20, ... 150 loaded here.
  for (std::uint32_t k = 1; k < 16; ++k) __builtin_prefetch(first + std::size_t(n * k / 16) * es);
}

// Once a search is down to a sixteenth of the entries: loads every line of
// what is left at once, rather than one line per remaining halving.
inline void prefetch_rest(const std::uint8_t* from, const std::uint8_t* to) {
  for (const std::uint8_t* q = from; q < to; q += 64) __builtin_prefetch(q);
  // from need not start a cache line, so steps of 64 can jump over the last one. With from at byte
  // 60 of a line and 70 bytes to load, the steps touch bytes 60 and 124, but the range ends at
  // 129, in a third line. to must lie beyond from.
  __builtin_prefetch(to - 1);
}

// Gives the first slot whose entry is not below the probe, or n when all are below it. Callers
// must therefore expect a slot one past the end; step_fwd turns it into the next leaf's first
// entry.
std::uint32_t leaf_lower(std::uint8_t* p, std::uint32_t n, std::uint32_t klen, const Probe& pr) {
  const std::uint32_t es = klen + 4;
  prefetch_search(leaf_entry(p, klen, 0), n, es);
  std::uint32_t lo = 0, hi = n;
  // With n = 160 this is 11: the range shrinks 160, 80, 40, 20, 10, and the rest is loaded once it
  // is down to 10. Zero, for small pages, means no such load, since hi - lo is at least 1 inside
  // the loop.
  std::uint32_t narrow = n >= 32 ? n / 16 + 1 : 0;
  while (lo < hi) {
    if (hi - lo <= narrow) {
      prefetch_rest(leaf_entry(p, klen, lo), leaf_entry(p, klen, hi));
      // Zero can't be reached again while lo < hi, so the remaining range is loaded just once.
      narrow = 0;
    }
    std::uint32_t mid = (lo + hi) / 2;
    if (cmp_probe(leaf_entry(p, klen, mid), klen, pr) < 0) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// The child whose range holds the probe: the last i >= 1 with sep(i) <= probe, else 0.
std::uint32_t inner_pick(std::uint8_t* p, std::uint32_t n, std::uint32_t klen, const Probe& pr) {
  prefetch_search(inner_entry(p, klen, 0), n, klen + 12);
  // Starting at 1 leaves the separator of entry 0 out of the search: whatever is below sep(1)
  // belongs to child 0. insert relies on this when it makes a new root without filling in that
  // separator. With separators D, H, M at 1 to 3 and probe J, lo ends at 3 and child 2 is taken. A
  // page with one entry gives 0 without a comparison.
  std::uint32_t lo = 1, hi = n;
  std::uint32_t narrow = n >= 32 ? n / 16 + 1 : 0;
  while (lo < hi) {
    if (hi - lo <= narrow) {
      prefetch_rest(inner_entry(p, klen, lo), inner_entry(p, klen, hi));
      narrow = 0;
    }
    std::uint32_t mid = (lo + hi) / 2;
    if (cmp_probe(inner_entry(p, klen, mid), klen, pr) <= 0) lo = mid + 1; else hi = mid;
  }
  return lo - 1;
}

// Adds the entry counts stored for children from up to, but not including, to. The sum is 64 bits
// wide because each stored count may already use 32.
std::uint64_t inner_sum(std::uint8_t* p, std::uint32_t klen, std::uint32_t from, std::uint32_t to) {
  std::uint64_t s = 0;
  for (std::uint32_t i = from; i < to; ++i) s += inner_cnt(inner_entry(p, klen, i), klen);
  return s;
}

// One level of a descent: the inner page and the index of the child taken in it. insert and erase
// use idx to find the entry whose count or separator has to change.
struct PathStep {
  PageRef page;
  std::uint32_t idx = 0;
};

// The inner pages above a leaf; only the levels in use are constructed.
class Path {
public:
  // Slot 0 stays raw memory because level 0 is the leaf, which descend_path returns separately;
  // path[0] must not be used. The height may not exceed kMaxHeight, the size of raw_.
  explicit Path(std::uint32_t height) : n_(height) {
    for (std::uint32_t i = 1; i < n_; ++i) new (&raw_[i]) PathStep();
  }
  ~Path() {
    // Runs from n_ - 1 down to 1, the same slots the constructor filled: a height of 3 destroys 2
    // and 1, a height of 1 nothing. Page references still held are given up here, also when an
    // exception ends the change.
    for (std::uint32_t i = n_; i-- > 1;) at(i).~PathStep();
  }
  // A copy would duplicate the raw bytes of the page references, and both destructors would then
  // release the same ones.
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;
  PathStep& operator[](std::uint32_t i) { return at(i); }

private:
  // The steps were made by placement new in byte storage, so the pointer has to pass through
  // launder before it may be used as a PathStep.
  PathStep& at(std::uint32_t i) { return *std::launder(reinterpret_cast<PathStep*>(&raw_[i])); }
  struct alignas(PathStep) Slot {
    unsigned char b[sizeof(PathStep)];
  };
  Slot raw_[kMaxHeight];
  std::uint32_t n_;
};

// The descent of a change to the leaf where the probe's entry is or would
// go: each inner page passed stays pinned in path with the child taken, so
// that the change can be carried up; pos is the entry's slot in the leaf.
PageRef descend_path(IndexImpl& im, const TagDesc& t, const Probe& pr, Path& path, std::uint32_t& pos) {
  std::uint32_t no = t.root;
  for (std::uint32_t level = t.height - 1; level > 0; --level) {
    PathStep& s = path[level];
    // The last argument tells fetch_tree whether the page is the root, which is so just at the top
    // level. Assigning to the path keeps the page held while the descent goes on.
    s.page = im.fetch_tree(no, t, level, level == t.height - 1);
    s.idx = inner_pick(s.page.data(), s.page.count(), t.klen, pr);
    no = inner_child(inner_entry(s.page.data(), t.klen, s.idx), t.klen);
  }
  PageRef leaf = im.fetch_tree(no, t, 0, t.height == 1);
  pos = leaf_lower(leaf.data(), leaf.count(), t.klen, pr);
  return leaf;
}

}  // namespace

// ---- searching ----

PageRef IndexImpl::descend(const TagDesc& t, const Probe& pr, std::uint32_t& slot, std::uint64_t* rank) {
  std::uint32_t no = t.root;
  std::uint64_t r = 0;
  for (std::uint32_t level = t.height - 1; level > 0; --level) {
    PageRef pg = fetch_tree(no, t, level, level == t.height - 1);
    std::uint32_t n = pg.count();
    std::uint32_t i = inner_pick(pg.data(), n, t.klen, pr);
    // Whatever lies under the children left of the chosen one comes before the probe. With child
    // counts 100, 120, 90, child 2 chosen and slot 5 in the leaf, the rank is 100 + 120 + 5 = 225.
    if (rank) r += inner_sum(pg.data(), t.klen, 0, i);
    no = inner_child(inner_entry(pg.data(), t.klen, i), t.klen);
    // The child's head and the lines its search starts with, loaded together.
    if (no < page_frame.size() && page_frame[no] >= 0) {
      const std::uint8_t* c = frames[static_cast<std::size_t>(page_frame[no])].data;
      // Touches sixteen places spread evenly over the page, near where prefetch_search will look
      // if the page is full. A child that is not cached is skipped, as its frame is not known yet.
      for (std::uint32_t k = 0; k < kPage; k += kPage / 16) __builtin_prefetch(c + k);
    }
  }
  PageRef leaf = fetch_tree(no, t, 0, t.height == 1);
  // slot may equal the leaf's count when the probe lies between this leaf's last entry and the
  // next separator. Callers that need an entry go through step_fwd or step_back first.
  slot = leaf_lower(leaf.data(), leaf.count(), t.klen, pr);
  if (rank) *rank = r + slot;
  return leaf;
}

// Moves (leaf, slot) to the entry at or after slot; false at the end.
bool IndexImpl::step_fwd(const TagDesc& t, PageRef& leaf, std::uint32_t& slot) {
  // A slot already on an entry is left alone, so this can be called after each descent and after
  // each ++slot.
  while (slot >= leaf.count()) {
    std::uint32_t nx = leaf.next();
    if (nx == 0) return false;
    PageRef n = fetch_tree(nx, t, 0, false);
    // The neighbour must point back to this leaf and start above its last entry. Since the order
    // has to rise strictly, a chain of filled leaves that runs in a circle is reported instead of
    // being walked for ever.
    if (n.prev() != leaf.no() ||
        (leaf.count() > 0 && cmp_entries(leaf_entry(leaf.data(), t.klen, leaf.count() - 1),
                                         leaf_entry(n.data(), t.klen, 0), t.klen) >= 0))
      corrupt("page " + std::to_string(nx) + ": broken leaf chain");
    // Moved only after the checks, which still need the old leaf's number and last entry.
    leaf = std::move(n);
    slot = 0;
  }
  return true;
}

// Moves (leaf, slot) to the entry before slot; false at the start.
bool IndexImpl::step_back(const TagDesc& t, PageRef& leaf, std::uint32_t& slot) {
  if (slot > 0) {
    --slot;
    return true;
  }
  std::uint32_t pv = leaf.prev();
  if (pv == 0) return false;
  PageRef p = fetch_tree(pv, t, 0, false);
  if (p.next() != leaf.no() ||
      (leaf.count() > 0 && cmp_entries(leaf_entry(p.data(), t.klen, p.count() - 1),
                                       leaf_entry(leaf.data(), t.klen, 0), t.klen) >= 0))
    corrupt("page " + std::to_string(pv) + ": broken leaf chain");
  leaf = std::move(p);
  slot = leaf.count() - 1;
  return true;
}

// Records the position twice: as page and slot, which hold only while epoch is unchanged, and as
// key and record number, from which move finds the place again after a change. The cursor keeps no
// page reference, so the page may leave the cache meanwhile.
void IndexImpl::place(Cursor& c, const TagDesc& t, const PageRef& leaf, std::uint32_t slot) {
  const std::uint8_t* e = leaf_entry(leaf.data(), t.klen, slot);
  c.key_.assign(e, e + t.klen);
  c.recno_ = ld32(e + t.klen);
  c.page_ = leaf.no();
  c.slot_ = slot;
  c.epoch_ = epoch;
  c.tag_id_ = t.id;
  c.owner_ = this;
  c.valid_ = true;
}

// Finds the first entry that starts with the given bytes; bytes beyond the key length are ignored.
// With soft, a miss still puts the cursor on the next higher entry but returns false. With keys
// ABA and ABC, AB finds ABA, while ABB returns false and, if soft, stands on ABC.
bool IndexImpl::seek(const TagDesc& t, Cursor& c, const std::uint8_t* key, std::size_t len, bool soft) {
  std::uint32_t plen = static_cast<std::uint32_t>(std::min<std::size_t>(len, t.klen));
  Probe pr{key, plen, 0, 1};
  std::uint32_t slot;
  PageRef leaf = descend(t, pr, slot, nullptr);
  // A miss without soft, or running off the end of the tag, leaves the cursor invalid rather than
  // at its former entry.
  c.valid_ = false;
  if (!step_fwd(t, leaf, slot)) return false;
  bool found = std::memcmp(leaf_entry(leaf.data(), t.klen, slot), key, plen) == 0;
  if (found || soft) place(c, t, leaf, slot);
  return found;
}

// Appends record numbers in entry order to out, without clearing it. An empty bound leaves that
// side open.
void IndexImpl::records_between(const TagDesc& t, std::span<const std::uint8_t> low,
                                std::span<const std::uint8_t> high, std::vector<std::uint32_t>& out) {
  PageRef leaf;
  std::uint32_t slot = 0;
  if (low.empty()) {
    leaf = edge_leaf(t, false);
  } else {
    Probe pr{low.data(), static_cast<std::uint32_t>(std::min<std::size_t>(low.size(), t.klen)), 0, 1};
    leaf = descend(t, pr, slot, nullptr);
  }
  const std::size_t hlen = std::min<std::size_t>(high.size(), t.klen);
  while (step_fwd(t, leaf, slot)) {
    const std::uint8_t* e = leaf_entry(leaf.data(), t.klen, slot);
    // Only the first hlen bytes count, so entries that start with high are still included: with
    // high AB, ABZ compares equal and is kept, and AC ends the loop.
    if (hlen && std::memcmp(e, high.data(), hlen) > 0) break;
    out.push_back(ld32(e + t.klen));
    ++slot;
  }
}

bool IndexImpl::seek_last(const TagDesc& t, Cursor& c, const std::uint8_t* key, std::size_t len) {
  std::uint32_t plen = static_cast<std::uint32_t>(std::min<std::size_t>(len, t.klen));
  // Tie -1 ranks the probe after all entries that start with the key, where seek's tie 1 ranks it
  // before them. With AB1, AB2, AC1 and key AB the descent gives slot 2, and one step back reaches
  // AB2.
  Probe pr{key, plen, 0, -1};
  std::uint32_t slot;
  PageRef leaf = descend(t, pr, slot, nullptr);
  c.valid_ = false;
  if (!step_back(t, leaf, slot)) return false;
  if (std::memcmp(leaf_entry(leaf.data(), t.klen, slot), key, plen) != 0) return false;
  place(c, t, leaf, slot);
  return true;
}

// Looks for one exact pair of key and record number; key must hold the full t.klen bytes. If the
// pair is missing, the cursor still lands on the next higher entry and the result is false. It is
// invalid only when nothing follows.
bool IndexImpl::seek_entry(const TagDesc& t, Cursor& c, const std::uint8_t* key, std::uint32_t recno) {
  Probe pr{key, t.klen, recno, 0};
  std::uint32_t slot;
  PageRef leaf = descend(t, pr, slot, nullptr);
  c.valid_ = false;
  if (!step_fwd(t, leaf, slot)) return false;
  place(c, t, leaf, slot);
  return cmp_probe(leaf_entry(leaf.data(), t.klen, slot), t.klen, pr) == 0;
}

// Goes down along the first or the last child of each page, without comparing keys.
PageRef IndexImpl::edge_leaf(const TagDesc& t, bool last) {
  std::uint32_t no = t.root;
  for (std::uint32_t level = t.height - 1; level > 0; --level) {
    PageRef pg = fetch_tree(no, t, level, level == t.height - 1);
    std::uint32_t i = last ? pg.count() - 1u : 0u;
    no = inner_child(inner_entry(pg.data(), t.klen, i), t.klen);
  }
  return fetch_tree(no, t, 0, t.height == 1);
}

bool IndexImpl::edge(const TagDesc& t, Cursor& c, bool last) {
  PageRef leaf = edge_leaf(t, last);
  c.valid_ = false;
  // An empty tag is a single root leaf without entries; there is nothing to stand on, and count()
  // - 1 would wrap.
  if (leaf.count() == 0) return false;
  std::uint32_t slot = last ? leaf.count() - 1u : 0u;
  place(c, t, leaf, slot);
  return true;
}

bool IndexImpl::move(const TagDesc& t, Cursor& c, bool forward) {
  if (!c.valid_) return false;
  if (c.tag_id_ != t.id || c.key_.size() != t.klen) throw core::ArgumentError("index", path + ": cursor of another tag");
  PageRef leaf;
  std::uint32_t slot;
  // Page and slot are usable only for the index object that set them and while epoch stands still,
  // as insert, erase and build all raise it.
  if (c.epoch_ == epoch && c.owner_ == this) {
    leaf = fetch_tree(c.page_, t, 0, t.height == 1);
    slot = c.slot_;
    if (slot >= leaf.count()) corrupt("cursor page changed");
    // Going back needs no such step: step_back itself goes to the entry before slot.
    if (forward) ++slot;
  } else {
    // the tree changed: find the entry again (or where it was)
    Probe pr{c.key_.data(), t.klen, c.recno_, 0};
    leaf = descend(t, pr, slot, nullptr);
    if (forward) {
      if (!step_fwd(t, leaf, slot)) return false;
      // Skip the entry only if it is still there. With 3, 5, 8 and the cursor on 5, slot points at
      // 5 and moves on to 8; if 5 was erased, slot already points at 8, and one more step would
      // lose it. Going back needs no such test, as the entry before slot is 3 either way.
      if (cmp_probe(leaf_entry(leaf.data(), t.klen, slot), t.klen, pr) == 0) ++slot;
    }
  }
  bool ok = forward ? step_fwd(t, leaf, slot) : step_back(t, leaf, slot);
  // At either end the cursor is left unchanged and valid on its old entry.
  if (!ok) return false;
  place(c, t, leaf, slot);
  return true;
}

// Gives the record number ahead entries away from the cursor using cached pages alone, without
// moving it. 0 means there is no answer here, which can be the end of the tag but also a page that
// is not cached, so it must not be taken for the end.
std::uint32_t IndexImpl::peek(const Cursor& c, int ahead) const {
  if (!c.valid_ || c.owner_ != this || c.epoch_ != epoch || damaged) return 0;
  // a cached leaf of the cursor's tag, or null
  auto leaf = [&](std::uint32_t no) -> const std::uint8_t* {
    if (no == 0 || no >= page_frame.size() || page_frame[no] < 0) return nullptr;
    const std::uint8_t* p = frames[static_cast<std::size_t>(page_frame[no])].data;
    // The frame is read directly, without fetch_tree, so type, tag and count are compared here
    // before any entry is addressed.
    if (p[0] != kLeaf || ld32(p + 4) != c.tag_id_ || ld16(p + 2) > leaf_cap(c.key_.size())) return nullptr;
    return p;
  };
  const std::uint32_t klen = static_cast<std::uint32_t>(c.key_.size());
  const std::uint8_t* p = leaf(c.page_);
  if (!p) return 0;
  // Signed, so that steps before the first slot show as negative. Slot 8 plus 3 in a leaf of 10
  // gives 11, which is slot 1 of the next leaf; slot 1 minus 3 gives -2, which is slot 8 of a
  // previous leaf of 10.
  std::int64_t at = std::int64_t(c.slot_) + ahead;
  std::int64_t n = ld16(p + 2);
  if (at >= n) {
    at -= n;
    p = leaf(ld32(p + 12));
    if (!p) return 0;
    n = ld16(p + 2);
  } else if (at < 0) {
    p = leaf(ld32(p + 8));
    if (!p) return 0;
    n = ld16(p + 2);
    at += n;
  }
  // One neighbour is the limit: a distance that goes past it gives 0.
  if (at < 0 || at >= n) return 0;
  return ld32(leaf_entry(const_cast<std::uint8_t*>(p), klen, static_cast<std::uint32_t>(at)) + klen);
}

// Counts the entries before the probe from the counts in the inner pages, without walking leaves.
// Tie 1 leaves out entries that start with the key and tie -1 includes them, so the difference of
// the two ranks is the number of matches.
std::uint64_t IndexImpl::rank(const TagDesc& t, const std::uint8_t* key, std::size_t len, int tie) {
  std::uint32_t plen = static_cast<std::uint32_t>(std::min<std::size_t>(len, t.klen));
  Probe pr{key, plen, 0, tie};
  std::uint32_t slot;
  std::uint64_t r = 0;
  descend(t, pr, slot, &r);
  return r;
}

// ---- changes ----

bool IndexImpl::insert(TagDesc& t, const std::uint8_t* key, std::uint32_t recno) {
  const std::uint32_t klen = t.klen;
  Probe pr{key, klen, recno, 0};
  const std::uint32_t h = t.height;
  Path path_(h);
  std::uint32_t pos;
  PageRef leaf = descend_path(*this, t, pr, path_, pos);
  std::uint32_t n = leaf.count();
  // Entries are unique as pairs of key and record number. A duplicate leaves before epoch, the
  // dirty marks or any page are touched.
  if (pos < n && cmp_probe(leaf_entry(leaf.data(), klen, pos), klen, pr) == 0) return false;

  const std::uint32_t es = klen + 4;
  // From here on cursors can't trust their page and slot, and move will search by key.
  ++epoch;
  leaf.dirty();
  bool split = false;
  std::uint8_t* sep = scratch.get() + kPage;  // separator (key + recno) to add above
  std::uint32_t new_child = 0, new_count = 0;
  std::uint64_t left_count = 0;
  if (n < leaf_cap(klen)) {
    std::uint8_t* at = leaf_entry(leaf.data(), klen, pos);
    // The ranges overlap by all but one entry, so this must be memmove.
    std::memmove(at + es, at, std::size_t(n - pos) * es);
    std::memcpy(at, key, klen);
    st32(at + klen, recno);
    leaf.set_count(static_cast<std::uint16_t>(n + 1));
  } else {
    // gather the n + 1 entries, then share them out
    std::uint8_t* tmp = scratch.get();
    std::uint8_t* base = leaf_entry(leaf.data(), klen, 0);
    std::memcpy(tmp, base, std::size_t(pos) * es);
    std::memcpy(tmp + std::size_t(pos) * es, key, klen);
    st32(tmp + std::size_t(pos) * es + klen, recno);
    std::memcpy(tmp + std::size_t(pos + 1) * es, base + std::size_t(pos) * es, std::size_t(n - pos) * es);
    std::uint32_t total = n + 1;
    // An entry added at the very end of the tag leaves the old leaf full and starts a new one, so
    // rising keys fill their leaves completely. Otherwise the entries are halved: 11 become 5 and
    // 6.
    std::uint32_t left = (pos == n && leaf.next() == 0) ? n : total / 2;
    PageRef right = alloc_page(kLeaf, 0, t.id);
    std::memcpy(base, tmp, std::size_t(left) * es);
    std::memset(base + std::size_t(left) * es, 0, std::size_t(n - left) * es);
    leaf.set_count(static_cast<std::uint16_t>(left));
    std::memcpy(leaf_entry(right.data(), klen, 0), tmp + std::size_t(left) * es, std::size_t(total - left) * es);
    right.set_count(static_cast<std::uint16_t>(total - left));
    // Read before set_next overwrites it. The chain leaf, next becomes leaf, right, next, with the
    // back links set to match.
    std::uint32_t nx = leaf.next();
    right.set_prev(leaf.no());
    right.set_next(nx);
    leaf.set_next(right.no());
    if (nx) {
      PageRef nxp = fetch_tree(nx, t, 0, false);
      nxp.set_prev(right.no());
      nxp.dirty();
    }
    // The separator is the right leaf's first entry with its record number, so that equal keys can
    // be divided between two leaves and still be told apart.
    std::memcpy(sep, leaf_entry(right.data(), klen, 0), es);
    new_child = right.no();
    new_count = total - left;
    left_count = left;
    split = true;
  }
  leaf.release();

  const std::uint32_t ies = klen + 12;
  for (std::uint32_t level = 1; level < h; ++level) {
    PathStep& s = path_[level];
    PageRef& pg = s.page;
    pg.dirty();
    std::uint8_t* ei = inner_entry(pg.data(), klen, s.idx);
    if (!split) {
      // No new page below: the child taken just holds one entry more. This goes on up to the root,
      // since rank relies on these counts at each level.
      st32(ei + klen + 8, inner_cnt(ei, klen) + 1);
      continue;
    }
    // The split child keeps only its left part. Its count and the new entry's count add up to the
    // old count plus one.
    st32(ei + klen + 8, static_cast<std::uint32_t>(left_count));
    std::uint32_t m = pg.count();
    std::uint32_t at = s.idx + 1;
    std::uint8_t entry[kMaxKeyLength + 12];
    // Taken out of scratch before the gathering below writes there, and before sep receives the
    // separator for the next level.
    std::memcpy(entry, sep, es);
    st32(entry + klen + 4, new_child);
    st32(entry + klen + 8, new_count);
    if (m < inner_cap(klen)) {
      std::uint8_t* p = inner_entry(pg.data(), klen, at);
      std::memmove(p + ies, p, std::size_t(m - at) * ies);
      std::memcpy(p, entry, ies);
      pg.set_count(static_cast<std::uint16_t>(m + 1));
      // The new child found room, so the levels above only raise their counts.
      split = false;
      continue;
    }
    std::uint8_t* tmp = scratch.get();
    std::uint8_t* base = inner_entry(pg.data(), klen, 0);
    std::memcpy(tmp, base, std::size_t(at) * ies);
    std::memcpy(tmp + std::size_t(at) * ies, entry, ies);
    std::memcpy(tmp + std::size_t(at + 1) * ies, base + std::size_t(at) * ies, std::size_t(m - at) * ies);
    std::uint32_t total = m + 1;
    // The new entry goes right after the split child. If that was the last one, this page stays
    // full and the new page starts with a single child, as for leaves.
    std::uint32_t left = at == m ? m : total / 2;
    PageRef right = alloc_page(kInner, static_cast<std::uint8_t>(level), t.id);
    std::memcpy(base, tmp, std::size_t(left) * ies);
    std::memset(base + std::size_t(left) * ies, 0, std::size_t(m - left) * ies);
    pg.set_count(static_cast<std::uint16_t>(left));
    std::memcpy(inner_entry(right.data(), klen, 0), tmp + std::size_t(left) * ies, std::size_t(total - left) * ies);
    right.set_count(static_cast<std::uint16_t>(total - left));
    std::memcpy(sep, inner_entry(right.data(), klen, 0), es);
    new_child = right.no();
    // Summed after the entries are shared out and the lower counts are set, so that both halves
    // include the added entry.
    std::uint64_t rc = inner_sum(right.data(), klen, 0, total - left);
    new_count = static_cast<std::uint32_t>(rc);
    left_count = inner_sum(pg.data(), klen, 0, left);
  }
  if (split) {
    // Path has room for kMaxHeight levels, so a tree of that height can't get another root.
    if (h >= kMaxHeight) corrupt("tree too deep");
    PageRef root = alloc_page(kInner, static_cast<std::uint8_t>(h), t.id);
    std::uint8_t* e0 = inner_entry(root.data(), klen, 0);
    std::uint8_t* e1 = inner_entry(root.data(), klen, 1);
    // Only child and count are set for entry 0; inner_pick and validate_node don't use its
    // separator.
    st32(e0 + klen + 4, t.root);
    st32(e0 + klen + 8, static_cast<std::uint32_t>(left_count));
    std::memcpy(e1, sep, es);
    st32(e1 + klen + 4, new_child);
    st32(e1 + klen + 8, new_count);
    root.set_count(2);
    t.root = root.no();
    t.height = h + 1;
  }
  ++t.count;
  header_changed = true;
  return true;
}

bool IndexImpl::erase(TagDesc& t, const std::uint8_t* key, std::uint32_t recno) {
  const std::uint32_t klen = t.klen;
  Probe pr{key, klen, recno, 0};
  const std::uint32_t h = t.height;
  Path path_(h);
  std::uint32_t pos;
  PageRef leaf = descend_path(*this, t, pr, path_, pos);
  std::uint32_t n = leaf.count();
  // A missing entry changes nothing, not even epoch.
  if (pos >= n || cmp_probe(leaf_entry(leaf.data(), klen, pos), klen, pr) != 0) return false;

  const std::uint32_t es = klen + 4;
  ++epoch;
  leaf.dirty();
  std::uint8_t* at = leaf_entry(leaf.data(), klen, pos);
  std::memmove(at, at + es, std::size_t(n - pos - 1) * es);
  std::memset(leaf_entry(leaf.data(), klen, n - 1), 0, es);
  leaf.set_count(static_cast<std::uint16_t>(n - 1));
  bool removed = false;
  // A leaf that loses its last entry is taken out of the chain and freed. A root leaf stays, as an
  // empty tag still needs one page.
  if (n == 1 && h > 1) {
    std::uint32_t pv = leaf.prev(), nx = leaf.next();
    if (pv) {
      PageRef p = fetch_tree(pv, t, 0, false);
      p.set_next(nx);
      p.dirty();
    }
    if (nx) {
      PageRef q = fetch_tree(nx, t, 0, false);
      q.set_prev(pv);
      q.dirty();
    }
    std::uint32_t lno = leaf.no();
    leaf.release();
    free_page(lno);
    removed = true;
  }
  leaf.release();
  const bool leaf_removed = removed;

  const std::uint32_t ies = klen + 12;
  for (std::uint32_t level = 1; level < h; ++level) {
    PathStep& s = path_[level];
    PageRef& pg = s.page;
    pg.dirty();
    std::uint8_t* ei = inner_entry(pg.data(), klen, s.idx);
    if (!removed) {
      std::uint32_t c = inner_cnt(ei, klen);
      // Subtracting from 0 would wrap to the largest 32-bit count and spoil ranks all the way up.
      if (c == 0) corrupt("page " + std::to_string(pg.no()) + ": bad entry count");
      st32(ei + klen + 8, c - 1);
      continue;
    }
    std::uint32_t m = pg.count();
    // When child 0 is dropped, the next child becomes the first and its separator is no longer
    // compared, so its range grows downwards to cover the gap.
    std::memmove(ei, ei + ies, std::size_t(m - s.idx - 1) * ies);
    std::memset(inner_entry(pg.data(), klen, m - 1), 0, ies);
    pg.set_count(static_cast<std::uint16_t>(m - 1));
    // The levels above subtract one as usual, unless this page has lost its last child too; then
    // it is freed and its own entry goes next. An emptied root is left to the loop at the end.
    removed = false;
    if (m == 1 && level < h - 1) {
      std::uint32_t pno = pg.no();
      pg.release();
      free_page(pno);
      removed = true;
    }
  }
  // a leaf left nearly empty takes in its neighbour under the same parent when both fit
  if (!leaf_removed && h > 1 && n - 1 < leaf_cap(klen) / 4) {
    PathStep& s = path_[1];
    std::uint32_t m = s.page.count();
    // Takes the right neighbour if there is one, otherwise merges this leaf into its left one:
    // with 5 children, index 2 merges 2 and 3, index 4 merges 3 and 4. An only child has no
    // partner here.
    if (m >= 2) merge_leaves(t, s.page, s.idx + 1 < m ? s.idx : s.idx - 1);
  }
  // The path may still hold the root, which the loop below may free.
  for (std::uint32_t level = 1; level < h; ++level) path_[level].page.release();

  // shrink the root while it has a single child (or none)
  while (t.height > 1) {
    PageRef root = fetch_tree(t.root, t, t.height - 1, true);
    std::uint32_t m = root.count();
    if (m > 1) break;
    std::uint32_t old = t.root;
    if (m == 1) {
      // The child number is read before the page is released. One round can expose another root
      // with a single child, hence the loop.
      t.root = inner_child(inner_entry(root.data(), klen, 0), klen);
      root.release();
      free_page(old);
      --t.height;
    } else {
      root.release();
      free_page(old);
      // With no child left, a fresh empty leaf becomes the root, the same form build gives an
      // empty tag.
      PageRef nl = alloc_page(kLeaf, 0, t.id);
      t.root = nl.no();
      t.height = 1;
    }
  }
  --t.count;
  header_changed = true;
  return true;
}

// Moves the entries of leaf li + 1 of the parent into leaf li when together
// they fill at most three quarters of a page.
void IndexImpl::merge_leaves(const TagDesc& t, PageRef& parent, std::uint32_t li) {
  const std::uint32_t klen = t.klen, es = klen + 4, ies = klen + 12;
  std::uint8_t* el = inner_entry(parent.data(), klen, li);
  std::uint8_t* er = inner_entry(parent.data(), klen, li + 1);
  PageRef left = fetch_tree(inner_child(el, klen), t, 0, false);
  PageRef right = fetch_tree(inner_child(er, klen), t, 0, false);
  std::uint32_t ln = left.count(), rn = right.count();
  // The limit leaves room for later inserts, so that a merged leaf does not split again at once.
  // With a capacity of 100, 20 + 50 entries are merged, 20 + 60 are not.
  if (ln + rn > leaf_cap(klen) * 3 / 4) return;
  if (left.next() != right.no() || right.prev() != left.no())
    corrupt("page " + std::to_string(left.no()) + ": broken leaf chain");
  left.dirty();
  parent.dirty();
  std::memcpy(leaf_entry(left.data(), klen, ln), leaf_entry(right.data(), klen, 0), std::size_t(rn) * es);
  left.set_count(static_cast<std::uint16_t>(ln + rn));
  std::uint32_t nx = right.next();
  left.set_next(nx);
  if (nx) {
    PageRef q = fetch_tree(nx, t, 0, false);
    q.set_prev(left.no());
    q.dirty();
  }
  // Has to come before the memmove, which overwrites er. The sum below the parent is unchanged, so
  // the pages above need no update.
  st32(el + klen + 8, inner_cnt(el, klen) + inner_cnt(er, klen));
  std::uint32_t m = parent.count();
  // Closes the gap left by er: with m = 5 and li = 1, entry 2 goes and entries 3 and 4 move down.
  // The separators that remain still bound their children.
  std::memmove(er, er + ies, std::size_t(m - li - 2) * ies);
  std::memset(inner_entry(parent.data(), klen, m - 1), 0, ies);
  parent.set_count(static_cast<std::uint16_t>(m - 1));
  std::uint32_t rno = right.no();
  right.release();
  free_page(rno);
}

// ---- bulk build ----

// Inner pages are read to find their children; leaves are only overwritten.
void IndexImpl::free_tree(const TagDesc& t) {
  struct Walk {
    IndexImpl& im;
    const TagDesc& t;
    void run(std::uint32_t no, std::uint32_t level, bool is_root) {
      if (level > 0) {
        // An inner entry takes at least 12 bytes, so this holds the children of a full page. They
        // are copied out so that the page is released before the recursion goes down.
        std::uint32_t kids[kBody / 12 + 1];
        std::uint32_t n;
        {
          PageRef pg = im.fetch_tree(no, t, level, is_root);
          n = pg.count();
          for (std::uint32_t i = 0; i < n; ++i) kids[i] = inner_child(inner_entry(pg.data(), t.klen, i), t.klen);
        }
        for (std::uint32_t i = 0; i < n; ++i) run(kids[i], level - 1, false);
      }
      im.free_page(no);
    }
  };
  Walk w{*this, t};
  w.run(t.root, t.height - 1, true);
}

// Replaces the whole tree with the n entries that order names. They must come in strictly rising
// order, as nothing here compares them. The old pages are freed first, so keys must not depend on
// them.
void IndexImpl::build(TagDesc& t, const BulkKeys& keys, const std::uint32_t* order, std::size_t n) {
  const std::uint32_t klen = t.klen;
  const std::size_t es = klen + 4;
  ++epoch;
  free_tree(t);
  t.count = 0;
  if (n == 0) {
    PageRef r = alloc_page(kLeaf, 0, t.id);
    t.root = r.no();
    t.height = 1;
    header_changed = true;
    return;
  }
  struct Node {
    std::uint32_t page;
    std::uint32_t count;
    const std::uint8_t* first;  // key + recno of the first entry below
  };
  std::vector<Node> level_nodes, upper;
  // leaves filled to about 90 %
  std::uint32_t per = std::max<std::uint32_t>(1, leaf_cap(klen) * 9 / 10);
  // Rounded up, then the entries are spread evenly so that no small leaf is left at the end. With
  // n = 1000 and per = 90 there are 12 leaves: the first 4 take 84 entries, the other 8 take 83.
  std::size_t nleaves = (n + per - 1) / per;
  level_nodes.reserve(nleaves);
  std::size_t at = 0;
  PageRef prev;
  for (std::size_t i = 0; i < nleaves; ++i) {
    std::size_t take = n / nleaves + (i < n % nleaves ? 1 : 0);
    PageRef pg = alloc_page(kLeaf, 0, t.id);
    for (std::size_t k = 0; k < take; ++k) {
      // the entries are gathered from all over the key data: loads started early overlap
      if (at + k + 16 < n) __builtin_prefetch(keys.entry(order[at + k + 16]));
      std::memcpy(leaf_entry(pg.data(), klen, static_cast<std::uint32_t>(k)), keys.entry(order[at + k]), es);
    }
    pg.set_count(static_cast<std::uint16_t>(take));
    if (prev) {
      prev.set_next(pg.no());
      pg.set_prev(prev.no());
    }
    // first points into keys, not into the page, so the page can be released while the separators
    // for the upper levels are still needed.
    level_nodes.push_back({pg.no(), static_cast<std::uint32_t>(take), keys.entry(order[at])});
    at += take;
    prev = std::move(pg);
  }
  prev.release();
  std::uint32_t height = 1;
  // At least two children per page, so that each round leaves fewer nodes than before; with one
  // the loop below would not end.
  std::uint32_t iper = std::max<std::uint32_t>(2, inner_cap(klen) * 9 / 10);
  while (level_nodes.size() > 1) {
    std::size_t m = level_nodes.size();
    std::size_t ninner = (m + iper - 1) / iper;
    upper.clear();
    std::size_t k0 = 0;
    for (std::size_t i = 0; i < ninner; ++i) {
      std::size_t take = m / ninner + (i < m % ninner ? 1 : 0);
      PageRef pg = alloc_page(kInner, static_cast<std::uint8_t>(height), t.id);
      std::uint64_t sum = 0;
      for (std::size_t k = 0; k < take; ++k) {
        const Node& c = level_nodes[k0 + k];
        std::uint8_t* e = inner_entry(pg.data(), klen, static_cast<std::uint32_t>(k));
        std::memcpy(e, c.first, es);
        st32(e + klen + 4, c.page);
        st32(e + klen + 8, c.count);
        sum += c.count;
      }
      pg.set_count(static_cast<std::uint16_t>(take));
      // The page passes on the sum of its children's counts and the first entry of its leftmost
      // child, which becomes its separator one level up.
      upper.push_back({pg.no(), static_cast<std::uint32_t>(sum), level_nodes[k0].first});
      k0 += take;
    }
    level_nodes.swap(upper);
    ++height;
    if (height > kMaxHeight) corrupt("tree too deep");
  }
  t.root = level_nodes[0].page;
  t.height = height;
  t.count = n;
  header_changed = true;
}

// ---- added entries ----

namespace {
// Beyond this many bytes of queued entries of a tag they are put in place.
constexpr std::size_t kQueueBytes = std::size_t{48} << 20;
}  // namespace

// Waiting entries change no page: the dirty mark is set only when they are
// put in place.
void IndexImpl::queue(TagDesc& t, const std::uint8_t* key, std::uint32_t recno) {
  // There is one batch per tag, made on first use. The searches above don't look at it, so queued
  // entries stay unseen, and are missing from t.count, until settle has run.
  Queued* q = nullptr;
  for (Queued& x : queued)
    if (x.id == t.id) q = &x;
  if (!q) {
    queued.push_back({t.id, std::make_unique<BulkKeys>(t.klen)});
    q = &queued.back();
  }
  q->keys->add(std::span(key, t.klen), recno);
  // With 20-byte keys an entry takes 24 bytes, so the limit is reached at 2,097,152 entries.
  // settle removes the batch from queued, so q must not be used after it.
  if (q->keys->size() * (t.klen + 4u) >= kQueueBytes) settle(t);
}

void IndexImpl::settle(TagDesc& t) {
  std::size_t i = 0;
  while (i < queued.size() && queued[i].id != t.id) ++i;
  if (i == queued.size()) return;
  // The batch leaves the list before the tree is changed; the local pointer keeps its entries
  // alive until the end.
  std::unique_ptr<BulkKeys> keys = std::move(queued[i].keys);
  queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(i));
  const std::uint32_t klen = t.klen;
  const std::size_t added = keys->size();
  if (added == 1 && t.count > 0) {
    // one (a record added between two reads): where it belongs
    const std::uint8_t* e = keys->entry(0);
    insert(t, e, ld32(e + klen));
  } else if (t.count == 0 || added * 4 >= t.count) {
    // Many against the tree: all entries, old and new, built anew.
    std::uint32_t no = t.root;
    // Follows the first children down to the leftmost leaf, where the chain of all leaves starts.
    // This way is taken when added is at least a quarter of the count: 250 against 1000 rebuild,
    // 249 are inserted singly.
    for (std::uint32_t level = t.height - 1; level > 0; --level) {
      PageRef pg = fetch_tree(no, t, level, level == t.height - 1);
      no = inner_child(inner_entry(pg.data(), klen, 0), klen);
    }
    keys->reserve(added + t.count);
    for (bool root = t.height == 1; no != 0; root = false) {
      PageRef lf = fetch_tree(no, t, 0, root);
      for (std::uint32_t k = 0; k < lf.count(); ++k) {
        const std::uint8_t* e = leaf_entry(lf.data(), klen, k);
        // The old entries must be in keys before build runs, since it starts by freeing the tree
        // they are read from.
        keys->add(std::span(e, klen), ld32(e + klen));
      }
      no = lf.next();
    }
    std::span<const std::uint32_t> order = keys->sorted();
    build(t, *keys, order.data(), order.size());
  } else {
    // A few: one by one in key order, each near the one before.
    std::span<const std::uint32_t> order = keys->sorted();
    for (std::uint32_t k : order) {
      const std::uint8_t* e = keys->entry(k);
      // A pair already in the tree is skipped, as insert returns false for it without a change.
      insert(t, e, ld32(e + klen));
    }
  }
}

// Ends because settle removes the batch of the tag it is given, so the front is a new one each
// time.
void IndexImpl::settle_all() {
  while (!queued.empty()) settle(desc(queued.front().id));
}

// Discards waiting entries without putting them in the tree; id 0 discards those of all tags.
void IndexImpl::drop_queued(std::uint32_t id) {
  std::erase_if(queued, [id](const Queued& q) { return id == 0 || q.id == id; });
}

// ---- validation ----

std::uint64_t IndexImpl::validate_node(const TagDesc& t, std::uint32_t no, std::uint32_t level, bool is_root,
                                       const std::uint8_t* lo, const std::uint8_t* hi,
                                       std::vector<std::uint8_t>& used, std::vector<std::uint32_t>& leaves) {
  // Checks a subtree against the range its parent gives it, lo included and hi excluded, with null
  // for an open side, and returns the number of entries found.
  const std::uint32_t klen = t.klen;
  auto bad = [&](const std::string& w) {
    corrupt("tag " + std::string(t.name_view()) + ", page " + std::to_string(no) + ": " + w);
  };
  if (no == 0 || no >= page_count) bad("page number out of range");
  // Also stops the recursion when a child number leads back to a page already visited.
  if (used[no]) bad("page used twice");
  used[no] = 1;
  PageRef pg = fetch_tree(no, t, level, is_root);
  std::uint32_t n = pg.count();
  if (level == 0) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* e = leaf_entry(pg.data(), klen, i);
      if (lo && cmp_entries(e, lo, klen) < 0) bad("entry below its separator");
      if (hi && cmp_entries(e, hi, klen) >= 0) bad("entry above the next separator");
    }
    // Children are visited from left to right, so leaves ends up in key order, which validate_tag
    // then compares with the chain.
    leaves.push_back(no);
    return n;
  }
  // copy what is needed: the page may leave the cache while children are read
  std::vector<std::uint8_t> copy(pg.data(), pg.data() + kPage);
  pg.release();
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* e = inner_entry(copy.data(), klen, i);
    // Entry 0 is left out because searches don't use its separator; its child takes over the lower
    // bound of this page instead.
    if (i > 0) {
      if (lo && cmp_entries(e, lo, klen) < 0) bad("separator below its bound");
      if (hi && cmp_entries(e, hi, klen) >= 0) bad("separator above its bound");
    }
    const std::uint8_t* clo = i == 0 ? lo : e;
    const std::uint8_t* chi = i + 1 < n ? inner_entry(copy.data(), klen, i + 1) : hi;
    std::uint64_t c = validate_node(t, inner_child(e, klen), level - 1, false, clo, chi, used, leaves);
    // Compares the stored count with what was really found below, so a wrong count is reported at
    // the lowest page that holds it.
    if (c != inner_cnt(e, klen)) bad("entry count of child " + std::to_string(i) + " is wrong");
    total += c;
  }
  return total;
}

// One tag's meta page and tree; the pages it uses are marked in used.
void IndexImpl::validate_tag(const TagDesc& t, std::vector<std::uint8_t>& used) {
  std::string tn(t.name_view());
  if (used[t.meta]) corrupt("tag " + tn + ": meta page used twice");
  used[t.meta] = 1;
  {
    PageRef m = fetch(t.meta);
    if (m.type() != kMeta || ld32(m.data() + 4) != t.id) corrupt("tag " + tn + ": bad meta page");
  }
  std::vector<std::uint32_t> leaves;
  std::uint64_t total = validate_node(t, t.root, t.height - 1, true, nullptr, nullptr, used, leaves);
  if (total != t.count) corrupt("tag " + tn + ": entry count " + std::to_string(t.count) + " but " +
                                std::to_string(total) + " entries");
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    PageRef lf = fetch(leaves[i]);
    // 0 marks the ends of the chain, so the first leaf must have no previous and the last no next
    // page.
    std::uint32_t want_prev = i ? leaves[i - 1] : 0, want_next = i + 1 < leaves.size() ? leaves[i + 1] : 0;
    if (lf.prev() != want_prev || lf.next() != want_next)
      corrupt("tag " + tn + ", page " + std::to_string(leaves[i]) + ": broken leaf chain");
  }
}

void IndexImpl::validate() {
  load_all();
  std::vector<std::uint8_t> used(page_count, 0);
  // Page 0 belongs to no tag and is not on the free list, where 0 marks the end, so it is counted
  // as used from the start.
  used[0] = 1;
  for (const TagDesc& t : tags) validate_tag(t, used);
  std::uint32_t steps = 0;
  for (std::uint32_t f = free_head; f != 0;) {
    // Catches a free page that a tag also uses, as well as one that appears twice in the list.
    if (used[f]) corrupt("free page " + std::to_string(f) + " is in use");
    used[f] = 1;
    PageRef pg = fetch(f);
    if (pg.type() != kFree) corrupt("page " + std::to_string(f) + " on the free list is not free");
    f = ld32(pg.data() + 16);
    if (++steps > page_count) corrupt("free list loops");
  }
  // With trees, meta pages and free list marked, a page still unmarked can be reached from
  // nowhere.
  for (std::uint32_t i = 1; i < page_count; ++i)
    if (!used[i]) corrupt("page " + std::to_string(i) + " is lost");
}

}  // namespace idx
