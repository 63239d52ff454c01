// The suite's dictionaries.
#include "suite/dictionaries.hpp"
#include "fields.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/registry.hpp"
#include "suite/company.hpp"
#include "suite/printer_codes.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"

namespace suite {

namespace {

const char* kindField(WordText k) {
  switch (k) {
    case WordText::Description: return "mnemo";
    case WordText::ZusCode: return "kod_kedu";
    case WordText::Short: return "skrot";
    case WordText::Name: break;
  }
  return "nazwa";
}

// Takes a number or the first character of a text, "3" and "3 x" both giving 3. Anything outside 1
// to 4, or of another type, means Name.
WordText kindOf(const core::Value& v) {
  int k = 1;
  if (v.isNumber())
    k = static_cast<int>(v.num());
  else if (v.isString() && !core::ALLTRIM(v.str()).empty())
    k = core::ALLTRIM(v.str())[0] - '0';
  return k >= 1 && k <= 4 ? static_cast<WordText>(k) : WordText::Name;
}

// The three-character code: the letter of a one-letter dictionary name gets
// two blanks.
std::string codeKey(std::string_view code) { return core::PADR(code, 3); }

}  // namespace

// Reads four bytes as a signed number, lowest byte first: E8 03 00 00 is 232 + 3 * 256 = 1000.
// Missing bytes count as 0 and those past the fourth are ignored. The step through unsigned char
// keeps a byte above 127 from spreading its sign over the higher bits.
std::int32_t wartValue(std::string_view bytes) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
    u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

Dictionaries::Dictionaries(Runtime& rt) : rt_(rt) {}

Dictionaries::~Dictionaries() {
  // last opened, first closed
  while (!opened_.empty()) opened_.pop_back();
}

// Gives the open area of a table, opening it when needed. A table found open belongs to the caller
// and stays open; one opened here is kept in opened_ and closed with this object, so the reference
// must not be used after that.
dbf::Area& Dictionaries::table(std::string_view name) {
  const CatalogueEntry* e = rt_.catalogue().find(name);
  // Copied, since the entry belongs to the catalogue and may be replaced when that reads its files
  // again.
  std::string alias = e ? e->alias : std::string(name);
  if (dbf::Area* a = rt_.workspace().find(alias)) return *a;
  const int sel = rt_.workspace().selected();
  auto set = std::make_unique<TableSet>(rt_, name, "S");
  if (!*set) throw core::IoError("open", std::string(name) + ": cannot open");
  opened_.push_back(std::move(set));
  dbf::Area* a = rt_.workspace().find(alias);
  // Restored before the check, so that the caller's selection holds also when the next line
  // throws.
  rt_.workspace().select(sel);
  if (!a) throw core::IoError("open", std::string(name) + ": cannot open");
  return *a;
}

int Dictionaries::fieldWidth(std::string_view field) {
  dbf::Area& sl = table("SLOWNIK");
  int pos = sl.fieldPos(field);
  // Field positions count from 1; an unknown field has width 0.
  return pos > 0 ? sl.field(pos).len : 0;
}

// Fetches one field of the word with this code. False, with `out` untouched, when the code is
// blank or not found.
bool Dictionaries::lookup(std::string_view code, std::string_view field, std::string& out) {
  dbf::Area& sl = table("SLOWNIK");
  if (core::TRIM(code).empty()) return false;
  // Taken before the order and the record change, so that a lookup does not move a table the
  // caller is working through.
  dbf::KeepPlace keep(sl);
  sl.setOrder(1);
  if (!sl.seek(core::Value(codeKey(code)))) return false;
  out = fieldText(sl, field);
  return true;
}

std::string Dictionaries::SKROT(std::string_view code) {
  std::string s;
  // An unknown code gives blanks of the field's full width, not "", so printed and displayed
  // columns keep their places. NAZWA does the same.
  return lookup(code, "skrot", s) ? s : std::string(static_cast<std::size_t>(fieldWidth("skrot")), ' ');
}

std::string Dictionaries::NAZWA(std::string_view code) {
  std::string s;
  return lookup(code, "nazwa", s) ? s : std::string(static_cast<std::size_t>(fieldWidth("nazwa")), ' ');
}

std::string Dictionaries::NAZ_ZAS(std::string_view code, bool full) {
  std::string skrot, nazwa;
  const std::size_t ws = static_cast<std::size_t>(fieldWidth("skrot"));
  const std::size_t wn = static_cast<std::size_t>(fieldWidth("nazwa"));
  if (!lookup(code, "skrot", skrot) || !lookup(code, "nazwa", nazwa))
    return std::string(full ? ws + 3 + wn : wn, ' ');
  // the columns as shown: a Polish letter is one place
  nazwa = ROWNAJ_L(nazwa, static_cast<long>(wn));
  return full ? ROWNAJ_L(skrot, static_cast<long>(ws)) + " - " + nazwa : nazwa;
}

std::string Dictionaries::SLOW_OPIS(std::string_view code, WordText kind, long width) {
  const char* f = kindField(kind);
  // Zero or a negative width asks for the field's own width; an unknown code then gives that many
  // blanks.
  if (width <= 0) width = fieldWidth(f);
  std::string s;
  if (!lookup(code, f, s)) s.clear();
  return ROWNAJ_L(s, width);
}

// The width comes as text in three places: 40 gives " 40".
std::string Dictionaries::SLOW_DLUGOSC(WordText kind) { return core::PADL(std::to_string(fieldWidth(kindField(kind))), 3); }

std::string Dictionaries::DAJ_SL_KAL(std::string_view code, bool /*word*/, bool name) {
  const std::string key = codeKey(code);
  return name ? NAZWA(key) : SKROT(key);
}

bool Dictionaries::CZY_OBEC(std::string_view code) {
  if (code.empty()) return false;
  dbf::Area& kn = table("KODY_NO");
  dbf::KeepPlace keep(kn);
  kn.setOrder(1);
  // Only the first character of the code is looked up. An unknown code, or a field that is not
  // logical, counts as false.
  if (!kn.seek(core::Value(std::string(1, code[0])))) return false;
  core::Value v = kn.get("czy_ob");
  return v.isLogical() && v.logical();
}

// Goes from the variable symbol_eta to the MAIN field named SL_ plus its value, from that field's
// code to the dictionary word, and from there to the word's number. A break anywhere on this path
// gives 1.
double Dictionaries::WYM_ETAT() {
  core::Value* sym = rt_.vars().find("symbol_eta");
  if (!sym || !sym->isString() || core::ALLTRIM(sym->str()).empty()) return 1;
  // MAIN is only looked for, not opened: the record that counts is the one the caller stands on.
  dbf::Area* main = rt_.workspace().find("MAIN");
  if (!main || main->eof()) return 1;
  const int pos = main->fieldPos("SL_" + core::ALLTRIM(sym->str()));
  if (pos <= 0) return 1;
  core::Value code = main->get(pos);
  std::string wart;
  if (!code.isString() || !lookup(code.str(), "wart", wart)) return 1;
  // The number is kept in thousandths: 750 gives 0.75.
  return wartValue(wart) / 1000.0;
}

namespace {

struct Row {
  std::string code;
  std::string text;
  std::uint32_t recno;
};

// "name-label" items of a caller's status text.
std::vector<std::pair<std::string, std::string>> statusItems(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  // "F5-Edit, Esc-Back" gives F5 with Edit and Esc with Back. Items without a dash are dropped.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = core::ALLTRIM(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // The search starts at the second character, so a dash can itself be the key's name: "--Less"
    // gives "-" with "Less".
    const std::size_t dash = item.find('-', 1);
    if (dash != std::string::npos) out.emplace_back(core::ALLTRIM(item.substr(0, dash)), core::ALLTRIM(item.substr(dash + 1)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The keys of the pick list. A caller's status text gives the labels of
// Enter and Esc and names function keys it has bound (SETKEY); the key
// table lists those that act.
void pickKeys(ui::KeyTable& keys, ui::Browse& b, int& pos, const std::vector<std::string>& items,
              std::string_view status, int& chosen) {
  // The handlers added below keep references to b, pos, items and chosen, so these must live until
  // the screen has finished running; in pick() they are its locals.
  term::Console& con = b.ui().console();
  std::string enter = "Wybo`r", esc = "Rezygnacja";
  struct Bound {
    int code;
    std::string name, label;
  };
  std::vector<Bound> bound;
  auto digits = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; });
  };
  for (const auto& [name, label] : statusItems(status)) {
    if (name == "Enter") enter = label;
    else if (name == "Esc") esc = label;
    else if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && digits(name.substr(1))) {
      const int n = std::stoi(name.substr(1));
      // A key named in the status text but without a handler is left out, so the key table shows
      // no key that does nothing. F13 and above are dropped too.
      if (n >= 1 && n <= 12 && !con.keyHandler(term::key::F(n)).isNil()) bound.push_back({term::key::F(n), name, label});
    }
  }
  auto move = [&b](int k) {
    ui::OBS_OBIEKT(k, b);
    return ui::Next::Go;
  };
  // With a status text of the caller's own the arrows still work but are not listed.
  if (status.empty()) keys.add({term::key::Up, term::key::Down}, "\x18\x19", "Poruszanie", move);
  else keys.quiet({term::key::Up, term::key::Down}, move);
  keys.quiet({term::key::PgDn, term::key::PgUp, term::key::CtrlPgDn, term::key::CtrlPgUp}, move);
  // a letter: the next row starting with it
  std::vector<int> letters;
  for (int k = 33; k <= 255; ++k) letters.push_back(k);
  keys.quiet(std::move(letters), [&b, &pos, &items](int k) {
    pos = ui::SZUK_ACHOICE(items, pos, k);
    b.refreshAll();
    return ui::Next::Go;
  });
  keys.add({term::key::Enter}, "Enter", enter, [&chosen, &pos](int) {
    // Stored as an index from 0; Esc leaves the -1 that pick() started with.
    chosen = pos - 1;
    return ui::Next::Stop;
  });
  for (const Bound& f : bound) {
    keys.add({f.code}, f.name, f.label, [&con, &b](int k) {
      con.runKeyHandler(k, {"ACHOICE", 0, "", {}});
      // The handler may have drawn over the list or changed what it shows.
      b.refreshAll();
      return ui::Next::Go;
    });
  }
  keys.exit({term::key::Esc}, "Esc", esc);
}

// Shows rows in a framed window, the caller's status text naming its keys
// (see pickKeys); the chosen row or -1.
int pick(ui::Ui& ui, int row, int col, int height, const std::vector<Row>& rows, int first, std::string_view status = {}) {
  std::vector<std::string> items;
  long width = 0;
  for (const auto& r : rows) width = std::max(width, static_cast<long>(core::displayWidth(r.text)));
  // All rows are padded to the widest one, measured in places on the screen.
  for (const auto& r : rows) items.push_back(ROWNAJ_L(r.text, width));
  // No taller than the list: height 10 with 3 rows becomes 3, and from row 5 the frame then ends
  // at row 9.
  height = std::max(1, std::min<int>(height, static_cast<int>(rows.size())));
  const int bottom = std::min(row + height + 1, ui::kStatusRow - 1);
  const int right = std::min<int>(col + static_cast<int>(width) + 1, 79);
  ui::Screen screen(ui);
  screen.openWindow(ui::kStyleFrame, row, col, bottom, right, "", ui::kSetChoice);
  screen.useColours(ui::kSetChoice);
  // The list must not be empty, or the clamp's upper limit would lie below its lower one; both
  // callers return earlier in that case.
  int pos = std::clamp(first + 1, 1, static_cast<int>(items.size()));
  ui::Browse b(ui, row + 1, col + 1, bottom - 1, right - 1);
  ui::Column c;
  c.width = static_cast<int>(width);
  c.block = [&items, &pos] { return core::Value(items[static_cast<std::size_t>(pos - 1)]); };
  b.addColumn(c);
  // The starting row is put back after attachArray, which is given pos and may change it.
  const int start = pos;
  ui::attachArray(b, [&items] { return items.size(); }, pos);
  pos = start;
  int chosen = -1;
  pickKeys(screen.keys(), b, pos, items, status, chosen);
  screen.rowKeys = false;
  screen.columnKeys = false;
  screen.marks = false;
  screen.run(&b);
  return chosen;
}

}  // namespace

std::string Dictionaries::POBSLOWO(int row, int col, int height, std::string_view dict, std::string_view current,
                                  std::string_view status) {
  // Lists the words of one dictionary and returns the chosen code, or "" without a choice. After a
  // choice the table stands on the chosen record; otherwise it returns to where it was.
  dbf::Area& sl = table("SLOWNIK");
  if (!rt_.ui() || dict.empty() || dict[0] == ' ') return {};
  const char letter = dict[0];
  dbf::KeepPlace keep(sl);
  const std::uint32_t standing = sl.eof() ? 0 : sl.recno();
  std::vector<Row> rows;
  int first = -1, atStanding = 0;
  const long skrotWidth = fieldWidth("skrot");
  sl.setOrder(1);
  // The soft seek stops at the first code with this letter, or at the next one when there is none;
  // the check of the letter in the loop then ends it with no rows.
  sl.seek(core::Value(std::string(1, letter)), dbf::SeekMode::Soft);
  const std::string cur = core::TRIM(current);
  for (; !sl.eof(); sl.skip()) {
    std::string kod = fieldText(sl, "kod");
    if (kod.empty() || kod[0] != letter) break;
    // A letter followed by two blanks is the heading of the dictionary itself: "B  " is passed
    // over, "B01" is listed.
    if (kod.size() < 3 || kod.substr(1, 2) == "  ") continue;
    std::string skrot = fieldText(sl, "skrot");
    // `current` may be a code or a short name; the first row that matches wins.
    if (!cur.empty() && first < 0 && (core::TRIM(kod) == cur || core::TRIM(skrot) == cur))
      first = static_cast<int>(rows.size());
    if (sl.recno() == standing) atStanding = static_cast<int>(rows.size());
    rows.push_back({kod, ROWNAJ_L(skrot, skrotWidth) + " - " + fieldText(sl, "nazwa"), sl.recno()});
  }
  if (rows.empty()) return {};
  // The bar starts on the row of `current`, failing that on the record the table stood at, failing
  // that on the first row.
  int chosen = pick(*rt_.ui(), row, col, height, rows, first >= 0 ? first : atStanding, status);
  if (chosen < 0) return {};
  // Without the release, keep would take the table back from the chosen record on return.
  keep.release();
  sl.goTo(rows[static_cast<std::size_t>(chosen)].recno);
  return rows[static_cast<std::size_t>(chosen)].code;
}

std::string Dictionaries::dictionaryName(std::string_view shortName) {
  dbf::Area& sl = table("SLOWNIK");
  const std::string want = core::UPPER(core::ALLTRIM(shortName));
  if (want.empty()) return {};
  dbf::KeepPlace keep(sl);
  sl.setOrder(1);
  // Walks the whole table looking only at dictionary headings, the rows that POBSLOWO passes over,
  // and compares short names without regard to case.
  for (sl.goTop(); !sl.eof(); sl.skip()) {
    const std::string kod = fieldText(sl, "kod");
    if (kod.size() < 3 || kod[0] == ' ' || kod.substr(1, 2) != "  ") continue;
    if (core::UPPER(core::ALLTRIM(fieldText(sl, "skrot"))) == want) return core::ALLTRIM(fieldText(sl, "nazwa"));
  }
  return {};
}

// Like POBSLOWO, but lists the dictionaries themselves. The code returned is the letter with its
// two blanks, and only the first character of `current` is compared.
std::string Dictionaries::POBSLOWNIK(int row, int col, std::string_view current, std::string_view status) {
  dbf::Area& sl = table("SLOWNIK");
  if (!rt_.ui()) return {};
  dbf::KeepPlace keep(sl);
  std::vector<Row> rows;
  int first = 0;
  const long skrotWidth = fieldWidth("skrot");
  sl.setOrder(1);
  for (sl.goTop(); !sl.eof(); sl.skip()) {
    std::string kod = fieldText(sl, "kod");
    if (kod.size() < 3 || kod[0] == ' ' || kod.substr(1, 2) != "  ") continue;
    if (!current.empty() && current[0] == kod[0]) first = static_cast<int>(rows.size());
    rows.push_back({kod, ROWNAJ_L(fieldText(sl, "skrot"), skrotWidth) + " - " + fieldText(sl, "nazwa"), sl.recno()});
  }
  if (rows.empty()) return {};
  int chosen = pick(*rt_.ui(), row, col, 10, rows, first, status);
  if (chosen < 0) return {};
  keep.release();
  sl.goTo(rows[static_cast<std::size_t>(chosen)].recno);
  return rows[static_cast<std::size_t>(chosen)].code;
}

// Moves row by n within first..last and returns the distance really moved: from row 3 of 10, n =
// 20 gives row 10 and returns 7. A row outside the range is first brought to its nearest end, and
// that step is not counted: row 15 of 10 with n = -2 gives 8 and returns -2. An empty range
// returns 0 and leaves row alone.
long PRZESUNIECIE(long n, long& row, long last, long first) {
  if (last < first) return 0;
  const long from = std::clamp(row, first, last);
  const long to = std::clamp(from + n, first, last);
  row = to;
  return to - from;
}

void registerDictionaryFunctions(Runtime& rt) {
  using C = expr::CallContext;
  // an object per call: what a call opens is closed when it returns
  auto flag = [](C& c, std::size_t i, bool def) { return c.arg(i).isLogical() ? c.arg(i).logical() : def; };
  // A missing or non-numeric argument becomes 0, which SLOW_OPIS takes as a request for the
  // field's own width.
  auto num = [](C& c, std::size_t i) { return c.arg(i).isNumber() ? static_cast<int>(c.arg(i).num()) : 0; };
  auto& r = rt.registry();
  r.add("SKROT", [&rt](C& c) { return core::Value(Dictionaries(rt).SKROT(c.text(0))); }, expr::Access::Stored);
  r.add("NAZWA", [&rt](C& c) { return core::Value(Dictionaries(rt).NAZWA(c.text(0))); }, expr::Access::Stored);
  r.add("NAZ_ZAS", [&rt, flag](C& c) { return core::Value(Dictionaries(rt).NAZ_ZAS(c.text(0), flag(c, 1, true))); },
        expr::Access::Stored);
  r.add("SLOW_OPIS", [&rt, num](C& c) {
    return core::Value(Dictionaries(rt).SLOW_OPIS(c.text(0), kindOf(c.arg(1)), num(c, 2)));
  }, expr::Access::Stored);
  r.add("SLOW_DLUGOSC", [&rt](C& c) { return core::Value(Dictionaries(rt).SLOW_DLUGOSC(kindOf(c.arg(1)))); },
        expr::Access::Stored);
  r.add("DAJ_SL_KAL", [&rt, flag](C& c) {
    return core::Value(Dictionaries(rt).DAJ_SL_KAL(c.text(0), flag(c, 1, false), flag(c, 2, false)));
  }, expr::Access::Stored);
  r.add("CZY_OBEC", [&rt](C& c) { return core::Value(Dictionaries(rt).CZY_OBEC(c.text(0))); }, expr::Access::Stored);
  r.add("WYM_ETAT", [&rt](C&) { return core::Value(Dictionaries(rt).WYM_ETAT()); }, expr::Access::Stored);
  // The chosen record stays current only if the caller already had the table open; otherwise it
  // closes with the temporary object.
  r.add("POBSLOWO", [&rt, num](C& c) {
    return core::Value(Dictionaries(rt).POBSLOWO(num(c, 0), num(c, 1), num(c, 2), c.text(3), c.text(5)));
  });
  r.add("POBSLOWNIK", [&rt, num](C& c) {
    return core::Value(Dictionaries(rt).POBSLOWNIK(num(c, 0), num(c, 1), c.text(2), c.text(4)));
  });
  r.add("PRZESUNIECIE", [](C& c) {
    // Without a last row the range is 0 down to 1, thus empty, and the call returns 0.
    auto whole = [&](std::size_t i, long def) { return c.arg(i).isNumber() ? static_cast<long>(c.arg(i).num()) : def; };
    long row = whole(1, 1);
    const long moved = PRZESUNIECIE(whole(0, 0), row, whole(2, 0), whole(3, 1));
    // The new row can go back only into a variable passed by reference; otherwise the caller gets
    // just the distance.
    if (c.byRef(1)) c.ref(1) = core::Value(row);
    return core::Value(moved);
  }, expr::Access::Stored);
  r.add("PRZYP_KODY", [&rt](C&) { PRZYP_KODY(rt.vars()); return core::Value(); }, expr::Access::ProgramOnly);
}

}  // namespace suite
