// The suite runtime behind the shell's library.
#pragma once

#include "core/error.hpp"
#include "shell/app.hpp"
#include "shell/suite_library.hpp"
#include "suite/runtime.hpp"

namespace dictionary {

inline suite::Runtime& runtimeOf(shell::App& app) {
  auto* lib = dynamic_cast<shell::SuiteLibrary*>(&app.lib);
  if (!lib) throw core::Error(core::ErrorKind::Other, "dictionary", "the suite runtime is not there");
  return lib->runtime();
}

}  // namespace dictionary
