// Tokens of expression texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace expr::detail {

enum class Tok {
  End,
  Number,     // text holds the digits
  String,     // text holds the contents
  Logical,    // text "T" or "F"
  Name,       // a plain identifier
  MacroName,  // a name with macro parts: parts holds them
  MacroExpr,  // "&(": the parenthesised expression follows
  Op,         // text holds the operator (upper case for .AND. .OR. .NOT.)
};

struct NamePart {
  bool macro;  // true: the name of a variable whose text goes here
  std::string text;
};

struct Token {
  Tok kind = Tok::End;
  std::string text;
  std::vector<NamePart> parts;
  std::size_t pos = 0;
};

// Splits the whole text; throws SyntaxError on a character that starts no token
// or an unterminated string.
std::vector<Token> lex(std::string_view text);

}  // namespace expr::detail
