// Writing the Wi-Fi networks: checks, then the access point and, for a
// main network, its radio.
#include "api/daemon_request.h"
#include "api/wifi_networks.h"
#include "api/wifi_security.h"
#include "common/export_guard.h"
#include "common/trace.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int ssid_max = 63;
constexpr int key_max = 31;
constexpr size_t wpa_key_min = 8;

// The record's texts, terminated even when the host filled the fields.
struct NetworkTexts {
	explicit NetworkTexts(const SsidCfg &cfg)
	{
		// The precision stops the read after 63 bytes, so an ssid that fills its field without a
		// terminator is not overrun. The buffer's 64th byte is left for the terminator.
		snprintf(ssid, sizeof ssid, "%.*s", ssid_max, cfg.ssid);
		snprintf(key, sizeof key, "%.*s", key_max, cfg.key);
	}
	char ssid[ssid_max + 1];
	char key[key_max + 1];
};

// The access-point write shared by main and guest networks.
pelorix_status set_access_point(const WifiNetwork &net, const SsidCfg &cfg, const char *auth)
{
	NetworkTexts texts(cfg);
	return daemon_send<request::AccessPointSet>(Row{net.ap}, yes_no(cfg.enable), texts.ssid,
						    texts.key, auth);
}

const WifiNetwork *network_or_complain(uint32_t index)
{
	const WifiNetwork *net = wifi_network(index);
	if (!net)
		trace_text("ssidindex error\n");
	return net;
}

} // namespace

// Answers 0 for a channel the network may use, -1 for a refused one and 1 when the index has no
// channel list. On index 1, channel 13 gives 0 and 14 gives -1; on index 3, 44 gives 0 and 52
// gives -1; index 2 gives 1 whatever the channel.
int32_t channel_checking(int32_t channel, uint32_t index)
try {
	static const int32_t channels_5g[] = {0, 36, 40, 44, 48, 149, 153, 157, 161};
	switch (index) {
	case 1:
		return channel >= 0 && channel <= 13 ? 0 : -1;
	case 3:
		for (int32_t c : channels_5g)
			if (c == channel)
				return 0;
		return -1;
	default:
		return 1;
	}
}
EXPORT_FAILS_WITH(-1)

pelorix_status set_ssid_guest_cfg(const SsidCfg *cfg, uint32_t index)
try {
	if (!cfg)
		return PELORIX_BAD_INDEX;
	const char *auth = auth_text(cfg->encrypt);
	if (!auth)
		trace_text("ssidcfg->encrypyt error\n");
	const WifiNetwork *net = network_or_complain(index);
	if (!net)
		return PELORIX_BAD_INDEX;
	return set_access_point(*net, *cfg, auth);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status wifi_master_set(const SsidCfg *cfg, uint32_t index)
try {
	if (!cfg)
		return PELORIX_BAD_INDEX;
	const char *auth = nullptr;
	if (cfg->encrypt == PELORIX_ENCRYPT_OPEN || cfg->encrypt == PELORIX_ENCRYPT_WPAPSK)
		auth = auth_text(cfg->encrypt);
	else
		trace_text("ssidcfg->encrypyt error\n");
	const WifiNetwork *net = network_or_complain(index);
	if (!net)
		return PELORIX_BAD_INDEX;

	set_access_point(*net, *cfg, auth);

	// The radio write must carry bandwidth, load and mode: echo the radio's own.
	WifiReply radio{};
	// The callback copies the whole record out because bandwidth, load and mode are needed after
	// the read has returned.
	read_record<request::RadioGet>(Row{net->radio}, [&](const WifiReply &r) { radio = r; });
	const char *txpower = txpower_level(cfg->txpower);
	return daemon_send<request::RadioSet>(Row{net->radio}, uint32_t(cfg->channel), uint32_t(cfg->channel),
					      yes_no(cfg->enable), uint32_t(radio.bandwidth), radio.load,
					      radio.mode, txpower);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_ssid_cfg(SsidCfg cfg)
try {
	uint32_t index = cfg.index;
	if (!wifi_network(index))
		return PELORIX_BAD_INDEX;
	// The bounded count stays inside the field; a text with no terminator counts as the field's
	// full size.
	size_t ssid_len = strnlen(cfg.ssid, sizeof cfg.ssid);
	if (ssid_len == 0 || ssid_len > ssid_max)
		return PELORIX_RANGE;
	if (cfg.encrypt == PELORIX_ENCRYPT_SHARE)
		return PELORIX_RANGE;
	size_t key_len = strnlen(cfg.key, sizeof cfg.key);
	// Key length matters only for WPA-PSK: 8 to 31 characters pass, 7 and 32 are refused.
	if (cfg.encrypt == PELORIX_ENCRYPT_WPAPSK && (key_len < wpa_key_min || key_len > key_max))
		return PELORIX_RANGE;
	// Only -1 refuses. The answer 1, for a network without a channel list, passes, and
	// set_ssid_guest_cfg then leaves the channel unsent.
	if (channel_checking(cfg.channel, index) == -1) {
		TRACE_ERROR(2150, "channel is error\n");
		return PELORIX_RANGE;
	}
	// The two indexes channel_checking has lists for: their write also sets the radio, while the
	// guest path writes the access point alone.
	if (index == 1 || index == 3)
		return wifi_master_set(&cfg, index);
	return set_ssid_guest_cfg(&cfg, index);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
