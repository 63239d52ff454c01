// The shell's library services over the suite runtime of this process.
#pragma once

#include <memory>

#include "shell/app.hpp"
#include "suite/runtime.hpp"

namespace shell {

class SuiteLibrary : public Library {
public:
  explicit SuiteLibrary(suite::Runtime& rt) : rt_(rt) {}
  int NET_INI_(std::string_view key, bool exclusive) override;
  void INI_FIRM() override;
  bool FILE_SIEC() override;
  void INICJUJ(bool standalone) override;
  bool OPEN_SET_(std::string_view names, std::string_view modes) override;
  bool quietOpen(bool on) override;
  bool tellOpenFailure() override { return rt_.tellOpenFailure(); }
  void CLOSE_SET_(std::string_view alias) override;
  void CLOSE_ONLY_(std::string_view alias) override;
  bool CMFILTER(std::string_view text) override;
  bool BLOKADA(int level) override;
  [[noreturn]] void MFKONIEC() override;

  suite::Runtime& runtime() { return rt_; }

private:
  suite::Runtime& rt_;
  std::unique_ptr<suite::Runtime::QuietOpen> quiet_;
};

}  // namespace shell
