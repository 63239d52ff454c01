// A date field on the terminal backend: starts at 10.11.2023; when the read
// ends the date (or "Esc") is written to the file named by the argument.
#include <fstream>

#include "core/dates.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "term/terminal.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  term::Console con(term::makeTerminalBackend());
  ui::Ui u(con);
  ui::Reader reader(u);
  core::Value day(core::CTOD("10.11.2023"));
  u.say(3, 2, "Data zwolnienia:", u.color(ui::kSetDialog, 1));
  ui::GetList list{ui::Get::accessor("DATA_ZWOL", [&] { return day; }, [&](const core::Value& v) { day = v; }, 3, 19)};
  ui::READMODAL(reader, list);
  std::ofstream(argv[1]) << (con.lastKey() == term::key::Esc ? std::string("Esc") : core::DTOC(day.date())) << "\n";
  return 0;
}
