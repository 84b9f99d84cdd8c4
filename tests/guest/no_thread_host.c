/* guest_no_thread LIBRARY: a host that leaves no room for another thread
 * (every new thread's stack is beyond what can be mapped, as under a low
 * RLIMIT_NPROC pthread_create fails). Where requests need the watch thread
 * (the system libubus), the request fails at once with 1 and says why
 * instead of running unbounded; once threads can start again it is
 * answered. The stand-in needs no thread and answers throughout. */
#define _GNU_SOURCE
#include "host.h"

#include "pelorix.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double seconds(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: guest_no_thread LIBRARY system|standin\n");
		return 2;
	}
#ifndef __GLIBC__
	/* musl keeps a new thread's stack to its own bound whatever the default
	 * attributes say, so this host cannot keep threads from starting. */
	printf("guest_no_thread: skipped: the C library bounds the default stack size\n");
	return GUEST_SKIPPED;
#endif
	int system_ubus = strcmp(argv[2], "system") == 0;
	void *lib = load(argv[1]);
	__typeof__(get_router_sn) *read_sn = (__typeof__(get_router_sn) *)symbol(lib, "get_router_sn");

	pthread_attr_t roomy, normal;
	pthread_getattr_default_np(&normal);
	pthread_attr_init(&roomy);
	pthread_attr_setstacksize(&roomy, (SIZE_MAX / 2) & ~(size_t)0xfffff);
	if (pthread_setattr_default_np(&roomy) != 0) {
		fprintf(stderr, "cannot set the default stack size\n");
		return 2;
	}
	char sn[32] = "";
	double start = seconds();
	int status = read_sn(sn);
	double took = seconds() - start;
	pthread_setattr_default_np(&normal);

	if (system_ubus && status != 1)
		fail("without a watch thread get_router_sn returned %d, not 1", status);
	if (!system_ubus && status != PELORIX_OK)
		fail("the stand-in's get_router_sn returned %d", status);
	if (took > 5)
		fail("the failed request took %.1f s", took);
	memset(sn, 0, sizeof sn);
	if (read_sn(sn) != PELORIX_OK || !sn[0])
		fail("once threads start again get_router_sn still fails");
	unload(lib);
	return finish("guest_no_thread");
}
