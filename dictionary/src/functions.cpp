#include "dictionary/functions.hpp"

namespace dictionary {

void registerFunctions(shell::App& app) {
  (void)app;
}

}  // namespace dictionary
