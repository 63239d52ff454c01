// Who works on a suite directory, seen from outside: the workstation
// registry for the installer and the upgrade, DORVEL's lock for the programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace suite {

// True while a process holds a slot of the registry "<key>.sem" in root, that
// is while a program of the suite registered there (Runtime::NET_INI_) runs.
bool workstationsWorking(const std::filesystem::path& root, std::string_view key = "MERVO");

// DORVEL holds a write lock on this file of the suite root while it works.
inline constexpr const char* kUpgradeLockFile = "dorvel.lck";
// True while a DORVEL works on the suite in root.
bool upgradeRunning(const std::filesystem::path& root);

// Holds the suite for one DORVEL: an OFD write lock on root's
// kUpgradeLockFile, let go when the last holder in the process ends or the
// process dies. held() is false when another process holds it. Within one
// process it is shared (the installer holds it around the upgrade it runs).
class UpgradeLock {
public:
  explicit UpgradeLock(const std::filesystem::path& root);
  ~UpgradeLock();
  UpgradeLock(const UpgradeLock&) = delete;
  UpgradeLock& operator=(const UpgradeLock&) = delete;
  bool held() const { return held_; }
  // Not held for want of the file (it cannot be made or locked), not for
  // another holder: the system's error number; else 0.
  int error() const { return error_; }
  // The lock file.
  const std::string& file() const { return file_; }

private:
  std::string key_;
  std::string file_;
  bool held_ = false;
  int error_ = 0;
};

}  // namespace suite
