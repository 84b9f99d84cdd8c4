// The operation tables, one function per family of pelorix.h.
#pragma once

#include <vector>

#include "op.h"

namespace ctl {

std::vector<Op> identity_ops();
std::vector<Op> lan_wan_ops();
std::vector<Op> wireless_ops();
std::vector<Op> kernel_ops();
std::vector<Op> helper_ops();

} // namespace ctl
