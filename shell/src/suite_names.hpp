// Names of table sets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// "SLOWNIK | KODY_NO" -> {"SLOWNIK", "KODY_NO"}
std::vector<std::string> splitNames(std::string_view names);
// The alias a table gets when opened as a set.
std::string aliasOf(std::string_view table);

}  // namespace shell
