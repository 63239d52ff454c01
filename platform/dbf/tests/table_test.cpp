/*
 * Checks the table layer against real files: a table is created, opened, filled through a record
 * buffer, and then read back both through the API and as raw bytes. A value goes into the buffer
 * with putField, reaches the disk with appendRecord or writeRecord, and comes back through
 * readRecord and getField. Damage is made by changing a copy of a good file's bytes and writing it
 * over the table or its memo file. Sharing is tested by two opens of one path in the same process,
 * and a crash by a child process killed between two writes. Scopes matter here: a table goes out
 * of scope before its path is opened in a mode it would exclude.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/table.hpp"
#include "testutil.hpp"

using core::Value;
using dbf::Share;
using dbf::Table;

namespace {

class TableTest : public dbftest::TempDir {};

// One field of each type the tests use. WIDE is longer than 255, so its length does not fit the
// one length byte of a field descriptor and takes the decimals byte too.
dbf::Structure allTypes() {
  return {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0},
          {"ACTIVE", 'L', 1, 0}, {"NOTE", 'M', 10, 0}, {"WIDE", 'C', 960, 0}};
}

// A date is carried as its Julian day number. Zero is the empty date, which a table stores as
// blanks.
core::Date ymd(int y, int m, int d) { return core::Date{dbf::julianDay(y, m, d)}; }

TEST_F(TableTest, CreateWriteReadEveryType) {
  const auto p = path("all.dbf");
  Table::create(p, allTypes());
  // The length is given because the text holds a zero byte: built from the literal alone it would
  // end after "a". With 0xff and 0x10 it shows that a character field keeps bytes as they are.
  std::string bin("a\0b\xff\x10", 5);
  {
    auto t = Table::open(p, Share::Exclusive);
    ASSERT_EQ(t->fields().size(), 6u);
    // The leading 1 is the deletion mark that stands before the first field, so the record is 998
    // bytes long and field offsets start at 1.
    EXPECT_EQ(t->recordLength(), 1u + 10 + 8 + 8 + 1 + 10 + 960);
    std::vector<char> rec(t->recordLength());
    t->blankRecord(rec.data());
    t->putField(rec.data(), 0, Value(bin));
    // Rounded to two decimals this is "-1234.57", exactly the eight characters of the field, so
    // the sign and the point have to be counted in the width.
    t->putField(rec.data(), 1, Value(-1234.567));
    t->putField(rec.data(), 2, Value(ymd(1999, 12, 31)));
    t->putField(rec.data(), 3, Value(true));
    // At 1503 bytes the memo runs over several 512-byte blocks, so reading it back shows that a
    // text is followed across block borders.
    t->putField(rec.data(), 4, Value(std::string(1500, 'm') + "end"));
    t->putField(rec.data(), 5, Value(std::string(960, 'w')));
    EXPECT_EQ(t->appendRecord(rec.data(), false), 1u);
    // The buffer is used again, so it must be blanked first or the second record would carry the
    // values of the first, its memo pointer included.
    t->blankRecord(rec.data());
    EXPECT_EQ(t->appendRecord(rec.data(), false), 2u);
  }
  auto t = Table::open(p, Share::Shared);
  EXPECT_EQ(t->recordCount(), 2u);
  EXPECT_EQ(t->structure()[5].len, 960);
  std::vector<char> rec(t->recordLength());
  ASSERT_TRUE(t->readRecord(1, rec.data()));
  Value v;
  t->getField(rec.data(), 0, v);
  // Character values come back at the full field width: five bytes stored, five blanks added,
  // nothing trimmed.
  EXPECT_EQ(v.str(), bin + "     ");
  t->getField(rec.data(), 1, v);
  EXPECT_DOUBLE_EQ(v.num(), -1234.57);
  EXPECT_EQ(v.numberInfo().width, 8);
  EXPECT_EQ(v.numberInfo().dec, 2);
  t->getField(rec.data(), 2, v);
  EXPECT_EQ(v.date(), ymd(1999, 12, 31));
  t->getField(rec.data(), 3, v);
  EXPECT_TRUE(v.logical());
  t->getField(rec.data(), 4, v);
  EXPECT_EQ(v.str(), std::string(1500, 'm') + "end");
  t->getField(rec.data(), 5, v);
  EXPECT_EQ(v.str(), std::string(960, 'w'));
  // The blank record: empty values of each type.
  ASSERT_TRUE(t->readRecord(2, rec.data()));
  t->getField(rec.data(), 1, v);
  EXPECT_EQ(v.num(), 0);
  t->getField(rec.data(), 2, v);
  EXPECT_TRUE(v.date().empty());
  t->getField(rec.data(), 3, v);
  EXPECT_FALSE(v.logical());
  t->getField(rec.data(), 4, v);
  EXPECT_EQ(v.str(), "");
  // Reading past the record count is an ordinary false, not an exception.
  EXPECT_FALSE(t->readRecord(3, rec.data()));
  // File layout: header length, EOF mark, wide length in the decimals byte.
  std::string raw = slurp(p);
  // 0x83 is the dBASE III version byte for a table with a memo file; the NOTE field brings it
  // about.
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x83);
  EXPECT_EQ(raw.back(), '\x1a');
  // A 32-byte header, six 32-byte descriptors and the terminator make 225 bytes. Two records of
  // 998 and the end mark bring the file to 2222.
  EXPECT_EQ(raw.size(), 32u * 7 + 1 + 2 * t->recordLength() + 1);
  // The sixth descriptor starts at 32 * 6. With 960 = 0x3C0, its byte 16 holds 0xC0 and its byte
  // 17 holds 3, low byte first.
  EXPECT_EQ(static_cast<unsigned char>(raw[32 * 6 + 16]), 960 & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(raw[32 * 6 + 17]), 960 >> 8);
}

// The cases compare the stored characters, not the number read back, since padding and asterisks
// are what other readers of the file meet. Rounding comes before the width check: 999.999 in N6,2
// becomes 1000.00, seven characters, and is stored as asterisks, while 12345.4 in N5,0 rounds to
// 12345 and fits.
TEST_F(TableTest, NumericWidthsRoundingAndOverflow) {
  const auto p = path("num.dbf");
  Table::create(p, {{"A", 'N', 6, 2}, {"B", 'N', 3, 0}, {"C", 'N', 5, 0}});
  auto t = Table::open(p, Share::Exclusive);
  std::vector<char> rec(t->recordLength());
  struct Case {
    // Halves go away from zero as the decimal is written: 2.675 gives 2.68 although the nearest
    // double lies just below it, and -2.5 gives -3. A negative number that rounds to zero loses
    // its sign, so -0.001 is stored as 0.00.
    int field;
    double in;
    const char* text;
  } cases[] = {
      {0, 2.675, "  2.68"}, {0, -2.675, " -2.68"}, {0, 0.5, "  0.50"}, {0, 999.999, "******"},
      {0, 1234.5, "******"}, {0, -0.001, "  0.00"}, {1, 2.5, "  3"},  {1, -2.5, " -3"},
      {1, 999, "999"},       {1, 1000, "***"},       {1, -99, "-99"},   {1, -100, "***"},
      {2, 12345.4, "12345"},
  };
  for (auto& c : cases) {
    t->blankRecord(rec.data());
    t->putField(rec.data(), c.field, Value(c.in));
    // The offset counts from the start of the record, deletion mark included, so it can be applied
    // to the buffer directly.
    std::uint32_t off = t->fields()[static_cast<std::size_t>(c.field)].offset;
    std::string got(rec.data() + off, static_cast<std::size_t>(t->fields()[static_cast<std::size_t>(c.field)].len));
    EXPECT_EQ(got, c.text) << c.in;
  }
}

// A value of the wrong type is refused and never converted, even where its text would read as a
// number or a date. A text too long for its field is no error: it is cut to the width.
TEST_F(TableTest, TypeRulesOnPut) {
  const auto p = path("t.dbf");
  Table::create(p, {{"C", 'C', 3, 0}, {"N", 'N', 3, 0}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}});
  auto t = Table::open(p, Share::Exclusive);
  std::vector<char> rec(t->recordLength());
  t->blankRecord(rec.data());
  EXPECT_THROW(t->putField(rec.data(), 0, Value(1)), core::TypeError);
  EXPECT_THROW(t->putField(rec.data(), 1, Value("1")), core::TypeError);
  EXPECT_THROW(t->putField(rec.data(), 2, Value("20240101")), core::TypeError);
  EXPECT_THROW(t->putField(rec.data(), 3, Value(1)), core::TypeError);
  t->putField(rec.data(), 0, Value("abcdef"));
  EXPECT_EQ(std::string(rec.data() + 1, 3), "abc");
  t->putField(rec.data(), 2, Value(core::Date{0}));
  // The date field starts at 7, after the mark and two fields of three bytes. The empty date is
  // eight blanks, not zeros or a day number.
  EXPECT_EQ(std::string(rec.data() + 7, 8), "        ");
}

// Each structure breaks one rule: no fields, an empty name, a name of 12 characters, a zero
// length, a length beyond two bytes, a number too wide, decimals that leave no room for the point,
// a date not 8 long, an unknown type, and names that differ in case alone.
TEST_F(TableTest, BadStructuresRefusedOnCreate) {
  dbf::Structure bad[] = {
      {},
      {{"", 'C', 1, 0}},
      {{"TOOLONGNAME1", 'C', 1, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'C', 65536, 0}},
      {{"A", 'N', 21, 0}},
      {{"A", 'N', 5, 5}},
      {{"A", 'D', 9, 0}},
      {{"A", 'X', 1, 0}},
      {{"A", 'C', 1, 0}, {"a", 'C', 1, 0}},
  };
  for (auto& s : bad) {
    EXPECT_THROW(Table::create(path("bad.dbf"), s), core::ArgumentError);
    // The structure has to be checked before the file is created, or a refused call would leave a
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(path("bad.dbf")));
  }
}

// Mutations of a good file's header that must be refused, each naming the file.
TEST_F(TableTest, DamagedHeadersRefusedNamingTheFile) {
  // The offsets used below follow from two fields: descriptors at 32 and 64, the terminator at 96,
  // the first record at 97, and records of 16 bytes.
  const auto p = path("good.dbf");
  Table::create(p, {{"NAME", 'C', 10, 0}, {"N", 'N', 5, 1}});
  {
    auto t = Table::open(p, Share::Exclusive);
    std::vector<char> rec(t->recordLength(), ' ');
    t->appendRecord(rec.data(), false);
    t->appendRecord(rec.data(), false);
  }
  const std::string good = slurp(p);
  // Writes over bytes in place, so the file keeps its length and each case has one fault. Callers
  // pass an explicit length where the bytes hold zeros, which a plain literal would cut short.
  auto with = [&](std::size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"short", good.substr(0, 20)},
      {"version", with(0, "\x42")},
      {"header length small", with(8, std::string("\x10\x00", 2))},
      {"header length huge", with(8, std::string("\xff\xff", 2))},
      {"record length", with(10, std::string("\x05\x00", 2))},
      {"record count", with(4, std::string("\x00\x00\x01\x00", 4))},
      {"no terminator", with(32 * 3, "\x20")},
      {"bad name", with(32, std::string("\x01\x02", 2))},
      {"bad type", with(32 + 11, "X")},
      {"numeric width", with(32 + 32 + 16, "\x30")},
      {"duplicate", with(32 + 32, std::string("NAME\0", 5))},
      {"zero length", with(32 + 16, std::string("\x00\x00", 2))},
      {"truncated records", good.substr(0, good.size() - 10)},
  };
  for (auto& c : cases) {
    const auto bad = path("bad.dbf");
    // The same path is written again for each case. A refused open must therefore leave no lock or
    // handle that would disturb the next one.
    spit(bad, c.data);
    try {
      Table::open(bad, Share::Shared);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const core::FormatError& e) {
      // The damaged file is bad.dbf, so finding that path in the message shows that it names the
      // file being opened.
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// Any number of shared opens go together, while an exclusive open tolerates no other open, shared
// or exclusive. The tables in each block are destroyed at its end, and the next block relies on
// their locks going with them.
TEST_F(TableTest, ExclusiveAndSharedOpensExcludeEachOther) {
  const auto p = path("lock.dbf");
  Table::create(p, {{"A", 'C', 1, 0}});
  {
    auto s1 = Table::open(p, Share::Shared);
    auto s2 = Table::open(p, Share::Shared);
    try {
      Table::open(p, Share::Exclusive);
      ADD_FAILURE() << "exclusive open while shared";
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind(), core::ErrorKind::Lock);
    }
  }
  {
    auto x = Table::open(p, Share::Exclusive);
    EXPECT_THROW(Table::open(p, Share::Shared), core::Error);
    EXPECT_THROW(Table::open(p, Share::Exclusive), core::Error);
  }
  auto x = Table::open(p, Share::Exclusive);  // all released
}

// Both opens belong to one process, so locks must tell opens apart and not just processes. Without
// its second argument lockRecord swaps the lock held for the new one; with true it adds to those
// held.
TEST_F(TableTest, RecordAndFileLocksBetweenOpens) {
  const auto p = path("locks.dbf");
  Table::create(p, {{"A", 'C', 1, 0}});
  auto a = Table::open(p, Share::Shared);
  auto b = Table::open(p, Share::Shared);
  std::vector<char> rec(a->recordLength(), ' ');
  for (int i = 0; i < 3; ++i) a->appendRecord(rec.data(), false);
  EXPECT_TRUE(a->lockRecord(1));
  EXPECT_FALSE(b->lockRecord(1));
  EXPECT_TRUE(a->lockRecord(2));  // releases 1
  EXPECT_TRUE(b->lockRecord(1));
  EXPECT_TRUE(a->lockRecord(3, true));  // multi: keeps 2
  EXPECT_FALSE(b->lockRecord(2, true));
  EXPECT_FALSE(b->lockFile());  // a holds records; b's own locks are given up
  EXPECT_TRUE(b->lockRecord(1));
  // The attempt fails, but it also costs a its locks on 2 and 3, just as b lost its own above. A
  // caller that wants the file lock cannot count on still holding its records afterwards.
  EXPECT_FALSE(a->lockFile());  // b holds record 1
  b->unlockAll();
  a->unlockAll();
  EXPECT_TRUE(b->lockFile());
  EXPECT_FALSE(a->lockRecord(3));
  // A file lock gives its holder the right to write any record without locking it, and takes that
  // right from the other open.
  EXPECT_TRUE(b->mayWrite(3));
  EXPECT_FALSE(a->mayWrite(3));
  b->unlockAll();
  EXPECT_TRUE(a->lockRecord(3));
  // An append is locked for the appender and current for everyone.
  std::uint32_t n = b->appendRecord(rec.data(), true);
  EXPECT_EQ(n, 4u);
  // The append was made with true, so b holds the new record from the start and no other station
  // can take it before b has filled it.
  EXPECT_FALSE(a->lockRecord(4, true));
  EXPECT_EQ(a->recordCount(true), 4u);
}

// A run is given as first record and count, so (5, 4) means 5 to 8. It is taken whole or not at
// all: after the refusal b can still lock 5, which a half-taken run would have kept from it.
TEST_F(TableTest, ARunOfRecordsIsLockedAndLetGoTogether) {
  const auto p = path("runs.dbf");
  Table::create(p, {{"A", 'C', 1, 0}});
  auto a = Table::open(p, Share::Shared);
  auto b = Table::open(p, Share::Shared);
  std::vector<char> rec(a->recordLength(), ' ');
  for (int i = 0; i < 10; ++i) a->appendRecord(rec.data(), false);
  EXPECT_TRUE(b->lockRecord(7));
  EXPECT_FALSE(a->lockRecordRun(5, 4));  // 7 is b's: nothing taken
  EXPECT_TRUE(b->lockRecord(5, true));
  EXPECT_TRUE(a->lockRecordRun(1, 4));
  EXPECT_TRUE(a->isLocked(2));
  EXPECT_FALSE(b->lockRecord(4, true));
  EXPECT_FALSE(a->lockRecordRun(4, 2));  // a holds 4 already
  // a run given back in two parts keeps the record between them
  a->unlockRecordRun(1, 2);
  // Of the run 1 to 4, the first call gave back 1 and 2 and this one gives back 4. Record 3 stays
  // locked, so what is held has to be tracked by record, not by the run as it was taken.
  a->unlockRecordRun(4, 1);
  EXPECT_TRUE(b->lockRecord(1, true));
  EXPECT_TRUE(b->lockRecord(4, true));
  EXPECT_FALSE(b->lockRecord(3, true));
  EXPECT_TRUE(a->isLocked(3));
  EXPECT_FALSE(a->isLocked(2));
  EXPECT_FALSE(a->isLocked(4));
  a->unlockRecord(3);
  EXPECT_TRUE(b->lockRecord(3, true));
  b->unlockAll();
  EXPECT_TRUE(a->lockFile());
  EXPECT_FALSE(a->lockRecordRun(1, 3));  // the file lock covers them
}

// Neither open may answer from what it knew earlier: b was opened on an empty table and must find
// record 1, then must see its new text on the second read of the same record.
TEST_F(TableTest, SharedOpenSeesOtherWrites) {
  const auto p = path("see.dbf");
  Table::create(p, {{"A", 'C', 4, 0}});
  auto a = Table::open(p, Share::Shared);
  auto b = Table::open(p, Share::Shared);
  std::vector<char> rec(a->recordLength(), ' ');
  a->putField(rec.data(), 0, Value("one"));
  // Appending with true leaves the record locked by a, which is what entitles a to rewrite it
  // below.
  a->appendRecord(rec.data(), true);
  std::vector<char> got(b->recordLength());
  ASSERT_TRUE(b->readRecord(1, got.data()));  // count grows for the reader
  EXPECT_EQ(std::string(got.data() + 1, 4), "one ");
  a->putField(rec.data(), 0, Value("two"));
  a->writeRecord(1, rec.data());
  ASSERT_TRUE(b->readRecord(1, got.data()));
  EXPECT_EQ(std::string(got.data() + 1, 4), "two ");
}

TEST_F(TableTest, RebuildReplacesSafely) {
  const auto p = path("r.dbf");
  Table::create(p, {{"A", 'C', 5, 0}, {"N", 'N', 6, 2}, {"M", 'M', 10, 0}});
  auto t = Table::open(p, Share::Exclusive);
  std::vector<char> rec(t->recordLength());
  for (int i = 1; i <= 4; ++i) {
    t->blankRecord(rec.data());
    t->putField(rec.data(), 0, Value(std::string("r").append(std::to_string(i))));
    t->putField(rec.data(), 1, Value(i * 1.25));
    t->putField(rec.data(), 2, Value("memo " + std::to_string(i)));
    // The first byte of a record is its deletion mark. Record 2 is stored as deleted so that the
    // filter below has something to drop.
    if (i == 2) rec[0] = '*';
    t->appendRecord(rec.data(), false);
  }
  // The snapshot is read from disk past the table object, so what the table may still hold has to
  // be written out first.
  t->flush();
  const std::string before = slurp(p);
  // A failure while building leaves the old file as it was and names the new one.
  const std::string tmp = path("_" + std::to_string(::getpid()) + "_r.dbf.new");
  // A directory standing where the new file would be built makes the rebuild fail at its start.
  // The name has to match the one rebuild uses, process number included, or the rebuild would
  // succeed and the test fail.
  std::filesystem::create_directory(tmp);
  try {
    t->rebuild(t->structure(), {});
    ADD_FAILURE() << "rebuild over a directory";
  } catch (const core::Error& e) {
    EXPECT_NE(std::string(e.what()).find(tmp), std::string::npos) << e.what();
  }
  std::filesystem::remove(tmp);
  EXPECT_EQ(slurp(p), before);
  // The bad structure is refused before the table is touched, so the bytes on disk are still the
  // same.
  EXPECT_THROW(t->rebuild({{"1BAD", 'C', 1, 0}}, {}), core::ArgumentError);
  EXPECT_EQ(slurp(p), before);
  // Pack-like rebuild with another structure: N6,2 -> N5,0, C cut, memo kept.
  t->rebuild({{"A", 'C', 2, 0}, {"N", 'N', 5, 0}, {"M", 'M', 10, 0}, {"X", 'L', 1, 0}},
             [](const char* r) { return r[0] != '*'; });
  // The table object serves the new file without being opened again: records 1, 3 and 4 remain,
  // numbered 1 to 3.
  EXPECT_EQ(t->recordCount(), 3u);
  // The exclusive open has to end first, or the shared one below would be refused.
  t.reset();
  t = Table::open(p, Share::Shared);
  Value v;
  // Record 3 is the old record 4, moved up by the dropped one. The buffer still has the old length
  // of 22 bytes, which is enough for the new 19.
  ASSERT_TRUE(t->readRecord(3, rec.data()));
  t->getField(rec.data(), 0, v);
  EXPECT_EQ(v.str(), "r4");
  t->getField(rec.data(), 1, v);
  EXPECT_EQ(v.num(), 5);
  t->getField(rec.data(), 2, v);
  EXPECT_EQ(v.str(), "memo 4");
  for (auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(e.path().extension() == ".new", false) << e.path();
}

TEST_F(TableTest, CrashedOpenIsRepaired) {
  const auto p = path("crash.dbf");
  Table::create(p, {{"A", 'C', 4, 0}});
  {
    auto t = Table::open(p, Share::Shared);
    std::vector<char> rec(t->recordLength(), 'x');
    // The fill also overwrote the deletion mark, so it is set back to a blank, the mark of a live
    // record.
    rec[0] = ' ';
    t->appendRecord(rec.data(), false);
  }
  // A killed writer: open count left at 1, a whole record and a torn one
  // written beyond the count. Neither was counted, so no writer was told it
  // was stored: both go.
  std::string raw = slurp(p);
  // The end mark goes first, so that the added bytes follow the last counted record directly, as
  // an interrupted append would leave them. A record here is 5 bytes: " yyyy" is whole and " zz"
  // is torn.
  raw.pop_back();
  raw[12] = 1;
  raw += " yyyy zz";
  spit(p, raw);
  auto t = Table::open(p, Share::Shared);
  EXPECT_TRUE(t->recovered());
  EXPECT_EQ(t->recordCount(true), 1u);
  // The header is 65 bytes, followed by one record of 5 and the end mark, 71 in all. The repair
  // cuts off the surplus and puts the mark back.
  EXPECT_EQ(std::filesystem::file_size(p), 32u * 2 + 1 + 5 + 1);
}

TEST(DateConversion, KnownDays) {
  EXPECT_EQ(dbf::julianDay(2000, 1, 1), 2451545);
  // Going to a calendar date and back must give the same day. The first number is 15 October 1582,
  // the first day of the Gregorian calendar, and the last is 1 January 2100, a century year
  // without a leap day.
  for (std::int32_t jd : {2299161, 2451545, 2460000, 2488070}) {
    int y, m, d;
    dbf::civilDate(jd, y, m, d);
    EXPECT_EQ(dbf::julianDay(y, m, d), jd);
  }
  // The memo path keeps the case of the table's extension, which matters where file names are case
  // sensitive. A dot in a directory name is not taken for an extension, so "/a.b/c" gets one
  // added.
  EXPECT_EQ(dbf::memoPathFor("/a/B.DBF"), "/a/B.DBT");
  EXPECT_EQ(dbf::memoPathFor("/a.b/c.dbf"), "/a.b/c.dbt");
  EXPECT_EQ(dbf::memoPathFor("/a.b/c"), "/a.b/c.dbt");
}

}  // namespace

namespace {

// A table whose memo file is gone is refused at open, naming the memo file;
// one whose memo file cannot be opened tells why.
TEST_F(TableTest, AMemoFileThatCannotBeOpenedIsToldAtOpen) {
  const auto p = path("m.dbf");
  Table::create(p, {{"A", 'C', 5, 0}, {"M", 'M', 10, 0}});
  const std::string memo = slurp(path("m.dbt"));
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string told;
  };
  // The order counts: the second case can create its directory because the first has removed the
  // file of that name.
  const Case cases[] = {
      {"removed", [&] { std::filesystem::remove(path("m.dbt")); }, path("m.dbt") + ": memo file missing"},
      {"a directory", [&] { std::filesystem::create_directory(path("m.dbt")); }, path("m.dbt") + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    try {
      Table::open(p, Share::Shared);
      ADD_FAILURE() << "opened";
    } catch (const core::IoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.told), std::string::npos) << e.what();
    }
  }
  // the refused opens are not counted in the header
  std::filesystem::remove(path("m.dbt"));
  spit(path("m.dbt"), memo);
  auto t = Table::open(p, Share::Exclusive);
  // A failed open that had already raised the open count would look like a crashed station here,
  // and this open would report a repair.
  EXPECT_FALSE(t->recovered());
}

// Memo block numbers and the memo header are checked against the memo
// file's size, never trusted.
TEST_F(TableTest, MemoPointersAndHeaderBeyondTheFileAreRefused) {
  const auto p = path("m.dbf");
  const auto m = path("m.dbt");
  Table::create(p, {{"A", 'C', 5, 0}, {"M", 'M', 10, 0}});
  auto t = Table::open(p, Share::Exclusive);
  std::vector<char> rec(t->recordLength());
  for (const char* text : {"first", "second"}) {
    t->blankRecord(rec.data());
    t->putField(rec.data(), 1, Value(std::string(text)));
    t->appendRecord(rec.data(), false);
  }
  Value v;
  ASSERT_TRUE(t->readRecord(1, rec.data()));
  t->getField(rec.data(), 1, v);
  EXPECT_EQ(v.str(), "first");
  const auto field = t->fields()[1].offset;
  // The first two are 2^32 + 1 and 2^32: cut to 32 bits they would become 1 and 0, and the first
  // would quietly read a real memo. The third is the largest number ten digits hold. The last fits
  // 32 bits but lies past the end of the file.
  for (const char* pointer : {"4294967297", "4294967296", "9999999999", "      9999"}) {
    SCOPED_TRACE(pointer);
    // Memo pointers are ten characters of text in the record. Exactly ten bytes are copied,
    // without the closing zero, which would spill into whatever follows the field.
    std::memcpy(rec.data() + field, pointer, 10);
    try {
      t->getField(rec.data(), 1, v);
      ADD_FAILURE() << "read " << v.str();
    } catch (const core::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("m.dbt"), std::string::npos) << e.what();
    }
  }
  // A damaged next-free-block number: the write is refused, the file keeps its size.
  const auto size = std::filesystem::file_size(m);
  std::string memo = slurp(m);
  // The next free block is stored low byte first in bytes 0 to 3. Setting the top byte to 0x40
  // makes it more than a billion, and a write that believed it would stretch the file enormously.
  memo[3] = '\x40';
  spit(m, memo);
  t->blankRecord(rec.data());
  EXPECT_THROW(t->putField(rec.data(), 1, Value(std::string("third"))), core::FormatError);
  EXPECT_EQ(std::filesystem::file_size(m), size);
}

// A memo text without its end mark is refused, naming the memo file, and is
// read no further than the file's end, the header's next free block or the
// longest text a memo holds: never to the end of a huge (sparse) file.
TEST_F(TableTest, AMemoTextPastItsEndIsRefused) {
  const auto p = path("m.dbf");
  const auto m = path("m.dbt");
  Table::create(p, {{"A", 'C', 5, 0}, {"M", 'M', 10, 0}});
  auto t = Table::open(p, Share::Exclusive);
  std::vector<char> rec(t->recordLength());
  t->blankRecord(rec.data());
  t->putField(rec.data(), 1, Value(std::string("last")));
  t->appendRecord(rec.data(), false);
  const std::string memo = slurp(m);
  // The cases below rest on this layout: a 512-byte header block, then the text in block 1, closed
  // by two 0x1A bytes.
  ASSERT_EQ(memo.size(), 1024u);
  ASSERT_EQ(memo.substr(512, 6), std::string("last\x1a\x1a"));
  auto nextFree = [](std::string& file, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  };
  const struct {
    const char* what;
    std::uint32_t next;       // the header's next free block
    std::uint64_t growTo;     // the file's size made sparse (0: as it is)
  } cases[] = {
      {"ends at the file's end", 2, 0},
      {"ends at the header's next block", 2, 4096},
      {"a 2 GB sparse file after it", 0x7FFFFFFFu / 512, 0x7FFFFFFFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = memo;
    // Filling the whole block removes both end marks, so a search for one runs past the block.
    damaged.replace(512, 512, std::string(512, 'x'));
    nextFree(damaged, c.next);
    spit(m, damaged);
    // Growing the file leaves a hole that reads as zeros, so no end mark turns up there either.
    if (c.growTo) std::filesystem::resize_file(m, c.growTo);
    ASSERT_TRUE(t->readRecord(1, rec.data()));
    Value v;
    try {
      t->getField(rec.data(), 1, v);
      ADD_FAILURE() << "read " << v.str().size() << " bytes";
    } catch (const core::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << e.what();
    }
  }
  // the text whole again: read as written
  spit(m, memo);
  ASSERT_TRUE(t->readRecord(1, rec.data()));
  Value v;
  t->getField(rec.data(), 1, v);
  EXPECT_EQ(v.str(), "last");
}

}  // namespace

namespace {

// A header that does not agree with its field list is refused as damage
// (every record would be read shifted), with the message other damage
// gives; zeros some writers leave after the terminator are no damage.
TEST_F(TableTest, AHeaderThatDisagreesWithItsFieldsIsRefused) {
  const auto p = path("h.dbf");
  Table::create(p, {{"A", 'C', 4, 0}, {"N", 'N', 5, 1}, {"D", 'D', 8, 0}});
  {
    auto t = Table::open(p, Share::Exclusive);
    std::vector<char> rec(t->recordLength());
    for (const char* a : {"abcd", "efgh"}) {
      t->blankRecord(rec.data());
      t->putField(rec.data(), 0, Value(std::string(a)));
      t->putField(rec.data(), 1, Value(12.5));
      t->appendRecord(rec.data(), false);
    }
  }
  const std::string good = slurp(p);
  constexpr std::size_t hdr = 32 + 3 * 32 + 1;
  // Three fields give 32 + 96 + 1 = 129 bytes of header, and the records are 18 long. The cases
  // shift the stored lengths from these values, so they are confirmed first.
  ASSERT_EQ(static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8), hdr);
  auto put16 = [](std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case damaged[] = {
      {"header length one byte too long", [&](std::string& s) { put16(s, 8, hdr + 1); }},
      {"header length one byte short", [&](std::string& s) { put16(s, 8, hdr - 1); }},
      {"header length a descriptor too long", [&](std::string& s) { put16(s, 8, hdr + 32); }},
      {"header length a descriptor short", [&](std::string& s) { put16(s, 8, hdr - 32); }},
      {"header length past the file", [&](std::string& s) { put16(s, 8, static_cast<unsigned>(s.size()) + 1); }},
      {"record length one byte too long", [&](std::string& s) { put16(s, 10, 1 + 4 + 5 + 8 + 1); }},
      {"record length one byte short", [&](std::string& s) { put16(s, 10, 1 + 4 + 5 + 8 - 1); }},
      {"terminator missing", [&](std::string& s) { s[hdr - 1] = ' '; }},
      {"record count past the end", [&](std::string& s) { s[4] = 3; }},
      {"field of no known type", [&](std::string& s) { s[32 + 11] = 'X'; }},
      {"not a table", [&](std::string& s) { s[0] = 0x30; }},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    std::string raw = good;
    c.damage(raw);
    spit(p, raw);
    try {
      Table::open(p, Share::Shared);
      ADD_FAILURE() << "opened";
    } catch (const core::FormatError& e) {
      // The whole message is compared, since this is the text the user is shown. It says in Polish
      // that the named file is damaged.
      EXPECT_EQ(core::errorText(e), "Plik " + p + " jest uszkodzony !");
    }
    // Opening a table normally writes to its header and may repair it. Neither may happen before
    // the header has passed its checks, or damage would be altered while being refused.
    EXPECT_EQ(slurp(p), raw) << "written through";
  }
  // zeros after the terminator, counted in the header length
  std::string padded = good;
  // The two zeros push the records back, so the header length grows with them from 129 to 131. The
  // records must be found by that length and not by the place of the terminator.
  padded.insert(hdr, 2, '\0');
  put16(padded, 8, hdr + 2);
  spit(p, padded);
  auto t = Table::open(p, Share::Shared);
  EXPECT_EQ(t->recordCount(), 2u);
  std::vector<char> rec(t->recordLength());
  ASSERT_TRUE(t->readRecord(2, rec.data()));
  Value v;
  t->getField(rec.data(), 0, v);
  EXPECT_EQ(v.str(), "efgh");
  t->getField(rec.data(), 1, v);
  EXPECT_EQ(v.num(), 12.5);
}

}  // namespace

namespace {

// A writer killed after its record and before the count: nobody was told the
// append was done, so neither a station that goes on nor the repair at the
// next first open counts the record.
TEST_F(TableTest, ARecordWhoseCountWasNotWrittenNeverComesIn) {
  const auto p = path("k.dbf");
  Table::create(p, {{"A", 'C', 4, 0}});
  // Returns the number given to the new record, which shows below whether the lost record took a
  // place. The table is passed in because survivor, child and first append each have their own
  // open.
  auto append = [&](Table& t, const char* a) {
    std::vector<char> rec(t.recordLength());
    t.blankRecord(rec.data());
    t.putField(rec.data(), 0, Value(std::string(a)));
    return t.appendRecord(rec.data(), false);
  };
  auto field = [](Table& t, std::uint32_t r) {
    std::vector<char> rec(t.recordLength());
    EXPECT_TRUE(t.readRecord(r, rec.data()));
    Value v;
    t.getField(rec.data(), 0, v);
    return v.str();
  };
  {
    auto t = Table::open(p, Share::Exclusive);
    append(*t, "one");
  }
  // the killed writer's station is told to quit through a closed pipe
  struct IgnorePipe {
    // The former action is kept and put back at the end of the test. With the default action,
    // writing to the pipe of a dead child would end the whole test process.
    struct sigaction old {};
    IgnorePipe() {
      struct sigaction ign {};
      ign.sa_handler = SIG_IGN;
      ::sigaction(SIGPIPE, &ign, &old);
    }
    ~IgnorePipe() { ::sigaction(SIGPIPE, &old, nullptr); }
  } ignorePipe;
  auto killedWriter = [&] {
    zntest::ChildStation child([&]() -> zntest::ChildStation::Answer {
      // The answer function shares ownership of the table, so the child's open lasts until the
      // child is killed and is never closed in order. That leaves its open count in the header.
      auto t = std::shared_ptr<Table>(Table::open(p, Share::Shared).release());
      return [t, &append](char) {
        core::fio::Fault f{core::fio::kWrite, t->path(), 2};
        f.kill = true;  // the record is written, its count is not
        // The fault is put in place after the open, so writes made by the open itself cannot use
        // up the count, and the second write is the one inside the append.
        core::fio::FaultScope kill(f);
        append(*t, "lost");
        return 'y';
      };
    });
    // A child that survives its append would answer 'y'. Zero stands for no answer, which is what
    // a killed child leaves.
    EXPECT_EQ(child.send('a'), 0) << "the writer was not killed";
  };
  for (bool survivor : {true, false}) {
    SCOPED_TRACE(survivor ? "a station goes on" : "the next first open");
    // the survivor's append is the second record; the first open finds it
    std::unique_ptr<Table> s;
    // The survivor opens before the writer is killed, so no first open, and hence no repair, comes
    // between the kill and its next append.
    if (survivor) s = Table::open(p, Share::Shared);
    killedWriter();
    if (survivor) {
      EXPECT_EQ(s->recordCount(true), 1u);
      // The survivor is given number 2, the place where the lost record lies, and writes over it.
      EXPECT_EQ(append(*s, "two"), 2u);
      EXPECT_EQ(field(*s, 2), "two ");
      // The survivor has to be closed so that the next open is a first one. The killed writer's
      // share of the open count is still there, and that is how the open knows to repair.
      s->close();
    }
    auto t = Table::open(p, Share::Shared);
    EXPECT_TRUE(t->recovered());
    // Two in both rounds: the first round leaves "one" and "two", and the second adds another lost
    // record that must not become a third.
    EXPECT_EQ(t->recordCount(), 2u);
    EXPECT_EQ(field(*t, 2), "two ");
    // The size shows that the lost record's bytes are gone from the file and not merely left
    // uncounted, where a later append might bring them in.
    EXPECT_EQ(std::filesystem::file_size(p), t->headerLength() + 2 * t->recordLength() + 1);
  }
}

}  // namespace
