// One daemon-backed getter three ways: through the library, as the bare
// ubus client exchange it stands for, and as raw socket round trips on the
// same machine, so the library's overhead over the floor is a ratio.
#include "raw_peer.h"
#include "sim_ready.h"

#include "pelorix.h"

extern "C" {
#include <libubox/blobmsg.h>
#include <libubus.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr char devinfo_object[] = "dralod.devinfo";
constexpr int timeout_ms = 15000;
// About the size of the devinfo reply the daemon sends.
constexpr size_t raw_bytes = 256;
constexpr size_t hello_bytes = 12;

// The least a caller of the bare client does with the reply: find the
// object's table and copy "sn" out of it.
void take_sn(ubus_request *req, int, blob_attr *msg)
{
	static const blobmsg_policy outer = {devinfo_object, BLOBMSG_TYPE_TABLE};
	static const blobmsg_policy inner = {"sn", BLOBMSG_TYPE_STRING};
	blob_attr *table = nullptr, *sn = nullptr;
	blobmsg_parse(&outer, 1, &table, blob_data(msg), blob_len(msg));
	if (!table)
		return;
	blobmsg_parse(&inner, 1, &sn, blobmsg_data(table), blobmsg_data_len(table));
	if (sn)
		std::snprintf(static_cast<char *>(req->priv), 32, "%s", blobmsg_get_string(sn));
}

// What the bare client does for one read: connect, lookup, invoke, free.
// stop_after cuts it short to show where the time goes.
enum class Stage { Connect, Lookup, Invoke };

bool bare_exchange(Stage stop_after, char *sn)
{
	ubus_context *ctx = ubus_connect(nullptr);
	if (!ctx)
		return false;
	bool ok = true;
	uint32_t id = 0;
	if (stop_after >= Stage::Lookup)
		ok = ubus_lookup_id(ctx, devinfo_object, &id) == 0;
	if (ok && stop_after >= Stage::Invoke)
		ok = ubus_invoke(ctx, id, "get", nullptr, take_sn, sn, timeout_ms) == 0 && sn[0];
	ubus_free(ctx);
	return ok;
}

void library_get_router_sn(benchmark::State &state)
{
	if (!bench::sim_ready(state))
		return;
	char sn[32];
	for (auto _ : state) {
		sn[0] = '\0';
		if (get_router_sn(sn) != 0 || !sn[0]) {
			state.SkipWithError("get_router_sn failed");
			break;
		}
		benchmark::DoNotOptimize(sn);
	}
}
BENCHMARK(library_get_router_sn)->Name("ubus/library get_router_sn");

void bare_client(benchmark::State &state, Stage stage)
{
	if (!bench::sim_ready(state))
		return;
	char sn[32];
	for (auto _ : state) {
		sn[0] = '\0';
		if (!bare_exchange(stage, sn)) {
			state.SkipWithError("bare ubus exchange failed");
			break;
		}
		benchmark::DoNotOptimize(sn);
	}
}
BENCHMARK_CAPTURE(bare_client, full, Stage::Invoke)->Name("ubus/bare client get");
BENCHMARK_CAPTURE(bare_client, lookup, Stage::Lookup)->Name("ubus/bare connect+lookup+free");
BENCHMARK_CAPTURE(bare_client, connect, Stage::Connect)->Name("ubus/bare connect+free");

void raw_round_trip(benchmark::State &state)
{
	bench::EchoPeer peer;
	if (!peer.ok()) {
		state.SkipWithError("no echo peer");
		return;
	}
	char buf[raw_bytes] = {};
	for (auto _ : state) {
		if (!peer.round_trip(buf, sizeof buf)) {
			state.SkipWithError("round trip failed");
			break;
		}
	}
	state.counters["bytes"] = double(raw_bytes);
}
BENCHMARK(raw_round_trip)->Name("raw/unix round trip");

void raw_connect(benchmark::State &state)
{
	std::string path = "/tmp/pelorix-bench-greeter." + std::to_string(getpid());
	bench::GreetingPeer peer(path, hello_bytes);
	if (!peer.ok()) {
		state.SkipWithError("no greeting peer");
		return;
	}
	for (auto _ : state) {
		if (!peer.visit()) {
			state.SkipWithError("connect failed");
			break;
		}
	}
}
BENCHMARK(raw_connect)->Name("raw/unix connect+greeting+close");

// The three ways in turn within one loop, so that load on the machine
// falls on all of them alike; medians keep a stray slow sample out.
constexpr int side_by_side_calls = 3000;
constexpr int raw_trips = 3;

double median(std::vector<double> &v)
{
	std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
	return v[v.size() / 2];
}

template <typename Call>
double time_us(Call call)
{
	auto start = std::chrono::steady_clock::now();
	call();
	return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void side_by_side(benchmark::State &state)
{
	if (!bench::sim_ready(state))
		return;
	bench::EchoPeer peer;
	if (!peer.ok()) {
		state.SkipWithError("no echo peer");
		return;
	}
	std::vector<double> library, bare, raw;
	char sn[32], buf[raw_bytes] = {};
	bool ok = true;
	for (auto _ : state) {
		library.push_back(time_us([&] { ok &= get_router_sn(sn) == 0; }));
		bare.push_back(time_us([&] { ok &= bare_exchange(Stage::Invoke, sn); }));
		raw.push_back(time_us([&] {
			for (int i = 0; i < raw_trips; i++)
				ok &= peer.round_trip(buf, sizeof buf);
		}));
		if (!ok) {
			state.SkipWithError("an exchange failed");
			return;
		}
	}
	double l = median(library), b = median(bare), r = median(raw);
	state.counters["library_us"] = l;
	state.counters["bare_us"] = b;
	state.counters["raw3_us"] = r;
	state.counters["library_over_bare"] = l / b;
	state.counters["bare_over_raw3"] = b / r;
}
BENCHMARK(side_by_side)->Name("ubus/side by side")->Iterations(side_by_side_calls)
	->Unit(benchmark::kMicrosecond);

} // namespace
