// Several processes on one index file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "test_util.hpp"

using idx::IndexFile;
using idx::OpenMode;
using idx::OpenOptions;
using idx::Tag;
using idx_test::make_key;
using idx_test::Model;
using idx_test::TempDir;
using idx_test::walk;

namespace {

OpenOptions shared() {
  OpenOptions o;
  o.mode = OpenMode::Shared;
  o.cache_pages = 256;
  return o;
}

pid_t spawn(const std::function<void()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child %d: %s\n", ::getpid(), e.what());
      code = 2;
    }
    ::_exit(code);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

std::string writer_key(int w, int i) { return make_key((std::uint64_t(i) * 7919 + w * 13) % 100003, 10); }

// Writers insert and erase their own entries in scattered order, each key
// change as one locked unit over two tags; a reader walks meanwhile and
// checks that every walk is strictly ordered.
TEST(IndexProcesses, ConcurrentWritersAndReader) {
  TempDir dir;
  std::string path = dir.file("c.cdx");
  {
    auto f = IndexFile::create(path);
    idx::TagInfo a;
    a.name = "KEY";
    a.key_length = 10;
    f->create_tag(a);
    a.name = "REC";
    a.key_length = 4;
    f->create_tag(a);
  }
  constexpr int kWriters = 4, kPerWriter = 1200;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    kids.push_back(spawn([&, w] {
      auto f = IndexFile::open(path, shared());
      Tag key = f->tag("key"), rec = f->tag("rec");
      for (int i = 0; i < kPerWriter; ++i) {
        std::uint32_t r = static_cast<std::uint32_t>(w * kPerWriter + i + 1);
        std::string rk(reinterpret_cast<const char*>(&r), 4);
        {
          auto lock = f->write_lock();
          if (!key.insert(writer_key(w, i), r)) throw std::runtime_error("insert refused");
          rec.insert(rk, r);
          lock.commit();
        }
        if (i % 5 == 4) {
          // change the key of an earlier record: erase + insert under one lock
          std::uint32_t old = r - 2;
          auto lock = f->write_lock();
          if (!key.erase(writer_key(w, i - 2), old)) throw std::runtime_error("erase missed");
          key.insert(make_key(900000 + old, 10), old);
        }
        idx::Cursor c;
        if (!key.seek(c, writer_key(w, i))) throw std::runtime_error("own key not found");
      }
    }));
  }
  kids.push_back(spawn([&] {
    auto f = IndexFile::open(path, shared());
    Tag key = f->tag("KEY");
    for (int round = 0; round < 15; ++round) {
      idx::Cursor c;
      std::string prev;
      std::uint32_t prev_r = 0;
      int n = 0;
      for (bool ok = key.first(c); ok; ok = key.next(c)) {
        std::string k(c.key_text());
        if (n > 0 && !(prev < k || (prev == k && prev_r < c.recno()))) throw std::runtime_error("walk out of order");
        prev = k;
        prev_r = c.recno();
        ++n;
      }
      auto lock = f->read_lock();
      if (key.count_range("", "") != key.count()) throw std::runtime_error("count");
    }
  }));
  for (pid_t k : kids) EXPECT_EQ(wait_for(k), 0);

  Model want;
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kPerWriter; ++i) {
      std::uint32_t r = static_cast<std::uint32_t>(w * kPerWriter + i + 1);
      bool moved = i % 5 == 2 && i + 2 < kPerWriter;
      want.insert({moved ? make_key(900000 + r, 10) : writer_key(w, i), r});
    }
  auto f = IndexFile::open(path, shared());
  f->validate();
  EXPECT_EQ(walk(f->tag("KEY")), want);
  EXPECT_EQ(f->tag("REC").count(), std::uint64_t(kWriters) * kPerWriter);
}

// One process rebuilds the file (reset + build of what it holds, under the
// write lock) again and again while others insert and walk.
TEST(IndexProcesses, RebuildWhileOthersWork) {
  TempDir dir;
  std::string path = dir.file("r.cdx");
  {
    auto f = IndexFile::create(path);
    idx::TagInfo a;
    a.name = "A";
    a.key_length = 12;
    f->create_tag(a);
    a.name = "B";
    a.key_length = 3;
    f->create_tag(a);
  }
  constexpr int kWriters = 3, kPerWriter = 800;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    kids.push_back(spawn([&, w] {
      auto f = IndexFile::open(path, shared());
      Tag a = f->tag("A");
      idx::Cursor c;
      for (int i = 0; i < kPerWriter; ++i) {
        std::uint32_t r = static_cast<std::uint32_t>(w * kPerWriter + i + 1);
        a.insert(make_key(r * 7 % 1009, 12), r);
        if (i % 50 == 0) {
          int n = 0;
          for (bool ok = a.first(c); ok && n < 200; ok = a.next(c)) ++n;
        }
      }
    }));
  }
  kids.push_back(spawn([&] {
    auto f = IndexFile::open(path, shared());
    for (int round = 0; round < 10; ++round) {
      auto lock = f->write_lock();
      Tag a = f->tag("A");
      idx::BulkKeys keys(12);
      idx::Cursor c;
      for (bool ok = a.first(c); ok; ok = a.next(c)) keys.add(c.key(), c.recno());
      f->reset();
      a.build(keys);
      lock.commit();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }));
  for (pid_t k : kids) EXPECT_EQ(wait_for(k), 0);
  Model want;
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kPerWriter; ++i) {
      std::uint32_t r = static_cast<std::uint32_t>(w * kPerWriter + i + 1);
      want.insert({make_key(r * 7 % 1009, 12), r});
    }
  auto f = IndexFile::open(path, shared());
  f->validate();
  EXPECT_EQ(walk(f->tag("A")), want);
}

// A writer killed at a random moment leaves a file that is either valid or
// reported as damaged; a damaged one is rebuilt.
TEST(IndexProcesses, KilledWriterLeavesValidOrDamagedFile) {
  TempDir dir;
  std::string path = dir.file("k.cdx");
  {
    auto f = IndexFile::create(path);
    idx::TagInfo a;
    a.name = "T";
    a.key_length = 16;
    Tag t = f->create_tag(a);
    for (int i = 0; i < 500; ++i) t.insert(make_key(i * 31 % 997, 16), i + 1);
  }
  int damaged = 0, valid = 0;
  for (int round = 0; round < 8; ++round) {
    pid_t pid = spawn([&] {
      auto f = IndexFile::open(path, shared());
      Tag t = f->tag("T");
      std::mt19937 rng(static_cast<unsigned>(::getpid()));
      for (std::uint32_t i = 0;; ++i) {
        auto lock = f->write_lock();
        t.insert(make_key(rng() % 100000, 16), 1000 + i);
        if (i % 3 == 0) {
          idx::Cursor c;
          if (t.first(c)) t.erase(c.key(), c.recno());
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 15));
    ::kill(pid, SIGKILL);
    wait_for(pid);
    try {
      auto f = IndexFile::open(path, shared());
      f->validate();
      ++valid;
    } catch (const idx::DamagedError&) {
      ++damaged;
      OpenOptions o = shared();
      o.allow_damaged = true;
      auto f = IndexFile::open(path, o);
      auto lock = f->write_lock(true);
      f->reset();
      idx::BulkKeys keys(16);
      for (int i = 0; i < 100; ++i) keys.add(make_key(i, 16), i + 1);
      f->tag("T").build(keys);
      lock.commit();
      f->validate();
    }
  }
  EXPECT_EQ(valid + damaged, 8);
  std::printf("valid %d, damaged %d\n", valid, damaged);
}

// Two openers of one file (as two workstations): a cursor of one finds its
// place again after the other changed the tree under it.
TEST(IndexProcesses, CursorFollowsAnotherOpenersChanges) {
  TempDir dir;
  std::string path = dir.file("two.cdx");
  auto a = IndexFile::create(path, shared());
  idx::TagInfo ti;
  ti.name = "T";
  ti.key_length = 40;
  Tag ta = a->create_tag(ti);
  for (int i = 0; i < 600; ++i) ta.insert(make_key(i * 10, 40), i + 1);
  auto b = IndexFile::open(path, shared());
  Tag tb = b->tag("T");
  idx::Cursor c;
  ASSERT_TRUE(ta.seek(c, make_key(3000, 40)));
  std::uint64_t before = a->change_counter();
  EXPECT_TRUE(tb.erase(make_key(3000, 40), 301));
  EXPECT_TRUE(tb.erase(make_key(3010, 40), 302));
  for (int i = 0; i < 300; ++i) tb.insert(make_key(2995, 40), 1000 + i);  // splits around the cursor
  EXPECT_NE(a->change_counter(), before);
  ASSERT_TRUE(ta.next(c));
  EXPECT_EQ(std::string(c.key_text()), make_key(3020, 40));
  ASSERT_TRUE(ta.prev(c));
  EXPECT_EQ(std::string(c.key_text()), make_key(2995, 40));
  EXPECT_EQ(c.recno(), 1299u);
  EXPECT_EQ(ta.count(), 898u);
  EXPECT_EQ(ta.count_range(make_key(2995, 40), make_key(2995, 40)), 300u);
  a->validate();
}

// A reader walks (and now and then steps back) while another process inserts,
// changes keys and erases, one change per step, in step through pipes: every
// step of the reader finds what a walk of a fresh open finds after its entry.
TEST(IndexProcesses, ReaderSeesEveryChangeAtItsNextMove) {
  TempDir dir;
  std::string path = dir.file("w.cdx");
  constexpr std::size_t kLen = 40;  // about 90 entries a leaf: several leaves
  constexpr int kFirst = 200, kSteps = 360;
  {
    auto f = IndexFile::create(path);
    idx::TagInfo a;
    a.name = "T";
    a.key_length = kLen;
    Tag t = f->create_tag(a);
    for (int i = 0; i < kFirst; ++i) t.insert(make_key(std::uint64_t(i) * 37 % 1000, kLen), i + 1);
  }
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t writer = spawn([&] {
    ::close(go[1]);
    ::close(done[0]);
    auto f = IndexFile::open(path, shared());
    Tag t = f->tag("T");
    std::vector<std::pair<std::string, std::uint32_t>> mine;
    for (int i = 0; i < kFirst; ++i) mine.emplace_back(make_key(std::uint64_t(i) * 37 % 1000, kLen), i + 1);
    std::mt19937 rng(11);
    std::uint32_t next = kFirst + 1;
    char c;
    for (int step = 0; ::read(go[0], &c, 1) == 1 && c == 's'; ++step) {
      std::size_t pick = rng() % mine.size();
      std::string key = make_key(rng() % 1000, kLen);
      switch (step % 5) {
        case 0:  // a new entry
          if (!t.insert(key, next)) throw std::runtime_error("insert refused");
          mine.emplace_back(key, next++);
          break;
        case 1: {  // a changed key, as one locked change
          auto lock = f->write_lock();
          if (!t.erase(mine[pick].first, mine[pick].second)) throw std::runtime_error("erase missed");
          t.insert(key, mine[pick].second);
          lock.commit();
          mine[pick].first = key;
          break;
        }
        case 2:  // an erased entry
          if (!t.erase(mine[pick].first, mine[pick].second)) throw std::runtime_error("erase missed");
          mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(pick));
          break;
        case 3: {  // a batch: entries erased, new ones added, as one locked change
          auto lock = f->write_lock();
          for (int k = 0; k < 3; ++k) {
            std::size_t j = rng() % mine.size();
            if (!t.erase(mine[j].first, mine[j].second)) throw std::runtime_error("erase missed");
            mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(j));
            std::string k2 = make_key(rng() % 1000, kLen);
            t.add(k2, next);
            mine.emplace_back(k2, next++);
          }
          lock.commit();
          break;
        }
        default:  // nothing changes
          break;
      }
      if (::write(done[1], "d", 1) != 1) throw std::runtime_error("pipe");
    }
  });
  ::close(go[0]);
  ::close(done[1]);

  auto f = IndexFile::open(path, shared());
  Tag t = f->tag("T");
  idx::Cursor c;
  int forward = 0, backward = 0, wraps = 0;
  for (int step = 0; step < kSteps; ++step) {
    char r = 0;
    ASSERT_EQ(::write(go[1], "s", 1), 1);
    ASSERT_EQ(::read(done[0], &r, 1), 1);
    auto fresh = IndexFile::open(path, shared());
    Model now = walk(fresh->tag("T"));
    const bool back = c.valid() && step % 9 == 8;
    std::pair<std::string, std::uint32_t> at{std::string(c.key_text()), c.recno()};
    Model::const_iterator want;
    bool have;
    if (!c.valid()) {
      want = now.begin();
      have = t.first(c);
    } else if (back) {
      want = now.lower_bound(at);
      want = want == now.begin() ? now.end() : std::prev(want);
      have = t.prev(c);
      ++backward;
    } else {
      want = now.upper_bound(at);
      have = t.next(c);
      ++forward;
    }
    ASSERT_EQ(have, want != now.end()) << "step " << step;
    if (!have) {
      c.reset();
      ++wraps;
      continue;
    }
    ASSERT_EQ(std::string(c.key_text()), want->first) << "step " << step;
    ASSERT_EQ(c.recno(), want->second) << "step " << step;
  }
  ASSERT_EQ(::write(go[1], "q", 1), 1);
  ::close(go[1]);
  ::close(done[0]);
  EXPECT_EQ(wait_for(writer), 0);
  EXPECT_GT(forward, 0);
  EXPECT_GT(backward, 0);
  EXPECT_GT(wraps, 0);
  f->validate();
}

// An exclusive session keeps others out; a shared open waits, then gives up.
TEST(IndexProcesses, ExclusiveSessionLocksOthersOut) {
  TempDir dir;
  std::string path = dir.file("x.cdx");
  OpenOptions ex;
  ex.mode = OpenMode::Exclusive;
  auto f = IndexFile::create(path, ex);
  idx::TagInfo a;
  a.name = "T";
  a.key_length = 4;
  f->create_tag(a).insert("abcd", 1);
  pid_t pid = spawn([&] {
    OpenOptions o = shared();
    o.open_timeout_ms = 50;
    try {
      IndexFile::open(path, o);
    } catch (const idx::LockError&) {
      ::_exit(7);
    }
  });
  EXPECT_EQ(wait_for(pid), 7);
  f->close();
  pid = spawn([&] {
    auto g = IndexFile::open(path, shared());
    idx::Cursor c;
    if (!g->tag("T").seek(c, "abcd")) ::_exit(3);
  });
  EXPECT_EQ(wait_for(pid), 0);
}

// An open that keeps its read lock reads the tags and the stamp in the state
// it opened; another process may change the file only once it is let go.
TEST(IndexProcesses, AnOpenKeepingItsReadLockHoldsWritersOff) {
  TempDir dir;
  std::string path = dir.file("h.cdx");
  {
    auto f = IndexFile::create(path);
    idx::TagInfo a;
    a.name = "T";
    a.key_length = 4;
    f->create_tag(a).insert("abcd", 1);
    f->set_stamp({3, 4});
  }
  auto writeElsewhere = [&] {
    return wait_for(spawn([&] {
      OpenOptions o;
      o.mode = OpenMode::Exclusive;
      o.open_timeout_ms = 0;
      try {
        IndexFile::open(path, o)->set_stamp({5, 6});
      } catch (const idx::LockError&) {
        ::_exit(7);
      }
    }));
  };
  std::optional<IndexFile::ReadLock> held;
  auto f = IndexFile::open(path, shared(), held);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(writeElsewhere(), 7);
  ASSERT_EQ(f->tag_list().size(), 1u);
  EXPECT_EQ(f->stamp(), (idx::Stamp{3, 4}));
  held.reset();
  EXPECT_EQ(writeElsewhere(), 0);
  EXPECT_EQ(f->stamp(), (idx::Stamp{5, 6}));
}

// Two writers hand the write lock to each other so that it is never free
// when a waiting open looks: the open waits while they go on committing and
// gets in once they stop, well past its own bound. The open starts once both
// have committed; each commits 60 times, holding the lock 20 ms a time.
TEST(IndexProcesses, AnOpenWaitsBehindWritersThatGoOnCommitting) {
  TempDir dir;
  std::string path = dir.file("w.cdx");
  {
    auto f = IndexFile::create(path);
    idx::TagInfo a;
    a.name = "KEY";
    a.key_length = 10;
    f->create_tag(a);
  }
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  std::vector<pid_t> kids;
  for (int w = 0; w < 2; ++w)
    kids.push_back(spawn([&, w] {
      ::close(started[0]);
      auto f = IndexFile::open(path, shared());
      Tag key = f->tag("KEY");
      for (int i = 0; i < 60; ++i) {
        auto lock = f->write_lock();
        key.insert(writer_key(w, i), static_cast<std::uint32_t>(i + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lock.commit();
        if (i == 0 && ::write(started[1], "s", 1) != 1) throw std::runtime_error("pipe");
      }
    }));
  ::close(started[1]);
  char c[2];
  ASSERT_EQ(::read(started[0], c, 1) + ::read(started[0], c + 1, 1), 2);
  ::close(started[0]);
  pid_t opener = spawn([&] {
    OpenOptions o = shared();
    o.open_timeout_ms = 600;
    try {
      auto f = IndexFile::open(path, o);
      auto lock = f->read_lock();
    } catch (const idx::LockError&) {
      ::_exit(7);
    }
  });
  EXPECT_EQ(wait_for(opener), 0);
  for (pid_t k : kids) EXPECT_EQ(wait_for(k), 0);
}

}  // namespace
