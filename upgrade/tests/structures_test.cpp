#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "upgrade/structures.hpp"

using namespace upgrade;

namespace {

std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool isIdStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Identifiers of a key expression that name fields: not followed by "(" or "->",
// not right after "->", not inside a string literal.
std::vector<std::string> fieldNames(std::string_view key, std::vector<std::string>& funcs) {
  std::vector<std::string> out;
  bool afterArrow = false;
  for (size_t i = 0; i < key.size();) {
    char c = key[i];
    if (c == '"' || c == '\'') {
      size_t e = key.find(c, i + 1);
      i = e == std::string_view::npos ? key.size() : e + 1;
      continue;
    }
    if (c == '-' && i + 1 < key.size() && key[i + 1] == '>') {
      afterArrow = true;
      i += 2;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < key.size() && (isIdChar(key[i]) || key[i] == '.')) ++i;
      continue;
    }
    if (!isIdStart(c)) {
      ++i;
      continue;
    }
    size_t b = i;
    while (i < key.size() && isIdChar(key[i])) ++i;
    std::string id(key.substr(b, i - b));
    size_t j = i;
    while (j < key.size() && key[j] == ' ') ++j;
    if (j < key.size() && key[j] == '(')
      funcs.push_back(upper(id));
    else if (!(j + 1 < key.size() && key[j] == '-' && key[j + 1] == '>') && !afterArrow)
      out.push_back(upper(id));
    afterArrow = false;
  }
  return out;
}

const std::set<std::string> kKnownFunctions = {"STR", "DTOS", "YEAR", "MONTH", "_PL", "UPPER",
                                               "LEFT", "SUBSTR", "RECNO", "TRIM", "ASC", "PADR",
                                               "LEN", "EXTRACT_NAME"};

void checkField(const std::string& where, const FieldDef& f) {
  SCOPED_TRACE(where + "." + std::string(f.name));
  EXPECT_FALSE(f.name.empty());
  EXPECT_LE(f.name.size(), 10u);
  EXPECT_TRUE(isIdStart(f.name[0]));
  EXPECT_TRUE(std::all_of(f.name.begin(), f.name.end(), isIdChar));
  switch (f.type) {
    case 'C':
      EXPECT_GE(f.len, 1);
      EXPECT_LE(f.len, 65535);
      EXPECT_EQ(f.dec, 0);
      break;
    case 'N':
      EXPECT_GE(f.len, 1);
      EXPECT_LE(f.len, 20);
      EXPECT_GE(f.dec, 0);
      if (f.dec > 0) {
        EXPECT_LT(f.dec, f.len - 1);
      }
      break;
    case 'D': EXPECT_EQ(f.len, 8); EXPECT_EQ(f.dec, 0); break;
    case 'L': EXPECT_EQ(f.len, 1); EXPECT_EQ(f.dec, 0); break;
    case 'M': EXPECT_EQ(f.len, 10); EXPECT_EQ(f.dec, 0); break;
    default: ADD_FAILURE() << "type " << f.type;
  }
}

void checkTable(const TableDef& t) {
  std::string where(t.name);
  SCOPED_TRACE(where);
  ASSERT_FALSE(t.fields.empty());
  EXPECT_LE(t.name.size(), 10u);
  EXPECT_LE(t.alias.size(), 10u);
  std::set<std::string> names;
  bool hasMemo = false;
  for (const auto& f : t.fields) {
    checkField(where, f);
    EXPECT_TRUE(names.insert(upper(f.name)).second) << "repeated field " << f.name;
    hasMemo = hasMemo || f.type == 'M';
  }
  EXPECT_EQ(hasMemo, t.memo) << "memo flag";
  std::set<std::string> tags;
  for (const auto& g : t.tags) {
    SCOPED_TRACE(std::string(g.name));
    EXPECT_FALSE(g.name.empty());
    EXPECT_LE(g.name.size(), 10u);
    EXPECT_TRUE(tags.insert(upper(g.name)).second) << "repeated tag";
    for (auto expr : {g.key, g.forCond}) {
      std::vector<std::string> funcs;
      for (const auto& id : fieldNames(expr, funcs)) EXPECT_TRUE(names.count(id)) << "not a field: " << id;
      for (const auto& fn : funcs) EXPECT_TRUE(kKnownFunctions.count(fn)) << "unknown function: " << fn;
    }
    EXPECT_FALSE(g.key.empty());
  }
  EXPECT_NE(findDirectory(t.dir), nullptr) << "directory " << t.dir;
}

}  // namespace

TEST(Structures, KeyScanner) {
  std::vector<std::string> funcs;
  auto ids = fieldNames("STR(rok,4)+ main->nr_prac + _PL( nazwa ) + \"x y\" + kod_1", funcs);
  EXPECT_EQ(ids, (std::vector<std::string>{"ROK", "NAZWA", "KOD_1"}));
  EXPECT_EQ(funcs, (std::vector<std::string>{"STR", "_PL"}));
}

TEST(Structures, EveryTableIsWellFormed) {
  ASSERT_FALSE(allTables().empty());
  std::set<std::string> names, aliases;
  for (const auto& t : allTables()) {
    checkTable(t);
    EXPECT_TRUE(names.insert(upper(t.name)).second) << "repeated table " << t.name;
    if (t.alias != "TRIVAN" && t.alias != "FELDOR") {  // families share one alias
      EXPECT_TRUE(aliases.insert(upper(t.alias)).second) << "repeated alias " << t.alias;
    }
  }
  for (const auto& t : workTables()) {
    checkTable(t);
    EXPECT_EQ(findTable(t.name), nullptr) << t.name;
  }
  checkTable(catalogueTable());
  checkTable(directoryTable());
  for (const auto& f : kdrFields()) checkField("KDR_<n>", f);
}

TEST(Structures, CatalogueOrderAndCategoryPriorities) {
  int last = 0;
  for (const auto& t : allTables()) {
    EXPECT_GT(t.priority, last) << t.name;
    EXPECT_NE(t.priority, 47) << t.name;  // the sheet tables' priority
    EXPECT_LT(t.priority, kdrPriorityBase + 10) << t.name;  // user categories start at 10
    last = t.priority;
  }
}

TEST(Structures, FindTableIgnoresCaseAndBlanks) {
  ASSERT_NE(findTable(" czas_p "), nullptr);
  EXPECT_EQ(findTable("Czas_P")->name, "CZAS_P");
  EXPECT_EQ(findTable("CZAS"), nullptr);
  EXPECT_EQ(findTable(""), nullptr);
  for (auto n : {"DANE_KD", "BAZY_KD", "ZESTAWY", "ZEST_DK", "KODY_NO", "WZORCE", "WZ_GODZ", "WZ_GODZ2",
                 "KEDUMAIN", "CZAS_P", "CZAS_PA", "URLOPY", "EW_DEF", "EW_DEF_P", "EW_MIES", "EW_MIES1",
                 "TRANS_KD", "KONTR_KD", "MAIN", "MAIN_2", "DANEPLAC", "DANE_WE", "ARCHIW", "SLOWNIK",
                 "FUNCTION", "STATUS"})
    EXPECT_NE(findTable(n), nullptr) << n;
}

TEST(Structures, DirectoryTree) {
  const auto dirs = directories();
  std::set<std::string> seen;
  int expect = 1;
  bool numbered = true;
  for (const auto& d : dirs) {
    EXPECT_TRUE(seen.insert(upper(d.path)).second) << d.path;
    if (!d.path.empty()) {
      EXPECT_EQ(d.path.back(), '\\') << d.path;
    }
    if (d.number == 0) {
      numbered = false;
    } else {
      EXPECT_TRUE(numbered) << "catalogue directories come first: " << d.path;
      EXPECT_EQ(d.number, expect++) << d.path;
    }
  }
  EXPECT_EQ(dirs[0].path, "");
  ASSERT_NE(findDirectory("zunta\\"), nullptr);
  EXPECT_EQ(findDirectory(hrDataDir)->number, 7);
  EXPECT_NE(findDirectory(payrollDir), nullptr);
  EXPECT_NE(findDirectory(specDir), nullptr);
  EXPECT_NE(findDirectory("XOPISY\\"), nullptr);
}

TEST(Structures, MemoryFiles) {
  ASSERT_EQ(zuntaMemFiles().size(), 3u);
  for (const auto& m : zuntaMemFiles()) {
    SCOPED_TRACE(std::string(m.name));
    EXPECT_EQ(m.dir, hrDataDir);
    std::string prefix(m.mask.substr(0, m.mask.size() - 1));
    ASSERT_EQ(m.mask.back(), '*');
    std::set<std::string> seen;
    for (const auto& v : m.vars) {
      EXPECT_EQ(upper(v.name.substr(0, prefix.size())), upper(prefix)) << v.name;
      EXPECT_LE(v.name.size(), 10u) << v.name;
      EXPECT_TRUE(seen.insert(upper(v.name)).second) << v.name;
      EXPECT_FALSE(v.init.empty());
      switch (v.type) {
        case 'C': EXPECT_EQ(v.init.front(), '"'); break;
        case 'L': EXPECT_TRUE(v.init == ".T." || v.init == ".F.") << v.name; break;
        case 'N': EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(v.init[0]))) << v.name; break;
        default: ADD_FAILURE() << v.name;
      }
    }
  }
  EXPECT_TRUE(zuntaMemFiles()[0].required);
  EXPECT_FALSE(zuntaMemFiles()[2].required);
}

namespace {

// A defined table, or one the suite only names (a "<n>"/"<code>" suffix stands for digits).
bool known(std::string_view name) {
  if (findTable(name)) return true;
  for (const auto& n : namedOnlyTables()) {
    auto lt = n.name.find('<');
    if (lt == std::string_view::npos) {
      if (upper(n.name) == upper(name)) return true;
    } else if (name.size() > lt && upper(name.substr(0, lt)) == upper(n.name.substr(0, lt)) &&
               std::all_of(name.begin() + lt, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      return true;
    }
  }
  return false;
}

}  // namespace

TEST(Structures, NamedOnlyTablesAreNotDefined) {
  std::set<std::string> seen;
  for (const auto& n : namedOnlyTables()) {
    EXPECT_EQ(findTable(n.name), nullptr) << n.name;
    EXPECT_TRUE(seen.insert(upper(n.name)).second) << n.name;
  }
  EXPECT_TRUE(known("PARUZ65"));
  EXPECT_FALSE(known("PARUZ"));
  EXPECT_FALSE(known("NOSUCH"));
}

TEST(Structures, TemplateAndCopyListsNameKnownTables) {
  EXPECT_EQ(structureTemplates().size(), 38u);
  std::set<std::string> stm;
  for (const auto& t : structureTemplates()) {
    EXPECT_TRUE(known(t.name)) << t.name;
    EXPECT_TRUE(stm.insert(upper(t.name)).second) << t.name;
    if (const auto* d = findTable(t.name)) {
      EXPECT_TRUE(d->stm) << t.name;
    }
  }
  for (const auto& t : allTables()) {
    if (t.stm) {
      EXPECT_TRUE(stm.count(upper(t.name))) << t.name;
    }
  }

  EXPECT_EQ(copiedTables().size(), 41u);
  std::set<std::string> copies;
  for (const auto& c : copiedTables()) {
    EXPECT_TRUE(known(c.name)) << c.name;
    EXPECT_TRUE(copies.insert(upper(c.name)).second) << c.name;
    if (!c.mergeKey.empty()) {
      const auto* d = findTable(c.name);
      ASSERT_NE(d, nullptr) << c.name;
      EXPECT_TRUE(std::any_of(d->fields.begin(), d->fields.end(),
                              [&](const FieldDef& f) { return upper(f.name) == upper(c.mergeKey); }))
          << c.name;
    }
  }
}
