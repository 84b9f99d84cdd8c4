/* guest_unload LIBRARY: once the library is unloaded nothing of it or of
 * the libraries it brought runs: a child's exit and a SIGTERM reach the
 * host's own dispositions, and no thread of it is left but the watch
 * thread of the system libubus build. */
#include "host.h"

#include "pelorix.h"

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

static volatile sig_atomic_t terms;

static void count_term(int sig)
{
	(void)sig;
	terms++;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: guest_unload LIBRARY\n");
		return 2;
	}
	struct process_state before, after;
	take_state(&before);
	void *lib = load(argv[1]);
	char sn[32];
	((__typeof__(get_router_sn) *)symbol(lib, "get_router_sn"))(sn);
	unload(lib);
	take_state(&after);
	/* The library stays mapped once loaded, and with it the system libubus
	 * build's watch thread, idle; the built-in client has none. */
#ifdef GUEST_SYSTEM_UBUS
	const int kept = 1;
#else
	const int kept = 0;
#endif
	if (after.threads > before.threads + kept)
		fail("%d threads after unloading, %d before", after.threads, before.threads);

	/* A handler left behind in unmapped code would crash the host here. */
	pid_t child = fork();
	if (child == 0)
		_exit(7);
	int status = 0;
	if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 7)
		fail("the child's exit read as %#x", status);
	signal(SIGTERM, count_term);
	raise(SIGTERM);
	if (terms != 1)
		fail("SIGTERM reached the host's handler %d times", (int)terms);
	return finish("guest_unload");
}
