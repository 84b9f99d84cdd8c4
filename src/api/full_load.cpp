// Suspending and restoring every per-device limit at once.
#include "api/daemon_list.h"
#include "api/full_load.h"
#include "common/export_guard.h"
#include "common/text.h"
#include "common/trace.h"

#include <cstring>
#include <mutex>

int32_t g_devs_bandwidth_enable = 1;
LimitRow g_devs_bandwidth_info[PELORIX_LIMIT_ROWS];

constinit StaticSharedMutex full_load_mutex;

namespace {

// Status of a switch that sent no request.
constexpr pelorix_status nothing_sent = PELORIX_NOT_FOUND;

pelorix_status set_limits(int32_t idx, int32_t ds, int32_t us)
{
	return daemon_send<request::DeviceLimitsSet>(Device{idx}, uint32_t(ds), uint32_t(us));
}

void clear_rows()
{
	memset(g_devs_bandwidth_info, 0, sizeof g_devs_bandwidth_info);
}

// Saves each limited device's limits into the next row and zeroes them.
// A device beyond the last row keeps its limit: it could not be restored.
pelorix_status suspend_limits()
{
	pelorix_status st = nothing_sent;
	DeviceList devices;
	clear_rows();
	size_t rows = 0;
	for (const LanInfoEntry &e : devices) {
		if (!e.usbandwidth && !e.dsbandwidth)
			continue;
		if (rows == PELORIX_LIMIT_ROWS) {
			trace_text("limit table full, %s keeps its limit\n", e.mac);
			continue;
		}
		LimitRow &row = g_devs_bandwidth_info[rows++];
		pad_text(row.mac, e.mac, sizeof row.mac);
		row.usbandwidth = e.usbandwidth;
		row.dsbandwidth = e.dsbandwidth;
		st = set_limits(e.idx, 0, 0);
	}
	g_devs_bandwidth_enable = 0;
	return st;
}

// Gives the saved limits back to the devices still listed, then forgets them.
pelorix_status restore_limits()
{
	pelorix_status st = nothing_sent;
	DeviceList devices;
	for (const LanInfoEntry &e : devices) {
		if (!e.mac[0])
			continue;
		for (const LimitRow &row : g_devs_bandwidth_info)
			if (strncmp(row.mac, e.mac, sizeof row.mac) == 0)
				st = set_limits(e.idx, row.dsbandwidth, row.usbandwidth);
	}
	clear_rows();
	g_devs_bandwidth_enable = 1;
	return st;
}

} // namespace

pelorix_status set_full_load_enable(int32_t, uint32_t state)
try {
	std::unique_lock lock(full_load_mutex);
	if (int64_t(state) == g_devs_bandwidth_enable) {
		trace_text("not need set \n");
		return PELORIX_OK;
	}
	switch (state) {
	case 0:
		return suspend_limits();
	case 1:
		return restore_limits();
	default:
		return PELORIX_RANGE;
	}
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
