// Printing results: one JSON object per call for scripts, or a readable
// table for people.
#pragma once

#include <string>

#include "value.h"

namespace ctl {

// One line, no trailing newline; integers keep all 64 bits.
std::string to_json(const Value &v);
// The call as "operation: result" and its outputs below, lines ending in "\n".
std::string to_table(const Value &v);

} // namespace ctl
