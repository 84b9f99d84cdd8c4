// Pieces of the identity family that are worth checking on their own.
#pragma once

#include "pelorix.h"

#include <cstdint>

// One sample of the first line of /proc/stat: all time and idle time.
struct CpuTimes {
	uint32_t total;
	uint32_t idle;
};

// Reads /proc/stat; 0, or -1 when it cannot be read.
int get_total_cpu_time(CpuTimes &out);

// Busy share between two samples, 0..100; 0 when no time passed.
uint16_t cpu_use_between(const CpuTimes &a, const CpuTimes &b);

// Used share of total memory, 0..100; 0 when total is 0.
uint16_t mem_use_percent(unsigned long total, unsigned long free);

// The version text from the first line of the version file: cut at " --",
// line end dropped, "_cn" appended, at most 59 characters.
void version_from_line(const char *line, char version[PELORIX_VERSION_SIZE]);

// Fills the four date bytes from a date in the form "Dec 22 2021".
void build_date_fill(const char *date, RouterVersion &out);

// The library's build date, as "Mmm dd yyyy".
const char *build_date(void);
