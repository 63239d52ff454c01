// The scheme editors driven by keys: titles and status line, rows added,
// refused, deleted and kept, and what reaches the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "service/copy.hpp"
#include "service/editors.hpp"
#include "service/schemes.hpp"
#include "service_fixture.hpp"
#include "ui/screen.hpp"
#include "zntest/child_station.hpp"

namespace {

using service::Scheme;

class ServiceEditors : public servicetest::ServiceTest {
protected:
  std::filesystem::path file(const char* name) { return service::schemePath(app(), name); }
  Scheme read(const char* name) {
    service::SchemeFile f;
    std::string error;
    EXPECT_TRUE(service::readScheme(file(name), f, error)) << error;
    return f.rows;
  }
  void write(const char* name, const Scheme& rows) {
    std::string error;
    ASSERT_TRUE(service::writeScheme(file(name), rows, error)) << error;
  }
  // "Right" n times: the step from the blank entry to position n + 1.
  static std::string right(long n) {
    std::string s;
    for (long i = 0; i < n; ++i) s += "Right ";
    return s;
  }
  // Steps to `code` in a list of items (after the blank entry).
  static std::string to(const std::vector<std::string>& codes, const std::string& code) {
    const auto it = std::find(codes.begin(), codes.end(), code);
    EXPECT_NE(it, codes.end()) << code;
    return right(it - codes.begin() + 1);
  }
  // Codes of the service-length candidates of a category and type, in list order.
  std::vector<std::string> stazList(const char* typ) {
    std::vector<std::string> out;
    for (const auto& i : service::wczytaj_dane_kd(app()))
      if (i.typ == typ && i.kodB == 50) out.push_back(i.code);
    return out;
  }
  // Codes of the copy-scheme lists: sources, text targets, change dates.
  void copyLists() {
    for (const auto& i : service::wczytaj_obl_kd(app())) {
      if (i.kodB > 9) sources.push_back(i.code);
      if (i.typ == "C" && i.kodB <= 3) texts.push_back(i.code);
      if (i.typ == "D" && i.kodB == 50) dates.push_back(i.code);
    }
  }
  std::vector<std::string> sources, texts, dates;
  // The keys of a complete new service-length row.
  std::string stazRow(const std::string& result) {
    return "Ins " + to(stazList("N"), result) + "Enter " + to(stazList("L"), "H_LICZ") + "Enter " +
           to(stazList("D"), "H_OD") + "Enter " + to(stazList("D"), "H_DO") + "Enter " + to(stazList("N"), "H_BEZPL") +
           "Enter";
  }
};

TEST_F(ServiceEditors, ServiceLengthSchemeFromAnEmptyFile) {
  std::filesystem::remove(file(service::kStazFile));
  // leaving at once creates no file
  std::string shown;
  keys->then([&] { shown = screen(); }).script("Ctrl+W");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_FALSE(std::filesystem::exists(file(service::kStazFile)));
  EXPECT_NE(shown.find("Schemat podłączenia danych do obliczania stażu"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Enter/F4-Edycja, Ins-Dodanie, Del-Usunięcie, Esc-Koniec"), std::string::npos) << shown;
  // a new row, then Esc answered no: stored
  keys->script(stazRow("H_STAZ")).then([&] { shown = screen(); }).script("Esc Enter");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(read(service::kStazFile), (Scheme{{"H_STAZ", "H_OD", "H_DO", "H_LICZ", "H_BEZPL"}}));
  EXPECT_NE(shown.find("Staż: Staż w okresie"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Dni bezpłatne: Dni bezpłatne"), std::string::npos) << shown;
}

TEST_F(ServiceEditors, AnEditedRowShowsItsValuesFromTheStart) {
  ASSERT_EQ(read(service::kStazFile).size(), 1u);
  std::string shown;
  keys->script("Enter").then([&] { shown = screen(); }).script("Esc Enter Ctrl+W");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  for (const char* line : {"Status naliczania: Wliczany", "Data początkowa: Okres zatrudnienia",
                           "Data końcowa: Okres zatrudnienia", "Dni bezpłatne: Dni bezpłatne"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  // a name shown on one line has a blank where its heading form breaks the line
  EXPECT_NE(shown.find("Status naliczania: Wliczany do stażu"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Data początkowa: Okres zatrudnienia od dnia"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(';'), std::string::npos) << shown;
}

TEST_F(ServiceEditors, RowsRefusedAndRowsKept) {
  const Scheme demo = read(service::kStazFile);
  ASSERT_EQ(demo.size(), 1u);
  std::string duplicate, incomplete;
  // the result item of another row: refused, the editor stays; Esc answered no leaves it
  keys->script(stazRow("H_STAZ")).then([&] { duplicate = screen(); }).script("Space Esc Enter");
  // nothing chosen: refused
  keys->script("Ins Enter Enter Enter Enter Enter").then([&] { incomplete = screen(); }).script("Space Esc Enter");
  keys->script("Ctrl+W");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(duplicate.find("Brak możliwości zapisu schematu !"), std::string::npos) << duplicate;
  EXPECT_NE(duplicate.find("istnieje już schemat podłączenia danych do obliczania stażu !"), std::string::npos);
  EXPECT_NE(incomplete.find("Nie wszystkie dane zostały poprawnie wybrane !"), std::string::npos) << incomplete;
  // nothing changed: the file is as it was
  EXPECT_EQ(read(service::kStazFile), demo);
}

TEST_F(ServiceEditors, ASourceOfAnotherCategoryTakesTheItemsOfItsOwn) {
  const Scheme demo = read(service::kStazFile);
  ASSERT_EQ(demo.size(), 1u);
  // a numeric item of another history category
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "E"));
  dbf::Area& dk = area("DANE_KD");
  app().ws.select(dk.number());
  ASSERT_TRUE(rt().APPE_BLAN_());
  dk.put("kod_b", core::Value(51));
  dk.put("atrybut", core::Value("X_LATA"));
  dk.put("typ", core::Value("N"));
  dk.put("nazwa", core::Value("Lata gdzie indziej"));
  dk.commit();
  rt().CLOSE_SET_("DANE_KD");
  std::vector<std::string> numeric;
  for (const auto& i : service::wczytaj_dane_kd(app()))
    if (i.typ == "N") numeric.push_back(i.code);
  const auto from = std::find(numeric.begin(), numeric.end(), "H_STAZ"),
             to = std::find(numeric.begin(), numeric.end(), "X_LATA");
  ASSERT_NE(to, numeric.end());
  std::string steps;
  for (auto i = from; i < to; ++i) steps += "Right ";
  for (auto i = to; i < from; ++i) steps += "Left ";
  // the demo row's source changed, then Ctrl+W at once: its dates and flag
  // are not those of the new source's category, so the row is refused
  std::string incomplete;
  keys->script("Enter " + steps + "Ctrl+W")
      .then([&] { incomplete = screen(); })
      .script("Space Esc Enter Ctrl+W");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(incomplete.find("Nie wszystkie dane zostały poprawnie wybrane !"), std::string::npos) << incomplete;
  EXPECT_EQ(read(service::kStazFile), demo);
}

TEST_F(ServiceEditors, OldRowsWidenDeletionsAreWrittenAndEnterOnAnEmptyListAdds) {
  write(service::kStazFile, {{"H_STAZ", "H_OD", "H_DO", "H_LICZ"}, {"H_BEZPL", "H_OD", "H_DO", "H_LICZ"}});
  keys->script("Ctrl+W");
  service::STAZ_DATY(app());
  EXPECT_EQ(read(service::kStazFile),
            (Scheme{{"H_STAZ", "H_OD", "H_DO", "H_LICZ", ""}, {"H_BEZPL", "H_OD", "H_DO", "H_LICZ", ""}}));
  // the last row deleted: the cursor on the first; then the only row, answered no first
  keys->script("Down Del Enter Del Right Enter Ctrl+W");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(read(service::kStazFile), (Scheme{{"H_STAZ", "H_OD", "H_DO", "H_LICZ", ""}}));
  keys->script("Del Enter Ctrl+W");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(read(service::kStazFile), Scheme{});  // an emptied list is written
  // Enter on the empty list adds a row
  keys->script(stazRow("H_STAZ").replace(0, 3, "Enter") + " Ctrl+W");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(read(service::kStazFile), (Scheme{{"H_STAZ", "H_OD", "H_DO", "H_LICZ", "H_BEZPL"}}));
}

TEST_F(ServiceEditors, CopySchemeRows) {
  copyLists();
  std::string shown, duplicate;
  // a text source: three fields (source, target, change date)
  keys->then([&] { shown = screen(); })
      .script("Ins " + to(sources, "H_ZAKL") + "Enter " + to(texts, "NAZWISKO") + "Enter " + to(dates, "H_ZMIANA") +
              "Enter");
  // the source of the demo's row again: refused
  keys->script("Ins " + to(sources, "H_STAZ") + "Enter Right Enter Enter Enter Enter Enter")
      .then([&] { duplicate = screen(); })
      .script("Space Esc Enter Esc Enter");
  service::SCHEM_PRZEP(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(shown.find("Schemat podłączenia danych wielokrotnych"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Enter/F4-Edycja, Ins-Dodanie, Del-Usunięcie, Esc-Koniec"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Tak"), std::string::npos) << "the demo row counts for jubilees";
  EXPECT_NE(duplicate.find("istnieje już schemat podłączenia danych wielokrotnych !"), std::string::npos)
      << duplicate;
  EXPECT_EQ(read(service::kCopyBasic), (Scheme{{"H_STAZ", "D1", "D2", "", "", "Tak"},
                                               {"H_ZAKL", "NAZWISKO", "", "", "H_ZMIANA", "Nie"}}));
}

TEST_F(ServiceEditors, AnEditedCopyRowShowsItsValuesFromTheStart) {
  ASSERT_EQ(read(service::kCopyBasic).size(), 1u);
  std::string target, extra;
  for (const auto& i : service::wczytaj_obl_kd(app())) {
    if (i.code == "D1") target = i.name;
    if (i.code == "D2") extra = i.name;
  }
  ASSERT_FALSE(target.empty());
  ASSERT_FALSE(extra.empty());
  std::string shown;
  keys->script("Enter").then([&] { shown = screen(); }).script("Esc Enter Ctrl+W");
  service::SCHEM_PRZEP(app());
  EXPECT_TRUE(keys->scriptDone());
  for (const std::string& line : {"Dana aktualna: " + core::P_(core::TRIM(target)), "Dodatkowa dana aktualna: " + core::P_(core::TRIM(extra)),
                                  std::string("Dana do obliczania terminu jubileuszu Tak")})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
}

TEST_F(ServiceEditors, TheAdditionalSchemeAndAFileChangedElsewhere) {
  app().var("wz_dwietab") = core::Value(1);
  // "Dodatkowa": a new file
  copyLists();
  keys->script("Right Enter Ins " + to(sources, "H_ZAKL") + "Enter Right Enter Enter Ctrl+W");
  service::SCHEM_PRZEP(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(read(service::kCopyExtra).size(), 1u);
  // the basic file changed on another workstation while the editor was
  // open: asked before overwriting; no keeps theirs, and a file changed only there stays
  const std::filesystem::path basic = file(service::kCopyBasic);
  zntest::ChildStation other([basic]() -> zntest::ChildStation::Answer {
    return [basic](char c) {
      std::string error;
      const Scheme rows = c == 'e' ? Scheme{} : Scheme{{"H_ZAKL", "IMIE", "", "", "", "Nie"}};
      return service::writeScheme(basic, rows, error) ? 'y' : 'n';
    };
  });
  std::string asked;
  keys->script("Enter Del").then([&] { EXPECT_EQ(other.send('e'), 'y'); }).script("Enter Ctrl+W");
  keys->then([&] { asked = screen(); }).script("Enter");
  service::SCHEM_PRZEP(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(asked.find("Schemat został zmieniony na innym stanowisku"), std::string::npos) << asked;
  EXPECT_EQ(read(service::kCopyBasic), Scheme{});
  // nothing changed here: nothing is written, theirs stays
  keys->script("Enter").then([&] { EXPECT_EQ(other.send('r'), 'y'); }).script("Ctrl+W");
  service::SCHEM_PRZEP(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(read(service::kCopyBasic), (Scheme{{"H_ZAKL", "IMIE", "", "", "", "Nie"}}));
}

// Each screen's status line lists exactly its key table within the row, and
// every listed key acts: the list and the row editor over it.
TEST_F(ServiceEditors, EachStatusLineListsItsKeysAndEveryListedKeyActs) {
  const Scheme demo = read(service::kStazFile);
  ASSERT_EQ(demo.size(), 1u);
  const std::vector<std::string> ends = stazList("D");
  const auto at = std::find(ends.begin(), ends.end(), demo[0][2]);
  ASSERT_NE(at, ends.end());
  ASSERT_NE(at + 1, ends.end()) << "the end date needs an item after it";
  std::vector<std::string> status, why;
  auto note = [&] {
    keys->then([&] {
      status.push_back(keys->line(ui::kStatusRow));
      const ui::KeyTable* t = ui->activeKeys();
      why.push_back(t ? ui::keyTableMismatch(*t, status.back()) : "no key table");
    });
  };
  std::string edited, added, asked;
  note();
  // F4: the row; PgDn to the last field, Up to the end date, Space to the
  // next item, Enter on to the last field and Enter to store
  keys->script("F4").then([&] { edited = screen(); });
  note();
  keys->script("PgDn Up Space Enter Enter");
  // Ins: a new row, Down and Ctrl+W refused as incomplete, Esc answered no
  keys->script("Ins").then([&] { added = screen(); }).script("Down Ctrl+W Space Esc Enter");
  // Del answered no keeps the row; Esc answered no leaves
  keys->script("Del").then([&] { asked = screen(); }).script("Esc Esc Enter");
  service::STAZ_DATY(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_EQ(why.size(), 2u);
  EXPECT_EQ(why[0], "") << status[0];
  EXPECT_EQ(why[1], "") << status[1];
  EXPECT_EQ(ui::statusKeys(status[0]), (std::vector<std::string>{"Enter/F4", "Ins", "Del", "Esc"})) << status[0];
  EXPECT_EQ(ui::statusKeys(status[1]), (std::vector<std::string>{"↑↓", "Spacja", "Enter", "Ctrl_W", "Esc"}))
      << status[1];
  EXPECT_NE(edited.find("Edycja schematu podłączenia danych do obliczania stażu"), std::string::npos) << edited;
  EXPECT_NE(added.find("Nowy schemat podłączenia danych do obliczania stażu"), std::string::npos) << added;
  EXPECT_NE(asked.find("Czy chcesz usunąc pozycję ?"), std::string::npos) << asked;
  Scheme want = demo;
  want[0][2] = *(at + 1);
  EXPECT_EQ(read(service::kStazFile), want);
  EXPECT_EQ(ui->activeKeys(), nullptr);
}

// The copy's month is asked in a form that names its keys from its key table.
TEST_F(ServiceEditors, TheCopysMonthFormListsItsKeys) {
  std::string status, mismatch = "no key table";
  keys->script("Enter").then([&] {
    status = keys->line(ui::kStatusRow);
    if (const ui::KeyTable* t = ui->activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
  });
  keys->script("Down Up Esc");
  service::KDRAKT_SHOW(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(mismatch, "") << status;
  EXPECT_EQ(ui::statusKeys(status), (std::vector<std::string>{"↑↓", "Enter", "Ins", "Ctrl_W", "Esc"})) << status;
  EXPECT_EQ(ui->activeKeys(), nullptr);
}

}  // namespace
