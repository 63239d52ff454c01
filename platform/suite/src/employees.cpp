// The employee pick list.
#include "suite/employees.hpp"

#include <algorithm>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/registry.hpp"
#include "suite/dictionaries.hpp"
#include "fields.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "term/screen.hpp"
#include "ui/list_keys.hpp"
#include "ui/screen.hpp"
#include "ui/guards.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"

namespace suite {

namespace {

// One row of the list, copied from MAIN so that the list can be sorted and searched without moving
// the table. recno is what recognises the same employee after the rows are read again.
struct Person {
  std::uint32_t recno;
  std::string nr;    // as stored
  std::string name;  // surname and first name, stored form
  std::string sort;  // order of the list
  std::string key;   // what typed text is matched against
  std::vector<core::Value> extra;  // the caller's further columns
};

// A variable that is missing or not logical gives the default.
bool publicFlag(Runtime& rt, const char* name, bool def) {
  core::Value* v = rt.vars().find(name);
  return v && v->isLogical() ? v->logical() : def;
}

// The first person whose key begins with the key of `typed`; -1 when none.
int findPrefix(const std::vector<Person>& people, const std::string& typed, bool byName) {
  // The keys of a list by name went through PL_, so the typed text must too, or the two would not
  // compare. By number it is used as typed: "12" finds key "123" but not "412". The first hit is
  // the topmost row, as the list is sorted.
  const std::string want = byName ? core::PL_(typed) : typed;
  for (std::size_t i = 0; i < people.size(); ++i)
    if (people[i].key.compare(0, want.size(), want) == 0) return static_cast<int>(i);
  return -1;
}

// The group of the pick list in kod_sw: a word code, "" for all.
std::string groupOf(Runtime& rt) {
  core::Value* v = rt.vars().find("kod_sw");
  if (!v || !v->isString()) return {};
  // Three places: the first names the dictionary, the other two the word. A code with no word,
  // such as "A", becomes "A" and two blanks and gives no group.
  const std::string code = core::PADR(core::ALLTRIM(v->str()), 3);
  if (core::TRIM(code).empty() || core::LOWER(core::TRIM(code)) == "wszyscy" || code.substr(1, 2) == "  ") return {};
  return code;
}

// MAIN's link column of the word's dictionary: "SL_" + its short name.
std::string groupColumn(Runtime& rt, const std::string& code) {
  // The dictionary is asked for by the first character alone, padded to three places; with a short
  // name "dz" the column is SL_DZ.
  return "SL_" + core::UPPER(core::ALLTRIM(Dictionaries(rt).SKROT(code.substr(0, 1) + "  ")));
}

// The heading of an extra column: a dictionary link column ("SL_" + the
// dictionary's short name) is headed by the dictionary's name.
std::string columnHeading(Runtime& rt, const std::string& field) {
  if (core::UPPER(field).rfind("SL_", 0) != 0) return field;
  // The heading is a nicety: when the dictionary cannot be read or has no name, the field's own
  // name is shown.
  try {
    const std::string name = Dictionaries(rt).dictionaryName(field.substr(3));
    return name.empty() ? field : name;
  } catch (const core::IoError&) {
    return field;  // no dictionary table to name it
  }
}

// What the pick list is read from: MAIN's people in the order of the list,
// with the caller's columns; MAIN is left where it stood.
struct PickSource {
  // Holds references only, so the area and the column names must outlive it. A before of 0 stands
  // for MAIN being past its end.
  Runtime& rt;
  dbf::Area& main;
  bool byName, employedOnly;
  const std::vector<std::string>& columns;
  std::uint32_t before;

  // The people of the list: all, or those of the group (a word code).
  std::vector<Person> people(const std::string& group) const {
    std::vector<Person> out;
    const std::string column = group.empty() ? std::string() : groupColumn(rt, group);
    // MAIN without the group's column gives an empty list, which the callers treat as a group with
    // no people.
    if (!group.empty() && main.fieldPos(column) <= 0) return out;
    const int order = main.order();
    // The table is read in natural order, as the rows are sorted in memory afterwards.
    main.setOrder(0);
    for (main.goTop(); !main.eof(); main.skip()) {
      if (employedOnly) {
        // A status of zero or less leaves the employee out; a status that is not a number does
        // not.
        core::Value st = main.get("status");
        if (st.isNumber() && st.num() <= 0) continue;
      }
      // The field is padded to three places like the group code, so trailing blanks make no
      // difference.
      if (!group.empty() && core::PADR(fieldText(main, column), 3) != group) continue;
      Person p{main.recno(), fieldText(main, "nr_prac"),
               core::TRIM(fieldText(main, "nazwisko")) + " " + core::TRIM(fieldText(main, "imie")), {}, {}, {}};
      // Surname and first name are joined untrimmed here, unlike in the displayed name, and
      // converted by PL_ so that the sort and the search use one form.
      p.sort = byName ? core::PL_(fieldText(main, "nazwisko") + fieldText(main, "imie")) : p.nr;
      // A number is matched without its outer blanks, so typing 1 finds a stored number that
      // starts with spaces.
      p.key = byName ? p.sort : core::ALLTRIM(p.nr);
      for (const std::string& f : columns) p.extra.push_back(main.get(f));
      out.push_back(std::move(p));
    }
    main.setOrder(order);
    // Record 0 cannot be gone to; going to the last record and skipping once puts MAIN back past
    // its end.
    if (before)
      main.goTo(before);
    else
      main.goBottom(), main.skip();
    // Rows with equal sort text stay in record order, so the list looks the same each time it is
    // read.
    std::stable_sort(out.begin(), out.end(), [](const Person& a, const Person& b) { return a.sort < b.sort; });
    return out;
  }
};

// The caller's columns that MAIN has (four at most), with their headings.
void extraColumns(Runtime& rt, dbf::Area& main, const PickExtras& extras, std::vector<std::string>& columns,
                  std::vector<std::string>& headings) {
  // Names MAIN does not have are passed over. Both vectors grow together, so one index fits a
  // column and its heading.
  for (const std::string& f : extras.columns)
    if (columns.size() < 4 && main.fieldPos(f) > 0) {
      columns.push_back(f);
      headings.push_back(columnHeading(rt, f));
    }
}

// F2 of the pick list: a dictionary and its word give the group, Esc in the
// dictionary list all employees; false when the group stays.
template <class ListOf>
bool chooseGroup(Runtime& rt, int top, int left, std::string& group, std::vector<Person>& people, const ListOf& listOf) {
  Dictionaries dict(rt);
  std::string next;
  const std::string d = dict.POBSLOWNIK(top + 1, left + 2, group);
  // No dictionary chosen leaves next empty, which means all employees. An empty word from the
  // second list, however, keeps the present group.
  if (!d.empty() && static_cast<unsigned char>(d[0]) != 255) {
    next = dict.POBSLOWO(top + 2, left + 4, 10, d, group.empty() ? std::string_view() : std::string_view(group));
    if (core::TRIM(next).empty()) return false;
  }
  // The new list is read before anything is changed, so a group without people leaves the group,
  // the rows and kod_sw as they were.
  std::vector<Person> list = listOf(next);
  if (list.empty()) {
    rt.message({"Brak pracowniko`w w wybranej grupie !"});
    return false;
  }
  group = next;
  people = std::move(list);
  // Declared public so that the choice outlasts this call; groupOf reads it for the next list and
  // for WSKAZ_GRUPY.
  if (!rt.vars().exists("kod_sw")) rt.vars().declarePublic("kod_sw");
  rt.vars().assign("kod_sw", core::Value(group.empty() ? std::string("wszyscy") : group));
  return true;
}

// The pick list of WYB_PRAC; with `marked`, the choice of several (see
// chooseEmployees), their numbers left there.
std::string pickList(Runtime& rt, std::string_view start, int row, const PickExtras& extras,
                     std::vector<std::string>* marked) {
  // Returns the chosen number as stored, or an empty string. After a choice MAIN stands on that
  // employee; otherwise it is returned to where it was. The last key is set to Enter or Esc, so a
  // caller can tell the two apart by it as well.
  ui::Ui* ui = rt.ui();
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!ui || !main) return {};
  term::Console& con = ui->console();
  const bool byName = publicFlag(rt, "QOX_alfa", true);
  const bool employedOnly = publicFlag(rt, "p_status", true);

  // Past the end there is no record to come back to, and 0 records that.
  const std::uint32_t before = main->eof() ? 0 : main->recno();
  std::vector<std::string> columns, headings;
  extraColumns(rt, *main, extras, columns, headings);
  // Keeps a reference to columns, which is why they are filled in first.
  const PickSource source{rt, *main, byName, employedOnly, columns, before};
  auto listOf = [&](const std::string& group) { return source.people(group); };
  std::string group = groupOf(rt);
  std::vector<Person> people = listOf(group);
  // A remembered group that has nobody in it falls back to all employees; kod_sw itself is not
  // changed.
  if (people.empty() && !group.empty()) people = listOf(group = {});
  if (people.empty()) {
    con.setLastKey(term::key::Esc);
    return {};
  }

  int pos = 1;
  std::string typed = core::TRIM(start);
  if (!typed.empty()) {
    // The starting text only places the cursor; with no match it stays on the first row. pos
    // counts from 1, the vector from 0.
    if (int i = findPrefix(people, typed, byName); i >= 0) pos = i + 1;
  }
  typed.clear();

  const int nrWidth = std::max<int>(5, static_cast<int>(people.front().nr.size()));
  // Keeps the window's top between rows 1 and 12, whatever the caller asks; the window is at most
  // 11 rows deeper than that.
  const int top = std::clamp(row, 1, 12);
  const int bottom = std::min(top + 11, ui::kTitleRow - 1);
  int width = nrWidth + 44 + (marked ? 2 : 0);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const dbf::Field& fd = main->field(main->fieldPos(columns[i]));
    // A column is as wide as its data or its heading, whichever is wider, plus one place between
    // columns. A date is counted as 10 places, not by its stored length.
    width += std::max<int>(fd.type == 'D' ? 10 : fd.len, ui::shownWidth(headings[i])) + 1;
  }
  // the name column gives up to 12 places so that the extra columns fit
  const int nameWidth = 42 - std::clamp(width - 77, 0, 12);
  width -= 42 - nameWidth;
  // inside the frame of a full-screen window; wider columns pan
  const int left = std::clamp(78 - width, 1, 20), right = std::min(78, left + width);
  std::string result;
  bool chosen = false;
  bool mainMoved = false;
  {
    ui::Screen screen(*ui);
    screen.openWindow(extras.title.empty() ? ui::kStyleFrame : ui::kStyleTitled, top, left, bottom, right, extras.title,
                      ui::kSetChoice);
    ui::Browse b(*ui, top + 1, left + 1, bottom - 1, right - 1);
    b.wholeRow = true;
    // The browser asks for the size each time and shares pos, so replacing the rows needs only a
    // new pos and a refresh.
    ui::attachArray(b, [&] { return people.size(); }, pos);
    // Reads through marked, so it may be called only when several can be chosen.
    auto isMarked = [&](const std::string& nr) {
      return std::find(marked->begin(), marked->end(), nr) != marked->end();
    };
    // Needs pos to be within the list. That holds because an empty list is refused at the start,
    // after each key and on a change of group.
    auto person = [&]() -> const Person& { return people[static_cast<std::size_t>(pos - 1)]; };
    b.addColumn({"", [&] { return core::Value(person().nr); }, nrWidth, "", {}, "", ""});
    b.addColumn({"", [&] { return core::Value(person().name); }, nameWidth, "", {}, "", ""});
    if (marked)
      b.addColumn({"", [&] { return core::Value(isMarked(person().nr) ? ui::KODY_RAMEK("*") : std::string(" ")); }, 1, "",
                   {}, "", ""});
    for (std::size_t i = 0; i < columns.size(); ++i)
      b.addColumn({headings[i], [&, i] { return person().extra[i]; }, 0, "", {}, "", ""});
    // Number and name stay in view while the further columns pan.
    if (!columns.empty()) b.freeze = 2;
    // the caller's block after each move, with MAIN on the employee under the cursor
    int shown = 0;
    if (extras.moved)
      screen.idle = [&] {
        // Runs the block once per row reached: nothing happens while the cursor rests. Setting
        // shown to 0 elsewhere makes it run again for the same row.
        if (pos == shown || pos < 1 || static_cast<std::size_t>(pos) > people.size()) return;
        shown = pos;
        mainMoved = true;
        main->goTo(person().recno);
        extras.moved();
      };
    // at each key the people as MAIN holds them now (another workstation may
    // have changed them), the cursor kept on the same employee, and the
    // caller's block run again for the employee under the cursor
    screen.afterKey = [&] {
      const std::uint32_t at = person().recno;
      std::vector<Person> now = listOf(group);
      if (now.empty()) return;
      // If the employee is gone, the cursor keeps its row number, cut to the new length: row 8 of
      // a list that now has 6 becomes row 6.
      int p = std::min<int>(pos, static_cast<int>(now.size()));
      for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].recno == at) p = static_cast<int>(i) + 1;
      // Reading the rows has put MAIN back on its starting record, so the idle step must place it
      // on the employee again.
      shown = 0;
      people = std::move(now);
      pos = p;
      b.refreshAll();
    };
    ui::TypeAhead typing([&](const std::string& typed) { return findPrefix(people, typed, byName); });
    std::vector<int> typeKeys{term::key::Backspace};
    for (int k = 32; k < 256; ++k)
      if (k != 127) typeKeys.push_back(k);
    // Wraps a handler so that the list stays open after it; among the keys added with a handler,
    // only Enter ends it.
    auto go = [](auto f) {
      return [f](int k) {
        f(k);
        return ui::Next::Go;
      };
    };
    ui::KeyTable& keys = screen.keys();
    keys.add({term::key::Up, term::key::Down}, "\x18\x19", "Poruszanie", go([&](int k) { ui::OBS_OBIEKT(k, b); }))
        .quiet({term::key::PgUp, term::key::PgDn, term::key::CtrlPgUp, term::key::CtrlPgDn},
               go([&](int k) { ui::OBS_OBIEKT(k, b); }))
        .quiet(std::move(typeKeys), go([&](int k) {
                 if (typing.key(k, pos)) b.refreshAll();
               }));
    if (marked)
      keys.add({term::key::Ins}, "Ins", "Oznacz/Anuluj", go([&](int) {
        // Marks are kept by number in the sequence they were set. The cursor then moves down, so
        // repeated Ins marks neighbouring rows.
        const std::string& nr = person().nr;
        if (isMarked(nr)) marked->erase(std::find(marked->begin(), marked->end(), nr));
        else marked->push_back(nr);
        b.refreshCurrent();
        b.down();
      }));
    keys.add({term::key::Enter}, "Enter", marked ? "Potwierdzenie" : "Wybo`r", [&](int) {
          chosen = true;
          return ui::Next::Stop;
        })
        .add({term::key::F2}, "F2", "Grupa", go([&](int) {
          // The new list starts at its first row with no typed text. Marks set in the earlier
          // group are kept, so one choice can span several groups.
          if (!chooseGroup(rt, top, left, group, people, listOf)) return;
          pos = 1;
          shown = 0;
          typing.clear();
          b.refreshAll();
        }))
        .exit({term::key::Esc}, "Esc", marked ? "Rezygnacja" : "Koniec");
    screen.rowKeys = false;
    screen.marks = false;
    screen.run(&b);
  }
  // Leaving with Esc gives up the marks already set.
  if (marked && !chosen) marked->clear();
  if (chosen) {
    result = people[static_cast<std::size_t>(pos - 1)].nr;
    // Enter with nothing marked means the employee under the cursor.
    if (marked && marked->empty()) marked->push_back(result);
    main->goTo(people[static_cast<std::size_t>(pos - 1)].recno);
  } else if (mainMoved) {
    if (before) {
      main->goTo(before);
    } else {
      main->goBottom();
      main->skip();
    }
  }
  con.setLastKey(chosen ? term::key::Enter : term::key::Esc);
  return result;
}

}  // namespace

std::string WYB_PRAC(Runtime& rt, std::string_view start, int row) { return WYB_PRAC(rt, start, row, PickExtras{}); }

std::string WYB_PRAC(Runtime& rt, std::string_view start, int row, const PickExtras& extras) {
  return pickList(rt, start, row, extras, nullptr);
}

// Returns the numbers in the sequence they were marked, or none on Esc. pickList leaves MAIN on
// the last row confirmed, and the KeepPlace here undoes that.
std::vector<std::string> chooseEmployees(Runtime& rt, int row) {
  std::vector<std::string> marked;
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return marked;
  dbf::KeepPlace keep(rt.workspace(), *main);
  pickList(rt, {}, row, PickExtras{}, &marked);
  return marked;
}

// Names the fields of MAIN that follow the first main_const ones, four at most: with main_const 20
// and 23 fields these are fields 21 to 23. Without a usable main_const there are none.
std::vector<std::string> mainExtraColumns(Runtime& rt) {
  std::vector<std::string> names;
  dbf::Area* main = rt.workspace().find("MAIN");
  core::Value* n = rt.vars().find("main_const");
  if (!main || !n || !n->isNumber() || n->num() < 0) return names;
  for (int i = static_cast<int>(n->num()) + 1; i <= main->fieldCount() && names.size() < 4; ++i)
    names.push_back(main->field(i).name);
  return names;
}

// Gives 0 when the field is missing or is not of character type, so a caller can use the width as
// a test too.
int nrPseudoWidth(Runtime& rt) {
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return 0;
  const int pos = main->fieldPos("nr_pseudo");
  if (pos <= 0 || main->field(pos).type != 'C') return 0;
  return main->field(pos).len;
}

namespace {

// Table names of the multi-valued categories.
std::vector<std::string> multiValuedTables(Runtime& rt) {
  std::vector<std::string> names;
  dbf::Area* bazy = rt.workspace().find("BAZY_KD");
  bool temp = false;
  if (!bazy) {
    // The table is opened for the reading only if it was not open, and then closed again. If it
    // cannot be opened, the result is an empty list.
    if (!rt.OPEN_SET_("BAZY_KD", "S")) return names;
    bazy = rt.workspace().find("BAZY_KD");
    temp = true;
  }
  if (bazy) {
    // When the table was already open, its order and record belong to someone else and are put
    // back after the walk.
    const std::uint32_t rec = bazy->eof() ? 0 : bazy->recno();
    const int order = bazy->order();
    bazy->setOrder(0);
    for (bazy->goTop(); !bazy->eof(); bazy->skip()) {
      core::Value kod = bazy->get("kod_b");
      std::string baza = core::ALLTRIM(fieldText(*bazy, "baza"));
      // Codes above 9 with a table name count: 9 is passed over, 10 is taken.
      if (kod.isNumber() && kod.num() > 9 && !baza.empty()) names.push_back(baza);
    }
    bazy->setOrder(order);
    if (rec)
      bazy->goTo(rec);
    else
      bazy->goBottom(), bazy->skip();
  }
  if (temp) rt.CLOSE_ONLY_("BAZY_KD");
  return names;
}

}  // namespace

// Opens the tables all or none. When one fails, those opened by this call are closed again, last
// first, while tables that were open before are left alone. Only the first letter of mode is used,
// "S" when it is empty.
bool OTWARCIE_BW(Runtime& rt, std::string_view mode) {
  dbf::KeepPlace keep(rt.workspace());
  const std::string m = mode.empty() ? std::string("S") : std::string(1, mode[0]);
  std::vector<std::string> opened;
  for (const std::string& name : multiValuedTables(rt)) {
    if (rt.TEST_OPEN_(name)) continue;
    if (!rt.OPEN_SET_(name, m)) {
      for (auto it = opened.rbegin(); it != opened.rend(); ++it) rt.CLOSE_ONLY_(*it);
      return false;
    }
    opened.push_back(name);
  }
  return true;
}

void ZAKLADANIE_REL(Runtime& rt) {
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return;
  std::vector<std::string> children{"MAIN_2"};
  for (std::string& n : multiValuedTables(rt)) children.push_back(std::move(n));
  for (const std::string& name : children) {
    dbf::Area* child = rt.workspace().find(name);
    // A table that is not open, is MAIN itself or has no nr_prac is passed over without an error.
    if (!child || child == main || child->fieldPos("nr_prac") <= 0) continue;
    // The relation finds the child's record by key, so the child needs an active order; one
    // already set is kept.
    if (child->order() == 0) child->setOrder(1);
    main->setRelation(*child, "nr_prac");
  }
}

// Limits MAIN to the group in kod_sw, or to one asked for first. True means that MAIN is in the
// group's order with the limits set and stands at the top; the caller has to lift them, as
// rangeRecords does. False means no limits were set here.
bool WSKAZ_GRUPY(Runtime& rt, int row, int col, int height, bool ask) {
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return false;
  Dictionaries dict(rt);
  if (ask) {
    const std::string d = dict.POBSLOWNIK(row, col);
    if (d.empty() || static_cast<unsigned char>(d[0]) == 255) return false;
    const std::string w = dict.POBSLOWO(row + 1, col + 2, std::max(height, 3), d);
    if (core::TRIM(w).empty()) return false;
    // The answer goes through kod_sw, so groupOf below treats an asked and a remembered group
    // alike.
    rt.vars().assign("kod_sw", core::Value(w));
  }
  const std::string code = groupOf(rt);
  if (code.empty()) return false;
  const std::string column = groupColumn(rt, code);
  // The order must carry the same name as the link column; without it the group cannot be applied.
  const int order = main->orderOf(column);
  if (order <= 0) return false;
  // Taken without naming MAIN, because MAIN's new order and position are the result of this call
  // and must outlast it.
  dbf::KeepPlace keep(rt.workspace());
  rt.workspace().select(main->number());
  main->setOrder(order);
  // The same code at both ends leaves just the records of that one word.
  rt.CMXSETSCOPE(0, core::Value(code));
  rt.CMXSETSCOPE(1, core::Value(code));
  main->goTop();
  return true;
}

// Reads which divisions an operator may see and sorts the codes by the MAIN column they apply to.
// No record or an empty list gives no limits, which SPRMAINUPR takes as no restriction.
DivisionRights divisionRights(Runtime& rt, std::string_view op) {
  DivisionRights r;
  r.op = core::UPPER(core::ALLTRIM(op));
  // Opening the table can change the selected area, so the selection is saved here and restored
  // once the list has been read.
  const dbf::AreaState saved = rt.workspace().save();
  dbf::Area* a = rt.workspace().find("UPR_OPER");
  bool temp = false;
  if (!a && rt.OPEN_SET_("UPR_OPER", "S")) {
    a = rt.workspace().find("UPR_OPER");
    temp = true;
  }
  std::string list;
  if (a && a->fieldPos("dzialy") > 0 && a->fieldPos("operator") > 0) {
    const std::uint32_t rec = a->eof() ? 0 : a->recno();
    const int order = a->order();
    a->setOrder(0);
    for (a->goTop(); !a->eof(); a->skip())
      if (core::UPPER(core::ALLTRIM(fieldText(*a, "operator"))) == r.op) {
        // The first record of the operator decides; later ones are not read.
        list = fieldText(*a, "dzialy");
        break;
      }
    a->setOrder(order);
    if (rec)
      a->goTo(rec);
    else
      a->goBottom(), a->skip();
  }
  if (temp) rt.CLOSE_ONLY_("UPR_OPER");
  try {
    rt.workspace().restore(saved);
  } catch (const core::Error&) {
  }
  Dictionaries dict(rt);
  // The list is a run of three-place codes without separators. "A01A02B05" gives A01, A02 and B05;
  // an incomplete code at the end is ignored, as are codes with a blank dictionary or a blank
  // word.
  for (std::size_t i = 0; i + 3 <= list.size(); i += 3) {
    const std::string code = list.substr(i, 3);
    if (code[0] == ' ' || code.substr(1, 2) == "  ") continue;
    const std::string column = "SL_" + core::UPPER(core::ALLTRIM(dict.SKROT(code.substr(0, 1) + "  ")));
    auto it = std::find_if(r.limits.begin(), r.limits.end(),
                           [&](const DivisionRights::Dictionary& d) { return d.column == column; });
    // Codes of one dictionary are gathered under one column, where any of them will do; a code for
    // another column starts a new limit, which must be met as well.
    if (it == r.limits.end()) it = r.limits.insert(r.limits.end(), {column, {}});
    it->codes.push_back(code);
  }
  return r;
}

// Tells whether the operator may see MAIN's current employee. The rights are read again only when
// the operator's name differs from the one in the cache, so going through many employees costs one
// reading. Past the end of MAIN the answer is no.
bool SPRMAINUPR(Runtime& rt, DivisionRights& cache) {
  const std::string op = core::UPPER(core::ALLTRIM(rt.operatorName()));
  if (cache.op != op) cache = divisionRights(rt, op);
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main || main->eof()) return false;
  for (const auto& d : cache.limits) {
    // A limit on a column MAIN does not have cannot be checked, so it refuses the employee.
    if (main->fieldPos(d.column) <= 0) return false;
    // Padded to three places to compare with codes cut from the list at that width.
    const std::string v = core::PADR(fieldText(*main, d.column), 3);
    if (std::find(d.codes.begin(), d.codes.end(), v) == d.codes.end()) return false;
  }
  return true;
}

namespace {

// The form is an array of two: the operator, then the limits, each a pair of column and codes.
// rightsFrom checks for this form, so the two must change together.
core::Value rightsValue(const DivisionRights& r) {
  core::Array limits;
  for (const auto& d : r.limits) {
    core::Array codes;
    for (const auto& c : d.codes) codes.emplace_back(c);
    limits.push_back(core::Value::array({core::Value(d.column), core::Value::array(std::move(codes))}));
  }
  return core::Value::array({core::Value(r.op), core::Value::array(std::move(limits))});
}

// The rights kept in a buffer by rightsValue; an empty cache otherwise.
DivisionRights rightsFrom(const core::Value& v) {
  DivisionRights r;
  if (!v.isArray() || v.arr()->size() != 2) return r;
  const auto& a = *v.arr();
  if (!a[0].isString() || !a[1].isArray()) return r;
  for (const auto& l : *a[1].arr()) {
    // One malformed limit discards the whole buffer; dropping just that limit would widen the
    // operator's rights.
    if (!l.isArray() || l.arr()->size() != 2 || !(*l.arr())[0].isString() || !(*l.arr())[1].isArray()) return {};
    DivisionRights::Dictionary d{(*l.arr())[0].str(), {}};
    for (const auto& c : *(*l.arr())[1].arr())
      if (c.isString()) d.codes.push_back(c.str());
    r.limits.push_back(std::move(d));
  }
  // Set only after the limits have been read. A rejected buffer keeps an empty operator, and
  // SPRMAINUPR reads the rights anew when that differs from the current name.
  r.op = a[0].str();
  return r;
}

}  // namespace

// WYB_PRAC and SPRMAINUPR are registered without an access argument; the others are limited to
// programs.
void registerEmployeeFunctions(Runtime& rt) {
  using C = expr::CallContext;
  auto& r = rt.registry();
  auto num = [](C& c, std::size_t i, int def) { return c.arg(i).isNumber() ? static_cast<int>(c.arg(i).num()) : def; };
  r.add("WYB_PRAC", [&rt, num](C& c) {
    std::string start = c.text(0);
    return core::Value(WYB_PRAC(rt, start, num(c, 1, 5)));
  });
  r.add("WSKAZ_GRUPY", [&rt, num](C& c) {
    const bool ask = c.arg(3).isLogical() && c.arg(3).logical();
    return core::Value(WSKAZ_GRUPY(rt, num(c, 0, 10), num(c, 1, 10), num(c, 2, 3), ask));
  }, expr::Access::ProgramOnly);
  r.add("OTWARCIE_BW", [&rt](C& c) {
    return core::Value(OTWARCIE_BW(rt, c.text(0, "S")));
  }, expr::Access::ProgramOnly);
  r.add("ZAKLADANIE_REL", [&rt](C&) { ZAKLADANIE_REL(rt); return core::Value(); }, expr::Access::ProgramOnly);
  r.add("SPRMAINUPR", [&rt](C& c) {
    DivisionRights cache = rightsFrom(c.arg(0));
    const bool ok = SPRMAINUPR(rt, cache);
    // The rights go back into the caller's variable, so passing it by reference again spares the
    // next call the reading.
    if (c.byRef(0)) c.ref(0) = rightsValue(cache);
    return core::Value(ok);
  });
}

}  // namespace suite
