/*
 * Builds a scan payload that depends only on the record count, so each run decodes the same bytes.
 * scan_payload writes the four leading bytes and appends one record per index; record starts from
 * zeros and sets its fields at fixed offsets, picking values by remainders of the index so that
 * the combinations vary.
 */
#include "scan_payload.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace bench {
namespace {

constexpr size_t record_size = 176;
// Field offsets in one record.
constexpr size_t bssid_at = 0, ssid_at = 6, security_at = 96, width_at = 100, capability_at = 106,
		 channel_at = 108, signal_at = 126, standard_at = 128;
constexpr uint16_t privacy = 0x10;

// GB2312 names as Chinese routers broadcast them, and plain ones.
const char *const gb_names[] = {
	"\xD6\xD0\xB9\xFA\xD2\xC6\xB6\xAF-5G",       // China Mobile
	"\xCE\xD2\xBC\xD2\xB5\xC4\xCE\xDE\xCF\xDF", // my home's wireless
	"\xC2\xA5\xCF\xC2\xBF\xA7\xB7\xC8",         // the cafe downstairs
};
const uint8_t standards[] = {0x0B, 0x4C, 0x0A, 0x44, 0x01};
const uint32_t widths[] = {0x00, 0x02, 0x06, 0x42};
const uint32_t securities[] = {0x00000000, 0x05000500, 0x04000000, 0x00000400};

// Copies bytes in host order, so the offset need not be aligned for T. The value must fit inside
// the record.
template <typename T> void put(std::string &rec, size_t offset, T value)
{
	std::memcpy(rec.data() + offset, &value, sizeof value);
}

std::string record(int i)
{
	std::string rec(record_size, '\0');
	const uint8_t bssid[6] = {0x12, 0x9F, 0x44, 0x01, uint8_t(i >> 8), uint8_t(i)};
	std::memcpy(rec.data() + bssid_at, bssid, sizeof bssid);
	char ssid[40];
	if (i % 2)
		std::snprintf(ssid, sizeof ssid, "%s%d", gb_names[i % 3], i);
	else
		std::snprintf(ssid, sizeof ssid, "Neighbour-AP-%02d", i);
	// The terminator is not copied; the zeros already in the record end the name.
	std::memcpy(rec.data() + ssid_at, ssid, std::strlen(ssid));
	put(rec, security_at, securities[i % 4]);
	put(rec, width_at, widths[i % 4]);
	put(rec, capability_at, uint16_t(i % 5 ? privacy : 0));
	// Every third record gets a 5 GHz channel: i = 3 gives 36 + 4 * 3 = 48, while i = 4 gives 1 +
	// 4 = 5.
	put(rec, channel_at, uint8_t(i % 3 ? 1 + i % 13 : 36 + 4 * (i % 8)));
	put(rec, signal_at, uint8_t(30 + i % 50));
	put(rec, standard_at, standards[i % 5]);
	return rec;
}

} // namespace

std::string scan_payload(int records)
{
	std::string payload(4, '\0');
	payload[0] = char(records);
	for (int i = 0; i < records; i++)
		payload += record(i);
	return payload;
}

} // namespace bench
