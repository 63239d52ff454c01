#include "order.hpp"

#include "core/error.hpp"
#include "dbf/workspace.hpp"

namespace dbf {

namespace {
[[noreturn]] void noIndex(const char* op) {
  throw core::Error(core::ErrorKind::Other, op, "index files are not available yet");
}
}  // namespace

bool Order::first(Area&) { noIndex("order"); }
bool Order::last(Area&) { noIndex("order"); }
bool Order::step(Area&, int) { noIndex("order"); }
void Order::sync(Area&) {}

Order* Area::active() const { return nullptr; }
int Area::orderCount() const { return 0; }
bool Area::setOrder(int n) { return n == 0; }
int Area::orderOf(std::string_view) const { return 0; }
bool Area::setOrder(std::string_view) { return false; }
std::string Area::orderName(int) const { return {}; }
std::string Area::orderKey(int) const { return {}; }
std::string Area::orderFor(int) const { return {}; }
core::Value Area::keyValue() { return {}; }
void Area::indexOn(const std::string&, const std::string&, const std::string&) { noIndex("index on"); }
void Area::indexOn(const std::string&, const Expr&, const Expr&) { noIndex("index on"); }
void Area::indexTo(const std::string&, const Expr&, const Expr&) { noIndex("index"); }
void Area::indexTo(const std::string&, const std::string&, const std::string&) { noIndex("index"); }
void Area::reindex() {}
void Area::closeTemporaryIndexes() {}
bool Area::seek(const core::Value&, SeekMode) { noIndex("seek"); }
void Area::setScope(const core::Value&, const core::Value&) {}
std::uint64_t Area::keyCount() { noIndex("key count"); }
void Area::openProductionIndex() {}
void Area::updateKeys() {}
bool Area::seekKey(const std::string&, bool, bool) { noIndex("seek"); }

}  // namespace dbf
