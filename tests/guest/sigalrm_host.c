/* guest_sigalrm LIBRARY: a host whose 1 ms interval timer interrupts system
 * calls (a SIGALRM handler without SA_RESTART) gets every request answered
 * in full: the same serial number and the same device list as without it. */
#include "host.h"

#include "pelorix.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>

enum { calls = 200, list_calls = 20 };

/* The type a signal handler may write while the main program reads it. */
static volatile sig_atomic_t ticks;

static void tick(int sig)
{
	(void)sig;
	ticks++;
}

/* Sets the first expiry and the interval alike; 0 stops the timer. usec must stay below one
   million, the limit of tv_usec. */
static void set_timer(long usec)
{
	struct itimerval t = {{0, usec}, {0, usec}};
	setitimer(ITIMER_REAL, &t, NULL);
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: guest_sigalrm LIBRARY\n");
		return 2;
	}
	void *lib = load(argv[1]);
	__typeof__(get_router_sn) *read_sn = (__typeof__(get_router_sn) *)symbol(lib, "get_router_sn");
	__typeof__(get_devs_cfg) *read_devs = (__typeof__(get_devs_cfg) *)symbol(lib, "get_devs_cfg");
	static DevCfgRecord devs[PELORIX_DEVS_MAX];
	char expected_sn[32] = "", sn[32];
	uint16_t expected_devs = PELORIX_DEVS_MAX, count;
	/* The answers to compare with are read before the timer starts. An empty list is refused,
	   since no later list could come back shorter. */
	if (read_sn(expected_sn) != PELORIX_OK || read_devs(devs, &expected_devs) != PELORIX_OK ||
	    expected_devs == 0) {
		fprintf(stderr, "no answers to compare with\n");
		return 2;
	}

	struct sigaction sa;
	/* Zeroed flags mean no SA_RESTART, so a blocking call returns EINTR at a tick; glibc's
	   signal() would set the flag. */
	memset(&sa, 0, sizeof sa);
	sa.sa_handler = tick;
	sigaction(SIGALRM, &sa, NULL);
	set_timer(1000);
	int failed_sn = 0, short_lists = 0;
	for (int i = 0; i < calls; i++) {
		/* Cleared so that the serial of the previous round cannot pass for an answer. */
		memset(sn, 0, sizeof sn);
		failed_sn += read_sn(sn) != PELORIX_OK || strcmp(sn, expected_sn) != 0;
	}
	for (int i = 0; i < list_calls; i++) {
		/* The count is the array's capacity going in and the number of devices coming out, so it
		   is set anew for each call. */
		count = PELORIX_DEVS_MAX;
		short_lists += read_devs(devs, &count) != PELORIX_OK || count != expected_devs;
	}
	/* Stopped before the reports and the unload, which need no interruptions. */
	set_timer(0);
	if (failed_sn)
		fail("%d of %d get_router_sn calls failed or read another serial", failed_sn, calls);
	if (short_lists)
		fail("%d of %d get_devs_cfg calls failed or came back short of %u devices",
		     short_lists, list_calls, expected_devs);
	/* With fewer than ten ticks, about 10 ms of running, the loops above would prove little. */
	if (ticks < 10)
		fail("only %d timer signals: the host was hardly interrupted", (int)ticks);
	unload(lib);
	return finish("guest_sigalrm");
}
