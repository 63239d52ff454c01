// The item list's tables as the item forms use them.
#pragma once

#include <string_view>

namespace dbf {
class Workspace;
}

namespace dictionary::detail {

// DANE_KD related to BAZY_KD by kod_b and to SL by the dictionary's header key.
void relateItems(dbf::Workspace& ws);

}  // namespace dictionary::detail
