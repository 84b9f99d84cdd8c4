// Heap traffic of the calling thread. The benchmark defines the malloc
// family itself; the executable comes first in symbol lookup, so the
// library's allocations (and the C library's own) pass through here.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

struct HeapCount {
	uint64_t allocs = 0;     // malloc, calloc, realloc, aligned forms
	uint64_t bytes = 0;      // bytes asked for by those calls
	int64_t live_blocks = 0; // allocated and not yet freed
	int64_t live_bytes = 0;  // usable bytes of those blocks
};

HeapCount heap_count();

// While one lives on a thread, that thread's heap traffic is not counted:
// the fake kernel's own work inside an interposed call is not the library's.
class HeapUncounted {
public:
	HeapUncounted();
	~HeapUncounted();
	HeapUncounted(const HeapUncounted &) = delete;
	HeapUncounted &operator=(const HeapUncounted &) = delete;
};

// Calls for the leak checks: 100000, or $PELORIX_LEAK_CALLS.
int64_t leak_calls();

// Counters per call ("allocs", "heap_bytes") and what is still allocated
// at end that was not at begin ("retained_blocks", "retained_bytes"); the
// benchmark fails when anything was retained.
void check_no_growth(benchmark::State &state, const HeapCount &begin, const HeapCount &end,
		     int64_t calls);

} // namespace bench
