/*
 * Prepares the demo's working-time cards in three independent stages: column layouts in EW_DEF_P,
 * the settings file zas.zus and the header documents of the cards. The first stage only fills in
 * records that already exist in EW_DEF_P, so the item definitions must have been added before.
 * Each stage looks at what is already there before writing, which keeps layouts and files that
 * were set up earlier. A shared flag collects whether some stage wrote something and becomes the
 * result.
 */
#include "demo_cards.hpp"
#include "core/file_io.hpp"

#include <fstream>
#include <map>

#include "core/error.hpp"

#include "core/strings.hpp"
#include "vars/memfile.hpp"

namespace upgrade::demo {

using core::Value;

bool demoCards(Context& context) {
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
    dbf::Area& ewdefp = context.open("EW_DEF_P");
    bool any = false;
    // The whole table is scanned before anything is written: a single non-zero kol_mies counts as
    // an existing layout, and then no monthly column is touched.
    for (ewdefp.goTop(); !ewdefp.eof(); ewdefp.skip()) any |= ewdefp.number("kol_mies") != 0;
    if (!any) {
      for (ewdefp.goTop(); !ewdefp.eof(); ewdefp.skip()) {
        // The key joins the item code and its variant, so "X01" with "T" finds "X01T" and gets
        // column 1, "Dni pr." and "99". Records without an entry, such as those of X05, keep their
        // values.
        auto it = columns.find(ewdefp.text("kod") + ewdefp.text("czy_dzien"));
        if (it == columns.end()) continue;
        ewdefp.put("kol_mies", Value(it->second.kol));
        ewdefp.put("n_mies", Value(it->second.heading));
        ewdefp.put("f_mies", Value(it->second.format));
        ewdefp.commit();
        did = true;
      }
    }
    // the yearly card: its columns in this order, with the monthly card's
    // headings and formats
    const std::map<std::string, int> yearColumns = {{"X01T", 1}, {"X01N", 2}, {"X02N", 3}, {"X03T", 4}, {"X04T", 5}};
    // the monthly-yearly card: the items' short names in the day cells, and
    // its columns
    struct YearMonth {
      const char* shortName;
      int kol;  // 0: not a column
      const char* format;
    };
    const std::map<std::string, YearMonth> yearMonth = {
        {"X01T", {"Pr", 0, ""}},   {"X01N", {"Pr", 1, "999:99"}}, {"X02N", {"Nd", 2, "99:99"}},
        {"X03T", {"Ur", 3, "99"}}, {"X04T", {"Ch", 4, "99"}},
    };
    // Both flags must be complete before the writing loop below. If that loop tested the fields
    // itself, its first written column would look like an existing layout and stop the rest.
    bool anyYear = false, anyYearMonth = false;
    for (ewdefp.goTop(); !ewdefp.eof(); ewdefp.skip()) {
      anyYear |= ewdefp.number("kol_rok") != 0;
      anyYearMonth |= ewdefp.number("kol_rokmie") != 0;
    }
    for (ewdefp.goTop(); !ewdefp.eof(); ewdefp.skip()) {
      const std::string key = ewdefp.text("kod") + ewdefp.text("czy_dzien");
      bool changed = false;
      // The flag is tested along with the lookup, so the yearly and the monthly-yearly layout are
      // decided separately and one can be filled while the other is kept.
      if (auto it = yearColumns.find(key); !anyYear && it != yearColumns.end()) {
        ewdefp.put("kol_rok", Value(it->second));
        changed = true;
      }
      if (auto it = yearMonth.find(key); !anyYearMonth && it != yearMonth.end()) {
        ewdefp.put("n_rokmie", Value(it->second.shortName));
        // X01T only lends its short name "Pr" to the day cells; its kol is 0, so kol_rokmie and
        // f_rokmie stay as they were.
        if (it->second.kol != 0) {
          ewdefp.put("kol_rokmie", Value(it->second.kol));
          ewdefp.put("f_rokmie", Value(it->second.format));
        }
        changed = true;
      }
      // One commit covers the changes for both cards in this record.
      if (changed) {
        ewdefp.commit();
        did = true;
      }
    }
    context.ws.closeAll();
  }
  const std::filesystem::path spec = suitePath(context.root, "SPEC");
  core::fio::makeDirs(spec.string(), "demo");
  const std::filesystem::path file = suitePath(spec, "zas.zus");
  if (!std::filesystem::exists(file)) {
    // The value is the dictionary's letter padded with two spaces to three characters, the width
    // of a full dictionary code.
    vars::writeMemFile(file, {{"ZSX_SLOW1", Value(std::string(1, absenceDict) + "  ")}});
    did = true;
  }
  // header documents naming the employee and the period, the cards' own
  // (NAGL_<kind>): monthly "A", yearly "B", monthly-yearly "C"
  const std::string employee = "Pracownik: {{ALLTRIM(main->nr_prac)}}  {{TRIM(main->nazwisko)}} {{TRIM(main->imie)}}\r\n";
  // The parts in double braces are stored as literal text; nothing is evaluated here.
  const std::string year = "{{STR(YEAR(data_biez),4)}}";
  const struct {
    const char* name;
    std::string text;
  } documents[] = {
      {"NAGL_A.dok", "MIESIE`CZNA KARTA CZASU PRACY\r\n" + employee + "Miesia`c: {{STRZER(MONTH(data_biez),2)}}." + year +
                         "\r\n"},
      {"NAGL_B.dok", "ROCZNA KARTA CZASU PRACY\r\n" + employee + "Rok: " + year + "\r\n"},
      {"NAGL_C.dok", "MIESIE`CZNO-ROCZNA KARTA CZASU PRACY\r\n" + employee + "Rok: " + year + "\r\n"},
  };
  const std::filesystem::path hr = suitePath(context.root, hrDataDir);
  for (const auto& d : documents) {
    // Each document is checked by itself, so one that exists keeps its text while a missing one
    // beside it is still written.
    if (std::filesystem::exists(suitePath(hr, d.name))) continue;
    const std::filesystem::path file = hr / d.name;  // named as the clerk sees it
    core::fio::replaceFile(file.string(), d.text, "demo");
    did = true;
  }
  return did;
}

}  // namespace upgrade::demo
