// Radio-wide switches, per-network switches and band activity.
#include "api/daemon_list.h"
#include "api/wifi_networks.h"
#include "common/export_guard.h"
#include "common/trace.h"

#include <cstring>

const char *wifi_iface[2] = {"ap_2g", "ap_5g"};

namespace {

const char *on_off(uint32_t on)
{
	return on ? "on" : "off";
}

template <typename Request> pelorix_status set_wifi_switch(uint32_t on)
{
	return daemon_send<Request>(on_off(on));
}

// Reads one switch text of "dralod.wifi": anything but "off" is on.
pelorix_status get_wifi_switch(uint8_t *on, char (WifiStatusReply::*field)[8])
{
	if (!on)
		return PELORIX_FAIL;
	// Both switch getters share this request and differ only in the field passed in. The member
	// pointer's type admits only 8-byte text fields of the reply.
	return read_record<request::WifiStatusGet>(
		[&](const WifiStatusReply &r) { *on = strcmp(r.*field, "off") != 0; });
}

} // namespace

pelorix_status set_wifi_radio_switch(uint32_t on)
try {
	// Out of range is PELORIX_RANGE for the radio but PELORIX_REFUSED for WPS below, so the check
	// stays in each setter and not in set_wifi_switch.
	if (on > 1)
		return PELORIX_RANGE;
	return set_wifi_switch<request::WifiSwitchSet>(on);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_wps_switch(uint32_t on)
try {
	if (on > 1)
		return PELORIX_REFUSED;
	return set_wifi_switch<request::WpsSwitchSet>(on);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_wifi_radio_switch(uint8_t *on)
try {
	return get_wifi_switch(on, &WifiStatusReply::wifiswitch);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_wps_switch(uint8_t *on)
try {
	return get_wifi_switch(on, &WifiStatusReply::wpsswitch);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_ssid_switch(uint32_t index, uint8_t *on)
try {
	// The index runs from 1 to 4. It is checked before the output pointer, so a bad index together
	// with a null pointer reports PELORIX_BAD_INDEX.
	const WifiNetwork *net = wifi_network(index);
	if (!net) {
		trace_text("ssidindex error\n");
		return PELORIX_BAD_INDEX;
	}
	if (!on)
		return PELORIX_FAIL;
	// Access points use "yes" and "no" where the radio switches use "on" and "off". Anything but
	// "no" counts as enabled.
	return read_record<request::AccessPointGet>(Row{net->ap},
		[&](const WifiApIndexReply &r) { *on = strcmp(r.enable, "no") != 0; });
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_ssid_switch(uint32_t index, uint32_t enable)
try {
	const WifiNetwork *net = wifi_network(index);
	if (!net) {
		trace_text("ssidindex error\n");
		return PELORIX_BAD_INDEX;
	}
	// Any nonzero enable is sent as "yes". Index 3, for example, selects the row
	// PELORIX_OBJ_WIFI2_AP1, and the index itself goes along in the request.
	return daemon_send<request::AccessPointSwitchSet>(Row{net->ap}, index, yes_no(enable));
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

uint8_t get_wifi_module_status(uint32_t band)
try {
	static const char *const prefixes[] = {"2.4G", "5G"};
	// The list is read whatever the band: the daemon sees the same request.
	DeviceList devices;
	// This must come before the table lookup, where band 0 would wrap around and index far outside
	// the array.
	if (band < 1 || band > 2)
		return 0;
	// Band 1 looks for "2.4G" and band 2 for "5G". Only the prefix is compared, so a band text
	// with more behind it still matches, and one active device is enough to answer 1.
	const char *prefix = prefixes[band - 1];
	for (const LanInfoEntry &e : devices)
		if (e.active == 1 && strncmp(e.band, prefix, strlen(prefix)) == 0)
			return 1;
	return 0;
}
EXPORT_FAILS_WITH(0)
