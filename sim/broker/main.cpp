// pelorix-ubusd [-s socket]: the ubus broker of the simulated router.
#include "broker.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
	std::string path = UBUS_DEFAULT_SOCKET;
	int opt;
	while ((opt = getopt(argc, argv, "s:h")) != -1) {
		switch (opt) {
		case 's':
			path = optarg;
			break;
		default:
			std::fprintf(stderr, "usage: %s [-s socket]\n", argv[0]);
			// The option string lists -h, but it has no case of its own and lands here with
			// unknown options. Only the exit status tells them apart: 0 for -h, 2 otherwise.
			return opt == 'h' ? 0 : 2;
		}
	}
	uloop_init();
	Broker broker;
	if (std::string err = broker.listen_on(path); !err.empty()) {
		std::fprintf(stderr, "pelorix-ubusd: %s\n", err.c_str());
		return 1;
	}
	broker.run();
	return 0;
}
