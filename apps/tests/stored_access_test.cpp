// What a text read from a file may call: the functions registered for stored
// texts are held against a reviewed list of pure functions and readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "expr/compiler.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zunta/registry.hpp"

namespace {

// Every name a stored text may call. A name joins only after review: it must
// compute from its arguments, read tables or settings, and change nothing.
const std::set<std::string> kStoredAllowed = {
    // built-ins
    "AADD", "ABS", "ACLONE", "ACOPY", "ADEL", "AEVAL", "AFILL", "AINS", "ALIAS", "ALLTRIM", "ARRAY", "ASC",
    "ASCAN", "ASIZE", "ASORT", "AT", "ATAIL", "BIN2I", "BIN2L", "BIN2W", "BOF", "BOM", "BREAK", "CHR", "CTOD",
    "DATE", "DAY", "DELETED", "DOW", "DTOC", "DTOS", "EMPTY", "EOF", "EOM", "EVAL", "FCOUNT", "FIELD",
    "FIELDGET", "FIELDNAME", "FIELDPOS", "FILE", "FOUND", "I2BIN", "INT", "ISALPHA", "ISDIGIT", "ISLOWER",
    "ISUPPER", "L2BIN", "LASTKEY", "LASTREC", "LEFT", "LEN", "LOWER", "LTRIM", "MAX", "MIN", "MOD", "MONTH",
    "PAD", "PADC", "PADL", "PADR", "RAT", "RECCOUNT", "RECNO", "REPLICATE", "RIGHT", "ROUND", "RTRIM",
    "SECONDS", "SELECT", "SPACE", "STOD", "STR", "STRTRAN", "STUFF", "SUBSTR", "TIME", "TRANSFORM", "TRIM",
    "TYPE", "UPPER", "VAL", "VALTYPE", "YEAR", "_P", "_PL", "_UPPER",
    // the screen library's picture formatting
    "E_TRANSFOR",
    // the suite libraries
    "CENTR", "CMXKEYCOUNT", "CZY_OBEC", "DAJ_DL_S", "DAJ_DPL", "DAJ_NAZWE_DNIA", "DAJ_SL_KAL", "DAJ_ST_DNIA",
    "DAJ_SWIETA", "DAJ_ZAW", "DANEPLAC", "FILE_SIEC", "ILE_WYSTAPIEN", "IL_GDZ", "IL_MIN", "KLASA_SP", "MDBC",
    "MDWP", "NAZWA", "NAZWA_PROCESU", "NAZ_ZAS", "NA_GODZINY", "NA_MINUTY", "OK_GDZ", "POB_PR_WE",
    "POB_RC_AR", "PRZESUNIECIE", "QOXUPRAWN", "READ_REKORD", "ROWNAJ", "ROWNAJ_L", "SKROT", "SLEPA",
    "SLOW_DLUGOSC", "SLOW_OPIS", "SPR_UPRAW", "S_NAG", "VNIP", "VPESEL", "WEZ_WE", "WYM_ETAT", "ZAM_MIN",
    "ZCZYT_STAT", "_BASE_EXIST", "_BASE_NUMBER", "_CZY_POWT", "_DLEN", "_INDEX_COUNT", "_INDEX_NAME",
    "_PATH_TO_DBF", "_TEST_ALIAS", "_TEST_OPEN",
    // text, date and array helpers, months, printer-text conversion
    "AFTERATNUM", "ASCAN_EXACT", "BEFORATNUM", "CHARREPL", "CZY_U_WYPOCZ", "E_CRC_TBL", "E_DIRNAME", "FMEMORXPF",
    "LATA_DNI", "NAME_ST", "NTOC", "NUMAT", "STRZER", "WEEK", "WYK_R_SELEKCJI", "_MIESIAC", "_PRNN", "_ROK",
    // the daily register: the employment fraction, weekday names, time texts
    "DZIES_ETAT", "NAZWA_DNIA", "PODAJ_CZAS", "PRZEL_ETAT", "WART_CZAS",
    // vacations: captions, the width check, vacation-type lookups
    "CZY_URLOP", "CZY_UR_WYPOCZ", "O_RODZ", "O_TYP", "ROZMIAR_POLA",
    // monthly records: minutes of an item's hours and days, read by the formulas
    "W_MIN", "DZ_MIN",
    // the report columns' readers: payroll values, tax office, dictionary texts, fractions
    "DAJ_US_SKARBOWY", "ETAT_DZIES", "GEN_ETAT", "ODCZYT_DP", "POM_ZAS", "POM_ZAS_1",
};

class StoredAccess : public testkit::ZuntaTest {
protected:
  void SetUp() override { zunta::registerSubsystems(app()); }
};

TEST_F(StoredAccess, OnlyReviewedFunctionsAreCallableFromStoredTexts) {
  std::vector<std::string> stored;
  for (const auto& n : app().registry.names()) {
    const expr::FunctionEntry* e = app().registry.find(n);
    if (e->access == expr::Access::Stored) stored.push_back(e->name);
  }
  std::sort(stored.begin(), stored.end());
  for (const auto& n : stored) EXPECT_TRUE(kStoredAllowed.count(n)) << n << " is open to stored texts";
  for (const auto& n : kStoredAllowed) EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), n)) << n;
}

TEST_F(StoredAccess, ScreensAndWritersAreRefusedInStoredTexts) {
  for (const char* text : {"KAS_WSK_DP(4)", "PAR_DO_PL()", "PRZEP_DKAL()", "WSKAZ_DPL(4)", "EDYCJA_WZ(.F.)",
                           "DNI_NOM()", "ZAPISZ_STAT()", "KOM3('x')", "DECYZJA(.T., 'x')", "READMODAL()",
                           "_ROZWIN(2, 1, 1, 5, 20, 'x', 32)", "E_INKEY(0)", "ZNAJDZ_ST(DATE())"}) {
    SCOPED_TRACE(text);
    expr::Expr e = expr::Expr::stored(text);
    try {
      e.eval(rt().context());
      ADD_FAILURE() << "ran";
    } catch (const core::Error& err) {
      EXPECT_EQ(err.kind(), core::ErrorKind::Restricted) << err.what();
    }
  }
}

TEST_F(StoredAccess, PublicHelpersAnswerStoredTexts) {
  auto stored = [&](const char* text) { return expr::Expr::stored(text).eval(rt().context()); };
  EXPECT_EQ(stored("MDWP(2024)").str(), "0401");
  EXPECT_EQ(stored("MDBC(2024)").str(), "0530");
  EXPECT_EQ(stored("DAJ_ST_DNIA(' ')").str(), ">> Roboczy <<");
  EXPECT_EQ(stored("E_TRANSFOR(12.5, '999.99')").str(), " 12.50");
  EXPECT_EQ(stored("DAJ_NAZWE_DNIA('Wt')").str(), "Wtorek      ");
}


// Functions the program calls by name (menus, blocks handed to the engines,
// browse columns and handlers): registered, and closed to stored texts.
TEST_F(StoredAccess, FunctionsCalledByNameAreRegistered) {
  for (const char* n : {"DAJ_OZN", "OKNO_DOL_1", "WYP_LUD_OKR", "WYP_OKRESY", "DAJ_O_PRAC", "DAJ_M", "SKOK_DO",
                        "ED_POLE", "ED_MINUTY", "WYK_SUMY", "MY_FUN", "MY_DZIECIE", "OBLSTAZ", "SZUKAJ_KODU",
                        "Z_KODY_NO", "Z_KODY_EW", "CZY_ZLICZYC"}) {
    const expr::FunctionEntry* e = app().registry.find(n);
    ASSERT_NE(e, nullptr) << n;
    EXPECT_EQ(e->access, expr::Access::ProgramOnly) << n;
  }
}

}  // namespace
