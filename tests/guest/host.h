/* What the guest hosts share: the library loaded by path, the process's
 * signal dispositions and mask, its descriptors, threads and mappings, and
 * a failure count that becomes the exit status. */
#ifndef GUEST_HOST_H
#define GUEST_HOST_H

#include <signal.h>

struct process_state {
	struct sigaction action[NSIG];
	int has_action[NSIG];
	sigset_t mask;
	int fds, threads, maps;
};

extern int failures;

/* The exit status of a host that cannot test here (ctest: skipped); it says why. */
enum { GUEST_SKIPPED = 77 };

void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The library at path, loaded now; exits when it cannot be. */
void *load(const char *path);
void *symbol(void *lib, const char *name);
void unload(void *lib);
void take_state(struct process_state *s);
/* Each differing disposition or the mask, as failures naming when. */
void same_signals(const struct process_state *before, const struct process_state *after,
		  const char *when);
/* 0 with a line saying so when all passed, else 1. */
int finish(const char *name);

#endif
