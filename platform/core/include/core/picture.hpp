// Pictures: TRANSFORM (also called E_TRANSFOR) and the rules an entry field
// edits by.
//
// A picture is "@<functions> <template>", "@<functions>" or "<template>";
// a picture written as a quoted literal ("'99 999.99'") is taken without its
// quotes. Functions: K (clear on first key, editing only), S<n> (scroll in n
// columns, editing only), A (letters only), ! (upper case), B (numbers left
// aligned), D (date), Z (zero shows blank), R (literals inserted into a text),
// E (European: "," for the decimal point, "." between thousands), ( (negative
// in parentheses), C (" CR" after a positive number), X (" DB" after a
// negative number). Template characters: 9 # (digit; for numbers also the
// sign), A (letter), N (letter or digit), X (any), ! (any, upper case),
// L (T/F/Y/N), Y (Y/N), * and $ (digit; leading blanks show as * or $),
// "." (decimal point of a number), "," (thousands separator of a number,
// blank while no digit stands left of it); any other character is a literal
// kept where it stands.
#pragma once

#include <string>
#include <string_view>

#include "core/value.hpp"

namespace core {

struct Picture {
  std::string functions;  // function letters, upper case ('S' without its digits)
  int scroll = 0;         // n of @S<n>; 0 when absent
  std::string tmpl;       // the template; may be empty

  static Picture parse(std::string_view text);
  bool has(char fn) const;  // function letter present (case-insensitive)
};

// TRANSFORM(value, picture). Numbers: digits fill the digit positions from
// the right, literals stay where they stand, "*" in every digit position on
// overflow; without a template the number shows as STR(n). Texts: template
// characters take the text's bytes in order (the result is as long as the
// template); literals replace the byte at their position, or with @R are
// inserted. Dates show as DTOC, logicals as T/F (Y/N with a "Y" template).
std::string TRANSFORM(const Value& v, std::string_view picture);
std::string TRANSFORM(const Value& v, const Picture& picture);

// The editing rules of an entry field: one picture applied to one value's type.
// Positions are 0-based offsets into the edit buffer.
class EditMask {
public:
  // `initial` gives the type and, for texts and numbers, the field width
  // (text length; a number's width and decimals when the template gives none).
  EditMask(const Picture& picture, const Value& initial);

  const Picture& picture() const { return pic_; }
  Type type() const { return type_; }
  // The edit buffer's length and the columns it is shown in (@S scrolls).
  int length() const { return static_cast<int>(tmpl_.size()); }
  int displayWidth() const;
  bool clearOnFirstKey() const { return pic_.has('K'); }

  bool editable(int pos) const;
  // Whether `c` may be typed at `pos`, and what is stored for it (upper case
  // where the picture asks); 0 when refused.
  bool accepts(int pos, char c) const;
  char apply(int pos, char c) const;
  // Next / previous editable position after / before `pos`; -1 when none.
  int nextEditable(int pos) const;
  int prevEditable(int pos) const;
  int firstEditable() const { return nextEditable(-1); }
  // Position of the decimal point of a number buffer; -1 when none.
  int decimalPos() const;

  // The buffer that editing starts from, and the value a buffer stands for.
  std::string toBuffer(const Value& v) const;
  Value fromBuffer(std::string_view buffer) const;

private:
  bool isSlot(int pos) const;

  Picture pic_;
  Type type_;
  std::string tmpl_;  // effective template, one character per buffer position
  int width_ = 0, dec_ = 0;  // numbers: declared width and decimals
};

}  // namespace core
