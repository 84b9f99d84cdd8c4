/*
 * Turns MAC text into six bytes over a zeroed buffer and compares addresses as bytes, not as text.
 */
#include "api/daemon_list.h"

void mac_from_text(const char *text, uint8_t mac[PELORIX_MAC_LEN])
{
	memset(mac, 0, PELORIX_MAC_LEN);
	mac_aton(text, mac, PELORIX_MAC_LEN);
}

bool mac_text_is(const char *text, const uint8_t *mac)
{
	if (!text[0])
		return false;
	uint8_t bytes[PELORIX_MAC_LEN];
	mac_from_text(text, bytes);
	return memcmp(bytes, mac, PELORIX_MAC_LEN) == 0;
}
