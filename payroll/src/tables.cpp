/*
 * Stores transfer tables as records of one data area: a header, N and a number, carries the
 * table's name, and its rows carry T and the same number. Listing, numbering and collecting rows
 * walk the area through a temporary scope on the symbol. Creation picks the next number and
 * appends the header under one semaphore. Deletion gathers the record numbers first, then locks
 * them, and only with all locks in hand removes rows and header together.
 */
#include "payroll/tables.hpp"

#include <cstdint>
#include <cstdlib>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"

namespace payroll {

using core::Value;

namespace {

// Pads on the left with blanks, 7 becoming "   7", so that symbols sorted as text also stand in
// numeric order up to 9999; nextTableNumber relies on this.
std::string number4(int n) {
  std::string s = std::to_string(n);
  return s.size() >= 4 ? s : std::string(4 - s.size(), ' ') + s;
}

// The area in order 2 scoped to a symbol prefix for the scope of this object;
// the order and record come back, the scope is cleared.
class Scoped {
public:
  Scoped(dbf::Area& a, std::string_view prefix) : a_(a), keep_(a) {
    a_.setOrder(kBySymbol);
    a_.setScope(Value(prefix), Value(prefix));
    a_.goTop();
  }
  // The scope is cleared before keep_, a member, is destroyed, so the caller's record is restored
  // in an area without the scope.
  ~Scoped() { a_.clearScope(); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

private:
  dbf::Area& a_;
  dbf::KeepPlace keep_;
};

}  // namespace

std::string headerSymbol(int n) { return "N" + number4(n); }
std::string rowSymbol(int n) { return "T" + number4(n); }
// Keeps the last four characters and changes the letter: "N  12" gives "T  12". A shorter text is
// taken whole.
std::string rowOf(std::string_view header) { return "T" + std::string(header.substr(header.size() >= 4 ? header.size() - 4 : 0)); }
std::string headerOf(std::string_view row) { return "N" + std::string(row.substr(row.size() >= 4 ? row.size() - 4 : 0)); }

TableList READ_NAG_TBL(dbf::Area& trans) {
  TableList out;
  Scoped s(trans, "N");
  for (; !trans.eof(); trans.skip()) {
    out.names.push_back(trans.text("nazwa"));
    out.symbols.push_back(trans.text("symbol"));
  }
  return out;
}

// One more than the highest header number; gaps are not filled. With tables 1 and 3 the result is
// 4, and with no header it is 1.
int nextTableNumber(dbf::Area& trans) {
  Scoped s(trans, "N");
  trans.goBottom();
  if (trans.eof()) return 1;
  return std::atoi(core::ALLTRIM(core::RIGHT(trans.text("symbol"), 4)).c_str()) + 1;
}

std::string UTW_SYMBOL(dbf::Area& trans) {
  const int n = nextTableNumber(trans);
  return n > kMaxTable ? std::string() : headerSymbol(n);
}

TableResult createTable(suite::Runtime& rt, dbf::Area& trans, std::string_view name, std::string& symbol) {
  // Choosing the number and appending the header both happen under the semaphore; otherwise two
  // stations could read the same last header and make the same symbol.
  if (!rt.SEMAF_T(false)) return TableResult::Busy;
  struct Release {
    suite::Runtime& rt;
    ~Release() { rt.SEMAF_F(); }
  } release{rt};
  const std::string next = UTW_SYMBOL(trans);
  if (next.empty()) return TableResult::TooMany;
  // a header that could not be written is not made, and its lock goes back
  try {
    trans.appendRecord([&] {
      trans.put("symbol", Value(next));
      trans.put("nazwa", Value(name));
    });
  } catch (const core::Error& e) {
    if (e.cause() != core::Cause::InUse) throw;
    return TableResult::Held;
  }
  symbol = next;
  return TableResult::Done;
}

void writeName(dbf::Area& trans, std::string_view header, std::string_view name) {
  dbf::KeepPlace keep(trans);
  trans.setOrder(kBySymbol);
  if (!trans.seek(Value(header))) return;
  trans.put("nazwa", Value(name));
  trans.commit();
}

DeleteResult deleteTable(dbf::Area& trans, std::string_view header) {
  DeleteResult out;
  std::vector<std::uint32_t> rows, mine;  // mine: the locks taken here
  // the locks taken here go back on every way out, a delete that failed
  // leaving its record as it was
  struct Release {
    dbf::Area& trans;
    const std::vector<std::uint32_t>& taken;
    ~Release() {
      for (std::uint32_t r : taken) trans.release(r);
    }
  } release{trans, mine};
  {
    Scoped s(trans, rowOf(header));
    for (; !trans.eof(); trans.skip()) rows.push_back(trans.recno());
  }
  std::uint32_t head = 0;
  {
    dbf::KeepPlace keep(trans);
    trans.setOrder(kBySymbol);
    if (trans.seek(Value(header))) head = trans.recno();
  }
  auto lockAll = [&] {
    for (std::uint32_t r : rows) {
      // A record locked before this call is not added to mine, so Release leaves that lock to its
      // holder.
      if (trans.table().exclusive() || trans.table().isLocked(r)) continue;
      if (!trans.lock(r, true)) return false;
      mine.push_back(r);
    }
    return true;
  };
  bool ok = lockAll();
  // The header is tried only after all rows are locked, so headerHeld tells that the header alone
  // stood in the way.
  if (ok && head && !trans.table().exclusive() && !trans.table().isLocked(head)) {
    if (trans.lock(head, true)) {
      mine.push_back(head);
    } else {
      ok = false;
      out.headerHeld = true;
    }
  }
  if (!ok) {
    out.result = TableResult::Held;
    return out;
  }
  {
    dbf::KeepPlace keep(trans);
    // a deletion told failed leaves the table whole
    std::vector<std::pair<dbf::Area*, std::uint32_t>> records;
    for (std::uint32_t r : rows) records.emplace_back(&trans, r);
    if (head) records.emplace_back(&trans, head);
    dbf::deleteAllOrNone(records);
  }
  // Rows left without a header have been deleted all the same; Missing only reports that no header
  // was found.
  if (!head) out.result = TableResult::Missing;
  return out;
}

std::vector<std::string> deleteRefusedText(bool headerHeld) {
  return {headerHeld ? "Brak mox`liwos`ci zablokowania nagl`owka tabeli." : "Brak mox`liwos`ci zablokowania pozycji tabeli.",
          "Usuwanie tabeli przesyl`o`w zostalo przerwane !"};
}

dbf::Area& openArea(dbf::Workspace& ws, std::string_view alias) {
  if (dbf::Area* a = ws.find(alias)) return *a;
  throw core::ToldError("Tabela " + std::string(alias) + " nie jest otwarta - operacja przerwana !");
}

}  // namespace payroll
