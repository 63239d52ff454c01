#include "upgrade/demo.hpp"

#include "demo_rows.hpp"
#include "upgrade/demo_worktime.hpp"
#include "demo_vacations.hpp"
#include "demo_cards.hpp"
#include "demo_monthly.hpp"
#include "demo_payroll.hpp"
#include "upgrade/demo_hrdata.hpp"
#include "upgrade/demo_service.hpp"

#include <cstdio>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/holidays.hpp"
#include "core/numbers.hpp"
#include "suite/payroll_values.hpp"
#include "vars/memfile.hpp"

namespace upgrade::demo {
namespace fs = std::filesystem;
using core::Value;

namespace {

// ---- sample data ------------------------------------------------------------

struct Entry {
  const char* code;  // two characters after the letter
  const char* skrot;
  const char* nazwa;
  std::int32_t wart = 0;
  const char* kodKedu = "";
};

struct Dictionary {
  char letter;
  const char* skrot;
  const char* nazwa;
  std::span<const Entry> entries;
};

constexpr Entry kAbsences[] = {
    {"01", "UW", "Urlop wypocz."},  {"02", "UZ", "Urlop na x`a`d"}, {"03", "L4", "Zwol.lekarskie"},
    {"04", "OP", "Opieka nad dz."}, {"05", "UO", "Url.okolicz."},   {"06", "UB", "Urlop bezpl`at"},
    {"07", "UM", "Url.macierz."},   {"08", "UR", "Url.rodziciel."}, {"09", "UWY", "Url.wychowaw."},
    {"10", "NU", "Nieob.uspraw."},  {"11", "NN", "Nieob.nieuspr."}, {"12", "KR", "Oddanie krwi"},
    {"13", "SZ", "Szkolenie"},      {"14", "DEL", "Delegacja"},
};
constexpr Entry kAttendance[] = {
    {"01", "GP", "Godz.pracy"},     {"02", "N50", "Nadgodz.50%"}, {"03", "N100", "Nadgodz.100%"},
    {"04", "NOC", "Godz.nocne"},    {"05", "DYZ", "Dyx`ur"},
};
constexpr Entry kFractions[] = {
    {"01", "1/1", "Pel`ny etat", 1000, "001001"}, {"02", "7/8", "7/8 etatu", 875, "007008"},
    {"03", "3/4", "3/4 etatu", 750, "003004"},    {"04", "2/3", "2/3 etatu", 667, "002003"},
    {"05", "1/2", "1/2 etatu", 500, "001002"},    {"06", "1/4", "1/4 etatu", 250, "001004"},
};
constexpr Entry kCalendars[] = {
    {"01", "PODST", "Podstawowy"}, {"02", "ZMIAN", "Zmianowy"}, {"03", "NIEPEL", "Niepel`nospr."},
};
constexpr Entry kDivisions[] = {
    {"01", "ADM", "Administracja"}, {"02", "PROD", "Produkcja"}, {"03", "MAG", "Magazyn"},
    {"04", "HAND", "Handel"},       {"05", "KSIEG", "Ksie`gowos`c`"},
};

const Dictionary kDictionaries[] = {
    {absenceDict, "NIEOB", "Nieobecnos`ci", kAbsences},
    {attendanceDict, "OBEC", "Obecnos`ci", kAttendance},
    {divisionDict, "DZIAL", "Dzial`y", kDivisions},
    {fractionDict, "ETAT", "Wymiar etatu", kFractions},
    {calendarDict, "KALEND", "Kalendarze", kCalendars},
};

struct Status {
  int code;
  const char* name;
};
constexpr Status kStatuses[] = {
    {0, "Zwolniony"}, {1, "Zatrudniony"}, {2, "Urlop wychowawczy"}, {3, "Urlop bezpl`atny"},
};

struct PayItem {
  const char* kod;
  const char* nazwa;
  const char* skrot;
};
constexpr PayItem kPayItems[] = {
    {"A1", "Wynagrodzenie zasadnicze", "ZASADN"}, {"A2", "Premia regulaminowa", "PREMIA"},
    {"A3", "Dodatek stax`owy", "STAZ"},           {"A4", "Dodatek funkcyjny", "FUNKC"},
    {"B1", "Wynagrodzenie urlopowe", "URLOP"},    {"B2", "Wynagrodzenie chorobowe", "CHOROB"},
    {"B3", "Zasil`ek chorobowy", "ZAS_CHOR"},     {"B4", "Zasil`ek opiekun`czy", "ZAS_OPIEK"},
    {"B5", "Dni urlopu bezpl`atnego", "DNI_BEZPL"}, {"C1", "Godziny przepracowane", "GODZ"},
    {"C2", "Nadgodziny 50%", "NADG50"},           {"C3", "Nadgodziny 100%", "NADG100"},
    {"C4", "Dodatek za prace` w nocy", "NOCNE"},  {"C5", "Dni kalendarzowe", "DNI_KAL"},
};

struct Operator {
  const char* name;
  const char* full;
  int level;
};
constexpr Operator kOperators[] = {
    {"ADMIN", "Administrator systemu", 3},
    {"KADRY", "Specjalista ds. kadr", 2},
    {"PODGLAD", "Operator - podgla`d", 1},
};

// Surnames as the man carries them; the woman's form of -ski/-cki/-dzki ends in -a.
constexpr const char* kSurnames[] = {
    "Kowalski",   "Nowak",      "Wis`niewski", "Wo`jcik",    "Kowalczyk",  "Kamin`ski",  "Lewandowski",
    "Zielin`ski", "Szyman`ski", "Woz`niak",    "Da`browski", "Kozl`owski", "Jankowski",  "Mazur",
    "Kwiatkowski", "Krawczyk",  "Piotrowski",  "Grabowski",  "Pawl`owski", "Michalski",  "Nowicki",
    "Adamczyk",   "Dudek",      "Za`jac",      "Wieczorek",  "Jabl`on`ski", "Kro`l",     "Majewski",
    "Wro`bel",    "Pawlak",     "Ste`pien`",   "Go`rski",    "Sikora",     "Baran",      "Kaz`mierczak",
    "Cies`lak",   "Gl`owacki",  "Kol`odziej",  "Ziol`kowski", "Ka`cki",    "Z`dz`bl`o",  "Z`ro`dl`owski",
    "X`urawski",  "X`ak",       "L`ukaszewski", "S`liwin`ski", "C`wiklin`ski", "Sokol`owski", "Wl`odarczyk",
    "Zawadzki",
};
constexpr const char* kMen[] = {
    "Jan",     "Piotr",  "Krzysztof", "Andrzej", "Tomasz", "Pawel`",      "Michal`", "Marcin",
    "Grzegorz", "Jo`zef", "Marek",    "L`ukasz", "Adam",   "Zbigniew",    "Jerzy",   "Tadeusz",
    "Mateusz", "Dariusz", "Wojciech", "Jakub",   "Rafal`", "Stanisl`aw",  "Maciej",  "Sl`awomir",
};
constexpr const char* kWomen[] = {
    "Anna",   "Maria",  "Katarzyna", "Mal`gorzata", "Agnieszka", "Barbara", "Ewa",    "Krystyna",
    "Zofia",  "Joanna", "Magdalena", "Monika",      "Dorota",    "Beata",   "Aleksandra", "Natalia",
    "Karolina", "Marta", "Iwona",    "Jolanta",     "Elx`bieta", "Urszula", "X`aneta", "L`ucja",
};
constexpr const char* kStreets[] = {
    "Marszal`kowska", "Pul`awska", "Grzybowska", "Kwiatowa", "Ogrodowa", "Lipowa", "S`wie`tokrzyska",
    "Polna",          "Les`na",     "Kos`ciuszki", "Mickiewicza", "Sl`oneczna",
};
struct Town {
  const char* city;
  const char* zip;
};
constexpr Town kTowns[] = {
    {"Warszawa", "00-950"}, {"Piaseczno", "05-500"}, {"Pruszko`w", "05-800"}, {"Otwock", "05-400"},
    {"Legionowo", "05-120"},
};

// The demo's "today": employment and dismissal dates end before it.
constexpr int kYear = 2026;

std::string womanSurname(std::string_view s) {
  for (std::string_view end : {"ski", "cki", "dzki"})
    if (s.ends_with(end)) return std::string(s.substr(0, s.size() - 1)) + "a";
  return std::string(s);
}

std::string padLeft(std::string s, std::size_t n) {
  if (s.size() < n) s.insert(0, n - s.size(), ' ');
  return s;
}

// PESEL: YYMMDD (month + 20 after 1999), serial, sex digit, check digit.
std::string pesel(core::Date born, bool woman, Random& random) {
  auto ymd = core::toYmd(born);
  int month = ymd.m + (ymd.y >= 2000 ? 20 : 0);
  char buf[16];
  // drawn one after another: the order of a call's arguments is the compiler's
  const int serial = random.below(1000);
  const int sex = random.below(5) * 2 + (woman ? 0 : 1);
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%03d%d", ymd.y % 100, month, ymd.d, serial, sex);
  static constexpr int w[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum += (buf[i] - '0') * w[i];
  std::string out(buf, 10);
  out += static_cast<char>('0' + (10 - sum % 10) % 10);
  return out;
}

// NIP with its check digit, written with dashes (3-3-2-2).
std::string nip(Random& random) {
  static constexpr int w[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  for (;;) {
    int digits[10];
    digits[0] = random.between(1, 9);
    for (int i = 1; i < 9; ++i) digits[i] = random.below(10);
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += digits[i] * w[i];
    if (sum % 11 == 10) continue;
    digits[9] = sum % 11;
    std::string s;
    for (int i = 0; i < 10; ++i) {
      if (i == 3 || i == 6 || i == 8) s += '-';
      s += static_cast<char>('0' + digits[i]);
    }
    return s;
  }
}

core::Date dateIn(Random& r, int fromYear, int toYear) {
  int y = r.between(fromYear, toYear);
  int m = r.between(1, 12);
  int d = r.between(1, core::daysInMonth(y, m));
  return core::makeDate(y, m, d);
}

void setSymbols(Context& c, std::string_view file, std::vector<vars::MemVar> values) {
  for (const auto& m : zuntaMemFiles())
    if (m.name == file) {
      vars::updateMemFile(memFile(c.root, m), values);
      return;
    }
  throw core::ArgumentError("demo", "no memory file " + std::string(file));
}

void closeAll(Context& c) { c.ws.closeAll(); }

}  // namespace

std::uint64_t Random::next() {
  std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string wartBytes(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

dbf::Area& Context::open(std::string_view table) {
  const TableDef* t = findTable(table);
  if (!t) throw core::ArgumentError("demo", "unknown table " + std::string(table));
  return ws.open(tableFile(root, *t).string(), t->name, dbf::Share::Exclusive);
}

bool Context::empty(std::string_view table) {
  dbf::Area& a = open(table);
  bool none = a.recCount() == 0;
  ws.close(a.number());
  return none;
}

fs::path settingsDir(const fs::path& root) { return root / "tarn_qvr"; }
fs::path settingsFile(const fs::path& root) { return settingsDir(root) / suite::kSettingsFiles[0]; }

// ---- steps ------------------------------------------------------------------

bool demoDictionaries(Context& context) {
  if (!context.empty("SLOWNIK")) return false;
  const std::string none(3, '\xFF');
  dbf::Area& sl = context.open("SLOWNIK");
  auto row = [&](std::string kod, const char* skrot, const char* nazwa, std::int32_t wart, const char* kedu) {
    appendRow(sl, {{"kod", Value(kod)},
                   {"skrot", Value(skrot)},
                   {"nazwa", Value(nazwa)},
                   {"wart", Value(wartBytes(wart))},
                   {"ptrup1", Value(none)},
                   {"ptrup2", Value(none)},
                   {"ptrup3", Value(none)},
                   {"KOD_KEDU", Value(kedu)}});
  };
  for (const auto& d : kDictionaries) {
    row(std::string(1, d.letter) + "  ", d.skrot, d.nazwa, 0, "");
    for (const auto& e : d.entries) row(std::string(1, d.letter) + e.code, e.skrot, e.nazwa, e.wart, e.kodKedu);
  }
  closeAll(context);

  if (context.empty("FUNCTION")) {
    dbf::Area& f = context.open("FUNCTION");
    appendRow(f, {{"fun_code", Value(" E")},
                  {"fun_name", Value("Wymiar etatu")},
                  {"fun_mess", Value("Wymiar etatu pracownika w tysie`cznych")},
                  {"fun_dict", Value("ETAT")}});
    closeAll(context);
  }

  // The roles the program parameters give these dictionaries.
  setSymbols(context, "ZUNTA_pp", {{"SYMBOL_OB", Value(std::string(1, attendanceDict) + "01")},
                             {"SYMBOL_OBD", Value(std::string(1, attendanceDict) + "02" + attendanceDict + "03")},
                             {"SYMBOL_ETA", Value("ETAT   ")}});
  setSymbols(context, "ZUNTA_wz", {{"WZ_SL", Value(std::string(1, calendarDict) + "  ")}});
  return true;
}

bool demoStatuses(Context& context) {
  if (!context.empty("STATUS")) return false;
  dbf::Area& a = context.open("STATUS");
  for (const auto& s : kStatuses) {
    appendRow(a, {{"kod_stat", Value(s.code)}, {"nazwa_stat", Value(s.name)}});
  }
  closeAll(context);
  return true;
}

bool demoDictionaryRoles(Context& context) {
  if (!context.empty("KODY_NO")) return false;
  dbf::Area& a = context.open("KODY_NO");
  for (auto [letter, attendance] : {std::pair{absenceDict, false}, std::pair{attendanceDict, true}}) {
    appendRow(a, {{"kod", Value(std::string(1, letter))}, {"czy_ob", Value(attendance)}});
  }
  closeAll(context);
  return true;
}

bool demoEmployees(Context& context) {
  for (const char* skrot : {"DZIAL", "ETAT", "KALEND"}) addMainLinkColumn(context.root, skrot, context.ws, context.tree);
  if (!context.empty("MAIN") || !context.empty("MAIN_2")) return false;

  dbf::Area& mainTable = context.open("MAIN");
  dbf::Area& m2 = context.open("MAIN_2");
  Random& random = context.rnd;
  // Every surname of the list is used, in a shuffled order.
  std::vector<const char*> surnames(std::begin(kSurnames), std::end(kSurnames));
  for (std::size_t i = surnames.size() - 1; i > 0; --i)
    std::swap(surnames[i], surnames[static_cast<std::size_t>(random.below(static_cast<int>(i) + 1))]);
  for (int n = 1; n <= employeeCount; ++n) {
    const bool woman = random.below(2) == 0;
    std::string surname = surnames[static_cast<std::size_t>(n - 1) % surnames.size()];
    if (woman) surname = womanSurname(surname);
    const char* name = woman ? kWomen[random.below(std::size(kWomen))] : kMen[random.below(std::size(kMen))];
    core::Date born = dateIn(random, 1962, 2004);
    int hiredFrom = std::max(core::YEAR(born) + 19, 1998);
    core::Date hired = dateIn(random, hiredFrom, std::max(hiredFrom, kYear - 1));
    if (hired >= core::makeDate(kYear, 1, 1)) hired = core::makeDate(kYear - 1, 12, 1);
    // Every tenth employee has left; a few are on leave.
    int status = 1;
    core::Date left{};
    if (n % 10 == 7) {
      status = 0;
      left = core::addDays(hired, random.between(200, 2000));
      const core::Date yearEnd = core::makeDate(kYear - 1, 12, 31);
      if (left > yearEnd) left = core::addDays(hired, std::max(1L, core::diffDays(yearEnd, hired) / 2));
    } else if (n % 17 == 5) {
      status = woman ? 2 : 3;
    }
    const int f = random.below(20);
    const char* fraction = f < 15 ? "01" : f < 17 ? "03" : f < 19 ? "05" : "02";
    const std::string nr = padLeft(std::to_string(n), 5);

    appendRow(mainTable, {{"NR_PRAC", Value(nr)},
                  {"NAZWISKO", Value(surname)},
                  {"IMIE", Value(name)},
                  {"STATUS", Value(status)},
                  {"DATA_ZATR", Value(hired)},
                  {"DATA_ZWOL", left.empty() ? Value() : Value(left)},
                  {"DATA_UR", Value(born)},
                  {"SL_DZIAL", Value(std::string(1, divisionDict) + kDivisions[random.below(std::size(kDivisions))].code)},
                  {"SL_ETAT", Value(std::string(1, fractionDict) + fraction)},
                  {"SL_KALEND", Value(std::string(1, calendarDict) + (random.below(4) == 0 ? "02" : "01"))}});

    const Town& town = kTowns[random.below(std::size(kTowns))];
    // the fields in the order the random sequence feeds them
    appendRow(m2, {{"NR_PRAC", Value(nr)},
                   {"DATA_UR", Value(born)},
                   {"NR_PESEL", Value(pesel(born, woman, random))},
                   {"NR_NIP", Value(nip(random))},
                   {"STREET", Value(kStreets[random.below(std::size(kStreets))])},
                   {"HOUSE_NO", Value(std::to_string(random.between(1, 120)))},
                   {"FLAT_NO", random.below(3) != 0 ? Value(std::to_string(random.between(1, 60))) : Value()},
                   {"CITY", Value(town.city)},
                   {"ZIPCODE", Value(town.zip)},
                   {"KRAJ_KOD", Value("PL")},
                   {"REZYDENT", Value(1)}});
  }
  closeAll(context);
  return true;
}

bool demoPayrollItems(Context& context) {
  if (!context.empty("DANEPLAC")) return false;
  dbf::Area& a = context.open("DANEPLAC");
  for (const auto& item : kPayItems) {
    appendRow(a, {{"kod", Value(item.kod)},
                  {"nazwa", Value(item.nazwa)},
                  {"skrot", Value(item.skrot)},
                  {"NR_KL", Value(std::string(item.kod, 1))}});
  }
  closeAll(context);
  // Calendar days and unpaid days go to these items.
  setSymbols(context, "ZUNTA_wz", {{"WZ_KALEN", Value("C5")}, {"WZ_BEZP", Value("B5")}});
  return true;
}

// The current month's input values and a year of closed months, coded as the
// payroll library keeps them, and the calendar days of the demo year as a
// system parameter.
bool demoPayrollValues(Context& context) {
  if (!context.empty("DANE_WE") || !context.empty("ARCHIW")) return false;
  std::vector<std::string> employed;
  {
    dbf::Area& mainTable = context.open("MAIN");
    for (mainTable.goTop(); !mainTable.eof(); mainTable.skip())
      if (mainTable.get("STATUS").num() > 0) employed.push_back(mainTable.get("NR_PRAC").str());
  }
  dbf::Area& we = context.open("DANE_WE");
  dbf::Area& ar = context.open("ARCHIW");
  const auto width = static_cast<std::size_t>(ar.field(ar.fieldPos("wartosci")).len);
  const auto listWidth = static_cast<std::size_t>(ar.field(ar.fieldPos("nr_list")).len);
  auto coded = [](double v) { return *suite::encodeValue(v, false); };
  auto archive = [&](const std::string& nr, const char* kod, const std::vector<double>& months) {
    std::string slots(width, '\0');
    for (std::size_t m = 0; m < months.size() && (m + 1) * 4 <= width; ++m) slots.replace(m * 4, 4, coded(months[m]));
    appendRow(ar, {{"nr_prac", Value(nr)},
                   {"NR_KL", Value(std::string(kod, 1))},
                   {"sk_plac", Value(kod)},
                   {"wartosci", Value(slots)},
                   {"nr_list", Value(std::string(listWidth, '\0'))}});
  };
  auto input = [&](const std::string& nr, const char* kod, double v) {
    appendRow(we, {{"NR_PRAC", Value(nr)}, {"KOD", Value(kod)}, {"WARTOSC", Value(coded(v))}});
  };
  Random random(20260301);
  for (const auto& nr : employed) {
    const double pay = 4300 + 50 * random.below(60);
    std::vector<double> hours(12);
    for (auto& h : hours) h = 160 + 8 * random.below(3);
    archive(nr, "A1", std::vector<double>(12, pay));
    archive(nr, "C1", hours);
    input(nr, "A2", pay / 10);
    if (random.below(3) == 0) input(nr, "C2", random.between(2, 12));
    if (random.below(5) == 0) input(nr, "B5", random.between(1, 5));
  }
  std::vector<double> days;
  for (int m = 1; m <= 12; ++m) days.push_back(core::daysInMonth(kYear, m));
  archive("#" + std::to_string(kYear), "C5", days);
  closeAll(context);
  return true;
}

std::string daysOfMonth(int month, int year) {
  std::string days = core::DAJ_ZAW(month, year);
  // a holiday on a Saturday gives another day off (Labour Code, Art. 130 § 2):
  // the first working day after it in its month, else the last one before it
  for (int d = 1; d <= static_cast<int>(days.size()); ++d) {
    if (!core::isHoliday(d, month, year) || core::DOW(core::makeDate(year, month, d)) != 7) continue;
    auto at = days.find('0', static_cast<std::size_t>(d));
    if (at == std::string::npos) at = days.rfind('0', static_cast<std::size_t>(d - 1));
    if (at != std::string::npos) days[at] = '1';
  }
  return days;
}

bool demoCalendars(Context& context) {
  if (!context.empty("WZORCE")) return false;
  struct Template {
    const char* nr;
    const char* name;
    std::string word;
    int from, to;      // working hours
  };
  const Template templates[] = {
      {"  1", "Kalendarz ogo`lny", std::string("\x10  "), 8, 16},
      {"  2", "Kalendarz zmianowy", std::string(1, calendarDict) + "02", 6, 14},
  };
  const std::string basic = std::string(1, attendanceDict) + "01";
  dbf::Area& wz = context.open("WZORCE");
  dbf::Area& rows = context.open("WZ_GODZ");
  dbf::Area& rows2 = context.open("WZ_GODZ2");
  for (int year = kYear - 1; year <= kYear + 1; ++year)
    for (const Template& tpl : templates) {
      wz.appendBlank();
      wz.put("nr_wz", Value(tpl.nr));
      wz.put("nazwa_wz", Value(tpl.name));
      wz.put("rok", Value(year));
      wz.put("sl_kal", Value(tpl.word));
      wz.put("godz_roz", Value(tpl.from));
      wz.put("godz_zak", Value(tpl.to));
      for (int month = 1; month <= 12; ++month) {
        const std::string days = daysOfMonth(month, year);
        wz.put("mies_" + std::to_string(month), Value(days));
        rows.appendBlank();
        rows2.appendBlank();
        double sum = 0;
        int working = 0;
        for (std::size_t d = 0; d < days.size(); ++d) {
          if (days[d] != '0') continue;
          ++working;
          const std::string n = std::to_string(d + 1);
          const int minutes = (tpl.to - tpl.from) * 60;
          rows.put("dzien_" + n, Value(minutes));
          rows.put("kod_" + n, Value(basic));
          sum += minutes;
        }
        for (dbf::Area* a : {&rows, &rows2}) {
          a->put("rok", Value(year));
          a->put("nr_wz", Value(tpl.nr));
          a->put("mies", Value(month));
        }
        rows.put("nom_dni", Value(working));
        // one position: the month's nominal hours are those of its days
        rows.put("nom_godz", Value(core::ROUND(sum / 60, 2)));
        rows2.put("nom_godz", Value(0));
        rows.commit();
        rows2.commit();
      }
      wz.commit();
    }
  closeAll(context);
  return true;
}

bool demoOperators(Context& context) {
  if (!context.empty("UPR_OPER")) return false;
  dbf::Area& a = context.open("UPR_OPER");
  for (const auto& o : kOperators) {
    appendRow(a, {{"operator", Value(o.name)}, {"nazwa", Value(o.full)}, {"poziom", Value(o.level)}});
  }
  closeAll(context);
  return true;
}

bool demoWorkstation(Context& c) {
  fs::path file = settingsFile(c.root);
  if (fs::exists(file)) return false;
  suite::WorkstationSettings s;
  s.QVR = 1;
  s.QOXOPERATOR = "ADMIN";
  writeWorkstationSettings(file, s);
  return true;
}

std::span<const Step> demoSteps() {
  static const Step steps[] = {
      {"dictionaries", demoDictionaries}, {"statuses", demoStatuses},
      {"dictionary roles", demoDictionaryRoles}, {"employees", demoEmployees},
      {"payroll items", demoPayrollItems}, {"payroll values", demoPayrollValues},
      {"calendars", demoCalendars},
      {"operators", demoOperators},
      {"workstation", demoWorkstation},
      {"daily register", demoRegister},
      {"vacations", demoVacations},
      {"monthly records", demoMonthly},
      {"working-time cards", demoCards},
      {"payroll link", demoPayroll},
      {"HR data", demoHrData},
      {"length of service", demoService},
  };
  return steps;
}

Report buildDemo(const fs::path& root, dbf::Workspace& ws, const TreeOptions& opts) {
  Report rep;
  rep.tree = createSuiteTree(root, ws, opts);
  Context c{root, ws, opts};
  for (const auto& s : demoSteps()) {
    bool did = s.run(c);
    c.ws.closeAll();
    if (did) rep.stepsRun.emplace_back(s.name);
  }
  return rep;
}

}  // namespace upgrade::demo
