// The site survey decode (the driver answers at once, so no poll sleeps),
// one private command, and one MAC-filter operation per call. The WLAN
// operations run twice: against the sandbox's file-backed fake driver, and
// against the in-process driver, which shows the library's own cost.
#include "kernel_front.h"
#include "scan_payload.h"
#include "support/family.h"
#include "support/fake_dir.h"
#include "support/fake_netlink.h"
#include "support/quiet.h"

#include "pelorix.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sets the size of both payloads and the count that scan() expects, and must fit the payload's
// single count byte.
constexpr int scan_records = 64;
constexpr int tidy_every = 10000;
const uint8_t node_mac[6] = {0x5E, 0x11, 0xA0, 0x3B, 0x7C, 0x01};

// Forgets what the fakes recorded, so their files stay small.
void tidy_fakes()
{
	for (const char *log : {"wlan.log", "netlink-30.log", "netlink-17.log", "settimeofday.log"})
		sim::remove_fake(log);
}

// Puts the fakes into a known state before a run. Both drivers get the same payload, so their scan
// timings differ only in how the answer arrives. An exception marks the benchmark as skipped and
// returns false.
bool fakes_ready(benchmark::State &state)
{
	try {
		fake_kernel::reset();
		fake_kernel::install_insmod(0); // the first redirection loads the module
		tidy_fakes();
		sim::remove_fake("wlan.scan");
		sim::write_fake("wlan.scan_result", bench::scan_payload(scan_records));
		bench::set_in_process_scan(bench::scan_payload(scan_records));
		return true;
	} catch (const std::exception &e) {
		state.SkipWithError((std::string(e.what()) + " (run through scripts/bench)").c_str());
		return false;
	}
}

bool scan()
{
	// Starts zeroed, so the free below is harmless if the call fails before it sets entries.
	SiteSurveyList list = {};
	int rc = do_wl_scan(bench::in_process_ifname, &list);
	std::free(list.entries);
	return rc >= 0 && list.count == scan_records;
}

bool set_mib()
{
	// Opened on the first call and kept, so later calls time the command without a socket being
	// opened.
	static int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
	// Writable arrays, because argv takes char pointers and string literals are const.
	char cmd[] = "set_mib", arg[] = "channel=6";
	char *argv[] = {cmd, arg};
	return iwpriv_set_private(sock, argv, 2, bench::in_process_ifname, nullptr, 0, 0) == 0;
}

bool add_node()
{
	return macfilter_add_nodes(node_mac, 1) == 0;
}

bool redirect()
{
	return set_redirection("portal.example.net/welcome") == 0;
}

bool set_clock()
{
	return sync_time(1767225600000ULL) == 0;
}

// Runs one operation against either driver. The driver object exists only for in-process runs and
// ends with this function, which sends later requests back to the fake kernel.
void timed(benchmark::State &state, bool (*call)(), bool in_process)
{
	if (!fakes_ready(state))
		return;
	bench::QuietStdout quiet;
	std::unique_ptr<bench::InProcessDriver> driver;
	if (in_process)
		driver = std::make_unique<bench::InProcessDriver>();
	// An untimed call first: it catches a broken setup and takes the one-time costs, such as the
	// socket in set_mib and the symbol lookups in the wrappers.
	if (!call()) {
		state.SkipWithError("the call failed");
		return;
	}
	int64_t done = 0;
	for (auto _ : state) {
		if (!call()) {
			state.SkipWithError("the call failed");
			break;
		}
		// Clears the logs after calls 10000, 20000 and so on, with the clock stopped so that the
		// file work is not measured.
		if (++done % tidy_every == 0) {
			state.PauseTiming();
			tidy_fakes();
			state.ResumeTiming();
		}
	}
}

BENCHMARK_CAPTURE(timed, scan_fake, scan, false)
	->Name("wireless/do_wl_scan 64 records (fake driver)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timed, scan_in_process, scan, true)
	->Name("wireless/do_wl_scan 64 records (in-process driver)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timed, set_mib_fake, set_mib, false)
	->Name("wireless/iwpriv_set_private set_mib (fake driver)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timed, set_mib_in_process, set_mib, true)
	->Name("wireless/iwpriv_set_private set_mib (in-process driver)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timed, add_node, add_node, false)
	->Name("netlink/macfilter_add_nodes 1 node (fake module)")->Unit(benchmark::kMicrosecond);

const bool registered = [] {
	bench::FamilyRig rig;
	rig.ready = [](benchmark::State &s) {
		// Built on the first ready call, not at registration. Registration runs before main, so
		// the flag would already be set when the fake-driver timings start.
		static bench::InProcessDriver driver; // from here on, for the memory checks
		return fakes_ready(s);
	};
	rig.tidy = tidy_fakes;
	bench::register_families(rig, {
		{"wireless do_wl_scan 64 records", scan},
		{"wireless iwpriv_set_private", set_mib},
		{"netlink macfilter_add_nodes", add_node},
		{"netlink set_redirection", redirect},
		{"maintenance sync_time", set_clock},
	});
	return true;
}();

} // namespace
