/*
 * Builds the demo's monthly time records for one month. It first defines the items, then widens
 * the two values tables with a day and an hour field per item, and only then writes records, as
 * those need the new fields. Nominal times, employees and register sums are gathered into memory
 * one table at a time, and a last loop combines them into one EW_MIES record per employee. An
 * EW_DEF that already has records stops the whole run.
 */
#include "demo_monthly.hpp"

#include <cmath>
#include <map>

#include "core/dates.hpp"
#include "core/strings.hpp"

namespace upgrade::demo {

using core::Value;

namespace {

constexpr int kYear = 2026, kMonth = 12;

// kodSl is the three-character register code whose entries are summed; it is blank for items
// calculated from a template or from other items.
struct Def {
  const char* kod;
  const char* nazwa;
  std::string kodSl;
  const char* algorytm;
  bool czyDziu = true;  // days counted from hours
};

// Drops the leading letter: "X01" gives "01", which leads to the fields D01 and G01.
std::string digits(const char* kod) { return std::string(kod + 1, 2); }

}  // namespace

bool demoMonthly(Context& context) {
  if (!context.empty("EW_DEF")) return false;
  // The order matters: the first four are summed from the register by position further down, while
  // X05 and X06 are filled by field name.
  const std::vector<Def> defs = {
      {"X01", "Czas przepracowany", std::string(1, attendanceDict) + "01", ""},
      // extra hours come on days already worked: they count no days of their own
      {"X02", "Godziny dodatkowe", std::string(1, attendanceDict) + "02", "", false},
      {"X03", "Urlop wypoczynkowy", std::string(1, absenceDict) + "01", ""},
      {"X04", "Zwolnienie lekarskie", std::string(1, absenceDict) + "03", ""},
      {"X05", "Czas nominalny", "   ", "NOM"},
      {"X06", "Razem czas pracy", "   ", "X01+X02"},
  };
  {
    dbf::Area& ewdef = context.open("EW_DEF");
    dbf::Area& ewdefp = context.open("EW_DEF_P");
    int kolej = 0;
    for (const Def& def : defs) {
      ewdef.appendBlank();
      ewdef.put("kod", Value(def.kod));
      ewdef.put("nazwa", Value(def.nazwa));
      ewdef.put("kod_sl", Value(def.kodSl));
      ewdef.put("algorytm", Value(def.algorytm));
      ewdef.put("kolej", Value(++kolej));
      ewdef.put("czy_dziu", Value(def.czyDziu));
      ewdef.put("czy_all", Value(false));
      ewdef.commit();
      // Each item gets two layout records, "T" with a whole-number format and "N" with decimals.
      // The column numbers are left unset here; demoCards finds these records by code and variant
      // and fills them.
      for (const char* which : {"T", "N"}) {
        ewdefp.appendBlank();
        ewdefp.put("kod", Value(def.kod));
        ewdefp.put("czy_dzien", Value(which));
        ewdefp.put("f_mies", Value(*which == 'T' ? "999" : "999.99"));
        ewdefp.put("f_rokmie", Value(*which == 'T' ? "999" : "999.99"));
        ewdefp.commit();
      }
    }
    context.ws.closeAll();
  }
  // the item fields of both values tables
  for (const char* table : {"EW_MIES", "EW_MIES1"}) {
    std::string file;
    dbf::Structure layout;
    {
      dbf::Area& values = context.open(table);
      file = values.table().path();
      layout = values.table().structure();
      // The area is closed before the exclusive open below; path and layout have been copied by
      // then.
      context.ws.closeAll();
    }
    // Each definition adds a pair, so six definitions add twelve fields, D01 and G01 up to D06 and
    // G06. Days keep two decimals and minutes none.
    for (const Def& def : defs) {
      layout.push_back({"D" + digits(def.kod), 'N', 6, 2});
      layout.push_back({"G" + digits(def.kod), 'N', 8, 0});
    }
    {
      auto opened = dbf::Table::open(file, dbf::Share::Exclusive);
      dbf::rebuildTable(*opened, layout);
    }
    // The indexes are renewed for the rebuilt table.
    context.open(table).reindex();
    context.ws.closeAll();
  }

  // the template month of each template number
  std::map<std::string, std::pair<double, double>> nominal;  // nr_wz -> days, minutes
  {
    dbf::Area& wzgodz = context.open("WZ_GODZ");
    // Hours are turned into minutes to match the register: 168 nominal hours are kept as 10080.
    for (wzgodz.goTop(); !wzgodz.eof(); wzgodz.skip())
      if (static_cast<int>(wzgodz.number("rok")) == kYear && static_cast<int>(wzgodz.number("mies")) == kMonth)
        nominal[wzgodz.text("nr_wz")] = {wzgodz.number("nom_dni"), wzgodz.number("nom_godz") * 60};
    context.ws.closeAll();
  }
  struct Person {
    std::string nr, nrWz;
  };
  std::vector<Person> people;
  {
    dbf::Area& mainTable = context.open("MAIN");
    for (mainTable.goTop(); !mainTable.eof(); mainTable.skip()) {
      if (mainTable.get("STATUS").num() <= 0) continue;
      // Employees on calendar "02" use template 2, all others template 1. The number is padded to
      // three characters because it is looked up by the text of nr_wz.
      const bool shifts = mainTable.get("SL_KALEND").str() == std::string(1, calendarDict) + "02";
      people.push_back({mainTable.get("NR_PRAC").str(), shifts ? "  2" : "  1"});
    }
    context.ws.closeAll();
  }
  // register sums per employee and kind: minutes, and days of entries with minutes
  std::map<std::string, std::map<std::string, std::pair<double, double>>> sums;
  {
    dbf::Area& czasp = context.open("CZAS_P");
    for (czasp.goTop(); !czasp.eof(); czasp.skip()) {
      const core::Date day = czasp.get("data").date();
      if (core::YEAR(day) != kYear || core::MONTH(day) != kMonth) continue;
      // The first entry of an employee and code creates a pair of zeros to add to.
      auto& total = sums[czasp.text("nr_prac")][czasp.text("kod")];
      total.first += czasp.number("l_godz");
      if (czasp.number("l_godz") > 0) total.second += 1;
    }
    context.ws.closeAll();
  }
  dbf::Area& ewmies = context.open("EW_MIES");
  for (const Person& person : people) {
    ewmies.appendBlank();
    ewmies.put("nr_prac", Value(person.nr));
    ewmies.put("rok", Value(kYear));
    ewmies.put("mies", Value(kMonth));
    // An employee without entries in the month gets an empty map here, so the record is still
    // written, with zeros.
    const auto& mine = sums[person.nr];
    auto sum = [&](const std::string& kod) {
      auto it = mine.find(kod);
      return it == mine.end() ? std::pair<double, double>{0, 0} : it->second;
    };
    // Only the first four definitions have a register code.
    for (int i = 0; i < 4; ++i) {
      const Def& def = defs[static_cast<std::size_t>(i)];
      const auto [minutes, days] = sum(def.kodSl);
      ewmies.put("G" + digits(def.kod), Value(minutes));
      // X02 has czyDziu false, so its days are 0 however many entries it has; otherwise a day with
      // overtime would count twice in D06.
      ewmies.put("D" + digits(def.kod), Value(def.czyDziu ? days : 0.0));
    }
    // A template without a record for the month gives 0 days and 0 minutes.
    const auto nom = nominal[person.nrWz];
    ewmies.put("D05", Value(nom.first));
    ewmies.put("G05", Value(std::round(nom.second)));
    // The totals read back fields put into this same record, so they must follow the loop above.
    // With 9600 minutes worked and 300 extra, G06 becomes 9900.
    ewmies.put("D06", Value(ewmies.number("D01") + ewmies.number("D02")));
    ewmies.put("G06", Value(ewmies.number("G01") + ewmies.number("G02")));
    ewmies.commit();
  }
  context.ws.closeAll();
  return true;
}

}  // namespace upgrade::demo
