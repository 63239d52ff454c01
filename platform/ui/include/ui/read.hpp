// Entry forms: modal reads over a list of entry fields with pictures,
// validation, insert mode and key handlers.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "term/console.hpp"
#include "ui/ui.hpp"

namespace dbf {
class Area;
}
namespace expr {
class Context;
}
namespace vars {
class Store;
}

namespace ui {

// Turns an expression text (a VALID or WHEN text) into something to evaluate.
using TextCompiler = std::function<std::function<core::Value()>(std::string_view text)>;

// Texts compiled by the expression compiler, evaluated in the context.
TextCompiler compilerFor(expr::Context& ctx);

// A condition given as a block, a C++ predicate or an expression text. A
// block is called with the field's value.
struct Check {
  core::BlockPtr block;
  std::function<bool()> fn;
  std::string text;
  // Shown (stored form) when the check refuses the value, so that a refusal
  // is never silent; a check that shows its own message leaves it empty.
  std::string refusal;

  Check() = default;
  Check(core::BlockPtr b) : block(std::move(b)) {}
  Check(std::function<bool()> f) : fn(std::move(f)) {}
  Check(std::string t) : text(std::move(t)) {}
  Check(const char* t) : text(t) {}
  explicit operator bool() const { return block || fn || !text.empty(); }
};

// One entry field.
struct Get {
  int row = 0, col = 0;
  std::string name;  // as READVAR and key handlers see it: "WZ_NOMIN", "TAB_GDZ[5]"
  std::function<core::Value()> get;
  std::function<void(const core::Value&)> set;
  std::string picture;
  Check valid, when;
  core::Value cargo;
  // Table fields write when the field is left; the caller holds the lock.

  // A memory variable by name; "NAME[i]" or "NAME[i,j]" is an array element.
  static Get variable(vars::Store& store, std::string name, int row, int col, std::string picture = {});
  // A field of the area's current record.
  static Get field(dbf::Area& area, std::string_view fieldName, int row, int col, std::string picture = {});
  // A C++ getter and setter.
  static Get accessor(std::string name, std::function<core::Value()> get,
                      std::function<void(const core::Value&)> set, int row, int col, std::string picture = {});
};

using GetList = std::vector<Get>;

// How the last field was left. The console's close is no way out of a
// field: the field gives up what was typed and term::ConsoleClosed goes on
// through the form and the screens around it, so that no form takes it for
// Esc (which may save) or asks anything.
enum class ReadExit { None, Up, Down, Enter, Write, Escape, Killed };

// The data-entry system of one console: the list of pending entry fields, the
// insert mode, the compiler for texts and the state of the running read.
class Reader {
public:
  // Field colours come from the dialog set (38): elements 6 and 7.
  explicit Reader(Ui& ui, TextCompiler compiler = {});

  Ui& ui() { return ui_; }
  term::Console& console() { return con_; }
  void setCompiler(TextCompiler c) {
    compiler_ = std::move(c);
    compiled_.clear();
  }

  // Field colours: inactive and active field.
  term::Attr fieldColor;
  term::Attr activeColor;
  // Typing never leaves a field: a full field keeps the cursor and beeps.

  bool insertMode() const { return insert_; }
  void setInsertMode(bool on) { insert_ = on; }

  // The runtime's list of entry fields (the @ ... GET list).
  GetList& getList() { return list_; }

  // During a read: the active field (nullptr outside a read) and its name.
  const Get* active() const { return active_; }
  std::string readVar() const { return active_ ? active_->name : std::string(); }
  // Ends the running read after the current key and discards the pending fields.
  void kill();
  bool killed() const { return killed_; }
  ReadExit lastExit() const { return lastExit_; }

  // Runs a modal read over the list from the field `start` (0-based; the
  // first field that may be entered at or after it), so that a form refused
  // after its read reopens on the field refused; true when a value was
  // changed.
  bool readModal(GetList& list, int start = 0);
  // Edits one field alone until a key leaves it; true when its value was changed.
  bool editField(const Get& field);

  // Evaluates a condition; an empty one is true. Text needs the compiler.
  bool test(const Check& c, const core::Value& value);

  struct Saved {
    GetList list;
    const Get* active = nullptr;
    bool killed = false;
    ReadExit lastExit = ReadExit::None;
  };
  Saved save();
  void restore(Saved s);

private:
  friend class FieldEditor;
  Ui& ui_;
  term::Console& con_;
  TextCompiler compiler_;
  std::map<std::string, std::function<core::Value()>, std::less<>> compiled_;
  GetList list_;
  const Get* active_ = nullptr;
  bool insert_ = false;
  bool killed_ = false;
  ReadExit lastExit_ = ReadExit::None;
};

// Runtime names. READMODAL runs over the reader's list; the caller empties it
// afterwards and reads LASTKEY() (27 = abandoned).
bool READMODAL(Reader& r);
bool READMODAL(Reader& r, GetList& list, int start = 0);
// Returns the insert mode and sets it when given.
bool READINSERT(Reader& r, std::optional<bool> mode = std::nullopt);
// Discards the pending entry fields (a running read ends).
void READKILL(Reader& r, bool kill = true);
// Range validation of a numeric (or date) field: lo <= value <= hi; when out
// it beeps and says what is allowed.
bool RANGECHECK(Reader& r, const core::Value& value, const core::Value& lo, const core::Value& hi);
// A check that tests the field's value with RANGECHECK.
Check rangeCheck(Reader& r, core::Value lo, core::Value hi);
// The message of a refused range: "Dozwolone wartos`ci: od lo do hi !".
std::string rangeText(const core::Value& lo, const core::Value& hi);
// Refusals shared by many forms.
inline constexpr const char* kYesNoRefusal = "Dozwolone odpowiedzi: T lub N !";
inline constexpr const char* kEndBeforeStartRefusal = "Data kon`cowa nie mox`e byc` wczes`niejsza nix` pocza`tkowa !";
inline constexpr const char* kDateNeededRefusal = "Prosze` wpisac` date` !";

// The message of an impossible date typed as shown ("31.02.2024"): what the
// month or the day may be.
std::string impossibleDateText(std::string_view shown);
// SAVEGETS/RESTGETS around a nested read: the list is taken away and put back.
Reader::Saved SAVEGETS(Reader& r);
void RESTGETS(Reader& r, Reader::Saved saved);
inline std::string READVAR(const Reader& r) { return r.readVar(); }
inline const Get* GETACTIVE(const Reader& r) { return r.active(); }

// Edit form of a stored text: each backquote pair becomes the code-page 852
// byte of its letter, padded with blanks to the stored length; and back.
std::string editFromStored(std::string_view stored);
std::string storedFromEdit(std::string_view edit, std::size_t width);
// Bytes the edit form takes once stored (trailing blanks not counted).
std::size_t storedSize(std::string_view edit);

}  // namespace ui
