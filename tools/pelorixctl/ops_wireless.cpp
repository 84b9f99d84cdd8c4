// The WLAN driver: interface check, MIBs, site survey, stations.
#include "families.h"

#include "pelorix.h"
#include "records.h"

namespace ctl {

namespace {
// size_of() passes this room on to ioctl_get_mib, so the number can be changed here alone.
constexpr size_t mib_text = 1024;
// Has to stay the mode that yields text, since the row declares its output as out_text.
constexpr uint64_t mib_as_text = 1;
} // namespace

std::vector<Op> wireless_ops()
{
	using namespace records;
	// The result of do_wl_scan is read as non-negative and not as a status, so a number above 0 is
	// no failure.
	return {
		OP(wl_ifname_check, returns_status, {in_text("ifname")}, "0 when ifname is a wireless interface"),
		OP(do_wl_scan, returns_non_negative, {in_text("ifname"), out_survey("aps", site_survey_entry)},
		   "site survey on ifname (takes a few seconds)"),
		OP(get_wifi_clients_num, returns_value, {in_int("index", domains::ssid_index)}, "stations on SSID index 1..4"),
		OP(ioctl_get_mib, returns_status,
		   {in_text("ifname"), in_text("mib"), out_text("value", mib_text), size_of(), fixed("mode", mib_as_text)},
		   "read a driver MIB as text"),
		OP(ioctl_set_mib, returns_status, {in_text("ifname"), in_text("mib"), in_text("value")},
		   "set a driver MIB"),
	};
}

} // namespace ctl
