#include "ui/browse_loop.hpp"

#include <algorithm>

namespace ui {

namespace key = term::key;

bool columnKey(int k, Browse& b) {
  switch (k) {
    case key::Left: WLEWO(b); return true;
    case key::Right: WPRAWO(b); return true;
    case key::CtrlLeft: CTRLWLEWO(b); return true;
    case key::CtrlRight: CTRLWPRAWO(b); return true;
    case key::Home:
    case key::CtrlHome: DOPOCZATKU(b); return true;
    case key::End:
    case key::CtrlEnd: DOKONCA(b); return true;
    default: return false;
  }
}

int BrowseLoop::run(const std::function<Next(int)>& dispatch) {
  for (;;) {
    if (prepare && prepare() == Next::Stop) return 0;
    if (DBSTABILIZE(b_) && marks) TBSTRZALKI(b_);
    if (idle) idle();
    int k;
    if (const std::optional<int> pending = pendingKey ? pendingKey() : std::nullopt) {
      k = *pending;
    } else {
      k = b_.ui().inkey(0);
      if (afterKey) afterKey();
      if (IFDELFRESH(b_)) continue;
    }
    if (std::find(exitKeys.begin(), exitKeys.end(), k) != exitKeys.end()) return k;
    if (rowKeys && OBS_OBIEKT(k, b_)) continue;
    if (columnKeys && columnKey(k, b_)) continue;
    if (dispatch && dispatch(k) == Next::Stop) return k;
  }
}

}  // namespace ui
