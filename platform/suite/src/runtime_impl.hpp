// Lock files held by a Runtime.
#pragma once

#include <memory>
#include <string>

#include "lockfile.hpp"
#include "suite/runtime.hpp"

namespace suite {

struct Runtime::Locks {
  std::unique_ptr<detail::LockFile> semaphore;  // semafor.sem, byte 0
  std::unique_ptr<detail::LockFile> registry;   // <key>.sem, one byte per workstation
  std::string registryKey;
  long registrySlot = -1;
  std::unique_ptr<detail::LockFile> process;    // proces.sem, one byte per process
  long processSlot = -1;
};

}  // namespace suite
