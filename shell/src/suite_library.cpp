#include "shell/suite_library.hpp"

namespace shell {

int SuiteLibrary::NET_INI_(std::string_view key, bool exclusive) { return rt_.NET_INI_(key, exclusive); }
void SuiteLibrary::INI_FIRM() { rt_.INI_FIRM(); }
bool SuiteLibrary::FILE_SIEC() { return rt_.FILE_SIEC(); }
void SuiteLibrary::INICJUJ(bool standalone) { rt_.INICJUJ(standalone); }
bool SuiteLibrary::OPEN_SET_(std::string_view names, std::string_view modes) { return rt_.OPEN_SET_(names, modes); }

bool SuiteLibrary::quietOpen(bool on) {
  const bool was = quiet_ != nullptr;
  if (on && !quiet_) quiet_ = std::make_unique<suite::Runtime::QuietOpen>(rt_);
  if (!on) quiet_.reset();
  return was;
}
void SuiteLibrary::CLOSE_SET_(std::string_view alias) { rt_.CLOSE_SET_(alias); }
void SuiteLibrary::CLOSE_ONLY_(std::string_view alias) { rt_.CLOSE_ONLY_(alias); }
bool SuiteLibrary::CMFILTER(std::string_view text) { return rt_.CMFILTER(text); }
bool SuiteLibrary::BLOKADA(int level) { return rt_.BLOKADA(level); }
void SuiteLibrary::MFKONIEC() { rt_.MFKONIEC(); }

}  // namespace shell
