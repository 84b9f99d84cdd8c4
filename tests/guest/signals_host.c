/* guest_signals LIBRARY: loading, the first call of every family and the
 * unload leave every signal disposition and the signal mask as the host
 * set them. */
#include "host.h"

#include "pelorix.h"

#include <stdio.h>

/* The export named, called through the loaded library. */
#define FN(lib, name) ((__typeof__(name) *)symbol(lib, #name))

static struct process_state before;

static void check(const char *when)
{
	struct process_state now;
	take_state(&now);
	same_signals(&before, &now, when);
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: guest_signals LIBRARY\n");
		return 2;
	}
	static const uint8_t device_mac[PELORIX_MAC_LEN] = {0x5e, 0x11, 0xa0, 0x3b, 0x7c, 0x01};
	static DevCfgRecord devs[PELORIX_DEVS_MAX];
	static AdjWifiDev neighbours[PELORIX_NEIGHBOUR_MAX];
	char sn[32];
	LanConfig lan;
	uint8_t on;
	uint16_t count;

	take_state(&before);
	void *lib = load(argv[1]);
	check("after loading");
	FN(lib, get_router_sn)(sn);
	check("after the first identity call");
	FN(lib, get_lan_cfg)(&lan);
	check("after the first LAN/WAN call");
	FN(lib, get_wifi_radio_switch)(&on);
	check("after the first Wi-Fi call");
	count = PELORIX_DEVS_MAX;
	FN(lib, get_devs_cfg)(devs, &count);
	check("after the first devices call");
	FN(lib, get_dev_us_bw)(device_mac);
	check("after the first bandwidth call");
	FN(lib, get_ftp_switch)(&on);
	check("after the first services call");
	FN(lib, set_http_test_url)("http://192.168.10.1/speed");
	check("after the first maintenance call");
	count = PELORIX_NEIGHBOUR_MAX;
	FN(lib, get_adj_wifi_devs)(neighbours, &count);
	check("after the first neighbours call");
	unload(lib);
	check("after unloading");
	return finish("guest_signals");
}
