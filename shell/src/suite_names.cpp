#include "suite_names.hpp"

#include "core/strings.hpp"

namespace shell {

std::vector<std::string> splitNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t bar = names.find('|', start);
    if (bar == std::string_view::npos) bar = names.size();
    std::string t = core::ALLTRIM(names.substr(start, bar - start));
    if (!t.empty()) out.push_back(t);
    start = bar + 1;
  }
  return out;
}

std::string aliasOf(std::string_view table) {
  const std::string t = core::UPPER(core::ALLTRIM(table));
  if (t == "SLOWNIK") return "SL";
  if (t == "FUNCTION") return "FUNCTIONS";
  return t;
}

}  // namespace shell
