// The payroll helper services the shell calls, over the suite runtime.
#include <gtest/gtest.h>

#include "core/strings.hpp"
#include "shell/absence_list.hpp"
#include "shell/payroll_helpers.hpp"
#include "testkit/zunta_fixture.hpp"

namespace {

using core::Value;

class LibraryServices : public testkit::ZuntaTest {};

bool inAbsenceList(const Value& nieob, const std::string& code) {
  for (const auto& e : *nieob.arr())
    if (e.isArray() && e.arr()->size() >= 3 && (*e.arr())[2].str() == code) return true;
  return false;
}

TEST_F(LibraryServices, DictionaryEditorChangeRebuildsTheAbsenceList) {
  ASSERT_FALSE(inAbsenceList(eval("nieob"), "A15"));
  // absences (the first dictionary): a new word 15, then out; the list is
  // rebuilt under the wait box without a question
  bool box = false;
  keys->onPresent([&] { box = box || keys->text().find("odtwarzanie danych.") != std::string::npos; });
  keys->script("Enter Ins \"15\" \"SZK\" Enter \"Szkolenie BHP\" Ctrl+W Esc Esc");
  shell::ED_SLOWA(app());
  keys->onPresent({});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(box);
  EXPECT_TRUE(inAbsenceList(eval("nieob"), "A15"));
  // the editor closed the dictionary table it opened
  EXPECT_FALSE(rt().TEST_OPEN_("SL"));
}

TEST_F(LibraryServices, DictionaryEditorWithoutChangesAsksNothing) {
  const Value before = eval("LEN(nieob)");
  keys->script("Enter Esc Esc");
  shell::ED_SLOWA(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(eval("LEN(nieob)").num(), before.num());
}

TEST_F(LibraryServices, PrinterCodesOfTheStartAgreeWithTheDeviceSequences) {
  for (int k = 1; k <= 6; ++k) {
    static const char* letters = "bedsui";
    const std::string dev = std::string("dev_") + letters[k - 1];
    EXPECT_EQ(eval("kody_druk[" + std::to_string(2 * k - 1) + ", 2]").str(), eval(dev + "_on").str()) << k;
    EXPECT_EQ(eval("kody_druk[" + std::to_string(2 * k) + ", 2]").str(), eval(dev + "_off").str()) << k;
  }
}

TEST_F(LibraryServices, WordPickerLeavesTheDictionaryOnTheWordOrWhereItWas) {
  ASSERT_TRUE(rt().OPEN_SET_("SLOWNIK", "S"));
  dbf::Area& sl = *rt().workspace().find("SL");
  keys->script("Down Enter");
  EXPECT_EQ(shell::POBSLOWO(app(), 5, 37, 10, "A"), "A02");
  EXPECT_EQ(sl.get("kod").str(), "A02");
  keys->script("Down Esc");
  EXPECT_EQ(shell::POBSLOWO(app(), 5, 37, 10, "A"), "");
  EXPECT_EQ(sl.get("kod").str(), "A02");
  long row = 11;
  EXPECT_EQ(shell::PRZESUNIECIE(5, row, 12), 1);
  EXPECT_EQ(row, 12);
}

}  // namespace
