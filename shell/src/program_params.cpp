/*
 * Edits the program parameters held in the wz_ variables and checks their formats. ED_PAR2 reloads
 * them from ZUNTA_wz, draws numbered labels, and gives a form one editing step per label; SPR_WZ_P
 * and OK_RM_PICT are checks those steps call. When the form returns the variables are saved,
 * whichever key ended it. DLEN_ draws up the label text and records its width in the array named
 * were.
 */
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/params.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/form.hpp"
#include "ui/param.hpp"

namespace shell {

using core::Value;

namespace {

constexpr const char* kLabels[] = {
    "1.Czy umox`liwic` bezwarunkowy przesyl` danych do modul`u MERVO ?",
    "2.Format danych okres`laja`cych czas rozliczeniowy:",
    "3.Podpowiedz` liczby nominalnych godzin pracy:",
    "4.Urlop wypoczynkowy rozliczac` w:",
    "5.Czy pobierac` dane do wydruko`w z archiwalnej bazy czasu pracy?",
    "6.Czy dwie tabele danych wielokrotnych?",
    "7.Najnix`sza liczba lat jubileuszu:",
    "8.Format drukowania godzin w ewidencji miesie`czno-rocznej",
    "9.Czy drukowac` ewidencje` miesie`czno-roczna` na dwo`ch stronach?",
    "10.Czy dwie pozycje na jeden dzien` we wzorcu kalendarza?",
};

// A logical edited over the labels "Tak" (true) and "Nie" (false).
void chooseYesNoLabels(context::App& app, int row, int col, Value& v) {
  // WYBOR_OP edits a position, not a logical: true becomes 1, false or a non-logical becomes 2,
  // and just 1 turns back into true.
  Value pos(v.isLogical() && v.logical() ? 1 : 2);
  ui::WYBOR_OP(app.reader, row, col, pos, {"Tak", "Nie"});
  v = Value(pos.isNumber() && pos.num() == 1);
}

}  // namespace

std::string DLEN_(context::App& app, std::string_view text, int n) {
  std::string shown = core::P_(text, core::CodePage::Cp852);
  // were is looked up by name, so a caller without such an array gets the text alone. With n = 3
  // the third element takes the length plus 2; an n outside the array records nothing.
  Value* were = app.vars.find("were");
  if (were && were->isArray() && n >= 1 && static_cast<std::size_t>(n) <= were->arr()->size())
    (*were->arr())[static_cast<std::size_t>(n) - 1] = Value(static_cast<int>(shown.size()) + 2);
  return shown;
}

bool SPR_WZ_P(context::App& app) {
  const std::string p = app.text("wz_pict");
  if (p == "999.99" || p == "999:99") return true;
  app.message("Niepoprawny format. Dopuszczalne sa`: 999.99 i 999:99", 4);
  return false;
}

bool OK_RM_PICT(context::App& app, std::string_view format) {
  if (core::ALLTRIM(format).empty()) {
    app.message(std::vector<std::string>{"Format czasu w tabeli ewidencji miesie`czno-rocznej", "czasu pracy nie mox`e byc` pusty !"}, 4);
    return false;
  }
  // The counts so far let a separator be judged when it is met: in 9.9:9 the colon is refused
  // since stops is 1, while 99:99 passes.
  int colons = 0, stops = 0;
  for (char c : format) {
    if (c != '9' && c != ':' && c != '.' && c != ' ') {
      app.message(std::vector<std::string>{"Format czasu pracy w tabeli ewidencji miesie`czno-rocznej",
                   "ewidencji czasu pracy mox`e zawierac` tylko znaki:", " \"9\", \":\", \".\" lub \" \"!"},
                  5);
      return false;
    }
    if (c == ':' && colons > 0) {
      app.message("Liczba dwukropko`w formacie nie mox`e byc` wie`ksza nix` JEDEN!", 3);
      return false;
    }
    if ((c == ':' && stops > 0) || (c == '.' && colons > 0)) {
      app.message(std::vector<std::string>{"W formacie mox`e wysta`pic` tylko jedna kropka albo", "tylko jeden dwukropek!"}, 3);
      return false;
    }
    if (c == '.' && stops > 0) {
      app.message("Liczba kropek w formacie nie mox`e byc` wie`ksza nix` JEDEN!", 3);
      return false;
    }
    if (c == ':') ++colons;
    if (c == '.') ++stops;
  }
  return true;
}

void ED_PAR2(context::App& app) {
  vars::Store::Frame frame(app.vars);
  const int ilOpcji = 10, wiersz = 12, y1 = 6;
  app.vars.declarePrivate("il_opcji") = Value(ilOpcji);
  app.vars.declarePrivate("wiersz") = Value(wiersz);
  app.vars.declarePrivate("y1") = Value(y1);
  app.vars.declarePrivate("opcja") = Value(1);
  // DLEN_ writes into this array by name, so it has to exist before the labels are drawn.
  app.vars.declarePrivate("were") = Value::array(ilOpcji);
  const std::vector<std::string> url = {"pel`nych godzinach", "godzinach i minutach"};
  app.vars.declarePrivate("_url") = Value::array({Value(url[0]), Value(url[1])});

  // the list shows what the file holds now (another workstation may have
  // saved since); the save then writes only what this operator changes
  app.restore(app.memFile("ZUNTA_wz"));
  app.markSaved("wz_*");

  Value& rm = app.var("wz_rm_pict");
  // The field is edited with a six-character picture, so 99 is padded to six here and trimmed
  // again before the save.
  rm = Value(core::PADR(core::textOr(rm), 6));

  ui::Screen screen(app.ui);
  const int okno =
      screen.openWindow(ui::kStyleDialog, wiersz - 1, 3, wiersz + 1 + ilOpcji, 77, "Parametry programu", ui::kSetDialog);
  app.vars.declarePrivate("okno") = Value(okno);
  screen.useColours(ui::kSetDialog);
  // One element more than there are options, so that n from 1 to 10 indexes directly; element 0
  // stays unused.
  std::vector<int> were(ilOpcji + 1, 0);
  for (int n = 1; n <= ilOpcji; ++n) {
    const std::string shown = DLEN_(app, kLabels[n - 1], n);
    app.ui.say(wiersz + n, y1, shown, app.ui.color(ui::kSetDialog, 1));
    were[n] = static_cast<int>(shown.size()) + 2;
  }

  // each edit looks its variable up again: a check may declare others
  ui::ParamForm form(app.reader);
  // Row and column are captured as numbers, since the step runs later, inside form.run. A
  // 30-character label at column 6 ends at 35 and its field starts at 38.
  auto at = [&](int n, auto edit) { form.custom([edit, row = wiersz + n, col = y1 + were[n]] { edit(row, col); }); };
  at(1, [&app](int row, int col) { ui::WYBOR_OP(app.reader, row, col, app.var("wz_bezwar")); });
  at(2, [&app](int row, int col) {
    ui::READ_PAR(app.reader, row, col, app.var("wz_pict"), "XXXXXX", ui::Check("spr_wz_p ()"));
  });
  at(3, [&app](int row, int col) {
    // For 07:30, val reads up to the colon and gives 7, and right gives 30; both are in range.
    // 24:00 fails the first test.
    ui::Check hours("val (wz_nomin) < 24 .AND. val (right (wz_nomin,2)) < 60");
    hours.refusal = "Dozwolony czas: godziny od 00 do 23, minuty od 00 do 59 !";
    ui::READ_PAR(app.reader, row, col, app.var("wz_nomin"), "99:99", hours);
  });
  at(4, [&app, url](int row, int col) { ui::WYBOR_OP(app.reader, row, col, app.var("wz_roz_ur"), url); });
  at(5, [&app](int row, int col) { ui::WYBOR_OP(app.reader, row, col, app.var("wz_czy_pa")); });
  // Stored as a number, 1 for Tak and 2 for Nie, unlike the logicals of options 9 and 10, which go
  // through chooseYesNoLabels.
  at(6, [&app](int row, int col) { ui::WYBOR_OP(app.reader, row, col, app.var("wz_dwietab"), {"Tak", "Nie"}); });
  at(7, [&app](int row, int col) { ui::READ_PAR(app.reader, row, col, app.var("wz_jubil"), "99"); });
  at(8, [&app](int row, int col) {
    ui::READ_PAR(app.reader, row, col, app.var("wz_rm_pict"), "XXXXXX",
                 ui::Check(core::makeBlock([&app](std::span<Value> a) {
                   return Value(OK_RM_PICT(app, !a.empty() ? core::textOr(a[0]) : std::string()));
                 })));
  });
  at(9, [&app](int row, int col) { chooseYesNoLabels(app, row, col, app.var("wz_rm_2str")); });
  at(10, [&app](int row, int col) { chooseYesNoLabels(app, row, col, app.var("wz_2poz1dz")); });
  form.afterEdit = [&app](int n) { app.var("opcja") = Value(n); };
  ui::FormKeys keys;
  keys.moves = "Poruszanie";
  keys.enter = "Zatwierdzenie";
  keys.write.clear();
  keys.escape = "Zapis i wyjs`cie";  // every way out saves
  {
    // Esc takes the option being edited as Ctrl+W does (checked as its field
    // checks it, a refusal keeping the field) and saves, as the row says
    term::Console& con = app.ui.console();
    // Restores the former Esc binding when the block ends, also if runForm throws; the key would
    // otherwise go on sending Ctrl+W elsewhere.
    struct EscTakes {
      term::Console& con;
      Value before;
      ~EscTakes() { con.setKey(term::key::Esc, std::move(before)); }
    } escTakes{con, con.setKey(term::key::Esc, Value(core::makeBlock([&con](std::span<Value>) {
                 con.pushKey(term::key::CtrlW);
                 return Value();
               })))};
    ui::runForm(screen, app.reader, [&form] { form.run(); }, keys);
  }
  Value& rm2 = app.var("wz_rm_pict");
  rm2 = Value(core::ALLTRIM(core::textOr(rm2)));
  // every way out saves, Esc included
  app.saveMem("ZUNTA_wz", "wz_*");
}

}  // namespace shell
