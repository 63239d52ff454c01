/*
 * Describes the suite's data as constant tables: directories, DBF fields, index tags, memory
 * files, structure templates and package copies. Field and tag arrays are written first, then tied
 * to a name, alias and directory in a TableDef row; some arrays serve several rows, so an edit can
 * reach more than one table. The functions at the end hand out spans, references and pointers into
 * this static data, which callers must not free. Lookups scan in list order and ignore case and
 * outer blanks. Several widths are relied on by index keys and by the rules that fill new fields.
 */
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
    {"po_kropce", 'N', 2, 0}, {"szablon", 'C', 42, 0},  {"zakres_d", 'N', 14, 2},
    {"zakres_g", 'N', 14, 2}, {"slownik", 'L', 1, 0},   {"kod_slow", 'C', 1, 0},
    {"typ_sl", 'C', 1, 0},    {"mnemo", 'L', 1, 0},     {"zmiana", 'L', 1, 0},
    {"edycja", 'L', 1, 0},
};
// DK_PL and DK_NAZWA index on the same expression, so a change to that key has to be made in both
// rows.
constexpr T kDaneKdTags[] = {
    {"DK_PL", "_PL(nazwa)", ""},
    {"DK_KOD", "kod_dk", ""},
    {"DK_NAZWA", "_PL(nazwa)", ""},
    {"DK_ATR", "atrybut", ""},
};

// kod_b has the type and width it has in kDaneKd, so a value fits either table unchanged.
constexpr F kBazyKd[] = {
    {"kod_b", 'N', 3, 0},    {"baza", 'C', 8, 0},      {"opis", 'C', 30, 0},
    {"wiele", 'L', 1, 0},    {"usuwalna", 'L', 1, 0},  {"priorytet", 'N', 3, 0},
    {"kod_sl", 'C', 24, 0},
};
// kod_b stands alone in its key and can stay a number; STR is needed where a number is joined to
// text.
constexpr T kBazyKdTags[] = {
    {"BK_KOD", "kod_b", ""},
    {"BK_OPIS", "_PL(opis)", ""},
};

// A lone field with no tags and no row in kTables; kdrFields gives it out, and findTable does not
// know it.
constexpr F kKdr[] = {{"nr_prac", 'C', 5, 0}};

constexpr F kZestawy[] = {
    {"kod_zs", 'N', 2, 0}, {"nazwa", 'C', 26, 0}, {"poziom_up", 'N', 1, 0},
};
constexpr T kZestawyTags[] = {
    {"ZS_NAZWA", "_PL(nazwa)", ""},
    {"ZS_KOD", "kod_zs", ""},
};

// kod_zs repeats the width used in kZestawy and kod_dk the width used in kDaneKd. Widening one
// side alone would leave values that do not fit the other.
constexpr F kZestDk[] = {
    {"kod_zs", 'N', 2, 0}, {"kod_dk", 'C', 3, 0}, {"np", 'N', 3, 0},
};
// STR pads with blanks on the left so that text order equals number order: kod_zs 4 and np 12 give
// " 4 12", which sorts before "10  1". The widths 2 and 3 match the fields; a wider field would
// need a wider STR here, since a number that does not fit turns into asterisks.
constexpr T kZestDkTags[] = {
    {"ZD_NP", "STR(kod_zs,2)+STR(np,3)", ""},
    {"ZD_KOD", "kod_zs", ""},
    {"ZD_ZSDK", "STR(kod_zs,2)+kod_dk", ""},
    {"ZD_DK", "kod_dk", ""},
};

constexpr F kKodyNo[] = {{"kod", 'C', 1, 0}, {"czy_ob", 'L', 1, 0}};
constexpr T kKodyNoTags[] = {{"KODY_NO", "kod", ""}};

// A date field holds eight characters, YYYYMMDD, and a logical field one, which is why D rows have
// length 8 and L rows length 1 throughout these lists.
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
// All three keys begin with the year, so one year's rows lie together. In WZ_NR, year 2024 and
// number 7 give "2024  7", provided nr_wz is right-aligned, which is the form convert writes
// during a rebuild.
constexpr T kWzorceTags[] = {
    {"WZ_NR", "STR(rok,4)+nr_wz", ""},
    {"WZ_SL", "STR(rok,4)+sl_kal", ""},
    {"WZ_NAZWA", "STR(rok,4)+_PL(nazwa_wz)", ""},
};

// Expands to 31 field rows of one type and length with no decimals. The prefix must be a string
// literal, because it is joined to the number by literal concatenation: "dzien_" and "31" become
// "dzien_31", still within the ten characters of a DBF field name.
#define ZN_DAYS(p, t, l)                                                                        \
  {p "1", t, l, 0}, {p "2", t, l, 0}, {p "3", t, l, 0}, {p "4", t, l, 0}, {p "5", t, l, 0},       \
      {p "6", t, l, 0}, {p "7", t, l, 0}, {p "8", t, l, 0}, {p "9", t, l, 0}, {p "10", t, l, 0},  \
      {p "11", t, l, 0}, {p "12", t, l, 0}, {p "13", t, l, 0}, {p "14", t, l, 0},                 \
      {p "15", t, l, 0}, {p "16", t, l, 0}, {p "17", t, l, 0}, {p "18", t, l, 0},                 \
      {p "19", t, l, 0}, {p "20", t, l, 0}, {p "21", t, l, 0}, {p "22", t, l, 0},                 \
      {p "23", t, l, 0}, {p "24", t, l, 0}, {p "25", t, l, 0}, {p "26", t, l, 0},                 \
      {p "27", t, l, 0}, {p "28", t, l, 0}, {p "29", t, l, 0}, {p "30", t, l, 0},                 \
      {p "31", t, l, 0}

// Three key fields, two runs of 31 and two closing fields make 67 columns. The record takes 9 +
// 124 + 93 + 9 = 235 bytes, and 236 with the deletion flag.
constexpr F kWzGodz[] = {
    {"rok", 'N', 4, 0}, {"nr_wz", 'C', 3, 0}, {"mies", 'N', 2, 0},
    ZN_DAYS("dzien_", 'N', 4),
    ZN_DAYS("kod_", 'C', 3),
    {"nom_dni", 'N', 2, 0}, {"nom_godz", 'N', 7, 2},
};
// Has 66 columns, since nom_dni is absent. nom_godz is therefore the 66th column here and the 67th
// in kWzGodz, so code serving both tables has to find it by name.
constexpr F kWzGodz2[] = {
    {"rok", 'N', 4, 0}, {"nr_wz", 'C', 3, 0}, {"mies", 'N', 2, 0},
    ZN_DAYS("dzien_", 'N', 4),
    ZN_DAYS("kod_", 'C', 3),
    {"nom_godz", 'N', 7, 2},
};
#undef ZN_DAYS
// Used by both WZ_GODZ and WZ_GODZ2, so its key may name just the fields they share. Year 2024,
// number "  7" and month 3 give the nine characters "2024  7 3".
constexpr T kWzGodzTags[] = {{"WZG_KLUCZ", "STR(rok,4)+nr_wz+STR(mies,2)", ""}};

// ---- daily register -------------------------------------------------------

constexpr F kCzasP[] = {
    {"nr_prac", 'C', 5, 0},  {"data", 'D', 8, 0},     {"kod", 'C', 3, 0},
    {"godz_roz", 'N', 2, 0}, {"min_roz", 'N', 2, 0},  {"godz_zak", 'N', 2, 0},
    {"min_zak", 'N', 2, 0},  {"l_godz", 'N', 4, 0},   {"uwagi", 'C', 40, 0},
    {"kod_wew", 'C', 4, 0},  {"oznacz", 'C', 10, 0},
};
// The first nine fields of kCzasP, in the same order and widths, without kod_wew and oznacz.
constexpr F kCzasPa[] = {
    {"nr_prac", 'C', 5, 0},  {"data", 'D', 8, 0},     {"kod", 'C', 3, 0},
    {"godz_roz", 'N', 2, 0}, {"min_roz", 'N', 2, 0},  {"godz_zak", 'N', 2, 0},
    {"min_zak", 'N', 2, 0},  {"l_godz", 'N', 4, 0},   {"uwagi", 'C', 40, 0},
};
// CZAS_P and CZAS_PA share these tags, so no key may use kod_wew or oznacz. DTOS turns a date into
// YYYYMMDD: for "00012" and 5 March 2024, CZP_DATA is "0001220240305". CZP_MIES has the month
// blank-padded, "000122024 3" and then kod, so a search has to build it with STR and not with a
// leading zero.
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
// URL_KOD is the first three characters of the URL_RODZ key, so rows of one kod_sl lie together
// under either tag.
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
// kolej is indexed as a number, so a search on EWD_KOLEJ takes a number while the other two tags
// take text.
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
// EWP_KOLM and EWP_KOLR have numeric keys, but EWP_KOLRM is text: the value 5 is found there as "
// 5", not as 5.
constexpr T kEwDefPTags[] = {
    {"EWP_KOD", "kod", ""},
    {"EWP_KOLM", "kol_mies", ""},
    {"EWP_KOLR", "kol_rok", ""},
    {"EWP_KOLRM", "STR(kol_rokmie,3)", ""},
};

// The fixed start of EW_MIES and EW_MIES1. Their rows in kTables say that more columns follow, so
// these three are not the full width of a real table.
constexpr F kEwMies[] = {
    {"nr_prac", 'C', 5, 0}, {"rok", 'N', 4, 0}, {"mies", 'N', 2, 0},
};
// The key is 5 + 4 + 2 = 11 characters. One nr_prac has its months together and in time order,
// because month 9 is written " 9" and sorts before "10".
constexpr T kEwMiesTags[] = {{"EWM_KLUCZ", "nr_prac+STR(rok,4)+STR(mies,2)", ""}};

// ---- payroll link ---------------------------------------------------------

constexpr F kTransKd[] = {
    {"symbol", 'C', 5, 0},    {"nazwa", 'C', 20, 0},    {"kod_sl", 'C', 3, 0},
    {"kod_dni", 'C', 2, 0},   {"kod_stat1", 'C', 2, 0}, {"kod_stat2", 'C', 2, 0},
    {"kod_stat3", 'C', 2, 0}, {"kod_stat4", 'C', 2, 0}, {"kod_stat5", 'C', 2, 0},
    {"kod_godz", 'C', 2, 0},  {"kod_godz1", 'C', 2, 0}, {"kierunek", 'C', 1, 0},
    {"czy_alg", 'L', 1, 0},   {"czy_niesum", 'L', 1, 0},
};
// symbol is five wide, so the "T   1" that transSymbol writes fills it exactly and kod_sl starts
// at the sixth character of the joined key.
constexpr T kTransKdTags[] = {
    {"TKD_SYMKOD", "symbol+kod_sl", ""},
    {"TKD_SYMBOL", "symbol", ""},
};

// When the old wartosci has a width other than the template's, the rule uzup0Wartosci refits it
// with zero bytes. Code that reads the field must expect such bytes and not blanks alone.
constexpr F kKontrKd[] = {
    {"nr_prac", 'C', 5, 0}, {"rok", 'N', 4, 0}, {"mies", 'N', 2, 0},
    {"kod_sl", 'C', 3, 0},  {"wartosci", 'C', 16, 0},
};
// Year and month lead, so all rows of one month are adjacent: 2024, 3 and "00012" give "2024
// 300012", followed by kod_sl.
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
// MAINNAZW joins two fields at their full widths, 25 + 15 = 40 characters, so imie starts at the
// 26th whatever the length of nazwisko. A search value has to be padded the same way.
constexpr T kMainTags[] = {
    {"MAINPRAC", "nr_prac", ""},
    {"MAINNAZW", "_PL(nazwisko+imie)", ""},
    {"NR_PSEUDO", "nr_pseudo", ""},
};

// BANK, KONTO0 and KONTO2 come three times with widths 8, 2 and 48, the later sets ending in _2
// and _3. The tags are built per set, so the widths should change together.
constexpr F kMain2[] = {
    {"NR_PRAC", 'C', 5, 0},    {"DATA_UR", 'D', 8, 0},    {"NR_NIP", 'C', 13, 0},
    {"NR_PESEL", 'C', 11, 0},  {"NR_SKARB", 'C', 4, 0},   {"U_NOM_1", 'N', 5, 0},    {"U_ZDP_1", 'N', 5, 0},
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
// A pair of tags for each of the three sets: one finds a record by bank and nr_prac, 13
// characters, the other by bank and account field, 8 + 48 = 56. Letter case differs from the field
// list, which does no harm because field names in key expressions are not case-sensitive.
constexpr T kMain2Tags[] = {
    {"MAIN2PRAC", "nr_prac", ""},
    {"MB_NR", "Bank + nr_prac", ""},
    {"MKONT", "Bank + Konto2", ""},
    {"MB_NR2", "Bank_2 + nr_prac", ""},
    {"MKONT2", "Bank_2 + Konto2_2", ""},
    {"MB_NR3", "Bank_3 + nr_prac", ""},
    {"MKONT3", "Bank_3 + Konto2_3", ""},
};

// Seven characters, the width of skrot, still fit behind the prefix "SL_": together they make ten,
// the longest field name a DBF table allows.
constexpr F kSlownik[] = {
    {"kod", 'C', 3, 0},      {"skrot", 'C', 7, 0},     {"nazwa", 'C', 14, 0},
    {"mnemo", 'C', 20, 0},   {"wart", 'C', 4, 0},      {"ptrup1", 'C', 3, 0},
    {"ptrup2", 'C', 3, 0},   {"ptrup3", 'C', 3, 0},    {"KOD_KEDU", 'C', 12, 0},
    {"ZM_ED", 'L', 1, 0},    {"NIEDRUK", 'L', 1, 0},   {"DOP_ZUS", 'N', 1, 0},
    {"OBL_ZAS", 'N', 1, 0},
};
constexpr T kSlownikTags[] = {
    {"SLKOD", "kod", ""},
    {"SLSKROT", "skrot", ""},
};

// kod_stat is N 3, as is STATUS in kMain, so the numeric tag can be searched with that field's
// value directly.
constexpr F kStatus[] = {{"kod_stat", 'N', 3, 0}, {"nazwa_stat", 'C', 20, 0}};
constexpr T kStatusTags[] = {{"STATUS", "kod_stat", ""}};

constexpr F kFunction[] = {
    {"fun_code", 'C', 3, 0}, {"fun_name", 'C', 20, 0},
    {"fun_mess", 'C', 60, 0}, {"fun_dict", 'C', 7, 0},
};
constexpr T kFunctionTags[] = {{"FUN_CODE", "fun_code", ""}};

// Two of these fields have fill rules for tables that lacked them: NR_KL takes the first character
// of kod, which is all its width allows, and ARCH1 may be taken from an older column KOL.
constexpr F kDanePlac[] = {
    {"kod", 'C', 2, 0},      {"nazwa", 'C', 30, 0},    {"skrot", 'C', 10, 0},
    {"kwota_p", 'L', 1, 0},  {"powtorz", 'L', 1, 0},   {"dlugi", 'L', 1, 0},
    {"slow1", 'L', 1, 0},    {"slow2", 'L', 1, 0},     {"slow3", 'L', 1, 0},
    {"NR_KL", 'C', 1, 0},    {"ARCH1", 'C', 3, 0},     {"ARCH2", 'C', 3, 0},
    {"ARCH3", 'C', 3, 0},    {"ARCH4", 'C', 3, 0},     {"ARCH5", 'C', 3, 0},
};
// The five ARCH fields have a tag each, since one key cannot find a value that may stand in any of
// them. A search over all of them takes five seeks.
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

// AWARTOSC is longer than the 255 one length byte can hold. DBF files with such long character
// fields keep the high part in the decimals byte: 960 is 3 * 256 + 192.
constexpr F kDaneWe[] = {
    {"NR_PRAC", 'C', 5, 0},    {"KOD", 'C', 2, 0},      {"WARTOSC", 'C', 10, 0},
    {"FELD_PRZEP", 'C', 3, 0}, {"UZ_PRZEP", 'C', 3, 0}, {"AWARTOSC", 'C', 960, 0},
};
constexpr T kDaneWeTags[] = {{"DW_PRAC", "nr_prac+kod", ""}};

// By the note in kTables, wartosci uses 4 bytes a month and nr_list 2, so 480 / 4 and 240 / 2 both
// give 120 months. Changing one width alone would leave the two covering different spans.
constexpr F kArchiw[] = {
    {"nr_prac", 'C', 5, 0},    {"NR_KL", 'C', 1, 0},      {"sk_plac", 'C', 2, 0},
    {"wartosci", 'C', 480, 0}, {"nr_list", 'C', 240, 0},  {"mies_biez", 'N', 2, 0},
    {"nr_biez", 'C', 2, 0},
};
// Seven characters that do not contain NR_KL, so rows differing in that field alone share a key.
constexpr T kArchiwTags[] = {{"ARCH_PRAC", "nr_prac+sk_plac", ""}};

// ---- libraries' and other modules' tables (the fields this system names) -----

constexpr F kRaport[] = {
    {"data", 'D', 8, 0},      {"czas", 'C', 8, 0}, {"stanow", 'N', 3, 0},
    {"operator", 'C', 10, 0}, {"kod", 'N', 4, 0},  {"opis", 'C', 80, 0},
};
// The date text comes first and czas second, so entries of one day are ordered by czas and the
// whole log by day.
constexpr T kRaportTags[] = {{"RAP_DATA", "DTOS(data)+czas", ""}};
constexpr F kUprOper[] = {
    {"operator", 'C', 10, 0}, {"nazwa", 'C', 30, 0}, {"haslo", 'C', 100, 0}, {"poziom", 'N', 1, 0},
    {"dzialy", 'C', 60, 0},
};
// The key is raised to upper case, so a search value must be too: "adm" is found as "ADM". The
// field itself may hold any case.
constexpr T kUprOperTags[] = {{"UPR_OPER", "UPPER(operator)", ""}};

constexpr F kPrzeds[] = {{"PRZEDS", 'C', 4, 0}};
constexpr T kPrzedsTags[] = {{"PRZEDS", "PRZEDS", ""}};

// nr_skarb has the width of NR_SKARB in kMain2, so that field's value can be used as the key
// unchanged.
constexpr F kSkarbowy[] = {{"nr_skarb", 'C', 4, 0}, {"nazwa", 'C', 35, 0}};
constexpr T kSkarbowyTags[] = {{"SKARB_NR", "nr_skarb", ""}};

// A fill rule sets EDYCJA to true in every record when a rebuild adds it; without the rule the new
// column would keep whatever the rebuild leaves in it.
constexpr F kDokument[] = {{"zbior", 'C', 8, 0}, {"EDYCJA", 'L', 1, 0}};
constexpr T kDokumentTags[] = {{"DOK_ZBIOR", "zbior", ""}};

constexpr F kDeklA[] = {{"SYMBOL", 'C', 8, 0}, {"NR_POLA", 'N', 3, 0}};
// SYMBOL keeps its eight characters, trailing blanks included, and the number follows three wide,
// so field 7 of a symbol ends in "  7" and comes before field 10. DEKL_X follows the same pattern
// with NR_STRONY.
constexpr T kDeklATags[] = {{"DEKL_A", "SYMBOL + str( NR_POLA, 3 )", ""}};
constexpr F kDeklX[] = {{"SYMBOL", 'C', 8, 0}, {"NR_STRONY", 'N', 3, 0}};
constexpr T kDeklXTags[] = {{"DEKL_X", "SYMBOL + str( NR_STRONY, 3 )", ""}};

// id_pola is the merge key named in kCopies, and nazwa and czy_pok are the two columns
// copyNewTables refreshes on rows already installed. Renaming any of them has to be matched there,
// as a column that either table lacks is skipped.
constexpr F kKeduDane[] = {
    {"id_pola", 'C', 6, 0},   {"nazwa", 'C', 60, 0},    {"czy_pok", 'L', 1, 0},
    {"slownik", 'L', 1, 0},   {"kod_danej", 'C', 3, 0}, {"kod_sl", 'C', 3, 0},
    {"n_bazy", 'C', 8, 0},    {"n_pola", 'C', 10, 0},   {"procedura", 'C', 40, 0},
};
constexpr T kKeduDaneTags[] = {{"KDD_ID", "id_pola", ""}};
constexpr F kKeduForm[] = {
    {"zn_form", 'C', 3, 0}, {"zn_blok", 'C', 12, 0}, {"kolej_blok", 'N', 3, 0},
    {"nazwa", 'C', 60, 0},  {"zn_xml", 'N', 1, 0},
};
// KDF_KOLEJ walks the blocks of a form in kolej_blok order, while KDF_BLOK finds one block
// directly. Both start with zn_form, so one form's rows stay together in each.
constexpr T kKeduFormTags[] = {
    {"KDF_KOLEJ", "zn_form + str( kolej_blok, 3 )", ""},
    {"KDF_BLOK", "zn_form + zn_blok", ""},
};
// zn_blok is twelve wide as in kKeduForm and id_pola six wide as in kKeduDane; the rows link the
// two tables, so these widths must stay equal.
constexpr F kKeduBlok[] = {{"zn_blok", 'C', 12, 0}, {"kolej_pola", 'N', 3, 0}, {"id_pola", 'C', 6, 0}};
constexpr T kKeduBlokTags[] = {{"KDB_KOLEJ", "zn_blok + str( kolej_pola, 3 )", ""}};
constexpr F kKeduPlac[] = {
    {"przeds", 'C', 4, 0}, {"zaklad", 'C', 4, 0}, {"kod_pl", 'C', 2, 0}, {"rodz_kod", 'C', 1, 0},
};
// The key is 4 + 4 + 2 = 10 characters and leaves rodz_kod out, so a seek finds the first of
// several rows that differ in that field alone.
constexpr T kKeduPlacTags[] = {{"KDP_KOD", "przeds+zaklad+kod_pl", ""}};

constexpr F kFunTabl[] = {{"kod_fun", 'C', 3, 0}};
constexpr T kFunTablTags[] = {{"FT_KOD", "kod_fun", ""}};

// NR_FELD holds the byte code of KOD_FELD as text, " 65" for "A". Three characters are enough, as
// a byte goes no higher than 255.
constexpr F kFeldOpis[] = {{"KOD_FELD", 'C', 1, 0}, {"NR_FELD", 'C', 3, 0}, {"obl_pion", 'L', 1, 0}};
constexpr T kFeldOpisTags[] = {{"FO_KOD", "KOD_FELD", ""}};
// KOL_PAS starts as a copy of kol when a rebuild adds it, so the two have the same type and width;
// a type mismatch would make the copy be skipped. There is no tag list, and the table row passes
// an empty one.
constexpr F kFeldKonf[] = {{"kol", 'N', 3, 0}, {"KOL_PAS", 'N', 3, 0}};

// nr_uz follows the rule of NR_FELD, a byte code three wide, except that a value already filled in
// is kept.
constexpr F kUzOpis[] = {{"kod_uz", 'C', 1, 0}, {"nr_uz", 'C', 3, 0}};
constexpr T kUzOpisTags[] = {{"UO_KOD", "kod_uz", ""}};
// When a rebuild adds nr_prac, uzWypNrPrac looks it up through kod_listy in one of the UZ65 to
// UZ71 tables, so both fields need the widths they have in kUzList.
constexpr F kUzNag[] = {{"kod_listy", 'C', 6, 0}, {"nr_prac", 'C', 5, 0}};
constexpr T kUzNagTags[] = {{"UN_LISTA", "kod_listy", ""}};
constexpr F kUzList[] = {{"kod_listy", 'C', 6, 0}, {"nr_prac", 'C', 5, 0}};
// kod_listy leads, so a search with its six characters alone reaches the first row of a list, and
// nr_prac orders the rows inside it.
constexpr T kUzListTags[] = {{"UZ_LISTA", "kod_listy+nr_prac", ""}};

// Must equal the path in kDirs, trailing backslash included, or findDirectory will not find the
// directory of the tables that use it.
constexpr std::string_view kTrivan = "TRIVAN\\";

// ---- the table list ---------------------------------------------------------

constexpr TableDef kTables[] = {
    // suite root: libraries and other modules
    {"RAPORT", "RAPORT", kRoot, kRaport, kRaportTags, false, 1, true, false,
     "action log: date, time, workstation, operator, event code, text"},
    {"UPR_OPER", "UPR_OPER", kRoot, kUprOper, kUprOperTags, false, 2, false, false,
     "operators with their rights level 1 to 3"},
    {"PRZEDS", "PRZEDS", kRoot, kPrzeds, kPrzedsTags, false, 3, true, true, "companies"},
    {"SKARBOWY", "SKARBOWY", kRoot, kSkarbowy, kSkarbowyTags, false, 4, true, true, "tax offices"},
    {"DOKUMENT", "DOKUMENT", kRoot, kDokument, kDokumentTags, false, 5, true, true, "header documents"},
    {"DEKL_A", "DEKL_A", kRoot, kDeklA, kDeklATags, false, 6, false, true, "declaration fields"},
    {"DEKL_X", "DEKL_X", kRoot, kDeklX, kDeklXTags, false, 7, false, true, "declaration pages"},
    // payroll program
    {"MAIN", "MAIN", kPay, kMain, kMainTags, true, 10, false, true,
     "dictionary link columns \"SL_\" + short name follow, with tags of the same names"},
    {"MAIN_2", "MAIN_2", kPay, kMain2, kMain2Tags, false, 11, false, true, ""},
    {"SLOWNIK", "SL", kPay, kSlownik, kSlownikTags, false, 12, false, true, ""},
    {"STATUS", "STATUS", kPay, kStatus, kStatusTags, false, 13, false, true, ""},
    {"FUNCTION", "FUNCTIONS", kPay, kFunction, kFunctionTags, false, 14, false, true, ""},
    {"FUN_TABL", "FUN_TABL", kPay, kFunTabl, kFunTablTags, false, 15, false, true,
     "rows of the dictionary functions"},
    {"DANEPLAC", "DANEPLAC", kPay, kDanePlac, kDanePlacTags, false, 16, true, true, ""},
    {"DANE_WE", "DANE_WE", kPay, kDaneWe, kDaneWeTags, false, 17, false, true,
     "\"SL_\" dictionary columns follow KOD..UZ_PRZEP, \"SA_\" C480 twins follow AWARTOSC"},
    {"ARCHIW", "ARCHIW", kPay, kArchiw, kArchiwTags, false, 18, false, true,
     "wartosci 4 bytes a month, nr_list 2"},
    // ZUS documents
    {"KEDUDANE", "KEDUDANE", kRoot, kKeduDane, kKeduDaneTags, false, 19, false, true,
     "ZUS document fields; shipped, merged by id_pola"},
    {"KEDUFORM", "KEDUFORM", kRoot, kKeduForm, kKeduFormTags, false, 20, true, true, "ZUS form blocks"},
    {"KEDUBLOK", "KEDUBLOK", kRoot, kKeduBlok, kKeduBlokTags, false, 21, false, true,
     "fields of the ZUS form blocks; replaced from the package"},
    {"KEDUPLAC", "KEDUPLAC", kRoot, kKeduPlac, kKeduPlacTags, false, 22, true, true,
     "payroll codes per company and plant"},
    // spreadsheet and civil contracts
    {"FELD_OPIS", "FELD_OPIS", kRoot, kFeldOpis, kFeldOpisTags, false, 23, true, true,
     "sheet descriptions; sheet tables FELD<code> (alias FELDOR, priority 47) hold nr_prac, "
     "SL_KOSZT2, SL_KOSZT3 C3"},
    {"FELD_KONF", "FELD_KONF", kRoot, kFeldKonf, {}, false, 24, true, true, "sheet columns"},
    {"UZ_OPIS", "UZ_OPIS", kTrivan, kUzOpis, kUzOpisTags, false, 25, true, true, ""},
    {"UZ_NAG", "UZ_NAG", kTrivan, kUzNag, kUzNagTags, false, 26, true, true, ""},
    {"UZ65", "TRIVAN", kTrivan, kUzList, kUzListTags, false, 27, false, true, "list table of code A"},
    {"UZ66", "TRIVAN", kTrivan, kUzList, kUzListTags, false, 28, false, true, ""},
    {"UZ67", "TRIVAN", kTrivan, kUzList, kUzListTags, false, 29, false, true, ""},
    {"UZ68", "TRIVAN", kTrivan, kUzList, kUzListTags, false, 30, false, true, ""},
    {"UZ69", "TRIVAN", kTrivan, kUzList, kUzListTags, false, 31, false, true, ""},
    {"UZ70", "TRIVAN", kTrivan, kUzList, kUzListTags, false, 32, false, true, ""},
    {"UZ71", "TRIVAN", kTrivan, kUzList, kUzListTags, false, 33, false, true, ""},
    // HR data
    {"BAZY_KD", "BAZY_KD", kHr, kBazyKd, kBazyKdTags, false, 35, true, false, ""},
    {"DANE_KD", "DANE_KD", kHr, kDaneKd, kDaneKdTags, false, 36, true, false, ""},
    {"ZESTAWY", "ZESTAWY", kHr, kZestawy, kZestawyTags, false, 37, true, false, ""},
    {"ZEST_DK", "ZEST_DK", kHr, kZestDk, kZestDkTags, false, 38, false, false, ""},
    {"KODY_NO", "KODY_NO", kHr, kKodyNo, kKodyNoTags, false, 39, true, false, ""},
    {"KEDUMAIN", "KEDUMAIN", kHr, kKeduMain, kKeduMainTags, false, 40, true, false, ""},
    {"WZORCE", "WZORCE", kHr, kWzorce, kWzorceTags, false, 41, true, false, ""},
    {"WZ_GODZ", "WZ_GODZ", kHr, kWzGodz, kWzGodzTags, false, 42, true, false, ""},
    {"WZ_GODZ2", "WZ_GODZ2", kHr, kWzGodz2, kWzGodzTags, false, 43, false, false, ""},
    {"CZAS_P", "CZAS_P", kHr, kCzasP, kCzasPTags, false, 44, true, false, ""},
    {"CZAS_PA", "CZAS_PA", kHr, kCzasPa, kCzasPTags, false, 45, true, false, ""},
    {"URLOPY", "URLOPY", kHr, kUrlopy, kUrlopyTags, false, 46, true, false, ""},
    {"EW_DEF", "EW_DEF", kHr, kEwDef, kEwDefTags, false, 48, true, false, ""},
    {"EW_DEF_P", "EW_DEF_P", kHr, kEwDefP, kEwDefPTags, false, 49, true, false, ""},
    {"EW_MIES", "EW_MIES", kHr, kEwMies, kEwMiesTags, false, 50, false, false,
     "item columns D<nn> N6,2 and G<nn> N8 follow, added with the items"},
    {"EW_MIES1", "EW_MIES1", kHr, kEwMies, kEwMiesTags, false, 51, false, false,
     "second values table of the layout of EW_MIES"},
    {"TRANS_KD", "TRANS_KD", kHr, kTransKd, kTransKdTags, false, 52, true, false, ""},
    {"KONTR_KD", "KONTR_KD", kHr, kKontrKd, kKontrKdTags, false, 53, true, false, ""},
};

// INDEX_KEY is 1024 wide, above what one length byte holds, so the table depends on long character
// fields being supported, as AWARTOSC does.
constexpr F kCatalogue[] = {
    {"BASE_NAME", 'C', 10, 0},   {"BASE_ALIAS", 'C', 10, 0},  {"BASE_PATH", 'N', 3, 0},
    {"INDEX_NAME", 'C', 254, 0}, {"INDEX_KEY", 'C', 1024, 0}, {"DBTFILE", 'L', 1, 0},
    {"PRIORYTET", 'N', 3, 0},    {"uwagi", 'C', 20, 0},
};
constexpr F kDirList[] = {{"PATH_TEXT", 'C', 64, 0}};

// Shares its name and alias with kDirTable, so neither can be told apart by name. Both stay out of
// kTables and are reached through functions of their own.
constexpr TableDef kCatalogueTable = {"mervo", "MERVO", kRoot, kCatalogue, {}, false, 0, false, false,
                                      "file mervo.dbn"};
// By the numbers in kDirs, record 1 is directory 2, "MERVO\\", and record 6 is directory 7,
// "ZUNTA\\". The suite root has number 1 and so no record.
constexpr TableDef kDirTable = {"mervo", "MERVO", kRoot, kDirList, {}, false, 0, false, false,
                                "file mervo.dbp; record k is directory k + 1"};

// ---- memory files -----------------------------------------------------------

constexpr MemVarDef kPd[] = {
    {"_p_wytl", 'N', "7"},
    {"_p_il_zn", 'N', "110"},
    {"_p_rozdz", 'N', "2"},
};
// Values are written as source text of the xBase language: a character value carries its own
// quotes, so symbol_u_1 starts as three blanks, while symbol_ww is the bare number 0.
constexpr MemVarDef kPp[] = {
    {"symbol_u_1", 'C', "\"   \""},
    {"symbol_ob", 'C', "\"   \""},
    {"symbol_obu", 'C', "\"\""},
    {"symbol_ww", 'N', "0"},
    {"symbol_eta", 'C', "\"\""},
    {"symbol_obd", 'C', "\"\""},
};
// The type letter and the written value have to agree: wz_jubil is the number 20, wz_rm_pict the
// text "99", and logicals are spelled .T. or .F. with both dots.
constexpr MemVarDef kWz[] = {
    {"wz_sl", 'C', "\"   \""},     {"wz_stat", 'C', "\"\""},      {"wz_bezwar", 'L', ".F."},
    {"wz_pict", 'C', "\"999.99\""}, {"wz_nomin", 'C', "\"00:00\""}, {"wz_kalen", 'C', "\"  \""},
    {"wz_roz_ur", 'N', "1"},        {"wz_czy_pa", 'L', ".F."},      {"wz_dwietab", 'N', "2"},
    {"wz_dnizz", 'C', "\"\""},      {"wz_2poz1dz", 'L', ".F."},     {"wz_zes_str", 'L', ".T."},
    {"wz_jubil", 'N', "20"},        {"wz_rm_pict", 'C', "\"99\""},  {"wz_rm_2str", 'L', ".F."},
    {"wz_bezp", 'C', "\"  \""},
};
// The variables of each list begin with the prefix in that file's mask, such as wz_ for "wz_*". A
// variable added under another prefix would not match the mask of its own file.
constexpr MemFileDef kMemFiles[] = {
    {"ZUNTA_pd", kHr, "_p_*", true, kPd},
    {"ZUNTA_pp", kHr, "symbol_*", true, kPp},
    {"ZUNTA_wz", kHr, "wz_*", false, kWz},
};

// Names with a remark but no fields or tags, so findTable returns null for them. Entries such as
// "PARUZ<n>" stand for a family of tables; the text in angle brackets is no literal file name.
constexpr NamedTable kNamedOnly[] = {
    {"UPR_OPC", "rights to the menu options; UPR_OPC1 and UPR_OPC2 are alternative sets beside it"},
    {"OPER_GR", "operator groups; shipped"},
    {"ERRORS_U", "shipped"},
    {"FORMAT_N", "shipped, always replaced"},
    {"FORMAT_P", "shipped, always replaced"},
    {"KEDU_OKR", "ZUS documents; shipped"},
    {"KEDUZAKL", "ZUS documents; shipped; structure template"},
    {"KEDUBXML", "ZUS XML blocks; shipped, always replaced"},
    {"SL_KRAJ", "countries; shipped"},
    {"HISTKONT", "shipped"},
    {"NRLIST", "shipped"},
    {"UZ_BANK", "civil contracts; shipped"},
    {"UZ_KONF", "civil contracts; shipped; structure template"},
    {"ALG_UZ", "civil contracts; shipped"},
    {"PARUZ<n>", "civil contracts, n 65 to 71; shipped"},
    {"PARAM<n>", "alias PARAMETR; tag PARAM<n> on kod_strony"},
    {"FELD<code>", "sheet tables: alias FELDOR, priority 47; nr_prac C5, SL_KOSZT2, SL_KOSZT3 C3"},
    {"FELD_NAG", "sheet headers with a memo file; structure template"},
    {"ZAKLAD", "structure template"},
    {"PODATNIK", "structure template"},
    {"PODATN_S", "structure template"},
    {"KONTRAHE", "structure template"},
    {"NIEOBEC", "structure template"},
    {"HO", "structure template"},
    {"SLOW_ZES", "structure template"},
    {"KOLOR", "structure template"},
    {"KASA", "structure template"},
    {"ZAKLAD_S", "structure template"},
};

// Structure templates in the order the upgrade compares them, with the keep flag.
constexpr TemplateDef kTemplates[] = {
    {"PRZEDS", false},   {"ZAKLAD", false},   {"PODATNIK", false}, {"KEDUZAKL", false},
    {"PODATN_S", false}, {"FELD_OPIS", false}, {"KONTRAHE", false}, {"SKARBOWY", false},
    {"NIEOBEC", true},   {"FELD_KONF", false}, {"CZAS_P", true},    {"CZAS_PA", true},
    {"KODY_NO", true},   {"TRANS_KD", false}, {"KONTR_KD", true},  {"KEDUPLAC", true},
    {"DOKUMENT", false}, {"WZORCE", true},    {"WZ_GODZ", false},  {"DANE_KD", true},
    {"HO", false},       {"EW_DEF_P", true},  {"RAPORT", false},   {"EW_DEF", true},
    {"DANEPLAC", false}, {"URLOPY", true},    {"BAZY_KD", true},   {"SLOW_ZES", false},
    {"ZESTAWY", false},  {"FELD_NAG", false}, {"KOLOR", false},    {"UZ_NAG", false},
    {"UZ_OPIS", false},  {"KASA", false},     {"KEDUFORM", false}, {"UZ_KONF", false},
    {"ZAKLAD_S", false}, {"KEDUMAIN", false},
};

// Tables the package brings whole, in the order the upgrade copies them.
constexpr CopyDef kCopies[] = {
    {"FORMAT_N", true, ""},  {"FORMAT_P", true, ""},  {"KEDU_OKR", false, ""},
    {"KEDUBLOK", true, ""},  {"KEDUDANE", false, "ID_POLA"}, {"KEDUFORM", false, ""},
    {"KEDUMAIN", false, ""}, {"KEDUZAKL", false, ""}, {"KEDUPLAC", false, ""},
    {"EW_DEF", false, ""},   {"EW_DEF_P", false, ""}, {"EW_MIES", false, ""},
    {"WZ_GODZ", false, ""},  {"URLOPY", false, ""},   {"UPR_OPER", false, ""},
    {"OPER_GR", false, ""},  {"ERRORS_U", false, ""}, {"UZ_BANK", false, ""},
    {"UZ_NAG", false, ""},   {"UZ65", false, ""},     {"UZ66", false, ""},
    {"UZ67", false, ""},     {"UZ68", false, ""},     {"UZ69", false, ""},
    {"UZ70", false, ""},     {"UZ71", false, ""},     {"PARUZ65", false, ""},
    {"PARUZ66", false, ""},  {"PARUZ67", false, ""},  {"PARUZ68", false, ""},
    {"PARUZ69", false, ""},  {"PARUZ70", false, ""},  {"PARUZ71", false, ""},
    {"UZ_KONF", false, ""},  {"ALG_UZ", false, ""},   {"UZ_OPIS", false, ""},
    {"HISTKONT", false, ""}, {"NRLIST", false, ""},   {"WZ_GODZ2", false, ""},
    {"KEDUBXML", true, ""},  {"SL_KRAJ", false, ""},
};

// ---- work tables the catalogue does not list ------------------------------------

constexpr T kWzgTmpTags[] = {{"WZG_TMP", "str( rok, 4 ) + nr_wz + str( mies, 2 ) + str(recno(),10,0)", ""}};

// SCIEZKA is 64 wide, the same as PATH_TEXT in kDirList, and the index key below takes its length
// from it.
constexpr F kTmpQvr[] = {
    {"SCIEZKA", 'C', 64, 0}, {"ATTRIB", 'C', 8, 0},     {"DATA", 'D', 8, 0},
    {"CZAS", 'C', 6, 0},     {"WIELKOSC", 'N', 10, 0},  {"POZYCJA", 'N', 10, 0},
};
// padr brings the extracted name back to the full length of the field, 64 characters, because
// index keys need one fixed length. The expression names the alias _files, so the table must be
// open under that alias, which is the one its row in kWorkTables gives.
constexpr T kTmpQvrTags[] = {
    {"_TMP_QVR", "padr( extract_name ( _files->sciezka ),  len ( _files->sciezka ) )", ""}};

// FIELD_LEN is five digits wide, so even the 1024 of INDEX_KEY can be written as one plain number
// without help from FIELD_DEC.
constexpr F kStruct[] = {
    {"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0},
    {"FIELD_LEN", 'N', 5, 0},   {"FIELD_DEC", 'N', 3, 0},
};

// WZG_TMP reuses the fields of kWzGodz, so a change there reaches it as well. Its own tag ends
// with the record number ten wide, which keeps keys distinct when year, number and month repeat,
// and leaves such rows in record order.
constexpr TableDef kWorkTables[] = {
    {"WZG_TMP", "wzg_tmp", kHr, kWzGodz, kWzgTmpTags, false, 0, false, false,
     "template copy of a run; the structure of WZ_GODZ, file and tag wzg_tmp"},
    {"_TMP_QVR", "_files", kRoot, kTmpQvr, kTmpQvrTags, false, 0, false, false,
     "package directory, in the target directory; single-tag index _TMP_QVR.NTX"},
    {"STRUCT", "", kRoot, kStruct, {}, false, 0, false, false,
     "structure rows of a table, one per field; named by the process"},
};

// Matches " czas_p " with "CZAS_P". The trimming narrows views and copies nothing, and a name of
// blanks alone becomes an empty view.
bool sameName(std::string_view left, std::string_view right) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  left = trim(left);
  right = trim(right);
  // The lengths must agree as well, so "UZ6" does not match "UZ65". The casts are needed because
  // toupper is undefined for negative values, which a plain char above 127 can have.
  return std::ranges::equal(left, right, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

// The span points at static storage and stays valid for the whole run. It leaves out the
// catalogue's own two tables and the work tables.
std::span<const TableDef> allTables() { return kTables; }

// Compares the name and never the alias: "slownik" finds its row, while its alias "SL" gives null.
// Callers have to handle null for an unknown name.
const TableDef* findTable(std::string_view name) {
  for (const auto& t : kTables)
    if (sameName(t.name, name)) return &t;
  return nullptr;
}

std::span<const FieldDef> kdrFields() { return kKdr; }
const TableDef& catalogueTable() { return kCatalogueTable; }
const TableDef& directoryTable() { return kDirTable; }

std::span<const DirDef> directories() { return kDirs; }

// The path must be spelled with its trailing backslash: "mervo\\" finds the payroll directory, but
// "mervo" gives null, since blanks are trimmed and separators are not.
const DirDef* findDirectory(std::string_view path) {
  for (const auto& d : kDirs)
    if (sameName(d.path, path)) return &d;
  return nullptr;
}

std::span<const MemFileDef> zuntaMemFiles() { return kMemFiles; }
std::span<const NamedTable> namedOnlyTables() { return kNamedOnly; }
// The order is part of the data, so an entry inserted in the middle changes when the later tables
// are compared and rebuilt.
std::span<const TemplateDef> structureTemplates() { return kTemplates; }
// These rows fit the list copyNewTables walks. A row with an empty merge key leaves a filled
// installed table alone unless its flag says always replaced; KEDUDANE is the one row with a key.
std::span<const CopyDef> copiedTables() { return kCopies; }
// Kept apart from allTables, so a walk over the catalogue's tables does not meet these temporary
// ones.
std::span<const TableDef> workTables() { return kWorkTables; }

}  // namespace upgrade
