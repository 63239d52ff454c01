// The dictionary editor.
#include "suite/dictionary_editor.hpp"
#include "fields.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/read.hpp"
#include "ui/guards.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace suite {

namespace {

// Lets an operator pick a dictionary held in SLOWNIK and add, change or delete its words. MODISLOW
// loops over the picked dictionaries, editWords shows a copied list of one dictionary's words, and
// wordForm collects one word at a time. Writes go through addWord, changeWord and deleteWord,
// which answer with a WordResult that the screens turn into a message. These functions share one
// SLOWNIK work area and move its record pointer, so a record number has to be saved before any
// further lookup. The list is a copy and is read again after keys and writes.
constexpr const char* kWartRange = "Wartos`c` musi byc` liczba` od -2147483648 do 2147483647 !";
// The same wording as wordMessage gives for BadCode, so the form and the write refuse a blank code
// alike; change both together.
constexpr const char* kBlankCode = "Kod sl`owa nie mox`e byc` pusty !";

// SLOWNIK's work area, opened shared when it is not open (the selected area
// stays as it was).
dbf::Area& slownik(Runtime& rt) {
  const CatalogueEntry* e = rt.catalogue().find("SLOWNIK");
  // Without a catalogue entry the table name itself serves as the alias.
  const std::string alias = e ? e->alias : std::string("SLOWNIK");
  if (dbf::Area* a = rt.workspace().find(alias)) return *a;
  // Opening may select another area, so the caller's choice is put back before the result is
  // looked at, on failure too.
  const int sel = rt.workspace().selected();
  const bool ok = rt.OPEN_SET_("SLOWNIK", "S");
  rt.workspace().setSelected(sel);
  dbf::Area* a = ok ? rt.workspace().find(alias) : nullptr;
  if (!a) throw core::IoError("open", "SLOWNIK: cannot open");
  return *a;
}

// A row is keyed by the dictionary's letter and a code padded to two characters: letter A with
// code "7" gives "A7 ". The code of two blanks, "A  ", is the row of the dictionary itself, which
// is why a word may not have a blank code.
std::string key(char letter, std::string_view code) { return std::string(1, letter) + core::PADR(code, 2); }

bool blankCode(std::string_view code) { return core::TRIM(code).empty(); }

// Seeks the row of the key in the code order; false (at the end) when absent.
bool seekRow(dbf::Area& sl, const std::string& k) {
  sl.setOrder(1);
  // The hit is confirmed against the whole key, so a seek that stops on a row with another kod
  // does not count as found. The pointer is moved either way.
  return sl.seek(core::Value(k)) && fieldText(sl, "kod") == k;
}

// The suite semaphore for one write.
class Semaphore {
public:
  // Taking it can fail, so a caller has to test held() before writing; the destructor gives back
  // only what was really taken.
  explicit Semaphore(Runtime& rt) : rt_(rt), held_(rt.SEMAF_T(false)) {}
  ~Semaphore() {
    if (held_) rt_.SEMAF_F();
  }
  // A copy would release the same semaphore a second time.
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  bool held() const { return held_; }

private:
  Runtime& rt_;
  bool held_;
};

// Fills the current record, so the caller must have appended or locked it first.
void putWord(dbf::Area& sl, char letter, const Word& w) {
  auto put = [&](std::string_view f, core::Value v) {
    // A column the table does not have is passed over, so a table with fewer fields still takes
    // the rest of the word.
    if (sl.fieldPos(f) > 0) sl.put(f, v);
  };
  put("kod", core::Value(key(letter, w.code)));
  put("skrot", core::Value(w.skrot));
  put("nazwa", core::Value(w.nazwa));
  put("mnemo", core::Value(w.mnemo));
  put("kod_kedu", core::Value(w.kodKedu));
  put("wart", core::Value(wartBytes(w.wart)));
}

// Locks the record in a shared table; true when it may be written.
bool lockRecord(Runtime& rt, dbf::Area& sl, std::uint32_t recno) {
  // An exclusively opened table has no other users, so no record lock is needed.
  if (sl.table().exclusive()) return true;
  const int sel = rt.workspace().selected();
  // REC_LOCK_ is given a record number but no area, so SLOWNIK is selected around the call and the
  // former area restored after it.
  rt.workspace().select(sl.number());
  const bool ok = rt.REC_LOCK_(recno);
  rt.workspace().setSelected(sel);
  return ok;
}

// The word's record lock, given back on every way out; a change of the word
// not written is given up first.
struct HeldWord {
  dbf::Area& sl;
  std::uint32_t recno;
  ~HeldWord() { sl.release(recno); }
};

// Whether an employee's link column of the dictionary holds the word.
bool wordInUse(Runtime& rt, char letter, const std::string& k) {
  Dictionaries dict(rt);
  // The link column is named after the abbreviation in the dictionary's own row: "stan" gives
  // "SL_STAN". A blank abbreviation leaves the bare "SL_", which names no column, and the word
  // then counts as unused.
  const std::string column = "SL_" + core::UPPER(core::ALLTRIM(dict.SKROT(std::string(1, letter) + "  ")));
  if (column == "SL_") return false;
  const int sel = rt.workspace().selected();
  dbf::Area* main = rt.workspace().find("MAIN");
  // Remembers that MAIN was opened here, so that it is closed again at the end; a MAIN that was
  // already open stays open.
  bool temp = false;
  if (!main) {
    if (!rt.BASE_EXIST_("MAIN") || !rt.OPEN_SET_("MAIN", "S")) {
      rt.workspace().setSelected(sel);
      return false;
    }
    main = rt.workspace().find("MAIN");
    temp = true;
  }
  bool used = false;
  if (main && main->fieldPos(column) > 0) {
    // Record 0 stands for a pointer at the end of the table, which has no record to return to; it
    // is restored below by going to the last row and skipping past it.
    const dbf::AreaState saved{main->number(), main->order(), main->eof() ? 0 : main->recno()};
    // With an index on the column one seek answers the question. Otherwise the rows are read in
    // natural order until the first match.
    const int tag = main->orderOf(column);
    if (tag > 0) {
      main->setOrder(tag);
      used = main->seek(core::Value(k));
    } else {
      main->setOrder(0);
      for (main->goTop(); !main->eof() && !used; main->skip()) used = fieldText(*main, column) == k;
    }
    main->setOrder(saved.order);
    if (saved.recno)
      main->goTo(saved.recno);
    else
      main->goBottom(), main->skip();
  }
  if (temp) rt.CLOSE_ONLY_("MAIN");
  rt.workspace().setSelected(sel);
  return used;
}

}  // namespace

std::string wordMessage(WordResult r) {
  switch (r) {
    // Done has no text; callers test for it before showing a message.
    case WordResult::Done: return {};
    case WordResult::BadCode: return "Kod sl`owa nie mox`e byc` pusty !";
    case WordResult::NoSkrot: return "Skro`t sl`owa nie mox`e byc` pusty !";
    case WordResult::Duplicate: return "Sl`owo o tym kodzie jux` istnieje w sl`owniku !";
    case WordResult::Missing: return "Brak sl`owa o tym kodzie !";
    case WordResult::InUse: return "Sl`owo jest przypisane pracownikom - nie mox`na go usuna`c` !";
    case WordResult::Locked: return "Sl`ownik jest zaje`ty przez inne stanowisko - spro`buj po`z`niej !";
  }
  return {};
}

// Stores the number as four bytes, lowest first, the form the wart field keeps: 258 becomes 02 01
// 00 00 and -2 becomes FE FF FF FF. Going through the unsigned type makes the shifts well defined
// for negative values.
std::string wartBytes(std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  std::string b(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return b;
}

// On false, for a blank code or an absent row, out is left untouched. On true SLOWNIK stands on
// the word's row.
bool readWord(Runtime& rt, char letter, std::string_view code, Word& out) {
  dbf::Area& sl = slownik(rt);
  if (blankCode(code) || !seekRow(sl, key(letter, code))) return false;
  out.code = core::PADR(code, 2);
  out.skrot = fieldText(sl, "skrot");
  out.nazwa = fieldText(sl, "nazwa");
  out.mnemo = fieldText(sl, "mnemo");
  out.kodKedu = fieldText(sl, "kod_kedu");
  out.wart = wartValue(fieldText(sl, "wart"));
  return true;
}

WordResult addWord(Runtime& rt, char letter, const Word& w) {
  dbf::Area& sl = slownik(rt);
  // The dictionary's own row must exist, otherwise the new word would belong to no dictionary;
  // that case is answered with BadCode too.
  if (blankCode(w.code) || !seekRow(sl, key(letter, "  "))) return WordResult::BadCode;
  if (core::TRIM(w.skrot).empty()) return WordResult::NoSkrot;
  Semaphore sem(rt);
  if (!sem.held()) return WordResult::Locked;
  // Looked up only once the semaphore is held, so two stations that both take it cannot each find
  // the code free and append it twice.
  if (seekRow(sl, key(letter, w.code))) return WordResult::Duplicate;
  sl.appendRecord([&] { putWord(sl, letter, w); });
  return WordResult::Done;
}

WordResult changeWord(Runtime& rt, char letter, std::string_view oldCode, const Word& w) {
  dbf::Area& sl = slownik(rt);
  if (blankCode(w.code) || blankCode(oldCode)) return WordResult::BadCode;
  if (core::TRIM(w.skrot).empty()) return WordResult::NoSkrot;
  Semaphore sem(rt);
  if (!sem.held()) return WordResult::Locked;
  if (!seekRow(sl, key(letter, oldCode))) return WordResult::Missing;
  const std::uint32_t rec = sl.recno();
  // An unchanged code skips the lookup, which would find the word itself. Both sides are padded,
  // so "1" and "1 " count as the same code.
  if (key(letter, w.code) != key(letter, oldCode) && seekRow(sl, key(letter, w.code))) return WordResult::Duplicate;
  // The duplicate lookup has moved the pointer, so the record being changed is made current again
  // before it is locked and written.
  sl.goTo(rec);
  if (!lockRecord(rt, sl, rec)) return WordResult::Locked;
  // Declared after the semaphore and therefore destroyed first: the record is released while the
  // semaphore is still held.
  const HeldWord held{sl, rec};
  putWord(sl, letter, w);
  sl.save();
  return WordResult::Done;
}

WordResult deleteWord(Runtime& rt, char letter, std::string_view code) {
  dbf::Area& sl = slownik(rt);
  if (blankCode(code)) return WordResult::BadCode;
  const std::string k = key(letter, code);
  Semaphore sem(rt);
  if (!sem.held()) return WordResult::Locked;
  if (!seekRow(sl, k)) return WordResult::Missing;
  const std::uint32_t rec = sl.recno();
  // Asked under the semaphore and before the record is locked, so a word in use is refused without
  // touching its record.
  if (wordInUse(rt, letter, k)) return WordResult::InUse;
  // The position is set from the saved number rather than trusted to have survived the check.
  sl.goTo(rec);
  if (!lockRecord(rt, sl, rec)) return WordResult::Locked;
  {
    // The inner block ends the record lock right after the deletion, before the pointer is
    // refreshed.
    const HeldWord held{sl, rec};
    sl.deleteRecord();
  }
  sl.skip(0);
  return WordResult::Done;
}

namespace {

struct Row {
  std::string code;
  std::string skrot, nazwa;
  std::int32_t wart;
};

// Collects the words in code order. For letter A the soft seek lands on the first key not below
// "A"; "A  " is skipped as the dictionary's own row, "A1 " is taken as code "1 ", and "B  " ends
// the loop.
std::vector<Row> wordsOf(dbf::Area& sl, char letter) {
  std::vector<Row> rows;
  sl.setOrder(1);
  sl.seek(core::Value(std::string(1, letter)), dbf::SeekMode::Soft);
  for (; !sl.eof(); sl.skip()) {
    const std::string kod = fieldText(sl, "kod");
    if (kod.empty() || kod[0] != letter) break;
    if (kod.size() < 3 || kod.substr(1, 2) == "  ") continue;
    rows.push_back({kod.substr(1, 2), fieldText(sl, "skrot"), fieldText(sl, "nazwa"), wartValue(fieldText(sl, "wart"))});
  }
  return rows;
}

// The default width serves when the table lacks the field, which putWord then does not write.
int fieldWidth(dbf::Area& sl, std::string_view f, int def) {
  const int pos = sl.fieldPos(f);
  return pos > 0 ? sl.field(pos).len : def;
}

// The field of the word's form a refusal concerns: the form reopens on it.
int refusedField(WordResult r) { return r == WordResult::NoSkrot ? 1 : 0; }

// The entry form of a word, from the field `start`; false when the operator
// gave up.
bool wordForm(Runtime& rt, char letter, Word& w, bool adding, std::string_view oldCode, int start = 0) {
  ui::Ui& ui = *rt.ui();
  dbf::Area& sl = slownik(rt);
  const int top = 8, left = 14, bottom = 16, right = 66;
  ui::Screen form(ui);
  ui::ScopedWindow win(ui, ui::kStyleDialog, top, left, bottom, right, adding ? "Dopisanie sl`owa" : "Zmiana sl`owa",
                       ui::kSetDialog);
  ui::ScopedColourSet colours(ui, ui::kSetDialog);
  // Each text is padded to its field's width, and the pictures below take their length from it, so
  // the operator cannot type more than the field holds. The edits go into these values; w changes
  // only when the form is accepted.
  core::Value code(core::PADR(w.code, 2)), skrot(core::PADR(w.skrot, static_cast<std::size_t>(fieldWidth(sl, "skrot", 7)))),
      nazwa(core::PADR(w.nazwa, static_cast<std::size_t>(fieldWidth(sl, "nazwa", 14)))),
      mnemo(core::PADR(w.mnemo, static_cast<std::size_t>(fieldWidth(sl, "mnemo", 20)))),
      kedu(core::PADR(w.kodKedu, static_cast<std::size_t>(fieldWidth(sl, "kod_kedu", 12)))), wart(static_cast<double>(w.wart));
  struct Line {
    const char* label;
    const char* name;
    // Points at one of the values above, which must live until the reader has finished.
    core::Value* v;
    std::string picture;
  };
  // The order is relied on elsewhere: list[0] gets the code check, list[5] the range check, and
  // refusedField returns positions in it.
  const std::vector<Line> lines = {
      {"Kod sl`owa:", "KOD", &code, "XX"},
      {"Skro`t:", "SKROT", &skrot, std::string(core::PADR("", skrot.str().size(), 'X'))},
      {"Nazwa:", "NAZWA", &nazwa, std::string(nazwa.str().size(), 'X')},
      {"Opis:", "MNEMO", &mnemo, std::string(mnemo.str().size(), 'X')},
      {"Kod ZUS:", "KOD_KEDU", &kedu, std::string(kedu.str().size(), 'X')},
      {"Wartos`c`:", "WART", &wart, "9999999999"},
  };
  ui::Reader reader(ui, ui::compilerFor(rt.context()));
  // the reader takes the keys; the table names them, the keys that end the
  // form and store the word among them
  const auto byReader = [](int) { return ui::Next::Go; };
  form.keys()
      .add({term::key::Enter}, "Enter", "Dalej", byReader)
      .add({term::key::CtrlW, term::key::PgDn, term::key::PgUp}, "Ctrl_W/PgDn/PgUp", "Zapis", byReader)
      .add({term::key::Ins}, "Ins", "Tryb wstawiania",
           [&reader](int) {
             reader.setInsertMode(!reader.insertMode());
             return ui::Next::Go;
           })
      .exit({term::key::Esc}, "Esc", "Rezygnacja");
  form.showStatus();
  ui::GetList list;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = top + 1 + static_cast<int>(i);
    ui.say(row, left + 2, lines[i].label, ui.color(ui::kSetDialog, 1));
    core::Value* v = lines[i].v;
    list.push_back(ui::Get::accessor(
        lines[i].name, [v] { return *v; }, [v](const core::Value& x) { *v = x; }, row, left + 14, lines[i].picture));
  }
  // the value: what the four bytes of wart can hold
  list[5].valid = ui::Check(std::function<bool()>([&] {
    const double n = wart.isNumber() ? wart.num() : 0;
    // Keeps the later cast to a 32-bit integer defined, as a double outside the range has no valid
    // result there.
    if (n >= -2147483648.0 && n <= 2147483647.0) return true;
    ui::KOM3(ui, kWartRange);
    return false;
  }));
  // the code: not blank, unique in the dictionary
  list[0].valid = ui::Check(std::function<bool()>([&] {
    const std::string c = core::textOr(code);
    if (blankCode(c)) {
      ui::KOM3(ui, kBlankCode);
      return false;
    }
    // A change that keeps its code is accepted at once; a lookup would find the word being edited
    // and call it a duplicate.
    if (!adding && core::PADR(c, 2) == core::PADR(oldCode, 2)) return true;
    Word other;
    // An early warning only: no semaphore is held here, so addWord and changeWord repeat the check
    // when they write.
    if (readWord(rt, letter, c, other)) {
      ui::KOM3(ui, wordMessage(WordResult::Duplicate));
      return false;
    }
    return true;
  }));
  ui::READMODAL(reader, list, start);
  // Giving up leaves w as it came in. After an accepted form w holds what was typed, so a form
  // reopened after a refusal shows those entries again.
  if (ui.console().lastKey() == term::key::Esc) return false;
  auto str = [](const core::Value& v) { return core::textOr(v); };
  w.code = core::PADR(str(code), 2);
  w.skrot = str(skrot);
  w.nazwa = str(nazwa);
  w.mnemo = str(mnemo);
  w.kodKedu = str(kedu);
  w.wart = static_cast<std::int32_t>(wart.isNumber() ? wart.num() : 0);
  return true;
}

// The words of one dictionary; true when something was written.
bool editWords(Runtime& rt, char letter, const std::string& title) {
  ui::Ui& ui = *rt.ui();
  dbf::Area& sl = slownik(rt);
  std::vector<Row> rows = wordsOf(sl, letter);
  int pos = 1;
  bool changed = false;
  const int top = 3, left = 10, bottom = 20, right = 69;
  ui::Screen screen(ui);
  screen.openWindow(ui::kStyleTitled, top, left, bottom, right, title, ui::kSetPane);
  ui::Browse b(ui, top + 1, left + 1, bottom - 1, right - 1);
  // pos counts from 1 and is shared by the browse, row() and reload.
  ui::attachArray(b, [&] { return rows.size(); }, pos);
  // Null for an empty list. The pointer leads into rows and is void after a reload, so handlers
  // copy the code they need first.
  auto row = [&]() -> const Row* {
    return pos >= 1 && pos <= static_cast<int>(rows.size()) ? &rows[static_cast<std::size_t>(pos - 1)] : nullptr;
  };
  b.headSep = "\xc4";
  b.addColumn({"Kod", [&] { return core::Value(row() ? row()->code : std::string()); }, 3, "", {}, "", ""});
  b.addColumn({"Skro`t", [&] { return core::Value(row() ? row()->skrot : std::string()); }, 8, "", {}, "", ""});
  b.addColumn({"Nazwa", [&] { return core::Value(row() ? row()->nazwa : std::string()); }, 15, "", {}, "", ""});
  b.addColumn({"Wartos`c`", [&] { return row() ? core::Value(static_cast<double>(row()->wart)) : core::Value(); }, 11,
               "9999999999", {}, "", ""});
  // Puts the cursor on the code `at`, which must be padded to two characters like those in rows.
  // If it is not there, the cursor keeps its place, cut to the new length: with five words and the
  // last one deleted, pos goes from 5 to 4. An empty `at`, as after an abandoned addition, matches
  // nothing.
  auto reload = [&](const std::string& at) {
    rows = wordsOf(sl, letter);
    pos = rows.empty() ? 1 : std::min<int>(pos, static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].code == at) pos = static_cast<int>(i) + 1;
    b.refreshAll();
  };
  // True means the write was refused and the operator has been told.
  auto refused = [&](WordResult r) {
    if (r == WordResult::Done) return false;
    ui::KOM3(ui, wordMessage(r));
    return true;
  };
  // Wraps an action without arguments as a key handler that keeps the screen running. The action
  // is copied in, but it refers to locals of editWords, which outlive screen.run.
  auto go = [](auto fn) {
    return [fn](int) {
      fn();
      return ui::Next::Go;
    };
  };
  screen.keys()
      .add({term::key::Ins}, "Ins", "dopisanie", go([&] {
             if (rt.BLOKADA(2)) return;
             Word w;
             int start = 0;
             // A refused write reopens the form on the field at fault; the loop ends when the word
             // is stored or the operator gives up.
             while (wordForm(rt, letter, w, true, {}, start)) {
               const WordResult r = addWord(rt, letter, w);
               start = refusedField(r);
               if (refused(r)) continue;
               changed = true;
               break;
             }
             reload(w.code);
           }))
      .add({term::key::Enter}, "Enter", "zmiana", go([&] {
             if (!row() || rt.BLOKADA(2)) return;
             const std::string old = row()->code;
             Word w;
             // Also places SLOWNIK on the word, so that the record number passed to the lock is
             // the right one. A word that has vanished only refreshes the list.
             if (!seekRow(sl, key(letter, old))) return reload(old);
             // the word stays locked from the form's start to its save
             RecordLock lock(sl, sl.recno(), ui, 0);
             if (!lock.held()) return;
             // Read after the lock is held, so the form starts from the stored word and not from
             // the list's older copy.
             if (!readWord(rt, letter, old, w)) return reload(old);
             int start = 0;
             while (wordForm(rt, letter, w, false, old, start)) {
               const WordResult r = changeWord(rt, letter, old, w);
               start = refusedField(r);
               if (refused(r)) continue;
               changed = true;
               break;
             }
             reload(w.code);
           }))
      .add({term::key::Del}, "Del", "usunie`cie", go([&] {
             if (!row() || rt.BLOKADA(2)) return;
             const std::string code = row()->code;
             // The list may be out of date, so the row is found again before its record is locked
             // and the question asked.
             if (!seekRow(sl, key(letter, code))) return reload(code);
             RecordLock lock(sl, sl.recno(), ui, 0);
             if (!lock.held()) return;
             if (ui::DECYZJA(ui, false, "Czy usuna`c` sl`owo " + core::TRIM(row()->skrot) + " ?")) {
               if (!refused(deleteWord(rt, letter, code))) changed = true;
             }
             reload(code);
           }))
      .exit({term::key::Esc}, "Esc", "koniec");
  // the words as the table holds them now, at each key: another workstation
  // may have added, renamed or deleted some
  screen.afterKey = [&] { reload(row() ? row()->code : std::string()); };
  screen.run(&b);
  return changed;
}

}  // namespace

void MODISLOW(Runtime& rt, int) {
  if (!rt.ui()) return;
  const CatalogueEntry* e = rt.catalogue().find("SLOWNIK");
  const std::string alias = e ? e->alias : std::string("SLOWNIK");
  // SLOWNIK opened here closes on every way out
  std::optional<TableSet> own;
  // A table that was already open is used as it is, and own stays empty; a failed opening ends the
  // editor quietly.
  if (!rt.workspace().find(alias) && !own.emplace(rt, "SLOWNIK", "S")) return;
  dbf::Area& sl = slownik(rt);
  // Order and position are kept for a caller who had the table open; 0 again stands for the end of
  // the table.
  const dbf::AreaState place{sl.number(), sl.order(), sl.eof() ? 0 : sl.recno()};
  Dictionaries dict(rt);
  bool changed = false;
  std::string current;
  for (;;) {
    const std::string d = dict.POBSLOWNIK(5, 10, current, "Enter-sl`owa sl`ownika, Esc-koniec");
    // The cast matters where plain char is signed: byte 255 would otherwise compare as -1 and the
    // loop would not end on it.
    if (d.empty() || static_cast<unsigned char>(d[0]) == 255) break;
    current = d;
    const std::string title = "Sl`ownik: " + core::TRIM(fieldText(sl, "nazwa"));
    // editWords stands first, so it runs even when an earlier dictionary has already set changed.
    changed = editWords(rt, d[0], title) || changed;
  }
  // Only a table that was open before needs its place back; one opened here is about to be closed.
  if (!own) {
    sl.setOrder(place.order);
    if (place.recno)
      sl.goTo(place.recno);
    else
      sl.goBottom(), sl.skip();
  }
  // The flag is set only if the variable already exists; it is not created here.
  if (changed && rt.vars().exists("pyt_z_kadr")) rt.vars().assign("pyt_z_kadr", core::Value(true));
}

}  // namespace suite
