// The report engine printing 10,000 employees to a file, beside a plain walk
// of the same rows in the same order writing the same fields. Prints both
// times and "ratio R" (engine time over walk time).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "print/device.hpp"
#include "report/engine.hpp"
#include "vars/store.hpp"

namespace fs = std::filesystem;
using core::Value;

namespace {

constexpr int kEmployees = 10000;

class FileSink : public report::Sink {
public:
  explicit FileSink(const fs::path& p)
      : dev_(print::DeviceOptions{print::Target::File, p, {}, {}, print::Converter(core::CodePage::Cp852)}) {}
  void line(std::string_view s) override { dev_.line(s); }
  void eject() override { dev_.eject(); }
  void close() { dev_.close(); }

private:
  print::Device dev_;
};

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: %s (no arguments)\n", "bench-report");
    return 2;
  }
  std::string tmpl = (fs::temp_directory_path() / "zn_bench_report_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  int rc = 0;
  {
    vars::Store vars;
    expr::Registry reg;
    expr::registerBuiltins(reg);
    dbf::Workspace ws;
    expr::Context ctx(vars, reg, &ws, &ws.tableFunctions());
    ws.useExpressions(ctx);

    const std::string path = (dir / "main.dbf").string();
    dbf::Table::create(path, {{"NR_PRAC", 'C', 5, 0}, {"NAZWISKO", 'C', 25, 0}, {"IMIE", 'C', 15, 0},
                              {"DATA_UR", 'D', 8, 0}, {"ETAT", 'N', 6, 2}});
    dbf::Area& m = ws.open(path, "MAIN", dbf::Share::Exclusive);
    const char* names[] = {"Nowak", "Kowalski", "Wis`niewski", "Wo`jcik", "Kowalczyk", "Kamin`ski", "Lewandowski",
                           "Zielin`ski", "Szyman`ski", "Woz`niak", "Da`browski", "Kozl`owski"};
    std::uint64_t r = 12345;
    m.beginBulk();
    for (int i = 1; i <= kEmployees; ++i) {
      r = r * 6364136223846793005ULL + 1442695040888963407ULL;
      m.appendBlank();
      m.put("NR_PRAC", Value(core::PADL(std::to_string(i), 5)));
      m.put("NAZWISKO", Value(std::string(names[(r >> 33) % 12]) + " " + std::to_string(i % 97)));
      m.put("IMIE", Value("Jan"));
      m.put("DATA_UR", Value(core::makeDate(1960 + static_cast<int>((r >> 20) % 40), 1 + static_cast<int>((r >> 8) % 12), 1 + static_cast<int>((r >> 40) % 28))));
      m.put("ETAT", Value::number(((r >> 12) % 4 + 1) * 0.25, 6, 2));
      m.commit();
    }
    m.endBulk();
    m.indexOn("NAZW", "_PL(nazwisko+imie)");

    std::vector<report::Column> cat(5);
    const char* texts[] = {"{|| nr_prac}", "{|| nazwisko}", "{|| imie}", "{|| data_ur}", "{|| etat}"};
    const char* desc[] = {"0C5", "0C25", "0C15", "0D", "0N6 2"};
    const char* heads[] = {"Numer", "Nazwisko", "Imie`", "Data ur.", "Etat"};
    for (int i = 0; i < 5; ++i) {
      cat[i].value = expr::evaluate(ctx, texts[i]);
      cat[i].desc = report::parseDescriptor(desc[i]);
      cat[i].heading = heads[i];
    }
    report::Source src;
    src.area = m.number();
    src.orderBlocks = {expr::evaluate(ctx, "{|| 1}")};
    src.title = "Lista pracowniko`w";
    report::Definition def;
    for (int i = 1; i <= 5; ++i) def.columns.push_back({i, 0, i == 5, {}});
    report::Layout lay{60, true};

    ws.setSelected(m.number());
    const auto t0 = std::chrono::steady_clock::now();
    {
      report::Env env{ctx, ws, nullptr};
      FileSink sink(dir / "engine.txt");
      const report::RunResult res = report::run(env, cat, src, def, lay, sink);
      sink.close();
      if (res.rows != kEmployees) rc = 2;
    }
    const double engine = seconds(t0);

    // the same rows and fields, written by hand
    const auto t1 = std::chrono::steady_clock::now();
    {
      print::Device dev(print::DeviceOptions{print::Target::File, dir / "walk.txt", {}, {}, print::Converter(core::CodePage::Cp852)});
      m.setOrder(1);
      double sum = 0;
      for (m.goTop(); !m.eof(); m.skip(1)) {
        const double etat = m.number("ETAT");
        sum += etat;
        dev.line("|" + m.text("NR_PRAC") + "|" + core::padRightDisplay(m.text("NAZWISKO"), 25) + "|" + m.text("IMIE") +
                 "|" + core::DTOC(m.get("DATA_UR").date()) + "|" + core::STR(etat, 6, 2) + "|");
      }
      dev.line(core::STR(sum, 12, 2));
      dev.close();
    }
    const double walk = seconds(t1);
    std::printf("report of %d employees: engine %.3f s, plain walk %.3f s\nratio %.2f\n", kEmployees, engine, walk,
                engine / walk);
    ws.closeAll();
  }
  fs::remove_all(dir);
  return rc;
}
