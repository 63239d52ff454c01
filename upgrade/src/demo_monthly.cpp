#include "demo_monthly.hpp"

#include <cmath>
#include <map>

#include "core/dates.hpp"
#include "core/strings.hpp"

namespace upgrade::demo {

using core::Value;

namespace {

constexpr int kYear = 2026, kMonth = 12;

struct Def {
  const char* kod;
  const char* nazwa;
  std::string kodSl;
  const char* algorytm;
  bool czyDziu = true;  // days counted from hours
};

std::string digits(const char* kod) { return std::string(kod + 1, 2); }

}  // namespace

bool demoMonthly(Context& context) {
  if (!context.empty("EW_DEF")) return false;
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
    dbf::Area& d = context.open("EW_DEF");
    dbf::Area& p = context.open("EW_DEF_P");
    int kolej = 0;
    for (const Def& f : defs) {
      d.appendBlank();
      d.put("kod", Value(f.kod));
      d.put("nazwa", Value(f.nazwa));
      d.put("kod_sl", Value(f.kodSl));
      d.put("algorytm", Value(f.algorytm));
      d.put("kolej", Value(++kolej));
      d.put("czy_dziu", Value(f.czyDziu));
      d.put("czy_all", Value(false));
      d.commit();
      for (const char* which : {"T", "N"}) {
        p.appendBlank();
        p.put("kod", Value(f.kod));
        p.put("czy_dzien", Value(which));
        p.put("f_mies", Value(*which == 'T' ? "999" : "999.99"));
        p.put("f_rokmie", Value(*which == 'T' ? "999" : "999.99"));
        p.commit();
      }
    }
    context.ws.closeAll();
  }
  // the item fields of both values tables
  for (const char* table : {"EW_MIES", "EW_MIES1"}) {
    std::string file;
    dbf::Structure s;
    {
      dbf::Area& v = context.open(table);
      file = v.table().path();
      s = v.table().structure();
      context.ws.closeAll();
    }
    for (const Def& f : defs) {
      s.push_back({"D" + digits(f.kod), 'N', 6, 2});
      s.push_back({"G" + digits(f.kod), 'N', 8, 0});
    }
    {
      auto t = dbf::Table::open(file, dbf::Share::Exclusive);
      dbf::rebuildTable(*t, s);
    }
    context.open(table).reindex();
    context.ws.closeAll();
  }

  // the template month of each template number
  std::map<std::string, std::pair<double, double>> nominal;  // nr_wz -> days, minutes
  {
    dbf::Area& g = context.open("WZ_GODZ");
    for (g.goTop(); !g.eof(); g.skip())
      if (static_cast<int>(g.number("rok")) == kYear && static_cast<int>(g.number("mies")) == kMonth)
        nominal[g.text("nr_wz")] = {g.number("nom_dni"), g.number("nom_godz") * 60};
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
      const core::Date d = czasp.get("data").date();
      if (core::YEAR(d) != kYear || core::MONTH(d) != kMonth) continue;
      auto& s = sums[czasp.text("nr_prac")][czasp.text("kod")];
      s.first += czasp.number("l_godz");
      if (czasp.number("l_godz") > 0) s.second += 1;
    }
    context.ws.closeAll();
  }
  dbf::Area& v = context.open("EW_MIES");
  for (const Person& p : people) {
    v.appendBlank();
    v.put("nr_prac", Value(p.nr));
    v.put("rok", Value(kYear));
    v.put("mies", Value(kMonth));
    const auto& mine = sums[p.nr];
    auto sum = [&](const std::string& kod) {
      auto it = mine.find(kod);
      return it == mine.end() ? std::pair<double, double>{0, 0} : it->second;
    };
    for (int i = 0; i < 4; ++i) {
      const Def& f = defs[static_cast<std::size_t>(i)];
      const auto [minutes, days] = sum(f.kodSl);
      v.put("G" + digits(f.kod), Value(minutes));
      v.put("D" + digits(f.kod), Value(f.czyDziu ? days : 0.0));
    }
    const auto nom = nominal[p.nrWz];
    v.put("D05", Value(nom.first));
    v.put("G05", Value(std::round(nom.second)));
    v.put("D06", Value(v.number("D01") + v.number("D02")));
    v.put("G06", Value(v.number("G01") + v.number("G02")));
    v.commit();
  }
  context.ws.closeAll();
  return true;
}

}  // namespace upgrade::demo
