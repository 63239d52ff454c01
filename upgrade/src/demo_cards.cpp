#include "demo_cards.hpp"

#include <map>

#include "core/strings.hpp"
#include "vars/memfile.hpp"

namespace upgrade::demo {

using core::Value;

bool demoCards(Context& c) {
  bool did = false;
  {
    struct Column {
      int kol;
      const char* heading;
      const char* format;
    };
    // item code + variant -> its column
    const std::map<std::string, Column> columns = {
        {"X01T", {1, "Dni pr.", "99"}},   {"X01N", {2, "Godz.pr.", "999:99"}}, {"X02N", {3, "Nadg.", "99:99"}},
        {"X03T", {4, "Urlop", "99"}},     {"X04T", {5, "Chor.", "99"}},        {"X06N", {6, "Razem", "999:99"}},
    };
    dbf::Area& p = c.open("EW_DEF_P");
    bool any = false;
    for (p.goTop(); !p.eof(); p.skip()) any |= p.number("kol_mies") != 0;
    if (!any) {
      for (p.goTop(); !p.eof(); p.skip()) {
        auto it = columns.find(p.text("kod") + p.text("czy_dzien"));
        if (it == columns.end()) continue;
        p.put("kol_mies", Value(it->second.kol));
        p.put("n_mies", Value(it->second.heading));
        p.put("f_mies", Value(it->second.format));
        p.commit();
        did = true;
      }
    }
    c.ws.closeAll();
  }
  const std::filesystem::path spec = suitePath(c.root, "SPEC");
  std::filesystem::create_directories(spec);
  const std::filesystem::path file = suitePath(spec, "zas.zus");
  if (!std::filesystem::exists(file)) {
    vars::writeMemFile(file, {{"ZSX_SLOW1", Value(std::string(1, absenceDict) + "  ")}});
    did = true;
  }
  return did;
}

}  // namespace upgrade::demo
