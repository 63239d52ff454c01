// The screen services that code blocks and menu texts reach by name. All but
// E_TRANSFOR (a pure function) are program-only: a text read from a file
// cannot open windows or read input.
#pragma once

namespace expr {
class Registry;
}

namespace ui {

class Ui;
class Reader;

// KOM3, KOM4, KOM5, DECYZJA, STATLINE, _ROZWIN, ZWIN, E_INKEY,
// E_TRANSFOR, K_SET_ZESTAW, UNICHR, READMODAL, READINSERT, READKILL, RANGECHECK,
// READVAR and the browse helpers on this screen and reader;
// both must outlive the registry's use of them.
// DBSTABILIZE, TBSTRZALKI, OBS_OBIEKT, IFDELFRESH, WLEWO, WPRAWO,
// CTRLWLEWO, CTRLWPRAWO, DOPOCZATKU and DOKONCA; each takes the browse's
// handle (Browse::handle()) where the library passes the browse.
void registerBrowseFunctions(expr::Registry& r);

void registerScreenFunctions(expr::Registry& r, Ui& ui, Reader& reader);

}  // namespace ui
