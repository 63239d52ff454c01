#include <string>
#include <string_view>

#include "core/polish.hpp"
#include "ui/ui.hpp"

namespace ui {

std::string shown(std::string_view stored) { return core::P_(stored); }

int shownWidth(std::string_view stored) { return static_cast<int>(core::displayWidth(stored)); }

}  // namespace ui
