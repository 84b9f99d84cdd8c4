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

#define EXPORT_FAILS_WITH(...) \
	catch (const abi::__forced_unwind &) \
	{ \
		throw; \
	} \
	catch (...) \
	{ \
		return __VA_ARGS__; \
	}
