#include "upgrade/structures.hpp"

#include <algorithm>
#include <cctype>

namespace upgrade {
namespace {

using F = FieldDef;
using T = TagDef;

constexpr std::string_view kRoot = "";
constexpr std::string_view kHr = hrDataDir;
constexpr std::string_view kPay = payrollDir;

// ---- directories ----------------------------------------------------------

constexpr DirDef kDirs[] = {
    {"", 1, "suite root: catalogue, libraries' own tables"},
    {"MERVO\\", 2, "payroll program"},
    {"SPEC\\", 3, "special files"},
    {"OPISY\\", 4, "bank description files"},
    {"TRIVAN\\", 5, "civil contracts"},
    {"WSPOLNE\\", 6, "tables shared by the modules"},
    {"ZUNTA\\", 7, "HR data"},
    {"XML\\", 8, "XML forms"},
    {"PIT\\", 9, "tax declarations"},
    {"XOPISY\\", 0, "category description files"},
    {"MODYFIK\\", 0, "upgrade work directory"},
    {"EXE\\", 0, "executables"},
    {"INST\\", 0, "installer"},
};

// ---- HR data dictionary ---------------------------------------------------

constexpr F kDaneKd[] = {
    {"kod_dk", 'C', 3, 0},    {"nazwa", 'C', 33, 0},    {"kod_b", 'N', 3, 0},
    {"atrybut", 'C', 10, 0},  {"typ", 'C', 1, 0},       {"dlugosc", 'N', 3, 0},
    {"po_kropce", 'N', 2, 0}, {"szablon", 'C', 42, 0},  {"zakres_d", 'N', 16, 2},
    {"zakres_g", 'N', 16, 2}, {"slownik", 'L', 1, 0},   {"kod_slow", 'C', 1, 0},
    {"typ_sl", 'C', 1, 0},    {"mnemo", 'L', 1, 0},     {"zmiana", 'L', 1, 0},
    {"edycja", 'L', 1, 0},
};
constexpr T kDaneKdTags[] = {
    {"DK_PL", "_PL(nazwa)", ""},
    {"DK_KOD", "kod_dk", ""},
    {"DK_NAZWA", "_PL(nazwa)", ""},
    {"DK_ATR", "atrybut", ""},
};

constexpr F kBazyKd[] = {
    {"kod_b", 'N', 3, 0},    {"baza", 'C', 8, 0},      {"opis", 'C', 30, 0},
    {"wiele", 'L', 1, 0},    {"usuwalna", 'L', 1, 0},  {"priorytet", 'N', 3, 0},
    {"kod_sl", 'C', 24, 0},
};
constexpr T kBazyKdTags[] = {
    {"BK_KOD", "kod_b", ""},
    {"BK_OPIS", "_PL(opis)", ""},
};

constexpr F kKdr[] = {{"nr_prac", 'C', 5, 0}};

constexpr F kZestawy[] = {
    {"kod_zs", 'N', 2, 0}, {"nazwa", 'C', 26, 0}, {"poziom_up", 'N', 1, 0},
};
constexpr T kZestawyTags[] = {
    {"ZS_NAZWA", "_PL(nazwa)", ""},
    {"ZS_KOD", "kod_zs", ""},
};

constexpr F kZestDk[] = {
    {"kod_zs", 'N', 2, 0}, {"kod_dk", 'C', 3, 0}, {"np", 'N', 3, 0},
};
constexpr T kZestDkTags[] = {
    {"ZD_NP", "STR(kod_zs,2)+STR(np,3)", ""},
    {"ZD_KOD", "kod_zs", ""},
    {"ZD_ZSDK", "STR(kod_zs,2)+kod_dk", ""},
    {"ZD_DK", "kod_dk", ""},
};

constexpr F kKodyNo[] = {{"kod", 'C', 1, 0}, {"czy_ob", 'L', 1, 0}};
constexpr T kKodyNoTags[] = {{"KODY_NO", "kod", ""}};

constexpr F kKeduMain[] = {
    {"nr_prac", 'C', 5, 0},    {"old_naz", 'C', 25, 0},  {"old_imie", 'C', 15, 0},
    {"old_ur", 'D', 8, 0},     {"old_nip", 'C', 13, 0},  {"old_pesel", 'C', 11, 0},
    {"old_dow", 'C', 9, 0},    {"old_pasz", 'C', 20, 0},
};
constexpr T kKeduMainTags[] = {{"KEDUMAIN", "nr_prac", ""}};

// ---- calendars ------------------------------------------------------------

constexpr F kWzorce[] = {
    {"nr_wz", 'C', 3, 0},     {"nazwa_wz", 'C', 30, 0}, {"rok", 'N', 4, 0},
    {"sl_kal", 'C', 3, 0},    {"kod_dni", 'C', 2, 0},   {"kod_godz", 'C', 2, 0},
    {"godz_roz", 'N', 2, 0},  {"min_roz", 'N', 2, 0},   {"godz_zak", 'N', 2, 0},
    {"min_zak", 'N', 2, 0},   {"mies_1", 'C', 31, 0},   {"mies_2", 'C', 31, 0},
    {"mies_3", 'C', 31, 0},   {"mies_4", 'C', 31, 0},   {"mies_5", 'C', 31, 0},
    {"mies_6", 'C', 31, 0},   {"mies_7", 'C', 31, 0},   {"mies_8", 'C', 31, 0},
    {"mies_9", 'C', 31, 0},   {"mies_10", 'C', 31, 0},  {"mies_11", 'C', 31, 0},
    {"mies_12", 'C', 31, 0},
};
constexpr T kWzorceTags[] = {
    {"WZ_NR", "STR(rok,4)+nr_wz", ""},
    {"WZ_SL", "STR(rok,4)+sl_kal", ""},
    {"WZ_NAZWA", "STR(rok,4)+_PL(nazwa_wz)", ""},
};

#define ZN_DAYS(p, t, l)                                                                        \
  {p "1", t, l, 0}, {p "2", t, l, 0}, {p "3", t, l, 0}, {p "4", t, l, 0}, {p "5", t, l, 0},       \
      {p "6", t, l, 0}, {p "7", t, l, 0}, {p "8", t, l, 0}, {p "9", t, l, 0}, {p "10", t, l, 0},  \
      {p "11", t, l, 0}, {p "12", t, l, 0}, {p "13", t, l, 0}, {p "14", t, l, 0},                 \
      {p "15", t, l, 0}, {p "16", t, l, 0}, {p "17", t, l, 0}, {p "18", t, l, 0},                 \
      {p "19", t, l, 0}, {p "20", t, l, 0}, {p "21", t, l, 0}, {p "22", t, l, 0},                 \
      {p "23", t, l, 0}, {p "24", t, l, 0}, {p "25", t, l, 0}, {p "26", t, l, 0},                 \
      {p "27", t, l, 0}, {p "28", t, l, 0}, {p "29", t, l, 0}, {p "30", t, l, 0},                 \
      {p "31", t, l, 0}

constexpr F kWzGodz[] = {
    {"rok", 'N', 4, 0}, {"nr_wz", 'C', 3, 0}, {"mies", 'N', 2, 0},
    ZN_DAYS("dzien_", 'N', 4),
    ZN_DAYS("kod_", 'C', 3),
    {"nom_dni", 'N', 2, 0}, {"nom_godz", 'N', 6, 2},
};
constexpr F kWzGodz2[] = {
    {"rok", 'N', 4, 0}, {"nr_wz", 'C', 3, 0}, {"mies", 'N', 2, 0},
    ZN_DAYS("dzien_", 'N', 4),
    ZN_DAYS("kod_", 'C', 3),
    {"nom_godz", 'N', 6, 2},
};
#undef ZN_DAYS
constexpr T kWzGodzTags[] = {{"WZG_KLUCZ", "STR(rok,4)+nr_wz+STR(mies,2)", ""}};

// ---- daily register -------------------------------------------------------

constexpr F kCzasP[] = {
    {"nr_prac", 'C', 5, 0},  {"data", 'D', 8, 0},     {"kod", 'C', 3, 0},
    {"godz_roz", 'N', 2, 0}, {"min_roz", 'N', 2, 0},  {"godz_zak", 'N', 2, 0},
    {"min_zak", 'N', 2, 0},  {"l_godz", 'N', 4, 0},   {"uwagi", 'C', 40, 0},
    {"kod_wew", 'C', 4, 0},  {"oznacz", 'C', 10, 0},
};
constexpr F kCzasPa[] = {
    {"nr_prac", 'C', 5, 0},  {"data", 'D', 8, 0},     {"kod", 'C', 3, 0},
    {"godz_roz", 'N', 2, 0}, {"min_roz", 'N', 2, 0},  {"godz_zak", 'N', 2, 0},
    {"min_zak", 'N', 2, 0},  {"l_godz", 'N', 4, 0},   {"uwagi", 'C', 40, 0},
};
constexpr T kCzasPTags[] = {
    {"CZP_DATA", "nr_prac+DTOS(data)", ""},
    {"CZP_KOD", "nr_prac+kod+DTOS(data)", ""},
    {"CZP_DZIEN", "DTOS(data)+nr_prac", ""},
    {"CZP_MIES", "nr_prac+STR(YEAR(data),4)+STR(MONTH(data),2)+kod", ""},
};

// ---- vacations ------------------------------------------------------------

constexpr F kUrlopy[] = {
    {"kod_sl", 'C', 3, 0},   {"rodzaj", 'C', 3, 0},    {"kod_dk", 'C', 3, 0},
    {"n_bazy", 'C', 8, 0},   {"n_pola", 'C', 10, 0},   {"stala", 'N', 9, 2},
    {"kontrola", 'L', 1, 0}, {"czy_wypocz", 'L', 1, 0},
};
constexpr T kUrlopyTags[] = {
    {"URL_KOD", "kod_sl", ""},
    {"URL_RODZ", "kod_sl+rodzaj", ""},
};

// ---- monthly records ------------------------------------------------------

constexpr F kEwDef[] = {
    {"kod", 'C', 3, 0},      {"nazwa", 'C', 30, 0},    {"kod_sl", 'C', 3, 0},
    {"algorytm", 'C', 60, 0}, {"kolej", 'N', 2, 0},    {"czy_all", 'L', 1, 0},
    {"czy_dziu", 'L', 1, 0},
};
constexpr T kEwDefTags[] = {
    {"EWD_KOD", "kod", ""},
    {"EWD_KOLEJ", "kolej", ""},
    {"EWD_KODSL", "kod_sl", ""},
};

constexpr F kEwDefP[] = {
    {"kod", 'C', 3, 0},       {"czy_dzien", 'C', 1, 0},  {"n_mies", 'C', 10, 0},
    {"kol_mies", 'N', 3, 0},  {"f_mies", 'C', 10, 0},    {"kol_rok", 'N', 3, 0},
    {"n_rokmie", 'C', 2, 0},  {"kol_rokmie", 'N', 3, 0}, {"f_rokmie", 'C', 10, 0},
};
constexpr T kEwDefPTags[] = {
    {"EWP_KOD", "kod", ""},
    {"EWP_KOLM", "kol_mies", ""},
    {"EWP_KOLR", "kol_rok", ""},
    {"EWP_KOLRM", "STR(kol_rokmie,3)", ""},
};

constexpr F kEwMies[] = {
    {"nr_prac", 'C', 5, 0}, {"rok", 'N', 4, 0}, {"mies", 'N', 2, 0},
};
constexpr T kEwMiesTags[] = {{"EWM_KLUCZ", "nr_prac+STR(rok,4)+STR(mies,2)", ""}};

// ---- payroll link ---------------------------------------------------------

constexpr F kTransKd[] = {
    {"symbol", 'C', 5, 0},    {"nazwa", 'C', 20, 0},    {"kod_sl", 'C', 3, 0},
    {"kod_dni", 'C', 2, 0},   {"kod_stat1", 'C', 2, 0}, {"kod_stat2", 'C', 2, 0},
    {"kod_stat3", 'C', 2, 0}, {"kod_stat4", 'C', 2, 0}, {"kod_stat5", 'C', 2, 0},
    {"kod_godz", 'C', 2, 0},  {"kod_godz1", 'C', 2, 0}, {"kierunek", 'C', 1, 0},
    {"czy_alg", 'L', 1, 0},   {"czy_niesum", 'L', 1, 0},
};
constexpr T kTransKdTags[] = {
    {"TKD_SYMKOD", "symbol+kod_sl", ""},
    {"TKD_SYMBOL", "symbol", ""},
};

constexpr F kKontrKd[] = {
    {"nr_prac", 'C', 5, 0}, {"rok", 'N', 4, 0}, {"mies", 'N', 2, 0},
    {"kod_sl", 'C', 3, 0},  {"wartosci", 'C', 16, 0},
};
constexpr T kKontrKdTags[] = {{"KONTR_KD", "STR(rok,4)+STR(mies,2)+nr_prac+kod_sl", ""}};

// ---- payroll program's tables ---------------------------------------------

constexpr F kMain[] = {
    {"NR_PRAC", 'C', 5, 0},    {"NAZWISKO", 'C', 25, 0},  {"NAZWISKO2", 'C', 15, 0},
    {"IMIE", 'C', 15, 0},      {"STATUS", 'N', 3, 0},     {"NR_PSEUDO", 'C', 10, 0},
    {"DATA_ZATR", 'D', 8, 0},  {"DATA_ZWOL", 'D', 8, 0},  {"DATA_UR", 'D', 8, 0},
    {"STAT_OBL", 'N', 1, 0},   {"MIES_ARC", 'N', 2, 0},   {"ROK_ARC", 'N', 4, 0},
    {"DATA_ZAMKN", 'D', 8, 0}, {"DNI_RDZ", 'N', 2, 0},    {"DNI_POZA", 'N', 2, 0},
    {"NOTKA", 'M', 10, 0},     {"OPERATOR", 'C', 20, 0},  {"DATA_WPR", 'D', 8, 0},
    {"POWOD_WPR", 'C', 50, 0},
};
constexpr T kMainTags[] = {
    {"MAINPRAC", "nr_prac", ""},
    {"MAINNAZW", "_PL(nazwisko+imie)", ""},
    {"NR_PSEUDO", "nr_pseudo", ""},
};

constexpr F kMain2[] = {
    {"NR_PRAC", 'C', 5, 0},    {"DATA_UR", 'D', 8, 0},    {"NR_NIP", 'C', 13, 0},
    {"NR_PESEL", 'C', 11, 0},  {"U_NOM_1", 'N', 5, 0},    {"U_ZDP_1", 'N', 5, 0},
    {"U_ZP_1", 'N', 5, 0},     {"U_BDP_1", 'N', 5, 0},    {"U_BP_1", 'N', 5, 0},
    {"CZY_PRZ_UR", 'L', 1, 0}, {"LATA_JUB", 'N', 2, 0},   {"DATA_JUB", 'D', 8, 0},
    {"GR_INW", 'C', 1, 0},     {"BANK", 'C', 8, 0},       {"KONTO0", 'C', 2, 0},
    {"KONTO2", 'C', 48, 0},    {"BANK_2", 'C', 8, 0},     {"KONTO0_2", 'C', 2, 0},
    {"KONTO2_2", 'C', 48, 0},  {"BANK_3", 'C', 8, 0},     {"KONTO0_3", 'C', 2, 0},
    {"KONTO2_3", 'C', 48, 0},  {"POWIAT", 'C', 23, 0},    {"PIT8S", 'L', 1, 0},
    {"GUS_GMINY", 'C', 7, 0},  {"KRAJ_KOD", 'C', 2, 0},   {"DRUK_NIP", 'L', 1, 0},
    {"REZYDENT", 'N', 1, 0},   {"ZAGRNRID", 'C', 20, 0},  {"RODZNRID", 'N', 1, 0},
    {"KRAJNRID", 'C', 2, 0},   {"STREET", 'C', 28, 0},    {"HOUSE_NO", 'C', 5, 0},
    {"FLAT_NO", 'C', 4, 0},    {"CITY", 'C', 23, 0},      {"ZIPCODE", 'C', 9, 0},
};
constexpr T kMain2Tags[] = {
    {"MAIN2PRAC", "nr_prac", ""},
    {"MB_NR", "Bank + nr_prac", ""},
    {"MKONT", "Bank + Konto2", ""},
    {"MB_NR2", "Bank_2 + nr_prac", ""},
    {"MKONT2", "Bank_2 + Konto2_2", ""},
    {"MB_NR3", "Bank_3 + nr_prac", ""},
    {"MKONT3", "Bank_3 + Konto2_3", ""},
};

constexpr F kSlownik[] = {
    {"kod", 'C', 3, 0},      {"skrot", 'C', 7, 0},     {"nazwa", 'C', 40, 0},
    {"mnemo", 'C', 10, 0},   {"wart", 'C', 4, 0},      {"ptrup1", 'C', 3, 0},
    {"ptrup2", 'C', 3, 0},   {"ptrup3", 'C', 3, 0},    {"KOD_KEDU", 'C', 12, 0},
    {"ZM_ED", 'L', 1, 0},    {"NIEDRUK", 'L', 1, 0},   {"DOP_ZUS", 'N', 1, 0},
    {"OBL_ZAS", 'N', 1, 0},
};
constexpr T kSlownikTags[] = {
    {"SLKOD", "kod", ""},
    {"SLSKROT", "skrot", ""},
};

constexpr F kStatus[] = {{"kod_stat", 'N', 3, 0}, {"nazwa_stat", 'C', 20, 0}};
constexpr T kStatusTags[] = {{"STATUS", "kod_stat", ""}};

constexpr F kFunction[] = {
    {"fun_code", 'C', 3, 0}, {"fun_name", 'C', 20, 0},
    {"fun_mess", 'C', 60, 0}, {"fun_dict", 'C', 7, 0},
};
constexpr T kFunctionTags[] = {{"FUN_CODE", "fun_code", ""}};

constexpr F kDanePlac[] = {
    {"kod", 'C', 2, 0},      {"nazwa", 'C', 30, 0},    {"skrot", 'C', 10, 0},
    {"kwota_p", 'L', 1, 0},  {"powtorz", 'L', 1, 0},   {"dlugi", 'L', 1, 0},
    {"slow1", 'L', 1, 0},    {"slow2", 'L', 1, 0},     {"slow3", 'L', 1, 0},
    {"NR_KL", 'C', 1, 0},    {"ARCH1", 'C', 3, 0},     {"ARCH2", 'C', 3, 0},
    {"ARCH3", 'C', 3, 0},    {"ARCH4", 'C', 3, 0},     {"ARCH5", 'C', 3, 0},
};
constexpr T kDanePlacTags[] = {
    {"DP_SKROT", "skrot", ""},
    {"DP_KOD", "kod", ""},
    {"ARCH1", "arch1", ""},
    {"ARCH2", "arch2", ""},
    {"ARCH3", "arch3", ""},
    {"ARCH4", "arch4", ""},
    {"ARCH5", "arch5", ""},
    {"KLASA", "nr_kl", ""},
};

constexpr F kDaneWe[] = {
    {"NR_PRAC", 'C', 5, 0},    {"KOD", 'C', 2, 0},      {"WARTOSC", 'C', 10, 0},
    {"FELD_PRZEP", 'C', 3, 0}, {"UZ_PRZEP", 'C', 3, 0}, {"AWARTOSC", 'C', 960, 0},
};
constexpr T kDaneWeTags[] = {{"DW_PRAC", "nr_prac+kod", ""}};

constexpr F kArchiw[] = {
    {"nr_prac", 'C', 5, 0},    {"NR_KL", 'C', 1, 0},      {"sk_plac", 'C', 2, 0},
    {"wartosci", 'C', 480, 0}, {"nr_list", 'C', 240, 0},  {"mies_biez", 'N', 2, 0},
    {"nr_biez", 'C', 2, 0},
};
constexpr T kArchiwTags[] = {{"ARCH_PRAC", "nr_prac+sk_plac", ""}};

// ---- the table list ---------------------------------------------------------

constexpr TableDef kTables[] = {
    // payroll program
    {"MAIN", "MAIN", kPay, kMain, kMainTags, true, 10, false, true,
     "dictionary link columns \"SL_\" + short name follow, with tags of the same names"},
    {"MAIN_2", "MAIN_2", kPay, kMain2, kMain2Tags, false, 11, false, true, ""},
    {"SLOWNIK", "SL", kPay, kSlownik, kSlownikTags, false, 12, false, true, ""},
    {"STATUS", "STATUS", kPay, kStatus, kStatusTags, false, 13, false, true, ""},
    {"FUNCTION", "FUNCTIONS", kPay, kFunction, kFunctionTags, false, 14, false, true, ""},
    {"DANEPLAC", "DANEPLAC", kPay, kDanePlac, kDanePlacTags, false, 15, true, true, ""},
    {"DANE_WE", "DANE_WE", kPay, kDaneWe, kDaneWeTags, false, 16, false, true,
     "\"SL_\" dictionary columns follow KOD..UZ_PRZEP, \"SA_\" C480 twins follow AWARTOSC"},
    {"ARCHIW", "ARCHIW", kPay, kArchiw, kArchiwTags, false, 17, false, true,
     "wartosci 4 bytes a month, nr_list 2"},
    // HR data
    {"BAZY_KD", "BAZY_KD", kHr, kBazyKd, kBazyKdTags, false, 30, true, false, ""},
    {"DANE_KD", "DANE_KD", kHr, kDaneKd, kDaneKdTags, false, 31, true, false, ""},
    {"ZESTAWY", "ZESTAWY", kHr, kZestawy, kZestawyTags, false, 32, true, false, ""},
    {"ZEST_DK", "ZEST_DK", kHr, kZestDk, kZestDkTags, false, 33, false, false, ""},
    {"KODY_NO", "KODY_NO", kHr, kKodyNo, kKodyNoTags, false, 34, true, false, ""},
    {"KEDUMAIN", "KEDUMAIN", kHr, kKeduMain, kKeduMainTags, false, 35, true, false, ""},
    {"WZORCE", "WZORCE", kHr, kWzorce, kWzorceTags, false, 36, true, false, ""},
    {"WZ_GODZ", "WZ_GODZ", kHr, kWzGodz, kWzGodzTags, false, 37, true, false, ""},
    {"WZ_GODZ2", "WZ_GODZ2", kHr, kWzGodz2, kWzGodzTags, false, 38, false, false, ""},
    {"CZAS_P", "CZAS_P", kHr, kCzasP, kCzasPTags, false, 39, true, false, ""},
    {"CZAS_PA", "CZAS_PA", kHr, kCzasPa, kCzasPTags, false, 40, true, false, ""},
    {"URLOPY", "URLOPY", kHr, kUrlopy, kUrlopyTags, false, 41, true, false, ""},
    {"EW_DEF", "EW_DEF", kHr, kEwDef, kEwDefTags, false, 42, true, false, ""},
    {"EW_DEF_P", "EW_DEF_P", kHr, kEwDefP, kEwDefPTags, false, 43, true, false, ""},
    {"EW_MIES", "EW_MIES", kHr, kEwMies, kEwMiesTags, false, 44, false, false,
     "item columns D<nn> N6,2 and G<nn> N8 follow, added with the items"},
    {"EW_MIES1", "EW_MIES1", kHr, kEwMies, kEwMiesTags, false, 45, false, false,
     "second values table of the layout of EW_MIES"},
    {"TRANS_KD", "TRANS_KD", kHr, kTransKd, kTransKdTags, false, 46, true, false, ""},
    {"KONTR_KD", "KONTR_KD", kHr, kKontrKd, kKontrKdTags, false, 48, true, false, ""},
};

constexpr F kCatalogue[] = {
    {"BASE_NAME", 'C', 10, 0},   {"BASE_ALIAS", 'C', 10, 0},  {"BASE_PATH", 'N', 3, 0},
    {"INDEX_NAME", 'C', 254, 0}, {"INDEX_KEY", 'C', 1024, 0}, {"DBTFILE", 'L', 1, 0},
    {"PRIORYTET", 'N', 3, 0},    {"uwagi", 'C', 20, 0},
};
constexpr F kDirList[] = {{"PATH_TEXT", 'C', 64, 0}};

constexpr TableDef kCatalogueTable = {"mervo", "MERVO", kRoot, kCatalogue, {}, false, 0, false, false,
                                      "file mervo.dbn"};
constexpr TableDef kDirTable = {"mervo", "MERVO", kRoot, kDirList, {}, false, 0, false, false,
                                "file mervo.dbp; record k is directory k + 1"};

// ---- memory files -----------------------------------------------------------

constexpr MemVarDef kPd[] = {
    {"_p_wytl", 'N', "7"},
    {"_p_il_zn", 'N', "110"},
    {"_p_rozdz", 'N', "2"},
};
constexpr MemVarDef kPp[] = {
    {"symbol_u_1", 'C', "\"   \""},
    {"symbol_ob", 'C', "\"   \""},
    {"symbol_obu", 'C', "\"\""},
    {"symbol_ww", 'N', "0"},
    {"symbol_eta", 'C', "\"\""},
    {"symbol_obd", 'C', "\"\""},
};
constexpr MemVarDef kWz[] = {
    {"wz_sl", 'C', "\"   \""},     {"wz_stat", 'C', "\"\""},      {"wz_bezwar", 'L', ".F."},
    {"wz_pict", 'C', "\"999.99\""}, {"wz_nomin", 'C', "\"00:00\""}, {"wz_kalen", 'C', "\"  \""},
    {"wz_roz_ur", 'N', "1"},        {"wz_czy_pa", 'L', ".F."},      {"wz_dwietab", 'N', "2"},
    {"wz_dnizz", 'C', "\"\""},      {"wz_2poz1dz", 'L', ".F."},     {"wz_zes_str", 'L', ".T."},
    {"wz_jubil", 'N', "20"},        {"wz_rm_pict", 'C', "\"99\""},  {"wz_rm_2str", 'L', ".F."},
    {"wz_bezp", 'C', "\"  \""},
};
constexpr MemFileDef kMemFiles[] = {
    {"ZUNTA_pd", kHr, "_p_*", true, kPd},
    {"ZUNTA_pp", kHr, "symbol_*", true, kPp},
    {"ZUNTA_wz", kHr, "wz_*", false, kWz},
};

constexpr NamedTable kNamedOnly[] = {
    {"RAPORT", "the libraries' audit log"},
};

bool sameName(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  a = trim(a);
  b = trim(b);
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::span<const TableDef> allTables() { return kTables; }

const TableDef* findTable(std::string_view name) {
  for (const auto& t : kTables)
    if (sameName(t.name, name)) return &t;
  return nullptr;
}

std::span<const FieldDef> kdrFields() { return kKdr; }
const TableDef& catalogueTable() { return kCatalogueTable; }
const TableDef& directoryTable() { return kDirTable; }

std::span<const DirDef> directories() { return kDirs; }

const DirDef* findDirectory(std::string_view path) {
  for (const auto& d : kDirs)
    if (sameName(d.path, path)) return &d;
  return nullptr;
}

std::span<const MemFileDef> zuntaMemFiles() { return kMemFiles; }
std::span<const NamedTable> namedOnlyTables() { return kNamedOnly; }

}  // namespace upgrade
