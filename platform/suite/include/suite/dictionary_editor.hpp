// The dictionary editor: adds, changes and deletes the words of the suite's
// dictionaries (table SLOWNIK). The rules it keeps: a word's kod is the
// dictionary letter and a two-character code that is not blank and is unique
// within the dictionary; its short name is not blank (it is what a clerk
// types to find the word); the header row (letter and two blanks) is never
// edited as a word; wart holds a number as a four-byte little-endian integer.
// Writes take the suite semaphore (the uniqueness check and the write are one
// step for every workstation) and the record lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace suite {

class Runtime;

// One word as the editor shows it.
struct Word {
  std::string code;   // the two characters after the letter
  std::string skrot, nazwa, mnemo, kodKedu;
  std::int32_t wart = 0;
};

enum class WordResult {
  Done,
  BadCode,    // blank code (or a letter that is not a dictionary's)
  NoSkrot,    // blank short name
  Duplicate,  // the code is taken in this dictionary
  Missing,    // no such word
  InUse,      // employees are linked to the word (delete only)
  Locked,     // the semaphore or the record is held by another workstation
};

// The message shown for a refusal ("" for Done).
std::string wordMessage(WordResult r);

// The four bytes stored in wart.
std::string wartBytes(std::int32_t value);

// Operations on the words of dictionary `letter`; SLOWNIK is opened when it
// is not open, and is left on the word written.
WordResult addWord(Runtime& rt, char letter, const Word& w);
WordResult changeWord(Runtime& rt, char letter, std::string_view oldCode, const Word& w);
WordResult deleteWord(Runtime& rt, char letter, std::string_view code);
// The word of that code; false when there is none.
bool readWord(Runtime& rt, char letter, std::string_view code, Word& out);

// The editor: the list of dictionaries, then the words of the chosen one
// (Ins adds, Enter changes, Del deletes after a question, Esc goes back);
// SLOWNIK is closed again when the call opened it.
// Changes need rights level 2. When words were changed and the caller has a
// variable pyt_z_kadr, it is set to true: the program's lists are to be
// rebuilt. `mode` is accepted for the callers (3: the full editor).
void MODISLOW(Runtime& rt, int mode = 3);

}  // namespace suite
