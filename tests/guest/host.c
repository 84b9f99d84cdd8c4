/*
 * Loads the library under test for the guest programs, takes snapshots of the process and counts
 * failures. A library or symbol that cannot be had ends the program at once with 2, while fail
 * only counts, so the remaining checks still run and finish turns the count into the exit status.
 * The handle from load goes to symbol and last to unload; snapshots from take_state are compared
 * by same_signals or by the caller.
 */
#define _GNU_SOURCE
#include "host.h"

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int failures;

void fail(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	fputs("FAIL: ", stderr);
	vfprintf(stderr, format, ap);
	fputc('\n', stderr);
	va_end(ap);
	failures++;
}

void *load(const char *path)
{
	/* RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
	   the exports out of the global scope, so callers fetch them through symbol. */
	void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
	if (!lib) {
		fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
		exit(2);
	}
	return lib;
}

void *symbol(void *lib, const char *name)
{
	void *p = dlsym(lib, name);
	if (!p) {
		fprintf(stderr, "no %s: %s\n", name, dlerror());
		exit(2);
	}
	return p;
}

void unload(void *lib)
{
	if (dlclose(lib) != 0)
		fail("dlclose: %s", dlerror());
}

static int entries(const char *path)
{
	DIR *d = opendir(path);
	int n = 0;
	if (!d)
		return -1;
	/* Skipping names with a dot leaves out "." and "..", which are no descriptors or threads. */
	for (struct dirent *e; (e = readdir(d));)
		n += e->d_name[0] != '.';
	closedir(d);
	return n - (strcmp(path, "/proc/self/fd") == 0); /* the listing's own */
}

static int lines(const char *path)
{
	FILE *f = fopen(path, "r");
	int n = 0;
	if (!f)
		return -1;
	for (int c; (c = getc(f)) != EOF;)
		n += c == '\n';
	fclose(f);
	return n;
}

void take_state(struct process_state *s)
{
	memset(s, 0, sizeof *s);
	/* The C library refuses some numbers, such as the signals glibc keeps for its threads;
	   has_action stays 0 for them and same_signals passes them over. */
	for (int sig = 1; sig < NSIG; sig++)
		s->has_action[sig] = sigaction(sig, NULL, &s->action[sig]) == 0;
	pthread_sigmask(SIG_SETMASK, NULL, &s->mask);
	s->fds = entries("/proc/self/fd");
	s->threads = entries("/proc/self/task");
	s->maps = lines("/proc/self/maps");
}

static int same_action(const struct sigaction *a, const struct sigaction *b)
{
	if (a->sa_handler != b->sa_handler || a->sa_flags != b->sa_flags)
		return 0;
	/* Compared signal by signal because sigset_t is opaque and may hold bits that stand for no
	   signal. */
	for (int sig = 1; sig < NSIG; sig++)
		if (sigismember(&a->sa_mask, sig) != sigismember(&b->sa_mask, sig))
			return 0;
	return 1;
}

void same_signals(const struct process_state *before, const struct process_state *after,
		  const char *when)
{
	for (int sig = 1; sig < NSIG; sig++) {
		if (!before->has_action[sig])
			continue;
		const struct sigaction *a = &before->action[sig], *b = &after->action[sig];
		if (!same_action(a, b))
			fail("%s: signal %d (%s) handler %p flags %#x, was %p flags %#x", when, sig,
			     strsignal(sig), (void *)b->sa_handler, (unsigned)b->sa_flags,
			     (void *)a->sa_handler, (unsigned)a->sa_flags);
	}
	for (int sig = 1; sig < NSIG; sig++)
		if (sigismember(&before->mask, sig) != sigismember(&after->mask, sig))
			fail("%s: signal %d (%s) %s the mask", when, sig, strsignal(sig),
			     sigismember(&after->mask, sig) ? "added to" : "taken from");
}

int finish(const char *name)
{
	if (failures) {
		fprintf(stderr, "%s: %d failed\n", name, failures);
		return 1;
	}
	printf("%s: passed\n", name);
	return 0;
}
