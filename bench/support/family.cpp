#include "support/family.h"

#include "support/heap.h"
#include "support/quiet.h"
#include "support/stack.h"

namespace bench {
namespace {

constexpr int64_t tidy_every = 10000;

// All calls run inside one benchmark iteration, so the framework's own
// allocations at the start and end of its loop stay out of the count.
void heap_check(benchmark::State &state, const FamilyRig &rig, const Family &f)
{
	if (!rig.ready(state))
		return;
	QuietStdout quiet;
	int64_t calls = f.calls ? f.calls : leak_calls();
	for (auto _ : state) {
		// The first call may set up what lives as long as the process
		// (stdio buffers, the thread's request buffer); only growth
		// after it counts.
		bool ok = f.call();
		HeapCount begin = heap_count();
		for (int64_t i = 1; ok && i <= calls; i++) {
			ok = f.call();
			if (i % tidy_every == 0 && rig.tidy) {
				HeapUncounted outside;
				rig.tidy();
			}
		}
		HeapCount end = heap_count();
		if (!ok) {
			state.SkipWithError("the call failed");
			break;
		}
		check_no_growth(state, begin, end, calls);
	}
}

void stack_check(benchmark::State &state, const FamilyRig &rig, const Family &f)
{
	if (!rig.ready(state))
		return;
	QuietStdout quiet;
	f.call(); // binds the call's symbols, so the loader's frames stay out
	size_t peak = 0;
	for (auto _ : state)
		peak = peak_stack([&f] { f.call(); });
	state.counters["stack_bytes"] = double(peak);
}

} // namespace

void register_families(const FamilyRig &rig, const std::vector<Family> &families)
{
	for (const Family &f : families) {
		benchmark::RegisterBenchmark(("heap/" + f.name).c_str(),
					     [rig, f](benchmark::State &s) { heap_check(s, rig, f); })
			->Iterations(1)
			->Repetitions(1)
			->Unit(benchmark::kMicrosecond);
		benchmark::RegisterBenchmark(("stack/" + f.name).c_str(),
					     [rig, f](benchmark::State &s) { stack_check(s, rig, f); })
			->Iterations(1)
			->Repetitions(1)
			->Unit(benchmark::kMicrosecond);
	}
}

} // namespace bench
