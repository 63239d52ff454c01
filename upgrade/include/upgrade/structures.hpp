// The structures of every table of the suite, its directory tree and the
// module memory files, kept as data. Tables, catalogue rows (mervo.dbn,
// mervo.dbp) and the .STM structure templates are all made from these lists.
//
// Widths and keys chosen where nothing fixes them (table.field: choice - reason):
//   mervo.dbn BASE_NAME C10, BASE_ALIAS C10 - DBF file names and aliases are at most 10 characters
//   mervo.dbn BASE_PATH N3, PRIORYTET N3 - directory numbers and priorities below 1000
//   mervo.dbn INDEX_NAME C254, INDEX_KEY C1024 - room for many "SL_" link tags of MAIN
//   mervo.dbn uwagi C20 - holds "Konwersja ok"
//   mervo.dbp PATH_TEXT C64 - as wide as a package member path
//   directory numbers: MERVO\ 2, SPEC\ 3, OPISY\ 4, TRIVAN\ 5, WSPOLNE\ 6, ZUNTA\ 7 (the HR data
//     directory, fixed), XML\ 8, PIT\ 9; libraries', KEDU, declaration and sheet tables in the root
//   priorities: root 1-7, payroll 10-18, KEDU 19-22, sheets and contracts 23-33, HR 35-53 (47 is
//     the sheet tables'), KDR_<n> 63 + n
//   RAPORT (data, czas C8, stanow N3, operator C10, kod N4, opis C80; by DTOS(data)+czas) and
//     UPR_OPER (operator C10, nazwa C30, haslo C100, poziom N1; by UPPER(operator)) - own layouts;
//     haslo holds a salted password hash
//   DANE_KD.nazwa C33 - the forms write 33 characters
//   DANE_KD.kod_b, BAZY_KD.kod_b N3 - user category codes from 10 upward
//   DANE_KD.atrybut C10 - a DBF column name
//   DANE_KD.dlugosc N3 - sign and two digits (-1 to 70)
//   DANE_KD.po_kropce N2 - decimals below 14
//   DANE_KD.szablon C42 - a 40-character picture between two apostrophes
//   DANE_KD.zakres_d, zakres_g N14,2 - ten typed digits, payroll bounds with decimals, a sign
//   DANE_KD tags 1 and 3 both _PL(nazwa) - order 1 is sought by the collation key too
//   BAZY_KD.baza C8 ("MAIN_2", "KDR_<n>"), opis C30 (the list column), priorytet N3
//   ZESTAWY.nazwa C26 - the screens enter at most 26 characters
//   KODY_NO.kod C1 - the role editor stores one letter
//   STATUS.kod_stat N3 (STR(kod_stat, 3) makes the list element), nazwa_stat C20
//   SLOWNIK.skrot C7 (the word field enters 7 characters), nazwa C14 (shown as skrot + " - " +
//     nazwa in len_slow + 17 columns), mnemo C20, wart C4 (4-byte integer)
//   SLOWNIK tags: SLKOD kod, SLSKROT skrot
//   FUNCTION.fun_code C3, fun_name C20, fun_mess C60, fun_dict C7 (as wide as SLOWNIK.skrot)
//   MAIN.nazwisko C25, nazwisko2 C15, imie C15, status N3 (0 or less dismissed), nr_pseudo C10,
//     stat_obl N1, mies_arc N2, rok_arc N4, dni_rdz N2; notka memo
//   MAIN tags: MAINPRAC nr_prac, MAINNAZW _PL(nazwisko+imie), NR_PSEUDO nr_pseudo
//   MAIN_2.nr_nip C13 (with dashes), nr_pesel C11, nr_skarb C4, bank/bank_2/bank_3 C8, gr_inw C1;
//     tags MAIN2PRAC nr_prac and MB_NR/MKONT for account 1 like those of accounts 2 and 3
//   KEDUMAIN old_* as wide as the logged fields; old_dow C9, old_pasz C20
//   WZORCE.nazwa_wz C30, hours and minutes N2
//   WZ_GODZ.dzien_1..31 N4 (at most 1499), nom_dni N2, nom_godz N7,2 (both positions of 31 days)
//   CZAS_P.l_godz N4 (nominal minutes up to 1499), uwagi C40, oznacz C10
//   CZAS_P order 2 nr_prac+kod+DTOS(data), order 3 DTOS(data)+nr_prac
//   URLOPY.stala N9,2 - 0 to 999999.99
//   TRANS_KD.nazwa C20 - entered in 20 positions
//   DANEPLAC.nazwa C30, skrot C10, ARCH1..ARCH5 C3; order 1 by skrot
//   DANE_WE, ARCHIW: no "SL_"/"SA_" dictionary columns in the base structure
//   ARCHIW.wartosci C480, nr_list C240 (10 years); tags nr_prac+sk_plac, DANE_WE nr_prac+kod
//   PRZEDS.PRZEDS, KEDUPLAC.przeds/zaklad, SKARBOWY.nr_skarb C4; DEKL_* SYMBOL C8
//   KEDUDANE.nazwa C60, kod_danej C3 (an item code), procedura C40; KEDUFORM.zn_form C3, nazwa C60
//   FELD_KONF.kol, KOL_PAS N3; UZ_NAG/UZ<n>.kod_listy C6
//   STRUCT.FIELD_LEN N5 - character fields up to 65535
#pragma once

#include <span>
#include <string_view>

namespace upgrade {

// One column. type: C N D L M.
struct FieldDef {
  std::string_view name;
  char type;
  int len;
  int dec;
};

// One tag of a table's compound index; forCond is empty for a tag over every record.
struct TagDef {
  std::string_view name;
  std::string_view key;
  std::string_view forCond;
};

// A directory of the suite's tree. number: the catalogue's directory number
// (BASE_PATH); 1 is the suite root; 0 for a directory the catalogue does not list.
struct DirDef {
  std::string_view path;  // relative to the suite root, ending with a backslash; "" for the root
  int number;
  std::string_view role;
};

struct TableDef {
  std::string_view name;   // catalogue name and file name without extension
  std::string_view alias;  // alias of the table-set layer
  std::string_view dir;    // one of directories()[i].path
  std::span<const FieldDef> fields;
  std::span<const TagDef> tags;
  bool memo;               // has a .dbt memo file
  int priority;            // catalogue order
  bool stm;                // the release ships a structure template <name>.STM
  bool partial;            // the structure holds only the fields this system names
  std::string_view note;
};

// Every table of the suite with a catalogue row, in catalogue order.
std::span<const TableDef> allTables();
// A table by name, without regard to case or surrounding blanks; nullptr when unknown.
const TableDef* findTable(std::string_view name);

// The HR category tables KDR_<n>: created with kdrFields(), one tag named as the
// table on "nr_prac", in the HR data directory, priority kdrPriorityBase + n.
std::span<const FieldDef> kdrFields();
inline constexpr int kdrPriorityBase = 63;
inline constexpr std::string_view kdrKey = "nr_prac";

// The catalogue tables themselves (files mervo.dbn and mervo.dbp in the suite root).
const TableDef& catalogueTable();   // mervo.dbn
const TableDef& directoryTable();   // mervo.dbp

// Directories of the suite: first those the catalogue numbers, in number order.
std::span<const DirDef> directories();
const DirDef* findDirectory(std::string_view path);  // without regard to case
inline constexpr std::string_view hrDataDir = "ZUNTA\\";
inline constexpr std::string_view payrollDir = "MERVO\\";
inline constexpr std::string_view specDir = "SPEC\\";

// A variable of a memory file with its default, as expression text.
struct MemVarDef {
  std::string_view name;
  char type;  // C N L
  std::string_view init;
};

struct MemFileDef {
  std::string_view name;  // without extension
  std::string_view dir;
  std::string_view mask;  // the variables saved into it
  bool required;          // ZUNTA ends when it is missing
  std::span<const MemVarDef> vars;
};

// The parameter memory files ZUNTA restores at start.
std::span<const MemFileDef> zuntaMemFiles();

// Structure templates <name>.STM the release brings, in the order the upgrade
// compares them; keep: a table's own extra fields survive the rebuild.
struct TemplateDef {
  std::string_view name;
  bool keep;
};
std::span<const TemplateDef> structureTemplates();

// Tables the package brings whole, in the order the upgrade copies them.
struct CopyDef {
  std::string_view name;
  bool alwaysReplaced;
  std::string_view mergeKey;  // field by which package rows are merged; "" for none
};
std::span<const CopyDef> copiedTables();

// Work tables the catalogue does not list (temporary copies, installer files).
std::span<const TableDef> workTables();

// Tables the suite names whose structure is not known here.
struct NamedTable {
  std::string_view name;
  std::string_view note;
};
std::span<const NamedTable> namedOnlyTables();

}  // namespace upgrade
