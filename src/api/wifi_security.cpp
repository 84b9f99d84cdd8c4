/*
 * Translates security codes and transmit power between the library's numbers and the daemon's
 * texts. One table serves security both ways, searched by code for a write and by text for a read.
 * Power uses two tables, one turning a daemon level into a percentage and one turning a write
 * level into a daemon level. All tables are constant, so the functions share no changing state.
 */
#include "pelorix.h"

#include "api/wifi_security.h"
#include "common/trace.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

struct AuthText {
	const char *auth;
	uint8_t code;
};

// Writes use the first row of each code; WPA2 variants read back as WPA.
const AuthText auth_table[] = {
	{"open", PELORIX_ENCRYPT_OPEN},
	{"share", PELORIX_ENCRYPT_SHARE},
	{"wpapsk", PELORIX_ENCRYPT_WPAPSK},
	{"wpa2psk", PELORIX_ENCRYPT_WPA2PSK},
	{"wpapskwpa2psk", PELORIX_ENCRYPT_WPAPSK_WPA2},
};

// Share of full power per daemon level 0, 1, 2.
const int power_percent[] = {100, 87, 74};

// Daemon level per write level 1 (low), 2 (middle), 3 (high).
const char *const power_levels[] = {"2", "1", "0"};
static_assert(std::size(power_levels) == PELORIX_TXPOWER_HIGH - PELORIX_TXPOWER_LOW + 1,
	      "one daemon level per write level");

} // namespace

const char *auth_text(uint8_t code)
{
	for (const AuthText &a : auth_table)
		if (a.code == code)
			return a.auth;
	return nullptr;
}

uint8_t encrypt_code(const char *auth)
{
	// The cap relies on the WPA2 codes being numbered above PELORIX_ENCRYPT_WPAPSK.
	for (const AuthText &a : auth_table)
		if (strcmp(a.auth, auth) == 0)
			return a.code > PELORIX_ENCRYPT_WPAPSK ? PELORIX_ENCRYPT_WPAPSK : a.code;
	return PELORIX_ENCRYPT_UNKNOWN;
}

uint16_t txpower_dbm(const char *level, uint16_t band)
{
	long n = strtol(level, nullptr, 10);
	if (n < 0 || n >= long(std::size(power_percent))) {
		trace_text("transmit power level error\n");
		return 0;
	}
	int percent = power_percent[n];
	// Full power is 20 dBm on band 0 and 23 on the other, rounded down: level "1" is 87 percent,
	// giving 87 / 5 = 17 and 2001 / 100 = 20.
	return band == 0 ? percent / 5 : percent * 23 / 100;
}

const char *txpower_level(uint16_t txpower)
{
	if (txpower < PELORIX_TXPOWER_LOW || txpower > PELORIX_TXPOWER_HIGH)
		return nullptr;
	// The two scales run in opposite directions: write level 3 takes entry 2, "0", which reads
	// back as 100 percent.
	return power_levels[txpower - PELORIX_TXPOWER_LOW];
}
