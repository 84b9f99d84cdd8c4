// The event loop, and what the library leaves behind in a host process:
// signal dispositions and descriptors.
#include "support/ubus_peers.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

const int signals[] = {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGHUP};

// Records only the handler for each signal in the list, which is enough to compare two moments;
// flags and masks are not looked at.
std::vector<sighandler_t> dispositions()
{
	std::vector<sighandler_t> out;
	for (int sig : signals) {
		struct sigaction sa;
		sigaction(sig, nullptr, &sa);
		out.push_back(sa.sa_handler);
	}
	return out;
}

sighandler_t disposition(int sig)
{
	struct sigaction sa;
	sigaction(sig, nullptr, &sa);
	return sa.sa_handler;
}

// Reading the directory needs a descriptor that shows up in its own listing, so that one is taken
// out again; names starting with a dot are not descriptors.
std::set<int> open_fds()
{
	std::set<int> out;
	DIR *d = opendir("/proc/self/fd");
	while (dirent *e = readdir(d)) {
		if (e->d_name[0] != '.')
			out.insert(atoi(e->d_name));
	}
	out.erase(dirfd(d));
	closedir(d);
	return out;
}

// Runs the loop until a timer after ms fires, calling probe inside it.
struct Probe {
	// Must stay the first member: the loop hands fire() a pointer to the timer, which is cast back
	// to the whole Probe.
	uloop_timeout t = {};
	std::function<void()> fn;
	static void fire(uloop_timeout *t)
	{
		auto *p = reinterpret_cast<Probe *>(t);
		if (p->fn)
			p->fn();
		uloop_end();
	}
};

int run_with_probe(int ms, std::function<void()> fn)
{
	Probe p;
	p.t.cb = Probe::fire;
	p.fn = std::move(fn);
	uloop_timeout_set(&p.t, ms);
	int rc = uloop_run();
	// A signal can end the loop before the timer fires. The timer is on this stack frame, so it
	// must not stay queued after the return.
	uloop_timeout_cancel(&p.t);
	return rc;
}

// A connection to a peer that only says HELLO.
struct Connected {
	Connected()
	{
		// The greeting is queued before the connection is made because ubus_connect waits for it.
		peer.send(frame(UBUS_MSG_HELLO, 0, 0x0a0b0c0d, {}));
		peer.expect_close();
		peer.start();
		ctx = ubus_connect(peer.socket().c_str());
	}
	~Connected()
	{
		// Freed first, since the peer waits for the client to close and finish() waits for the
		// peer.
		ubus_free(ctx);
		peer.finish();
	}
	ScriptedPeer peer;
	ubus_context *ctx = nullptr;
};

TEST(HostProcess, ConnectingChangesNoSignalDisposition)
{
	auto before = dispositions();
	ASSERT_EQ(uloop_init(), 0);
	{
		Connected c;
		ASSERT_NE(c.ctx, nullptr);
	}
	EXPECT_EQ(dispositions(), before);
}

TEST(HostProcess, LoopTakesDefaultSignalsOnlyWhileItRuns)
{
	// The loop takes a signal over only if it is at its default, so this must hold for the test to
	// mean anything.
	ASSERT_EQ(disposition(SIGTERM), SIG_DFL);
	sighandler_t during = SIG_DFL;
	run_with_probe(0, [&] { during = disposition(SIGTERM); });
	EXPECT_NE(during, SIG_DFL);
	EXPECT_EQ(disposition(SIGTERM), SIG_DFL);
}

void host_handler(int) {}

TEST(HostProcess, LoopLeavesTheHostsOwnHandlerAlone)
{
	signal(SIGINT, host_handler);
	sighandler_t during = SIG_DFL;
	run_with_probe(0, [&] { during = disposition(SIGINT); });
	EXPECT_EQ(during, host_handler);
	EXPECT_EQ(disposition(SIGINT), host_handler);
	// Puts the default back, because dispositions belong to the whole process and would carry over
	// into later tests.
	signal(SIGINT, SIG_DFL);
}

TEST(HostProcess, SigtermEndsTheLoopWithItsNumber)
{
	// The signal is raised from inside the loop, while its handler is in place; otherwise the
	// default action would kill the test process.
	EXPECT_EQ(run_with_probe(0, [] { raise(SIGTERM); }), SIGTERM);
	EXPECT_EQ(disposition(SIGTERM), SIG_DFL);
}

TEST(HostProcess, EveryDescriptorIsCloseOnExecAndClosedByFree)
{
	uloop_done();	// the loop's wake-up pipe from earlier runs
	std::set<int> before = open_fds();
	{
		Connected c;
		ASSERT_NE(c.ctx, nullptr);
		run_with_probe(0, [] {});
		for (int fd : open_fds()) {
			if (!before.count(fd)) {
				EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
			}
		}
		// Shows that the socket really was opened after the first snapshot, so the check above
		// cannot have skipped it.
		EXPECT_FALSE(before.count(c.ctx->sock.fd));
	}
	// Freeing the context does not close what the loop itself holds, so that is released before
	// the sets are compared.
	uloop_done();
	EXPECT_EQ(open_fds(), before);
}

TEST(HostProcess, InitIsSafeFromManyThreads)
{
	std::atomic<int> failures{0};
	std::vector<std::thread> threads;
	// The comparison is evaluated before the addition, so each failing thread adds one.
	for (int i = 0; i < 8; i++)
		threads.emplace_back([&] { failures += uloop_init() != 0; });
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(failures.load(), 0);
}

struct Recorded {
	uloop_timeout t = {};
	int tag = 0;
	std::vector<int> *order = nullptr;
	static void fire(uloop_timeout *t)
	{
		auto *r = reinterpret_cast<Recorded *>(t);
		r->order->push_back(r->tag);
	}
};

TEST(Loop, TimersFireInTimeOrderAndCancelledOnesNever)
{
	std::vector<int> order;
	Recorded timers[4];
	// Set in the order 30, 10, 20, 15, so firing as 10, 20, 30 can only come from the deadlines.
	// The 15 ms timer is cancelled: the first cancel succeeds, and the second finds nothing
	// pending and returns -1.
	const int ms[] = {30, 10, 20, 15};
	for (int i = 0; i < 4; i++) {
		timers[i].t.cb = Recorded::fire;
		timers[i].tag = ms[i];
		timers[i].order = &order;
		uloop_timeout_set(&timers[i].t, ms[i]);
	}
	EXPECT_EQ(uloop_timeout_cancel(&timers[3].t), 0);
	EXPECT_EQ(uloop_timeout_cancel(&timers[3].t), -1);
	EXPECT_EQ(uloop_timeout_remaining(&timers[3].t), -1);
	EXPECT_GE(uloop_timeout_remaining(&timers[0].t), 0);
	// The probe ends the loop at 40 ms, after the last of the timers is due.
	run_with_probe(40, [] {});
	EXPECT_EQ(order, (std::vector<int>{10, 20, 30}));
	for (auto &r : timers)
		EXPECT_FALSE(r.t.pending);
}

struct PipeWatch {
	uloop_fd u = {};
	std::string got;
	bool saw_eof = false;
	static void on_event(uloop_fd *u, unsigned int)
	{
		auto *w = reinterpret_cast<PipeWatch *>(u);
		char buf[16];
		// Reads before looking at eof, so data that arrives together with a hang-up is not lost.
		// Here the first event yields "abc" and returns; a later one reads 0 bytes and ends the
		// loop.
		ssize_t n = read(u->fd, buf, sizeof(buf));
		if (n > 0) {
			w->got.append(buf, size_t(n));
			return;
		}
		if (n == 0 || u->eof) {
			w->saw_eof = true;
			// The watch is removed before the descriptor is closed by the test, so the loop holds
			// no stale number.
			uloop_fd_delete(u);
			uloop_end();
		}
	}
};

TEST(Loop, DescriptorWatchSeesDataThenHangUp)
{
	int p[2];
	ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
	PipeWatch w;
	w.u.fd = p[0];
	w.u.cb = PipeWatch::on_event;
	ASSERT_EQ(uloop_fd_add(&w.u, ULOOP_READ), 0);
	EXPECT_TRUE(w.u.registered);
	ASSERT_EQ(write(p[1], "abc", 3), 3);
	close(p[1]);
	uloop_run();
	EXPECT_EQ(w.got, "abc");
	EXPECT_TRUE(w.saw_eof);
	EXPECT_FALSE(w.u.registered);
	close(p[0]);
}

TEST(Loop, EndFromAnotherThreadWakesAnIdleLoop)
{
	std::thread ender([] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		uloop_end();
	});
	// There is no timer or descriptor to wake this loop, so only the other thread's uloop_end can;
	// 0 means that no signal ended it.
	EXPECT_EQ(uloop_run(), 0);
	ender.join();
}

} // namespace
