/* guest_cycles LIBRARY: load, one request, unload, many times over, from
 * the main thread and from a second one: once the first cycles have warmed
 * the C library up (its thread's heap among them), no cycle leaves a
 * descriptor, a thread or a mapping behind, and the library stays mapped
 * once loaded (a thread ending meanwhile runs its key destructors in it). */
#include "host.h"

#include "pelorix.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

static const char *library;
enum { warm_up = 10, cycles = 100 };

static int mapped(void)
{
	FILE *f = fopen("/proc/self/maps", "r");
	char line[4096];
	int found = 0;
	while (f && fgets(line, sizeof line, f))
		found |= strstr(line, "libpelorix.so") != NULL;
	if (f)
		fclose(f);
	return found;
}

static void cycle(void)
{
	void *lib = load(library);
	char sn[32];
	if (((__typeof__(get_router_sn) *)symbol(lib, "get_router_sn"))(sn) != PELORIX_OK)
		fail("get_router_sn failed");
	unload(lib);
}

static void *run_cycles(void *where)
{
	for (int i = 0; i < warm_up; i++)
		cycle();
	struct process_state first, last;
	take_state(&first);
	for (int i = 0; i < cycles; i++)
		cycle();
	take_state(&last);
	if (!mapped())
		fail("%s: the library is unmapped after unloading", (const char *)where);
	if (last.fds != first.fds)
		fail("%s: %d descriptors after %d more cycles, %d before", (const char *)where,
		     last.fds, cycles, first.fds);
	if (last.threads != first.threads)
		fail("%s: %d threads after %d more cycles, %d before", (const char *)where,
		     last.threads, cycles, first.threads);
	/* qemu-user lays the guest's mappings out its own way, and the
	 * sanitizers' allocators map as they go. */
#if !defined(GUEST_EMULATED) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
	if (last.maps != first.maps)
		fail("%s: %d mappings after %d more cycles, %d before", (const char *)where,
		     last.maps, cycles, first.maps);
#endif
	return NULL;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: guest_cycles LIBRARY\n");
		return 2;
	}
	library = argv[1];
	run_cycles("main thread");
	pthread_t second;
	if (pthread_create(&second, NULL, run_cycles, "second thread") != 0)
		fail("no second thread");
	else
		pthread_join(second, NULL);
	return finish("guest_cycles");
}
