// The operator's screens of the report engine. The main choice list leads to
// the columns, the sort, the selection conditions, the title, the preview,
// the printout and the saved definitions; Esc leaves without saving.
#pragma once

#include "report/generuj.hpp"

namespace report {

class Composer {
public:
  Composer(Host& host, const Request& req);
  void run();
  const Definition& definition() const { return def_; }

  // Geometry of the main choice.
  static constexpr int kMenuRow = 4;
  static constexpr int kMenuCol = 28;

private:
  void editTitle();
  void tell(const std::vector<std::string>& lines);

  Host& host_;
  const Request& req_;
  Definition def_;
  std::string lastName_;
};

}  // namespace report
