#include "demo_service.hpp"

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "suite/services.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"

namespace upgrade::demo {

namespace fs = std::filesystem;
using core::Value;

namespace {

constexpr int kCategory = 50;
constexpr const char* kTable = "KDR_50";

struct ItemDef {
  const char* kod;
  const char* nazwa;
  int kod_b;
  const char* atrybut;
  const char* typ;
  int dlugosc;
  int dec = 0;
};

const ItemDef kItems[] = {
    {"20 ", "Zakl`ad pracy", kCategory, "H_ZAKL", "C", 30},
    {"21 ", "Okres zatrudnienia;od dnia", kCategory, "H_OD", "D", 8},
    {"22 ", "Okres zatrudnienia;do dnia", kCategory, "H_DO", "D", 8},
    {"23 ", "Wliczany;do stax`u", kCategory, "H_LICZ", "L", 1},
    {"24 ", "Dni bezpl`atne", kCategory, "H_BEZPL", "N", 4},
    {"25 ", "Stax` w okresie", kCategory, "H_STAZ", "N", 7, 3},
    {"26 ", "Data wpisu", kCategory, "H_ZMIANA", "D", 8},
    {"D1 ", "Stax` poprzedni - lata", 3, "", "N", 0},
    {"D2 ", "Stax` poprzedni - dni", 3, "", "N", 0},
};

const char* const kEmployers[] = {"Zakl`ady Mie`sne Sp. z o.o.", "Przedsie`biorstwo Budowlane",
                                  "Urza`d Gminy", "Spo`l`dzielnia Mleczarska", "Hurtownia Spoz`ywcza"};

void addTable(Context& c) {
  const fs::path dir = tableFile(c.root, *findTable("BAZY_KD")).parent_path();
  const fs::path file = dir / "kdr_50.dbf";
  if (!fs::exists(file)) {
    dbf::Table::create(file.string(), {{"nr_prac", 'C', 5, 0},
                                       {"h_zakl", 'C', 30, 0},
                                       {"h_od", 'D', 8, 0},
                                       {"h_do", 'D', 8, 0},
                                       {"h_licz", 'L', 1, 0},
                                       {"h_bezpl", 'N', 4, 0},
                                       {"h_staz", 'N', 7, 3},
                                       {"h_zmiana", 'D', 8, 0}});
    static constexpr TagDef tags[] = {{kTable, "nr_prac", ""}};
    buildTags(file, tags, c.ws);
  }
  dbf::Workspace ws;
  ws.setAutoIndex(false);
  dbf::Area& cat = ws.open(catalogueFile(c.root).string(), "MERVODBN", dbf::Share::Exclusive);
  Value path;
  bool have = false;
  for (cat.goTop(); !cat.eof(); cat.skip()) {
    const std::string name = core::UPPER(core::ALLTRIM(cat.get("BASE_NAME").str()));
    if (name == "BAZY_KD") path = cat.get("BASE_PATH");
    if (name == kTable) have = true;
  }
  if (!have) {
    cat.appendBlank();
    cat.put("BASE_NAME", Value(kTable));
    cat.put("BASE_ALIAS", Value(kTable));
    cat.put("BASE_PATH", path);
    cat.put("INDEX_NAME", Value(kTable));
    cat.put("INDEX_KEY", Value("nr_prac"));
    cat.put("DBTFILE", Value(false));
    cat.put("PRIORYTET", Value(63 + kCategory));
    cat.commit();
  }
  ws.close(cat.number());
}

bool haveItem(Context& c, const char* atrybut) {
  dbf::Area& dk = c.open("DANE_KD");
  for (dk.goTop(); !dk.eof(); dk.skip())
    if (core::ALLTRIM(dk.get("atrybut").str()) == atrybut) return true;
  return false;
}

}  // namespace

bool demoService(Context& c) {
  // Built on the HR demo's dictionary, once.
  if (c.empty("DANE_KD")) return false;
  const bool have = haveItem(c, "H_STAZ");
  c.ws.closeAll();
  if (have) return false;
  addTable(c);
  {
    dbf::Area& bk = c.open("BAZY_KD");
    bk.appendBlank();
    bk.put("kod_b", Value(kCategory));
    bk.put("baza", Value(kTable));
    bk.put("opis", Value("Historia zatrudnienia"));
    bk.put("wiele", Value(true));
    bk.put("usuwalna", Value(true));
    bk.put("priorytet", Value(63 + kCategory));
    bk.commit();
    dbf::Area& dk = c.open("DANE_KD");
    for (const ItemDef& d : kItems) {
      dk.appendBlank();
      dk.put("kod_dk", Value(d.kod));
      dk.put("nazwa", Value(d.nazwa));
      dk.put("kod_b", Value(d.kod_b));
      dk.put("atrybut", Value(d.atrybut));
      dk.put("typ", Value(d.typ));
      dk.put("dlugosc", Value(d.dlugosc));
      dk.put("po_kropce", Value(d.dec));
      if (d.kod_b == 3) dk.put("szablon", Value("'99 999 999.99'"));
      dk.put("edycja", Value(true));
      dk.put("zmiana", Value(true));
      dk.commit();
    }
    c.ws.closeAll();
  }
  {
    dbf::Area& dp = c.open("DANEPLAC");
    bool d1 = false, d2 = false;
    for (dp.goTop(); !dp.eof(); dp.skip()) {
      const std::string k = core::ALLTRIM(dp.get("kod").str());
      d1 = d1 || k == "D1";
      d2 = d2 || k == "D2";
    }
    const std::pair<const char*, const char*> add[] = {{"D1", "Stax` poprzedni - lata"}, {"D2", "Stax` poprzedni - dni"}};
    for (const auto& [kod, nazwa] : add) {
      if ((kod[1] == '1' && d1) || (kod[1] == '2' && d2)) continue;
      dp.appendBlank();
      dp.put("kod", Value(kod));
      dp.put("nazwa", Value(nazwa));
      dp.put("skrot", Value(kod[1] == '1' ? "STAZ_L" : "STAZ_D"));
      dp.put("NR_KL", Value("D"));
      dp.commit();
    }
    c.ws.closeAll();
  }
  // Earlier employment of the employed: one or two closed periods before the
  // hire date; every third employee also has his current period open.
  {
    Random r(20261201);
    dbf::Area& m = c.open("MAIN");
    dbf::Area& h = c.ws.open((tableFile(c.root, *findTable("BAZY_KD")).parent_path() / "kdr_50.dbf").string(), kTable,
                             dbf::Share::Exclusive);
    for (m.goTop(); !m.eof(); m.skip()) {
      if (m.get("STATUS").num() <= 0) continue;
      const std::string nr = m.get("NR_PRAC").str();
      const core::Date hired = m.get("DATA_ZATR").date();
      if (hired.empty()) continue;
      core::Date end = core::addDays(hired, -r.between(1, 60));
      const int periods = r.between(1, 2);
      for (int p = 0; p < periods; ++p) {
        const core::Date from = core::addDays(end, -r.between(300, 3000));
        h.appendBlank();
        h.put("nr_prac", Value(nr));
        h.put("h_zakl", Value(kEmployers[r.below(static_cast<int>(std::size(kEmployers)))]));
        h.put("h_od", Value(from));
        h.put("h_do", Value(end));
        h.put("h_licz", Value(r.below(5) != 0));
        h.put("h_bezpl", Value(r.below(3) == 0 ? r.between(5, 40) : 0));
        h.put("h_zmiana", Value(core::makeDate(2026, 12, r.between(1, 14))));
        h.commit();
        end = core::addDays(from, -r.between(1, 90));
      }
      if (r.below(3) == 0) {
        h.appendBlank();
        h.put("nr_prac", Value(nr));
        h.put("h_zakl", Value("Zakl`ad biez`a`cy"));
        h.put("h_od", Value(hired));
        h.put("h_licz", Value(true));
        h.commit();
      }
    }
    c.ws.closeAll();
  }
  // The schemes: the period's length into H_STAZ; the summed length into the
  // payroll items of prior service, counted for jubilees.
  const fs::path hr = suitePath(c.root, "ZUNTA");
  auto row = [](std::initializer_list<const char*> cells) {
    core::Array a;
    for (const char* s : cells) a.emplace_back(s);
    return Value::array(std::move(a));
  };
  if (!fs::exists(hr / "staz.stz"))
    suite::ARYWRITE((hr / "staz.stz").string(), Value::array({row({"H_STAZ", "H_OD", "H_DO", "H_LICZ", "H_BEZPL"})}));
  if (!fs::exists(hr / "sch_prze.stz"))
    suite::ARYWRITE((hr / "sch_prze.stz").string(), Value::array({row({"H_STAZ", "D1", "D2", "", "", "Tak"})}));
  return true;
}

}  // namespace upgrade::demo
