// Per-device speeds, limits and link figures. Host units are one eighth of
// the daemon's.
#include "api/daemon_list.h"
#include "api/full_load.h"
#include "common/export_guard.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace {

constexpr int unit_factor = 8;
constexpr int unit_shift = 3;
// 268435455 is the largest limit: times 8 it gives 2147483640, which still fits an int32.
static_assert(PELORIX_LIMIT_MAX == INT32_MAX / unit_factor);

// A decimal text as the router's 32-bit atoi reads it: saturated at the
// int32 bounds, 0 for a non-number.
int32_t text_to_int32(const char *text)
{
	// strtoll itself saturates at the long long bounds, so even longer numbers end up in the right
	// clamp below.
	long long n = strtoll(text, nullptr, 10);
	if (n > INT32_MAX)
		return INT32_MAX;
	if (n < INT32_MIN)
		return INT32_MIN;
	return int32_t(n);
}

// Gives 0 for a null MAC or an unknown device. read runs while the list is still alive, so it may
// use the entry's texts but must not return pointers into them.
template <typename Read> auto read_device(const uint8_t *mac, Read read) -> decltype(read(LanInfoEntry{}))
{
	if (!mac)
		return 0;
	DeviceList devices;
	const LanInfoEntry *e = devices.find(mac);
	return e ? read(*e) : 0;
}

int64_t current_speed(const char *text)
{
	// Division truncates toward zero: "100" gives 12.
	return text_to_int32(text) / unit_factor;
}

uint64_t limit(int32_t daemon_limit)
{
	// Sign extension comes before the shift: 80 gives 10, while -1 becomes 2305843009213693951.
	return uint64_t(int64_t(daemon_limit)) >> unit_shift;
}

template <typename Request> pelorix_status set_limit(const uint8_t *mac, uint64_t host_limit)
{
	if (!mac)
		return PELORIX_FAIL;
	if (host_limit > PELORIX_LIMIT_MAX)
		return PELORIX_RANGE; // limit * 8 would not fit the daemon's field
	// Held until the send returns, so a thread that takes the mutex exclusively can't switch the
	// setting between the check and the request.
	std::shared_lock lock(full_load_mutex);
	if (g_devs_bandwidth_enable == 0)
		return PELORIX_RANGE;
	int32_t idx = read_device(mac, [](const LanInfoEntry &e) { return e.idx; });
	if (!idx)
		return PELORIX_FAIL;
	// The range check above makes both the narrowing and the product fit.
	uint32_t value = uint32_t(host_limit) * unit_factor;
	return daemon_send<Request>(Device{idx}, value);
}

// A percentage as a 16-bit figure: truncated, 0 for negative or NaN,
// 65535 from 65535 up (a division by zero included).
template <typename Real> uint16_t rate_figure(Real r)
{
	if (!(r > 0))
		return 0;
	if (r >= Real(UINT16_MAX))
		return UINT16_MAX;
	return uint16_t(r);
}

uint16_t link_figure(const LanInfoEntry &e, uint32_t kind)
{
	switch (kind) {
	case PELORIX_SPEED_LINK_RATE:
		// The unsigned cast makes the shift fill with zeros, and the result keeps its low 16 bits:
		// 1048576 gives 1024.
		return uint16_t(uint32_t(e.negorate) >> 10);
	case PELORIX_SPEED_RX_ERRORS:
		// The added 1.5 counts even without errors: 10 errors in 100 packets give 11, and 0 in 0
		// divides to infinity, hence 65535.
		return rate_figure((e.crcerror + 1.5) / double(strtoll(e.packetsreceived, nullptr, 10)) * 100.0);
	case PELORIX_SPEED_TX_ERRORS:
		// Nothing is added here, so 0 errors in 0 packets is NaN and gives 0, while 5 in 0 gives
		// 65535.
		return rate_figure(float(e.crcerror) / float(strtoll(e.packetssent, nullptr, 10)) * 100.0f);
	default:
		return 0;
	}
}

} // namespace

int64_t get_dev_us_bw(const uint8_t *mac)
try {
	return read_device(mac, [](const LanInfoEntry &e) { return current_speed(e.uploadspeed); });
}
EXPORT_FAILS_WITH(-1)

int64_t get_dev_ds_bw(const uint8_t *mac)
try {
	return read_device(mac, [](const LanInfoEntry &e) { return current_speed(e.downloadspeed); });
}
EXPORT_FAILS_WITH(-1)

uint64_t get_dev_us_max_bw(const uint8_t *mac)
try {
	return read_device(mac, [](const LanInfoEntry &e) { return limit(e.usbandwidth); });
}
EXPORT_FAILS_WITH(0)

uint64_t get_dev_ds_max_bw(const uint8_t *mac)
try {
	return read_device(mac, [](const LanInfoEntry &e) { return limit(e.dsbandwidth); });
}
EXPORT_FAILS_WITH(0)

pelorix_status set_dev_us_max_bw(const uint8_t *mac, uint64_t host_limit)
try {
	return set_limit<request::DeviceUpLimitSet>(mac, host_limit);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_dev_ds_max_bw(const uint8_t *mac, uint64_t host_limit)
try {
	return set_limit<request::DeviceDownLimitSet>(mac, host_limit);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

uint16_t get_dev_speed(const uint8_t *mac, uint32_t kind)
try {
	if (!mac)
		return 0;
	DeviceList devices;
	// Only an entry whose active is exactly 1 counts, and the first match decides.
	for (const LanInfoEntry &e : devices)
		if (e.active == 1 && mac_text_is(e.mac, mac))
			return link_figure(e, kind);
	return 0;
}
EXPORT_FAILS_WITH(0)
