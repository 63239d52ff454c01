#include <string>
#include <string_view>

#include "term/screen.hpp"
#include "ui/ui.hpp"

#if __has_include("core/polish.hpp")
#include "core/polish.hpp"
#define ZN_HAVE_POLISH 1
#endif

namespace ui {

#ifdef ZN_HAVE_POLISH
std::string shown(std::string_view stored) { return core::P_(stored); }
#else
// Until the core text layer is in: letter + backquote pairs only.
std::string shown(std::string_view stored) {
  static constexpr std::string_view from = "acelnoszxACELNOSZX";
  static const char32_t to[] = {U'ą', U'ć', U'ę', U'ł', U'ń', U'ó', U'ś', U'ź', U'ż',
                                U'Ą', U'Ć', U'Ę', U'Ł', U'Ń', U'Ó', U'Ś', U'Ź', U'Ż'};
  std::string out;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (i + 1 < stored.size() && stored[i + 1] == '`') {
      if (auto p = from.find(c); p != std::string_view::npos) {
        term::appendUtf8(out, to[p]);
        ++i;
        continue;
      }
    }
    auto b = static_cast<unsigned char>(c);
    if (b == 0xFE) term::appendUtf8(out, U'■');
    else if (b >= 0x80) out += '?';
    else out += c;
  }
  return out;
}
#endif

int shownWidth(std::string_view stored) { return static_cast<int>(term::decodeUtf8(shown(stored)).size()); }

}  // namespace ui
