// The host's records of attached devices.
#include "api/daemon_list.h"
#include "api/saved_devices.h"
#include "common/export_guard.h"

#include <arpa/inet.h>
#include <cstring>
#include <optional>

namespace {

// The blacklist a call reads once, when its first record needs it.
class CallBlacklist {
public:
	bool has(const uint8_t *mac)
	{
		if (!list_)
			list_.emplace();
		return list_->find(mac) != nullptr;
	}

private:
	std::optional<Blacklist> list_;
};

// Fills one record from one listed device: 0, -1 for a missing argument,
// or the status of a failed "devcfg" request (record untouched).
int fill_dev_cfg(DevCfgRecord *record, const LanInfoEntry *entry, CallBlacklist &blacklist)
{
	if (!record || !entry)
		return -1;
	pelorix_status st = read_record<request::DevTypeGet>(
		[&](const DevTypeReply &type) {
			record->devtype = uint16_t(type.devtype);
			record->os_type = uint8_t(type.os_type);
		},
		entry->mac);
	if (st)
		return st;

	uint8_t mac[PELORIX_MAC_LEN];
	mac_from_text(entry->mac, mac);
	char saved[sizeof g_save_devs_info[0].name];
	const char *name = saved_device_name(mac, saved, sizeof saved) ? saved : entry->hostname;
	// The field holds 16 bytes, with no NUL when the name fills it; a
	// longer name ends before the UTF-8 character the cut would split.
	memset(record->name, 0, sizeof record->name);
	memcpy(record->name, name, utf8_fit(name, sizeof record->name));

	memcpy(record->mac, mac, sizeof record->mac);
	record->internet_access = entry->internetaccess == 2;
	record->access = blacklist.has(mac) ? 0 : uint8_t(entry->active);
	record->storage_access = uint8_t(entry->storageaccess);
	record->ipaddr = inet_addr(entry->ipaddr);
	return 0;
}

} // namespace

pelorix_status get_dev_cfg(DevCfgRecord *record, const uint8_t *mac)
try {
	if (!record || !mac)
		return PELORIX_NOT_FOUND;
	uint8_t wps;
	if (pelorix_status st = get_wps_switch(&wps))
		return st;
	DeviceList devices;
	memset(record, 0, sizeof *record);
	LanInfoEntry *entry = devices.find(mac);
	CallBlacklist blacklist;
	if (!entry || fill_dev_cfg(record, entry, blacklist) != 0)
		return PELORIX_NOT_FOUND;
	record->wps_switch = wps;
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_devs_cfg(DevCfgRecord *records, uint16_t *count)
try {
	if (!records || !count)
		return PELORIX_NOT_FOUND;
	uint8_t wps;
	if (pelorix_status st = get_wps_switch(&wps))
		return st;
	DeviceList devices;
	CallBlacklist blacklist;
	uint16_t n = 0;
	pelorix_status failed = PELORIX_OK;
	for (const LanInfoEntry &e : devices) {
		if (n < PELORIX_DEVS_MAX)
			memset(&records[n], 0, sizeof records[n]);
		// Every listed device gets a slot the first time it is seen.
		uint8_t mac[PELORIX_MAC_LEN];
		mac_from_text(e.mac, mac);
		updata_dev_info(mac, e.hostname);
		if (n < PELORIX_DEVS_MAX && e.active) {
			// A device whose record could not be read is left out,
			// never reported as a record of zeros.
			if (int st = fill_dev_cfg(&records[n], &e, blacklist)) {
				failed = pelorix_status(st);
				continue;
			}
			records[n].wps_switch = wps;
			n++;
		}
	}
	*count = n;
	// Active devices, none of them readable: the call failed.
	return n == 0 ? failed : PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
