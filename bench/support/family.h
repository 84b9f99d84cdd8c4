// Memory checks run for one representative call of each family: heap
// traffic per call with zero growth over many calls ("heap/NAME"), and the
// call's peak stack ("stack/NAME").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Family {
	std::string name;
	std::function<bool()> call; // false when the call failed
	// Calls of the heap check; 0 for leak_calls(). Slow calls take fewer.
	int64_t calls = 0;
};

struct FamilyRig {
	// Before the first call; false (with the benchmark failed) when the
	// simulated router is not there.
	std::function<bool(benchmark::State &)> ready;
	// Now and then during a long run: keeps what the fakes record small.
	std::function<void()> tidy;
};

void register_families(const FamilyRig &rig, const std::vector<Family> &families);

} // namespace bench
