#include "reports/birth_order.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "suite/runtime.hpp"
#include "ui/bars.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"

namespace reports {

namespace fs = std::filesystem;
using core::Value;

fs::path birthOrderPath(suite::Runtime& rt) {
  const Value* dir = rt.vars().find("_path_kadr");
  fs::path base = dir && dir->isString() && !core::ALLTRIM(dir->str()).empty() ? fs::path(core::ALLTRIM(dir->str()))
                                                                              : rt.root();
  if (base.is_relative()) base = rt.root() / base;
  return base / (rt.NAZWA_PROCESU() + "Z.ntx");
}

int Rob_porz(suite::Runtime& rt) {
  dbf::Area* main = rt.workspace().find("MAIN");
  if (!main) return 0;
  const int count = rt.INDEX_COUNT_("MAIN");
  if (main->orderCount() <= count) {
    dbf::KeepPlace keep(rt.workspace(), *main);
    main->setOrder(1);
    const Value* a = rt.vars().find("QOX_alfa");
    const bool alfa = a && a->isLogical() && a->logical();
    // the progress window follows the build: the bar moves every hundredth
    // of the keys (the key is read again later, on updates, with no window)
    struct Progress {
      ui::Ui* ui = nullptr;
      ui::Bars bars;
      long total = 0, done = 0, step = 1;
    };
    auto progress = std::make_shared<Progress>();
    progress->total = static_cast<long>(main->keyCount());
    progress->step = std::max(1L, progress->total / 100);
    struct Done {
      std::shared_ptr<Progress> p;
      ~Done() { p->ui = nullptr; }
    } done{progress};
    std::optional<ui::ScopedWindow> window;
    if (rt.ui()) {
      progress->ui = rt.ui();
      window.emplace(*progress->ui, ui::INITPROGRES(*progress->ui, progress->bars));
    }
    dbf::Expr key;
    key.text = alfa ? "dtos( main->data_ur ) + main->nazwisko + main->imie" : "dtos( main->data_ur ) + main->nr_prac";
    key.fn = [main, alfa, progress] {
      if (progress->ui && ++progress->done % progress->step == 0)
        ui::GOPROGRES(*progress->ui, progress->bars, progress->done, progress->total);
      const Value d = main->get("data_ur");
      const std::string date = d.isDate() ? core::DTOS(d.date()) : std::string(8, ' ');
      return Value(alfa ? date + main->text("nazwisko") + main->text("imie") : date + main->text("nr_prac"));
    };
    const fs::path file = birthOrderPath(rt);
    core::fio::unlink(file.c_str());
    main->indexTo(file.string(), key);
  }
  return count + 1;
}

void removeBirthOrder(suite::Runtime& rt) {
  if (dbf::Area* main = rt.workspace().find("MAIN")) {
    if (main->orderCount() > rt.INDEX_COUNT_("MAIN")) {
      const int order = main->order();
      main->closeTemporaryIndexes();
      main->setOrder(order <= main->orderCount() ? order : 1);
    }
  }
  core::fio::unlink(birthOrderPath(rt).c_str());
}

}  // namespace reports
