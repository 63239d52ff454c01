// Checks of the functions a subsystem registers for calls by name.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "expr/registry.hpp"

namespace testkit {

struct PublicName {
  const char* name;
  expr::Access access = expr::Access::ProgramOnly;
};

// Every name is registered, with the access given.
inline void expectRegistered(const expr::Registry& r, std::initializer_list<PublicName> names) {
  for (const PublicName& n : names) {
    const expr::FunctionEntry* e = r.find(n.name);
    if (!e) {
      ADD_FAILURE() << n.name << " is not registered";
      continue;
    }
    EXPECT_EQ(e->access, n.access) << n.name;
    EXPECT_FALSE(e->builtin) << n.name;
  }
}

}  // namespace testkit
