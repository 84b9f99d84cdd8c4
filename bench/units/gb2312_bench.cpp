// GB2312 conversion per SSID in steady state, and the first call of a
// fresh process (spawned once per iteration, so its table pages and code
// are touched for the first time, as after the host loads the library).
#include "ssids.h"
#include "support/family.h"

#include "pelorix.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Gives the directory of the running executable, so the helper beside it is found from any working
// directory.
std::string own_dir()
{
	char self[PATH_MAX];
	// readlink adds no terminator, hence the spare byte.
	ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
	if (n <= 0)
		return ".";
	self[n] = '\0';
	std::string path(self);
	return path.substr(0, path.rfind('/'));
}

// The four times the helper prints, or false.
bool run_first_call(long long (&ns)[4])
{
	std::string helper = own_dir() + "/bench-gb2312-first";
	int out[2];
	if (pipe(out) != 0)
		return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The child's standard output becomes the pipe's write end; the read end, which only the
	// parent uses, is closed there.
	posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, out[0]);
	char *argv[] = {helper.data(), nullptr};
	pid_t pid;
	int rc = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	// The parent's copy has to go before reading, or read would not see end of file once the
	// helper exits.
	close(out[1]);
	if (rc != 0) {
		close(out[0]);
		return false;
	}
	// Zeroed and filled to at most 127 bytes, so sscanf finds a terminator.
	char text[128] = {};
	size_t got = 0;
	ssize_t n;
	while (got < sizeof text - 1 && (n = read(out[0], text + got, sizeof text - 1 - got)) > 0)
		got += size_t(n);
	close(out[0]);
	int status = 0;
	// Reaped only after the pipe is drained, and on each path past a successful spawn, so no
	// zombie is left per iteration.
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
	       std::sscanf(text, "%lld %lld %lld %lld", &ns[0], &ns[1], &ns[2], &ns[3]) == 4;
}

// The helper's own timing is used, so the cost of spawning is not in the figure: 2500 ns is passed
// on as 2.5e-6 s and shows as 2.5 us. The second and third times become averages over the
// iterations.
void gb2312_first_call(benchmark::State &state)
{
	double second = 0, first_back = 0;
	for (auto _ : state) {
		long long ns[4];
		if (!run_first_call(ns)) {
			state.SkipWithError("bench-gb2312-first failed");
			break;
		}
		state.SetIterationTime(double(ns[0]) * 1e-9);
		second += double(ns[1]);
		first_back += double(ns[2]);
	}
	double n = double(state.iterations());
	state.counters["second_call_ns"] = second / n;
	state.counters["utf8_2_gb2312_first_ns"] = first_back / n;
}
BENCHMARK(gb2312_first_call)->Name("gb2312/gb2312_2_utf8 first call (fresh process)")
	->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The benchmark argument, 0 or 1, indexes ssid_samples. The length is taken outside the loop, so
// only the conversion is timed.
void gb2312_to_utf8(benchmark::State &state)
{
	const bench::Ssid &ssid = bench::ssid_samples[state.range(0)];
	int len = int(std::strlen(ssid.gb2312));
	char out[64];
	for (auto _ : state) {
		gb2312_2_utf8(ssid.gb2312, len, out);
		benchmark::DoNotOptimize(out);
	}
	state.counters["in_bytes"] = len;
	state.SetLabel(ssid.name);
}
BENCHMARK(gb2312_to_utf8)->Name("gb2312/gb2312_2_utf8")->DenseRange(0, 1);

void utf8_to_gb2312(benchmark::State &state)
{
	const bench::Ssid &ssid = bench::ssid_samples[state.range(0)];
	int len = int(std::strlen(ssid.utf8));
	char out[64];
	for (auto _ : state) {
		utf8_2_gb2312(ssid.utf8, len, out);
		benchmark::DoNotOptimize(out);
	}
	state.counters["in_bytes"] = len;
	state.SetLabel(ssid.name);
}
BENCHMARK(utf8_to_gb2312)->Name("gb2312/utf8_2_gb2312")->DenseRange(0, 1);

// The flag picks which encoding of the same sample is passed in, so both kinds of input are timed.
void cn_encode(benchmark::State &state, bool gb2312)
{
	const bench::Ssid &ssid = bench::ssid_samples[state.range(0)];
	const char *text = gb2312 ? ssid.gb2312 : ssid.utf8;
	for (auto _ : state)
		benchmark::DoNotOptimize(is_cn_encode(text));
	state.SetLabel(ssid.name);
}
BENCHMARK_CAPTURE(cn_encode, gb2312, true)->Name("gb2312/is_cn_encode gb2312 text")->DenseRange(0, 1);
BENCHMARK_CAPTURE(cn_encode, utf8, false)->Name("gb2312/is_cn_encode utf8 text")->DenseRange(0, 1);

bool convert_ssid()
{
	const bench::Ssid &ssid = bench::ssid_samples[1];
	// Zeroed so that strlen and strcmp find an end even if a conversion writes no terminator.
	char utf8[64] = {}, back[64] = {};
	gb2312_2_utf8(ssid.gb2312, int(std::strlen(ssid.gb2312)), utf8);
	utf8_2_gb2312(utf8, int(std::strlen(utf8)), back);
	return is_cn_encode(ssid.gb2312) == 1 && std::strcmp(back, ssid.gb2312) == 0;
}

const bool registered = [] {
	bench::FamilyRig rig;
	// The conversions need no daemon, so there is nothing to prepare. tidy stays empty, which
	// heap_check tests for before calling it.
	rig.ready = [](benchmark::State &) { return true; };
	bench::register_families(rig, {{"gb2312 convert there and back", convert_ssid}});
	return true;
}();

} // namespace
