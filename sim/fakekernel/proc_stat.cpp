// An advancing /proc/stat. While $PELORIX_FAKE_DIR/cpu_load holds a busy
// share in percent, opening any ".../proc/stat" for reading gives one "cpu"
// line whose times follow the monotonic clock in milliseconds, that share
// of them busy: a sampler sees the load over the time it really waited, and
// nothing over a wait cut short. Without the file the real one is opened.

#include "fake_files.h"
#include "next.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using fopen_fn = FILE *(*)(const char *, const char *);

constexpr char stat_suffix[] = "/proc/stat";

bool names_stat(const char *path, const char *mode)
{
	size_t len = path ? std::strlen(path) : 0;
	size_t suffix = sizeof stat_suffix - 1;
	return mode && mode[0] == 'r' && len >= suffix &&
	       std::strcmp(path + len - suffix, stat_suffix) == 0;
}

// The busy share asked for, or -1 when the real file is to be opened.
int cpu_load()
{
	std::string text;
	if (!fake::dir() || !fake::read("cpu_load", text))
		return -1;
	int load = std::atoi(text.c_str());
	return load < 0 ? 0 : load > 100 ? 100 : load;
}

FILE *advancing_stat(int load)
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	uint64_t ms = uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
	uint64_t idle = ms * uint64_t(100 - load) / 100;
	char line[128];
	int n = std::snprintf(line, sizeof line, "cpu  %" PRIu64 " 0 0 %" PRIu64 " 0 0 0 0 0 0\n",
			      ms - idle, idle);
	FILE *f = fmemopen(nullptr, size_t(n) + 1, "w+");
	if (f) {
		std::fwrite(line, 1, size_t(n), f);
		std::rewind(f);
	}
	return f;
}

constinit fake::Next<fopen_fn> next_fopen{"fopen"};
constinit fake::Next<fopen_fn> next_fopen64{"fopen64"};

FILE *open_file(fopen_fn real, const char *path, const char *mode)
{
	if (names_stat(path, mode)) {
		if (int load = cpu_load(); load >= 0)
			return advancing_stat(load);
	}
	return real ? real(path, mode) : nullptr;
}

} // namespace

extern "C" {

FILE *fopen(const char *path, const char *mode)
{
	return open_file(next_fopen.get(), path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
	return open_file(next_fopen64.get(), path, mode);
}

} // extern "C"
