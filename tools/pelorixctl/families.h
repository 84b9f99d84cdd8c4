// The operation tables, one function per family of pelorix.h.
#pragma once

#include <vector>

#include "op.h"

namespace ctl {

std::vector<Op> identity_ops();
std::vector<Op> lan_wan_ops();
std::vector<Op> wifi_ops();
std::vector<Op> device_ops();
std::vector<Op> bandwidth_ops();
std::vector<Op> service_ops();
std::vector<Op> maintenance_ops();
std::vector<Op> neighbour_ops();
std::vector<Op> wireless_ops();
std::vector<Op> kernel_ops();
std::vector<Op> helper_ops();

} // namespace ctl
