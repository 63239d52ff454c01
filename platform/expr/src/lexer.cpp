#include "lexer.hpp"

#include <cctype>

#include "expr/error.hpp"

namespace expr::detail {

namespace {

bool nameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

std::vector<Token> lex(std::string_view t) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = t.size();
  auto at = [&](std::size_t k) { return k < n ? t[k] : '\0'; };

  while (true) {
    while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
    Token tok;
    tok.pos = i;
    if (i >= n) {
      out.push_back(tok);
      return out;
    }
    char c = t[i];

    // Numbers: 12, 1.5, .5
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && std::isdigit(static_cast<unsigned char>(at(i + 1))))) {
      std::size_t s = i;
      while (std::isdigit(static_cast<unsigned char>(at(i)))) ++i;
      if (at(i) == '.' && std::isdigit(static_cast<unsigned char>(at(i + 1)))) {
        ++i;
        while (std::isdigit(static_cast<unsigned char>(at(i)))) ++i;
      }
      tok.kind = Tok::Number;
      tok.text = std::string(t.substr(s, i - s));
      out.push_back(std::move(tok));
      continue;
    }

    if (c == '"' || c == '\'') {
      std::size_t e = t.find(c, i + 1);
      if (e == std::string_view::npos) throw SyntaxError(std::string(t), i, "unterminated string");
      tok.kind = Tok::String;
      tok.text = std::string(t.substr(i + 1, e - i - 1));
      i = e + 1;
      out.push_back(std::move(tok));
      continue;
    }

    // .T. .F. .Y. .N. .AND. .OR. .NOT.
    if (c == '.') {
      std::size_t e = i + 1;
      while (std::isalpha(static_cast<unsigned char>(at(e)))) ++e;
      if (e > i + 1 && at(e) == '.') {
        std::string w = upper(t.substr(i + 1, e - i - 1));
        if (w == "T" || w == "Y" || w == "F" || w == "N") {
          tok.kind = Tok::Logical;
          tok.text = std::string(1, (w == "T" || w == "Y") ? 'T' : 'F');
        } else if (w == "AND" || w == "OR" || w == "NOT") {
          tok.kind = Tok::Op;
          tok.text = "." + w + ".";
        } else {
          throw SyntaxError(std::string(t), i, "unknown operator ." + w + ".");
        }
        i = e + 1;
        out.push_back(std::move(tok));
        continue;
      }
      throw SyntaxError(std::string(t), i, "unexpected '.'");
    }

    // Names, with macro parts: abc, &abc, &abc., abc&d.e
    if (nameStart(c) || (c == '&' && nameStart(at(i + 1)))) {
      std::vector<NamePart> parts;
      while (true) {
        if (nameStart(at(i)) || (!parts.empty() && nameChar(at(i)) && !parts.back().macro)) {
          std::size_t s = i;
          while (nameChar(at(i))) ++i;
          if (!parts.empty() && !parts.back().macro) parts.back().text += std::string(t.substr(s, i - s));
          else parts.push_back({false, std::string(t.substr(s, i - s))});
        } else if (!parts.empty() && parts.back().macro && nameChar(at(i))) {
          // After "&name." a name continues with digits too.
          std::size_t s = i;
          while (nameChar(at(i))) ++i;
          parts.push_back({false, std::string(t.substr(s, i - s))});
        } else if (at(i) == '&' && nameStart(at(i + 1))) {
          std::size_t s = ++i;
          while (nameChar(at(i))) ++i;
          parts.push_back({true, std::string(t.substr(s, i - s))});
          if (at(i) == '.') ++i;  // the dot ends the macro name
          else break;             // without a dot the macro name ends the token
        } else {
          break;
        }
      }
      if (parts.size() == 1 && !parts[0].macro) {
        tok.kind = Tok::Name;
        tok.text = parts[0].text;
      } else {
        tok.kind = Tok::MacroName;
        tok.parts = std::move(parts);
      }
      out.push_back(std::move(tok));
      continue;
    }

    if (c == '&' && at(i + 1) == '(') {
      tok.kind = Tok::MacroExpr;
      tok.text = "&(";
      i += 2;
      out.push_back(std::move(tok));
      continue;
    }

    static const char* const ops[] = {"**=", ":=", "==", "!=", "<>", "<=", ">=", "->", "++", "--", "+=", "-=",
                                      "*=",  "/=", "%=", "^=", "**", "+",  "-",  "*",  "/",  "%",  "^",  "=",
                                      "#",   "<",  ">",  "$",  "!",  "(",  ")",  "[",  "]",  "{",  "}",  ",",
                                      "|",   "@"};
    bool found = false;
    for (const char* op : ops) {
      std::string_view o(op);
      if (t.substr(i, o.size()) == o) {
        tok.kind = Tok::Op;
        tok.text = std::string(o);
        i += o.size();
        found = true;
        break;
      }
    }
    if (!found) throw SyntaxError(std::string(t), i, std::string("unexpected character '") + c + "'");
    out.push_back(std::move(tok));
  }
}

}  // namespace expr::detail
