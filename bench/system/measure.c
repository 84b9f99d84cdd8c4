/*
 * Times a run of getter calls and counts the allocations made during it, through replacements for
 * malloc, calloc and realloc that bump one process-wide counter.
 */
#define _GNU_SOURCE
#include "measure.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Every allocation in the process counts, the libraries' included: these
 * stand in for the C library's. */
extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);

static long allocations;

void *malloc(size_t n)
{
	allocations++;
	return __libc_malloc(n);
}

void *calloc(size_t n, size_t size)
{
	allocations++;
	return __libc_calloc(n, size);
}

void *realloc(void *p, size_t n)
{
	allocations++;
	return __libc_realloc(p, n);
}

static double now_ns(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

int measure(const char *name, getter_fn getter, long calls)
{
	if (calls == 0)
		return 0;
	/* Twenty calls go first, so one-time set-up stays out of both figures. */
	for (int i = 0; i < 20; i++)
		if (getter() != 0)
			return 1;
	long before = allocations;
	double start = now_ns();
	for (long i = 0; i < calls; i++)
		if (getter() != 0)
			return 1;
	double took = now_ns() - start;
	/* The arguments are evaluated before printf runs, so a buffer it allocates is not counted. 250
	   allocations over 100 calls print as 2.50. */
	printf("%s %ld %.0f %.2f\n", name, calls, took / (double)calls,
	       (double)(allocations - before) / (double)calls);
	return 0;
}
