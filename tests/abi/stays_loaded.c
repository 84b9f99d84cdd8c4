/* Once opened, the library stays: a dlclose leaves it loaded (it may have a
 * thread of its own running, and its C++ runtime's pool is never freed).
 * Usage: stays_loaded LIBRARY */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: stays_loaded LIBRARY\n");
		return 2;
	}
	void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (!lib) {
		fprintf(stderr, "dlopen: %s\n", dlerror());
		return 1;
	}
	dlclose(lib);
	if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
		fprintf(stderr, "%s was unloaded by dlclose\n", argv[1]);
		return 1;
	}
	return 0;
}
