// ZUNTA on the demo with the HR data editor's functions and its tables open
// as the editor opens them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/functions.hpp"
#include "hrdata/editor.hpp"
#include "hrdata/items.hpp"
#include "suite/employees.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo_hrdata.hpp"
#include "worktime/absence_choice.hpp"
#include "worktime/fraction.hpp"
#include "zntest/child_station.hpp"

namespace hrtest {

using core::Value;

class HrTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      upgrade::demo::Context c{root, ws, {}};
      // the period counts below are over the HR demo's own register days
      c.open("CZAS_P").zap();
      c.ws.closeAll();
      upgrade::demo::demoHrData(c);
    }
    dictionary::registerFunctions(app());
    // wired to the register as ZUNTA wires it
    hrdata::Hooks hooks;
    hooks.fractionOfDay = [this](double minutes) { return worktime::PRZEL_ETAT(app(), minutes); };
    hooks.absenceList = [this](int wk, int kk, bool only) { return worktime::EDYCJA_DNIA(app(), wk, kk, only); };
    hrdata::registerFunctions(app(), std::move(hooks));
    worktime::registerAbsenceChoiceFunctions(app());
    worktime::registerFractionFunctions(app());
  }

  // The editor's tables, shared, MAIN related to MAIN_2 and KDR_40.
  void openTables(bool kedu = true) {
    vars_.emplace(rt().vars());
    rt().vars().declarePrivate("czy_kedu") = Value(kedu);
    rt().vars().declarePrivate("kdu_dok1") = Value("");
    rt().vars().declarePrivate("kdu_dok2") = Value("");
    ASSERT_TRUE(rt().OPEN_SET_("DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | BAZY_KD | DANE_KD | ZESTAWY | "
                               "ZEST_DK | URLOPY | STATUS | MAIN_2",
                               "SSSSSSSSSSSS"));
    if (kedu) { ASSERT_TRUE(rt().OPEN_SET_("KEDUMAIN", "S")); }
    ASSERT_TRUE(suite::OTWARCIE_BW(rt(), "S"));
    suite::ZAKLADANIE_REL(rt());
    main().setOrder(1);
    main().goTop();
  }
  void TearDown() override {
    if (vars_) {
      if (dbf::Area* m = app().ws.find("MAIN")) m->clearRelations();
      rt().CLOSE_SET_("DANEPLAC");
      vars_.reset();
    }
  }

  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = app().ws.find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  dbf::Area& main() { return area("MAIN"); }
  void goEmployee(const std::string& nr) {
    main().setOrder(1);
    ASSERT_TRUE(main().seek(Value(nr)));
  }
  const hrdata::Item& item(const std::vector<hrdata::Item>& items, std::string_view field) {
    for (const auto& i : items)
      if (core::UPPER(i.atrybut) == field || i.kodPl == field) return i;
    throw std::runtime_error("no item " + std::string(field));
  }
  // The KEDUMAIN record of an employee as field -> trimmed text ("" when none).
  std::string logged(const std::string& nr, const char* field) {
    dbf::Area& k = area("KEDUMAIN");
    k.setOrder(1);
    if (!k.seek(Value(nr))) return "<none>";
    const Value v = k.get(field);
    return v.isDate() ? core::DTOS(v.date()) : core::TRIM(v.str());
  }

  std::optional<vars::Store::Frame> vars_;
};

// Another workstation: it holds ('h'), tries ('t'), lets go ('r') or deletes
// ('d') the first record of `key` in order 1 of a table (an employee's MAIN
// record by default), renames the employee ('s') or gives the names back
// ('o'), and answers 'y' or 'n'.
class OtherStation : public zntest::ChildStation {
public:
  OtherStation(const std::filesystem::path& root, Value key, std::string table = "MAIN")
      : ChildStation([root, key, table]() -> Answer {
          auto rt = testkit::stationRuntime(root, table, "S");
          dbf::Area& m = *rt->workspace().find(table);
          m.setOrder(1);
          if (!m.seek(key)) throw std::runtime_error("no record");
          const std::uint32_t rec = m.recno();
          const bool names = m.fieldPos("nazwisko") > 0 && m.fieldPos("imie") > 0;
          const Value surname = names ? m.get("nazwisko") : Value(), firstName = names ? m.get("imie") : Value();
          return [rt, &m, rec, names, surname, firstName](char c) {
            if (c == 'r') {
              m.unlockAll();
              return 'y';
            }
            if (c == 'd') {
              if (!m.lock(rec, true)) return 'n';
              m.goTo(rec);
              m.deleteRecord();
              m.commit();
              m.unlockAll();
              return 'y';
            }
            if (c == 's' || c == 'o') {  // the names changed here, or back to the first ones
              if (!names || !m.lock(rec, true)) return 'n';
              m.goTo(rec);
              m.put("nazwisko", c == 's' ? Value("Odmieniona") : surname);
              m.put("imie", c == 's' ? Value("Aurelia") : firstName);
              m.commit();
              m.unlockAll();
              return 'y';
            }
            const bool ok = m.lock(rec, true);
            if (ok && c == 't') m.unlockAll();
            return ok ? 'y' : 'n';
          };
        }) {}
};

}  // namespace hrtest
