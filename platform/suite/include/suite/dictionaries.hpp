// The suite's dictionaries over table SLOWNIK (alias SL): one header row per
// dictionary (kod = letter + two blanks) and its words (kod = letter + a
// two-character code), with the short name skrot, the name nazwa, the full
// description mnemo, the ZUS code kod_kedu and the value wart (a 4-byte
// little-endian integer in a character field).
//
// Lookups open SLOWNIK (CZY_OBEC: KODY_NO) when it is not open and leave its
// order and record as they were. The pick lists leave SLOWNIK on the chosen
// row. A table the object opened is its own: it stays open while the object
// lives and is closed when the object goes, on every way out (a caller that
// reads SLOWNIK after a pick keeps the object alive while it reads); a table
// that was open before is never closed by it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Area;
}

namespace suite {

class Runtime;
class TableSet;

// Kinds of word text.
enum class WordText : int { Name = 1, Description = 2, ZusCode = 3, Short = 4 };

// The value held in a wart field.
std::int32_t wartValue(std::string_view bytes);

class Dictionaries {
public:
  explicit Dictionaries(Runtime& rt);
  // Closes the tables the object opened (a close that fails is told, see
  // TableSet); never throws.
  ~Dictionaries();
  Dictionaries(const Dictionaries&) = delete;
  Dictionaries& operator=(const Dictionaries&) = delete;

  // Short name and name of a word (or of a dictionary by its header code);
  // blanks of the field's width when the code is unknown.
  std::string SKROT(std::string_view code);
  std::string NAZWA(std::string_view code);
  // The text of a word: skrot + " - " + nazwa (len_slow + 17 characters);
  // with full false only the name. Blanks of that width for an unknown or
  // empty code.
  std::string NAZ_ZAS(std::string_view code, bool full = true);
  // A word's text of a kind, left-aligned in `width` (the kind's own width when
  // width <= 0).
  std::string SLOW_OPIS(std::string_view code, WordText kind, long width = 0);
  // Display width of a kind of text, as STR(width, 3).
  std::string SLOW_DLUGOSC(WordText kind = WordText::Name);
  // The name (name true) or the short name of the row of the code: a word's
  // for a word's code, the dictionary's for its header code (a letter alone
  // counts as the header code). `word` changes nothing.
  std::string DAJ_SL_KAL(std::string_view code, bool word, bool name);
  // True when the code's dictionary has the presence role (KODY_NO czy_ob).
  bool CZY_OBEC(std::string_view code);
  // The current employee's employment fraction: wart / 1000 of the word held
  // in MAIN's column "SL_" + symbol_eta; 1 when there is none.
  double WYM_ETAT();

  // Pick list of the words of dictionary `dict` (a letter or a code of it) in a
  // framed window at row, col with `height` rows, opened at the word whose
  // code or short name is `current` (else at the word SLOWNIK stands on).
  // Returns the chosen code and leaves SLOWNIK on it; Esc (or no screen, no
  // word) gives "" and leaves SLOWNIK as it was. `status`, as for POBSLOWNIK.
  std::string POBSLOWO(int row, int col, int height, std::string_view dict, std::string_view current = {},
                       std::string_view status = {});
  // Pick list of the dictionaries (their header rows); returns the header code
  // of the chosen one, "" on Esc. `current`: a code of the dictionary to open at.
  // `status` ("key-label" items): the labels of Enter and Esc, and function
  // keys the caller bound (SETKEY) with theirs; the status row lists them.
  std::string POBSLOWNIK(int row, int col, std::string_view current = {}, std::string_view status = {});
  // The trimmed name of the dictionary whose short name is `shortName`
  // (case ignored); empty when there is none.
  std::string dictionaryName(std::string_view shortName);

private:
  dbf::Area& table(std::string_view name);
  // Reads field of the row with that code; false when absent.
  bool lookup(std::string_view code, std::string_view field, std::string& out);
  int fieldWidth(std::string_view field);
  Runtime& rt_;
  // The tables this object opened, in the order opened.
  std::vector<std::unique_ptr<TableSet>> opened_;
};

// The skip of an array browse: moves `row` by up to n rows within first..last
// and returns the rows moved (negative backwards). A row outside the range is
// first brought into it; an empty range (last < first) moves nothing.
long PRZESUNIECIE(long n, long& row, long last, long first = 1);

// SKROT, NAZWA, NAZ_ZAS, SLOW_OPIS, SLOW_DLUGOSC, DAJ_SL_KAL, CZY_OBEC,
// WYM_ETAT, POBSLOWO, POBSLOWNIK, PRZESUNIECIE (the row by reference) and
// PRZYP_KODY as functions. MODISLOW is registered by the program that
// forwards it (suite/dictionary_editor.hpp).
void registerDictionaryFunctions(Runtime& rt);

}  // namespace suite
