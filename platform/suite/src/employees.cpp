// The employee pick list.
#include "suite/employees.hpp"

#include <algorithm>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/registry.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "term/screen.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"

namespace suite {

namespace {

struct Person {
  std::uint32_t recno;
  std::string nr;    // as stored
  std::string name;  // surname and first name, stored form
  std::string sort;  // order of the list
  std::string key;   // what typed text is matched against
};

bool publicFlag(Runtime& rt, const char* name, bool def) {
  core::Value* v = rt.vars().find(name);
  return v && v->isLogical() ? v->logical() : def;
}

std::string text(const dbf::Area& a, std::string_view field) {
  if (a.fieldPos(field) <= 0) return {};
  core::Value v = a.get(field);
  return v.isString() ? v.str() : std::string();
}

// The first person whose key begins with the key of `typed`; -1 when none.
int findPrefix(const std::vector<Person>& people, const std::string& typed, bool byName) {
  const std::string want = byName ? core::PL_(typed) : typed;
  for (std::size_t i = 0; i < people.size(); ++i)
    if (people[i].key.compare(0, want.size(), want) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string WYB_PRAC(Runtime& rt, std::string_view start, int row) {
  ui::Ui* ui = rt.ui();
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!ui || !main) return {};
  term::Console& con = ui->console();
  const bool byName = publicFlag(rt, "QOX_alfa", true);
  const bool employedOnly = publicFlag(rt, "p_status", true);

  std::vector<Person> people;
  const std::uint32_t before = main->eof() ? 0 : main->recno();
  const int order = main->order();
  main->setOrder(0);
  for (main->goTop(); !main->eof(); main->skip()) {
    if (employedOnly) {
      core::Value st = main->get("status");
      if (st.isNumber() && st.num() <= 0) continue;
    }
    Person p{main->recno(), text(*main, "nr_prac"),
             core::TRIM(text(*main, "nazwisko")) + " " + core::TRIM(text(*main, "imie")), {}, {}};
    p.sort = byName ? core::PL_(text(*main, "nazwisko") + text(*main, "imie")) : p.nr;
    p.key = byName ? p.sort : core::ALLTRIM(p.nr);
    people.push_back(std::move(p));
  }
  main->setOrder(order);
  auto back = [&] {
    if (before)
      main->goTo(before);
    else
      main->goBottom(), main->skip();
  };
  back();
  if (people.empty()) {
    con.setLastKey(term::key::Esc);
    return {};
  }
  std::stable_sort(people.begin(), people.end(), [](const Person& a, const Person& b) { return a.sort < b.sort; });

  int pos = 1;
  std::string typed = core::TRIM(start);
  if (!typed.empty()) {
    if (int i = findPrefix(people, typed, byName); i >= 0) pos = i + 1;
  }
  typed.clear();

  const int nrWidth = std::max<int>(5, static_cast<int>(people.front().nr.size()));
  const int top = std::clamp(row, 1, 12);
  const int bottom = std::min(top + 11, ui::kTitleRow - 1);
  const int left = 20, right = left + nrWidth + 44;
  const int w = ui::ROZWIN_(*ui, ui::kStyleFrame, top, left, bottom, right, "", ui::kSetChoice);
  ui::Browse b(*ui, top + 1, left + 1, bottom - 1, right - 1);
  ui::attachArray(b, [&] { return people.size(); }, pos);
  b.addColumn({"", [&] { return core::Value(people[static_cast<std::size_t>(pos - 1)].nr); }, nrWidth, "", {}, "", ""});
  b.addColumn({"", [&] { return core::Value(people[static_cast<std::size_t>(pos - 1)].name); }, 42, "", {}, "", ""});

  std::string result;
  int last = term::key::Esc;
  for (;;) {
    while (!b.stabilize()) {
    }
    int k = ui->inkey(0);
    if (k == term::key::Enter) {
      result = people[static_cast<std::size_t>(pos - 1)].nr;
      main->goTo(people[static_cast<std::size_t>(pos - 1)].recno);
      last = term::key::Enter;
      break;
    }
    if (k == term::key::Esc || k == term::key::Close) break;
    if (k == term::key::Backspace) {
      if (!typed.empty()) {
        typed.erase(typed.size() - (typed.size() >= 2 && core::isPolishPair(typed, typed.size() - 2) ? 2 : 1));
        if (int i = findPrefix(people, typed, byName); i >= 0) pos = i + 1;
        b.refreshAll();
      }
      continue;
    }
    if (char32_t ch = term::charFromKey(k); ch >= U' ' && !(k >= 128 && ch < 128)) {
      std::string next = typed + core::storedFromUtf8(term::encodeUtf8(std::u32string(1, ch)));
      if (int i = findPrefix(people, next, byName); i >= 0) {
        typed = std::move(next);
        pos = i + 1;
        b.refreshAll();
      }
      continue;
    }
    b.applyKey(k);
  }
  ui::ZWIN(*ui, w);
  con.setLastKey(last);
  return result;
}

void registerEmployeeFunctions(Runtime& rt) {
  rt.registry().add("WYB_PRAC", [&rt](expr::CallContext& c) {
    std::string start = c.arg(0).isString() ? c.arg(0).str() : std::string();
    int row = c.arg(1).isNumber() ? static_cast<int>(c.arg(1).num()) : 5;
    return core::Value(WYB_PRAC(rt, start, row));
  });
}

}  // namespace suite
