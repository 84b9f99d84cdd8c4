#include "api/wifi_networks.h"

#include <iterator>

namespace {

// By SSID index: the main and the guest network of each band.
constexpr WifiNetwork networks[] = {
	{PELORIX_OBJ_WIFI1_AP1, PELORIX_OBJ_WIFI1, 0, 0},
	{PELORIX_OBJ_WIFI1_AP4, PELORIX_OBJ_WIFI1, 1, 0},
	{PELORIX_OBJ_WIFI2_AP1, PELORIX_OBJ_WIFI2, 0, 1},
	{PELORIX_OBJ_WIFI2_AP4, PELORIX_OBJ_WIFI2, 1, 1},
};

// The radio of band 0 is "dralod.wifi.1", of band 1 "dralod.wifi.2".
consteval bool bands_match_radios()
{
	for (const WifiNetwork &net : networks)
		if (net.radio != uint32_t(PELORIX_OBJ_WIFI1) + net.band)
			return false;
	return true;
}

static_assert(std::size(networks) == 4, "SSID indexes 1 to 4");
static_assert(bands_match_radios(), "each network on its band's radio");

} // namespace

const WifiNetwork *wifi_network(uint32_t index)
{
	if (index < 1 || index > std::size(networks))
		return nullptr;
	return &networks[index - 1];
}
