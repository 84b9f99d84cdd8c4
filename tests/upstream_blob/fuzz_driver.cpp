// Feeds each file named on the command line to libubox's fuzz entry point
// once: the corpus, crash inputs included, must pass through the parsers
// (under the sanitizers in that build) without a fault.
#include "fuzz_driver.h"

#include "blobmsg.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

// libubox defines it as this; the library has no use for it.
bool blobmsg_check_attr_list_len(const blob_attr *attr, int type, size_t len)
{
	return blobmsg_check_array_len(attr, type, len) >= 0;
}

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		std::ifstream in(argv[i], std::ios::binary);
		if (!in) {
			fprintf(stderr, "cannot read %s\n", argv[i]);
			return 1;
		}
		std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), {}};
		if (LLVMFuzzerTestOneInput(input.data(), input.size()) != 0) {
			fprintf(stderr, "%s: the fuzz entry point failed\n", argv[i]);
			return 1;
		}
	}
	return 0;
}
