/* guest_thread_unload LIBRARY: threads that made requests end while the
 * host unloads the library. Their pthread key destructors free the
 * library's per-thread spares in the library's own code, so that code must
 * still be there: a free made slow on every thread but the main one holds
 * them inside it while dlclose runs. The verdict is that no thread crashes. */
#include "host.h"

#include "pelorix.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { threads = 16, rounds = 10 };

static pthread_t main_thread;
static int slow;
static pthread_barrier_t done;
static __typeof__(get_router_sn) *get_sn;
static __typeof__(get_dev_black_list) *get_black_list;

/* The sanitizers bring their own allocator; musl's dlclose unloads nothing. */
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void __libc_free(void *p);

__attribute__((visibility("default"))) void free(void *p)
{
	if (__atomic_load_n(&slow, __ATOMIC_RELAXED) && !pthread_equal(pthread_self(), main_thread)) {
		struct timespec pause = {0, 2 * 1000 * 1000};
		nanosleep(&pause, NULL);
	}
	__libc_free(p);
}
#endif

static void *requests_then_end(void *unused)
{
	(void)unused;
	char sn[64];
	uint8_t macs[PELORIX_BLACKLIST_MAX * PELORIX_MAC_LEN];
	uint16_t count = 0;
	if (get_sn(sn) != PELORIX_OK || get_black_list(macs, &count) != PELORIX_OK)
		fail("a request failed");
	pthread_barrier_wait(&done);
	return NULL;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: guest_thread_unload LIBRARY\n");
		return 2;
	}
	main_thread = pthread_self();
	for (int round = 0; round < rounds; round++) {
		void *lib = load(argv[1]);
		get_sn = (__typeof__(get_sn))symbol(lib, "get_router_sn");
		get_black_list = (__typeof__(get_black_list))symbol(lib, "get_dev_black_list");
		pthread_t ids[threads];
		pthread_barrier_init(&done, NULL, threads + 1);
		for (int i = 0; i < threads; i++)
			if (pthread_create(&ids[i], NULL, requests_then_end, NULL) != 0) {
				fprintf(stderr, "no thread\n");
				return 2;
			}
		pthread_barrier_wait(&done);
		__atomic_store_n(&slow, 1, __ATOMIC_RELAXED);
		unload(lib);
		for (int i = 0; i < threads; i++)
			pthread_join(ids[i], NULL);
		__atomic_store_n(&slow, 0, __ATOMIC_RELAXED);
		pthread_barrier_destroy(&done);
	}
	return finish("guest_thread_unload");
}
