// The Wi-Fi blacklist as the attached-device family reads and trims it.
#include "api/daemon_list.h"
#include "common/export_guard.h"
#include "common/trace.h"

#include <cstring>

int32_t dev_in_black_list(const uint8_t *mac)
try {
	if (!mac)
		return 0;
	Blacklist blacklist;
	return blacklist.find(mac) != nullptr;
}
EXPORT_FAILS_WITH(0)

pelorix_status get_dev_black_list(uint8_t *macs, uint16_t *count)
try {
	if (!macs || !count)
		return PELORIX_NOT_FOUND;
	Blacklist blacklist;
	uint16_t n = 0;
	for (const BlacklistEntry &e : blacklist) {
		if (n == PELORIX_BLACKLIST_MAX)
			break;
		mac_from_text(e.mac, macs + PELORIX_MAC_LEN * n);
		n++;
	}
	*count = n;
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status del_dev_black_list(const char *mac_text)
try {
	if (!mac_text)
		return PELORIX_NOT_FOUND;
	int32_t idx = 0;
	{
		Blacklist blacklist;
		for (const BlacklistEntry &e : blacklist) {
			// The entry's text must begin the given one; an empty text
			// would begin every text and delete the wrong entry.
			size_t len = strlen(e.mac);
			if (len && strncmp(mac_text, e.mac, len) == 0) {
				idx = e.idx;
				break;
			}
		}
	}
	if (!idx) {
		trace_text("not in black list\n");
		return PELORIX_OK;
	}
	return daemon_send<request::BlacklistDelete>(uint32_t(idx));
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
