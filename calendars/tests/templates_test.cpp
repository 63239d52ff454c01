// The template table helpers on the demo data: the day status of an employee,
// numbering (also by two processes at once), deletion and moves of month rows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "calendars/options.hpp"
#include "calendars/template_header.hpp"
#include "calendars/template_list.hpp"
#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zntest/child_station.hpp"
#include "zntest/lock_probe.hpp"

namespace {

using core::Value;

std::string text(const dbf::Area& a, std::string_view f) { return a.get(f).str(); }

class Templates : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    calendars::registerOptions(app());
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE", "SSSSS"));
    wz = app().ws.find("WZORCE");
    main = app().ws.find("MAIN");
    ASSERT_TRUE(wz && main);
  }
  // The first employee whose calendar word is the code; MAIN stays on him.
  void employeeOf(const std::string& word) {
    for (main->goTop(); !main->eof(); main->skip())
      if (text(*main, "SL_KALEND") == word) return;
    FAIL() << "no employee with " << word;
  }
  // WZORCE on the template of the year and number.
  void templateAt(int year, const std::string& nr) {
    wz->setOrder(1);
    ASSERT_TRUE(wz->seek(Value(calendars::yearKey(year) + nr)));
  }
  int monthRows(std::string_view alias, int year, const std::string& nr) {
    dbf::Area* a = app().ws.find(alias);
    a->setOrder(1);
    int n = 0;
    for (a->seek(Value(calendars::yearKey(year) + nr), dbf::SeekMode::Soft);
         !a->eof() && a->get("rok").num() == year && text(*a, "nr_wz") == nr; a->skip())
      ++n;
    return n;
  }
  void put(dbf::Area& a, std::string_view field, Value v) {
    ASSERT_TRUE(a.lock());
    a.put(field, std::move(v));
    a.commit();
  }
  std::string status(core::Date d, bool message = true) { return calendars::ZNAJDZ_ST(app(), d, message); }
  Value brak() { return app().get("brak_kalen"); }

  dbf::Area* wz = nullptr;
  dbf::Area* main = nullptr;
  vars::Store::Frame frame{app().vars};
};

TEST_F(Templates, DayStatusFromTheWordTemplateOrTheTemplateForEveryone) {
  app().vars.declarePrivate("brak_kalen") = Value(false);
  const core::Date newYear = core::makeDate(2026, 1, 1), friday = core::makeDate(2026, 1, 2),
                   saturday = core::makeDate(2026, 1, 3);
  struct Case {
    std::string word;    // the employee's word
    std::string blankTo; // what his word is set to first ("" = as it is)
    const char* name;    // the template used
  };
  for (const Case& c : {Case{"K02", "", "Kalendarz zmianowy"}, Case{"K01", "", "Kalendarz ogo`lny"},
                        Case{"K01", "   ", "Kalendarz ogo`lny"}}) {
    SCOPED_TRACE(c.word + "/" + c.blankTo);
    employeeOf(c.word);
    if (!c.blankTo.empty()) put(*main, "SL_KALEND", Value(c.blankTo));
    app().ws.select(main->number());
    EXPECT_EQ(status(newYear), "1");
    EXPECT_EQ(status(friday), "0");
    EXPECT_EQ(status(saturday), "1");
    EXPECT_EQ(core::TRIM(text(*wz, "nazwa_wz")), c.name);
    EXPECT_EQ(wz->order(), 2);
    EXPECT_EQ(app().ws.selected(), main->number());
    EXPECT_FALSE(brak().logical());
  }
  EXPECT_FALSE(shows("Uwaga"));
}

TEST_F(Templates, NoTemplateInTheYearGivesABlankAndTheMessageWhenAsked) {
  app().vars.declarePrivate("brak_kalen") = Value(false);
  employeeOf("K02");
  const core::Date d = core::makeDate(2030, 3, 2);
  EXPECT_EQ(status(d, false), " ");
  EXPECT_TRUE(brak().logical());
  EXPECT_FALSE(shows("Uwaga"));

  app().var("brak_kalen") = Value(false);
  bool seen = false;
  keys->then([&] { seen = shows("wzorca kalendarza lub brak wzorca na wybrany rok.") && shows("Uwaga !"); })
      .script("Enter");
  EXPECT_EQ(status(d), " ");
  EXPECT_TRUE(seen);
  EXPECT_TRUE(brak().logical());
  EXPECT_EQ(wz->order(), 1);
  EXPECT_TRUE(wz->eof());

  // without brak_kalen a caller still gets a blank, not another template's status
  app().vars.release("brak_kalen");
  ASSERT_TRUE(app().ws.select(wz->number()).seek(Value(std::string("2026"))));
  EXPECT_EQ(status(core::makeDate(2026, 12, 31)), "0");  // everyone's template
  keys->script("Enter");
  EXPECT_EQ(status(d), " ");
}

TEST_F(Templates, WithoutCalendarDictionaryNothingIsAsked) {
  app().vars.declarePrivate("brak_kalen") = Value(false);
  app().var("wz_sl") = Value("   ");
  employeeOf("K02");
  EXPECT_EQ(status(core::makeDate(2030, 1, 1)), " ");
  EXPECT_FALSE(brak().logical());
}

TEST_F(Templates, TemplateWithoutNumberIsNumberedOnRequest) {
  app().vars.declarePrivate("brak_kalen") = Value(false);
  templateAt(2026, "  1");
  put(*wz, "nr_wz", Value("   "));
  employeeOf("K01");
  keys->script("N");
  EXPECT_EQ(status(core::makeDate(2026, 1, 2)), " ");
  EXPECT_TRUE(brak().logical());
  keys->script("Enter");
  EXPECT_EQ(status(core::makeDate(2026, 1, 2)), "0");
  EXPECT_FALSE(brak().logical());
  EXPECT_EQ(text(*wz, "nr_wz"), "  3");  // the year's highest plus one
}

TEST_F(Templates, NumberIsTheHighestOfTheYearPlusOne) {
  app().ws.select(wz->number());
  struct Case {
    int year;
    const char* expected;
  };
  // 2026 holds 1 and 2 (2027 more of its own); 2031 is empty
  for (const Case c : {Case{2026, "  3"}, Case{2026, "  4"}, Case{2031, "  1"}}) {
    ASSERT_TRUE(calendars::appendBlank(app()));
    wz->put("rok", Value(c.year));
    wz->put("nazwa_wz", Value("Nowy"));
    wz->commit();
    ASSERT_TRUE(calendars::numberTemplate(app()));
    EXPECT_EQ(text(*wz, "nr_wz"), c.expected);
  }
}

TEST_F(Templates, DeletionTakesTheRowsOfBothPositionsOrNothing) {
  templateAt(2026, "  2");
  ASSERT_EQ(monthRows("WZ_GODZ", 2026, "  2"), 12);
  ASSERT_EQ(monthRows("WZ_GODZ2", 2026, "  2"), 12);

  // another workstation holds one of its additional-position rows
  dbf::Workspace other;
  upgrade::KeyCompiler compiler(other);
  dbf::Area& rows2 = other.open(upgrade::tableFile(root, *upgrade::findTable("WZ_GODZ2")).string(), "W2");
  rows2.setOrder(1);
  ASSERT_TRUE(rows2.seek(Value(std::string("2026  2 5"))));
  ASSERT_TRUE(rows2.lock());
  templateAt(2026, "  2");
  app().ws.select(wz->number());
  keys->script("T");
  EXPECT_FALSE(calendars::KAS_WZ(app()));
  EXPECT_EQ(monthRows("WZ_GODZ", 2026, "  2"), 12);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2026, "  2"), 12);
  templateAt(2026, "  2");

  rows2.unlockAll();
  keys->script("N");
  EXPECT_FALSE(calendars::KAS_WZ(app()));
  templateAt(2026, "  2");
  keys->script("T");
  EXPECT_TRUE(calendars::KAS_WZ(app()));
  EXPECT_EQ(monthRows("WZ_GODZ", 2026, "  2"), 0);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2026, "  2"), 0);
  wz->setOrder(1);
  EXPECT_FALSE(wz->seek(Value(std::string("2026  2"))));
  EXPECT_EQ(monthRows("WZ_GODZ", 2026, "  1"), 12);
}

// A template's delete with file call k failing (a full disk, a failing
// device) for every k, the template held as its list holds it: afterwards a
// second process finds no write lock of the delete on the month rows, and
// a delete told failed has left the template and all its rows.
TEST_F(Templates, ADeleteFailingAtAnyFileCallLeavesNoLockAndTheTemplateWhole) {
  namespace fio = core::fio;
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  for (const char* t : {"WZORCE", "WZ_GODZ", "WZ_GODZ2"}) {
    const std::string dbf = app().ws.find(t)->table().path();
    for (const char* ext : {".dbf", ".cdx"}) paths.push_back(dbf.substr(0, dbf.size() - 4) + ext);
  }
  zntest::LockProbe probe(paths);
  const std::string dir = fs::path(paths[0]).parent_path().string();
  const fs::path saved = root / "saved_tables";
  fs::create_directories(saved);
  for (const std::string& f : paths) fs::copy_file(f, saved / fs::path(f).filename());
  auto reopen = [&](bool restore) {
    rt().CLOSE_SET_("MAIN");
    if (restore)
      for (const std::string& f : paths)
        fs::copy_file(saved / fs::path(f).filename(), f, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE", "SSSSS"));
    wz = app().ws.find("WZORCE");
    main = app().ws.find("MAIN");
  };
  // the delete of template 2 of 2026, held first; the template's lock given back after it
  auto remove = [&](const fio::Fault* f, std::string* log, std::string* trace) {
    templateAt(2026, "  2");
    app().ws.select(wz->number());
    EXPECT_TRUE(wz->lock());
    bool done = false;
    {
      std::optional<fio::FaultScope> fault;
      if (f) fault.emplace(*f);
      try {
        done = calendars::deleteTemplate(app());
      } catch (const std::exception&) {
      }
      if (f) {
        *log = fault->log();
        *trace = fault->trace();
      }
    }
    wz->unlockAll();
    return done;
  };
  long n = 0;
  {
    fio::FaultScope count({fio::kAnyOp, dir + "/*", -1});
    ASSERT_TRUE(remove(nullptr, nullptr, nullptr));
    n = count.calls();
  }
  ASSERT_GT(n, 24);
  for (int error : {ENOSPC, EIO}) {
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(n) + ", " + std::strerror(error));
      reopen(true);
      fio::Fault f{fio::kAnyOp, dir + "/*", k, error};
      f.trace = true;
      std::string log, trace;
      const bool done = remove(&f, &log, &trace);
      if (!zntest::releaseAt(trace, k)) {
        EXPECT_TRUE(probe.none()) << log;
      }
      for (const char* t : {"WZORCE", "WZ_GODZ", "WZ_GODZ2"}) app().ws.find(t)->goTop();
      reopen(false);
      wz->setOrder(1);
      const bool there = wz->seek(Value(std::string("2026  2")));
      const int rows = monthRows("WZ_GODZ", 2026, "  2"), rows2 = monthRows("WZ_GODZ2", 2026, "  2");
      if (done) {
        EXPECT_FALSE(there) << log;
      }
      EXPECT_EQ(rows, there ? 12 : 0) << log;
      EXPECT_EQ(rows2, there ? 12 : 0) << log;
      if (HasFailure()) return;
    }
  }
}

TEST_F(Templates, MonthRowsMoveWithTheTemplate) {
  templateAt(2026, "  2");
  const std::uint32_t rec = wz->recno();
  dbf::Area* r2 = app().ws.find("WZ_GODZ2");
  r2->setOrder(1);
  ASSERT_TRUE(r2->seek(Value(std::string("2026  2 1"))));
  // an hour of the second position on Friday, 2 January
  ASSERT_TRUE(r2->lock(r2->recno(), true));
  r2->put("dzien_2", Value(60));
  r2->commit();
  r2->unlock(r2->recno());
  const double minutes = r2->get("dzien_2").num();
  EXPECT_EQ(minutes, 60);
  // stale rows under the new key go first
  dbf::Area& rows = app().ws.select("WZ_GODZ");
  ASSERT_TRUE(calendars::appendBlank(app()));
  rows.put("rok", Value(2031));
  rows.put("nr_wz", Value("  2"));
  rows.put("mies", Value(1));
  rows.commit();
  rows.unlockAll();
  wz->goTo(rec);
  EXPECT_TRUE(calendars::moveTemplate(app(), 2031));
  wz->goTo(rec);
  EXPECT_EQ(wz->get("rok").num(), 2031);
  EXPECT_EQ(text(*wz, "nr_wz"), "  2");  // free in 2031: kept
  EXPECT_EQ(monthRows("WZ_GODZ", 2026, "  2"), 0);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2026, "  2"), 0);
  EXPECT_EQ(monthRows("WZ_GODZ", 2031, "  2"), 12);
  EXPECT_EQ(monthRows("WZ_GODZ2", 2031, "  2"), 12);
  ASSERT_TRUE(r2->seek(Value(std::string("2031  2 1"))));
  EXPECT_EQ(r2->get("dzien_2").num(), minutes);
}

// A second workstation on the same directory, in a child process.
struct Station {
  explicit Station(const std::filesystem::path& root)
      : program(testkit::makeProgram(root, &keys, {}, calendars::registerOptions)), app(&program->app()) {}
  term::HeadlessBackend* keys = nullptr;
  std::unique_ptr<context::Program> program;
  context::App* app;
};

TEST_F(Templates, TwoWorkstationsNumberTheirTemplatesApart) {
  rt().CLOSE_SET_("MAIN");
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  constexpr int kEach = 6;
  std::vector<pid_t> children;
  for (int w = 0; w < 2; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 1;
      try {
        Station s(root);
        char c;
        if (::read(go[0], &c, 1) == 1 && s.app->rt.OPEN_SET_("WZ_GODZ | WZ_GODZ2 | WZORCE", "SSS")) {
          code = 0;
          dbf::Area& t = s.app->ws.select("WZORCE");
          for (int i = 0; i < kEach; ++i) {
            // an append waits while the other numbers under the table lock
            int tries = 0;
            while (!calendars::appendBlank(*s.app) && ++tries < 500) ::usleep(10000);
            if (tries == 500) {
              code = 2;
              break;
            }
            t.put("rok", Value(2026));
            t.put("nazwa_wz", Value("Stanowisko " + std::to_string(w)));
            t.commit();
            if (!calendars::numberTemplate(*s.app)) code = 3;
            s.app->rt.DB_UNLOCK_();
          }
          s.app->rt.shutdown();
        }
      } catch (...) {
        code = 4;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  ::close(go[1]);
  for (pid_t p : children) {
    int st = 0;
    ASSERT_EQ(::waitpid(p, &st, 0), p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  }
  ASSERT_TRUE(rt().OPEN_SET_("WZORCE", "S"));
  wz = app().ws.find("WZORCE");
  std::set<std::string> numbers;
  int count = 0;
  wz->setOrder(1);
  for (wz->seek(Value(std::string("2026"))); !wz->eof() && wz->get("rok").num() == 2026; wz->skip()) {
    ++count;
    numbers.insert(text(*wz, "nr_wz"));
  }
  EXPECT_EQ(count, 2 + 2 * kEach);
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(*numbers.rbegin(), calendars::numberText(count));
}

// Another workstation: 'h' holds template `theirs` (the table lock cannot
// be had); 't' waits for template `mine` and holds it.
class TakingStation : public zntest::ChildStation {
public:
  TakingStation(const std::filesystem::path& root, std::uint32_t mine, std::uint32_t theirs)
      : ChildStation([root, mine, theirs]() -> Answer {
          auto rt = testkit::stationRuntime(root, "WZORCE", "S");
          dbf::Area& w = *rt->workspace().find("WZORCE");
          return [rt, &w, mine, theirs](char c) {
            if (c == 'h') return w.lock(theirs, true) ? 'y' : 'n';
            while (!w.lock(mine, true)) {
            }
            return 'y';
          };
        }) {}
};

class TemplateTaken : public Templates {
protected:
  // Template 1 of 2026 locked here, template 2 held by the other station;
  // returns template 1's record.
  std::uint32_t holdFirstWhileSecondIsHeld() {
    templateAt(2026, "  1");
    const std::uint32_t mine = wz->recno();
    templateAt(2026, "  2");
    other.emplace(root, mine, wz->recno());
    EXPECT_TRUE(other->ask('h'));
    wz->goTo(mine);
    app().ws.select(wz->number());
    EXPECT_TRUE(calendars::recLock(app()));
    return mine;
  }
  std::optional<TakingStation> other;
};

// The record is let go while the numbering waits for the table: when
// another workstation takes it meanwhile, the clerk is told it is in use and
// the record is not the numbering's to write any more.
TEST_F(TemplateTaken, ARecordTakenWhileTheNumberingWaitsIsToldInUse) {
  const std::uint32_t mine = holdFirstWhileSecondIsHeld();
  bool told = false;
  keys->then([&] { told = shows("Pozycja jest używana na innym stanowisku"); });
  keys->script("F12");
  std::thread taking([&] { EXPECT_TRUE(other->ask('t')); });
  EXPECT_FALSE(calendars::numberTemplate(app()));
  taking.join();
  EXPECT_TRUE(told);
  EXPECT_FALSE(wz->table().mayWrite(mine));
  EXPECT_EQ(text(*wz, "nr_wz"), "  1");
}

// A year change waits for the table with the record let go: when another
// workstation takes the template meanwhile, nothing of the change is written
// (neither the year nor the number, the month rows stay).
TEST_F(TemplateTaken, AYearChangeThatCannotHaveTheTableWritesNothing) {
  const std::uint32_t mine = holdFirstWhileSecondIsHeld();
  const int rows = monthRows("WZ_GODZ", 2026, "  1");
  ASSERT_GT(rows, 0);
  wz->goTo(mine);
  bool told = false;
  keys->script("\"2031\" Enter").then([&] { told = shows("Pozycja jest używana na innym stanowisku"); });
  keys->script("F12");
  std::thread taking([&] { EXPECT_TRUE(other->ask('t')); });
  calendars::ED_GLOBAL(app(), 2, 10, 10);
  taking.join();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(told);
  EXPECT_FALSE(wz->table().mayWrite(mine));
  wz->goTo(mine);
  EXPECT_EQ(wz->get("rok").num(), 2026);
  EXPECT_EQ(text(*wz, "nr_wz"), "  1");
  EXPECT_EQ(monthRows("WZ_GODZ", 2026, "  1"), rows);
  EXPECT_EQ(monthRows("WZ_GODZ", 2031, "  1"), 0);
}

}  // namespace

namespace {

namespace fio = core::fio;
namespace fs = std::filesystem;

// A template's key and what a process finds of it: "-" when no live
// template has it, else "live"; then the month rows of both tables.
struct Key {
  int year;
  std::string nr;
};

// What a fresh process finds of the keys, in a child process: first as
// readers see it (the rows of a live template only), then once the next
// opener of the template list has taken the rows left by a change cut
// short (every row of the key).
std::string freshView(const fs::path& root, const std::vector<Key>& keys, bool settle) {
  int out[2];
  if (::pipe(out) != 0) return "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string seen;
    try {
      testkit::StationProgram s(root);
      context::App& app = s.app();
      if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE", "SSSSS")) throw std::runtime_error("open");
      auto view = [&](bool everyRow) {
        dbf::Area& wz = *app.ws.find("WZORCE");
        wz.setOrder(1);
        for (const Key& k : keys) {
          const bool live = wz.seek(Value(calendars::yearKey(k.year) + k.nr));
          seen += live ? "live" : "-";
          if (live || everyRow) {
            for (const char* t : {"WZ_GODZ", "WZ_GODZ2"}) {
              dbf::Area& a = *app.ws.find(t);
              a.setOrder(1);
              int n = 0;
              for (a.seek(Value(calendars::yearKey(k.year) + k.nr), dbf::SeekMode::Soft);
                   !a.eof() && a.get("rok").num() == k.year && a.get("nr_wz").str() == k.nr; a.skip())
                ++n;
              seen += " " + std::to_string(n);
            }
          }
          seen += "; ";
        }
      };
      view(false);
      if (settle) {
        seen += "| ";
        calendars::settleTemplates(app);
        view(true);
      }
      app.rt.shutdown();
    } catch (...) {
      seen = "busy";
    }
    const bool sent = ::write(out[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(out[1]);
  std::string seen;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return seen;
}

// A copy, a year move and a delete of a template, each as the list calls
// it, with the keys it touches and what a fresh process finds of them
// before and after it.
struct Change {
  const char* name;
  std::vector<Key> keys;
  std::string before, after;  // freshView with settle
};

class TemplateChanges : public Templates {
protected:
  void SetUp() override {
    Templates::SetUp();
    for (const char* t : {"WZORCE", "WZ_GODZ", "WZ_GODZ2"}) {
      const std::string dbf = app().ws.find(t)->table().path();
      for (const char* ext : {".dbf", ".cdx"}) paths.push_back(dbf.substr(0, dbf.size() - 4) + ext);
    }
    dir = fs::path(paths[0]).parent_path().string();
    journal = fs::path(dir) / "wz_zmiana.ary";
    saved = root / "saved_tables";
    fs::create_directories(saved);
    for (const std::string& f : paths) fs::copy_file(f, saved / fs::path(f).filename());
  }
  // The tables as saved, opened again; no change noted.
  void restore() {
    rt().CLOSE_SET_("MAIN");
    for (const std::string& f : paths)
      fs::copy_file(saved / fs::path(f).filename(), f, fs::copy_options::overwrite_existing);
    fs::remove(journal);
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE", "SSSSS"));
    wz = app().ws.find("WZORCE");
    main = app().ws.find("MAIN");
  }
  // Puts WZORCE where the change starts, as the list leaves it.
  void prepare(const std::string& name) {
    app().ws.select(wz->number());
    if (name == "copy") {
      // the list's F8: the copy of 2027's shift template, written marked deleted
      templateAt(2027, "  2");
      std::vector<Value> values;
      for (int f = 1; f <= wz->fieldCount(); ++f) values.push_back(wz->get(f));
      ASSERT_TRUE(calendars::appendBlank(app()));
      for (int f = 1; f <= wz->fieldCount(); ++f) wz->put(f, values[static_cast<std::size_t>(f - 1)]);
      wz->put("rok", Value(2028));
      wz->put("nr_wz", Value("   "));
      wz->deleteRecord();
    } else {
      templateAt(2026, "  2");
      ASSERT_TRUE(wz->lock());
    }
  }
  bool run(const std::string& name) {
    if (name == "copy") return calendars::copyTemplate(app());
    if (name == "move") return calendars::moveTemplate(app(), 2031);
    return calendars::deleteTemplate(app());
  }

  std::vector<std::string> paths;
  std::string dir;
  fs::path journal, saved;
};

const std::vector<Change>& changes() {
  static const std::vector<Change> all{
      {"copy", {{2028, "  1"}}, "-; | - 0 0; ", "live 12 0; | live 12 0; "},
      {"move",
       {{2026, "  2"}, {2031, "  2"}},
       "live 12 12; -; | live 12 12; - 0 0; ",
       "-; live 12 12; | - 0 0; live 12 12; "},
      {"delete", {{2026, "  2"}}, "live 12 12; | live 12 12; ", "-; | - 0 0; "},
  };
  return all;
}

// A change and a fault: file call k failing once (a full disk), or from k
// on (a disk that stays full, a device gone). A full disk fails the calls
// that write; a device gone fails every call.
struct ChangeFault {
  std::size_t change;
  int error;
  bool onward;
};

void PrintTo(const ChangeFault& p, std::ostream* os) {
  *os << changes()[p.change].name << (p.onward ? ", from call k on, " : ", call k, ") << std::strerror(p.error);
}

class TemplateChangeFaults : public TemplateChanges, public ::testing::WithParamInterface<ChangeFault> {};

// The change with file call k failing, for every k of its calls; then a
// fresh process, once this one has closed its tables, finds it whole as
// told done, or absent as told failed, both as readers see it and once the
// next opener has taken what was left.
TEST_P(TemplateChangeFaults, LeaveTheChangeWholeOrAbsentAsTold) {
  const Change& c = changes()[GetParam().change];
  restore();
  rt().CLOSE_SET_("MAIN");
  ASSERT_EQ(freshView(root, c.keys, true), c.before);
  restore();
  prepare(c.name);
  const unsigned ops = GetParam().error == EIO ? fio::kAnyOp : fio::kWrite | fio::kSync | fio::kTruncate | fio::kRename;
  // the calls to fail: for a device gone, every one but the reads between
  // two others (the state of the files changes at the others only)
  std::vector<long> calls;
  long n = 0;
  {
    fio::Fault counted{ops, dir + "/*", -1};
    counted.trace = true;
    fio::FaultScope count(counted);
    ASSERT_TRUE(run(c.name));
    n = count.calls();
    std::istringstream trace(count.trace());
    std::string line;
    for (long k = 1; std::getline(trace, line); ++k)
      if (!line.starts_with("read ") && !line.starts_with("stat ")) calls.push_back(k);
  }
  rt().CLOSE_SET_("MAIN");
  ASSERT_EQ(freshView(root, c.keys, true), c.after);
  ASSERT_GE(calls.size(), 12u);
  for (long k : calls) {
    SCOPED_TRACE(std::string(c.name) + ", call " + std::to_string(k) + " of " + std::to_string(n) +
                 (GetParam().onward ? " on, " : ", ") + std::strerror(GetParam().error));
    restore();
    prepare(c.name);
    bool done = false;
    std::string log;
    {
      fio::Fault f{ops, dir + "/*", k, GetParam().error};
      f.onward = GetParam().onward;
      fio::FaultScope scope(f);
      try {
        done = run(c.name);
      } catch (const core::Error&) {
      }
      log = scope.log();
    }
    rt().CLOSE_SET_("MAIN");
    EXPECT_EQ(freshView(root, c.keys, true), done ? c.after : c.before) << log;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(CopyMoveDelete, TemplateChangeFaults, ::testing::ValuesIn([] {
  std::vector<ChangeFault> all;
  for (std::size_t c = 0; c < changes().size(); ++c)
    for (auto [error, onward] : {std::pair{ENOSPC, false}, {ENOSPC, true}, {EIO, true}}) all.push_back({c, error, onward});
  return all;
}()), [](const ::testing::TestParamInfo<ChangeFault>& p) {
  return std::string(changes()[p.param.change].name) + (p.param.error == EIO ? "_DeviceGone" : p.param.onward ? "_DiskFullOnward" : "_DiskFullOnce");
});

// A second workstation that opened the templates reads the copy of 2027's
// shift template into 2028 when asked: 'a' absent, 'w' whole (live with its
// twelve month rows), 'h' a live template without them, 'b' when it could
// not read (behind the copy's lock).
class ReadingStation : public zntest::ChildStation {
public:
  explicit ReadingStation(const fs::path& root)
      : ChildStation([root]() -> Answer {
          auto s = std::make_shared<testkit::StationProgram>(root);
          if (!s->app().rt.OPEN_SET_("WZ_GODZ | WZORCE", "SS")) throw std::runtime_error("open");
          fio::setLockWaitLimit(200);
          return [s](char) {
            try {
              dbf::Area& wz = *s->app().ws.find("WZORCE");
              dbf::Area& rows = *s->app().ws.find("WZ_GODZ");
              wz.setOrder(2);
              if (!wz.seek(Value(std::string("2028K02")))) return 'a';
              const std::string nr = wz.get("nr_wz").str();
              rows.setOrder(1);
              int n = 0;
              for (rows.seek(Value("2028" + nr), dbf::SeekMode::Soft);
                   !rows.eof() && rows.get("rok").num() == 2028 && rows.get("nr_wz").str() == nr; rows.skip())
                ++n;
              return n == 12 ? 'w' : 'h';
            } catch (const std::exception&) {
              return 'b';
            }
          };
        }) {}
};

// The reading station asks while the copy is stopped before each of its
// lock calls in turn (between two of its writes): it finds the copy absent
// or whole, never a template without its month rows.
TEST_F(TemplateChanges, AStationReadingDuringACopyNeverFindsAHalfCopy) {
  int absent = 0, whole = 0;
  for (long k = 1;; ++k) {
    SCOPED_TRACE("stopped at lock call " + std::to_string(k));
    restore();
    rt().CLOSE_SET_("MAIN");
    ReadingStation reader(root);
    ASSERT_EQ(reader.send('r'), 'a');  // open before the copy begins
    const pid_t copier = ::fork();
    ASSERT_GE(copier, 0);
    if (copier == 0) {
      int code = 1;
      try {
        testkit::StationProgram s(root);
        context::App& app = s.app();
        if (app.rt.OPEN_SET_("MAIN | SLOWNIK | WZ_GODZ | WZ_GODZ2 | WZORCE", "SSSSS")) {
          dbf::Area& w = *app.ws.find("WZORCE");
          app.ws.select(w.number());
          w.setOrder(1);
          if (w.seek(Value(std::string("2027  2")))) {
            std::vector<Value> values;
            for (int f = 1; f <= w.fieldCount(); ++f) values.push_back(w.get(f));
            if (calendars::appendBlank(app)) {
              for (int f = 1; f <= w.fieldCount(); ++f) w.put(f, values[static_cast<std::size_t>(f - 1)]);
              w.put("rok", Value(2028));
              w.put("nr_wz", Value("   "));
              w.deleteRecord();
              fio::Fault f{fio::kLock, dir + "/*", k};
              f.stop = true;
              fio::FaultScope scope(f);
              code = calendars::copyTemplate(app) ? 0 : 2;
            }
          }
          app.rt.shutdown();
        }
      } catch (...) {
        code = 3;
      }
      ::_exit(code);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(copier, &st, WUNTRACED), copier);
    if (WIFEXITED(st)) {
      // past the copy's last lock call: it ran through
      EXPECT_EQ(WEXITSTATUS(st), 0);
      EXPECT_EQ(reader.send('r'), 'w');
      break;
    }
    ASSERT_TRUE(WIFSTOPPED(st)) << st;
    const char seen = reader.send('r');
    EXPECT_NE(seen, 'h');
    absent += seen == 'a';
    whole += seen == 'w';
    ::kill(copier, SIGCONT);
    ASSERT_EQ(::waitpid(copier, &st, 0), copier);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    if (HasFailure()) return;
  }
  EXPECT_GT(absent, 0);
  EXPECT_GT(whole, 0);
}

}  // namespace
