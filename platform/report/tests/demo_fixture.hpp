// The suite on a copy of the demo with the report catalogue of the tests: the
// employees' number, surname, division (through NAZ_ZAS), date of birth and
// employment fraction, sorted by number or by surname.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "expr/compiler.hpp"
#include "print/device.hpp"
#include "report/engine.hpp"
#include "report/generuj.hpp"
#include "suitetest/demo_suite.hpp"
#include "ui/functions.hpp"
#include "ui/read.hpp"
#include "vars/store.hpp"
#include "zntest/temp_dir.hpp"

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

class DemoReport : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    messagesOnScreen_ = true;
    DemoSuite::SetUp();
    if (HasFatalFailure()) return;
    root = root_;
    ui = ui_.get();
    keys = hb_;
    frame_.emplace(rt().vars());
    // the screen services that stored texts and the composer call by name
    reader_ = std::make_unique<ui::Reader>(*ui, [this](std::string_view text) {
      expr::Expr e = expr::Expr::compile(text);
      return std::function<core::Value()>([this, e] { return e.eval(rt().context()); });
    });
    ui::registerScreenFunctions(rt().registry(), *ui, *reader_);
    rt().vars().assign("symbol_eta", core::Value("ETAT"));
    EXPECT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK", "SS"));
    rt().workspace().select("MAIN");
  }
  void TearDown() override {
    frame_.reset();
    reader_.reset();
    DemoSuite::TearDown();
  }

  suite::Runtime& rt() { return *rt_; }
  // The HR data directory (ZUNTA\).
  std::filesystem::path hrDir() const { return core::resolvePath(root, "ZUNTA"); }
  std::string screen() const { return con_->screen().dump(); }
  core::Value eval(std::string_view text) { return expr::evaluate(rt().context(), text); }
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

  // The call of the division report: the driving table the division entries
  // of SLOWNIK, the rows MAIN grouped by their division.
  std::vector<core::Value> divisionCall() {
    std::vector<core::Value> a = employeeCall();
    a[0] = core::Value("Pracownicy wedl`ug dzial`o`w");
    a[7] = list({block("{|| 1}")});
    a[8] = list({core::Value("Wg kodu")});
    a[9] = list({block("{|| sl->kod}"), block("{|| sl->nazwa}")});
    a[10] = list({core::Value("Kod"), core::Value("Nazwa")});
    a[11] = block("{|| 'D0'}");
    a[12] = block("{|| LEFT(sl->kod, 1) == 'D'}");
    a[13] = core::Value("  1  2");
    a[14] = block("{|| IIF(SUBSTR(sl->kod, 2) == '  ', 'T', .F.)}");
    a[15] = block("{|| IIF(main->status == 0, 'T', .F.)}");
    a[16] = core::Value("main");
    a[17] = block("{|| main->SL_DZIAL}");
    a[18] = block("{|| sl->kod}");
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
  std::filesystem::path root;
  ui::Ui* ui = nullptr;
  term::HeadlessBackend* keys = nullptr;  // owned by the console

private:
  std::optional<vars::Store::Frame> frame_;
  std::unique_ptr<ui::Reader> reader_;
};

}  // namespace reporttest
