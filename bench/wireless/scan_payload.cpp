#include "scan_payload.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace bench {
namespace {

constexpr size_t kRecord = 176;
constexpr size_t kBssid = 0, kSsid = 6, kSecurity = 96, kWidth = 100, kCapability = 106,
		 kChannel = 108, kSignal = 126, kStandard = 128;
constexpr uint16_t kPrivacy = 0x10;

// GB2312 names as Chinese routers broadcast them, and plain ones.
const char *const kGbNames[] = {
	"\xD6\xD0\xB9\xFA\xD2\xC6\xB6\xAF-5G",       // China Mobile
	"\xCE\xD2\xBC\xD2\xB5\xC4\xCE\xDE\xCF\xDF", // my home's wireless
	"\xC2\xA5\xCF\xC2\xBF\xA7\xB7\xC8",         // the cafe downstairs
};
const uint8_t kStandards[] = {0x0B, 0x4C, 0x0A, 0x44, 0x01};
const uint32_t kWidths[] = {0x00, 0x02, 0x06, 0x42};
const uint32_t kSecurities[] = {0x00000000, 0x05000500, 0x04000000, 0x00000400};

template <typename T> void put(std::string &rec, size_t offset, T value)
{
	std::memcpy(rec.data() + offset, &value, sizeof value);
}

std::string record(int i)
{
	std::string rec(kRecord, '\0');
	const uint8_t bssid[6] = {0x12, 0x9F, 0x44, 0x01, uint8_t(i >> 8), uint8_t(i)};
	std::memcpy(rec.data() + kBssid, bssid, sizeof bssid);
	char ssid[40];
	if (i % 2)
		std::snprintf(ssid, sizeof ssid, "%s%d", kGbNames[i % 3], i);
	else
		std::snprintf(ssid, sizeof ssid, "Neighbour-AP-%02d", i);
	std::memcpy(rec.data() + kSsid, ssid, std::strlen(ssid));
	put(rec, kSecurity, kSecurities[i % 4]);
	put(rec, kWidth, kWidths[i % 4]);
	put(rec, kCapability, uint16_t(i % 5 ? kPrivacy : 0));
	put(rec, kChannel, uint8_t(i % 3 ? 1 + i % 13 : 36 + 4 * (i % 8)));
	put(rec, kSignal, uint8_t(30 + i % 50));
	put(rec, kStandard, kStandards[i % 5]);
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
