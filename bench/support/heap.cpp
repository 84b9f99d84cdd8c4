/*
 * Counts each thread's heap traffic by wrapping the C library's __libc_ allocators. Allocation
 * results pass through note_alloc, and blocks about to be released pass through note_free, which
 * keeps the thread-local totals and live figures. Callers take one heap_count snapshot before the
 * work and one after, and check_no_growth turns the difference into counters.
 */
#include "support/heap.h"

#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <string>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void *__libc_memalign(size_t align, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
void __libc_free(void *ptr);
}

namespace {

constexpr int64_t default_leak_calls = 100000;

thread_local bench::HeapCount counts;
// A depth rather than a flag, so nested HeapUncounted objects work.
thread_local int uncounted;

void *note_alloc(void *p, size_t asked)
{
	if (p && !uncounted) {
		// Live bytes use the usable size because note_free can ask for it again, unlike the size
		// requested.
		size_t usable = malloc_usable_size(p);
		counts.allocs++;
		counts.bytes += asked;
		counts.live_blocks++;
		counts.live_bytes += int64_t(usable);
	}
	return p;
}

void note_free(void *p)
{
	if (p && !uncounted) {
		counts.live_blocks--;
		counts.live_bytes -= int64_t(malloc_usable_size(p));
	}
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
	return note_alloc(__libc_malloc(size), size);
}

void *calloc(size_t count, size_t size)
{
	// The product wraps only where the allocation fails, and a null result is not counted.
	return note_alloc(__libc_calloc(count, size), count * size);
}

void *realloc(void *ptr, size_t size)
{
	// Noted before the call, while the old block's size can still be read.
	note_free(ptr);
	void *p = __libc_realloc(ptr, size);
	if (!p && ptr && size)
		return note_alloc(ptr, 0); // failed: the old block stays
	return note_alloc(p, size);
}

void free(void *ptr)
{
	note_free(ptr);
	__libc_free(ptr);
}

void *memalign(size_t align, size_t size)
{
	return note_alloc(__libc_memalign(align, size), size);
}

void *aligned_alloc(size_t align, size_t size)
{
	return note_alloc(__libc_memalign(align, size), size);
}

int posix_memalign(void **out, size_t align, size_t size)
{
	// 24 is a multiple of 8, but 24 & 23 is 16, so it is refused as not a power of two.
	if (align % sizeof(void *) || (align & (align - 1)))
		return EINVAL;
	void *p = note_alloc(__libc_memalign(align, size), size);
	if (!p)
		return ENOMEM;
	*out = p;
	return 0;
}

void *valloc(size_t size)
{
	return note_alloc(__libc_valloc(size), size);
}

void *pvalloc(size_t size)
{
	return note_alloc(__libc_pvalloc(size), size);
}

} // extern "C"

namespace bench {

HeapCount heap_count()
{
	return counts;
}

HeapUncounted::HeapUncounted()
{
	uncounted++;
}

HeapUncounted::~HeapUncounted()
{
	uncounted--;
}

int64_t leak_calls()
{
	const char *text = std::getenv("PELORIX_LEAK_CALLS");
	int64_t n = text ? std::strtoll(text, nullptr, 10) : 0;
	// Unset, non-numeric, zero and negative values all end up at the default.
	return n > 0 ? n : default_leak_calls;
}

void check_no_growth(benchmark::State &state, const HeapCount &begin, const HeapCount &end,
		     int64_t calls)
{
	int64_t blocks = end.live_blocks - begin.live_blocks;
	int64_t bytes = end.live_bytes - begin.live_bytes;
	state.counters["calls"] = double(calls);
	state.counters["allocs"] = double(end.allocs - begin.allocs) / double(calls);
	state.counters["heap_bytes"] = double(end.bytes - begin.bytes) / double(calls);
	state.counters["retained_blocks"] = double(blocks);
	state.counters["retained_bytes"] = double(bytes);
	// Bytes are tested as well: a 32-byte block replaced by a 64-byte one leaves the block
	// difference at 0.
	if (blocks != 0 || bytes != 0)
		state.SkipWithError(("heap grew by " + std::to_string(bytes) + " bytes in " +
				     std::to_string(blocks) + " blocks")
					    .c_str());
}

} // namespace bench
