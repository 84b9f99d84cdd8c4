/* guest_unload LIBRARY: once the library is unloaded nothing of it or of
 * the libraries it brought runs: a child's exit and a SIGTERM reach the
 * host's own dispositions, and no thread of it is left. */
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
#ifdef __GLIBC__ /* musl's dlclose unloads nothing, by design: the library's thread stays */
	if (after.threads != before.threads)
		fail("%d threads after unloading, %d before", after.threads, before.threads);
#endif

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
