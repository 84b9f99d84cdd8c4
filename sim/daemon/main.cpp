// dralod-sim: the simulated management daemon. Serves every object of the
// daemon contract from a JSON state, plus the control object for tests.
//
//   dralod-sim [--fixture FILE] [--socket PATH] [--ready-fd N]
//
// With --ready-fd it writes one byte to N once every object is registered.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "answer.h"
#include "daemon.h"

namespace {

Daemon *instance;

struct Options {
	std::string fixture = PELORIX_FIXTURE_DIR "/dralod.json";
	const char *socket = nullptr;
	int ready_fd = -1;
};

bool parse_options(int argc, char **argv, Options &o)
{
	for (int i = 1; i + 1 < argc; i += 2) {
		std::string a = argv[i];
		if (a == "--fixture")
			o.fixture = argv[i + 1];
		else if (a == "--socket")
			o.socket = argv[i + 1];
		else if (a == "--ready-fd")
			o.ready_fd = std::atoi(argv[i + 1]);
		else
			return false;
	}
	return argc % 2 == 1;
}

int fail(const std::string &why)
{
	std::fprintf(stderr, "dralod-sim: %s\n", why.c_str());
	return 1;
}

struct ContextCloser {
	void operator()(ubus_context *c) const { ubus_free(c); }
};

} // namespace

Daemon &daemon_instance()
{
	return *instance;
}

int main(int argc, char **argv)
{
	Options o;
	if (!parse_options(argc, argv, o)) {
		std::fputs("usage: dralod-sim [--fixture FILE] [--socket PATH] [--ready-fd N]\n", stderr);
		return 2;
	}
	uloop_init();
	std::unique_ptr<ubus_context, ContextCloser> ctx(ubus_connect(o.socket));
	if (!ctx)
		return fail(std::string("cannot connect to ubus at ") + (o.socket ? o.socket : UBUS_DEFAULT_SOCKET));
	ubus_add_uloop(ctx.get());

	auto d = std::make_unique<Daemon>(ctx.get());
	instance = d.get();
	if (std::string err = d->state.load(o.fixture); !err.empty())
		return fail(err);
	if (std::string err = register_contract(*d); !err.empty())
		return fail(err);
	if (std::string err = register_control(*d); !err.empty())
		return fail(err);

	if (o.ready_fd >= 0) {
		if (::write(o.ready_fd, "1", 1) != 1)
			return fail("cannot report readiness");
		::close(o.ready_fd);
	}
	uloop_run();
	drop_pending_answers();
	d.reset();
	uloop_done();
	return 0;
}
