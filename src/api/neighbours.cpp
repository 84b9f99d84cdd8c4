// The strongest neighbouring access points the management daemon has seen,
// 15 on 2.4 GHz and 15 on the other band.
//
// The daemon's list is read with one request through the bridge, not through
// the command-line tool and a shared file, so no shell runs and two calls
// never see each other's answer. The reply walker is the bridge's, but not
// its neighbour list builder, which keeps only 30 entries: here every
// element counts, up to 128 per band.
#include "api/daemon_request.h"
#include "bridge/bridge.h"
#include "common/export_guard.h"
#include "common/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr size_t work_size = 128;       // neighbours considered per band
constexpr size_t per_band = 15;         // records written per band
const char first_band[] = "2.4G";
constexpr size_t bssid_text = 17;       // "aa:bb:cc:dd:ee:ff"

struct Neighbour {
	char ssid[64];
	uint32_t signal;                    // |rssi|; 0 marks an empty entry
	uint8_t bssid[PELORIX_MAC_LEN];
};

using Band = std::array<Neighbour, work_size>;

// What the reply handler fills: the 2.4 GHz part while the list's band
// says "2.4G", and from the first other band on, the other part.
struct Survey {
	Band first = {};
	Band other = {};
	size_t first_count = 0;
	size_t other_count = 0;
	bool in_other = false;
};

using Rows = ReplyTable<NeighbourEntry>;

void fill(Neighbour &n, blob_attr **tb)
{
	pad_text(n.ssid, get_blobmsg_string(tb[Rows::ssid], ""), sizeof n.ssid);
	int32_t rssi = get_blobmsg_int(tb[Rows::rssi], 0);
	n.signal = rssi < 0 ? 0u - static_cast<uint32_t>(rssi) : static_cast<uint32_t>(rssi);
	char mac[bssid_text + 1] = {};
	std::strncpy(mac, get_blobmsg_string(tb[Rows::bssid], ""), bssid_text);
	if (*mac)
		mac_aton(mac, n.bssid, PELORIX_MAC_LEN);
}

int add_neighbours(void *dest, blob_attr **elements, int count)
{
	auto *survey = static_cast<Survey *>(dest);
	if (!survey)
		return 1;
	for (int i = 0; i < count; i++) {
		blob_attr *tb[Rows::field_count];
		parse_table<Rows>(elements[i], tb);
		if (!survey->in_other) {
			if (!std::strcmp(get_blobmsg_string(tb[Rows::band], ""), first_band)) {
				if (survey->first_count < work_size)
					fill(survey->first[survey->first_count++], tb);
				continue;
			}
			survey->in_other = true;
		}
		if (survey->other_count == work_size)
			break;
		fill(survey->other[survey->other_count++], tb);
	}
	return 0;
}

void receive_adj_wifi_message(ubus_request *req, int, blob_attr *msg)
{
	blob_attr *array = nullptr;
	ReplyContext *reply = reply_envelope(req, msg, adj_wifi_traces, BLOBMSG_TYPE_ARRAY, &array);
	if (!reply || !array)
		return;
	UbusArray list = {array, BLOBMSG_TYPE_TABLE};
	get_vorna_ubus_array(&list, reply->dest, add_neighbours);
}

void write_record(AdjWifiDev &out, const Neighbour &n)
{
	// At most 63 characters; the caller's zeroed last byte stays as it is.
	std::strncpy(out.ssid, n.ssid, sizeof out.ssid - 1);
	out.signal = n.signal;
	std::memcpy(out.bssid, n.bssid, sizeof out.bssid);
}

// Writes the strongest (smallest signal) first, up to 15, stopping at the
// first empty entry. Entry i is swapped with every later entry strictly
// stronger than what it holds at that moment; equal signals are never
// swapped, so ties come out as those swaps leave them (40, 40, 30 gives
// 30, the second 40, the first 40; 40, 40 stays as listed). Returns the
// records written.
size_t write_strongest(Band &band, AdjWifiDev *out)
{
	size_t i = 0;
	for (; i < per_band && band[i].signal; i++) {
		for (size_t j = i + 1; j < band.size() && band[j].signal; j++)
			if (band[j].signal < band[i].signal)
				std::swap(band[i], band[j]);
		write_record(out[i], band[i]);
	}
	return i;
}

} // namespace

int32_t get_adj_wifi_devs(AdjWifiDev *devs, uint16_t *count)
try {
	if (!devs || !count)
		return 1;
	Survey survey;
	if (daemon_read<request::NeighbourList>(receive_adj_wifi_message, &survey))
		return 1;

	write_strongest(survey.first, devs);
	size_t other = write_strongest(survey.other, devs + per_band);
	*count = static_cast<uint16_t>(per_band + other);
	return 0;
}
EXPORT_FAILS_WITH(1)
