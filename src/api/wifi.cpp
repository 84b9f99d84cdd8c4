// Radio-wide switches, per-network switches and band activity.
#include <cstdio>
#include <cstring>

#include "api/daemon_list.h"
#include "api/wifi_networks.h"

const char *wifi_iface[2] = {"ap_2g", "ap_5g"};

static const WifiNetwork networks[] = {
	{PELORIX_OBJ_WIFI1_AP1, PELORIX_OBJ_WIFI1, 0, 0},
	{PELORIX_OBJ_WIFI1_AP4, PELORIX_OBJ_WIFI1, 1, 0},
	{PELORIX_OBJ_WIFI2_AP1, PELORIX_OBJ_WIFI2, 0, 1},
	{PELORIX_OBJ_WIFI2_AP4, PELORIX_OBJ_WIFI2, 1, 1},
};

const WifiNetwork *wifi_network(uint32_t index)
{
	if (index < 1 || index > 4)
		return nullptr;
	return &networks[index - 1];
}

static const char *on_off(uint32_t on)
{
	return on ? "on" : "off";
}

static pelorix_status set_wifi_switch(const char *field, uint32_t on)
{
	return daemon_send(PELORIX_OBJ_WIFI, "set", [&](blob_buf *b) {
		blobmsg_add_string(b, field, on_off(on));
	});
}

pelorix_status set_wifi_radio_switch(uint32_t on)
{
	if (on > 1)
		return PELORIX_RANGE;
	return set_wifi_switch("wifiswitch", on);
}

pelorix_status set_wps_switch(uint32_t on)
{
	if (on > 1)
		return PELORIX_REFUSED;
	return set_wifi_switch("wpsswitch", on);
}

// Reads one switch text of "dralod.wifi": anything but "off" is on.
static pelorix_status get_wifi_switch(uint8_t *on, char (WifiStatusReply::*field)[8])
{
	if (!on)
		return PELORIX_FAIL;
	WifiStatusReply reply{};
	pelorix_status st = daemon_get(PELORIX_OBJ_WIFI, "get", receive_wifi_status_message, &reply);
	if (st)
		return st;
	*on = strcmp(reply.*field, "off") != 0;
	return PELORIX_OK;
}

pelorix_status get_wifi_radio_switch(uint8_t *on)
{
	return get_wifi_switch(on, &WifiStatusReply::wifiswitch);
}

pelorix_status get_wps_switch(uint8_t *on)
{
	return get_wifi_switch(on, &WifiStatusReply::wpsswitch);
}

pelorix_status get_ssid_switch(uint32_t index, uint8_t *on)
{
	const WifiNetwork *net = wifi_network(index);
	if (!net) {
		puts("ssidindex error");
		return PELORIX_BAD_INDEX;
	}
	if (!on)
		return PELORIX_FAIL;
	WifiApIndexReply reply{};
	pelorix_status st = daemon_get(net->ap, "get", receive_wifi_ap_index_message, &reply);
	if (st)
		return st;
	*on = strcmp(reply.enable, "no") != 0;
	return PELORIX_OK;
}

pelorix_status set_ssid_switch(uint32_t index, uint32_t enable)
{
	const WifiNetwork *net = wifi_network(index);
	if (!net) {
		puts("ssidindex error");
		return PELORIX_BAD_INDEX;
	}
	return daemon_send(net->ap, "set", [&](blob_buf *b) {
		blobmsg_add_u32(b, "ssidindex", index);
		blobmsg_add_string(b, "enable", yes_no(enable));
	});
}

uint8_t get_wifi_module_status(uint32_t band)
{
	static const char *const prefixes[] = {"2.4G", "5G"};
	// The list is read whatever the band: the daemon sees the same request.
	DeviceList devices;
	if (band < 1 || band > 2)
		return 0;
	const char *prefix = prefixes[band - 1];
	for (const LanInfoEntry &e : devices)
		if (e.active == 1 && strncmp(e.band, prefix, strlen(prefix)) == 0)
			return 1;
	return 0;
}
