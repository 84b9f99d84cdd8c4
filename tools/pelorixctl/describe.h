// What `pelorixctl list` and `pelorixctl help OPERATION` print.
#pragma once

#include <string>

#include "op.h"
#include "value.h"

namespace ctl {

// Every operation (of one family when family is not empty) with its
// arguments and outputs.
Value list_value(const std::string &family);
std::string list_table(const std::string &family);
// Usage, help line, arguments with their kinds, record fields, outputs.
std::string op_help(const Op &op);

} // namespace ctl
