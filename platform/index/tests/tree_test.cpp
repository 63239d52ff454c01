#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "test_util.hpp"

using idx::IndexFile;
using idx::OpenMode;
using idx::OpenOptions;
using idx::Tag;
using idx::TagInfo;
using idx_test::make_key;
using idx_test::Model;
using idx_test::TempDir;
using idx_test::walk;

namespace {

OpenOptions opts(OpenMode m, std::size_t cache = 8192) {
  OpenOptions o;
  o.mode = m;
  o.cache_pages = cache;
  return o;
}

TagInfo tag_info(const std::string& name, std::size_t klen) {
  TagInfo ti;
  ti.name = name;
  ti.key_length = klen;
  ti.key_expr = "KEY_" + name;
  return ti;
}

// Compares seeks and counts of the tag with the model for a few probes.
void check_queries(const Tag& tag, const Model& model, std::size_t klen, std::mt19937& rng, int keyspace) {
  for (int i = 0; i < 40; ++i) {
    std::string k = make_key(rng() % keyspace, klen);
    std::size_t plen = 1 + rng() % klen;
    std::string p = k.substr(0, plen);
    // first entry whose key starts with p or comes after
    auto lb = model.lower_bound({p, 0});
    idx::Cursor c;
    bool found = tag.seek(c, p, true);
    bool model_found = lb != model.end() && lb->first.compare(0, plen, p) == 0;
    EXPECT_EQ(found, model_found) << "prefix '" << p << "'";
    if (lb == model.end()) {
      EXPECT_FALSE(c.valid());
    } else {
      ASSERT_TRUE(c.valid());
      EXPECT_EQ(std::string(c.key_text()), lb->first);
      EXPECT_EQ(c.recno(), lb->second);
    }
    idx::Cursor d;
    EXPECT_EQ(tag.seek(d, p, false), model_found);
    EXPECT_EQ(d.valid(), model_found);
    // last entry with prefix p
    idx::Cursor e;
    bool lfound = tag.seek_last(e, p);
    EXPECT_EQ(lfound, model_found);
    if (model_found) {
      auto it = lb;
      auto last = it;
      while (it != model.end() && it->first.compare(0, plen, p) == 0) last = it++;
      EXPECT_EQ(std::string(e.key_text()), last->first);
      EXPECT_EQ(e.recno(), last->second);
    }
    // scope count between two prefixes
    std::string q = make_key(rng() % keyspace, klen).substr(0, 1 + rng() % klen);
    std::string lo = std::min(p, q), hi = std::max(p, q);
    std::uint64_t want = 0;
    for (auto& en : model)
      if (en.first.compare(0, lo.size(), lo) >= 0 && en.first.compare(0, hi.size(), hi) <= 0) ++want;
    EXPECT_EQ(tag.count_range(lo, hi), want) << lo << ".." << hi;
  }
  EXPECT_EQ(tag.count_range("", ""), model.size());
  EXPECT_EQ(tag.count(), model.size());
}

struct RandomCase {
  unsigned seed;
  std::size_t klen;
  int keyspace;
  int ops;
  OpenMode mode;
  std::size_t cache;
  bool adds = false;  // bursts of new entries through add(), shared ones under one write lock
};

class RandomOps : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomOps, MatchesModel) {
  const RandomCase& rc = GetParam();
  TempDir dir;
  std::string path = dir.file("t.cdx");
  std::mt19937 rng(rc.seed);
  Model model;
  std::vector<std::pair<std::string, std::uint32_t>> present;
  {
    auto f = IndexFile::create(path, opts(rc.mode, rc.cache));
    Tag tag = f->create_tag(tag_info("main", rc.klen));
    for (int i = 0; i < rc.ops; ++i) {
      if (rc.adds && rng() % 40 == 0) {
        std::optional<IndexFile::WriteLock> lock;
        if (rc.mode == OpenMode::Shared) lock.emplace(f->write_lock());
        // a few against many entries go in one by one, many are built anew
        const auto draw = rng();
        const int n = 1 + static_cast<int>(draw % (rng() % 2 ? 10 : 1500));
        for (int k = 0; k < n; ++k, ++i) {
          std::string key = make_key(rng() % rc.keyspace, rc.klen);
          std::uint32_t r = 100001 + static_cast<std::uint32_t>(rng() % 100000);
          if (!model.insert({key, r}).second) continue;
          tag.add(key, r);
          if (k % 5 == 0) tag.add(key, r);  // given twice, kept once
          present.push_back({key, r});
        }
        if (rng() % 2) { EXPECT_EQ(tag.count(), model.size()); }  // read before the lock ends
      }
      bool del = !present.empty() && rng() % 3 == 0;
      if (del) {
        std::size_t j = rng() % present.size();
        auto e = present[j];
        EXPECT_TRUE(tag.erase(e.first, e.second));
        EXPECT_FALSE(tag.erase(e.first, e.second));
        model.erase(e);
        present[j] = present.back();
        present.pop_back();
      } else {
        std::string k = make_key(rng() % rc.keyspace, rc.klen);
        std::uint32_t r = 1 + rng() % 100000;
        bool fresh = model.insert({k, r}).second;
        EXPECT_EQ(tag.insert(k, r), fresh);
        if (fresh) present.push_back({k, r});
      }
      if (i % 1000 == 999) f->validate();
    }
    f->validate();
    EXPECT_EQ(walk(tag), model);
    EXPECT_EQ(walk(tag, true), model);
    check_queries(tag, model, rc.klen, rng, rc.keyspace);
    // empty it again half-way through a walk of the other half
    if (rc.seed % 2 == 0) {
      for (auto& e : present) EXPECT_TRUE(tag.erase(e.first, e.second));
      model.clear();
      f->validate();
      EXPECT_EQ(tag.count(), 0u);
      idx::Cursor c;
      EXPECT_FALSE(tag.first(c));
      EXPECT_FALSE(tag.last(c));
    }
  }
  auto f = IndexFile::open(path, opts(rc.mode));
  f->validate();
  Tag tag = f->tag("MAIN");
  EXPECT_EQ(walk(tag), model);
  check_queries(tag, model, rc.klen, rng, rc.keyspace);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomOps,
    ::testing::Values(RandomCase{1, 8, 500, 6000, OpenMode::Exclusive, 8192},
                      RandomCase{2, 120, 2000, 6000, OpenMode::Exclusive, 8192},
                      RandomCase{3, 120, 50, 5000, OpenMode::Shared, 8192},
                      RandomCase{4, 300, 100000, 3000, OpenMode::Exclusive, 64},  // tiny cache: evictions
                      RandomCase{5, 3, 20, 4000, OpenMode::Shared, 64},
                      RandomCase{6, 600, 300, 1500, OpenMode::Exclusive, 8192},
                      RandomCase{7, 13, 100000, 8000, OpenMode::Exclusive, 8192, true},
                      RandomCase{8, 40, 3000, 6000, OpenMode::Shared, 8192, true},
                      RandomCase{9, 200, 100000, 4000, OpenMode::Exclusive, 64, true}));

// A process killed while added entries wait in memory leaves the file clean
// and usable without them; once they are put in place (settle()), it leaves
// the file marked as in a change.
TEST(Index, KilledWriterLeavesWaitingEntriesOutAndPlacedOnesMarked) {
  for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
    for (bool placed : {false, true}) {
      SCOPED_TRACE(std::string(mode == OpenMode::Shared ? "shared" : "exclusive") + (placed ? ", placed" : ", waiting"));
      TempDir dir;
      std::string path = dir.file("a.cdx");
      {
        auto f = IndexFile::create(path, opts(OpenMode::Exclusive));
        Tag t = f->create_tag(tag_info("T", 8));
        for (int i = 0; i < 1000; ++i) t.insert(make_key(i, 8), i + 1);
      }
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        auto f = IndexFile::open(path, opts(mode));
        std::optional<IndexFile::WriteLock> lock;
        if (mode == OpenMode::Shared) lock.emplace(f->write_lock());
        Tag t = f->tag("T");
        for (int i = 0; i < 50; ++i) t.add(make_key(5000 + i, 8), 2000 + i);
        if (placed) f->settle();
        ::_exit(0);  // neither released nor closed
      }
      int st = 0;
      ::waitpid(pid, &st, 0);
      ASSERT_TRUE(WIFEXITED(st));
      if (placed) {
        EXPECT_THROW(IndexFile::open(path, opts(OpenMode::Shared)), idx::DamagedError);
        continue;
      }
      auto f = IndexFile::open(path, opts(OpenMode::Shared));
      Tag t = f->tag("T");
      EXPECT_EQ(t.count(), 1000u);
      EXPECT_NO_THROW(f->validate());
      EXPECT_TRUE(t.insert(make_key(5000, 8), 2000));  // and goes on taking changes
      EXPECT_EQ(t.count(), 1001u);
    }
  }
}

// Nearly empty leaves are merged and their pages reused.
TEST(Index, ErasingMostEntriesKeepsTheTreeCompact) {
  TempDir dir;
  std::string path = dir.file("m.cdx");
  std::mt19937 rng(11);
  Model model;
  std::vector<std::pair<std::string, std::uint32_t>> present;
  auto f = IndexFile::create(path, opts(OpenMode::Exclusive));
  Tag tag = f->create_tag(tag_info("T", 100));
  for (std::uint32_t r = 1; r <= 4000; ++r) {
    std::string k = make_key(rng() % 3000, 100);
    tag.insert(k, r);
    model.insert({k, r});
    present.push_back({k, r});
  }
  f->flush();
  auto size_after_fill = std::filesystem::file_size(path);
  std::shuffle(present.begin(), present.end(), rng);
  for (std::size_t i = 0; i < 3700; ++i) {
    ASSERT_TRUE(tag.erase(present[i].first, present[i].second));
    model.erase(present[i]);
    if (i % 500 == 0) f->validate();
  }
  f->validate();
  EXPECT_EQ(walk(tag), model);
  for (std::uint32_t r = 5001; r <= 8000; ++r) {
    std::string k = make_key(10000 + rng() % 3000, 100);  // a key range the sparse leaves do not cover
    tag.insert(k, r);
    model.insert({k, r});
  }
  f->validate();
  EXPECT_EQ(walk(tag), model);
  f->flush();
  EXPECT_LE(std::filesystem::file_size(path), size_after_fill);
}

TEST(Index, EqualKeysInRecordOrderAndCursorSurvivesChanges) {
  TempDir dir;
  auto f = IndexFile::create(dir.file("e.cdx"), opts(OpenMode::Exclusive));
  Tag tag = f->create_tag(tag_info("k", 4));
  std::vector<std::uint32_t> recs;
  for (std::uint32_t r = 2000; r >= 1; --r) {
    tag.insert("AAAA", r);
    if (r % 2) tag.insert("BBBB", r);
  }
  idx::Cursor c;
  ASSERT_TRUE(tag.seek(c, "AAAA"));
  std::uint32_t want = 1;
  do {
    if (std::string(c.key_text()) != "AAAA") break;
    EXPECT_EQ(c.recno(), want++);
    // erase the entry under the cursor and one ahead: the walk goes on after it
    if (c.recno() % 10 == 0 && c.recno() < 2000) {
      tag.erase("AAAA", c.recno());
      tag.erase("AAAA", c.recno() + 1);
      ++want;
    }
  } while (tag.next(c));
  EXPECT_EQ(want, 2001u);
  // change the key of the record the cursor stands on: it continues from the old place
  ASSERT_TRUE(tag.seek(c, "BBBB"));
  EXPECT_EQ(c.recno(), 1u);
  tag.erase("BBBB", 1);
  tag.insert("AAAA", 1);
  ASSERT_TRUE(tag.next(c));
  EXPECT_EQ(c.recno(), 3u);
  ASSERT_TRUE(tag.prev(c));
  EXPECT_EQ(std::string(c.key_text()), "AAAA");
  EXPECT_EQ(c.recno(), 2000u);
  f->validate();
  // seek an exact entry
  EXPECT_TRUE(tag.seek_entry(c, "BBBB", 7));
  EXPECT_EQ(c.recno(), 7u);
  EXPECT_FALSE(tag.seek_entry(c, "BBBB", 8));
  EXPECT_EQ(c.recno(), 9u);
}

TEST(Index, PrefixSoftAndEnds) {
  TempDir dir;
  auto f = IndexFile::create(dir.file("p.ntx"), opts(OpenMode::Shared));
  Tag tag = f->create_tag(tag_info("T", 6));
  const char* keys[] = {"AB0001", "AB0002", "AC0001", "B 0001", "ZZ9999"};
  std::uint32_t r = 1;
  for (auto k : keys) tag.insert(k, r++);
  idx::Cursor c;
  struct Case {
    const char* probe;
    bool soft;
    bool found;
    const char* at;  // nullptr: cursor invalid
  } cases[] = {
      {"AB", false, true, "AB0001"},   {"AB0002", false, true, "AB0002"}, {"AB00", false, true, "AB0001"},
      {"AA", false, false, nullptr},   {"AA", true, false, "AB0001"},     {"AB5", true, false, "AC0001"},
      {"ZZ9999", true, true, "ZZ9999"}, {"ZZZ", true, false, nullptr},    {"B", false, true, "B 0001"},
      {"AB0002XYZ", false, true, "AB0002"},
  };
  for (auto& cs : cases) {
    EXPECT_EQ(tag.seek(c, cs.probe, cs.soft), cs.found) << cs.probe;
    EXPECT_EQ(c.valid(), cs.at != nullptr) << cs.probe;
    if (cs.at && c.valid()) {
      EXPECT_EQ(std::string(c.key_text()), cs.at) << cs.probe;
    }
  }
  ASSERT_TRUE(tag.seek_last(c, "A"));
  EXPECT_EQ(std::string(c.key_text()), "AC0001");
  EXPECT_FALSE(tag.seek_last(c, "C"));
  ASSERT_TRUE(tag.last(c));
  EXPECT_EQ(std::string(c.key_text()), "ZZ9999");
  EXPECT_FALSE(tag.next(c));
  EXPECT_EQ(std::string(c.key_text()), "ZZ9999");
  ASSERT_TRUE(tag.first(c));
  EXPECT_FALSE(tag.prev(c));
  EXPECT_EQ(std::string(c.key_text()), "AB0001");
  EXPECT_EQ(tag.count_range("AB", "AC"), 3u);
  EXPECT_EQ(tag.count_range("AB0002", ""), 4u);
  EXPECT_EQ(tag.count_range("", "AB"), 2u);
  EXPECT_EQ(tag.count_range("C", "B"), 0u);
}

TEST(Index, TagsByNameAndNumberAndMetadata) {
  TempDir dir;
  std::string path = dir.file("m.cdx");
  {
    auto f = IndexFile::create(path, opts(OpenMode::Exclusive));
    TagInfo a = tag_info("MainPrac", 5);
    a.key_expr = "nr_prac";
    a.for_expr = "!deleted()";
    a.unique = true;
    f->create_tag(a);
    TagInfo b = tag_info("mainnazw", 40);
    b.key_expr = "_PL(nazwisko)+imie";
    b.descending = true;
    f->create_tag(b);
    f->create_tag(tag_info("X", 10));
    EXPECT_THROW(f->create_tag(tag_info("MAINPRAC", 3)), core::ArgumentError);
    EXPECT_THROW(f->create_tag(tag_info("ELEVENCHARS", 3)), core::ArgumentError);
    EXPECT_THROW(f->create_tag(tag_info("ZERO", 0)), core::ArgumentError);
    f->tag("x").insert("0123456789", 5);
    f->drop_tag("x");
    f->set_stamp({12, 34});
  }
  auto f = IndexFile::open(path, opts(OpenMode::Shared));
  f->validate();
  EXPECT_EQ(f->tag_count(), 2u);
  EXPECT_EQ(f->find_tag("mainprac"), 0);
  EXPECT_EQ(f->find_tag("MAINNAZW"), 1);
  EXPECT_EQ(f->find_tag("X"), -1);
  EXPECT_THROW(f->tag("X"), core::ArgumentError);
  auto tags = f->tags();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].name, "MAINPRAC");
  EXPECT_EQ(tags[0].key_expr, "nr_prac");
  EXPECT_EQ(tags[0].for_expr, "!deleted()");
  EXPECT_TRUE(tags[0].unique);
  EXPECT_FALSE(tags[0].descending);
  EXPECT_EQ(tags[1].key_length, 40u);
  EXPECT_EQ(tags[1].key_expr, "_PL(nazwisko)+imie");
  EXPECT_TRUE(tags[1].descending);
  EXPECT_EQ(f->stamp(), (idx::Stamp{12, 34}));
  EXPECT_EQ(f->tag(1).name(), "MAINNAZW");
  EXPECT_THROW(f->tag(0).insert("123", 1), core::ArgumentError);  // wrong key length
}

TEST(Index, BulkBuildEqualsIncremental) {
  TempDir dir;
  std::mt19937 rng(77);
  for (std::size_t n : {0u, 1u, 150u, 20000u}) {
    auto f = IndexFile::create(dir.file("b.cdx"), opts(OpenMode::Exclusive));
    Tag a = f->create_tag(tag_info("A", 12));
    Tag b = f->create_tag(tag_info("B", 12));
    idx::BulkKeys keys(12);
    for (std::size_t i = 0; i < n; ++i) {
      std::string k = make_key(rng() % 5000, 12);
      std::uint32_t r = static_cast<std::uint32_t>(i + 1);
      keys.add(k, r);
      a.insert(k, r);
    }
    b.insert(make_key(1, 12), 1);  // replaced by the build
    b.build(keys);
    f->validate();
    EXPECT_EQ(walk(a), walk(b));
    EXPECT_EQ(b.count(), n);
    EXPECT_EQ(a.count_range(make_key(1000, 12), make_key(3000, 12)),
              b.count_range(make_key(1000, 12), make_key(3000, 12)));
    // the built tree takes changes like any other
    for (std::size_t i = 0; i < n / 2; ++i) {
      std::string k = make_key(rng() % 5000, 12);
      a.insert(k, static_cast<std::uint32_t>(n + i + 1));
      b.insert(k, static_cast<std::uint32_t>(n + i + 1));
    }
    f->validate();
    EXPECT_EQ(walk(a), walk(b));
    b.clear();
    EXPECT_EQ(b.count(), 0u);
    f->validate();
  }
}

// Bulk builds sort by every key byte (unsigned) and then record number,
// whatever the key length, the order the entries come in and repeats.
TEST(Index, BulkBuildOrdersEveryKeyLengthAndInput) {
  TempDir dir;
  std::mt19937 rng(5);
  const unsigned char alphabet[] = {0x00, 0x20, 'A', 0x7F, 0x80, 0xFF};
  enum class Input { Ascending, Shuffled, Repeated };
  for (std::size_t klen : {1u, 4u, 12u, 13u, 16u, 17u, 40u, 1000u}) {  // 1000: keys over two blocks
    // keys sharing long prefixes, differing late as well as early
    std::vector<std::string> pool;
    std::string base(klen, ' ');
    for (auto& ch : base) ch = static_cast<char>(alphabet[rng() % 6]);
    for (int i = 0; i < 60; ++i) {
      std::string k = base;
      std::size_t from = rng() % klen;
      for (std::size_t p = from; p < klen; ++p) k[p] = static_cast<char>(alphabet[rng() % 6]);
      pool.push_back(k);
    }
    // a few keys are sorted another way than many
    for (auto [in, total] : {std::pair{Input::Ascending, 3000u}, {Input::Shuffled, 3000u}, {Input::Repeated, 3000u},
                             {Input::Ascending, 40u}, {Input::Shuffled, 40u}, {Input::Repeated, 40u}}) {
      SCOPED_TRACE("klen " + std::to_string(klen) + " input " + std::to_string(static_cast<int>(in)) + " of " +
                   std::to_string(total));
      std::vector<std::pair<std::string, std::uint32_t>> entries;
      for (std::uint32_t r = 1; r <= total; ++r) entries.emplace_back(pool[rng() % pool.size()], r * 7 % 100003);
      if (in != Input::Ascending) std::shuffle(entries.begin(), entries.end(), rng);
      if (in == Input::Repeated)
        for (std::size_t i = 0; i < total / 6; ++i) entries.push_back(entries[rng() % entries.size()]);
      if (in == Input::Ascending) std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.second < b.second; });
      idx::BulkKeys keys(klen);
      Model model;
      for (auto& [k, r] : entries) {
        keys.add(k, r);
        model.insert({k, r});
      }
      auto f = IndexFile::create(dir.file("o.cdx"), opts(OpenMode::Exclusive));
      Tag t = f->create_tag(tag_info("T", klen));
      t.build(keys);
      f->validate();
      EXPECT_EQ(t.count(), model.size());
      EXPECT_EQ(walk(t), model);
    }
  }
}

// peek() gives the record number a walk would reach, or 0 when it cannot tell
// cheaply; never another record.
TEST(Index, PeekAheadAgreesWithTheWalk) {
  TempDir dir;
  auto f = IndexFile::create(dir.file("p.cdx"), opts(OpenMode::Exclusive));
  Tag t = f->create_tag(tag_info("T", 30));
  Tag u = f->create_tag(tag_info("U", 30));
  std::mt19937 rng(3);
  std::vector<std::uint32_t> order;  // record numbers in key order
  for (std::uint32_t r = 1; r <= 5000; ++r) t.insert(make_key(rng() % 100000, 30), r);
  idx::Cursor c;
  for (bool ok = t.first(c); ok; ok = t.next(c)) order.push_back(c.recno());
  std::size_t known = 0, asked = 0;
  std::size_t at = 0;
  for (bool ok = t.first(c); ok; ok = t.next(c), ++at) {
    if (at % 37 != 0) continue;
    EXPECT_EQ(t.peek(c, 0), order[at]);
    for (int k : {1, 2, 8, 16, 100, 300, -1, -8, -100, -300}) {
      std::int64_t j = std::int64_t(at) + k;
      std::uint32_t want = (j >= 0 && j < std::int64_t(order.size())) ? order[std::size_t(j)] : 0;
      std::uint32_t got = t.peek(c, k);
      if (got != 0) {
        EXPECT_EQ(got, want) << "at " << at << " ahead " << k;
      }
      ++asked;
      known += got != 0;
    }
    EXPECT_EQ(u.peek(c, 1), 0u);  // a cursor of another tag
  }
  EXPECT_GT(known, asked / 2);
  t.first(c);
  t.insert(make_key(7, 30), 9999);  // the tree changed: the cursor is stale
  EXPECT_EQ(t.peek(c, 1), 0u);
  c.reset();
  EXPECT_EQ(t.peek(c, 1), 0u);
}

TEST(Index, KilledExclusiveWriterIsDetectedAndRepaired) {
  TempDir dir;
  std::string path = dir.file("k.cdx");
  {
    auto f = IndexFile::create(path, opts(OpenMode::Exclusive));
    Tag t = f->create_tag(tag_info("T", 8));
    TagInfo u = tag_info("U", 4);
    u.key_expr = "LEFT(x,4)";
    f->create_tag(u);
    for (int i = 0; i < 1000; ++i) t.insert(make_key(i, 8), i + 1);
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto f = IndexFile::open(path, opts(OpenMode::Exclusive, 64));
    Tag t = f->tag("T");
    for (int i = 0; i < 5000; ++i) t.insert(make_key(i * 7, 8), 5000 + i);
    ::_exit(0);  // no close: cached pages never written
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_THROW(IndexFile::open(path, opts(OpenMode::Shared)), idx::DamagedError);
  EXPECT_THROW(IndexFile::open(path, opts(OpenMode::Exclusive)), idx::DamagedError);
  OpenOptions o = opts(OpenMode::Shared);
  o.allow_damaged = true;
  auto f = IndexFile::open(path, o);
  EXPECT_TRUE(f->damaged());
  EXPECT_THROW(f->tag("T").count(), idx::DamagedError);
  {
    auto w = f->write_lock(true);
    // definitions stay readable and changeable for the rebuild
    ASSERT_EQ(f->tags().size(), 2u);
    EXPECT_EQ(f->tag("U").info().key_expr, "LEFT(x,4)");
    f->drop_tag("U");
    TagInfo u = tag_info("U", 6);
    u.key_expr = "LEFT(x,6)";
    f->create_tag(u);
    f->reset();
    f->tag("U").insert("abcdef", 3);
    idx::BulkKeys keys(8);
    for (int i = 0; i < 10; ++i) keys.add(make_key(i, 8), i + 1);
    f->tag("T").build(keys);
    w.commit();
  }
  EXPECT_FALSE(f->damaged());
  f->validate();
  EXPECT_EQ(f->tag("T").count(), 10u);
  EXPECT_EQ(f->tags()[1].key_expr, "LEFT(x,6)");
  EXPECT_EQ(f->tag("U").count(), 1u);
  auto g = IndexFile::open(path, opts(OpenMode::Shared));
  g->validate();
  EXPECT_EQ(g->tag("T").count(), 10u);
}

// A header that cannot be read is made again for a repair from the tag
// definitions on the meta pages: every tag keeps its name, key, flags and
// identity, so that a handle taken before the damage works after the rebuild.
TEST(Index, UnreadableHeaderIsMadeAgainFromTheDefinitions) {
  TempDir dir;
  std::string path = dir.file("h.cdx");
  {
    auto f = IndexFile::create(path, opts(OpenMode::Exclusive));
    f->create_tag(tag_info("GONE", 4));
    Tag t = f->create_tag(tag_info("T", 8));
    TagInfo u = tag_info("U", 6);
    u.key_expr = "LEFT(x,6)";
    u.for_expr = "x > 1";
    u.descending = true;
    f->create_tag(u);
    f->drop_tag("GONE");
    for (int i = 0; i < 500; ++i) t.insert(make_key(i, 8), i + 1);
  }
  auto holder = IndexFile::open(path, opts(OpenMode::Shared));
  Tag held = holder->tag("U");
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(128 + 17);
    f.put('\x7f');
  }
  EXPECT_THROW(IndexFile::open(path, opts(OpenMode::Shared)), idx::DamagedError);
  OpenOptions o = opts(OpenMode::Shared);
  o.allow_damaged = true;
  auto f = IndexFile::open(path, o);
  EXPECT_TRUE(f->damaged());
  EXPECT_NE(f->fault().find("h.cdx"), std::string::npos) << f->fault();
  {
    auto w = f->write_lock(true);
    auto tags = f->tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, "T");
    EXPECT_EQ(tags[0].key_length, 8u);
    EXPECT_EQ(tags[1].name, "U");
    EXPECT_EQ(tags[1].key_expr, "LEFT(x,6)");
    EXPECT_EQ(tags[1].for_expr, "x > 1");
    EXPECT_TRUE(tags[1].descending);
    EXPECT_EQ(f->drop_unreadable(), "");
    f->reset();
    idx::BulkKeys keys(6);
    for (int i = 0; i < 10; ++i) keys.add(make_key(i, 6), i + 1);
    f->tag("U").build(keys);
    w.commit();
  }
  EXPECT_FALSE(f->damaged());
  EXPECT_EQ(f->fault(), "");
  f->validate();
  EXPECT_EQ(held.count(), 10u);
  idx::Cursor c;
  EXPECT_TRUE(held.seek(c, make_key(3, 6)));
  EXPECT_EQ(holder->tag("T").count(), 0u);
  // a lost definition: the tag is dropped for the repair, the others kept
  {
    const std::uint32_t meta = [&] {
      std::ifstream in(path, std::ios::binary);
      in.seekg(128 + 28);
      std::uint32_t m = 0;
      in.read(reinterpret_cast<char*>(&m), 4);
      return m;
    }();
    std::fstream g(path, std::ios::in | std::ios::out | std::ios::binary);
    g.seekp(static_cast<std::streamoff>(meta) * 4096 + 20);
    g.put('\x01');
  }
  auto again = IndexFile::open(path, o);
  {
    auto w = again->write_lock(true);
    EXPECT_NE(again->drop_unreadable().find("checksum"), std::string::npos);
    EXPECT_TRUE(again->damaged());
    ASSERT_EQ(again->tag_count(), 1u);
    again->reset();
    w.commit();
  }
  again->validate();
  EXPECT_EQ(held.count(), 0u);
}

// A byte changed anywhere, or the file cut short, is refused with FormatError.
TEST(Index, GarbledFilesAreRefused) {
  TempDir dir;
  std::string path = dir.file("g.cdx");
  {
    auto f = IndexFile::create(path, opts(OpenMode::Exclusive));
    Tag t = f->create_tag(tag_info("T", 20));
    for (int i = 0; i < 3000; ++i) t.insert(make_key(i * 13 % 3001, 20), i + 1);
  }
  std::vector<char> good;
  {
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto exercise = [&](const std::vector<char>& bytes) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    auto f = IndexFile::open(path, opts(OpenMode::Shared));
    f->validate();
    Tag t = f->tag(0);
    walk(t);
  };
  std::mt19937 rng(5);
  for (int i = 0; i < 40; ++i) {
    std::vector<char> bad = good;
    std::size_t at = rng() % bad.size();
    bad[at] = static_cast<char>(bad[at] ^ (1 + rng() % 255));
    try {
      exercise(bad);
      ADD_FAILURE() << "byte " << at << " accepted";
    } catch (const core::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
  }
  std::vector<char> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  EXPECT_THROW(exercise(cut), core::FormatError);
  std::vector<char> junk(8192, 'x');
  EXPECT_THROW(exercise(junk), core::FormatError);
  exercise(good);
}

// A page found damaged by one opener stays known after another opener
// commits: changes of another tag never pass for a rebuild. The write lock
// taken for a repair checks the tag as the file holds it then: damaged
// still, the file is damaged() for the rebuild under that lock; rebuilt by
// the other opener meanwhile, it is used as it is.
TEST(Index, ADamagedPageIsCheckedAgainByTheRepairLockAfterOthersCommit) {
  struct Case {
    const char* name;
    bool rebuiltByAnother;
  };
  const Case cases[] = {{"another tag changed", false}, {"rebuilt by another", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("d.cdx");
    constexpr int kEntries = 3000;
    {
      auto f = IndexFile::create(path, opts(OpenMode::Exclusive));
      Tag a = f->create_tag(tag_info("A", 8));
      Tag b = f->create_tag(tag_info("B", 8));
      for (int i = 0; i < kEntries; ++i) a.insert(make_key(i, 8), i + 1);
      b.insert(make_key(1, 8), 1);
    }
    // the first leaf of A, garbled behind the engine
    std::string key;
    {
      std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
      std::vector<char> page(4096);
      auto u32 = [&](std::size_t off) {
        std::uint32_t v;
        std::memcpy(&v, page.data() + off, 4);
        return v;
      };
      auto read = [&](std::uint32_t no) {
        io.seekg(static_cast<std::streamoff>(no) * 4096);
        io.read(page.data(), 4096);
      };
      read(0);
      std::uint32_t no = u32(128 + 20);
      for (std::uint32_t h = u32(128 + 24); h > 1; --h) {
        read(no);
        no = u32(16 + 8 + 4);
      }
      read(no);
      key.assign(page.data() + 16, 8);
      std::memset(page.data() + 1000, 0x5A, 300);
      io.seekp(static_cast<std::streamoff>(no) * 4096);
      io.write(page.data(), 4096);
    }
    auto reader = IndexFile::open(path, opts(OpenMode::Shared));
    auto other = IndexFile::open(path, opts(OpenMode::Shared));
    Tag ra = reader->tag("A");
    idx::Cursor cur;
    EXPECT_THROW(ra.seek(cur, key), idx::DamagedError);
    other->tag("B").insert(make_key(2, 8), 2);
    EXPECT_THROW(ra.seek(cur, key), idx::DamagedError);  // read again: damaged still
    other->tag("B").insert(make_key(3, 8), 3);
    if (c.rebuiltByAnother) {
      auto w = other->write_lock(true);
      other->reset();
      idx::BulkKeys keys(8);
      for (int i = 0; i < kEntries; ++i) keys.add(make_key(i, 8), i + 1);
      other->tag("A").build(keys);
      w.commit();
    }
    {
      auto w = reader->write_lock(true);
      EXPECT_EQ(reader->damaged(), !c.rebuiltByAnother);
      if (reader->damaged()) {
        reader->reset();
        idx::BulkKeys keys(8);
        for (int i = 0; i < kEntries; ++i) keys.add(make_key(i, 8), i + 1);
        ra.build(keys);
      }
      w.commit();
    }
    EXPECT_FALSE(reader->damaged());
    ASSERT_TRUE(ra.seek(cur, key));
    EXPECT_EQ(cur.recno(), 1u);
    EXPECT_NO_THROW(other->validate());
  }
}

}  // namespace
