// The saved device table: a name for each device seen, so the host can
// rename devices without the daemon knowing. Slots are never freed.
#include "api/daemon_request.h"
#include "api/route_name.h"
#include "api/saved_devices.h"
#include "common/export_guard.h"
#include "common/text.h"
#include "common/trace.h"
#include "static_lock.h"

#include <cstring>
#include <mutex>

SavedDevice g_save_devs_info[PELORIX_SAVED_DEVS_MAX];

namespace {

constinit StaticMutex saved_mutex;

bool mac_is_zero(const uint8_t *mac)
{
	static const uint8_t zero[PELORIX_MAC_LEN] = {};
	return memcmp(mac, zero, PELORIX_MAC_LEN) == 0;
}

// The first slot holding mac; free slots count only when used_only is false.
SavedDevice *find_slot(const uint8_t *mac, bool used_only)
{
	for (SavedDevice &slot : g_save_devs_info) {
		if (used_only && mac_is_zero(slot.mac))
			continue;
		if (memcmp(slot.mac, mac, PELORIX_MAC_LEN) == 0)
			return &slot;
	}
	return nullptr;
}

int32_t add_locked(const uint8_t *mac, const char *name)
{
	for (SavedDevice &slot : g_save_devs_info) {
		if (!mac_is_zero(slot.mac))
			continue;
		memcpy(slot.mac, mac, PELORIX_MAC_LEN);
		pad_text(slot.name, name, sizeof slot.name);
		trace_text("add_dev_in_list OK\n");
		return 0;
	}
	trace_text("list is full now\n");
	return -1;
}

// Whether mac is the router's own; false when the daemon does not give one.
bool is_router(const uint8_t *mac)
{
	uint8_t own[PELORIX_MAC_LEN] = {};
	return get_router_mac(own) == PELORIX_OK && !mac_is_zero(own) &&
	       memcmp(own, mac, PELORIX_MAC_LEN) == 0;
}

} // namespace

bool saved_device_name(const uint8_t *mac, char *out, size_t size)
{
	std::lock_guard lock(saved_mutex);
	const SavedDevice *slot = find_slot(mac, true);
	if (!slot)
		return false;
	pad_text(out, slot->name, size);
	return true;
}

int32_t add_dev_in_list(const uint8_t *mac, const char *name)
try {
	if (!mac || !name)
		return -1;
	std::lock_guard lock(saved_mutex);
	return add_locked(mac, name);
}
EXPORT_FAILS_WITH(-1)

int32_t check_mac_in_list(const uint8_t *mac)
try {
	if (!mac)
		return 0;
	std::lock_guard lock(saved_mutex);
	return find_slot(mac, false) != nullptr;
}
EXPORT_FAILS_WITH(0)

int32_t updata_dev_info(const uint8_t *mac, const char *name)
try {
	if (!mac || !name) {
		trace_text("mac or name illegal\n");
		return -1;
	}
	std::lock_guard lock(saved_mutex);
	if (find_slot(mac, false))
		return 0;
	if (add_locked(mac, name) != 0)
		trace_text("add_dev_in_list error\n");
	return 0;
}
EXPORT_FAILS_WITH(-1)

pelorix_status set_dev_name(const uint8_t *mac, const char *name)
try {
	if (!mac || !name) {
		trace_text("devmac or name illegal\n");
		return PELORIX_REFUSED;
	}
	if (is_router(mac)) {
		route_name_replace(name);
		return PELORIX_OK;
	}
	std::lock_guard lock(saved_mutex);
	// Naming never creates a slot, so a free slot is no match.
	SavedDevice *slot = find_slot(mac, true);
	if (!slot) {
		trace_text("not find mac\n");
		return PELORIX_NOT_FOUND;
	}
	pad_text(slot->name, name, sizeof slot->name);
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_dev_name(const uint8_t *mac, char *out)
try {
	if (!mac || !out) {
		trace_text("devmac illegal\n");
		return PELORIX_SYS_ERROR;
	}
	if (is_router(mac)) {
		route_name_copy(out, PELORIX_ROUTE_NAME_SIZE);
		return PELORIX_OK;
	}
	if (!saved_device_name(mac, out, sizeof g_save_devs_info[0].name))
		return PELORIX_NOT_FOUND;
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
