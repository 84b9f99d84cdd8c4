// Heap and stack of one daemon-backed call per family.
#include "sim_ready.h"
#include "support/family.h"

#include "pelorix.h"

namespace {

// A device of the fixture's attached-device list.
const uint8_t device_mac[6] = {0x5E, 0x11, 0xA0, 0x3B, 0x7C, 0x01};

bool identity()
{
	// Zeroed, so a buffer the getter leaves untouched counts as a failed read.
	char sn[32] = {};
	return get_router_sn(sn) == 0 && sn[0];
}

bool lan()
{
	LanConfig cfg;
	return get_lan_cfg(&cfg) == 0;
}

bool wifi()
{
	SsidCfg cfg;
	return get_ssid_cfg(&cfg, 1) == 0;
}

bool devices()
{
	DevCfgRecord record;
	return get_dev_cfg(&record, device_mac) == 0;
}

bool bandwidth()
{
	// The result is not looked at, so this family's call counts as successful whatever the getter
	// returns.
	get_dev_us_max_bw(device_mac);
	return true;
}

bool services_read()
{
	char user[16] = {};
	return get_samba_user(user) == 0 && user[0];
}

bool services_write()
{
	return set_led_switch(1) == 0;
}

bool neighbours()
{
	AdjWifiDev devs[PELORIX_ADJ_WIFI_MAX] = {};
	uint16_t count = 0;
	return get_adj_wifi_devs(devs, &count) == 0;
}

// Runs during static initialization, so the benchmarks are registered before main starts. No call
// count is given here, so each heap check takes its number from leak_calls().
const bool registered = [] {
	bench::FamilyRig rig;
	rig.ready = [](benchmark::State &s) { return bench::sim_ready(s); };
	// The heap check runs this every 10000 calls, so ten times at the default of 100000.
	rig.tidy = [] { sim::reset(); };
	bench::register_families(rig, {
		{"identity get_router_sn", identity},
		{"lan get_lan_cfg", lan},
		{"wifi get_ssid_cfg", wifi},
		{"devices get_dev_cfg", devices},
		{"bandwidth get_dev_us_max_bw", bandwidth},
		{"services get_samba_user", services_read},
		{"services set_led_switch", services_write},
		{"neighbours get_adj_wifi_devs", neighbours},
	});
	return true;
}();

} // namespace
