// The item list's tables as the item forms use them.
#pragma once

#include <string_view>

namespace suite {
class Runtime;
}
namespace shell {
class App;
}
namespace dbf {
class Workspace;
}

namespace dictionary::detail {

// The suite runtime behind the program's library.
suite::Runtime& runtimeOf(shell::App& app);
// DANE_KD related to BAZY_KD by kod_b and to SL by the dictionary's header key.
void relateItems(dbf::Workspace& ws);
}  // namespace dictionary::detail
