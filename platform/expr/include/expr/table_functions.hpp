// The table functions that texts may call (DELETED(), RECNO() ...). The table
// engine implements this interface; without one the functions raise an error.
#pragma once

#include <string>
#include <string_view>

#include "core/value.hpp"

namespace expr {

class TableFunctions {
public:
  virtual ~TableFunctions() = default;

  // All of these work on the selected work area unless an area is given.
  virtual bool deleted() = 0;
  virtual long recno() = 0;
  virtual bool eof() = 0;
  virtual bool bof() = 0;
  virtual bool found() = 0;
  // SELECT(): the selected area; SELECT(alias): the alias's area or 0.
  virtual int select() = 0;
  virtual int select(std::string_view alias) = 0;
  // ALIAS([area]): area 0 means the selected one; "" when none is in use.
  virtual std::string alias(int area) = 0;
  virtual void fieldGet(int pos, core::Value& out) = 0;
  virtual int fieldPos(std::string_view name) = 0;
  virtual int fcount() = 0;
  virtual std::string fieldName(int pos) = 0;
  virtual long recCount() = 0;
};

}  // namespace expr
