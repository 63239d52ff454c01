// Header documents: short texts printed above an employee's printout, kept
// as files <name>.dok in the HR data directory (_path_kadr). A document is
// lines of stored text; {{expression}} in a line is replaced by the value of
// the expression for the current employee (MAIN positioned), evaluated as a
// stored text (only the functions stored texts may call); an expression that
// fails leaves "???".
//
//   DAJ_NAG_K(kind)  the operator chooses a document (or none); its name, ""
//                    for none or Esc. The same list serves every kind; it
//                    starts on the kind's own document NAGL_<kind> (kind
//                    "A " gives NAGL_A) when there is one, else on none.
//   PRZYG_DOKI(.F.)  reads the document named by nazwa_pliku and fills it in
//                    for the current employee; false (and a message) when
//                    the name is not a plain name in the HR data directory
//                    (a separator or ".." after _path_kadr) or the file
//                    cannot be read. A form feed in the document ends its
//                    page (a line holding nothing else makes no line); a tab
//                    goes to the next column of eight; other control
//                    characters of the document's text are not printed.
//   DRUKUJ_D()       prints the prepared pages on the open print device, a
//                    page ended as the device ends it (DEV_EJECT); "T" when
//                    the run must stop (the device failed, or the operator
//                    pressed Esc), else " ".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace suite {

class Runtime;

// The name of a kind's own document: "NAGL_" and the trimmed kind.
std::string defaultDocument(std::string_view kind);

class HeaderDocuments {
public:
  explicit HeaderDocuments(Runtime& rt) : rt_(rt) {}
  std::string DAJ_NAG_K(std::string_view kind);
  bool PRZYG_DOKI(bool flag = false);
  std::string DRUKUJ_D();
  // The prepared document's lines on the page of its end, where the
  // printout below it begins (what a printout repeats above its later pages).
  const std::vector<std::string>& prepared() const { return pages_.empty() ? none_ : pages_.back(); }
  // The prepared document's pages (split at its form feeds).
  const std::vector<std::vector<std::string>>& pages() const { return pages_; }

private:
  std::string filledIn(const std::string& line);
  Runtime& rt_;
  std::vector<std::vector<std::string>> pages_;
  const std::vector<std::string> none_;
};

void registerHeaderDocumentFunctions(Runtime& rt);

}  // namespace suite
