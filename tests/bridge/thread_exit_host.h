// Hosts that make one last round of calls while a thread ends: a C host
// from its pthread key destructor, a C++ host from a thread_local's
// destructor. Each runs threads that call first or only at their end.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* A key made now, so before or after the library's own (whichever the
 * caller arranges); the number of calls that did not succeed. */
int run_key_host(int threads);

#ifdef __cplusplus
}
#endif
