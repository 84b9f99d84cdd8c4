// Site survey through the WLAN driver's "scanReq"/"scanResult" commands, and
// station counts from the driver's station tables.
#include "common/export_guard.h"
#include "wireless/wl_ioctl.h"

#include "common/fixed_path.h"
#include "common/lines.h"
#include "common/sleep.h"
#include "common/text.h"
#include "common/trace.h"
#include "common/unique.h"
#include "pelorix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int scan_result_size = 45060;
// Stands in the count byte while the scan still runs, so a finished scan can report at most 254
// records.
constexpr uint8_t scan_running = 0xFF;
constexpr int scan_answers = 32;
constexpr struct timespec scan_poll = {1, 0};
constexpr int signal_offset = 100; // the driver's signal byte is dBm + 100
// A converted SSID lands in 64 bytes; 3 bytes out for every 2 in, and a NUL.
constexpr size_t converted_size = 64;
// 63 / 3 * 2 = 42 bytes of input, which become at most 63 bytes of output and leave one for the
// NUL.
constexpr size_t max_converted_input = (converted_size - 1) / 3 * 2;

// One access point of the "scanResult" payload, as the driver lays it out.
struct __attribute__((packed)) BssRecord {
	uint8_t bssid[6];
	char ssid[90];
	uint32_t security;   // WPA in bits 0-15, WPA2 in bits 16-31
	uint32_t width;
	uint8_t unused1[2];
	uint16_t capability;
	uint8_t channel;
	uint8_t unused2[17];
	uint8_t signal;
	uint8_t unused3;
	uint8_t standard;
	uint8_t unused4[47];
};
static_assert(sizeof(BssRecord) == 176);
static_assert(offsetof(BssRecord, security) == 96 && offsetof(BssRecord, width) == 100);
static_assert(offsetof(BssRecord, capability) == 106 && offsetof(BssRecord, channel) == 108);
static_assert(offsetof(BssRecord, signal) == 126 && offsetof(BssRecord, standard) == 128);

constexpr size_t records_offset = 4;
// 4 + 256 * 176 = 45060, so a record index taken from one byte stays inside the buffer.
static_assert(records_offset + 256 * sizeof(BssRecord) == scan_result_size);

constexpr uint32_t width_80 = 0x40, width_40 = 0x02, secondary_above = 0x04;
constexpr uint16_t cap_privacy = 0x10;

struct Named {
	unsigned code;
	const char *text;
};

const Named standards[] = {
	{0x01, "b"}, {0x02, "g"}, {0x03, "bg"}, {0x08, "n"}, {0x0A, "gn"}, {0x0B, "bgn"},
	{0x04, "a"}, {0x0C, "an"}, {0x48, "ac+n"}, {0x44, "a+ac"}, {0x4C, "a+n+ac"},
};

const Named ciphers[] = {{1, "tkip"}, {4, "aes"}, {5, "tkip+aes"}};

// Linear search by exact code, not by single bits: a combination missing from the table yields the
// fallback text.
const char *name_of(const Named *table, size_t n, unsigned code, const char *other)
{
	for (size_t i = 0; i < n; i++)
		if (table[i].code == code)
			return table[i].text;
	return other;
}

// N is deduced from the destination array, so the bound cannot drift from the field's real size; a
// plain pointer does not compile.
template <size_t N>
void put_text(char (&field)[N], const char *text)
{
	copy_text(field, text, N);
}

// UTF-8 text cut to the field without splitting a character.
template <size_t N>
void put_utf8(char (&field)[N], const char *text)
{
	size_t n = std::strlen(text);
	// The cut may fall inside a character, so it moves back while the first dropped byte is a
	// continuation byte (10xxxxxx). With N = 5, two letters and a 3-byte character: n goes 4, 3,
	// 2, and only the letters stay.
	if (n >= N) {
		n = N - 1;
		while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
			n--;
	}
	std::memcpy(field, text, n);
	field[n] = '\0';
}

void fill_ssid(SiteSurveyEntry &e, const BssRecord &bss)
{
	// One byte longer than the record's field, which may be filled to its end without a NUL.
	char raw[sizeof bss.ssid + 1] = {};
	std::memcpy(raw, bss.ssid, sizeof bss.ssid);
	if (is_cn_encode(raw) == 1) {
		char utf8[converted_size] = {};
		gb2312_2_utf8(raw, int(std::min(std::strlen(raw), max_converted_input)), utf8);
		// An empty conversion result falls through to the raw bytes below, so the network is still
		// listed with its name.
		if (utf8[0]) {
			put_utf8(e.ssid, utf8);
			put_text(e.encode, "gb2312");
			return;
		}
	}
	put_text(e.ssid, raw);
	put_text(e.encode, "utf8 or other");
}

void fill_width(SiteSurveyEntry &e, uint32_t width)
{
	// The 80 MHz bit wins over the 40 MHz bit. nctrlsb is not written in this case and keeps the
	// zeros of the allocation. For the next case, 0x06 gives 40 and "higher", 0x02 gives 40 and
	// "lower".
	if (width & width_80) {
		e.band_width = 80;
	} else if (width & width_40) {
		e.band_width = 40;
		put_text(e.nctrlsb, width & secondary_above ? "higher" : "lower");
	} else {
		e.band_width = 20;
		put_text(e.nctrlsb, "none");
	}
}

// The order of the tests matters: without the privacy bit the network is open, and with it a zero
// security word means WEP. Both leave crypto untouched, so the entry must be zeroed beforehand.
void fill_security(SiteSurveyEntry &e, const BssRecord &bss)
{
	if (!(bss.capability & cap_privacy)) {
		put_text(e.security, "none");
		return;
	}
	if (bss.security == 0) {
		put_text(e.security, "wep");
		return;
	}
	// For 0x04000500 the halves are wpa 0x0500 and wpa2 0x0400: security is "psk psk2", and crypto
	// comes from the WPA half, code 5, "tkip+aes".
	uint16_t wpa = bss.security & 0xFFFF, wpa2 = bss.security >> 16;
	auto cipher = [](uint16_t part) {
		return name_of(ciphers, std::size(ciphers), (part >> 8) & 0x0F, "");
	};
	const char *security = wpa && wpa2 ? "psk psk2" : wpa ? "psk" : "psk2";
	put_text(e.security, security);
	put_text(e.crypto, wpa ? cipher(wpa) : cipher(wpa2));
}

void fill_entry(SiteSurveyEntry &e, const BssRecord &bss)
{
	fill_ssid(e, bss);
	mac_ntop(bss.bssid, e.mac);
	fill_width(e, bss.width);
	e.channel = bss.channel;
	put_text(e.nettype, name_of(standards, std::size(standards), bss.standard, "unknow"));
	fill_security(e, bss);
	// A signal byte of 45 becomes -55 dBm.
	e.signal = int32_t(bss.signal) - signal_offset;
	trace_text("ssid : %s, mac : %s, channel : %d, band_width : %d, signal : %d, security : %s, "
		    "crypto: %s, encode : %s, nctrlsb : %s, nettype : %s\n",
		    e.ssid, e.mac, int(e.channel), int(e.band_width), int(e.signal), e.security,
		    e.crypto, e.encode, e.nctrlsb, e.nettype);
}

const char *const station_tables[] = {
	"/proc/wlan0/sta_info",
	"/proc/wlan0-vap0/sta_info",
	"/proc/wlan1/sta_info",
	"/proc/wlan1-vap0/sta_info",
};
constexpr const char *active_label = "active:";

} // namespace

int do_wl_scan(const char *ifname, SiteSurveyList *out)
try {
	if (!wl_name_fits(ifname) || !out)
		return -1;
	uint8_t result[scan_result_size] = {};
	// Preset to a failure value, so a request that never reaches the driver is also seen as failed
	// by the test below.
	uint8_t status = 0xFF;
	do_rtl_wlioctl_cmd(ifname, "scanReq", &status, sizeof status);
	if (status != 0) {
		TRACE_ERROR(186, "rtl_wl_scan failed\n");
		return status;
	}

	int len = 0;
	// At most 32 answers are read with a pause of one second between them, so a scan that never
	// finishes gives up after about 31 seconds.
	for (int answer = 1;; answer++) {
		len = do_rtl_wlioctl_cmd(ifname, "scanResult", result, sizeof result);
		if (len < 0) {
			TRACE_ERROR(194, "rtl_get_scanResult failed\n");
			return len;
		}
		if (result[0] != scan_running)
			break;
		// Removes the marker, so the next round sees it only if the driver writes it again.
		result[0] = 0;
		if (answer == scan_answers)
			return -1;
		sleep_whole(scan_poll);
	}

	uint32_t count = std::min<uint32_t>(result[0], SITE_SURVEY_MAX);
	// Stays null when no access point was found; calloc(0) would leave that to the library.
	SiteSurveyEntry *entries = nullptr;
	if (count) {
		entries = static_cast<SiteSurveyEntry *>(std::calloc(count, sizeof *entries));
		if (!entries)
			return -1;
	}
	for (uint32_t i = 0; i < count; i++) {
		BssRecord bss;
		// Record i starts at 4 + i * 176, for example 356 for i = 2.
		std::memcpy(&bss, result + records_offset + i * sizeof bss, sizeof bss);
		fill_entry(entries[i], bss);
	}
	// out is written only here, so a failed scan leaves the caller's list as it was. The array now
	// belongs to the caller.
	out->count = count;
	out->entries = entries;
	return len;
}
EXPORT_FAILS_WITH(-1)

int get_wifi_clients_num(int index)
try {
	// The index counts from 1 in the order of station_tables; an index outside the table gives 0,
	// like a table without stations.
	if (index < 1 || index > int(std::size(station_tables)))
		return 0;
	UniqueFile f(std::fopen(fixed_path(station_tables[index - 1]).c_str(), "r"));
	if (!f)
		return 0;
	int clients = 0;
	for_each_line(f.get(), [&](const char *line, size_t) {
		const char *label = std::strstr(line, active_label);
		if (!label)
			return true;
		// The label, one separator, the number; a line ending at the
		// label has no number.
		const char *number = label + std::strlen(active_label);
		if (*number)
			number++;
		// "active: 12" gives 12; text that is no number gives 0.
		clients = std::atoi(number);
		return false;
	});
	return clients;
}
EXPORT_FAILS_WITH(0)
