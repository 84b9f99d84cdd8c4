// bench-gb2312-first [library]: loads the library as the host does and
// times the first gb2312_2_utf8 and utf8_2_gb2312 calls of the process,
// then a second call of each. Prints "first second first second" in
// nanoseconds; bench-units runs it once per iteration.
#include "ssids.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>

namespace {

using Convert = void (*)(const char *, int, char *);

long long now_ns()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long long time_call(Convert convert, const char *in)
{
	char out[128] = {};
	long long start = now_ns();
	convert(in, int(std::strlen(in)), out);
	long long took = now_ns() - start;
	// The result must be used, or the call could be dropped.
	if (out[0] == '\0')
		return -1;
	return took;
}

} // namespace

int main(int argc, char **argv)
{
	const char *file = argc > 1 ? argv[1] : PELORIX_LIBRARY_FILE;
	void *lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
	if (!lib) {
		std::fprintf(stderr, "bench-gb2312-first: %s\n", dlerror());
		return 1;
	}
	auto to_utf8 = reinterpret_cast<Convert>(dlsym(lib, "gb2312_2_utf8"));
	auto to_gb2312 = reinterpret_cast<Convert>(dlsym(lib, "utf8_2_gb2312"));
	if (!to_utf8 || !to_gb2312) {
		std::fprintf(stderr, "bench-gb2312-first: converters not exported\n");
		return 1;
	}
	const bench::Ssid &ssid = bench::ssid_samples[1];
	long long first_utf8 = time_call(to_utf8, ssid.gb2312);
	long long second_utf8 = time_call(to_utf8, ssid.gb2312);
	long long first_gb = time_call(to_gb2312, ssid.utf8);
	long long second_gb = time_call(to_gb2312, ssid.utf8);
	std::printf("%lld %lld %lld %lld\n", first_utf8, second_utf8, first_gb, second_gb);
	return first_utf8 < 0 || first_gb < 0;
}
