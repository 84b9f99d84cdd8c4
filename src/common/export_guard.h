// The end of every export's function-try-block. An exception (std::bad_alloc
// from a string, a vector, a handler) must not unwind into the host's C
// frames, where it would end the process: the export returns its documented
// failure value instead. A thread's cancellation still unwinds on.
//
//	pelorix_status get_router_sn(char *sn)
//	try {
//		...
//	}
//	EXPORT_FAILS_WITH(PELORIX_FAIL)
//
// A macro, as a handler sequence cannot be a function; void exports use
// EXPORT_FAILS_WITH().
#pragma once

#include <cxxabi.h>

#ifdef __GLIBCXX__
// glibc cancels a thread by unwinding it with abi::__forced_unwind, which
// catch (...) would stop.
#define EXPORT_CANCELLATION_GOES_ON \
	catch (const abi::__forced_unwind &) \
	{ \
		throw; \
	}
#else
// libc++abi runs no handler in a forced unwinding, and musl cancels without
// one: nothing to let through.
#define EXPORT_CANCELLATION_GOES_ON
#endif

#define EXPORT_FAILS_WITH(...) \
	EXPORT_CANCELLATION_GOES_ON \
	catch (...) \
	{ \
		return __VA_ARGS__; \
	}
