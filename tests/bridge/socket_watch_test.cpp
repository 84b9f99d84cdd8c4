// The watch that bounds the system libubus's lookups, on socket pairs and on
// a client whose lookup waits without a bound, as libubus's does.
#include "bridge/socket_watch.h"

#include "support/ubus_peers.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Far longer than any deadline below: a poll that lasts it was not cut.
constexpr int never_ms = 10000;

struct Pair {
	int fd[2] = {-1, -1};
	Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
	~Pair()
	{
		close(fd[0]);
		close(fd[1]);
	}
	// True when fd[0] reads as closed: the watch shut it down.
	bool cut() const
	{
		pollfd p = {fd[0], POLLIN, 0};
		char c;
		return poll(&p, 1, never_ms) == 1 && read(fd[0], &c, 1) == 0;
	}
	// True when fd[0] still carries bytes both ways.
	bool whole() const
	{
		char c = 'x';
		return write(fd[1], &c, 1) == 1 && read(fd[0], &c, 1) == 1 && write(fd[0], &c, 1) == 1 &&
		       read(fd[1], &c, 1) == 1;
	}
};

TEST(SocketWatch, CutsTheSocketStillWaitedOnAtItsDeadline)
{
	Pair p;
	SocketWatch watch(p.fd[0], Clock::now() + milliseconds(50));
	EXPECT_TRUE(p.cut());
}

TEST(SocketWatch, LeavesASocketAloneOnceTheWatchIsGone)
{
	Pair early, later;
	{ SocketWatch watch(early.fd[0], Clock::now() + milliseconds(20)); }
	{
		// Once this one is cut, the first deadline has passed too.
		SocketWatch watch(later.fd[0], Clock::now() + milliseconds(80));
		EXPECT_TRUE(later.cut());
	}
	EXPECT_TRUE(early.whole());
}

TEST(SocketWatch, AnEarlierDeadlineAfterALaterOneIsKept)
{
	Pair far, near;
	{ SocketWatch watch(far.fd[0], Clock::now() + std::chrono::hours(1)); }
	SocketWatch watch(near.fd[0], Clock::now() + milliseconds(50));
	EXPECT_TRUE(near.cut());
	EXPECT_TRUE(far.whole());
}

TEST(SocketWatch, AForkChildWatchesWithItsOwnThread)
{
#if defined(__SANITIZE_THREAD__) || defined(PELORIX_TEST_EMULATED)
	GTEST_SKIP() << "ThreadSanitizer and qemu-user cannot follow threads a fork child starts";
#endif
	{
		Pair p;
		SocketWatch watch(p.fd[0], Clock::now() + milliseconds(20));
		ASSERT_TRUE(p.cut());
	}
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		Pair p;
		SocketWatch watch(p.fd[0], Clock::now() + milliseconds(50));
		_exit(p.cut() ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A broker that greets and never answers the lookup: without a deadline of
// its own the client would wait for ever; the watch ends it as a failure.
TEST(SocketWatch, EndsALookupTheBrokerNeverAnswers)
{
	ScriptedPeer peer;
	peer.send(frame(UBUS_MSG_HELLO, 0, 0x0a0b0c0d, {}));
	peer.barrier();
	peer.start();
	ubus_context *ctx = ubus_connect(peer.socket().c_str());
	ASSERT_NE(ctx, nullptr);
	uint32_t id = 0;
	int rc;
	{
		SocketWatch watch(ctx->sock.fd, Clock::now() + milliseconds(100));
		rc = ubus_lookup_id(ctx, "dralod.devinfo", &id);
	}
	ubus_free(ctx);
	peer.release();
	EXPECT_NE(rc, UBUS_STATUS_OK);
	EXPECT_EQ(id, 0u);
	EXPECT_EQ(peer.finish(), "");
}

} // namespace
