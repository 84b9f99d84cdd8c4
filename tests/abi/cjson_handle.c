/* The host reaches the whole cJSON API through the handle of libpelorix.so. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: %s libpelorix.so names-file\n", argv[0]);
		return 2;
	}
	/* RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
	   and not a later call. */
	void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (!lib) {
		fprintf(stderr, "dlopen: %s\n", dlerror());
		return 1;
	}
	FILE *names = fopen(argv[2], "r");
	if (!names) {
		perror(argv[2]);
		return 1;
	}
	char name[128];
	int missing = 0, found = 0;
	while (fgets(name, sizeof name, names)) {
		name[strcspn(name, "\n")] = '\0';
		if (!*name)
			continue;
		if (dlsym(lib, name)) {
			found++;
		} else {
			printf("not reachable: %s\n", name);
			missing++;
		}
	}
	fclose(names);
	printf("%d cJSON functions reachable\n", found);
	/* A names file without any names fails too, so an empty list cannot pass as success. */
	return missing || !found;
}
