/* bench-getter LIBRARY CALLS: get_router_sn through the library at LIBRARY,
 * against the broker on the default socket (measure.h). */
#include "measure.h"

#include "pelorix.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static __typeof__(get_router_sn) *read_sn;

static int read_serial(void)
{
	char sn[32] = "";
	return read_sn(sn) != PELORIX_OK || !sn[0];
}

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: bench-getter LIBRARY CALLS\n");
		return 2;
	}
	void *lib = dlopen(argv[1], RTLD_NOW);
	if (!lib || !(read_sn = (__typeof__(get_router_sn) *)dlsym(lib, "get_router_sn"))) {
		fprintf(stderr, "bench-getter: %s\n", dlerror());
		return 2;
	}
	return measure("library", read_serial, atol(argv[2]));
}
