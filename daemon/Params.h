// The parameters of one script line as a command receives them: slot 0 is
// never used, slots 1..30 hold parameters 1..30.
#pragma once

#include "core/Records.h"

#include <QString>
#include <array>

namespace corvd {

using Params = std::array<QString, corvane::kMaxParams + 1>;

} // namespace corvd
