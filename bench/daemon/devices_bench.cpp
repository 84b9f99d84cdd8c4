// get_devs_cfg with a full page of 40 active devices: one Wi-Fi status
// request, the device list, a device-type request per device and the
// blacklist once. Reports the total and, through "requests", the cost per
// request.
#include "sim_ready.h"
#include "support/family.h"

#include "support/state_builders.h"
#include "pelorix.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<api_test::Device> active_devices(int n)
{
	std::vector<api_test::Device> devices;
	for (int i = 1; i <= n; i++) {
		char mac[32], host[32], ip[32];
		std::snprintf(mac, sizeof mac, "5E:11:A0:3B:%02X:%02X", i / 256, i % 256);
		std::snprintf(host, sizeof host, "device-%02d", i);
		std::snprintf(ip, sizeof ip, "192.168.10.%d", 100 + i);
		devices.push_back({.idx = i, .mac = mac, .hostname = host, .ipaddr = ip});
	}
	return devices;
}

void get_devs_cfg_active(benchmark::State &state)
{
	int devices = int(state.range(0));
	if (!bench::sim_ready(state, [devices] { api_test::set_devices(active_devices(devices)); }))
		return;
	DevCfgRecord records[PELORIX_DEVS_MAX];
	uint16_t count = 0;
	// One call first: it fills the saved device table once and tells how
	// many daemon requests a call makes.
	if (get_devs_cfg(records, &count) != 0 || count != devices) {
		state.SkipWithError("get_devs_cfg did not list every device");
		return;
	}
	size_t requests = sim::requests().size();
	for (auto _ : state) {
		if (get_devs_cfg(records, &count) != 0) {
			state.SkipWithError("get_devs_cfg failed");
			break;
		}
		benchmark::DoNotOptimize(records);
	}
	state.counters["requests"] = double(requests);
}
BENCHMARK(get_devs_cfg_active)->Name("devices/get_devs_cfg")->Arg(40)->ArgName("active")
	->Unit(benchmark::kMillisecond);

constexpr int page_size = PELORIX_DEVS_MAX;
// Each call makes 43 requests, so the heap check takes fewer calls.
constexpr int64_t page_calls = 1000;

bool get_page()
{
	DevCfgRecord records[PELORIX_DEVS_MAX];
	uint16_t count = 0;
	return get_devs_cfg(records, &count) == 0 && count == page_size;
}

void seed_page()
{
	api_test::set_devices(active_devices(page_size));
}

const bool registered = [] {
	bench::FamilyRig rig;
	rig.ready = [](benchmark::State &s) { return bench::sim_ready(s, seed_page); };
	rig.tidy = [] {
		sim::reset();
		seed_page();
	};
	bench::register_families(rig, {{"devices get_devs_cfg 40 active", get_page, page_calls}});
	return true;
}();

} // namespace
