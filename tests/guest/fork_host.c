/* guest_fork LIBRARY: a child forked while another thread's request is in
 * flight (the broker has greeted it and holds back the lookup's answer) can
 * make requests at once. */
#define _GNU_SOURCE
#include "host.h"

#include "pelorix.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

/* The broker's greeting: a HELLO header naming the client, an empty blob. */
static const unsigned char hello[12] = {0, 0, 0, 0, 0x0a, 0x0b, 0x0c, 0x0d, 0, 0, 0, 4};

static void *lib;
static char socket_path[64];
static uint32_t stalled_status;

static void *stalled_request(void *unused)
{
	(void)unused;
	UbusRequest req = {"dralod.devinfo", "get", NULL, NULL};
	stalled_status = ((__typeof__(start_ubus_cmd) *)symbol(lib, "start_ubus_cmd"))(socket_path, &req, NULL);
	return NULL;
}

static int child_reads_serial(void)
{
	pid_t child = fork();
	if (child == 0) {
		alarm(10); /* a deadlocked child dies of it */
		char sn[32] = "";
		int status = ((__typeof__(get_router_sn) *)symbol(lib, "get_router_sn"))(sn);
		_exit(status == PELORIX_OK && sn[0] ? 0 : 1);
	}
	int status = 0;
	waitpid(child, &status, 0);
	if (WIFSIGNALED(status))
		fail("the child was killed by signal %d (%s): its request never returned",
		     WTERMSIG(status), strsignal(WTERMSIG(status)));
	else if (WEXITSTATUS(status) != 0)
		fail("the child's get_router_sn failed");
	return status;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: guest_fork LIBRARY\n");
		return 2;
	}
#if defined(GUEST_EMULATED) && defined(GUEST_SYSTEM_UBUS)
	/* The child's request starts the watch thread, and qemu-user cannot
	 * follow threads a fork child starts (as bridge_unit_socket_watch). */
	printf("guest_fork: skipped: qemu-user cannot follow threads a fork child starts\n");
	return GUEST_SKIPPED;
#endif
	lib = load(argv[1]);
	char dir[] = "/tmp/guest-fork.XXXXXX";
	if (!mkdtemp(dir))
		return 2;
	snprintf(socket_path, sizeof socket_path, "%s/stall.sock", dir);
	struct sockaddr_un sun = {.sun_family = AF_UNIX};
	snprintf(sun.sun_path, sizeof sun.sun_path, "%s", socket_path);
	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (bind(listener, (struct sockaddr *)&sun, sizeof sun) != 0 || listen(listener, 1) != 0)
		return 2;

	pthread_t requester;
	pthread_create(&requester, NULL, stalled_request, NULL);
	int conn = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
	char lookup[64];
	if (conn < 0 || write(conn, hello, sizeof hello) != sizeof hello ||
	    read(conn, lookup, sizeof lookup) <= 0) {
		fprintf(stderr, "the stalled request never asked\n");
		return 2;
	}
	/* The lookup has been sent: its request holds what it holds until answered. */
	child_reads_serial();
	shutdown(conn, SHUT_RDWR);
	pthread_join(requester, NULL);
	if (stalled_status != 1)
		fail("the stalled request ended with %u, not 1", stalled_status);
	close(conn);
	close(listener);
	unlink(socket_path);
	rmdir(dir);
	unload(lib);
	return finish("guest_fork");
}
