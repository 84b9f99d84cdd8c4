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

// Readiness is reported from inside the loop: libubox's uloop_run clears
// the cancel flag a SIGTERM set before it, so a daemon stopped at once after
// reporting would run on.
struct ReadyReport {
	uloop_timeout timer;	// first: the callback gets this pointer
	int fd;
	bool failed;
};

void report_ready(uloop_timeout *t)
{
	auto *r = reinterpret_cast<ReadyReport *>(t);
	r->failed = ::write(r->fd, "1", 1) != 1;
	::close(r->fd);
	if (r->failed)
		uloop_end();
}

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

	ReadyReport ready = {{}, o.ready_fd, false};
	ready.timer.cb = report_ready;
	if (o.ready_fd >= 0)
		uloop_timeout_set(&ready.timer, 0);
	uloop_run();
	if (ready.failed)
		return fail("cannot report readiness");
	drop_pending_answers();
	d.reset();
	uloop_done();
	return 0;
}
