// The demo's length of service: a multi-valued category of earlier
// employment with rows for the employed, payroll items of prior service, and
// the service-length and copy schemes. Added on top of the HR demo's data
// dictionary (nothing is done while the dictionary is empty).
#pragma once

#include "upgrade/demo.hpp"

namespace upgrade::demo {

bool demoService(Context& context);

}  // namespace upgrade::demo
