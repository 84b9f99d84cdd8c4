/* A C host tearing down its per-thread state in a pthread key destructor. */
#include "thread_exit_host.h"

#include <pelorix.h>

#include <pthread.h>
#include <stdint.h>

static pthread_key_t host_key;
static int failures;

/* A getter, a list getter and a setter. */
static void one_round(void)
{
	char sn[64];
	uint8_t macs[PELORIX_BLACKLIST_MAX * PELORIX_MAC_LEN];
	uint16_t count = 0;
	int bad = (get_router_sn(sn) != PELORIX_OK) + (get_dev_black_list(macs, &count) != PELORIX_OK) +
		  (count == 0) + (set_ssid_switch(1, 1) != PELORIX_OK);
	/* Ending threads add at the same time, hence the atomic; relaxed order is enough because the
	   total is read after the joins. */
	__atomic_add_fetch(&failures, bad, __ATOMIC_RELAXED);
}

static void last_round(void *value)
{
	(void)value;
	one_round();
}

static void *thread_main(void *early)
{
	/* A key's destructor runs only for a non-null value; the address serves merely as one. */
	pthread_setspecific(host_key, &host_key);
	if (early)
		one_round();
	return NULL;
}

int run_key_host(int threads)
{
	pthread_t ids[128];
	int n = threads < 128 ? threads : 128;
	failures = 0;
	if (pthread_key_create(&host_key, last_round) != 0)
		return -1;
	/* A failed create sets n to i, which ends the loop and limits the joins to threads that exist. */
	for (int i = 0; i < n; i++)
		if (pthread_create(&ids[i], NULL, thread_main, i % 2 ? &host_key : NULL) != 0)
			n = i;
	for (int i = 0; i < n; i++)
		pthread_join(ids[i], NULL);
	pthread_key_delete(host_key);
	return failures;
}
