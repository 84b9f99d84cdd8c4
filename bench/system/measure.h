/* What the system-library benchmarks measure of one getter: wall time and
 * heap allocations per call over a run of calls. */
#ifndef BENCH_MEASURE_H
#define BENCH_MEASURE_H

/* One call of the getter; 0 when it read the serial number. */
typedef int (*getter_fn)(void);

/* Runs calls of getter (after warm-up calls) and prints one line:
 * "<name> <calls> <ns per call> <allocations per call>". 0, else 1 when a
 * call failed. calls 0 runs nothing and prints nothing (a baseline for
 * system call counts). */
int measure(const char *name, getter_fn getter, long calls);

#endif
