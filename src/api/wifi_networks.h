// The four Wi-Fi networks by SSID index and the daemon objects holding them.
#pragma once

#include "pelorix.h"

#include <cstdint>

struct WifiNetwork {
	uint32_t ap;      // access-point object row
	uint32_t radio;   // radio object row
	int bridge;       // interface index of the serving bridge
	uint16_t band;    // 0 = 2.4 GHz, 1 = 5 GHz
};

// The network of SSID index 1..4, or null.
const WifiNetwork *wifi_network(uint32_t index);

// "yes"/"no" as the access points take their "enable".
inline const char *yes_no(uint32_t on)
{
	return on ? "yes" : "no";
}
