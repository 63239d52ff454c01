// The selection of a run over employees: conditions over the data columns
// the caller offers, kept as definitions (without report columns) under the
// caller's extension. Choices: "Ustal warunki", "Zapisz definicje`",
// "Odczytaj definicje`", "Wykonaj"; Esc gives up.
#pragma once

#include <cstdint>
#include <vector>

#include "report/generuj.hpp"

namespace report {

class SelectionEditor {
public:
  SelectionEditor(Host& host, const Request& req) : host_(host), req_(req) {}
  // True when the operator starts the run.
  bool run();
  const std::vector<Condition>& conditions() const { return def_.conditions; }

private:
  Host& host_;
  const Request& req_;
  Definition def_;
  std::string lastName_;
};

// The catalogue of data columns alone (pola, typy, naglowki), with the
// extension of its definitions. Throws CatalogueError.
Request columnsRequest(const core::Value& pola, const core::Value& typy, const core::Value& naglowki,
                       std::string extension);

// The records (of the area selected, in the order given) whose column values
// pass the conditions; the area is left on the last record tested.
std::vector<std::uint32_t> selectRecords(expr::Context& ctx, dbf::Workspace& ws, const Request& req,
                                         const std::vector<Condition>& conds, const std::vector<std::uint32_t>& records);

}  // namespace report
