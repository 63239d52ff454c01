// Settings files: any bytes parse; what is written reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "suite/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  suite::IniFile ini = suite::IniFile::parse(text);
  (void)ini.getInt("Default", "QVR", 0);
  ini.set("Default", "QVR", "12");
  ini.set("Default", "QOXOPERATOR", "ANNA");
  const suite::IniFile back = suite::IniFile::parse(ini.text());
  if (back.getInt("Default", "QVR", -1) != 12 || back.getText("Default", "QOXOPERATOR") != "ANNA") std::abort();
  if (back.text() != ini.text()) std::abort();
  return 0;
}
