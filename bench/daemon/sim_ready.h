// Puts the simulated daemon back to its fixture before a benchmark, so the
// requests it records do not pile up across runs.
#pragma once

#include "support/sim.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <string>

namespace bench {

// false, with the benchmark failed, outside pelorix-sandbox.
template <typename Setup>
bool sim_ready(benchmark::State &state, Setup setup)
{
	try {
		sim::reset();
		setup();
		return true;
	} catch (const std::exception &e) {
		state.SkipWithError((std::string(e.what()) + " (run through scripts/bench)").c_str());
		return false;
	}
}

inline bool sim_ready(benchmark::State &state)
{
	return sim_ready(state, [] {});
}

} // namespace bench
