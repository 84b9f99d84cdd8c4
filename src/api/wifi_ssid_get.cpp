// Reading the Wi-Fi networks.
#include "api/daemon_request.h"
#include "api/wifi_networks.h"
#include "api/wifi_security.h"
#include "common/export_guard.h"
#include "common/text.h"
#include "common/trace.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

void fill_from_access_point(SsidCfg &cfg, const WifiNetwork &net,
			    const WifiApIndexReply &ap)
{
	cfg.enable = strcmp(ap.enable, "no") != 0;
	cfg.band = net.band;
	pad_text(cfg.ssid, ap.ssid, sizeof cfg.ssid);
	pad_text(cfg.key, ap.key, sizeof cfg.key);
	cfg.encrypt = encrypt_code(ap.auth);
	// Cleared first, so no bytes from the caller's buffer remain where mac_aton stores nothing.
	memset(cfg.bssid, 0, sizeof cfg.bssid);
	mac_aton(ap.bssid, cfg.bssid, PELORIX_MAC_LEN);
}

pelorix_status get_rtl_ssid_info(SsidCfg *cfg, uint32_t index)
{
	const WifiNetwork *net = wifi_network(index);
	if (!net || !cfg)
		return PELORIX_BAD_INDEX;
	// From here on cfg is filled in stages: the index, the access point's fields, the radio's,
	// then the addresses. An error return leaves the earlier stages written.
	cfg->index = uint16_t(index);

	pelorix_status st = read_record<request::AccessPointGet>(Row{net->ap},
		[&](const WifiApIndexReply &ap) { fill_from_access_point(*cfg, *net, ap); });
	if (st)
		return st;
	// The main and guest networks of a band share one radio row, so both report the same power and
	// channel.
	st = read_record<request::RadioGet>(Row{net->radio}, [&](const WifiReply &radio) {
		cfg->txpower = txpower_dbm(radio.txpower, net->band);
		cfg->channel = uint16_t(radio.currentchannel);
	});
	if (st)
		return st;

	const char *ifname = get_eth_name(net->bridge);
	// Zeroed, so both are valid strings for the trace and for inet_addr even if a lookup writes
	// nothing.
	char ip[32] = {};
	char mask[32] = {};
	get_ifname_ip(ifname, ip, sizeof ip);
	get_ifname_mask(ifname, mask, sizeof mask);
	TRACE_DEBUG(829, "get %s ip : %s, mask : %s\n", ifname, ip, mask);
	// The addresses are stored in network byte order. Text that is not an address becomes
	// INADDR_NONE, all ones, and the function still returns PELORIX_OK.
	cfg->ipaddr = inet_addr(ip);
	cfg->netmask = inet_addr(mask);
	return PELORIX_OK;
}

} // namespace

pelorix_status get_wlan_cfg(SsidCfg *cfg, uint32_t index)
try {
	return get_rtl_ssid_info(cfg, index);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_ssid_cfg(SsidCfg *cfg, uint32_t index)
try {
	return get_rtl_ssid_info(cfg, index);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_wlans_cfg(WlanBandCfg *bands, uint16_t *count)
try {
	if (!bands || !count)
		return PELORIX_FAIL;
	*count = 2;
	// The caller's array must have room for two entries, one per band.
	for (uint32_t band = 0; band < 2; band++) {
		// Zeroed on each pass, so fields that a failed read does not reach are 0 and not left from
		// the other band.
		SsidCfg cfg[2] = {};
		// Band 0 reads SSID indexes 1 and 2, band 1 reads 3 and 4: the main network first, then
		// the guest one.
		get_wlan_cfg(&cfg[0], 2 * band + 1);
		get_wlan_cfg(&cfg[1], 2 * band + 2);
		WlanBandCfg entry;
		entry.count = 2;
		memcpy(entry.ssid, cfg, sizeof cfg);
		memcpy(&bands[band], &entry, sizeof entry);
	}
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
