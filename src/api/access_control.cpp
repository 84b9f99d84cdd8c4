// Internet access rights and blacklist membership of attached devices.
#include "api/daemon_list.h"
#include "common/export_guard.h"
#include "common/net.h"

#include <cstring>

namespace {

constexpr int32_t internet_allowed = 2;
constexpr int32_t internet_denied = 1;

// A record whose MAC begins with four zero bytes names no device.
bool mac_missing(const DevCfgRecord &record)
{
	static const uint8_t zero[4] = {};
	return memcmp(record.mac, zero, sizeof zero) == 0;
}

// Adds to or deletes from the blacklist by MAC text and the record's name.
template <typename Request> pelorix_status blacklist_by_mac(const char *mac, const DevCfgRecord &record)
{
	// One byte longer than the field and zeroed, so a name that fills the field still ends in a
	// null.
	char name[sizeof record.name + 1] = {};
	memcpy(name, record.name, sizeof record.name);
	return daemon_send<Request>(mac, name);
}

} // namespace

pelorix_status set_dev_internetaccessright(const uint8_t *mac, uint32_t flag)
try {
	if (!mac)
		return PELORIX_NOT_FOUND;
	int32_t idx = 0;
	{
		// The list lives only in this block; just the index is carried out to the send below.
		DeviceList devices;
		if (const LanInfoEntry *e = devices.find(mac))
			idx = e->idx;
	}
	// Index 0 stands for no device, whether find failed or the entry itself holds 0.
	if (!idx)
		return PELORIX_NOT_FOUND;
	return daemon_send<request::DeviceAccessSet>(Device{idx}, flag ? internet_allowed : internet_denied);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_dev_access_control(DevCfgRecord record)
try {
	if (mac_missing(record))
		return PELORIX_FAIL;
	// The result is not used, so a device missing from the list still has its blacklist entry
	// changed. Without access the flag is 0, which denies the internet whatever internet_access
	// says.
	set_dev_internetaccessright(record.mac, record.access ? record.internet_access : 0);
	char mac[PELORIX_MAC_TEXT_SIZE];
	// del_dev_black_list compares texts case-sensitively, so the letter case chosen here matters.
	mac_ntop_upper(record.mac, mac);
	if (record.access)
		return del_dev_black_list(mac);
	return blacklist_by_mac<request::BlacklistAdd>(mac, record);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_dev_access_control_x(DevCfgRecord record)
try {
	if (mac_missing(record))
		return PELORIX_FAIL;
	char mac[PELORIX_MAC_TEXT_SIZE];
	mac_ntop(record.mac, mac);
	// Here internet_access alone decides, and the device's access right is left as it is.
	if (record.internet_access)
		return blacklist_by_mac<request::BlacklistDeleteByMac>(mac, record);
	return blacklist_by_mac<request::BlacklistAdd>(mac, record);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_dev_access(void)
try {
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
