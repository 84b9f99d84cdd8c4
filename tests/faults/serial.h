// get_router_sn as the fault tests look at it.
#pragma once

#include "pelorix.h"

#include <cstring>
#include <string>

namespace faults {

constexpr char fixture_sn[] = "KV5093D2145000731";
// A buffer the call did not write.
const std::string untouched(31, '#');
const std::string lookup_trace = "dralod.devinfo\nget ubus id error\n";

struct Serial {
	pelorix_status status;
	std::string sn;
};

inline Serial serial()
{
	char sn[32];
	std::memset(sn, '#', sizeof sn);
	sn[sizeof sn - 1] = '\0';
	pelorix_status status = get_router_sn(sn);
	return {status, sn};
}

} // namespace faults
