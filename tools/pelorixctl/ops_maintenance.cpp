// Clock, reboot, firmware upgrade, download test; neighbour access points.
#include "families.h"

#include "pelorix.h"
#include "records.h"

namespace ctl {

std::vector<Op> maintenance_ops()
{
	// The three rows that change the clock, reboot the router or install firmware end in true;
	// set_http_test_url, which reports on a download, does not.
	return {
		OP(sync_time, returns_status, {in_int("ms")}, "set the clock to MS milliseconds since 1970 UTC", true),
		OP(restart, returns_value, {}, "reboot the router a second later", true),
		OP(update_rom_version, returns_status, {in_text("url")},
		   "have the daemon fetch and install the firmware at URL", true),
		OP(set_http_test_url, returns_status, {in_text("url")}, "0 when URL can be downloaded"),
	};
}

std::vector<Op> neighbour_ops()
{
	using namespace records;
	return {
		OP(get_adj_wifi_devs, returns_status,
		   {out_array("neighbours", adj_wifi_dev, PELORIX_ADJ_WIFI_MAX, true), out_sparse_count("slots")},
		   "strongest neighbour access points: slots 0-14 2.4 GHz, 15-29 5 GHz; "
		   "slots is 15 plus the 5 GHz ones, so it counts empty 2.4 GHz slots too"),
	};
}

} // namespace ctl
