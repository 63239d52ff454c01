// A ZUNTA run with the dictionary's functions registered and helpers that
// put item definitions, categories and data sets into the demo's tables.
#pragma once

#include <string>
#include <vector>

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/functions.hpp"
#include "suite_fixture.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zntest/rows.hpp"

namespace dicttest {

using core::Value;

class DictionaryTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    emptyHrDictionary(rt());
    dictionary::registerFunctions(app());
  }

  // The item list's tables, exclusive, as the item list holds them.
  void openItemSet() {
    ASSERT_TRUE(rt().OPEN_SET_("DANEPLAC | SLOWNIK | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", "EEEEEE"));
    rt().workspace().select("DANE_KD");
  }
  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = rt().workspace().find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }

  // A definition row; the selected area is kept.
  void addItem(const std::string& kod, const std::string& nazwa, int kod_b = 2, const std::string& atrybut = "",
               int dlugosc = 10, bool zmiana = true, const std::string& typ = "C") {
    dbf::Workspace& ws = rt().workspace();
    const int sel = ws.selected();
    zntest::appendRow(area("DANE_KD"), {{"kod_dk", kod},
                                        {"nazwa", nazwa},
                                        {"kod_b", kod_b},
                                        {"atrybut", atrybut},
                                        {"typ", typ},
                                        {"dlugosc", dlugosc},
                                        {"zmiana", zmiana},
                                        {"edycja", true}});
    ws.setSelected(sel);
  }

  // A user category with its table KDR_<code> (nr_prac only), registered.
  void addUserCategory(int code, const std::string& opis) {
    const std::string name = "KDR_" + std::to_string(code);
    dbf::Table::create((hrDir() / (core::LOWER(name) + ".dbf")).string(), {{"nr_prac", 'C', 5, 0}});
    ASSERT_TRUE(rt().ADD_DBF_(name, name, 63 + code, name, "nr_prac", 7));
    ASSERT_TRUE(rt().REINDEKS(false, false, true, name, name));
    dbf::Workspace& ws = rt().workspace();
    const int sel = ws.selected();
    zntest::appendRow(area("BAZY_KD"), {{"kod_b", code},
                                        {"baza", name},
                                        {"opis", opis},
                                        {"wiele", true},
                                        {"usuwalna", true},
                                        {"priorytet", 63 + code}});
    ws.setSelected(sel);
  }

  // A data set and its items in position order.
  void addSet(int kod_zs, const std::string& nazwa, const std::vector<std::string>& items) {
    dbf::Workspace& ws = rt().workspace();
    const int sel = ws.selected();
    zntest::appendRow(area("ZESTAWY"), {{"kod_zs", kod_zs}, {"nazwa", nazwa}});
    int np = 0;
    for (const auto& kod : items)
      zntest::appendRow(area("ZEST_DK"), {{"kod_zs", kod_zs}, {"kod_dk", kod}, {"np", ++np}});
    ws.setSelected(sel);
  }

  // The items of a set in position order as "code:np".
  std::vector<std::string> setItems(int kod_zs) {
    dbf::Area& zd = area("ZEST_DK");
    zd.setOrder(1);
    std::vector<std::string> out;
    for (zd.seek(Value(core::STR(kod_zs, 2)), dbf::SeekMode::Soft); !zd.eof() && zd.get("kod_zs").num() == kod_zs;
         zd.skip())
      out.push_back(core::TRIM(zd.get("kod_dk").str()) + ":" + std::to_string(static_cast<int>(zd.get("np").num())));
    return out;
  }
  bool setExists(int kod_zs) {
    dbf::Area& zs = area("ZESTAWY");
    zs.setOrder(2);
    return zs.seek(Value(kod_zs));
  }
};

}  // namespace dicttest
