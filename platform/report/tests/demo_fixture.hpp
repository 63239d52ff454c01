// ZUNTA on a copy of the demo with the report catalogue of the tests: the
// employees' number, surname, division (through NAZ_ZAS), date of birth and
// employment fraction, sorted by number or by surname.
#pragma once

#include <filesystem>
#include <string>

#include "core/file_io.hpp"
#include "print/device.hpp"
#include "report/engine.hpp"
#include "report/generuj.hpp"
#include "testkit/zunta_fixture.hpp"

namespace reporttest {

// Lines into a file through the device, as a printout to a file goes.
class FileSink : public report::Sink {
public:
  explicit FileSink(const std::filesystem::path& p)
      : dev_(print::DeviceOptions{print::Target::File, p, {}, {}, print::Converter(core::CodePage::Cp852)}) {}
  void line(std::string_view s) override { dev_.line(s); }
  void eject() override { dev_.eject(); }
  void close() { dev_.close(); }

private:
  print::Device dev_;
};

inline std::string readBytes(const std::filesystem::path& p) { return core::fio::readFile(p.string(), "test"); }

class DemoReport : public testkit::ZuntaTest {
protected:
  DemoReport() {
    rt().vars().assign("symbol_eta", core::Value("ETAT"));
    EXPECT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK", "SS"));
    rt().workspace().select("MAIN");
  }
  core::Value block(const char* text) { return eval(text); }
  core::Value list(std::initializer_list<core::Value> v) { return core::Value::array(core::Array(v)); }

  // The arguments of a call in the shape of the HR reports.
  std::vector<core::Value> employeeCall() {
    std::vector<core::Value> a(35);
    a[0] = core::Value("Lista pracowniko`w");
    a[2] = list({block("{|| nr_prac}"), block("{|| nazwisko}"), block("{|| NAZ_ZAS(main->SL_DZIAL, .F.)}"),
                 block("{|| data_ur}"), block("{|| WYM_ETAT()}")});
    a[3] = list({core::Value("0C5"), core::Value("0C25"), core::Value("0C14 ;NAZ_ZAS(POBSLOWO(5, 37, 10, 'D', .F.), .F.)"),
                 core::Value("0D"), core::Value("0N6 2")});
    a[4] = list({core::Value("Numer"), core::Value("Nazwisko"), core::Value("Dzial`"), core::Value("Data ur."),
                 core::Value("Etat")});
    a[1] = list({core::Value(" 0|"), core::Value(" 0|"), core::Value(" 0|"), core::Value(" 0|"), core::Value(" 0|")});
    a[6] = core::Value("");
    a[7] = list({block("{|| 1}"), block("{|| 2}")});
    a[8] = list({core::Value("Rosna`co wedl`ug numero`w"), core::Value("Alfabetycznie wedl`ug nazwisk")});
    a[9] = list({block("{|| nr_prac}"), block("{|| nazwisko}")});
    a[10] = list({core::Value("Numer"), core::Value("Nazwisko")});
    a[11] = block("{|| ''}");
    a[12] = block("{|| .T.}");
    a[13] = core::Value("  1  2  3");
    a[14] = block("{|| IIF(status == 0, 'T', .F.)}");
    a[26] = core::Value(true);
    a[34] = core::Value(false);
    return a;
  }

  // The test report: all five columns, by surname, employees born from 1980
  // on in production or administration.
  report::Definition testDefinition() {
    report::Definition d;
    d.title = "Pracownicy urodzeni od 1980 r.";
    d.sort = 2;
    d.columns = {{1, 0, false, {}}, {2, 0, false, {}}, {3, 0, false, {}}, {4, 0, false, {}}, {5, 0, true, {}}};
    d.conditions = {{false, 4, ">=", "STOD(\"19800101\")"},
                    {false, 3, "=", "\"Produkcja\""},
                    {true, 4, ">=", "STOD(\"19800101\")"},
                    {false, 3, "=", "\"Administracja\""}};
    return d;
  }

  report::Host host() {
    return report::Host{rt().context(), rt().workspace(), ui, rt().device(), root,
                        [this](const std::vector<std::string>& l) { messages.insert(messages.end(), l.begin(), l.end()); }};
  }

  std::vector<std::string> messages;
};

}  // namespace reporttest
